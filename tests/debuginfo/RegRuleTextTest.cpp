// Texts of data locations and register rules, one case per kind family.
#include <gtest/gtest.h>

#include "base/NumberFormat.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/RegRuleText.h"

namespace {

// Builds a location of a single piece; the empty braces zero every field not set here.
ELF_SYM_LOC Loc(U32 Kind, I64 Offset, U64 Reg = 0, U64 Addr = 0) {
  ELF_SYM_LOC l{};
  l.NumPieces = 1;
  l.Pieces[0].Kind = Kind;
  l.Pieces[0].Offset = Offset;
  l.Pieces[0].Reg = Reg;
  l.Pieces[0].Address = Addr;
  return l;
}

// Register offsets print as a spaced sign and a magnitude, so -8 from register 13 ends in " - 8",
// while a zero offset leaves only the base. Register numbers 1034 and 1035 print as words, and the
// offset 5 passed with 1034 does not show.
TEST(RegRuleText, EveryKindPrintsItsForm) {
  const QString Sp = QString::fromUtf8(ELFWRAP_GetRegNameText(13, 4));
  // The separator is a global setting, so it is saved here and cleared to make 0x20000010 print as
  // eight unbroken digits.
  const QChar Saved = TEXT_GetHexBlockSeparator();
  TEXT_SetHexBlockSeparator(QChar());
  struct CASE {
    ELF_SYM_LOC Loc;
    QString Text;
  } aCases[] = {
      {Loc(LK_REG_OFFSET, 16, 13), Sp + " + 16"},
      {Loc(LK_REG_OFFSET, -8, 13), Sp + " - 8"},
      {Loc(LK_REG_OFFSET, 0, 13), Sp},
      {Loc(LK_SAVED_AT_OFFSET, -4), "[CFA - 4]"},
      {Loc(LK_SAVED_AT_OFFSET, 0), "[CFA]"},
      {Loc(LK_REGISTER, 5, 1034), "<undefined>"},
      {Loc(LK_REGISTER, 0, 1035), "same as caller"},
      {Loc(LK_ADDRESS, 12, 0, 0x20000010), "[20000010]"},
      {Loc(3, -2, 0, 0x1000), "[00001000]-2"},
      {Loc(LK_MEM_AT_INNER, 8, 7), "[R7] + 8"},
      {Loc(LK_CFA_VALUE, 8), "CFA + 8"},
      {Loc(10, 4), "[SP + 4]"},
      {Loc(LK_FRAME_OFFSET, 0), "[BP]"},
      {Loc(LK_OFFSET, 3), "Parent loc + 3"},
      {Loc(LK_VALUE, 3), "const"},
      {Loc(LK_ENTRY_VALUE, 0), "? (on entry)"},
      {Loc(LK_STACK_VALUE, 0), "N/A"},
      {ELF_SYM_LOC{}, "N/A"},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(ELFWRAP_FormatRegRule(c.Loc), c.Text) << c.Loc.Pieces[0].Kind;
  }
  // Grouped hexadecimal: two groups of four digits.
  TEXT_SetHexBlockSeparator(QChar(' '));
  EXPECT_EQ(ELFWRAP_FormatRegRule(Loc(LK_ADDRESS, 0, 0, 0x20000010)), "[2000 0010]");
  // EXPECT_EQ does not leave the test on failure, so this restore is reached even after a
  // mismatch.
  TEXT_SetHexBlockSeparator(Saved);
}

}  // namespace
