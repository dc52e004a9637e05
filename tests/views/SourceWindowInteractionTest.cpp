// The source window's header bar over a C++ program (scopes, overloads, the choice of a
// function), the editor's context menu, Ctrl+wheel zoom and the header-bar lock,
// offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "base/SysVars.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "support/SourceText.h"
#include "support/TestSupport.h"
#include "views/source/SideBar.h"
#include "views/source/SourceWindow.h"

namespace {

// Drives one live source window with synthetic key, wheel and context-menu events and checks what
// its widgets then show. The fixture shows and activates the window before a test, and afterwards
// deletes it and closes the program. The scope test reads a prebuilt ELF file and skips without
// it; the other two open small files written to a temporary folder. The source font and the
// header-bar lock are shared by the whole process, so the tests that change them set them again at
// their end.
QString ScopesProgram() { return TestSupport::ProgramsDir() + QStringLiteral("/scopes-cm3-O0-dwarf5.elf"); }

QString ScopesSource() { return TestSupport::ProgramSource(QStringLiteral("cpp/scopes.cpp")); }

QStringList Items(const QComboBox* pBox) {
  QStringList aItems;
  for (int i = 0; i < pBox->count(); ++i) aItems << pBox->itemText(i);
  return aItems;
}

using TestSupport::LineOfText;

// Chooses the entry of a box with the keyboard, as a user does, until its text is shown.
bool Choose(QComboBox* pBox, const QString& sText) {
  // findText gives the first match, so of two equal entries such as "Scale" the upper one is
  // chosen; a text that is not listed gives -1 and fails at once.
  const int Target = pBox->findText(sText);
  if (Target < 0) return false;
  // Each pass presses one key and reads the index again: from entry 0 to entry 3 takes three Down
  // presses. The limit of 50 ends the loop when the box ignores the keys, and the last line then
  // returns false.
  for (int Guard = 0; pBox->currentIndex() != Target && Guard < 50; ++Guard) {
    QTest::keyClick(pBox, pBox->currentIndex() < Target ? Qt::Key_Down : Qt::Key_Up);
  }
  return pBox->currentIndex() == Target;
}

class SourceWindowInteractionTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_pWindow = CSourceWindow::GetInstance();
    m_pWindow->resize(700, 500);
    m_pWindow->show();
    QApplication::setActiveWindow(m_pWindow);
  }
  void TearDown() override {
    // The window goes first, while the program whose files it shows is still open.
    delete m_pWindow;
    ELFWRAP_Close();
  }
  // The file is looked for first, so a program that was not built gives false without an attempt
  // to open it, and the caller skips.
  bool OpenProgram() { return QFile::exists(ScopesProgram()) && ELFWRAP_Open(ScopesProgram()) == 0; }
  CSourceWindow* m_pWindow = nullptr;
};

TEST_F(SourceWindowInteractionTest, TheHeaderBarListsScopesAndOverloadsAndAChoiceSelectsTheLine) {
  if (!OpenProgram()) GTEST_SKIP() << "no C++ test program";
  m_pWindow->Open(ScopesSource());
  QComboBox* pScopes = m_pWindow->GetScopeBox();
  QComboBox* pSymbols = m_pWindow->GetSymbolsBox();
  // Motor is opened twice in the file and holds a class: one entry each.
  EXPECT_EQ(Items(pScopes), QStringList({"File Scope", "Controller", "Motor", "Sensor"}));
  // The order ignores case, as "main" stands between "Limit" and "Read". Overloads are not merged:
  // "Scale" has one entry for each.
  EXPECT_EQ(Items(pSymbols), QStringList({"Brake", "Limit", "main", "Read", "Scale", "Scale", "Step", "Twice"}));
  EXPECT_TRUE(pScopes->isEnabled());
  EXPECT_TRUE(pSymbols->isEnabled());

  // A scope keeps the functions declared in it, a class's members within its namespace too.
  ASSERT_TRUE(Choose(pScopes, QStringLiteral("Motor")));
  EXPECT_EQ(Items(pSymbols), QStringList({"Brake", "Limit", "Scale", "Scale", "Step"}));
  ASSERT_TRUE(Choose(pScopes, QStringLiteral("Sensor")));
  EXPECT_EQ(Items(pSymbols), QStringList({"Read"}));
  // With a single function there is nothing to choose, so the box is disabled.
  EXPECT_FALSE(pSymbols->isEnabled());
  // The full list comes back here, and with it a box that takes the key presses of the next
  // choice.
  ASSERT_TRUE(Choose(pScopes, QStringLiteral("File Scope")));

  // Choosing a function selects its first line.
  const int ReadLine = LineOfText(ScopesSource(), QStringLiteral("int Read(int ch)"));
  ASSERT_GT(ReadLine, 0);
  ASSERT_TRUE(Choose(pSymbols, QStringLiteral("Read")));
  CSourceEditor* pEditor = m_pWindow->GetEditor();
  // The cursor's y is a row of the editor, which GetRow turns into a line of the document before
  // the two are compared.
  EXPECT_EQ(pEditor->GetRow(pEditor->GetCursorTextPos().y()).DocLine, ReadLine);
  EXPECT_EQ(m_pWindow->GetActiveFile().sHeaderBarSymbol, QStringLiteral("Read"));

  // Another document and back: the choice comes back with the document.
  QTemporaryDir Dir;
  const QString sOther = Dir.filePath(QStringLiteral("other.c"));
  QFile File(sOther);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("int x;\n");
  // Closing writes out what QFile still buffers, so the window reads the whole text.
  File.close();
  m_pWindow->Open(sOther);
  EXPECT_EQ(Items(pScopes), QStringList({"File Scope"}));
  EXPECT_FALSE(pScopes->isEnabled());
  m_pWindow->Open(ScopesSource());
  EXPECT_EQ(pSymbols->currentText(), QStringLiteral("Read"));
}

TEST_F(SourceWindowInteractionTest, CtrlWheelZoomsTheSourceFontByAPointAndNeverBelowOne) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath(QStringLiteral("a.c"));
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("int a;\nint b;\n");
  File.close();
  m_pWindow->Open(sPath);
  CSourceEditor* pEditor = m_pWindow->GetEditor();
  QWidget* pCanvas = pEditor->GetCanvas();
  // The size cases below overwrite the shared source font, so it is kept here and put back in the
  // last line.
  const QFont Saved = GUI_GetFont(FONT_SRC_CODE);
  // The event goes straight to the canvas. Only the angle delta is filled in, where 120 is one
  // notch of a common wheel.
  auto Wheel = [&](int Delta, Qt::KeyboardModifiers Mods) {
    const QPointF Pos(20, 10);
    QWheelEvent Event(Pos, pCanvas->mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(pCanvas, &Event);
  };
  auto SetSize = [&](int Points) {
    QFont Font = pEditor->font();
    Font.setPointSize(Points);
    m_pWindow->SetFont(FONT_SRC_CODE, Font);
  };
  struct CASE {
    int From;
    int Delta;
    int Expected;
  };
  // The last two cases are the lower limit: 1 stays 1, and 2 with three notches down in one event
  // ends at 1, whether that counts as one point or is cut off after three.
  for (const CASE& c : {CASE{10, 120, 11}, CASE{10, -120, 9}, CASE{1, -120, 1}, CASE{2, -360, 1}}) {
    SetSize(c.From);
    Wheel(c.Delta, Qt::ControlModifier);
    EXPECT_EQ(pEditor->font().pointSize(), c.Expected) << c.From << " " << c.Delta;
    EXPECT_EQ(GUI_GetFont(FONT_SRC_CODE).pointSize(), c.Expected);
    // The side bar draws beside the text, so its rows must follow the new font height or they
    // would drift from their lines.
    EXPECT_EQ(m_pWindow->GetSideBar()->RowHeight, pEditor->GetRowHeight());
  }
  // Without Ctrl the wheel scrolls and the size stays.
  SetSize(10);
  Wheel(-120, Qt::NoModifier);
  EXPECT_EQ(pEditor->font().pointSize(), 10);
  GUI_ApplyFonts(FONT_SRC_CODE, Saved, false);
}

TEST_F(SourceWindowInteractionTest, TheHeaderBarHidesUnlessLockedAndItsMenuOffersTheLock) {
  QTemporaryDir Dir;
  QFile File(Dir.filePath(QStringLiteral("a.c")));
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("int a;\n");
  File.close();
  m_pWindow->Open(File.fileName());
  // The table holds the value and SetPreference hands the change to the window, so each switch
  // does both.
  SYSVAR_SetValue(&SysVarTable[PREF_LOCK_HEADER_BAR], 0, false);
  m_pWindow->SetPreference(PREF_LOCK_HEADER_BAR, 0);
  EXPECT_FALSE(m_pWindow->GetHeaderBar()->isVisible());
  SYSVAR_SetValue(&SysVarTable[PREF_LOCK_HEADER_BAR], 1, false);
  m_pWindow->SetPreference(PREF_LOCK_HEADER_BAR, 1);
  EXPECT_TRUE(m_pWindow->GetHeaderBar()->isVisible());

  // A right click on the bar offers the lock, checked from the preference.
  m_pWindow->UpdateActions();
  QStringList aEntries;
  bool WasChecked = false;
  // The timer is started before the event is sent, because the list is compared right after
  // sendEvent returns. The lambda can only have run by then from an event loop inside that call,
  // and closing the menu lets it end.
  QTimer::singleShot(50, [&] {
    if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* pAction : pMenu->actions()) {
        aEntries << pAction->text();
        // This keeps the state of the last action, which is enough because the menu is expected to
        // have just one.
        WasChecked = pAction->isChecked();
      }
      pMenu->close();
    }
  });
  QFrame* pBar = m_pWindow->GetHeaderBar();
  QContextMenuEvent Event(QContextMenuEvent::Mouse, QPoint(5, 5), pBar->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(pBar, &Event);
  EXPECT_EQ(aEntries, QStringList({"Loc&k Header Bar"}));
  EXPECT_TRUE(WasChecked);
  EXPECT_FALSE(m_pWindow->IsContextMenuOpen());
  SYSVAR_SetValue(&SysVarTable[PREF_LOCK_HEADER_BAR], 0, false);
}

}  // namespace
