// The document commands and the Window menu's document entries on the main window as
// the program builds it: documents opened with File.Open, edited by keys, listed,
// chosen, saved and closed.

#include <QDir>
#include <QFile>
#include <QMenu>

#include "commands/ActionRegistry.h"
#include "MainWindowFixture.h"
#include "mainwindow/WindowActionIds.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowTesting;
using namespace MainWindowIds;

namespace {

class DocumentCommandsTest : public MainWindowTest {
protected:
  QString MakeFile(const QString& sName, const QByteArray& Text) {
    QFile File(m_Dir.filePath(sName));
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
    return File.fileName();
  }
  QString Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    QTest::qWait(CConsoleWindow::UPDATE_DELAY_MS + 30);
    return ConsoleLines().join('\n');
  }
  CSourceWindow* Source() { return CSourceWindow::GetInstance(); }
  // The Window menu's document entries as it shows them: text, and "+" when checked.
  QStringList DocumentEntries() {
    QStringList aTexts;
    for (const QAction* pAction : WindowMenuDocuments()) aTexts << pAction->text() + (pAction->isChecked() ? "+" : "");
    return aTexts;
  }
  QAction* DocumentEntry(const QString& sText) {
    for (QAction* pAction : m_pMain->Form().menuWindow->actions()) {
      if (pAction->text() == sText) return pAction;
    }
    return nullptr;
  }
};

}  // namespace

TEST_F(DocumentCommandsTest, WindowMenuListsAndChoosesDocumentsAndFileCloseClosesThem) {
  const QString sA = MakeFile("alpha.c", "int a;\n");
  const QString sB = MakeFile("beta.c", "int b;\n");
  ASSERT_EQ(ACTION_Perform(ID_FILE_OPEN, sA), 0);
  ASSERT_EQ(ACTION_Perform(ID_FILE_OPEN, sB), 0);
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetEditor()->isVisible(); }, 3000));
  EXPECT_EQ(DocumentEntries(), QStringList({"&1 alpha.c", "&2 beta.c+"}));

  // Choosing the first entry makes its tab current and checks it.
  emit m_pMain->Form().menuWindow->triggered(DocumentEntry("&1 alpha.c"));
  EXPECT_EQ(Source()->GetActiveFile().sFileName, "alpha.c");
  EXPECT_EQ(DocumentEntries(), QStringList({"&1 alpha.c+", "&2 beta.c"}));

  // Closing: a document that is not open, the active one, then nothing more to close.
  EXPECT_TRUE(Type("File.Close nothere.c").contains("File is not open"));
  EXPECT_TRUE(Type("File.Close").contains("File.Close (\"" + sA + "\")"));
  EXPECT_EQ(DocumentEntries(), QStringList({"&1 beta.c+"}));
  Type("File.CloseAll");
  EXPECT_TRUE(DocumentEntries().isEmpty());
  EXPECT_FALSE(Type("File.Close").contains("File.Close"));
}

// Two documents of one name from two folders: each entry brings its own to front.
TEST_F(DocumentCommandsTest, WindowMenuTellsTwoDocumentsOfOneNameApart) {
  ASSERT_TRUE(QDir(m_Dir.path()).mkpath("a") && QDir(m_Dir.path()).mkpath("b"));
  const QString sA = MakeFile("a/util.c", "int a;\n");
  const QString sB = MakeFile("b/util.c", "int b;\n");
  ASSERT_EQ(ACTION_Perform(ID_FILE_OPEN, sA), 0);
  ASSERT_EQ(ACTION_Perform(ID_FILE_OPEN, sB), 0);
  ASSERT_TRUE(PumpUntil([&] { return Source()->GetEditor()->isVisible(); }, 3000));
  EXPECT_EQ(DocumentEntries(), QStringList({"&1 util.c", "&2 util.c+"}));
  for (const QString& sPath : {sA, sB, sA}) {
    QAction* pEntry = WindowMenuDocuments().value(sPath == sA ? 0 : 1);
    ASSERT_NE(pEntry, nullptr);
    pEntry->trigger();
    EXPECT_EQ(Source()->GetActiveFile().sFilePath.toStdString(), sPath.toStdString());
    EXPECT_EQ(Source()->GetEditor()->GetDocText().toStdString(), sPath == sA ? "int a;\n" : "int b;\n");
    EXPECT_EQ(DocumentEntries().join(" | ").toStdString(), sPath == sA ? "&1 util.c+ | &2 util.c" : "&1 util.c | &2 util.c+");
  }
}
