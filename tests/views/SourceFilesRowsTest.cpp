// The Source Files window's rows over built programs, C and C++ (with library headers that
// are missing on this machine): each row holds and shows what the document built from the
// table's path holds, in the table's order, also under a file alias; and the fill counts
// no instructions until a row's document is handed out or its tooltip shown.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHash>
#include <QIcon>

#include "base/NumberFormat.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceFilesWindow.h"

namespace {

int g_NumCounts = 0;

// A stand-in for the code analysis: one instruction for every two bytes.
U64 CountInsts(int NumRanges, const ADDR_PAIR* paRanges) {
  ++g_NumCounts;
  U64 n = 0;
  for (int i = 0; i < NumRanges; ++i) n += (paRanges[i].End - paRanges[i].Start) / 2;
  return n;
}

struct PROGRAM_CASE {
  const char* sName;
  QString sPath;
  const char* sAliasedFile;  // a file of the program shown under an alias; null: none
};

std::vector<PROGRAM_CASE> Programs() {
  const QString sUser = TestSupport::BinaryDir() + QStringLiteral("/programs/user/");
  return {
      {"demo", TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf"), nullptr},
      {"demo with an alias", TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf"), "main.c"},
      {"C++ classes", TestSupport::ProgramPath("classes", "cm3", "O0", 5), nullptr},
      {"C++ with the library", sUser + QStringLiteral("inventory-cm3-O2-dwarf5.elf"), "inventory.cpp"},
  };
}

class SourceFilesRowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ELFWRAP_SetInstCountQuery(CountInsts);
    g_NumCounts = 0;
  }
  void TearDown() override {
    delete CSourceFilesWindow::GetInstance();
    CFileFinder::GetInstance()->Reset();
    ELFWRAP_Close();
    ELFWRAP_SetInstCountQuery(nullptr);
  }
};

// The rows as each path of the table gives them through the document's own constructor:
// a missing file that is not external is built from its resolved path; of two paths that
// clean alike the one with more code stays.
QList<SRC_DOCUMENT> ExpectedRows() {
  QList<SRC_DOCUMENT> aRows;
  QHash<QString, int> RowOf;
  for (const QString& sPath : ELFWRAP_GetSrcFilePaths()) {
    if (sPath.isEmpty() || sPath.endsWith(QLatin1String("<built-in>")) || sPath.endsWith(QLatin1String("<stdin>"))) {
      continue;
    }
    SRC_DOCUMENT Doc(sPath);
    if (!Doc.FileExists && !Doc.IsExternal) {
      const U32 FileNo = Doc.FileNo;
      Doc = SRC_DOCUMENT(CSourceFilesDataModel::ResolvePath(sPath));
      if (Doc.FileNo == ~0u) Doc.FileNo = FileNo;
    }
    const auto It = RowOf.constFind(Doc.sCleanFilePath);
    if (It == RowOf.cend()) {
      RowOf.insert(Doc.sCleanFilePath, static_cast<int>(aRows.size()));
      aRows.append(Doc);
    } else if (Doc.CodeSize > aRows.at(*It).CodeSize) {
      aRows[*It] = Doc;
    }
  }
  return aRows;
}

void ExpectSameDocument(const SRC_DOCUMENT& a, const SRC_DOCUMENT& e) {
  EXPECT_EQ(a.FileNo, e.FileNo);
  EXPECT_EQ(a.sFilePath, e.sFilePath);
  EXPECT_EQ(a.sCleanFilePath, e.sCleanFilePath);
  EXPECT_EQ(a.sFileName, e.sFileName);
  EXPECT_EQ(a.sProgramFileName, e.sProgramFileName);
  EXPECT_EQ(a.sExtension, e.sExtension);
  EXPECT_EQ(a.sType, e.sType);
  EXPECT_EQ(a.CodeStart, e.CodeStart);
  EXPECT_EQ(a.CodeEnd, e.CodeEnd);
  EXPECT_EQ(a.CodeSize, e.CodeSize);
  EXPECT_EQ(a.NumInsts, e.NumInsts);
  EXPECT_EQ(a.GetNumCodeLines(), e.GetNumCodeLines());
  EXPECT_EQ(a.FileExists, e.FileExists);
  EXPECT_EQ(a.IsExternal, e.IsExternal);
  EXPECT_EQ(a.GetStatusText(), e.GetStatusText());
}

TEST_F(SourceFilesRowsTest, RowsEqualTheDocumentsOfTheTablePaths) {
  for (const PROGRAM_CASE& c : Programs()) {
    SCOPED_TRACE(c.sName);
    if (!QFileInfo::exists(c.sPath)) {
      ADD_FAILURE() << "not built: " << c.sPath.toStdString();
      continue;
    }
    ASSERT_EQ(ELFWRAP_Open(c.sPath), 0);
    CFileFinder::GetInstance()->Reset();
    if (c.sAliasedFile != nullptr) {
      const QString sOrig = ELFWRAP_GetSrcFilePath(ELFWRAP_FindSrcFileIdByName(QString::fromLatin1(c.sAliasedFile)));
      ASSERT_FALSE(sOrig.isEmpty());
      // The alias's new path is a path of the table: that row shows the old path's name.
      CFileFinder::GetInstance()->AddFileAlias(QStringLiteral("/elsewhere/renamed.cpp"), sOrig);
    }
    const QList<SRC_DOCUMENT> aExpected = ExpectedRows();
    ASSERT_FALSE(aExpected.isEmpty());
    CSourceFilesDataModel* pModel = CSourceFilesWindow::GetInstance()->GetModel();
    pModel->Init();
    ASSERT_EQ(pModel->rowCount(), aExpected.size());
    bool IsAliasShown = c.sAliasedFile == nullptr;
    for (int r = 0; r < pModel->rowCount(); ++r) {
      SCOPED_TRACE(aExpected.at(r).sFilePath.toStdString());
      const SRC_DOCUMENT& e = aExpected.at(r);
      const auto Grouped = [](U64 v) { return v == 0 ? QString() : TEXT_FormatInt64(static_cast<I64>(v), true); };
      const QStringList aTexts = {e.sProgramFileName, e.GetStatusText(), Grouped(e.CodeSize), Grouped(e.NumInsts),
                                  e.sCleanFilePath};
      for (int Col = 0; Col < pModel->columnCount(); ++Col) {
        EXPECT_EQ(pModel->index(r, Col).data().toString(), aTexts.value(Col)) << "column " << Col;
      }
      EXPECT_EQ(pModel->index(r, 2).data(ITEM_ROLE_VALUE).toULongLong(), e.CodeSize);
      EXPECT_EQ(pModel->index(r, 3).data(ITEM_ROLE_VALUE).toULongLong(), e.NumInsts);
      EXPECT_EQ(pModel->index(r, 0).data(37).toBool(), e.FileExists);
      const char* sIcon = !e.FileExists ? "document--exclamation.png" : e.HasCode() ? "document-binary.png" : "document-empty.png";
      EXPECT_EQ(pModel->index(r, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                GUI_GetIcon(QString::fromLatin1(sIcon)).cacheKey());
      EXPECT_EQ(pModel->index(r, 1).data(Qt::ToolTipRole).toString(), e.GetToolTipText());
      ExpectSameDocument(pModel->GetDocument(pModel->index(r, 0)), e);
      EXPECT_EQ(pModel->FindDocument(e.FileNo).FileNo, e.FileNo);
      IsAliasShown = IsAliasShown || e.sProgramFileName == QStringLiteral("renamed.cpp");
    }
    EXPECT_TRUE(IsAliasShown);
    EXPECT_EQ(CSourceFilesWindow::GetInstance()->GetSourceFiles().size(), aExpected.size());
    delete CSourceFilesWindow::GetInstance();
    ELFWRAP_Close();
  }
}

// The fill reads no instruction count: a row's count is read once, when its document is
// first handed out (the source window, a tooltip), and the #Insts column shows the same.
TEST_F(SourceFilesRowsTest, FillCountsNoInstructionsUntilARowIsAskedFor) {
  ASSERT_EQ(ELFWRAP_Open(TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf")), 0);
  CSourceFilesDataModel* pModel = CSourceFilesWindow::GetInstance()->GetModel();
  pModel->Init();
  ASSERT_GT(pModel->rowCount(), 2);
  EXPECT_EQ(g_NumCounts, 0);
  const U32 Id = ELFWRAP_FindSrcFileIdByName(QStringLiteral("main.c"));
  const SRC_DOCUMENT Doc = pModel->FindDocument(Id);
  ASSERT_EQ(Doc.FileNo, Id);
  EXPECT_EQ(g_NumCounts, 1);
  EXPECT_GT(Doc.NumInsts, 0u);
  EXPECT_EQ(pModel->FindDocument(Id).NumInsts, Doc.NumInsts);
  EXPECT_EQ(g_NumCounts, 1);  // kept by the symbol database and the row
  int Row = -1;
  for (int r = 0; r < pModel->rowCount(); ++r) {
    if (pModel->GetDocuments().at(r).FileNo == Id) Row = r;
  }
  ASSERT_GE(Row, 0);
  EXPECT_EQ(pModel->index(Row, 3).data(ITEM_ROLE_VALUE).toULongLong(), Doc.NumInsts);
  EXPECT_EQ(g_NumCounts, 1);
  // Another file with code: its tooltip reads its count.
  for (int r = 0; r < pModel->rowCount(); ++r) {
    const SRC_DOCUMENT Other = pModel->GetDocuments().at(r);
    if (r == Row || !Other.HasCode()) continue;
    EXPECT_EQ(Other.NumInsts, 0u);  // not read yet
    EXPECT_TRUE(pModel->index(r, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Instructions: ")));
    EXPECT_EQ(g_NumCounts, 2);
    EXPECT_EQ(pModel->GetDocuments().at(r).NumInsts, ELFWRAP_GetSrcFileInstCount(Other.FileNo));
    break;
  }
}

}  // namespace
