// The document commands and the Window menu's document entries on the main window as
// the program builds it: documents opened with File.Open, edited by keys, listed,
// chosen, saved and closed.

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
    QMenu* pMenu = m_pMain->Form().menuWindow;
    emit pMenu->aboutToShow();
    QStringList aTexts;
    const QList<QAction*> aActions = pMenu->actions();
    const int LastSeparator = [&] {
      for (int i = static_cast<int>(aActions.size()) - 1; i >= 0; --i) {
        if (aActions.at(i)->isSeparator()) return i;
      }
      return -1;
    }();
    for (int i = LastSeparator + 1; i < aActions.size(); ++i) {
      aTexts << aActions.at(i)->text() + (aActions.at(i)->isChecked() ? "+" : "");
    }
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
