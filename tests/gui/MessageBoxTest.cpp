// Message boxes: buttons and results, "Do not show again" answers, the third
// button, clearing the remembered answers, and the clear confirmation.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "GuiTestUtil.h"
#include "gui/MessageBox.h"

namespace {

// Runs message boxes without a user: a test queues a handler with Answer, then makes a MSGBOX_
// call, and the handler notes what the box shows and clicks a button so that the call can return.
// The calls return 1 for Yes, 0 for No and 2 for a cancelled box. Shown tells a box that really
// appeared from an answer replayed from memory. Remembered answers outlive both the box and the
// fixture, so they are purged before and after each test.
class MessageBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    CMessageBox::PurgeTimeouts();
    GuiTest::SetPref(PREF_DIALOG_SHOW_DNSA, 1);
  }
  void TearDown() override { CMessageBox::PurgeTimeouts(); }

  // Answers the next box with a button, ticking the check box first when asked.
  void Answer(QDialogButtonBox::StandardButton Button, bool Tick = false) {
    // The handler has to be queued before the MSGBOX_ call, which returns only once the box is
    // answered. Title, text and check box are read before the click, because the click ends the
    // box.
    GuiTest::OnNextModal([this, Button, Tick](QWidget* w) {
      ++Shown;
      auto* pBox = qobject_cast<CMessageBox*>(w);
      ASSERT_NE(pBox, nullptr);
      LastTitle = pBox->windowTitle();
      LastText = pBox->GetMessageLabel()->text();
      // isVisible is true only while the box itself is on screen, so it is read here and not after
      // the call.
      CheckBoxShown = pBox->GetCheckBox()->isVisible();
      if (Tick) pBox->GetCheckBox()->setChecked(true);
      pBox->GetButtonBox()->button(Button)->click();
    });
  }

  int Shown = 0;
  QString LastTitle;
  QString LastText;
  bool CheckBoxShown = false;
};

}  // namespace

TEST_F(MessageBoxTest, AcceptedAnswerIsRememberedUntilPurged) {
  Answer(QDialogButtonBox::Yes, true);
  EXPECT_EQ(MSGBOX_AskResetCodeProfile(), 1);
  EXPECT_EQ(Shown, 1);
  EXPECT_TRUE(CheckBoxShown);
  EXPECT_EQ(LastTitle, "   Reset Code Profile");

  Answer(QDialogButtonBox::No);  // would answer differently if shown
  bool IsPermanentYes = false;
  // Stored answers go by the message text, so the Yes ticked above is returned here and also
  // reported through IsPermanentYes.
  EXPECT_EQ(MSGBOX_Ask("Reset Code Profile", "Reset Execution Counters and Profiling Data?", 0, "question-48.png",
                       QDialogButtonBox::Yes | QDialogButtonBox::No, &IsPermanentYes),
            1);
  // Runs what is still queued on the event loop, so that a late box would be counted before Shown
  // is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown, 1);  // answered from memory, even with duration 0
  EXPECT_TRUE(IsPermanentYes);

  CMessageBox::PurgeTimeouts();
  Answer(QDialogButtonBox::No);
  EXPECT_EQ(MSGBOX_AskResetCodeProfile(), 0);
  EXPECT_EQ(Shown, 2);
}

TEST_F(MessageBoxTest, DeclinedAnswerReplaysAsNoForEveryBoxWithThatText) {
  Answer(QDialogButtonBox::No, true);
  EXPECT_EQ(MSGBOX_AskClearDataGraph(), 0);
  Answer(QDialogButtonBox::Yes);
  EXPECT_EQ(MSGBOX_AskClearPowerGraph(), 0);  // same text, other title
  // Starts as true, so the false expected below must have been written by the call.
  bool IsPermanentYes = true;
  EXPECT_EQ(MSGBOX_Ask("x", "Clear sampling data?", 0, "", QDialogButtonBox::Yes | QDialogButtonBox::No, &IsPermanentYes),
            0);
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown, 1);
  EXPECT_FALSE(IsPermanentYes);
}

TEST_F(MessageBoxTest, CancelAndEscapeRememberNothing) {
  Answer(QDialogButtonBox::Cancel, true);
  EXPECT_EQ(MSGBOX_Ask("T", "Keep it?", MSGBOX_FOREVER, "", QDialogButtonBox::Yes | QDialogButtonBox::No |
                                                               QDialogButtonBox::Cancel),
            2);
  // This handler does not go through Answer and leaves Shown alone, which is why three boxes end
  // with a count of 2.
  GuiTest::OnNextModal([](QWidget* w) {
    static_cast<CMessageBox*>(w)->GetCheckBox()->setChecked(true);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  // Escape gives 2 even though this box has no Cancel button. Had either ticked box been
  // remembered, the next call would return without showing one.
  EXPECT_EQ(MSGBOX_Ask("T", "Keep it?", MSGBOX_FOREVER, "", QDialogButtonBox::Yes | QDialogButtonBox::No), 2);
  Answer(QDialogButtonBox::Yes);
  EXPECT_EQ(MSGBOX_Ask("T", "Keep it?", MSGBOX_FOREVER, "", QDialogButtonBox::Yes | QDialogButtonBox::No), 1);
  EXPECT_EQ(Shown, 2);
}

// A box closed by its window, or rejected as the program ends, has not been answered No.
TEST_F(MessageBoxTest, ClosingTheBoxAnswersCancelled) {
  for (const int Buttons : {int(QDialogButtonBox::Yes | QDialogButtonBox::No),
                            int(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel)}) {
    GuiTest::OnNextModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(MSGBOX_Ask("T", "Save it?", 0, "", Buttons), 2) << Buttons;
    GuiTest::OnNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(MSGBOX_Ask("T", "Save it?", 0, "", Buttons), 2) << Buttons;
  }
  // A real No still gives 0. With duration 0 and no tick nothing is stored, so the same text can
  // be asked five times in this test.
  Answer(QDialogButtonBox::No);
  EXPECT_EQ(MSGBOX_Ask("T", "Save it?", 0, "", QDialogButtonBox::Yes | QDialogButtonBox::No), 0);
}

TEST_F(MessageBoxTest, ThirdButtonStoresAPermanentYesEvenWithoutCheckBox) {
  GuiTest::SetPref(PREF_DIALOG_SHOW_DNSA, 0);
  Answer(QDialogButtonBox::RestoreDefaults);
  EXPECT_EQ(MSGBOX_AskEditDocument(), 1);
  EXPECT_FALSE(CheckBoxShown);
  Answer(QDialogButtonBox::No);
  // The queued No is not used: the third button's answer was stored as Yes, so the call returns 1
  // and Shown stays at 1.
  EXPECT_EQ(MSGBOX_AskEditDocument(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown, 1);
}

TEST_F(MessageBoxTest, OpenFileAsMapsItsButtons) {
  Answer(QDialogButtonBox::Yes);
  EXPECT_EQ(MSGBOX_AskOpenFileAs("/tmp/dir/blob.xyz"), 1);
  EXPECT_EQ(LastText, "Open \"blob.xyz\" as source or executable/binary file?");
  // Nothing was ticked, so the same question appears again and each button's result can be
  // checked.
  Answer(QDialogButtonBox::No);
  EXPECT_EQ(MSGBOX_AskOpenFileAs("/tmp/dir/blob.xyz"), 0);
  Answer(QDialogButtonBox::Cancel);
  EXPECT_EQ(MSGBOX_AskOpenFileAs("/tmp/dir/blob.xyz"), 2);
}

TEST_F(MessageBoxTest, ClearConfirmationTexts) {
  Answer(QDialogButtonBox::Yes);
  EXPECT_EQ(MSGBOX_ConfirmClear(nullptr), 1);
  EXPECT_EQ(LastTitle, "   Clear");
  EXPECT_EQ(LastText, "Clear?");

  // The function supplies the noun of the question. The title drops the '&' of the action's text,
  // and the question writes "all" in lower case: "Clear &All" becomes "Clear all Breakpoints? ".
  MSGBOX_SetClearPostfixFunc([](QAction*) { return QString("Breakpoints"); });
  QAction Action("Clear &All", nullptr);
  Answer(QDialogButtonBox::No);
  EXPECT_EQ(MSGBOX_ConfirmClear(&Action), 0);
  EXPECT_EQ(LastTitle, "   Clear All");
  EXPECT_EQ(LastText, "Clear all Breakpoints? ");
  // The function is set for the whole program, so it is taken out again before other tests ask to
  // clear.
  MSGBOX_SetClearPostfixFunc(nullptr);
}

TEST_F(MessageBoxTest, FillSetsFormatButtonsAndCheckBoxText) {
  // MSGBOX_Fill builds the box without running it, and the test owns and deletes it.
  std::unique_ptr<CMessageBox> p(MSGBOX_Fill("A", "Line one<br>line two", 24, "warning-48.png",
                                             QDialogButtonBox::Yes | QDialogButtonBox::No));
  EXPECT_EQ(p->GetMessageLabel()->textFormat(), Qt::RichText);
  EXPECT_EQ(p->GetCheckBox()->text(), "Do not show again today");
  // The box is never shown, so isVisible would be false in either case; isHidden tells whether the
  // label itself was hidden.
  EXPECT_FALSE(p->GetIconLabel()->isHidden());
  EXPECT_TRUE(p->GetButtonBox()->button(QDialogButtonBox::Yes)->isDefault());
  EXPECT_EQ(p->GetButtonBox()->button(QDialogButtonBox::Yes)->shortcut(), QKeySequence(Qt::Key_Y));
  // The format follows the text: the <br> above made it rich text, a plain line feed makes it
  // plain text again.
  p->SetText("Line one\nline two");
  EXPECT_EQ(p->GetMessageLabel()->textFormat(), Qt::PlainText);
  p->SetDoNotShowAgainHours(5);
  EXPECT_EQ(p->GetCheckBox()->text(), "Do not show again for 5 hours");
  p->SetIcon("no-such-icon.png");
  EXPECT_TRUE(p->GetIconLabel()->isHidden());
}

TEST_F(MessageBoxTest, TimedAnswersLastTheirHours) {
  Answer(QDialogButtonBox::Yes, true);
  EXPECT_EQ(MSGBOX_Ask("T", "Timed?", 2, "", QDialogButtonBox::Yes | QDialogButtonBox::No), 1);
  Answer(QDialogButtonBox::No);
  EXPECT_EQ(MSGBOX_Ask("T", "Timed?", 2, "", QDialogButtonBox::Yes | QDialogButtonBox::No), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown, 1);
  // An expired entry shows the box again.
  SetSettingValue({"AppData", "MessageTimeouts"}, QString::number(UTIL_HashString("Timed?")), qulonglong(1000));
  // Entries are keyed by the hash of the message text. Writing 1000 over this one makes it count
  // as expired without waiting two hours, so the box appears and its No is returned.
  Answer(QDialogButtonBox::No);
  EXPECT_EQ(MSGBOX_Ask("T", "Timed?", 2, "", QDialogButtonBox::Yes | QDialogButtonBox::No), 0);
  EXPECT_EQ(Shown, 2);
}
