// The console of the main window as a user sees it: the timestamps of its lines and the
// context menus of its log view and its timestamp column, opened by a right click.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTest>
#include <QTimer>

#include "MainWindowFixture.h"
#include "base/Log.h"
#include "commands/CommandText.h"
#include "commands/ConsoleWindow.h"
#include "gui/Theme.h"

using namespace MainWindowTesting;

namespace {

class ConsoleWindowMenusTest : public MainWindowTest {
protected:
  // What the context menus opened by one right click into the widget hold, one list per
  // menu: for every entry its text (separators as "-"), a tab and its shortcut where it
  // has one, and " [icon]" where it has an icon.
  // Each menu is closed again.
  QList<QStringList> MenusAt(QWidget* pWidget) {
    QList<QStringList> aMenus;
    QTimer Reader;
    Reader.setInterval(5);
    QObject::connect(&Reader, &QTimer::timeout, [&] {
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu == nullptr) return;
      QStringList aEntries;
      for (QAction* a : pMenu->actions()) {
        const QString sKey = a->shortcut().isEmpty() ? QString() : '\t' + a->shortcut().toString();
        aEntries << (a->isSeparator() ? QStringLiteral("-") : a->text() + sKey + (a->icon().isNull() ? "" : " [icon]"));
      }
      aMenus << aEntries;
      pMenu->close();
    });
    Reader.start();
    QWidget* pTop = pWidget->window();
    QTest::mouseClick(pTop->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      pWidget->mapTo(pTop, pWidget->rect().center()));
    PumpUntil([] { return false; }, 200);
    return aMenus;
  }
  CConsoleWindow* Console() {
    m_pMain->Form().actionWindowShowConsole->trigger();
    CConsoleWindow* pConsole = m_pMain->GetConsoleWindow();
    PumpUntil([pConsole] { return pConsole->isVisible(); }, 3000);
    return pConsole;
  }
};

TEST_F(ConsoleWindowMenusTest, TimestampsHaveABlankBeforeTheMicroseconds) {
  CConsoleWindow* pConsole = Console();
  LogInfo(QStringLiteral("a line to stamp"));
  pConsole->ShowPostedLines();
  const QString sStamp = pConsole->findChild<QPlainTextEdit*>("textEditorTS")->document()->lastBlock().text();
  static const QRegularExpression s_Form(QStringLiteral("^(\\d+:)*\\d+\\.\\d{3} \\d{3}$"));
  EXPECT_TRUE(s_Form.match(sStamp).hasMatch()) << sStamp.toStdString();
}

TEST_F(ConsoleWindowMenusTest, TheLogViewsAndTheTimestampColumnsMenusAreBuiltAsEveryWindowsAre) {
  CConsoleWindow* pConsole = Console();
  LogInfo(QStringLiteral("a line"));
  pConsole->ShowPostedLines();
  auto* pEditor = pConsole->findChild<QPlainTextEdit*>("textEditor");
  const QList<QStringList> aEditorMenus = MenusAt(pEditor->viewport());
  ASSERT_EQ(aEditorMenus.size(), 1) << "one right click, one menu";
  const QStringList aEditor = aEditorMenus.first();
  // The view's own entries with the clipboard icon, the window's clear action, then
  // Help and the timestamp switch each after a separator; the switch has the check-box
  // icon.
  EXPECT_EQ(aEditor.filter(QRegularExpression(QStringLiteral("^&?Copy.* \\[icon\\]$"))).size(), 1)
      << aEditor.join(" | ").toStdString();
  const qsizetype Help = aEditor.indexOf(QRegularExpression(QStringLiteral(".*List Commands.*")));
  ASSERT_GT(Help, 1) << aEditor.join(" | ").toStdString();
  EXPECT_EQ(aEditor.at(Help - 1), QStringLiteral("-"));
  EXPECT_EQ(aEditor.at(aEditor.size() - 2), QStringLiteral("-"));
  EXPECT_TRUE(aEditor.last().endsWith(QStringLiteral(" [icon]"))) << aEditor.join(" | ").toStdString();

  pConsole->findChild<QAction*>("actionConsoleShowSidebar")->trigger();  // shows the timestamp column
  ASSERT_TRUE(PumpUntil([pConsole] { return pConsole->findChild<QPlainTextEdit*>("textEditorTS")->isVisible(); }, 3000));
  const QList<QStringList> aSidebarMenus = MenusAt(pConsole->findChild<QPlainTextEdit*>("textEditorTS")->viewport());
  ASSERT_EQ(aSidebarMenus.size(), 1) << "one right click, one menu";
  const QStringList aSidebar = aSidebarMenus.first();
  ASSERT_EQ(aSidebar.size(), 1) << aSidebar.join(" | ").toStdString();
  EXPECT_EQ(aSidebar.first(), aEditor.last());
}

// The window framework's Clear, as every window has it: the log view's menu shows its
// Alt+Del, and the key clears the console from its input line.
TEST_F(ConsoleWindowMenusTest, AltDelClearsTheConsoleAsItsMenuShows) {
  CConsoleWindow* pConsole = Console();
  LogInfo(QStringLiteral("a line to clear"));
  pConsole->ShowPostedLines();
  const QList<QStringList> aMenus = MenusAt(pConsole->findChild<QPlainTextEdit*>("textEditor")->viewport());
  ASSERT_EQ(aMenus.size(), 1) << "one right click, one menu";
  EXPECT_TRUE(aMenus.first().contains(QStringLiteral("Clear\tAlt+Del"))) << aMenus.first().join(" | ").toStdString();

  auto* pInput = pConsole->findChild<QLineEdit*>("lineEdit");
  pInput->setFocus();
  QTest::keyClicks(pInput, QStringLiteral("half typed"));
  ASSERT_TRUE(pConsole->GetText().contains(QStringLiteral("A line to clear"))) << pConsole->GetText().toStdString();
  // A key reaches a window's shortcuts while the window is the active one.
  pInput->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pInput->window()));
  pInput->setFocus();
  QTest::keyClick(pInput, Qt::Key_Delete, Qt::AltModifier);
  EXPECT_TRUE(PumpUntil([&] { return pConsole->GetText().isEmpty(); }, 3000)) << pConsole->GetText().toStdString();
  EXPECT_TRUE(pInput->text().isEmpty()) << pInput->text().toStdString();
}

// The command list that `help` posts stays in the mono-spaced variant of the console font
// when more lines follow, the lines around it keep the console font, and a new console font
// reaches both kinds.
TEST_F(ConsoleWindowMenusTest, TheCommandListStaysMonoSpacedAmongLinesInTheConsoleFont) {
  CConsoleWindow* pConsole = Console();
  auto* pEditor = pConsole->findChild<QPlainTextEdit*>("textEditor");
  auto* pInput = pConsole->findChild<QLineEdit*>("lineEdit");
  const QStringList aList = CommandListExport();
  const QString sBefore = QStringLiteral("A line before the list");
  const QString sAfter = QStringLiteral("A line after the list");
  auto Type = [&](const QString& sLine) {
    QTest::keyClicks(pInput, sLine);
    QTest::keyClick(pInput, Qt::Key_Return);
    while (pConsole->ShowPostedLines() > 0) {
    }
  };
  // The font each line of the list and each of the two lines is drawn in, by kind.
  auto FontsOf = [&](QList<QFont>* paList, QList<QFont>* paOthers) {
    paList->clear();
    paOthers->clear();
    for (QTextBlock b = pEditor->document()->begin(); b.isValid(); b = b.next()) {
      const QFont Font = b.begin().fragment().charFormat().font().resolve(pEditor->document()->defaultFont());
      if (b.text() == sBefore || b.text() == sAfter) *paOthers << Font;
      if (aList.contains(b.text())) *paList << Font;
    }
  };
  auto ExpectFamily = [](const QList<QFont>& aFonts, const QString& sFamily, int PointSize) {
    QStringList aSeen;
    for (const QFont& f : aFonts) {
      const QString sFont = QStringLiteral("%1 %2pt").arg(QFontInfo(f).family()).arg(QFontInfo(f).pointSize());
      if (!aSeen.contains(sFont)) aSeen << sFont;
    }
    EXPECT_EQ(aSeen, QStringList{QStringLiteral("%1 %2pt").arg(sFamily).arg(PointSize)});
  };

  LogInfo(sBefore);
  Type(QStringLiteral("help"));
  LogInfo(sAfter);
  while (pConsole->ShowPostedLines() > 0) {
  }
  QList<QFont> aListFonts, aOtherFonts;
  FontsOf(&aListFonts, &aOtherFonts);
  ASSERT_EQ(aOtherFonts.size(), 2) << pEditor->toPlainText().left(2000).toStdString();
  ASSERT_GT(aListFonts.size(), 100);
  const QFont Console = GUI_GetFont(FONT_CONSOLE);
  const QString sMono = QFontInfo(GUI_GetDefaultMonoFont(Console)).family();
  ASSERT_NE(QFontInfo(Console).family(), sMono) << "the console font is itself mono-spaced";
  ExpectFamily(aListFonts, sMono, QFontInfo(Console).pointSize());
  ExpectFamily(aOtherFonts, QFontInfo(Console).family(), QFontInfo(Console).pointSize());

  Type(QStringLiteral("Edit.Font (FONT_CONSOLE, \"DejaVu Serif, 14pt, Normal\")"));
  FontsOf(&aListFonts, &aOtherFonts);
  ExpectFamily(aListFonts, QFontInfo(GUI_GetDefaultMonoFont(GUI_GetFont(FONT_CONSOLE))).family(), 14);
  ExpectFamily(aOtherFonts, QStringLiteral("DejaVu Serif"), 14);
}

// A typed line is echoed as it was typed when it cannot run: a missing ")" is a syntax
// error and the command does not run without the arguments typed; an argument that the
// command refuses follows the catalogue message after a colon, without the message's
// full stop.
TEST_F(ConsoleWindowMenusTest, TypedLinesThatFailShowWhatWasTypedAndWhy) {
  CConsoleWindow* pConsole = Console();
  auto* pInput = pConsole->findChild<QLineEdit*>("lineEdit");
  const struct {
    const char* sTyped;
    const char* sLine;     // the error line the console shows
    const char* sNotShown;  // a text that must not appear
  } aCases[] = {
      {"Target.ReadU32 (0x20000000", "Target.ReadU32 (0x20000000: Syntax error: missing closing parenthesis",
       "Target.ReadU32();"},
      {"Util.Log (\"no end\"", "Util.Log (\"no end\": Syntax error: missing closing parenthesis", "no end\n"},
      {"Edit.RefreshRate (\"g_SpeedStats\", 5)", "Edit.RefreshRate (\"g_SpeedStats\", 5): Invalid parameter: g_SpeedStats",
       "Invalid parameter.:"},
      {"Trace.SetPoint (TP_OP_START_TRACE, \"nosuchplace\")",
       "Trace.SetPoint (TP_OP_START_TRACE, \"nosuchplace\"): Invalid parameter: nosuchplace", "Invalid parameter.:"},
  };
  for (const auto& c : aCases) {
    pConsole->Clear();
    QTest::keyClicks(pInput, QString::fromUtf8(c.sTyped));
    QTest::keyClick(pInput, Qt::Key_Return);
    while (pConsole->ShowPostedLines() > 0) {
    }
    const QString sText = pConsole->GetText();
    EXPECT_TRUE(sText.split('\n').contains(QString::fromUtf8(c.sLine))) << c.sTyped << "\n" << sText.toStdString();
    EXPECT_FALSE((sText + '\n').contains(QString::fromUtf8(c.sNotShown))) << c.sTyped << "\n" << sText.toStdString();
  }
}

}  // namespace
