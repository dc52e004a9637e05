// The console of the main window as a user sees it: the timestamps of its lines and the
// context menus of its log view and its timestamp column, opened by a right click.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTest>
#include <QTimer>

#include "MainWindowFixture.h"
#include "base/Log.h"
#include "commands/ConsoleWindow.h"

using namespace MainWindowTesting;

namespace {

class ConsoleWindowMenusTest : public MainWindowTest {
protected:
  // What the context menus opened by one right click into the widget hold, one list per
  // menu: for every entry its text (separators as "-") and " [icon]" where it has an icon.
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
        aEntries << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->icon().isNull() ? "" : " [icon]"));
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

}  // namespace
