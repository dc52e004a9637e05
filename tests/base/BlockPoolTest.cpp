// The block pool: blocks are distinct and aligned, freed blocks are reused,
// and the chunks go back when the last block is freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "base/BlockPool.h"

TEST(BlockPool, BlocksAreReusedAndTheChunksReturnWithTheLastBlock) {
  CBlockPool Pool(40);
  std::vector<void*> Blocks;
  for (int i = 0; i < 300000; ++i) {  // past the first chunk and into the large ones
    Blocks.push_back(Pool.Allocate());
  }
  EXPECT_EQ(std::set<void*>(Blocks.begin(), Blocks.end()).size(), Blocks.size());
  for (void* p : Blocks) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
  }
  EXPECT_GE(Pool.GetNumChunks(), 2u);
  void* pLast = Blocks.back();
  Pool.Free(pLast);
  EXPECT_EQ(Pool.Allocate(), pLast);
  EXPECT_EQ(Pool.GetNumLive(), Blocks.size());
  for (void* p : Blocks) {
    Pool.Free(p);
  }
  EXPECT_EQ(Pool.GetNumLive(), 0u);
  EXPECT_EQ(Pool.GetNumChunks(), 0u);
  void* p = Pool.Allocate();
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(Pool.GetNumChunks(), 1u);
  Pool.Free(p);
}
