// The Thumb decoder's quick facts of 16-bit instructions against a full decode
// through Capstone, for every halfword it answers, at a word-aligned address
// and at one between words.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/coreplugins/ArmDisasm.h"

using namespace CorePlugin;

TEST(ArmQuickInfo, EveryAnsweredHalfwordAgreesWithTheFullDecode) {
  uint32_t NumAnswered = 0;
  for (const uint64_t Addr : {0x08001000ull, 0x08001002ull}) {
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
      INST_INFO Quick{};
      if (!ARM_QuickInfo(Addr, static_cast<uint16_t>(h), &Quick)) {
        continue;
      }
      ++NumAnswered;
      const uint8_t ab[4] = {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 0x00, 0xBF};
      ARM_DECODED Full;
      ASSERT_TRUE(ARM_Decode(Addr, ab, sizeof(ab), &Full)) << std::hex << h;
      EXPECT_EQ(Quick.InstSet, Full.Info.InstSet) << std::hex << h;
      EXPECT_EQ(Quick.Length, Full.Info.Length) << std::hex << h;
      EXPECT_EQ(Quick.Target, Full.Info.Target) << std::hex << h;
      EXPECT_EQ(Quick.SpDelta, Full.Info.SpDelta) << std::hex << h;
      EXPECT_EQ(Quick.Flags, Full.Info.Flags) << std::hex << h;
    }
  }
  // Loads, stores, shifts, moves and arithmetic of low registers: most of a
  // program's 16-bit code.
  EXPECT_EQ(NumAnswered, 2u * (0x4400 + 0x800 + 0x5000));
  INST_INFO Info{};
  EXPECT_FALSE(ARM_QuickInfo(0x1000, 0xB580, &Info));  // PUSH {R7, LR}
  EXPECT_FALSE(ARM_QuickInfo(0x1000, 0x4770, &Info));  // BX LR
  EXPECT_FALSE(ARM_QuickInfo(0x1000, 0xF000, &Info));  // first half of BL
}

TEST(ArmQuickInfo, QuickTextsAreTheFullDecodesTexts) {
  uint32_t NumTexts = 0;
  uint32_t NumDiffering = 0;
  for (uint32_t h = 0; h <= 0xFFFF; ++h) {
    std::string Mnemonic;
    std::string Operands;
    if (!ARM_QuickText(static_cast<uint16_t>(h), &Mnemonic, &Operands)) {
      continue;
    }
    ++NumTexts;
    const uint8_t ab[4] = {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 0x00, 0xBF};
    ARM_DECODED Full;
    ASSERT_TRUE(ARM_Decode(0x08001000, ab, sizeof(ab), &Full)) << std::hex << h;
    if (Full.Mnemonic != Mnemonic || Full.Operands != Operands) {
      if (++NumDiffering <= 40) {
        ADD_FAILURE() << std::hex << h << ": " << Mnemonic << " " << Operands << " against " << Full.Mnemonic << " "
                      << Full.Operands;
      }
    }
  }
  EXPECT_EQ(NumDiffering, 0u);
  EXPECT_EQ(NumTexts, 0x4400u + 0x800u + 0x5000u);
}
