// The three breakpoint dialogs on the conditional-halts program, driven through their
// widgets: the properties dialog's record in and out (task items, permitted types,
// extra actions, remembered expressions), the data breakpoint dialog's fields (sizes of
// variables, refused locations and values, the edit mode, what it remembers) and the
// tracepoint dialog's locations and buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "base/SettingsStore.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "support/TestSupport.h"
#include "views/breakpoints/BreakpointDialog.h"
#include "views/breakpoints/TracepointDialog.h"
#include "views/breakpoints/WatchpointDialog.h"
#include "views/source/SourceServices.h"

namespace {

const QStringList kBpGroup{"AppData", "BreakpointDialog"};
const QStringList kWpGroup{"AppData", "DataBreakpointDialog"};

class BreakpointDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SRCVIEW_RegisterServices();
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("condhalts", "cm3", "O0", 5)), 0);
    for (const char* s : {"Manual Data Location", "Symbol Name", "Ingnore Value Conditon", "Address", "Address Mask",
                          "Access Condition", "Access Size", "Value", "Value Mask"}) {
      RemoveSettings(JoinSettingKey(kWpGroup, QLatin1String(s)));
    }
  }
  void TearDown() override { ELFWRAP_Close(); }
};

bool IsOkEnabled(QDialogButtonBox* pBox) { return pBox->button(QDialogButtonBox::Ok)->isEnabled(); }

TEST_F(BreakpointDialogsTest, PropertiesOfABreakpointWithoutExtrasComeBackEmpty) {
  CBreakpointDialog Dialog;
  BP_RECORD Bp(0x100, BP_STATE_ON, BP_TYPE_FLASH);
  Dialog.SetBreakpoint(Bp);
  EXPECT_EQ(Dialog.groupBox->title(), "Breakpoint");
  EXPECT_EQ(Dialog.comboBoxTaskFilter->currentText(), "none");
  EXPECT_EQ(Dialog.comboBoxTaskFilter->currentData().toString(), QString());
  EXPECT_FALSE(Dialog.groupBoxExtraActions->isChecked());
  EXPECT_TRUE(Dialog.frameConsoleText->isHidden());
  EXPECT_LT(Dialog.groupBoxExtraActions->maximumHeight(), 100);
  // A flash breakpoint is offered as "Any" and comes back so.
  EXPECT_EQ(Dialog.comboBoxType->currentText(), "Any");
  const BP_RECORD Back = Dialog.GetBreakpoint();
  EXPECT_EQ(Back.Addr, 0x100u);
  EXPECT_EQ(Back.PermittedImpl, static_cast<U32>(BP_TYPE_ANY));
  EXPECT_EQ(Back.State, BP_STATE_ON);
  EXPECT_TRUE(Back.Cond.Condition.isEmpty());
  EXPECT_TRUE(Back.Cond.TaskName.isEmpty());
  EXPECT_TRUE(Back.Actions.ScriptCallback.isEmpty() && Back.Actions.ConsoleMsg.isEmpty());
}

TEST_F(BreakpointDialogsTest, PropertiesEditedThroughTheWidgets) {
  CBreakpointDialog Dialog;
  BP_RECORD Bp(0x200, BP_STATE_DISABLED, BP_TYPE_HARD);
  Bp.IsDerived = true;
  Bp.Cond.SkipCount = 1000;
  Bp.Actions.ScriptCallback = QStringLiteral("OnHit");
  Dialog.SetBreakpoint(Bp);
  EXPECT_EQ(Dialog.groupBox->title(), "Derived Breakpoint");
  EXPECT_FALSE(Dialog.checkBoxEnabled->isChecked());
  EXPECT_EQ(Dialog.comboBoxType->currentText(), "Hardware");
  EXPECT_EQ(Dialog.lineEditSkipCount->text(), "1000");  // no digit grouping
  EXPECT_TRUE(Dialog.groupBoxExtraActions->isChecked());
  EXPECT_FALSE(Dialog.frameMessageBox->isHidden());
  EXPECT_EQ(Dialog.GetBreakpoint().Cond.SkipCount, 1000u);
  EXPECT_EQ(Dialog.GetBreakpoint().Actions.ScriptCallback, "OnHit");

  // A task item of the task list: its name without the parenthesised id.
  Dialog.comboBoxTaskFilter->addItem(QStringLiteral("T1 (0x00000002)"), QStringLiteral("T1"));
  Dialog.comboBoxTaskFilter->setCurrentIndex(1);
  EXPECT_EQ(Dialog.GetBreakpoint().Cond.TaskName, "T1");
  Dialog.comboBoxTaskFilter->setEditText(QStringLiteral("  NONE "));
  EXPECT_EQ(Dialog.GetBreakpoint().Cond.TaskName, QString());
  Dialog.lineEditSkipCount->setText(QStringLiteral("12x"));
  EXPECT_EQ(Dialog.GetBreakpoint().Cond.SkipCount, 0u);

  // Unchecking the extra actions drops all three from the record; the settings keep the
  // edit field's text. A new condition is remembered first.
  Dialog.comboBoxExpression->addItem(QStringLiteral("x > 1"));
  Dialog.comboBoxExpression->setEditText(QStringLiteral("i == 3"));
  QTest::mouseClick(Dialog.groupBoxExtraActions, Qt::LeftButton, {}, QPoint(12, 6));
  if (Dialog.groupBoxExtraActions->isChecked()) {
    Dialog.groupBoxExtraActions->setChecked(false);  // the style put the check box elsewhere
  }
  EXPECT_TRUE(Dialog.GetBreakpoint().Actions.ScriptCallback.isEmpty());
  Dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);
  EXPECT_EQ(GetSettingValue(kBpGroup, "ScriptCallback").toString(), "OnHit");
  EXPECT_EQ(GetSettingValue(kBpGroup, "RecentExpressionsList").toStringList(), QStringList({"i == 3", "x > 1"}));
  EXPECT_EQ(Dialog.GetBreakpoint().State, BP_STATE_DISABLED);
  EXPECT_EQ(Dialog.GetBreakpoint().Cond.Condition, "i == 3");
}

TEST_F(BreakpointDialogsTest, DataBreakpointDialogFields) {
  auto* pDialog = new CWatchpointDialog();
  // A fresh settings store.
  EXPECT_EQ(pDialog->comboBoxExpression->currentIndex(), 0);
  EXPECT_EQ(pDialog->comboBoxAccessSize->currentText(), "Automatic");
  EXPECT_EQ(pDialog->comboBoxAccessType->currentText(), "Read");
  EXPECT_TRUE(pDialog->checkBoxIgnoreValue->isChecked());
  EXPECT_TRUE(pDialog->frameValue->isHidden());
  EXPECT_EQ(pDialog->windowTitle(), "Set Data Beakpoint");

  // A 2-byte variable selects "2 Bytes"; a function or an empty text describes nothing.
  pDialog->comboBoxExpression->setEditText(QStringLiteral("g_Half"));
  EXPECT_EQ(pDialog->comboBoxAccessSize->currentText(), "2 Bytes");
  EXPECT_TRUE(IsOkEnabled(pDialog->buttonBox));
  const WP_RECORD w = pDialog->GetWatchpoint();
  EXPECT_EQ(w.Symbol, "g_Half");
  EXPECT_EQ(w.Wp.Addr, EXPR_Evaluate("g_Half").GetAddress());
  EXPECT_EQ(w.Wp.AccessSize, AW_HALF_WORD);
  EXPECT_EQ(w.Wp.DataMask, ~0ull);
  for (const char* s : {"Traced", ""}) {
    pDialog->comboBoxExpression->setEditText(QLatin1String(s));
    EXPECT_FALSE(IsOkEnabled(pDialog->buttonBox)) << s;
  }
  pDialog->comboBoxExpression->setEditText(QStringLiteral("face"));  // a name, though it reads as hexadecimal
  EXPECT_EQ(pDialog->GetWatchpoint().Wp.Addr, EXPR_Evaluate("face").GetAddress());

  // A value condition needs a value.
  pDialog->checkBoxIgnoreValue->click();
  EXPECT_FALSE(pDialog->frameValue->isHidden());
  pDialog->editBoxValue->setText(QString());
  EXPECT_FALSE(IsOkEnabled(pDialog->buttonBox));
  pDialog->editBoxValue->setText(QStringLiteral("1234"));
  pDialog->comboBoxValueMask->setEditText(QStringLiteral("FF00"));
  EXPECT_TRUE(IsOkEnabled(pDialog->buttonBox));
  EXPECT_EQ(pDialog->GetWatchpoint().Wp.Data, 0x1234u);

  // A manual address: the core's 32 bits are kept; more are refused, not cut.
  pDialog->radioButtonManual->setChecked(true);
  const struct {
    const char* sAddr;
    const char* sMask;
    bool IsOk;
  } aCases[] = {{"20000010", "00000003", true}, {"FFFFFFFF", "0", true}, {"120000010", "0", false},
                {"20000010", "1FFFFFFFF", false}, {"xyz", "0", false}};
  for (const auto& c : aCases) {
    pDialog->editBoxAddress->setText(QLatin1String(c.sAddr));
    pDialog->comboBoxAddrMask->setEditText(QLatin1String(c.sMask));
    EXPECT_EQ(IsOkEnabled(pDialog->buttonBox), c.IsOk) << c.sAddr << " " << c.sMask;
  }
  pDialog->editBoxValue->setText(QStringLiteral("100000000"));
  EXPECT_FALSE(IsOkEnabled(pDialog->buttonBox));
  pDialog->editBoxValue->setText(QStringLiteral("12"));
  pDialog->editBoxAddress->setText(QStringLiteral("20000010"));
  pDialog->comboBoxAddrMask->setEditText(QStringLiteral("3"));
  const WP_RECORD m = pDialog->GetWatchpoint();
  EXPECT_TRUE(m.Symbol.isEmpty());
  EXPECT_EQ(m.Wp.Addr, 0x20000010u);
  EXPECT_EQ(m.Wp.AddrMask, 3u);

  // The edit mode keeps the location.
  pDialog->SetMode(1);
  EXPECT_EQ(pDialog->windowTitle(), "Edit Data Breakpoint");
  EXPECT_FALSE(pDialog->groupBoxDataLocation->isEnabled());
  delete pDialog;  // remembers the fields, cancelled or not
  EXPECT_TRUE(GetSettingValue(kWpGroup, "Manual Data Location").toBool());
  EXPECT_EQ(GetSettingValue(kWpGroup, "Address").toString(), "20000010");

  CWatchpointDialog Again;
  EXPECT_TRUE(Again.radioButtonManual->isChecked());
  EXPECT_FALSE(Again.checkBoxIgnoreValue->isChecked());
  EXPECT_EQ(Again.comboBoxValueMask->currentText(), "FF00");
  // A record shown: the expression form for a symbol, its width and access.
  Again.SetWatchpoint(BREAK_BuildWatchpoint("g_Pass", BP_STATE_ON, AT_WRITE_ONLY, AW_WORD, 0, ~0ull));
  EXPECT_TRUE(Again.radioButtonExpression->isChecked());
  EXPECT_EQ(Again.comboBoxExpression->currentText(), "g_Pass");
  EXPECT_EQ(Again.comboBoxAccessType->currentText(), "Write");
  EXPECT_EQ(Again.comboBoxAccessSize->currentText(), "4 Bytes");
}

TEST_F(BreakpointDialogsTest, TracepointDialogLocationsAndButtons) {
  CTracepointDialog Dialog;
  Dialog.lineEditLocation->setText(QStringLiteral("0x100"));
  Dialog.radioButtonStop->setChecked(true);
  TP_RECORD t = Dialog.GetTracepoint();
  EXPECT_EQ(t.Tp.Addr, 0x100u);
  EXPECT_EQ(t.Tp.Op, TP_OP_STOP_TRACE);
  EXPECT_EQ(t.Tp.Set, BP_STATE_OFF);
  EXPECT_FALSE(t.SrcLoc.IsValid());
  // A source line without code (the file's opening comment) has no address.
  Dialog.lineEditLocation->setText(QStringLiteral("condhalts.c:2"));
  EXPECT_EQ(Dialog.GetTracepoint().Tp.Addr, ~0ull);
  Dialog.lineEditLocation->setText(QStringLiteral("Traced"));
  EXPECT_EQ(Dialog.GetTracepoint().Tp.Addr, EXPR_Evaluate("Traced").GetAddress() & ~1ull);
  // Only OK accepts.
  Dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(Dialog.result(), QDialog::Rejected);
  Dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);
}

}  // namespace
