// The welcome screen: its four ways to go on, by button, key and recent-project menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "gui/Theme.h"
#include "gui/WelcomeScreen.h"

namespace {

// The screen takes the first entry as the most recent project. The paths differ, so a test can
// tell entry 0, opened by the button or by Return, from entry 2, picked in the menu.
const QStringList kRecent = {"/w/a/a.tdebug", "/w/b/b.tdebug", "/w/c/c.tdebug"};

// Holds copies of what the tests check, because the screen itself is gone once RunScreen returns.
struct RESULT {
  int Choice;
  QString sProject;
  bool WasOpenAfterAct = false;
};

// Prepares a screen as the main window does, runs it and acts on it once it is open.
RESULT RunScreen(const QStringList& Recent, const std::function<void(CWelcomeScreen*)>& Act) {
  // Owns the actions as their parent. It is declared before Screen and so destroyed after it,
  // which keeps the action pointers given to the screen valid for the screen's whole life.
  QObject Owner;
  QList<QAction*> Actions;
  for (const QString& s : Recent) Actions << new QAction(s, &Owner);
  CWelcomeScreen Screen;
  Screen.Init();
  Screen.ConnectSignals();
  Screen.SetRecentProjects(Actions);
  Screen.ApplyFont(GUI_GetFont(FONT_APP));
  RESULT r{};
  // Queued before exec() and run by its event loop, as exec() blocks until the screen closes. The
  // captures by reference hold because RunScreen is still inside exec() at that time.
  QTimer::singleShot(0, &Screen, [&] {
    QApplication::setActiveWindow(&Screen);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Screen));
    Act(&Screen);
    // Read right after Act and before the closing timer starts, so it tells whether the action
    // itself closed the screen.
    r.WasOpenAfterAct = Screen.isVisible();
    // Ends a screen that an action left open.
    QTimer::singleShot(300, &Screen, [&Screen] {
      // Without this exec() would not return after an action that makes no choice, such as Escape.
      // Such a run ends with choice -1.
      if (Screen.isVisible()) Screen.close();
    });
  });
  Screen.exec();
  r.Choice = Screen.GetChoice();
  r.sProject = Screen.GetChosenProject();
  return r;
}

QPushButton* Button(CWelcomeScreen* s, const char* sName) { return s->findChild<QPushButton*>(sName); }

void Wait(int Ms) { QTest::qWait(Ms); }

TEST(WelcomeScreen, ButtonsAndKeysGiveTheirChoice) {
  struct Case {
    const char* sButton;
    Qt::Key Key;
    int Choice;
  };
  const Case kCases[] = {{"buttonStartEmpty", Qt::Key_E, 0},
                         {"buttonCreateNew", Qt::Key_N, 1},
                         {"buttonLoadExisting", Qt::Key_O, 2},
                         {"buttonLoadRecent", Qt::Key_R, 3}};
  for (const Case& c : kCases) {
    // A fresh screen is run for the button and another for the key, since either one ends the
    // screen. For choice 3 the project must be the first entry; the other choices must leave it
    // empty.
    RESULT r = RunScreen(kRecent, [&c](CWelcomeScreen* s) { Button(s, c.sButton)->click(); });
    EXPECT_EQ(r.Choice, c.Choice) << c.sButton;
    EXPECT_EQ(r.sProject, c.Choice == 3 ? kRecent.first() : QString()) << c.sButton;
    r = RunScreen(kRecent, [&c](CWelcomeScreen* s) { QTest::keyClick(s, c.Key); });
    EXPECT_EQ(r.Choice, c.Choice) << c.sButton << " by key";
  }
}

TEST(WelcomeScreen, ReturnOpensTheMostRecentProjectAndEscapeIsIgnored) {
  RESULT r = RunScreen(kRecent, [](CWelcomeScreen* s) {
    // The recent-project button has the focus from the start, which is why a bare Return opens
    // "/w/a/a.tdebug".
    EXPECT_EQ(QApplication::focusWidget(), Button(s, "buttonLoadRecent"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(s->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    Wait(200);  // the visible press
  });
  EXPECT_EQ(r.Choice, 3);
  EXPECT_EQ(r.sProject, kRecent.first());

  r = RunScreen(kRecent, [](CWelcomeScreen* s) {
    // With the focus moved, the keypad's Enter presses the focused button: choice 1 instead of 3.
    Button(s, "buttonCreateNew")->setFocus();
    QTest::keyClick(Button(s, "buttonCreateNew"), Qt::Key_Enter);
    Wait(200);
  });
  EXPECT_EQ(r.Choice, 1);

  r = RunScreen(kRecent, [](CWelcomeScreen* s) { QTest::keyClick(s, Qt::Key_Escape); });
  EXPECT_TRUE(r.WasOpenAfterAct);
  EXPECT_EQ(r.Choice, -1);  // closed without a choice
}

TEST(WelcomeScreen, RecentProjectMenu) {
  RESULT r = RunScreen(kRecent, [](CWelcomeScreen* s) {
    auto* pDropDown = s->findChild<QToolButton*>("buttonDropDown");
    EXPECT_TRUE(pDropDown->isEnabled());
    // Started before the click so that it can fire while the menu is open, even if click() returns
    // only after the menu has closed.
    QTimer::singleShot(50, [] {
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(pMenu, nullptr);
      ASSERT_EQ(pMenu->actions().size(), 3);
      pMenu->setActiveAction(pMenu->actions().at(2));
      QTest::keyClick(pMenu, Qt::Key_Return);
    });
    pDropDown->click();
  });
  EXPECT_EQ(r.Choice, 3);
  EXPECT_EQ(r.sProject, kRecent.at(2));

  // A dismissed menu leaves the screen open.
  r = RunScreen(kRecent, [](CWelcomeScreen* s) {
    QTimer::singleShot(50, [] {
      if (QWidget* pMenu = QApplication::activePopupWidget()) pMenu->close();
    });
    s->findChild<QToolButton*>("buttonDropDown")->click();
  });
  EXPECT_TRUE(r.WasOpenAfterAct);
  EXPECT_EQ(r.Choice, -1);

  // With no recent projects the menu button is disabled, but the button for the recent project
  // still works: it gives choice 0 with no project, the same choice as buttonStartEmpty.
  r = RunScreen({}, [](CWelcomeScreen* s) {
    EXPECT_FALSE(s->findChild<QToolButton*>("buttonDropDown")->isEnabled());
    Button(s, "buttonLoadRecent")->click();
  });
  EXPECT_EQ(r.Choice, 0);
  EXPECT_TRUE(r.sProject.isEmpty());
}

TEST(WelcomeScreen, FormAndFont) {
  CWelcomeScreen Screen;
  Screen.Init();
  EXPECT_EQ(Screen.objectName(), "WelcomeScreen");
  EXPECT_EQ(Screen.windowTitle(), "Tavro - The Trilo Debugger");
  auto* pTitle = Screen.findChild<QLabel*>("labelTitle");
  EXPECT_EQ(pTitle->text(), "Welcome to Tavro - The Trilo Debugger");
  // text() returns the raw label, with the padding blanks and the & that marks the shortcut
  // letter, so both belong to the expected string.
  EXPECT_EQ(Button(&Screen, "buttonCreateNew")->text(), "  Create &New Project ");
  EXPECT_EQ(Button(&Screen, "buttonCreateNew")->iconSize(), QSize(26, 16));
  QFont Big = GUI_GetFont(FONT_APP);
  Big.setPointSize(14);
  Screen.ApplyFont(Big);
  // Big is not set bold here, so the title's weight comes from the screen: ApplyFont hands on the
  // size of 14 points to title and button but makes just the title bold.
  EXPECT_TRUE(pTitle->font().bold());
  EXPECT_EQ(pTitle->font().pointSize(), 14);
  EXPECT_FALSE(Button(&Screen, "buttonStartEmpty")->font().bold());
  EXPECT_EQ(Button(&Screen, "buttonStartEmpty")->font().pointSize(), 14);
}

}  // namespace
