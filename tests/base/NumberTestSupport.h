#pragma once
// Shared set-up of the number formatting and parsing tests.

#include <gtest/gtest.h>

#include "base/NumberFormat.h"

namespace NumberTestSupport {

// The base types of a 32-bit ARM core; code 13 is a 16-byte long double and
// code 16 a one-byte unsigned enumeration, to reach the odd sizes.
inline int ArmBaseTypes(int, int TypeCode, BASE_TYPE_INFO* pInfo) {
  static const struct {
    U32 Size;
    U8 IsSigned;
  } aTypes[] = {{4, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {4, 1}, {4, 0}, {4, 1}, {4, 0},
                {8, 1}, {8, 0}, {4, 1}, {8, 1}, {16, 1}, {1, 0}, {4, 0}, {1, 0}};
  if (TypeCode < 0 || TypeCode > 16) {
    return -1;
  }
  pInfo->Size = aTypes[TypeCode].Size;
  pInfo->IsSigned = aTypes[TypeCode].IsSigned;
  return 0;
}

// Default block separators and the ARM base types for each test.
class ArmNumberTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEXT_SetHexBlockSeparator(QChar(TEXT_HALF_SPACE));
    TEXT_SetDecBlockSeparator(QChar(TEXT_HALF_SPACE));
    TEXT_SetBinBlockSeparator(QChar(TEXT_HALF_SPACE));
    TEXT_SetBaseTypeQuery(ArmBaseTypes);
  }
  void TearDown() override {
    SetUp();
    TEXT_SetBaseTypeQuery(nullptr);
  }
};

inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace NumberTestSupport
