// Source documents: numbers, names and code facts from a built program and the disk,
// the status texts, the tooltip rows, and the session line with its quoting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "base/TextUtils.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/ToolTip.h"
#include "support/TestSupport.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceDocument.h"

namespace {

// Checks SRC_DOCUMENT against an opened ELF program and small files written to a temporary folder.
// SetUp opens the program before each test body, because a document built from a path takes its
// file number and code facts from the symbol database. The tests then follow a document from its
// path to its status and tooltip, and through its session line and back. The symbol database and
// the file finder are shared by the whole process, so TearDown closes one and resets the other;
// otherwise an alias added in one test would still apply in the next.
class SourceDocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Tmp.isValid());
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0);
  }
  void TearDown() override {
    ELFWRAP_Close();
    CFileFinder::GetInstance()->Reset();
  }
  // The file object closes when it goes out of scope, so the content is on disk by the time the
  // caller uses the returned path.
  QString MakeFile(const QString& sName) {
    const QString sPath = Tmp.path() + '/' + sName;
    QFile f(sPath);
    f.open(QIODevice::WriteOnly);
    f.write("int x;\n");
    return sPath;
  }
  QTemporaryDir Tmp;
};

}  // namespace

TEST_F(SourceDocumentTest, FactsFromTheProgramAndTheDisk) {
  const U32 Id = ELFWRAP_FindSrcFileIdByName("basic.c");
  const QString sPath = ELFWRAP_GetSrcFilePath(Id);
  const SRC_DOCUMENT Doc(sPath);
  EXPECT_EQ(Doc.FileNo, Id);
  EXPECT_TRUE(Doc.FileExists);
  EXPECT_EQ(Doc.sFileName, QStringLiteral("basic.c"));
  EXPECT_EQ(Doc.sExtension, QStringLiteral("c"));
  EXPECT_EQ(Doc.sType, QStringLiteral("c source file"));
  EXPECT_TRUE(Doc.HasCode());
  EXPECT_FALSE(Doc.IsExternal);
  // CodeEnd is exclusive: the end minus the start is the size of the range, with no 1 added.
  EXPECT_EQ(Doc.CodeEnd - Doc.CodeStart, ELFWRAP_GetSrcFileAddrRange(Id).Size);
  EXPECT_EQ(Doc.CodeSize, ELFWRAP_GetSrcFileCodeSize(Id));
  EXPECT_EQ(Doc.GetNumCodeLines(), ELFWRAP_GetSrcFileLineCount(Id));
  EXPECT_EQ(Doc.GetStatusText(), QStringLiteral("compiled"));
  EXPECT_EQ(Doc.TabIndex, -1);
  EXPECT_EQ(SRC_DOCUMENT::GetDocumentNo(sPath), Id);

  // Files without code: a C file is external, a header is included.
  const SRC_DOCUMENT Other(MakeFile("Other.c"));
  EXPECT_EQ(Other.FileNo, ~0u);
  // Outside the file table a document is keyed by its cleaned full path, so that two
  // files of one name in different folders are two documents.
  EXPECT_EQ(SRC_DOCUMENT::GetDocumentNo(Other.sFilePath), UTIL_HashString(FILE_CleanPath(Other.sFilePath)));
  // The path under /sub is never created; the number comes from the path text alone.
  EXPECT_NE(SRC_DOCUMENT::GetDocumentNo(Other.sFilePath),
            SRC_DOCUMENT::GetDocumentNo(QFileInfo(Other.sFilePath).absolutePath() + QStringLiteral("/sub/Other.c")));
  EXPECT_FALSE(Other.HasCode());
  EXPECT_TRUE(Other.IsExternal);
  EXPECT_EQ(Other.GetStatusText(), QStringLiteral("external"));
  // The tooltip words the status its own way: the document that GetStatusText calls external is
  // listed here as included.
  EXPECT_TRUE(Other.GetToolTipText().contains(QStringLiteral("Status: included")));
  const SRC_DOCUMENT Header(MakeFile("util.h"));
  EXPECT_FALSE(Header.IsExternal);
  EXPECT_EQ(Header.GetStatusText(), QStringLiteral("included"));
  EXPECT_TRUE(SRC_DOCUMENT(Tmp.path() + "/gone.c").GetToolTipText().contains(QStringLiteral("Status: missing")));

  // A file shown under an alias keeps the name the program knows it by.
  CFileFinder::GetInstance()->AddFileAlias(QStringLiteral("C:/build/orig.c"), Other.sFilePath);
  // A new document is built because Other was constructed before the alias existed. The name is
  // the last part of the alias path, not Other.c from the disk.
  EXPECT_EQ(SRC_DOCUMENT(Other.sFilePath).sProgramFileName, QStringLiteral("orig.c"));
}

TEST_F(SourceDocumentTest, ToolTipRows) {
  SRC_DOCUMENT Doc(MakeFile("big.c"));
  // The program has no big.c, so the code facts are set by hand. The status follows them at the
  // time of the call, which is why the tooltip says compiled.
  Doc.CodeStart = 0x1000;
  Doc.CodeEnd = 0x3000;
  Doc.CodeSize = 6700;
  Doc.NumInsts = 2500;
  const QString sTip = Doc.GetToolTipText();
  EXPECT_TRUE(sTip.startsWith(QStringLiteral("big.c\nType: c source file\nStatus: compiled\n")));
  // The size row shows CodeSize, 6700 = 0x1A2C, and not the span of the range, which is 0x3000 -
  // 0x1000 = 8192.
  EXPECT_TRUE(sTip.contains(QStringLiteral("Size: 0x1A2C (6700)")));
  EXPECT_TRUE(sTip.contains(QStringLiteral("Instructions: ") + TEXT_FormatUInt64(2500, true)));
  EXPECT_FALSE(sTip.contains(QStringLiteral("Lines")));
  EXPECT_EQ(CToolTip::GetInstance()->Title, QStringLiteral("big.c"));
  // "Lines" only while the source window shows the document in a tab.
  SRC_DOCUMENT::SetShownLinesQuery([](U32) { return I32(321); });
  EXPECT_TRUE(Doc.GetToolTipText().contains(QStringLiteral("Lines: 321")));
  // The query is static and would go on answering 321 for documents of later tests.
  SRC_DOCUMENT::SetShownLinesQuery(nullptr);
  // Code range sums that overflow count as code.
  SRC_DOCUMENT Wrap;
  // Start plus end wraps to 0xFFFFFFFFFFFFEFFF.
  Wrap.CodeStart = 0xFFFFFFFFFFFFF000ull;
  Wrap.CodeEnd = ~0ull;
  EXPECT_TRUE(Wrap.HasCode());
}

TEST_F(SourceDocumentTest, SessionLinesRoundTrip) {
  EXPECT_EQ(SRC_DOCUMENT().GetUserSettingsLine(), QStringLiteral("OpenDocument=\"\", FilePath=\"\", Line=0"));
  SRC_DOCUMENT Doc(QStringLiteral("C:/src/main.c"));
  Doc.SliderPos = 120;
  EXPECT_EQ(Doc.GetUserSettingsLine(),
            QStringLiteral("OpenDocument=\"main.c\", FilePath=\"C:/src/main.c\", Line=120"));
  // These paths contain the line's own separators, comma, blank and equals sign, and also quotes
  // and a backslash, so they come back whole only if quoting and parsing agree.
  for (const QString& sPath : {QStringLiteral("/home/u/a, b/x=y/main.c"), QStringLiteral("C:\\p,q\\\"r\".c")}) {
    SRC_DOCUMENT Out(sPath);
    Out.SliderPos = 77;
    SRC_DOCUMENT In;
    // The result counts the settings taken over: FilePath and Line, but not OpenDocument, which
    // SetUserSetting refuses.
    EXPECT_EQ(In.ParseUserSettingsLine(Out.GetUserSettingsLine()), 2) << sPath.toStdString();
    EXPECT_EQ(In.sFilePath, sPath);
    EXPECT_EQ(In.SliderPos, 77);
  }
  SRC_DOCUMENT In;
  // The leading key is case-sensitive; with it in lower case, even the well-formed FilePath and
  // Line are not counted.
  EXPECT_EQ(In.ParseUserSettingsLine(QStringLiteral("opendocument=\"main.c\", FilePath=\"/a.c\", Line=3")), 0);
  EXPECT_EQ(In.ParseUserSettingsLine(QStringLiteral("OpenDocument=\"main.c\", Line=5")), 1);
  EXPECT_EQ(In.SliderPos, 5);
  // In has also been given the rejected line, so the empty path shows that /a.c was not kept.
  EXPECT_EQ(In.sFilePath, QString());

  EXPECT_EQ(SRC_DOCUMENT::GetUserSettingNames(), (QStringList{"OpenDocument", "FilePath", "Line"}));
  EXPECT_EQ(SRC_DOCUMENT::GetUserSettingIndex(QStringLiteral("line")), 3);
  // Counted from 0, the three names end at index 2; an index past them gives an empty name.
  EXPECT_EQ(SRC_DOCUMENT::GetUserSettingName(3), QString());
  EXPECT_FALSE(In.SetUserSetting(QStringLiteral("OpenDocument"), QStringLiteral("x.c")));
}
