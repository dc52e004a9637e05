// The target memory cache (both page directories) and the register cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "target/MemCache.h"
#include "target/RegCache.h"

namespace {

// Checks the target memory cache and the register cache through their free functions, which work
// on state shared by the whole process. Because of that sharing, fixtures and standalone tests
// free or initialise a cache before using it and free it afterwards. The memory tests take the
// width given to STORE_SelectMemoryCache as parameter and run once with 4 and once with 8; limits
// that differ between the two have tests of their own. Expectations rest on one state byte per
// address, and a range reports the merged state of its bytes. The register tests cover indexed
// registers and a ring of named values.
class MemCacheTest : public ::testing::TestWithParam<U32> {
 protected:
  void SetUp() override {
    MEMCACHE_Free();
    STORE_SelectMemoryCache(GetParam(), 0);
  }
  void TearDown() override { MEMCACHE_Free(); }
};

TEST_P(MemCacheTest, UntouchedMemoryAndMissingZones) {
  U8 aData[4] = {9, 9, 9, 9};
  U8 aStates[4] = {};
  // The buffer starts as 9s, so the zeros checked next prove that Read fills the output even when
  // it reports CS_INVALID.
  EXPECT_EQ(MEMCACHE_Read(nullptr, 0x20000000, 4, aData, aStates), CS_INVALID);
  EXPECT_EQ(aData[0], 0);  // a fresh page: data 0, states 3
  EXPECT_EQ(aStates[3], CS_INVALID);
  EXPECT_EQ(MEMCACHE_Read("nozone", 0x100, 4, aData, nullptr), CS_INVALID);
  EXPECT_EQ(MEMCACHE_Read(nullptr, 0x100, 0, aData, nullptr), CS_INVALID);
  U64 Found = 0;
  // An unknown zone gives -1 and sets the address to all ones, while the untouched default zone
  // below counts as CS_INVALID from its first byte and is found.
  EXPECT_EQ(MEMCACHE_FindState("nozone", 0x100, 4, CS_INVALID, &Found), -1);
  EXPECT_EQ(Found, ~0ull);
  // Never-touched first page: the first address of the range.
  EXPECT_EQ(MEMCACHE_FindState(nullptr, 0x30000010, 0x20000, CS_INVALID, &Found), 0);
  EXPECT_EQ(Found, 0x30000010u);
}

TEST_P(MemCacheTest, WriteInvalidateAndMergedStates) {
  const U8 aData[4] = {1, 2, 3, 4};
  // Without a state array the written bytes become CS_VALID. The result is the number of bytes
  // written; an empty length or null data gives -1.
  EXPECT_EQ(MEMCACHE_Write(nullptr, 0x1000, 4, aData, nullptr), 4);
  EXPECT_EQ(MEMCACHE_Write(nullptr, 0x1000, 0, aData, nullptr), -1);
  EXPECT_EQ(MEMCACHE_Write(nullptr, 0x1000, 4, nullptr, nullptr), -1);
  U8 aOut[4] = {};
  EXPECT_EQ(MEMCACHE_Read(nullptr, 0x1000, 4, aOut, nullptr), CS_VALID);
  EXPECT_EQ(memcmp(aOut, aData, 4), 0);
  MEMCACHE_InvalidateAll();
  EXPECT_EQ(MEMCACHE_Read(nullptr, 0x1000, 4, aOut, nullptr), CS_INVALID);
  EXPECT_EQ(memcmp(aOut, aData, 4), 0);  // the data stays

  // Two pages: states 0 and 1 merge to 1; one byte in state 3 makes it 3.
  EXPECT_EQ(MEMCACHE_SetState(nullptr, 0xFFF0, 16, CS_VALID), 16);
  EXPECT_EQ(MEMCACHE_SetState(nullptr, 0x10000, 16, CS_FAILED), 16);
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0xFFF0, 32), CS_FAILED);
  EXPECT_EQ(MEMCACHE_SetState(nullptr, 0x10008, 1, CS_INVALID), 1);
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0xFFF0, 32), CS_INVALID);
  // Overwriting the only CS_INVALID byte lowers the merged state again, so the merge has to follow
  // the current bytes and not a remembered worst case.
  EXPECT_EQ(MEMCACHE_SetState(nullptr, 0x10008, 1, CS_PENDING), 1);
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0xFFF0, 32), CS_PENDING);
  U64 Found = 0;
  // The hit lies 24 bytes into the range (0x10008 - 0xFFF0) and on the second page, so the search
  // has to carry on over the page border at 0x10000.
  EXPECT_EQ(MEMCACHE_FindState(nullptr, 0xFFF0, 32, CS_PENDING, &Found), 0);
  EXPECT_EQ(Found, 0x10008u);

  // Given states are copied.
  const U8 aStates[4] = {0, 1, 0, 0};
  EXPECT_EQ(MEMCACHE_Write(nullptr, 0x2000, 4, aData, aStates), 4);
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0x2000, 4), CS_FAILED);
}

TEST_P(MemCacheTest, ZonesAreSeparateAndLimitedTo16) {
  const U8 b = 0x5A;
  EXPECT_EQ(MEMCACHE_Write("AHB-AP", 0x10, 1, &b, nullptr), 1);
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0x10, 1), CS_INVALID);
  EXPECT_EQ(MEMCACHE_GetState("AHB-AP", 0x10, 1), CS_VALID);
  // This query must not create a zone: an extra entry here would use up one of the 16 places
  // counted below.
  EXPECT_EQ(MEMCACHE_GetState("ahb-ap", 0x10, 1), CS_INVALID);  // case-sensitive
  MEMCACHE_InvalidateZone("AHB-AP");
  EXPECT_EQ(MEMCACHE_GetState("AHB-AP", 0x10, 1), CS_INVALID);
  // Names are cut to 127 characters.
  std::string Long(200, 'z');
  EXPECT_EQ(MEMCACHE_Write(Long.c_str(), 0x10, 1, &b, nullptr), 1);
  EXPECT_EQ(MEMCACHE_GetState(Long.substr(0, 127).c_str(), 0x10, 1), CS_VALID);
  // Default + 2 zones so far: 13 more fit, the 17th does not.
  for (int i = 0; i < 13; ++i) {
    std::string Name = "Z" + std::to_string(i);
    EXPECT_EQ(MEMCACHE_Write(Name.c_str(), 0, 1, &b, nullptr), 1) << i;
  }
  // With all 16 places taken, each call reports the refusal in its own way: -1 from the two
  // writes, 0 bytes from SetState and CS_INVALID from GetState.
  EXPECT_EQ(MEMCACHE_Write("Z17", 0, 1, &b, nullptr), -1);
  EXPECT_EQ(MEMCACHE_WriteValue("Z17", 0, 1, &b), -1);
  EXPECT_EQ(MEMCACHE_SetState("Z17", 0, 1, CS_VALID), 0);
  EXPECT_EQ(MEMCACHE_GetState("Z17", 0, 1), CS_INVALID);
  MEMCACHE_Free();
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0x10, 1), CS_INVALID);
}

TEST_P(MemCacheTest, ValuesInBothByteOrders) {
  for (int BigEndian = 0; BigEndian <= 1; ++BigEndian) {
    MEMCACHE_Free();
    // The byte order is chosen together with the width, so each pass frees the cache and selects
    // it anew.
    STORE_SelectMemoryCache(GetParam(), BigEndian);
    const U32 v = 0x11223344;
    EXPECT_EQ(MEMCACHE_WriteValue(nullptr, 0x100, 4, &v), 0);
    U8 aRaw[4] = {};
    EXPECT_EQ(MEMCACHE_Read(nullptr, 0x100, 4, aRaw, nullptr), CS_VALID);
    // The cache holds bytes in target order: 0x11223344 starts with 0x11 in big endian and 0x44 in
    // little endian. ReadValue has to undo this, so the value comes back unchanged in both passes.
    EXPECT_EQ(aRaw[0], BigEndian ? 0x11 : 0x44);
    U32 Back = 0;
    EXPECT_EQ(MEMCACHE_ReadValue(nullptr, 0x100, 4, &Back), CS_VALID);
    EXPECT_EQ(Back, v);
    U64 v8 = 0;
    EXPECT_EQ(MEMCACHE_WriteValue(nullptr, 0x100, 3, &v8), -1);
    EXPECT_EQ(MEMCACHE_ReadValue(nullptr, 0x100, 3, &v8), CS_INVALID);
    // Not valid: the state, the output untouched.
    v8 = 77;
    // The page already exists from the write at 0x100, but these bytes were never written, so
    // validity is decided per byte and not per page.
    EXPECT_EQ(MEMCACHE_ReadValue(nullptr, 0x200, 8, &v8), CS_INVALID);
    EXPECT_EQ(v8, 77u);
  }
}

// Invalidation against a plain model of the state bytes: writes and state
// changes over page borders, in two zones, with invalidations of all zones and
// of one zone in between, then a read back of every state byte.
TEST_P(MemCacheTest, InvalidationMatchesAModelOfTheStates) {
  const U64 Base = 0x2000FF00;  // 0x100 bytes below a page border
  const U32 Span = 0x30000;     // four pages
  std::vector<U8> aModel[2] = {std::vector<U8>(Span, CS_INVALID), std::vector<U8>(Span, CS_INVALID)};
  const char* asZone[2] = {nullptr, "AHB-AP"};
  std::vector<U8> aData(0x20000, 0x5A);
  std::vector<U8> aStates(0x20000, CS_FAILED);
  // The fixed seed makes each run repeat the same operations, so a failure reported for a round
  // can be reproduced.
  U32 Seed = 12345;
  const auto Next = [&](U32 Max) {
    Seed = Seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the remainder is taken.
    return (Seed >> 8) % Max;
  };
  for (int Round = 0; Round < 300; ++Round) {
    const int Zone = static_cast<int>(Next(2));
    const U32 Off = Next(Span);
    // Off is below Span, so Next never gets 0, and Off + Len never passes Span. About one length
    // in four may reach 0x20000, the size of aData and aStates, which is enough to cross several
    // page borders; the others stay within 64 bytes.
    const U32 Len = 1 + Next(std::min<U32>(Span - Off, Next(4) == 0 ? 0x20000 : 64));
    switch (Next(6)) {
      case 0:
        MEMCACHE_InvalidateAll();
        for (auto& Model : aModel) std::fill(Model.begin(), Model.end(), U8{CS_INVALID});
        break;
      case 1:
        MEMCACHE_InvalidateZone(asZone[Zone]);
        std::fill(aModel[Zone].begin(), aModel[Zone].end(), U8{CS_INVALID});
        break;
      case 2:
        ASSERT_EQ(MEMCACHE_Write(asZone[Zone], Base + Off, Len, aData.data(), nullptr), static_cast<int>(Len));
        std::fill_n(aModel[Zone].begin() + Off, Len, U8{CS_VALID});
        break;
      case 3:
        ASSERT_EQ(MEMCACHE_Write(asZone[Zone], Base + Off, Len, aData.data(), aStates.data()), static_cast<int>(Len));
        std::fill_n(aModel[Zone].begin() + Off, Len, U8{CS_FAILED});
        break;
      // Values 3 to 5 land here, so about half the rounds set an arbitrary state from 0 to 3.
      default: {
        const U8 State = static_cast<U8>(Next(4));
        ASSERT_EQ(MEMCACHE_SetState(asZone[Zone], Base + Off, Len, State), static_cast<int>(Len));
        std::fill_n(aModel[Zone].begin() + Off, Len, State);
        break;
      }
    }
    if (Round % 25 == 24) {
      for (int z = 0; z < 2; ++z) {
        // 0xEE is no cache state, so a byte that Read leaves unwritten shows up as a difference.
        // The data pointer is null because only the states are compared.
        std::vector<U8> aRead(Span, 0xEE);
        MEMCACHE_Read(asZone[z], Base, Span, nullptr, aRead.data());
        ASSERT_EQ(aRead, aModel[z]) << "zone " << z << ", round " << Round;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, MemCacheTest, ::testing::Values(4u, 8u));

// With width 4, addresses from 0x100000000 on are refused, but a range that begins below the limit
// is shortened.
TEST(MemCache32Test, FourGiBLimit) {
  MEMCACHE_Free();
  STORE_SelectMemoryCache(4, 0);
  std::vector<U8> aData(32, 0xAB);
  EXPECT_EQ(MEMCACHE_Write(nullptr, 0x100000000ull, 4, aData.data(), nullptr), -1);
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0x100000000ull, 4), CS_INVALID);
  EXPECT_EQ(MEMCACHE_SetState(nullptr, 0x100000000ull, 4, CS_VALID), 0);
  // A range 16 bytes below 4 GiB is cut to 16 bytes.
  EXPECT_EQ(MEMCACHE_Write(nullptr, 0xFFFFFFF0ull, 32, aData.data(), nullptr), 16);
  // The query is cut like the write; if the 16 bytes beyond the limit counted, the merged state
  // would be CS_INVALID.
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0xFFFFFFF0ull, 32), CS_VALID);
  MEMCACHE_Free();
}

TEST(MemCache64Test, HighAddressesAndTopOfSpace) {
  MEMCACHE_Free();
  STORE_SelectMemoryCache(8, 0);
  const U64 v = 0x0123456789ABCDEFull;
  EXPECT_EQ(MEMCACHE_WriteValue(nullptr, 0xFFFF800000001000ull, 8, &v), 0);
  U64 Back = 0;
  EXPECT_EQ(MEMCACHE_ReadValue(nullptr, 0xFFFF800000001000ull, 8, &Back), CS_VALID);
  EXPECT_EQ(Back, v);
  // This address equals the written one in its low 48 bits, so the lookup has to use the upper 16
  // bits as well.
  EXPECT_EQ(MEMCACHE_GetState(nullptr, 0x800000001000ull, 8), CS_INVALID);
  U8 aData[4] = {};
  // Four bytes from ~0 - 1 would wrap past the top, and here the write is refused, not cut as at 4
  // GiB. Starting at ~0 - 3, the last byte is exactly the top address.
  EXPECT_EQ(MEMCACHE_Write(nullptr, ~0ull - 1, 4, aData, nullptr), -1);
  EXPECT_EQ(MEMCACHE_Write(nullptr, ~0ull - 3, 4, aData, nullptr), 4);
  MEMCACHE_Free();
}

TEST(MemCacheTest, MergeOrder) {
  EXPECT_EQ(MEMCACHE_MergeState(CS_VALID, CS_VALID), CS_VALID);
  EXPECT_EQ(MEMCACHE_MergeState(CS_VALID, CS_FAILED), CS_FAILED);
  // Together the four cases give the order valid, failed, pending, invalid, and the later one
  // wins.
  EXPECT_EQ(MEMCACHE_MergeState(CS_PENDING, CS_FAILED), CS_PENDING);
  EXPECT_EQ(MEMCACHE_MergeState(CS_PENDING, CS_INVALID), CS_INVALID);
}

class RegCacheTest : public ::testing::Test {
 protected:
  // Eight registers give the indexes 0 to 7, so index 8 in the test below is the first one out of
  // range.
  void SetUp() override { REGCACHE_Init(8); }
  void TearDown() override { REGCACHE_Free(); }
};

TEST_F(RegCacheTest, ValuesStatesAndOutOfRange) {
  const U32 aIdx[2] = {0, 8};
  U64* paValues = nullptr;
  U8* paStates = nullptr;
  // Read hands back pointers to its own buffers. Register 0 is still CS_INVALID and index 8 is
  // CS_FAILED, which merge to CS_INVALID; once register 0 is written, the failed index decides the
  // result.
  EXPECT_EQ(REGCACHE_Read(2, aIdx, &paValues, &paStates), CS_INVALID);
  const U64 v = 0x1234;
  EXPECT_EQ(REGCACHE_Write(&aIdx[0], &v), 0);
  EXPECT_EQ(REGCACHE_Write(&aIdx[1], &v), -1);
  EXPECT_EQ(REGCACHE_Read(2, aIdx, &paValues, &paStates), CS_FAILED);
  EXPECT_EQ(paValues[0], 0x1234u);
  EXPECT_EQ(paStates[0], CS_VALID);
  EXPECT_EQ(paValues[1], 0u);
  EXPECT_EQ(paStates[1], CS_FAILED);
  EXPECT_EQ(REGCACHE_Read(0, aIdx, &paValues, &paStates), CS_FAILED);
  // More indexes than registers: the answer buffers grow.
  std::vector<U32> aMany(100, 0);
  EXPECT_EQ(REGCACHE_Read(100, aMany.data(), &paValues, &paStates), CS_VALID);
  EXPECT_EQ(paValues[99], 0x1234u);
  REGCACHE_Invalidate();
  EXPECT_EQ(REGCACHE_Read(1, aIdx, &paValues, &paStates), CS_INVALID);
  // TearDown frees once more after this, so REGCACHE_Free has to accept a cache that is already
  // freed.
  REGCACHE_Free();
  EXPECT_EQ(REGCACHE_Write(&aIdx[0], &v), -1);
  EXPECT_EQ(REGCACHE_Read(1, aIdx, &paValues, &paStates), CS_FAILED);
  U64 Named = 5;
  EXPECT_EQ(REGCACHE_StoreNamed("CPSR", 1), -1);
  EXPECT_EQ(REGCACHE_ReadNamed("CPSR", &Named), CS_FAILED);
  EXPECT_EQ(Named, 5u);
}

TEST_F(RegCacheTest, NamedRing) {
  U64 Value = 0;
  EXPECT_EQ(REGCACHE_ReadNamed("CONTROL", &Value), CS_INVALID);
  REGCACHE_StoreNamed("CONTROL", 1);
  REGCACHE_StoreNamed("CONTROL", 2);
  // Of two stores under one name, the later value is returned.
  EXPECT_EQ(REGCACHE_ReadNamed("CONTROL", &Value), CS_VALID);
  EXPECT_EQ(Value, 2u);
  // After wrapping: still found behind the write position, then pushed out.
  for (int i = 0; i < 999; ++i) {
    REGCACHE_StoreNamed(("R" + std::to_string(i)).c_str(), i);
  }
  EXPECT_EQ(REGCACHE_ReadNamed("CONTROL", &Value), CS_VALID);
  EXPECT_EQ(REGCACHE_ReadNamed("R0", &Value), CS_VALID);
  EXPECT_EQ(Value, 0u);
  // The last CONTROL entry outlived 999 further stores and this is the 1000th, so the ring holds
  // 1000 entries.
  REGCACHE_StoreNamed("X", 9);
  EXPECT_EQ(REGCACHE_ReadNamed("CONTROL", &Value), CS_INVALID);
  // Names with equal hashes ("Ez" and "FY") read each other's values.
  ASSERT_EQ(REGCACHE_HashName("Ez"), REGCACHE_HashName("FY"));
  REGCACHE_StoreNamed("Ez", 42);
  EXPECT_EQ(REGCACHE_ReadNamed("FY", &Value), CS_VALID);
  EXPECT_EQ(Value, 42u);
  REGCACHE_Invalidate();
  EXPECT_EQ(REGCACHE_ReadNamed("Ez", &Value), CS_INVALID);
  // Bytes of 0x80 and above count as negative characters.
  EXPECT_EQ(REGCACHE_HashName("\xFF"), static_cast<I32>(5381u * 33u - 1u));
  EXPECT_EQ(REGCACHE_HashName(nullptr), 0);
}

}  // namespace
