/*
 * Pins down the message catalog from its stored records up to finished texts. The first tests
 * check the prepared text, flags and placeholder count of records looked up by id; the next ones
 * fill in arguments, either into a caller's buffer or into a shared one kept per thread. The last
 * ones go from an ELF error code to a message id and on to a copied record whose placeholders are
 * filled from up to four context strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <QString>

#include "base/MessageCatalog.h"

TEST(MessageCatalog, PreparedTexts) {
  struct CASE {
    int Id;
    const char* sPrepared;
  };
  // The ids sit on both sides of the borders between message groups, such as 82 and 83 or 196 and
  // 204. The number prefix does not follow from the id alone: 13 has one, while 14 and 26 in the
  // same group have none. Placeholders stay unexpanded in a prepared text.
  const CASE aCases[] = {
      {0, "error (0): File not tagged with ELF magic number."},
      {13, "error (13): The ELF file's instruction endianess does not match the target configuration."},
      {14, "Cannot export code profile data: no data available."},
      {26, "Not connected."},
      {69, "error (69): Failed to activate ZYM ."},
      {77, "error (77): Script interpretation failure: %s."},
      {82, "The target device has not been specified."},
      {83, "warning (83): Insufficient memory."},
      {106, "warning (106): The target has no memory zone named \"%s\"."},
      {108, "warning (108): Power sampling could not be started. Trilo error code: %d."},
      {109, "No CPU register set description file specified, loading default: %s."},
      {145, "Logging terminal content to %s."},
      {196, "No occurence of \"%0\" found."},
      {204, "No call frame information for PC 0x%X."},
      {225, "Unknown cfi register table value type."},
  };
  for (const CASE& c : aCases) {
    const MSG_ENTRY* e = MSG_GetEntry(c.Id);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->acPrepared, c.sPrepared) << c.Id;
  }
}

TEST(MessageCatalog, RecordsAreConsistent) {
  int NumWithDetails = 0;
  for (int Id = 0; Id < MSG_COUNT; ++Id) {
    const MSG_ENTRY* e = MSG_GetEntry(Id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Id, Id);
    // Flags depend on the id range alone: 0 to 82, 83 to 144, 145 to 196, and 197 up to the last
    // id, 225.
    const U32 Want = Id <= 82 ? 0x44 : Id <= 144 ? 0x42 : Id <= 196 ? 0x41 : 0x1A;
    EXPECT_EQ(e->Flags, Want) << Id;
    // Counts each percent sign, so the "%0" of message 196 is a placeholder too, and a literal
    // "%%" in a format would be counted as two.
    int Percent = 0;
    for (const char* p = e->sFormat; *p; ++p) {
      Percent += *p == '%';
    }
    EXPECT_EQ(e->NumPlaceholders, Percent) << Id;
    const size_t Len = std::strlen(e->acPrepared);
    EXPECT_LT(Len, static_cast<size_t>(MSG_TEXT_SIZE));
    EXPECT_EQ(e->acPrepared[Len - 1], '.') << Id;
    NumWithDetails += e->sDescription != nullptr;
  }
  EXPECT_EQ(NumWithDetails, 44);
  EXPECT_EQ(MSG_GetEntry(88)->NumPlaceholders, 3);
  EXPECT_EQ(MSG_GetEntry(114)->NumPlaceholders, 2);
  EXPECT_EQ(MSG_GetEntry(-1), nullptr);
  EXPECT_EQ(MSG_GetEntry(226), nullptr);
  EXPECT_EQ(MSG_Prepare(226), -1);
  EXPECT_EQ(MSG_Prepare(-1), -1);
  EXPECT_EQ(MSG_Prepare(5), 0);
}

TEST(MessageCatalog, Format) {
  // A null buffer selects the shared one. The next call returns the same pointer, so the text
  // behind s changes and an earlier result must be used or copied before formatting again.
  const char* s = MSG_Format(26, nullptr, 0);
  EXPECT_STREQ(s, "Not connected.");
  EXPECT_EQ(MSG_Format(28, nullptr, 0), s);  // the shared buffer
  EXPECT_STREQ(s, "Program is running.");

  char acBuf[MSG_TEXT_SIZE];
  EXPECT_EQ(MSG_Format(0, acBuf, sizeof(acBuf)), acBuf);
  EXPECT_STREQ(acBuf, "error (0): File not tagged with ELF magic number.");
  EXPECT_STREQ(MSG_Format(19, acBuf, sizeof(acBuf), "a.hex", 12),
               "Could not open file a.hex: file contains corrupt data record at line 12.");
  // Both counts are passed as 64-bit values because the arguments are variadic and must have the
  // width the format reads. The doubled period is part of the expected text.
  EXPECT_STREQ(MSG_Format(114, acBuf, sizeof(acBuf), 5ull, 7ull),
               "Instruction trace export was limited to 5 of 7 requested samples, as more samples are not "
               "available..");
  EXPECT_STREQ(MSG_Format(226, acBuf, sizeof(acBuf)), "");
  EXPECT_STREQ(MSG_Format(-1, nullptr, 0), "");
  // Eight bytes hold seven characters and the terminator, so "Not connected." is cut after "Not
  // con".
  char acSmall[8];
  EXPECT_STREQ(MSG_Format(26, acSmall, sizeof(acSmall)), "Not con");

  // "%0" stays for Qt's numbered-argument substitution.
  const QString Text = QString::fromLatin1(MSG_Format(196, nullptr, 0)).arg("needle");
  EXPECT_EQ(Text.toStdString(), "No occurence of \"needle\" found.");

  // The plain form drops the number prefix and the closing period. Unlike MSG_Format it does not
  // fall back to the shared buffer: a null buffer gives an empty string.
  EXPECT_STREQ(MSG_FormatPlain(145, acBuf, sizeof(acBuf), "term.log"), "Logging terminal content to term.log");
  EXPECT_STREQ(MSG_FormatPlain(0, acBuf, sizeof(acBuf)), "File not tagged with ELF magic number");
  EXPECT_STREQ(MSG_FormatPlain(145, nullptr, 0, "x"), "");
  EXPECT_STREQ(MSG_FormatPlain(300, acBuf, sizeof(acBuf)), "");
}

TEST(MessageCatalog, SharedBufferIsPerThread) {
  const char* pMain = MSG_Format(26, nullptr, 0);
  std::thread t([] { EXPECT_STREQ(MSG_Format(167, nullptr, 0), "Ready."); });
  // Joining first makes sure the other thread has written its text before the main thread's buffer
  // is compared.
  t.join();
  EXPECT_STREQ(pMain, "Not connected.");
}

TEST(MessageCatalog, ElfCodes) {
  struct CASE {
    U32 Code;
    int Id;
  };
  // The mapping has three runs, tested at their ends: codes 1 to 23 add 82 (6 gives 88), codes 24
  // to 52 add 173 (31 gives 204), and codes 53 to 63 subtract 53 (63 gives 10). Codes 0 and 64 lie
  // just outside.
  const CASE aCases[] = {{0, -1},   {1, 83},    {6, 88},    {7, 89},   {8, 90},   {9, 91},
                         {10, 92},  {11, 93},   {13, 95},   {14, 96},  {15, 97},  {16, 98},
                         {23, 105}, {24, 197},  {31, 204},  {52, 225}, {53, 0},   {63, 10}, {64, -1}};
  for (const CASE& c : aCases) {
    EXPECT_EQ(MSG_GetIdForElfCode(c.Code), c.Id) << c.Code;
  }
}

TEST(MessageCatalog, FromElfError) {
  MSG_ENTRY Out;
  // Context strings fill the placeholders in order, and a path is reduced to its file name with
  // either kind of slash. Once filled, the copy reports no placeholders left.
  const char* aCtx[4] = {"DW_AT_name", "C:\\src\\app\\main.c", nullptr, nullptr};
  ASSERT_EQ(MSG_FromElfError(29, aCtx, &Out), 0);
  EXPECT_STREQ(Out.acPrepared, "Attribute DW_AT_name for symbol main.c was not found.");
  EXPECT_EQ(Out.Id, 202);
  EXPECT_EQ(Out.Flags, 0x1Au);
  EXPECT_EQ(Out.NumPlaceholders, 0);

  // Message 88 has three placeholders: the missing third string becomes "?", and the fourth string
  // is left unused.
  const char* aPath[4] = {"/usr/src/file.c", "x", nullptr, "y"};
  ASSERT_EQ(MSG_FromElfError(6, aPath, &Out), 0);
  EXPECT_STREQ(Out.acPrepared, "warning (88): Attribute file.c of symbol x has unsupported format ?.");

  ASSERT_EQ(MSG_FromElfError(53, nullptr, &Out), 0);
  EXPECT_STREQ(Out.acPrepared, "error (0): File not tagged with ELF magic number.");

  EXPECT_EQ(MSG_FromElfError(0, aCtx, &Out), -1);
  EXPECT_EQ(MSG_FromElfError(64, aCtx, &Out), -1);
  EXPECT_EQ(MSG_FromElfError(53, aCtx, nullptr), -1);
}

// Message 204 ends in "0x%X" but its context arrives as text. Hexadecimal text is read as a number
// with or without its own prefix, so "0x" is not doubled and "1f0" comes out as 0x1F0. A missing
// or non-numeric string takes the place of the number together with its "0x".
TEST(MessageCatalog, CfiMessageTakesTheProgramCounterAsNumber) {
  MSG_ENTRY Out;
  const char* aHex[4] = {"0x8001A2B", nullptr, nullptr, nullptr};
  ASSERT_EQ(MSG_FromElfError(31, aHex, &Out), 0);
  EXPECT_STREQ(Out.acPrepared, "No call frame information for PC 0x8001A2B.");
  const char* aBare[4] = {"1f0", nullptr, nullptr, nullptr};
  ASSERT_EQ(MSG_FromElfError(31, aBare, &Out), 0);
  EXPECT_STREQ(Out.acPrepared, "No call frame information for PC 0x1F0.");
  ASSERT_EQ(MSG_FromElfError(31, nullptr, &Out), 0);
  EXPECT_STREQ(Out.acPrepared, "No call frame information for PC ?.");
  const char* aText[4] = {"main+4", nullptr, nullptr, nullptr};
  ASSERT_EQ(MSG_FromElfError(31, aText, &Out), 0);
  EXPECT_STREQ(Out.acPrepared, "No call frame information for PC main+4.");
}
