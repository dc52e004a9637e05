// The per-user session file: line syntax, quoting, sorting, file layout and
// the line kinds of breakpoints, data breakpoints, tracepoints, documents and
// expressions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "project/UserFile.h"
#include "support/TestSupport.h"

namespace {

// Opens without QIODevice::Text, so \r\n reaches the layout checks untranslated. A file that
// cannot be opened gives an empty array, just as an empty file does.
QByteArray ReadBytes(const QString& sPath) {
  QFile f(sPath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because a failed ASSERT_TRUE leaves its function with a plain return; that ends
// this helper and not the test that called it. The destructor of f closes the file, so the bytes
// are written out before the caller reads them back.
void WriteBytes(const QString& sPath, const QByteArray& Bytes) {
  QFile f(sPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

}  // namespace

TEST(UserFileFields, ValuesRoundTripThroughEncoding) {
  const char* const Cases[] = {
      "plain", "", "a, b", "x=1", "say \"hi\"", "\"quoted\"", " lead", "trail ", "a,=\",b", "C:\\work\\main.c",
      "strcmp(s, \"a\", 1) == 0",
  };
  for (const char* p : Cases) {
    const QString v = QString::fromUtf8(p);
    // The value has to survive in each quoting mode: even with UFQ_PLAIN, "a, b" must come out
    // protected, or its comma would split the field.
    for (USERFILE_QUOTING q : {UFQ_PLAIN, UFQ_QUOTE, UFQ_QUOTE_IF_BLANK}) {
      // The second field follows as a sentinel. If the end of the first value were misjudged,
      // "Next" would be swallowed or torn apart and the count would not be 2.
      const QString sLine = USERFILE_FormatField("K", v, q) + ", " + USERFILE_FormatField("Next", "1");
      const QList<USERFILE_FIELD> f = USERFILE_SplitFields(sLine);
      ASSERT_EQ(f.size(), 2) << sLine.toStdString();
      EXPECT_EQ(f[0].Key, "K");
      EXPECT_EQ(USERFILE_DecodeValue(f[0].Value), v) << sLine.toStdString();
      EXPECT_EQ(f[1].Key, "Next");
      EXPECT_EQ(f[1].Value, "1");
    }
  }
}

TEST(UserFileFields, PlainValuesAreWrittenAsBefore) {
  EXPECT_EQ(USERFILE_FormatField("Line", "12"), "Line=12");
  EXPECT_EQ(USERFILE_FormatField("FilePath", "C:/a b.c", UFQ_QUOTE), "FilePath=\"C:/a b.c\"");
  // UFQ_QUOTE_IF_BLANK leaves "Idle" bare but quotes "Idle Task", while UFQ_QUOTE above puts
  // quotes around the value it is given.
  EXPECT_EQ(USERFILE_FormatField("TaskName", "Idle", UFQ_QUOTE_IF_BLANK), "TaskName=Idle");
  EXPECT_EQ(USERFILE_FormatField("TaskName", "Idle Task", UFQ_QUOTE_IF_BLANK), "TaskName=\"Idle Task\"");
}

TEST(UserFileFields, OldUnescapedQuotedValuesStillRead) {
  // Written before values were escaped: an inner quote stands alone.
  const QList<USERFILE_FIELD> f = USERFILE_SplitFields("Breakpoint=0x08000100, Condition=\"c == '\"'\", State=BP_STATE_ON");
  ASSERT_EQ(f.size(), 3);
  // The inner quote is followed by an apostrophe, the closing one by a comma. Ending the value at
  // the inner quote would lose the rest of the condition.
  EXPECT_EQ(USERFILE_DecodeValue(f[1].Value), "c == '\"'");
  EXPECT_EQ(f[2].Value, "BP_STATE_ON");
}

TEST(UserFile, SortIsStableByKind) {
  QStringList Lines = {"WatchedExpression=\"b\"", "OpenWindow=\"Source\", x=1", "OpenDocument=\"a.c\"",
                       "WatchedExpression=\"a\"", "Breakpoint=0x10", "NoKindAtAll", "OpenToolbar=\"Debug\""};
  USERFILE_SortByKey(Lines);
  // Only the kind before the equals sign is compared: the two WatchedExpression lines stay in the
  // order b, a, which a sort of whole lines would swap. A line without an equals sign sorts by its
  // text, here between Breakpoint and OpenDocument.
  EXPECT_EQ(Lines, (QStringList{"Breakpoint=0x10", "NoKindAtAll", "OpenDocument=\"a.c\"", "OpenToolbar=\"Debug\"",
                                "OpenWindow=\"Source\", x=1", "WatchedExpression=\"b\"", "WatchedExpression=\"a\""}));
}

// The session file is replaced only by a whole new file: a write cut short by the
// file-size limit (as on a full disk) keeps the old one and reports the failure.
TEST(UserFile, ShortWriteKeepsTheOldFile) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("board.tdebug.user");
  ASSERT_TRUE(USERFILE_Write(sPath, {"Breakpoint=0x10"}));
  // 2000 lines of 39 characters plus line ends make about 82000 bytes, far beyond the 4096 allowed
  // below, so the write has to fail part way.
  const QStringList Lines(2000, QStringLiteral("WatchedExpression=\"g_aBuffer[12].Field\""));
  // Declared outside the block to outlive the limit, and set to true so that only the result of
  // the write can satisfy the check for false.
  bool Written = true;
  {
    TestSupport::CFileSizeLimit Limit(4096);
    Written = USERFILE_Write(sPath, Lines);
  }
  EXPECT_FALSE(Written);
  EXPECT_EQ(ReadBytes(sPath), QByteArray("Breakpoint=0x10"));
  // The listing must hold the session file alone: a half-written temporary file left beside it
  // would show up here.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"board.tdebug.user"});
}

TEST(UserFile, WrittenSortedWithCrLfAndNoFinalLineEnd) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("board.tdebug.user");
  USERFILE_Write(sPath, {"TableHeader=x", "Breakpoint=0x10", "OpenDocument=\"ä.c\""});
  // Three rules in one comparison: lines are sorted by kind, \r\n stands between lines but not
  // after the last, and the umlaut is stored as UTF-8.
  EXPECT_EQ(ReadBytes(sPath), QString("Breakpoint=0x10\r\nOpenDocument=\"ä.c\"\r\nTableHeader=x").toUtf8());

  const USER_FILE_LINES File = USERFILE_Read(sPath);
  EXPECT_EQ(File.path, sPath);
  EXPECT_EQ(File.lines.size(), 3);
  EXPECT_EQ(USERFILE_GetLine(File, 1), "OpenDocument=\"ä.c\"");
  // Indexes count from 0, so 3 is one past the last of three lines and gives an empty text instead
  // of failing.
  EXPECT_EQ(USERFILE_GetLine(File, 3), QString());
}

TEST(UserFile, ReadAcceptsEveryLineEndAndKeepsEmptyLines) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("x.tdebug.user");
  // Mixes the three line ends: \r\n must count as one end and not two, a lone \r ends a line too,
  // and the doubled \n yields the empty line before D=4.
  WriteBytes(sPath, "A=1\r\nB=2\rC=3\n\nD=4");
  const USER_FILE_LINES File = USERFILE_Read(sPath);
  EXPECT_EQ(File.lines, (QStringList{"A=1", "B=2", "C=3", "", "D=4"}));
  // A missing file reads as no lines, so this result does not tell it from an error.
  EXPECT_TRUE(USERFILE_Read(Dir.filePath("missing.user")).lines.isEmpty());
  EXPECT_EQ(USERFILE_FindLines(File, "C"), QStringList{"C=3"});
  EXPECT_EQ(USERFILE_FindLines(File, "").size(), 5);
}

TEST(UserFile, GetValueMatchesWholeKeys) {
  USER_FILE_LINES File;
  File.lines = {"OpenWindow=\"Memory 1\", wx=5, w=300, h=2, Title=\"a, b=c\""};
  // "wx=5" stands before "w=300", so a search by prefix or plain text would wrongly return 5.
  EXPECT_EQ(USERFILE_GetValue(File, 0, "w"), "300");
  EXPECT_EQ(USERFILE_GetValue(File, 0, "OpenWindow"), "Memory 1");
  EXPECT_EQ(USERFILE_GetValue(File, 0, "Title"), "a, b=c");
  // A null string, not merely an empty one, reports an absent key; the next check expects the same
  // for a line index out of range.
  EXPECT_TRUE(USERFILE_GetValue(File, 0, "y").isNull());
  EXPECT_TRUE(USERFILE_GetValue(File, 7, "w").isNull());
}

TEST(UserFileBreakpoint, AddressAndStateRoundTripWithDefaultsOmitted) {
  USERFILE_BREAKPOINT Bp;
  ASSERT_TRUE(USERFILE_ParseBreakpoint("Breakpoint=0x08000100, State=BP_STATE_ON", &Bp));
  EXPECT_EQ(Bp.Addr, 0x08000100u);
  EXPECT_EQ(Bp.State, 1);
  EXPECT_EQ(Bp.PermittedType, 0);
  // The 4 is the address size in bytes and gives eight hex digits. PermittedType 0 is the default
  // and is left out, which makes the text equal to the line parsed above.
  EXPECT_EQ(USERFILE_FormatBreakpoint(Bp, 4), "Breakpoint=0x08000100, State=BP_STATE_ON");
}

TEST(UserFileBreakpoint, EveryFieldRoundTripsIncludingCommasAndQuotes) {
  USERFILE_BREAKPOINT Bp;
  Bp.SrcLoc = "12: 40: 3";
  Bp.PermittedType = 2;
  Bp.State = 4;
  Bp.Condition = "strcmp(name, \"a,b\") == 0";
  Bp.TriggerOnChange = true;
  Bp.TaskName = "Idle Task";
  Bp.SkipCount = 7;
  Bp.ReloadSkip = true;
  Bp.ConsoleMsg = "hit, x=1";
  Bp.PopupMsg = "Stop here";
  Bp.ScriptCallback = "OnHit";
  const QString sLine = USERFILE_FormatBreakpoint(Bp, 4);
  USERFILE_BREAKPOINT Back;
  ASSERT_TRUE(USERFILE_ParseBreakpoint(sLine, &Back)) << sLine.toStdString();
  EXPECT_EQ(Back.SrcLoc, Bp.SrcLoc);
  // With a source location in place of an address, Addr holds all ones, the mark for no address.
  EXPECT_EQ(Back.Addr, ~0ull);
  EXPECT_EQ(Back.PermittedType, 2);
  EXPECT_EQ(Back.State, 4);
  EXPECT_EQ(Back.Condition, Bp.Condition);
  EXPECT_TRUE(Back.TriggerOnChange);
  EXPECT_EQ(Back.TaskName, Bp.TaskName);
  EXPECT_EQ(Back.SkipCount, 7u);
  EXPECT_TRUE(Back.ReloadSkip);
  EXPECT_EQ(Back.ConsoleMsg, Bp.ConsoleMsg);
  EXPECT_EQ(Back.PopupMsg, Bp.PopupMsg);
  EXPECT_EQ(Back.ScriptCallback, Bp.ScriptCallback);
  // Formatting the parsed copy must give the identical line, so loading and saving again does not
  // alter the file.
  EXPECT_EQ(USERFILE_FormatBreakpoint(Back, 4), sLine);
}

TEST(UserFileBreakpoint, BadFieldsFallBackAndTheRestIsRead) {
  USERFILE_BREAKPOINT Bp;
  ASSERT_TRUE(USERFILE_ParseBreakpoint(
      "Breakpoint=0x100, junk, Permitted Impl.=9, State=BP_STATE_ON, Unknown=1, Actual Impl.=Flash, Source=x", &Bp));
  // "Actual Impl." sets the permitted type too, after the refused 9 fell back to Any.
  EXPECT_EQ(Bp.PermittedType, 3);
  EXPECT_EQ(Bp.State, 1);
  // Of an enumeration value only the low 8 bits count.
  const struct {
    const char* sState;
    int State;
  } aStates[] = {{"9", 0}, {"259", 3}, {"bp_state_disabled", 4}, {"Disabled", 4}, {"nonsense", 0}};
  for (const auto& c : aStates) {
    // Bp is reused from row to row, so the 0 expected for "nonsense" right after a 4 also shows
    // that parsing resets the state. 259 is 0x103, whose low byte is 3; 9 fits in a byte but is no
    // state and becomes 0.
    ASSERT_TRUE(USERFILE_ParseBreakpoint(QStringLiteral("Breakpoint=0x100, State=") + c.sState, &Bp));
    EXPECT_EQ(Bp.State, c.State) << c.sState;
  }
  // All ones is the value that marks a missing address, and as a written address it is refused.
  EXPECT_FALSE(USERFILE_ParseBreakpoint("Breakpoint=0xFFFFFFFFFFFFFFFF", &Bp));
  EXPECT_FALSE(USERFILE_ParseBreakpoint("Breakpoint=main.c", &Bp));
  EXPECT_FALSE(USERFILE_ParseBreakpoint("Tracepoint=0x100", &Bp));
}

TEST(UserFileDataBreakpoint, DisplayTextsAndNamesReadAlike) {
  USERFILE_DATA_BREAKPOINT Wp;
  Wp.Addr = 0x20000010;
  Wp.AccessType = 2;
  Wp.State = 1;
  const QString sLine = USERFILE_FormatDataBreakpoint(Wp, 4);
  EXPECT_EQ(sLine, "DataBreakpoint=0x20000010, AccessType=Read/Write, State=On");
  USERFILE_DATA_BREAKPOINT Back;
  ASSERT_TRUE(USERFILE_ParseDataBreakpoint(sLine, &Back));
  EXPECT_EQ(Back.AccessType, 2);
  // The enumerator name and the bare number must read like the display texts that the formatter
  // writes.
  ASSERT_TRUE(USERFILE_ParseDataBreakpoint("DataBreakpoint=0x20000010, AccessType=AT_READ_WRITE, State=1", &Back));
  EXPECT_EQ(Back.AccessType, 2);
  EXPECT_EQ(Back.State, 1);
}

TEST(UserFileDataBreakpoint, ExpressionAndMasksRoundTrip) {
  USERFILE_DATA_BREAKPOINT Wp;
  Wp.Expression = "buf[i, j]";  // holds a comma
  Wp.AddrMask = 0x3;
  Wp.AccessSize = 4;
  Wp.MatchValue = 0x1234;
  Wp.ValueMask = 0xFFFF;
  Wp.State = 4;
  USERFILE_DATA_BREAKPOINT Back;
  const QString sLine = USERFILE_FormatDataBreakpoint(Wp, 8);
  ASSERT_TRUE(USERFILE_ParseDataBreakpoint(sLine, &Back)) << sLine.toStdString();
  EXPECT_EQ(Back.Expression, Wp.Expression);
  EXPECT_EQ(Back.AddrMask, 3u);
  EXPECT_EQ(Back.AccessSize, 4);
  EXPECT_EQ(Back.MatchValue, 0x1234u);
  EXPECT_EQ(Back.ValueMask, 0xFFFFu);
  EXPECT_EQ(Back.State, 4);
  // Out-of-range constants take their fallbacks; an unknown state is not set.
  ASSERT_TRUE(USERFILE_ParseDataBreakpoint("DataBreakpoint=0x10, AccessType=7, AccessSize=9, State=On", &Back));
  // The fallback for the access type is 2, read/write, and not 0.
  EXPECT_EQ(Back.AccessType, 2);
  EXPECT_EQ(Back.AccessSize, 0);
  // There is no 3-byte access.
  ASSERT_TRUE(USERFILE_ParseDataBreakpoint("DataBreakpoint=0x10, AccessSize=3, State=On", &Back));
  EXPECT_EQ(Back.AccessSize, 0);
  ASSERT_TRUE(USERFILE_ParseDataBreakpoint("DataBreakpoint=0x10, AccessSize=4, State=On", &Back));
  EXPECT_EQ(Back.AccessSize, 4);
  // An address alone is refused, although lines with an address and a state were accepted above.
  EXPECT_FALSE(USERFILE_ParseDataBreakpoint("DataBreakpoint=0x10", &Back));
}

TEST(UserFileTracepoint, AddressIsReadAsSixtyFourBits) {
  USERFILE_TRACEPOINT Tp;
  // This address needs more than 32 bits; cut to 32 it would read back as 0x56789ABC. Size 8 pads
  // it to sixteen digits.
  Tp.Addr = 0x123456789ABCull;
  Tp.Operation = 1;
  Tp.State = 1;
  const QString sLine = USERFILE_FormatTracepoint(Tp, 8);
  EXPECT_EQ(sLine, "Tracepoint=0x0000123456789ABC, Type=Stop, State=On");
  USERFILE_TRACEPOINT Back;
  ASSERT_TRUE(USERFILE_ParseTracepoint(sLine, &Back));
  EXPECT_EQ(Back.Addr, 0x123456789ABCull);
  EXPECT_EQ(Back.Operation, 1);
  EXPECT_EQ(Back.State, 1);
  // Text that is no number is kept as the source location. The unknown type 5 falls back to 0, and
  // a tracepoint, unlike a data breakpoint, is accepted without a state.
  ASSERT_TRUE(USERFILE_ParseTracepoint("Tracepoint=main.c:12, Type=5", &Back));
  EXPECT_EQ(Back.SrcLoc, "main.c:12");
  EXPECT_EQ(Back.Operation, 0);
}

TEST(UserFileDocument, RoundTripsPathsWithCommas) {
  USERFILE_DOCUMENT Doc;
  Doc.Name = "main.c";
  Doc.FilePath = "/home/u/a, b/main.c";
  Doc.Line = 42;
  const QString sLine = USERFILE_FormatDocument(Doc);
  USERFILE_DOCUMENT Back;
  ASSERT_TRUE(USERFILE_ParseDocument(sLine, &Back));
  EXPECT_EQ(Back.Name, Doc.Name);
  EXPECT_EQ(Back.FilePath, Doc.FilePath);
  EXPECT_EQ(Back.Line, 42);
  // A name without path and line is not enough for a document.
  EXPECT_FALSE(USERFILE_ParseDocument("OpenDocument=\"x\"", &Back));
}

TEST(UserFileExpression, WatchedAndGraphedRoundTripWithDefaultsOmitted) {
  USERFILE_EXPRESSION e;
  e.Expression = "a[1] + b, c";
  EXPECT_EQ(USERFILE_FormatExpression("WatchedExpression", e), "WatchedExpression=\"a[1] + b, c\"");
  e.RefreshRate = 10;
  e.DisplayFormat = 16;
  e.MemoryZone = "AHB-AP";
  for (const QString& sKind : {QString("WatchedExpression"), QString("GraphedExpression")}) {
    const QString sLine = USERFILE_FormatExpression(sKind, e);
    USERFILE_EXPRESSION Back;
    ASSERT_TRUE(USERFILE_ParseExpression(sKind, sLine, &Back)) << sLine.toStdString();
    EXPECT_EQ(Back.Expression, e.Expression);
    // The refresh rate belongs to watched expressions: a graphed one drops it and reads back the
    // default 0.
    EXPECT_EQ(Back.RefreshRate, sKind == "WatchedExpression" ? 10u : 0u);
    EXPECT_EQ(Back.DisplayFormat, 16);
    EXPECT_EQ(Back.MemoryZone, "AHB-AP");
  }
  USERFILE_EXPRESSION Back;
  ASSERT_TRUE(USERFILE_ParseExpression("WatchedExpression", "WatchedExpression=x, RefreshRate=Adaptive, DisplayFormat=Decimal", &Back));
  // "Adaptive" is a word for the special rate 0xFFFF, just as "Decimal" stands for format 10.
  EXPECT_EQ(Back.RefreshRate, 0xFFFFu);
  EXPECT_EQ(Back.DisplayFormat, 10);
  // Without an expression there is nothing to store, so the result is an empty text and not a line
  // with an empty value.
  EXPECT_TRUE(USERFILE_FormatExpression("WatchedExpression", USERFILE_EXPRESSION()).isEmpty());
}

TEST(UserFile, ExcludedKindsKeepTheirOldLines) {
  USER_FILE_LINES Old;
  Old.lines = {"Breakpoint=0x100, State=BP_STATE_ON", "OpenDocument=\"a.c\"", "Tracepoint=0x200",
               "DataBreakpointX=1", "OpenWindow=\"Memory 1\"", "OpenWindow=\"Memory 2\"", "OpenWindow=\"Registers 1\""};
  // While breakpoints are not saved, the new breakpoint is dropped and the old lines stay.
  QStringList Lines;
  USERFILE_CopyKeptLines(Old, DISABLE_SAVE_BREAKPOINTS, Lines);
  // The one flag covers tracepoints as well. DataBreakpointX stays out because it merely begins
  // like a known kind.
  EXPECT_EQ(Lines, (QStringList{"Breakpoint=0x100, State=BP_STATE_ON", "Tracepoint=0x200"}));
  Lines.clear();
  USERFILE_CopyKeptLines(Old, DISABLE_SAVE_ANY, Lines);
  EXPECT_EQ(Lines.size(), 3);
  EXPECT_EQ(USERFILE_CountWindowLines(Old, "Memory"), 2);
  EXPECT_EQ(USERFILE_CountWindowLines(Old, "Registers"), 1);
}

TEST(UserFile, DamagedFilesReadWithoutHarm) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("bad.tdebug.user");
  QByteArray Bytes;
  // A fixed seed gives the same damaged bytes on each run, so a failure can be repeated.
  quint32 Seed = 12345;
  const char Alphabet[] = "=,\" \r\n\\x0Breakpoint";
  for (int i = 0; i < 20000; ++i) {
    Seed = Seed * 1103515245u + 12345u;
    // Bits from 16 up are used because the low bits of such a generator repeat after short
    // periods. About one byte in seven is arbitrary, the others come from the alphabet, which
    // favours separators and quotes; the -1 leaves out its terminating zero.
    Bytes += (Seed >> 16) % 7 == 0 ? static_cast<char>(Seed >> 8) : Alphabet[(Seed >> 16) % (sizeof(Alphabet) - 1)];
  }
  Bytes += "\nBreakpoint=\"unterminated, State=BP_STATE_ON\nTracepoint=0x\nDataBreakpoint=,,,=,=\n";
  WriteBytes(sPath, Bytes);
  const USER_FILE_LINES File = USERFILE_Read(sPath);
  ASSERT_FALSE(File.lines.isEmpty());
  // Results are ignored here: the parsers merely have to return. Each line gets the prefix of the
  // parser's own kind, so the damaged rest is really parsed and not turned away at the key.
  for (const QString& s : File.lines) {
    USERFILE_BREAKPOINT Bp;
    USERFILE_DATA_BREAKPOINT Wp;
    USERFILE_TRACEPOINT Tp;
    USERFILE_DOCUMENT Doc;
    USERFILE_EXPRESSION Expr;
    USERFILE_ParseBreakpoint("Breakpoint=" + s, &Bp);
    USERFILE_ParseDataBreakpoint("DataBreakpoint=" + s, &Wp);
    USERFILE_ParseTracepoint("Tracepoint=" + s, &Tp);
    USERFILE_ParseDocument("OpenDocument=" + s, &Doc);
    USERFILE_ParseExpression("WatchedExpression", "WatchedExpression=" + s, &Expr);
  }
  USERFILE_BREAKPOINT Bp;
  EXPECT_FALSE(USERFILE_ParseBreakpoint("Breakpoint=\"unterminated, State=BP_STATE_ON", &Bp));
  // The appended text ends in \n, which adds an empty last line. Counting back over it,
  // DataBreakpoint and Tracepoint, the Breakpoint line is the fourth from the end. Its open quote
  // takes in the rest of the line, state included.
  EXPECT_EQ(USERFILE_GetValue(File, static_cast<int>(File.lines.size()) - 4, "Breakpoint"),
            "unterminated, State=BP_STATE_ON");
}
