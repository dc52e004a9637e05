// Return in the dialogs of the main window as the program builds it: typed after a path in
// the Output File of the File > Export dialogs it presses OK and exports, and in every
// dialog with an OK button OK is the button that Return presses from a text field.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "base/SysVars.h"
#include "dialogs/connection/HostInterfaceDialog.h"
#include "dialogs/connection/TargetInterfaceDialog.h"
#include "gui/FilterBar.h"
#include "gui/InputDialog.h"
#include "terminal/SemihostSettingsDialog.h"
#include "views/breakpoints/BreakpointDialog.h"
#include "views/breakpoints/TracepointDialog.h"
#include "views/breakpoints/WatchpointDialog.h"
#include "views/disassembly/DisassemblyExportDialog.h"
#include "views/memory/GenericMemoryDialog.h"
#include "views/memory/MemMapConfigDialog.h"
#include "views/profile/CodeProfileFilterDialog.h"
#include "views/registers/RegisterFilterDialog.h"
#include "views/registers/RegisterSelectionDialog.h"
#include "views/trace/InstrTraceExport.h"
#include "views/trace/TraceSettingsDialog.h"

namespace MainWindowTesting {
namespace {

class DialogKeysTest : public SessionTest {
 protected:
  void TearDown() override {
    SYSVAR_ResetToDefault(VAR_TRACE_SOURCE);
    SessionTest::TearDown();
  }
};

// The demo halted at main, its trace recorded: each dialog, opened from its menu entry,
// takes a path typed into Output File and Return, closes accepted and writes the file.
TEST_F(DialogKeysTest, ReturnInOutputFilePressesOkAndExports) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);  // the trace buffer
  Action("actionWindowShowInstTrace")->trigger();
  Action("actionWindowShowCodeProfile")->trigger();
  ASSERT_TRUE(SelectTarget(false) && StartSession());
  Settle();
  m_pMain->UpdateActions();
  const struct {
    const char* sAction;
    const char* sTitle;
    const char* sFile;
  } aDialogs[] = {
      {"actionFileExportInstTrace", "Export Instruction Trace Data", "trace.csv"},
      {"actionFileExportDasm", "Export Disassembly Data", "disassembly.txt"},
      {"actionFileExportCodeProfile", "Export Code Profile Data", "profile.txt"},
  };
  for (const auto& d : aDialogs) {
    SCOPED_TRACE(d.sAction);
    const QString sPath = m_Dir.filePath(QLatin1String(d.sFile));
    QString sTitle;
    bool IsClosedByReturn = false;
    GuiTest::OnModal<QDialog>([&](QDialog* pDialog) {
      sTitle = pDialog->windowTitle();
      auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("editBoxFile"));
      auto* pBox = pDialog->findChild<QDialogButtonBox*>();
      QPushButton* pOk = pBox ? pBox->button(QDialogButtonBox::Ok) : nullptr;
      if (pEdit == nullptr || pOk == nullptr) {
        ADD_FAILURE() << "no Output File or OK";
        pDialog->reject();
        return;
      }
      pEdit->setFocus();
      pEdit->clear();
      QTest::keyClicks(pEdit, sPath);
      // OK follows what the dialog checks of the path.
      PumpUntil([&] { return pOk->isEnabled(); }, 5000);
      QTest::keyClick(pEdit, Qt::Key_Return);
      IsClosedByReturn = PumpUntil([&] { return !pDialog->isVisible(); }, 2000);
      if (!IsClosedByReturn) pDialog->reject();
    });
    ASSERT_TRUE(Action(d.sAction)->isEnabled());
    Action(d.sAction)->trigger();
    EXPECT_EQ(sTitle, QLatin1String(d.sTitle));
    EXPECT_TRUE(IsClosedByReturn);
    EXPECT_TRUE(PumpUntil([&] { return QFileInfo(sPath).size() > 0; }, 10000)) << ConsoleText().toStdString();
  }
}

// Each dialog with an OK button and a field to type in, shown over the main window with a
// program open: with the focus in its first text field, box or number field, OK is the
// default button, the one that Return presses. (Trilo Settings has no such field: its
// summaries take no focus, which stays on Cancel.)
TEST_F(DialogKeysTest, OkIsTheDefaultButtonOfEveryDialogThatHasOne) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  QWidget* p = m_pMain;
  const std::pair<const char*, std::function<QDialog*()>> aDialogs[] = {
      {"Input", [p] { return new CInputDialog(p); }},
      {"Set Filter", [p] { return new CFilterHeaderDialog(p); }},
      {"Semihosting Settings", [p] { return new CSemihostSettingsDialog(p); }},
      {"Trace Timing", [p] { return new CTraceTimingDialog(p); }},
      {"Trace File", [p] { return new CTraceFileDialog(p); }},
      {"Trace Settings", [p] { return new CTraceSettingsDialog(p); }},
      {"Export Instruction Trace Data", [p] { return new CInstTraceExportDialog(p); }},
      {"Set Data Breakpoint", [p] { return new CWatchpointDialog(p); }},
      {"Set Tracepoint", [p] { return new CTracepointDialog(p); }},
      {"Breakpoint Properties", [p] { return new CBreakpointDialog(p); }},
      {"Export Disassembly Data", [p] { return new CDisassemblyExportDialog(p); }},
      {"Exclude", [p] { return new CCodeProfileFilterDialog(p); }},
      {"Select Registers", [p] { return new CRegisterSelectionDialog(p); }},
      {"Display Registers", [p] { return new CRegisterFilterDialog(p); }},
      {"Memory Data", [p] { return new CGenericMemoryDialog(p); }},
      {"Edit Memory Regions", [p] { return new CMemMapConfigDialog(p); }},
      {"Target Interface Settings", [p] { return new CTargetInterfaceDialog(p); }},
      {"Host Interface Settings", [p] { return new CHostInterfaceDialog(p); }},
  };
  for (const auto& [sName, Make] : aDialogs) {
    SCOPED_TRACE(sName);
    const std::unique_ptr<QDialog> pDialog(Make());
    pDialog->show();
    PumpUntil([&] { return pDialog->isVisible(); }, 2000);
    QWidget* pField = nullptr;
    for (QWidget* w : pDialog->findChildren<QWidget*>()) {
      const bool IsField = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
      if (IsField && w->isVisible() && w->isEnabled() && pField == nullptr) pField = w;
    }
    if (pField != nullptr) {
      pField->setFocus();
      PumpUntil([&] { return pField->hasFocus() || pField->isAncestorOf(QApplication::focusWidget()); }, 2000);
    }
    auto* pBox = pDialog->findChild<QDialogButtonBox*>();
    QPushButton* pOk = pBox ? pBox->button(QDialogButtonBox::Ok) : nullptr;
    ASSERT_NE(pOk, nullptr);
    QStringList aDefaults;
    for (QPushButton* b : pDialog->findChildren<QPushButton*>()) {
      if (b->isDefault()) aDefaults << b->text();
    }
    EXPECT_EQ(aDefaults, QStringList{pOk->text()});
    pDialog->hide();
  }
}

}  // namespace
}  // namespace MainWindowTesting
