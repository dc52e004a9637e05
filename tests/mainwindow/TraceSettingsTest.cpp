// Tools.TraceSettings in the main window as the program builds it: the dialog opens,
// OK performs only the changed settings' commands (echoed in the console), Save to
// Project writes the non-default ones into the project file; the Trace Timing and
// Trace File dialogs' rules and commands.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "views/trace/TraceSettingsDialog.h"

namespace MainWindowTesting {
namespace {

class TraceSettingsTest : public SessionTest {
 protected:
  void TearDown() override {
    for (int i : {VAR_TRACE_SOURCE, VAR_SWO_CPU_SPEED, VAR_SWO_SPEED, VAR_TRACE_MAX_INST_CNT, VAR_TRACE_PORT_WIDTH, VAR_TRACE_OVERRIDE_TIMINGS,
                  VAR_TRACE_PORT_DELAY_0, VAR_TRACE_PORT_DELAY_1, VAR_TRACE_PORT_DELAY_2, VAR_TRACE_PORT_DELAY_3,
                  VAR_TRACE_FILE_ENABLED, VAR_TRACE_FILE_PATH, VAR_TRACE_FILE_MAX_SIZE, VAR_TRACE_FILE_KEEP_START,
                  VAR_TRACE_TIMESTAMPS_ENABLED, VAR_TRACE_CORE_CLOCK}) {
      SYSVAR_ResetToDefault(i);
    }
    SessionTest::TearDown();
  }
  // Opens the dialog through its menu entry and hands it to Edit once it shows.
  void RunDialog(const std::function<void(CTraceSettingsDialog*)>& Edit) {
    bool IsDone = false;
    GuiTest::OnModal<CTraceSettingsDialog>([&](CTraceSettingsDialog* p) {
      Edit(p);
      IsDone = true;
    });
    Action("actionToolsTraceSettings")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return IsDone; }));
  }
  static void Click(QDialog* p, QDialogButtonBox::StandardButton Button) {
    p->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(Button)->click();
  }
  // The console lines of the trace commands.
  QStringList TraceCommands() {
    QStringList a;
    for (const QString& s : ConsoleLines()) {
      if (s.contains(QLatin1String("Project.SetTrace")) || s.contains(QLatin1String("Edit.SysVar")) ||
          s.contains(QLatin1String("Project.ConfigSWO"))) {
        a << s.trimmed();
      }
    }
    return a;
  }
};

TEST_F(TraceSettingsTest, OkPerformsOnlyTheChangedSettings) {
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 1, false);  // Trace Pins
  m_pMain->GetConsoleWindow()->Clear();
  RunDialog([](CTraceSettingsDialog* p) {
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Trace Settings"));
    EXPECT_EQ(p->findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"))->currentText(),
              QStringLiteral("Trace Pins"));
    p->findChild<QLineEdit*>(QStringLiteral("editBoxMaxInstCnt"))->setText(QStringLiteral("4M"));
    Click(p, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(TraceCommands(), QStringList{QStringLiteral("Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 4000000);")});
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT]), 4000000u);
  // Nothing changed: nothing performed. The count shows scaled.
  m_pMain->GetConsoleWindow()->Clear();
  RunDialog([](CTraceSettingsDialog* p) {
    EXPECT_EQ(p->findChild<QLineEdit*>(QStringLiteral("editBoxMaxInstCnt"))->text(), QStringLiteral("4M"));
    Click(p, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(TraceCommands(), QStringList());
  // Another source: the single source command.
  RunDialog([](CTraceSettingsDialog* p) {
    p->findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"))->setCurrentIndex(2);
    Click(p, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(TraceCommands(), QStringList{QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");")});
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]), 2u);
  // Cancel changes nothing.
  RunDialog([](CTraceSettingsDialog* p) {
    p->findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"))->setCurrentIndex(0);
    Click(p, QDialogButtonBox::Cancel);
  });
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]), 2u);
}

// The dialog is 1.333 times the SWO page's height tall (at least as tall as its layout
// needs) at every opening.
TEST_F(TraceSettingsTest, TheDialogKeepsItsHeightFromOneOpeningToTheNext) {
  std::vector<int> aHeights;
  for (int i = 0; i < 3; i++) {
    RunDialog([&](CTraceSettingsDialog* p) {
      const QWidget* pSwo = p->findChild<QWidget*>(QStringLiteral("pageSWO"));
      ASSERT_NE(pSwo, nullptr);
      const int Expected = std::max(p->minimumSizeHint().height(), static_cast<int>(pSwo->sizeHint().height() * 1.333));
      EXPECT_EQ(p->height(), Expected);
      aHeights.push_back(p->height());
      Click(p, QDialogButtonBox::Cancel);
    });
  }
  EXPECT_EQ(aHeights, std::vector<int>(3, aHeights.front()));
}

TEST_F(TraceSettingsTest, SaveToProjectWritesTheNonDefaultSettings) {
  const QString sProject = WriteProject(DemoProgram());
  ASSERT_TRUE(OpenProject(sProject));
  RunDialog([](CTraceSettingsDialog* p) {
    p->findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"))->setCurrentIndex(1);
    p->findChild<QLineEdit*>(QStringLiteral("editBoxMaxInstCnt"))->setText(QStringLiteral("1,200"));
    Click(p, QDialogButtonBox::Save);
  });
  QFile File(sProject);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString sText = QString::fromUtf8(File.readAll());
  EXPECT_TRUE(sText.contains(QStringLiteral("Project.SetTraceSource (\"Trace Pins\");"))) << sText.toStdString();
  EXPECT_TRUE(sText.contains(QStringLiteral("Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 1200);"))) << sText.toStdString();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT]), 1200u);  // applied as well
}

// Every Save to Project replaces the trace file's line; once the file is turned off the
// line goes, so that the file stays off at the next load.
TEST_F(TraceSettingsTest, SaveToProjectKeepsOneTraceFileLineAndNoneOnceTheFileIsOff) {
  const QString sProject = WriteProject(DemoProgram());
  ASSERT_TRUE(OpenProject(sProject));
  const QString sTraceFile = QFileInfo(sProject).absolutePath() + QStringLiteral("/trace.bin");
  auto SaveWithTraceFile = [&](bool IsEnabled) {
    RunDialog([&](CTraceSettingsDialog* p) {
      p->findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"))->setCurrentIndex(1);
      GuiTest::OnModal<CTraceFileDialog>([&](CTraceFileDialog* pFile) {
        auto* pEnable = pFile->findChild<QCheckBox*>(QStringLiteral("checkBoxTraceFileEnabled"));
        if (pEnable->isChecked() != IsEnabled) pEnable->click();
        if (IsEnabled) pFile->findChild<QLineEdit*>(QStringLiteral("editBoxFilePath"))->setText(sTraceFile);
        Click(pFile, QDialogButtonBox::Ok);
      });
      p->findChild<QToolButton*>(QStringLiteral("buttonTraceFile"))->click();
      Click(p, QDialogButtonBox::Save);
    });
  };
  auto TraceFileLines = [&] {
    QFile File(sProject);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    QStringList a;
    for (const QString& s : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
      if (s.contains(QLatin1String("Project.SetTraceFile"))) a << s.trimmed();
    }
    return a;
  };
  SaveWithTraceFile(true);
  SaveWithTraceFile(true);
  EXPECT_EQ(TraceFileLines(),
            QStringList{QStringLiteral("Project.SetTraceFile (\"%1\", 4000000000, 1);").arg(sTraceFile)});
  SaveWithTraceFile(false);
  EXPECT_EQ(TraceFileLines(), QStringList());
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_FILE_ENABLED]), 0u);
}

// The SWO page's CPU Frequency shows the decimal block separator that the preference
// chooses, and changes it while the dialog is open when the preference changes.
TEST_F(TraceSettingsTest, CpuFrequencyFollowsTheDecimalBlockSeparator) {
  CDeviceLog Log;
  ASSERT_TRUE(ConnectToEmulatedTarget(Log)) << Log.m_aTexts.join('|').toStdString();
  ASSERT_NE(CDevice::GetInstance()->GetCapability(DEVICE_CAP_SWO), 0);
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 3, false);  // SWO
  SYSVAR_SetValue(&SysVarTable[VAR_SWO_CPU_SPEED], 72000000, false);
  Type(QStringLiteral("Edit.Preference (PREF_DEC_BLOCK_SEPARATOR, 4);"));
  QStringList aTexts;
  RunDialog([&](CTraceSettingsDialog* p) {
    auto* pBox = p->findChild<QSpinBox*>(QStringLiteral("spinBoxCpuClockSWO"));
    aTexts << pBox->text();
    m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Edit.Preference (PREF_DEC_BLOCK_SEPARATOR, 5);"));
    aTexts << pBox->text();
    Click(p, QDialogButtonBox::Cancel);
  });
  EXPECT_EQ(aTexts, (QStringList{QStringLiteral("72:000:000"), QStringLiteral("72_000_000")}));
  Type(QStringLiteral("Edit.Preference (PREF_DEC_BLOCK_SEPARATOR, %1);")
           .arg(SYSVAR_GetDefaultValue(&SysVarTable[PREF_DEC_BLOCK_SEPARATOR])));
}

// Every opening shows the SWO speed the project set: offline, where the device lists no
// speeds, as the number in the box, and connected as the listed speed, whatever was
// picked in an opening that was cancelled. OK without a change performs nothing.
TEST_F(TraceSettingsTest, TheSWOFrequencyShowsTheProjectsSpeedAtEveryOpening) {
  auto* pConsole = m_pMain->GetConsoleWindow();
  Type(QStringLiteral("Project.SetTraceSource (\"SWO\");"));
  Type(QStringLiteral("Project.ConfigSWO (\"2 MHz\", \"72 MHz\");"));
  ASSERT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_SWO_SPEED]), 2000000u);
  const auto SwoBox = [](CTraceSettingsDialog* p) { return p->findChild<QComboBox*>(QStringLiteral("comboBoxSWOClock")); };
  pConsole->Clear();
  RunDialog([&](CTraceSettingsDialog* p) {
    EXPECT_FALSE(p->findChild<QCheckBox*>(QStringLiteral("checkBoxAutoSelectSWOClock"))->isChecked());
    EXPECT_EQ(SwoBox(p)->currentText(), QStringLiteral("2000000"));
    Click(p, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(TraceCommands(), QStringList());

  CDeviceLog Log;
  ASSERT_TRUE(ConnectToEmulatedTarget(Log)) << Log.m_aTexts.join('|').toStdString();
  ASSERT_NE(CDevice::GetInstance()->GetCapability(DEVICE_CAP_SWO), 0);
  RunDialog([&](CTraceSettingsDialog* p) {
    ASSERT_TRUE(PumpUntil([&] { return SwoBox(p)->findText(QStringLiteral("3000000")) >= 0; }));
    EXPECT_EQ(SwoBox(p)->currentText(), QStringLiteral("2000000"));
    SwoBox(p)->setCurrentIndex(SwoBox(p)->findText(QStringLiteral("3000000")));
    Click(p, QDialogButtonBox::Cancel);
  });
  pConsole->Clear();
  RunDialog([&](CTraceSettingsDialog* p) {
    EXPECT_EQ(SwoBox(p)->currentText(), QStringLiteral("2000000"));
    Settle();  // the device's list of speeds has come
    EXPECT_EQ(SwoBox(p)->currentText(), QStringLiteral("2000000"));
    Click(p, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(TraceCommands(), QStringList());
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_SWO_SPEED]), 2000000u);
}

// A probe that reports no SWO (the LM3S6965 over JTAG) empties and disables the SWO
// fields; they stand for the project's speeds, so OK without a change performs nothing,
// in the session and offline after it.
TEST_F(TraceSettingsTest, OkWithoutAChangePerformsNothingWhereTheProbeHasNoSWO) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  Type(QStringLiteral("Project.SetTraceSource (\"SWO\");"));
  Type(QStringLiteral("Project.ConfigSWO (\"2 MHz\", \"72 MHz\");"));
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
  pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
  pDevice->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_JTAG);
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  ASSERT_EQ(pDevice->GetCapability(DEVICE_CAP_SWO), 0);
  for (bool IsConnected : {true, false}) {
    if (!IsConnected) {
      ACTION_Perform(ID_DEBUG_STOP);
      ASSERT_TRUE(PumpUntil([pDevice] { return !pDevice->IsConnected(); }));
    }
    m_pMain->GetConsoleWindow()->Clear();
    RunDialog([&](CTraceSettingsDialog* p) {
      Settle();
      EXPECT_FALSE(p->findChild<QCheckBox*>(QStringLiteral("checkBoxAutoSelectSWOClock"))->isEnabled());
      EXPECT_EQ(p->findChild<QComboBox*>(QStringLiteral("comboBoxSWOClock"))->count(), 0);
      EXPECT_EQ(p->findChild<QSpinBox*>(QStringLiteral("spinBoxCpuClockSWO"))->value(), 0);
      Click(p, QDialogButtonBox::Ok);
    });
    const QStringList aCommands = TraceCommands();
    EXPECT_TRUE(aCommands.isEmpty()) << IsConnected << " " << aCommands.join('|').toStdString();
    EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_SWO_SPEED]), 2000000u) << IsConnected;
    EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_SWO_CPU_SPEED]), 72000000u) << IsConnected;
  }
}

TEST_F(TraceSettingsTest, TimingDialogRowsDelaysAndCommand) {
  CTraceSettingsDialog Dialog(m_pMain);
  CTraceTimingDialog* p = Dialog.GetTimingDialog();
  auto* pOverride = p->findChild<QCheckBox*>(QStringLiteral("checkBoxOverrideTimings"));
  auto* pIdentical = p->findChild<QCheckBox*>(QStringLiteral("checkBoxIdenticalDelays"));
  auto Combo = [p](int i) { return p->findChild<QComboBox*>(QStringLiteral("comboBoxDelay%1").arg(i)); };
  // A delay that no item shows selects the default item.
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_PORT_DELAY_0], 2033, false);
  p->m_PortWidth = 1;
  p->show();
  EXPECT_EQ(Combo(1)->currentText(), QStringLiteral("+2.00 ns"));
  EXPECT_FALSE(p->findChild<QFrame*>(QStringLiteral("frameDelay2"))->isVisible());
  EXPECT_FALSE(pIdentical->isVisible());
  EXPECT_EQ(Combo(1)->count(), 201);
  p->hide();
  // Width 4 with identical delays: D1..D3 follow D0.
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_PORT_DELAY_0], 2000, false);
  p->m_PortWidth = 4;
  p->show();
  EXPECT_TRUE(p->findChild<QFrame*>(QStringLiteral("frameDelay4"))->isVisible());
  pOverride->click();
  ASSERT_TRUE(pIdentical->isChecked());
  Combo(1)->setCurrentText(QStringLiteral("-1.50 ns"));
  EXPECT_EQ(Combo(4)->currentText(), QStringLiteral("-1.50 ns"));
  EXPECT_EQ(p->GetCommands(TCF_CHANGED),
            QStringList{QStringLiteral("Project.SetTraceTiming (-1500, -1500, -1500, -1500);")});
  // Without the override every delay is the default.
  pOverride->click();
  EXPECT_EQ(p->GetCommands(TCF_ALL), QStringList{QStringLiteral("Project.SetTraceTiming (2000, 2000, 2000, 2000);")});
  EXPECT_EQ(p->GetCommands(TCF_CHANGED), QStringList());
  EXPECT_EQ(p->GetSummary(), QStringLiteral("Default"));
  p->hide();
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_OVERRIDE_TIMINGS], 1, false);
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_PORT_DELAY_1], static_cast<U64>(-500), false);
  p->m_PortWidth = 2;
  EXPECT_EQ(p->GetSummary(), QStringLiteral("D0 +2.00ns, D1 -0.50ns"));
  p->m_PortWidth = 1;
  EXPECT_EQ(p->GetSummary(), QStringLiteral("Delay +2.00 ns"));
}

TEST_F(TraceSettingsTest, FileDialogEnablingAndCommand) {
  CTraceSettingsDialog Dialog(m_pMain);
  CTraceFileDialog* p = Dialog.GetFileDialog();
  auto* pEnable = p->findChild<QCheckBox*>(QStringLiteral("checkBoxTraceFileEnabled"));
  auto* pPath = p->findChild<QLineEdit*>(QStringLiteral("editBoxFilePath"));
  auto* pSize = p->findChild<QLineEdit*>(QStringLiteral("editBoxMaxFileSize"));
  QPushButton* pOk = p->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  p->show();
  EXPECT_EQ(pSize->text(), QStringLiteral("4 GB"));
  EXPECT_TRUE(pOk->isEnabled());  // disabled file: always
  EXPECT_EQ(p->GetCommands(TCF_ALL), QStringList{QStringLiteral("Project.SetTraceFile (\"\", 0, 1);")});
  pEnable->click();
  EXPECT_FALSE(pOk->isEnabled());  // no path
  pPath->setText(QStringLiteral("/tmp/t, \"a\".log"));
  EXPECT_FALSE(pOk->isEnabled());  // a quote would end the command's argument
  pPath->setText(QStringLiteral("/tmp/t, a.log"));
  EXPECT_TRUE(pOk->isEnabled());
  for (const char* s : {"2.2GB", "4M"}) {
    pSize->setText(QLatin1String(s));
    EXPECT_TRUE(pOk->isEnabled()) << s;
  }
  pSize->setText(QStringLiteral("lots"));
  EXPECT_FALSE(pOk->isEnabled());
  pSize->setText(QStringLiteral("4M"));
  m_pMain->GetConsoleWindow()->Clear();
  pOk->click();
  EXPECT_EQ(SYSVAR_GetText(&SysVarTable[VAR_TRACE_FILE_PATH]), QStringLiteral("/tmp/t, a.log"));
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_FILE_MAX_SIZE]), 4000000u);
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_FILE_ENABLED]), 1u);
  EXPECT_EQ(p->GetSummary(), QStringLiteral("/tmp/t, a.log, Max. 4M, Keep Start"));
}

}  // namespace
}  // namespace MainWindowTesting
