// The input state (last input kind, auto-repeat, editing keys) and the input dialog's
// number run.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "GuiTestUtil.h"
#include "gui/InputDialog.h"

namespace {

TEST(InputStateTest, RemembersTheLastInputKindAndAutoRepeat) {
  // The instance is shared by the whole process and is never handed an event here, so it has to
  // notice events sent to any widget. Each step builds on the state the one before it left.
  CInput* p = CInput::GetInstance();
  QWidget w;
  QTest::keyPress(&w, Qt::Key_A);
  EXPECT_EQ(p->LastInputKind, INPUT_KEY);
  // The last argument marks the event as an auto-repeat, which is why it is built by hand.
  QKeyEvent Repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
  QApplication::sendEvent(&w, &Repeat);
  EXPECT_TRUE(p->AutoRepeat);
  QTest::keyRelease(&w, Qt::Key_A);
  EXPECT_FALSE(p->AutoRepeat);
  QWheelEvent Wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &Wheel);
  EXPECT_EQ(p->LastInputKind, INPUT_WHEEL);
  QTest::mouseMove(&w, QPoint(3, 3));
  EXPECT_EQ(p->LastInputKind, INPUT_WHEEL) << "moves change nothing";
  QTest::mouseClick(&w, Qt::LeftButton);
  EXPECT_EQ(p->LastInputKind, INPUT_MOUSE_BUTTON);
}

TEST(InputStateTest, EditingKeys) {
  // The key alone does not decide: Q edits when it yields text but not with Ctrl, while Ctrl+Z and
  // Delete edit without any text.
  const struct {
    int Key;
    Qt::KeyboardModifiers Mods;
    const char* sText;
    bool Edit;
  } aCases[] = {{Qt::Key_Z, Qt::ControlModifier, "", true},
                {Qt::Key_Delete, Qt::NoModifier, "", true},
                {Qt::Key_Q, Qt::NoModifier, "q", true},
                {Qt::Key_Left, Qt::NoModifier, "", false},
                {Qt::Key_Q, Qt::ControlModifier, "", false}};
  for (const auto& c : aCases) {
    QKeyEvent e(QEvent::KeyPress, c.Key, c.Mods, c.sText);
    EXPECT_EQ(CInput::IsEditKey(&e), c.Edit) << c.Key;
  }
}

TEST(InputDialogTest, NumberRunReadsPrefixesAndReportsCancel) {
  const struct {
    const char* sText;
    bool Accept;
    I64 Result;
  } aCases[] = {{"0x10", true, 16}, {"010", true, 8}, {"12a", true, 0}, {"5", false, I64(0x8000000000000001ull)}};
  for (const auto& c : aCases) {
    CInputDialog Dialog;
    // The function must be queued first, because GetNumber() blocks in the dialog's event loop
    // until the function closes it.
    GuiTest::OnNextModal([&](QWidget* w) {
      auto* pEdit = w->findChild<QLineEdit*>("lineEdit");
      pEdit->setText(c.sText);
      auto* pOk = w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      EXPECT_EQ(pOk->isEnabled(), QString(c.sText) != "12a");
      if (c.Accept) {
        QTest::keyClick(pEdit, Qt::Key_Return);  // accepts even with OK disabled
      } else {
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
      }
    });
    EXPECT_EQ(Dialog.GetNumber(), c.Result) << c.sText;
  }
}

}  // namespace
