// A debug window's line in the per-user session file: written from the live dock, read
// back by name or former name, values parsed by kind, layout kept when excluded.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <memory>

#include "GuiTestUtil.h"
#include "gui/DockWindow.h"
#include "gui/Window.h"

namespace {

// Puts debug windows into the docks of a plain main window and checks both directions of their
// settings line: live dock and flags to text, and text back to setting values, flags and size
// hint. AddWindow builds a named window, and File wraps given lines as the user file that the
// window searches. Tests that read live geometry call ShowMain after adding their windows. The
// save-flags preference outlives a test, so it is set to 0 before and after each one.
class UserSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Main = std::make_unique<QMainWindow>();
    Main->setObjectName("MainWindow");
    Main->resize(900, 700);
    Main->setCentralWidget(new QWidget(Main.get()));
    GuiTest::SetPref(PREF_SESSION_SAVE_FLAGS, 0);
  }
  void TearDown() override {
    Main.reset();
    GuiTest::SetPref(PREF_SESSION_SAVE_FLAGS, 0);
  }

  // The main window ends up owning the dock, and the dock the window, so Main.reset() deletes them
  // and the returned pointer is valid only until then.
  CWindow* AddWindow(const QString& sName, Qt::DockWidgetArea Area = Qt::LeftDockWidgetArea) {
    auto* pDock = new CDockWindow(Main.get());
    pDock->setObjectName(sName);
    auto* pWindow = new CWindow(pDock, sName);
    pWindow->setCentralWidget(new QLabel(sName, pWindow));
    pDock->setWidget(pWindow);
    Main->addDockWidget(Area, pDock);
    return pWindow;
  }

  // A failed ASSERT_TRUE returns from this helper only; the calling test goes on.
  void ShowMain() {
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  }

  static USER_FILE_LINES File(const QStringList& Lines) { return USER_FILE_LINES{QString(), Lines}; }

  std::unique_ptr<QMainWindow> Main;
};

}  // namespace

TEST_F(UserSettingsTest, LineOfASecondColumnDock) {
  CWindow* pFirst = AddWindow("Source");
  CWindow* pSecond = AddWindow("Call Stack");
  // The horizontal split places the second dock to the right of the first in the left area, hence
  // x=1, y=0 for it and x=0, y=0 for the first.
  Main->splitDockWidget(pFirst->GetDock(), pSecond->GetDock(), Qt::Horizontal);
  ShowMain();
  QTRY_VERIFY(pSecond->IsVisible());
  USER_FILE_LINES Old;
  const CDockWindow* pDock = pSecond->GetDock();
  EXPECT_EQ(pSecond->GetUserSettingsLine(Old),
            QString("OpenWindow=\"Call Stack\", DockArea=LEFT, x=1, y=0, w=%1, h=%2, FilterBarShown=0, ToolBarShown=0")
                .arg(pDock->width())
                .arg(pDock->height()));
  EXPECT_TRUE(pFirst->GetUserSettingsLine(Old).startsWith("OpenWindow=\"Source\", DockArea=LEFT, x=0, y=0, "));

  // A closed window writes no line.
  pSecond->GetDock()->hide();
  QTRY_VERIFY(!pSecond->IsOpen());
  EXPECT_EQ(pSecond->GetUserSettingsLine(Old), "");
}

TEST_F(UserSettingsTest, ExcludedLayoutKeepsTheOldValues) {
  CWindow* w = AddWindow("Memory 1");
  // Both flags differ from those in the old line below, so the result tells live values (the bars)
  // from kept ones (area, position, size, tabs).
  w->SetFlag(WF_TOOLBAR_SHOWN, true);
  ShowMain();
  GuiTest::SetPref(PREF_SESSION_SAVE_FLAGS, DISABLE_SAVE_WINDOW_LAYOUT);
  // The place among the tabs of a group is part of the layout too.
  USER_FILE_LINES Old = File({"OpenWindow=\"Memory 1\", DockArea=RIGHT, x=0, y=2, w=410, h=200, FilterBarShown=1, "
                              "ToolBarShown=0, TabIndex=1, TabInFront=0"});
  EXPECT_EQ(w->GetUserSettingsLine(Old), "OpenWindow=\"Memory 1\", DockArea=RIGHT, x=0, y=2, w=410, h=200, "
                                         "FilterBarShown=0, ToolBarShown=1, TabIndex=1, TabInFront=0");
  // Without an old line the layout pairs are left out.
  USER_FILE_LINES Empty;
  EXPECT_EQ(w->GetUserSettingsLine(Empty), "OpenWindow=\"Memory 1\", FilterBarShown=0, ToolBarShown=1");
}

TEST_F(UserSettingsTest, FormerNameRestoresTheRenamedWindow) {
  CWindow* w = AddWindow("Tasks");
  USER_FILE_LINES UserFile = File({
      "OpenDocument=\"main.c\"",
      "OpenWindow=\"tasks\", DockArea=LEFT, x=5, y=5, w=1, h=1",
      "OpenWindow=\"Threads\", DockArea=BOTTOM, x=0, y=1, w=500, h=200, FilterBarShown=yes, ToolBarShown=2",
      "OpenWindow=\"Tasks\", DockArea=RIGHT, x=9, y=9, w=9, h=9",
  });
  // Index 1 differs in case and is passed over; index 2 carries the former name and wins over the
  // exact name at index 3.
  EXPECT_EQ(w->FindUserSettingsLine(UserFile), 2);
  w->RestoreUserSettings(UserFile);
  EXPECT_EQ(w->GetUserSettingValue(USER_SETTING_DOCK_AREA, true), int(Qt::BottomDockWidgetArea));
  EXPECT_EQ(w->GetUserSettingValue(USER_SETTING_Y, true), 1);
  EXPECT_EQ(w->GetUserSettingValue(USER_SETTING_W, true), 500);
  EXPECT_EQ(w->GetUserSettingValue(USER_SETTING_H, true), 200);
  // For a flag, "yes" reads as true and "2" as false.
  EXPECT_TRUE(w->TestFlag(WF_FILTER_BAR_SHOWN));
  EXPECT_FALSE(w->TestFlag(WF_TOOLBAR_SHOWN));
  EXPECT_EQ(w->GetDock()->sizeHint(), QSize(500, 200));

  w->ClearUserSettings();
  EXPECT_EQ(w->GetUserSettingValue(USER_SETTING_W, true), 0);
}

TEST_F(UserSettingsTest, ValueTextsParseByKind) {
  CWindow* w = AddWindow("Console");
  // The plain numbers are Qt's dock areas: 8 is bottom, 1 is left. Case and quotes do not matter,
  // "left-right" counts as left, and a text that is not understood gives 0.
  struct CASE {
    const char* sKey;
    const char* sValue;
    int Setting;
    int Expected;
  } const Cases[] = {
      {"DockArea", "Bottom", USER_SETTING_DOCK_AREA, 8},
      {"DockArea", "\"floating\"", USER_SETTING_DOCK_AREA, DOCK_AREA_FLOATING},
      {"DockArea", "left-right", USER_SETTING_DOCK_AREA, 1},
      {"DockArea", "TOP", USER_SETTING_DOCK_AREA, 0},
      {"x", "-1", USER_SETTING_X, -1},
      {"x", "abc", USER_SETTING_X, 0},
      {"DisplayFormat", "16", USER_SETTING_DISPLAY_FORMAT, 16},
  };
  for (const CASE& c : Cases) {
    // A known key is accepted even if its value is not understood, as with "abc" for x.
    EXPECT_TRUE(w->SetUserSetting(c.sKey, c.sValue));
    EXPECT_EQ(w->GetUserSettingValue(c.Setting, true), c.Expected) << c.sKey << "=" << c.sValue;
  }
  // Keys are case-sensitive: "x" is a setting, "X" is refused.
  EXPECT_FALSE(w->SetUserSetting("X", "1"));
  EXPECT_EQ(w->GetUserSettingValue(150, true), 0);
  // Unknown keys and parts without "=" are skipped; the rest counts.
  EXPECT_EQ(w->ApplyUserSettings("OpenWindow=\"Console\", Bogus=1, w, h=20"), 3);
  EXPECT_EQ(w->GetUserSettingValue(USER_SETTING_H, true), 20);
  // Values are held as integers, so the window name is kept as the hash of its text without the
  // quotes.
  EXPECT_EQ(w->GetUserSettingValue(USER_SETTING_OPEN_WINDOW, true), int(UTIL_HashString("Console")));
  // Qt's top area, 4, has no text, just as "TOP" is not read above.
  EXPECT_EQ(CWindow::DockAreaToText(4), "");
  EXPECT_EQ(CWindow::DockAreaToText(22), "FLOATING");
}
