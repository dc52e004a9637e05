// The tooltip window: texts, placement and flipping, the dead zone, the
// not-before time, the preference, and hiding by the watchdog.
#include <gtest/gtest.h>

#include <QTest>

#include "GuiTestUtil.h"
#include "base/Timer.h"
#include "gui/ToolTip.h"

namespace {

// All tests share the one tooltip instance, so SetUp() clears what the last one left. Waiting
// events run before the pending mark and the watchdog are reset, so that they cannot set them
// again afterwards.
class ToolTipTest : public ::testing::Test {
protected:
  void SetUp() override {
    GuiTest::SetPref(PREF_SHOW_TOOLTIPS, 1);
    Tip = CToolTip::GetInstance();
    Tip->NotBefore = 0;
    Tip->Clear();
    QCoreApplication::processEvents();
    Tip->hide();
    Tip->IsRequestPending = false;
    Tip->GetWatchdogTimer()->stop();
  }
  // Waits until the pending request has been served.
  void Serve() {
    // Gives up after 300 waits of 10 ms, about 3 seconds. The assertion leaves only this helper,
    // so callers go on and check the state themselves.
    for (int i = 0; i < 300 && Tip->IsRequestPending; ++i) QTest::qWait(10);
    ASSERT_FALSE(Tip->IsRequestPending);
  }
  CToolTip* Tip = nullptr;
};

}  // namespace

// A short first sentence joins the title without its full stop, and the body is then empty. If
// both are too long together, the title stays alone and the text is wrapped between words: the
// first line has 46 characters, and "limit." would make it 53.
TEST_F(ToolTipTest, TitleTakesTheFirstSentenceWhenShort) {
  Tip->Title = "PC";
  Tip->SetText("Program counter. Points at the next instruction.");
  EXPECT_EQ(Tip->GetTitleText(), "PC - Program counter");
  EXPECT_TRUE(Tip->GetBodyText().isEmpty());

  Tip->Title = "A rather long title for a tooltip";
  Tip->SetText("This first sentence is long enough to pass the limit. More.");
  EXPECT_EQ(Tip->GetTitleText(), "A rather long title for a tooltip");
  EXPECT_EQ(Tip->GetBodyText(), "This first sentence is long enough to pass the\nlimit. More.");
}

TEST_F(ToolTipTest, PlacementFlipsAtScreenEdges) {
  const QRect Screen(0, 0, 1000, 800);
  const QSize Size(200, 50);
  // The tip sits 12 right of and 17 below the mouse. At x = 900 it would end at 1112, past 1000,
  // so it moves left by 200 + 24 to 688. At y = 780 it would end at 847, past 800, so it moves up
  // by 50 + 17 to 730.
  EXPECT_EQ(CToolTip::ComputePlacement(QPoint(100, 100), Size, Screen), QPoint(112, 117));
  EXPECT_EQ(CToolTip::ComputePlacement(QPoint(900, 100), Size, Screen), QPoint(912 - 224, 117));
  EXPECT_EQ(CToolTip::ComputePlacement(QPoint(100, 780), Size, Screen), QPoint(112, 797 - 67));
  EXPECT_EQ(CToolTip::ComputePlacement(QPoint(900, 780), Size, Screen), QPoint(688, 730));
}

TEST_F(ToolTipTest, SizeFromTitleTextAndTable) {
  Tip->Title = "R0";
  // Two names but one value: the table still takes two lines in the height.
  Tip->SetLines({"Value", "Type"}, {"0x00000010"});
  const QSize s = Tip->ComputeSize();
  const QFontMetrics fm(Tip->font());
  EXPECT_EQ(s.height(), fm.lineSpacing() + 7 + 2 * fm.lineSpacing() + 4);
  EXPECT_GE(s.width(), fm.horizontalAdvance("W") + fm.horizontalAdvance("Value") + fm.horizontalAdvance("0x00000010") + 12);
  Tip->Clear();
  EXPECT_EQ(Tip->ComputeSize(), QSize(fm.horizontalAdvance("W") + 12, 1));
}

TEST_F(ToolTipTest, ShowsAfterDelayAndKeepsStillWithinDeadZone) {
  Tip->Title = "Tip";
  Tip->ShowAt(QPoint(200, 200), 20);
  EXPECT_FALSE(Tip->isVisible());
  Serve();
  ASSERT_TRUE(Tip->isVisible());
  EXPECT_EQ(Tip->pos(), QPoint(212, 217));
  Tip->GetWatchdogTimer()->stop();  // the mouse is not over this test's windows

  // The tip was requested at (200, 200), and moves of less than 3 pixels count as standing still.
  Tip->ShowAt(QPoint(202, 199), 0);  // 2 pixels: nothing happens
  EXPECT_FALSE(Tip->IsRequestPending);
  Tip->ShowAt(QPoint(203, 200), 0);  // 3 pixels: served again after 200 ms
  EXPECT_TRUE(Tip->IsRequestPending);
  EXPECT_EQ(Tip->GetShowTimer()->interval(), 200);
  // No second request is queued; the one waiting moves to (210, 210), which puts the tip at (222,
  // 227).
  Tip->ShowAt(QPoint(210, 210), 0);  // the pending show takes the newest position
  Serve();
  EXPECT_EQ(Tip->pos(), QPoint(222, 227));
}

TEST_F(ToolTipTest, PreferenceAndNotBeforeSuppressTips) {
  GuiTest::SetPref(PREF_SHOW_TOOLTIPS, 0);
  Tip->ShowAt(QPoint(50, 50), 0);
  EXPECT_FALSE(Tip->IsRequestPending);
  GuiTest::SetPref(PREF_SHOW_TOOLTIPS, 1);

  // The gesture hides the tip and blocks new ones for a while through NotBefore. Setting that to 0
  // lifts the block without waiting.
  Tip->DismissOnGesture(1000);
  Serve();
  Tip->ShowAt(QPoint(50, 50), 0);
  EXPECT_FALSE(Tip->IsRequestPending);
  Tip->NotBefore = 0;
  Tip->ShowAt(QPoint(50, 50), 0);
  EXPECT_TRUE(Tip->IsRequestPending);
}

TEST_F(ToolTipTest, WatchdogHidesWhenTheMouseLeftTheApplication) {
  Tip->Title = "Tip";
  Tip->ShowAt(QPoint(300, 300), 0);
  Serve();
  ASSERT_TRUE(Tip->isVisible());
  EXPECT_TRUE(Tip->GetWatchdogTimer()->isActive());
  // The mouse is over no window of the test, so the watchdog hides the tip, stops itself and
  // clears the title.
  for (int i = 0; i < 300 && Tip->isVisible(); ++i) QTest::qWait(10);  // a watchdog tick, then the hide
  EXPECT_FALSE(Tip->isVisible());
  EXPECT_FALSE(Tip->GetWatchdogTimer()->isActive());
  EXPECT_TRUE(Tip->Title.isEmpty());
}

TEST_F(ToolTipTest, DismissHidesOnTheNextPass) {
  Tip->Title = "Tip";
  Tip->ShowAt(QPoint(300, 300), 0);
  Serve();
  ASSERT_TRUE(Tip->isVisible());
  // Dismiss() only files a request; the tip goes once that has been served.
  Tip->Dismiss();
  Serve();
  EXPECT_FALSE(Tip->isVisible());
}
