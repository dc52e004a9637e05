/*
 * Checks the byte widths of the fixed-size integer types.
 */
#include <gtest/gtest.h>

#include "base/Types.h"

TEST(Types, Sizes) {
  EXPECT_EQ(sizeof(U8), 1u);
  EXPECT_EQ(sizeof(U16), 2u);
  EXPECT_EQ(sizeof(U32), 4u);
  EXPECT_EQ(sizeof(U64), 8u);
  EXPECT_EQ(sizeof(I64), 8u);
}
