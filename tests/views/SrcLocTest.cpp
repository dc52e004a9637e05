// Source-location descriptors on a built program with the services that start-up
// registers: the file:line:column form with its number bases, addresses, symbols, the
// parse statuses and their texts, the numeric and display texts, the echo of location
// arguments, and the text of a document between two locations.
#include <gtest/gtest.h>

#include <QAction>

#include <memory>

#include "base/Log.h"
#include "commands/CommandTestForm.h"
#include "commands/CommandText.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "support/TestSupport.h"
#include "views/source/SourceServices.h"

namespace {

constexpr int ID_BREAK_EDIT = 194;

// Collects the log texts while it lives.
class CSrcLocLog : public ILogConsole {
public:
  CSrcLocLog() { LOG_SetConsole(this); }
  ~CSrcLocLog() override { LOG_SetConsole(nullptr); }
  void PostLogText(const QString& sText, LOG_COLORS) override { Texts << sText; }
  QStringList Texts;
};

ELF_SYM_HANDLE FindFunc(const QString& sName) {
  for (ELF_SYM_HANDLE h : ELFWRAP_FindSymsByName(sName, true, false, false, false, false)) {
    if (ELFWRAP_IsFunction(h)) return h;
  }
  return 0;
}

class SrcLocTest : public ::testing::Test {
protected:
  void SetUp() override {
    SRCVIEW_RegisterServices();
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("symdb", "cm3", "O0", 5)), 0);
    File = ELFWRAP_FindSrcFileIdByName("symdb.c");
    ASSERT_NE(File, ~0u);
  }
  void TearDown() override { ELFWRAP_Close(); }
  U32 File = 0;
};

struct DESCRIPTOR_CASE {
  QString Text;
  bool AllowSymbol;
  U32 Line;    // expected line with the file symdb.c (0: the empty location)
  U32 Column;
  U32 Status;
};

}  // namespace

TEST_F(SrcLocTest, FileLineColumnDescriptors) {
  const DESCRIPTOR_CASE Cases[] = {
      {"symdb.c:10", false, 10, 0, SLS_OK},
      {"symdb.c:0x12", false, 18, 0, SLS_OK},
      {"symdb.c:012", true, 10, 0, SLS_OK},
      {" symdb.c : 25 : 7 ", false, 25, 7, SLS_OK},
      {"SYMDB.C:25:0X7", false, 25, 7, SLS_OK},
      {"/elsewhere/symdb.c:25", false, 25, 0, SLS_OK},  // by file name
      {"symdb.c:25:7:99", false, 25, 7, SLS_OK},        // parts after the column are ignored
      {"C:\\build\\symdb.c:12:3", false, 12, 3, SLS_OK},  // a drive letter stays with its path
      {"c:/build/symdb.c:12", true, 12, 0, SLS_OK},
      {"nofile.c:10", false, 0, 0, SLS_BAD_FILE},
      {"nofile.c:10", true, 0, 0, SLS_BAD_FILE},
      {"symdb.c:abc", true, 0, 0, SLS_BAD_LINE},
      {"symdb.c:", false, 0, 0, SLS_BAD_LINE},
      {"symdb.c:09", false, 0, 0, SLS_BAD_LINE},  // no octal digit
      // "::" is a scope operator, not a separator: the file part stays whole.
      {"ns::symdb.c:12", false, 0, 0, SLS_BAD_FILE},
      // Line 0 is no location, and "3:0" no hexadecimal number.
      {"3:0", false, 0, 0, SLS_BAD_DESCRIPTOR},
      {"3:0", true, 0, 0, SLS_SYM_NO_LINE},
      {"", false, 0, 0, SLS_BAD_DESCRIPTOR},
      {"nosuchword", false, 0, 0, SLS_BAD_DESCRIPTOR},
      {"nosuchword", true, 0, 0, SLS_SYM_NO_LINE},
      // Addresses outside every function.
      {"0xFFFFFF00", false, 0, 0, SLS_ADDR_NO_LINE},
      {"FFFFFF00", true, 0, 0, SLS_SYM_NO_LINE},
  };
  for (const DESCRIPTOR_CASE& c : Cases) {
    const CSrcLoc l = CSrcLoc::FromDescriptor(c.Text, c.AllowSymbol);
    SCOPED_TRACE(c.Text.toStdString() + (c.AllowSymbol ? " (symbols)" : ""));
    EXPECT_EQ(l.Fourth, c.Status);
    EXPECT_EQ(l.Line, c.Line);
    EXPECT_EQ(l.Column, c.Column);
    EXPECT_EQ(l.File, c.Line ? File : 0u);
    EXPECT_EQ(l.IsValid(), c.Status == SLS_OK);
  }
  // A file number is taken as written, without a check against the table.
  const CSrcLoc n = CSrcLoc::FromDescriptor("3: 25: 0", false);
  EXPECT_EQ(n.File, 3u);
  EXPECT_EQ(n.Line, 25u);
  EXPECT_EQ(n.Fourth, U32(SLS_OK));
}

TEST_F(SrcLocTest, BadColumnIsLoggedOnceAndTakenAsZero) {
  CSrcLocLog Log;
  const CSrcLoc l = CSrcLoc::FromDescriptor("symdb.c:10:x", false);
  EXPECT_TRUE(l.IsValid());
  EXPECT_EQ(l.Column, 0u);
  const QStringList Lines = Log.Texts.filter("invalid column number in source location descriptor", Qt::CaseInsensitive);
  ASSERT_EQ(Lines.size(), 1);
  EXPECT_TRUE(Lines[0].endsWith("symdb.c:10:x"));
}

TEST_F(SrcLocTest, AddressesAndSymbols) {
  const ELF_SYM_HANDLE Main = FindFunc("main");
  const ELF_SYM_HANDLE Add = FindFunc("add");
  ASSERT_TRUE(Main && Add);
  const CSrcLoc MainLoc = ELFWRAP_GetSymSrcLoc(Main);
  ASSERT_TRUE(MainLoc.IsValid());
  // A symbol needs AllowSymbol.
  CSrcLoc l = CSrcLoc::FromDescriptor("main", true);
  EXPECT_EQ(l.Fourth, U32(SLS_OK));
  EXPECT_TRUE(l.IsSameLine(MainLoc));
  EXPECT_EQ(CSrcLoc::FromDescriptor("main", false).Fourth, U32(SLS_BAD_DESCRIPTOR));
  // An address with a line entry gives the line of that address.
  const U64 MainAddr = ELFWRAP_GetSymAddrRange(Main).Start;
  const QString Hex = QString::number(MainAddr, 16);
  for (const QString& s : {Hex, "0x" + Hex}) {
    l = CSrcLoc::FromDescriptor(s, false);
    EXPECT_EQ(l.Fourth, U32(SLS_OK)) << s.toStdString();
    EXPECT_TRUE(l.IsSameLine(ELFWRAP_GetAddrSrcLoc(MainAddr))) << s.toStdString();
  }
  // "add" reads as an address too, but the symbol wins.
  l = CSrcLoc::FromDescriptor("add", true);
  EXPECT_EQ(l.Fourth, U32(SLS_OK));
  EXPECT_TRUE(l.IsSameLine(ELFWRAP_GetSymSrcLoc(Add)));
  // A variable gives its declaration.
  l = CSrcLoc::FromDescriptor("face", true);
  EXPECT_TRUE(l.IsValid());
  EXPECT_EQ(l.File, File);
  EXPECT_EQ(l.Line, 9u);
}

TEST_F(SrcLocTest, StatusTextsAndPrintedForms) {
  const char* const kTexts[] = {"",
                                "Not a valid source location descriptor",
                                "Invalid file number or not an ELF source file path",
                                "Invalid line number",
                                "Address without source line information",
                                "Symbol without source line information",
                                ""};
  for (U32 s = 0; s <= 6; ++s) EXPECT_EQ(CSrcLoc({1, 1, 0, s}).GetParseErrorText(), QString(kTexts[s])) << s;

  EXPECT_EQ(CSrcLoc({3, 25, 0, 0}).ToDescriptor(), QStringLiteral("3: 25: 0"));
  const CSrcLoc Loc{File, 25, 7, 0};
  const CSrcLoc Back = CSrcLoc::FromDescriptor(Loc.ToDescriptor(), false);
  EXPECT_EQ(Back.File, File);
  EXPECT_EQ(Back.Line, 25u);
  EXPECT_EQ(Back.Column, 7u);
  EXPECT_EQ(Loc.ToString(), QStringLiteral("symdb.c:25:7"));
  EXPECT_EQ(CSrcLoc({File, 25, 0, 0}).ToString(), QStringLiteral("symdb.c:25"));
  EXPECT_EQ(CSrcLoc({File, 0, 7, 0}).ToString(), QString());
  EXPECT_EQ(CSrcLoc({12345, 25, 0, 0}).ToString(), QString());  // a number without a file
  // The text from a file name alone, at the numbers' bounds.
  EXPECT_EQ(CSrcLoc::FormatText(QStringLiteral("a.c"), 4294967295u, 4294967295u),
            QStringLiteral("a.c:4294967295:4294967295"));
  EXPECT_EQ(CSrcLoc::FormatText(QStringLiteral("a.c"), 1, 0), QStringLiteral("a.c:1"));
  EXPECT_EQ(CSrcLoc::FormatText(QStringLiteral("a.c"), 10, 1), QStringLiteral("a.c:10:1"));
}

TEST_F(SrcLocTest, ResolveLocationReadsFileLineColumn) {
  const U32 Line = 14;  // LINE:add
  I32 Kind = LOCATION_NONE;
  const U64 Expected = ELFWRAP_GetSrcLocAddr({File, Line, 0, 0});
  ASSERT_NE(Expected, ~0ull);
  for (const QString& s : {QStringLiteral("symdb.c:14"), QStringLiteral("symdb.c:0xE:3"),
                           QStringLiteral("%1:14").arg(File)}) {
    EXPECT_EQ(ELFWRAP_ResolveLocation(s, &Kind).Start, Expected) << s.toStdString();
    EXPECT_EQ(Kind, LOCATION_SRC_LINE);
  }
  EXPECT_EQ(ELFWRAP_ResolveLocationAddr("ns::symdb.c:14"), ~0ull);
}

TEST_F(SrcLocTest, EchoedLocationArgumentsReadAsLocations) {
  CCommandTestForm Form({ID_BREAK_EDIT});
  Form.Link();
  ACTION_SetArgs(ID_BREAK_EDIT, {CSrcLoc{File, 12, 0, 0}.ToDescriptor(), "x > 1"});
  EXPECT_EQ(ACTION_GetCommandText(ID_BREAK_EDIT), QStringLiteral("Break.Edit (\"symdb.c:12\", \"x > 1\");"));
  ACTION_SetArgs(ID_BREAK_EDIT, {"nofile.c:1:2"});
  EXPECT_EQ(ACTION_GetCommandText(ID_BREAK_EDIT), QStringLiteral("Break.Edit (\"nofile.c:1:2\");"));
  ACTION_ClearArgs(ID_BREAK_EDIT);
}

// The source window registers the document texts; a stand-in document here.
TEST_F(SrcLocTest, TextOffsetsInTheLocationsDocument) {
  static QString s_sText;
  SRCLOC_SetHooks({nullptr, [](const CSrcLoc&, bool) { return s_sText; }, nullptr});
  s_sText = QStringLiteral("int a;\nint bb;\n\nend");
  struct CASE {
    U32 Line;
    U32 Column;
    I32 Offset;
  };
  const CASE Cases[] = {{1, 1, 0}, {1, 0, 0}, {2, 5, 11}, {3, 1, 15}, {4, 3, 18}, {4, 99, 18}, {5, 1, -1}};
  for (const CASE& c : Cases) EXPECT_EQ(CSrcLoc({File, c.Line, c.Column, 0}).GetTextOffset(), c.Offset) << c.Line;
  EXPECT_EQ(TEXT_GetTextBetween({File, 2, 1, 0}, {File, 2, 7, 0}), QStringLiteral("int bb"));
  EXPECT_EQ(TEXT_GetTextBetween({File, 2, 7, 0}, {File, 2, 1, 0}), QString());
  s_sText.clear();
  EXPECT_EQ(CSrcLoc({File, 1, 1, 0}).GetTextOffset(), -1);  // an empty document
  SRCVIEW_RegisterServices();
  EXPECT_EQ(CSrcLoc({File, 1, 1, 0}).GetTextOffset(), -1);  // no source window: no document
}
