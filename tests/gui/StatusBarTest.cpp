// The status bar: bursts of updates applied once, progress, temporary messages.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "gui/StatusBar.h"

namespace {

// Waits until the pending apply has run.
void WaitApplied(CStatusBar* p) {
  // QTest::qWait runs the event loop, so the bar's timer can fire between checks; 300 rounds of 10
  // ms give up after about three seconds.
  for (int i = 0; i < 300 && p->IsApplyPending(); ++i) QTest::qWait(10);
  // A failed ASSERT leaves only this helper: the calling test is marked failed but runs on.
  ASSERT_FALSE(p->IsApplyPending());
}

CStatusBar* Bar() {
  CStatusBar* p = CStatusBar::GetInstance(nullptr);
  WaitApplied(p);  // let any earlier apply finish
  return p;
}

}  // namespace

TEST(StatusBar, BurstIsAppliedOnce) {
  CStatusBar* p = Bar();
  QTimer* pTimer = p->findChild<QTimer*>();
  ASSERT_NE(pTimer, nullptr);
  // The spy must exist before the first update, or a tick could go uncounted.
  QSignalSpy Ticks(pTimer, &QTimer::timeout);
  const QString sBefore = p->GetStatusLabel()->text();
  // The loop never returns to the event loop, so the label keeps its old text until WaitApplied,
  // and only the last text, "Step 49", is seen.
  for (int i = 0; i < 50; ++i) p->SetStatusMessage(QString("Step %1").arg(i));
  p->SetConnectionInfo("Connected");
  EXPECT_EQ(p->GetStatusLabel()->text(), sBefore);
  WaitApplied(p);
  EXPECT_EQ(Ticks.count(), 1);
  EXPECT_EQ(p->GetStatusLabel()->text(), "Step 49");
  EXPECT_EQ(p->GetConnectionLabel()->text(), "Connected");

  p->SetStatusMessage("Step 49");  // unchanged: no new apply
  EXPECT_FALSE(p->IsApplyPending());
  p->SetActiveWindowStatus("Ln 3  Ch 7");
  EXPECT_TRUE(p->IsApplyPending());
  WaitApplied(p);
  EXPECT_EQ(p->GetWindowStatusLabel()->text(), "Ln 3  Ch 7");
}

TEST(StatusBar, ProgressLifecycle) {
  CStatusBar* p = Bar();
  p->StartProgress(0, 10, true);
  p->EndProgress();
  WaitApplied(p);
  // isVisibleTo asks whether the progress bar would show if its parent did, so the status bar
  // itself need not be on screen.
  EXPECT_FALSE(p->GetProgressBar()->isVisibleTo(p));

  p->StartProgress(0, 10, false);  // applied at once
  EXPECT_TRUE(p->GetProgressBar()->isVisibleTo(p));
  p->SetProgressValue(4);
  // The 4 is still pending here; the getter reports it only after the apply.
  EXPECT_EQ(p->GetProgressValue(), 0);
  WaitApplied(p);
  EXPECT_EQ(p->GetProgressValue(), 4);

  CStatusBar::CbStartProgress(0, 100, "Downloading");
  WaitApplied(p);
  EXPECT_EQ(p->GetStatusLabel()->text(), "Downloading");
  CStatusBar::CbSetProgressValue(50);
  CStatusBar::CbEndProgress();
  WaitApplied(p);
  EXPECT_FALSE(p->GetProgressBar()->isVisibleTo(p));
  EXPECT_NE(p->GetStatusLabel()->text(), "Downloading");
  EXPECT_FALSE(p->WasCanceled());
}

TEST(StatusBar, TemporaryMessagesTakeOverTheStatusLabel) {
  CStatusBar* p = Bar();
  p->SetStatusMessage("Ready");
  p->showMessage("Saved", 20);
  WaitApplied(p);
  EXPECT_EQ(p->GetStatusLabel()->text(), "Saved");
  // An empty text ends the temporary message, and the label returns to "Ready" set before it.
  p->showMessage(QString());
  WaitApplied(p);
  EXPECT_EQ(p->GetStatusLabel()->text(), "Ready");
}
