// The probe settings dialog as Tools > Trilo Settings opens it in the running program:
// the summaries, the commands of the changed groups with their echo, Save to Project,
// and the project that opens again with the saved settings.

#include "CommandFixture.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

#include <QTemporaryDir>

#include "../gui/GuiTestUtil.h"
#include "base/SettingsStore.h"
#include "dialogs/connection/DeviceSelectionDialog.h"
#include "dialogs/connection/TargetInterfaceDialog.h"
#include "dialogs/connection/TriloSettingsDialog.h"
#include "expr/UnwindRegTable.h"
#include "gui/Dialog.h"
#include "project/Project.h"
#include "target/ConnectionConfig.h"
#include "target/CorePluginHost.h"

namespace {

using namespace CommandTest;
using MainWindowTesting::IsInsideScreen;
using MainWindowTesting::MoveNearScreenCorner;

constexpr int ID_FILE_OPEN = 2;

// Runs a function on the modal dialog of the class once it is shown.
template <typename T>
void WhenShown(std::function<void(T*)> Fn, int Tries = 400) {
  QTimer::singleShot(10, [Fn, Tries] {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (d != nullptr && d->isVisible()) {
      Fn(d);
    } else if (Tries > 0) {
      WhenShown<T>(Fn, Tries - 1);
    }
  });
}

class ProbeSettingsDialogTest : public CommandFixture {
protected:
  // Opens the dialog from its menu entry; Fn acts on it while it is shown. The console
  // lines that the dialog's commands echoed.
  QStringList OpenFromMenu(std::function<void(CTriloSettingsDialog*)> Fn) {
    m_pMain->GetConsoleWindow()->Clear();
    WhenShown<CTriloSettingsDialog>(Fn);
    QAction* pAction = Action("actionToolsTriloSettings");
    EXPECT_NE(pAction, nullptr);
    EXPECT_TRUE(pAction->isEnabled());
    pAction->trigger();
    return ConsoleLines();
  }
  static QString Summary(CTriloSettingsDialog* d, const char* sName) {
    return d->findChild<QLineEdit*>(QLatin1String(sName))->text();
  }
  static void Click(CTriloSettingsDialog* d, QDialogButtonBox::StandardButton Button) {
    d->findChild<QDialogButtonBox*>("buttonBox")->button(Button)->click();
  }
  // Picks a device and endianness in the device selection that the "..." button opens.
  static void ChooseDevice(CTriloSettingsDialog* d, const char* sDevice, int Endian) {
    WhenShown<CDeviceSelectionDialog>([sDevice, Endian](CDeviceSelectionDialog* s) {
      s->SelectDeviceByName(QLatin1String(sDevice));
      s->findChild<QComboBox*>("comboBoxEndian")->setCurrentIndex(Endian);
      s->accept();
    });
    d->findChild<QToolButton*>("buttonSelectDevice")->click();
  }
  static void ChooseTargetInterface(CTriloSettingsDialog* d, std::function<void(CTargetInterfaceDialog*)> Fn) {
    WhenShown<CTargetInterfaceDialog>([Fn](CTargetInterfaceDialog* t) {
      Fn(t);
      t->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    d->findChild<QToolButton*>("buttonSelectTargetIF")->click();
  }
  static std::string Commands(const QStringList& aLines) {
    return aLines.filter(QRegularExpression("^(Project|Target)\\.")).join('|').toStdString();
  }
};

TEST_F(ProbeSettingsDialogTest, PerformsOnlyTheChangedGroupsEchoed) {
  // Unchanged: nothing is performed, and the command completes with 0.
  bool IsInfoShown = true;
  QString sDevice, sInterface, sHost;
  QStringList aLines = OpenFromMenu([&](CTriloSettingsDialog* d) {
    IsInfoShown = d->findChild<QGroupBox*>("frameTriloInfo")->isVisible();
    sDevice = Summary(d, "editBoxTargetDevice");
    sInterface = Summary(d, "editBoxTargetInterface");
    sHost = Summary(d, "editBoxHostInterface");
    Click(d, QDialogButtonBox::Ok);
  });
  EXPECT_FALSE(IsInfoShown);
  EXPECT_EQ(sInterface.toStdString(), "JTAG: auto speed");
  EXPECT_EQ(sHost, "USB");
  EXPECT_EQ(Commands(aLines), "");
  EXPECT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName("Tools.TriloSettings")), 0);

  // A device in big endian: the device group alone.
  aLines = OpenFromMenu([&](CTriloSettingsDialog* d) {
    ChooseDevice(d, "STM32F407VG", 1);
    sDevice = Summary(d, "editBoxTargetDevice");
    Click(d, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(sDevice, "STM32F407VG, Big Endian");
  EXPECT_EQ(Commands(aLines), "Project.SetDevice (\"STM32F407VG\");|Target.SetEndianess (1);");
  EXPECT_EQ(CTriloSettingsDialog::GetRememberedCore(), static_cast<I32>(VEZOVUZE_CORE_CORTEX_M4));
  const DEV_CONFIG& Config = CDevice::GetInstance()->GetConfig();
  EXPECT_STREQ(Config.acDeviceName, "STM32F407VG");
  EXPECT_EQ(Config.Endian, 1);

  // Back to little endian issues its command too.
  aLines = OpenFromMenu([&](CTriloSettingsDialog* d) {
    ChooseDevice(d, "STM32F407VG", 0);
    Click(d, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(Commands(aLines), "Project.SetDevice (\"STM32F407VG\");|Target.SetEndianess (0);");
  EXPECT_EQ(Config.Endian, 0);

  // The target interface with a scan chain, then without: the group's commands each time.
  aLines = OpenFromMenu([&](CTriloSettingsDialog* d) {
    ChooseTargetInterface(d, [](CTargetInterfaceDialog* t) {
      t->findChild<QComboBox*>("comboBoxTargetIF")->setCurrentText("JTAG");
      t->findChild<QRadioButton*>("radioButtonSpeedManual")->click();
      t->findChild<QComboBox*>("comboBoxSpeed")->setCurrentText("4 MHz");
      t->findChild<QGroupBox*>("groupBoxMultipleTargets")->setChecked(true);
      t->findChild<QComboBox*>("comboBoxDRPre")->setCurrentIndex(1);
    });
    sInterface = Summary(d, "editBoxTargetInterface");
    Click(d, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(sInterface, "JTAG: 4 MHz, DRPre=1, IRPRE=4");
  EXPECT_EQ(Commands(aLines),
            "Project.SetTargetIF (\"JTAG\");|Project.SetTIFSpeed (\"4 MHz\");|Project.SetJTAGConfig (1, 4);");
  EXPECT_EQ(Config.TargetIF, 0);
  EXPECT_EQ(Config.Speed, 4000000u);
  EXPECT_EQ(Config.MultipleTargets, 1);
  aLines = OpenFromMenu([&](CTriloSettingsDialog* d) {
    ChooseTargetInterface(
        d, [](CTargetInterfaceDialog* t) { t->findChild<QGroupBox*>("groupBoxMultipleTargets")->setChecked(false); });
    Click(d, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(Commands(aLines),
            "Project.SetTargetIF (\"JTAG\");|Project.SetTIFSpeed (\"4 MHz\");|Project.SetJTAGConfig (0, 0);");
  EXPECT_EQ(Config.MultipleTargets, 0);

  // Cancel and Escape after an accepted sub-dialog perform nothing.
  for (bool IsEscape : {false, true}) {
    aLines = OpenFromMenu([&](CTriloSettingsDialog* d) {
      ChooseDevice(d, "LM3S6965", 0);
      if (IsEscape) {
        QTest::keyClick(d, Qt::Key_Escape);
      } else {
        Click(d, QDialogButtonBox::Cancel);
      }
    });
    EXPECT_EQ(Commands(aLines), "");
    EXPECT_STREQ(Config.acDeviceName, "STM32F407VG");
    EXPECT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName("Tools.TriloSettings")), 0);
  }
}

TEST_F(ProbeSettingsDialogTest, SaveToProjectWritesTheCommandsAndTheProjectReopensWithThem) {
  const QString sProject = m_Dir.filePath(QStringLiteral("Probe.tdebug"));
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write("void OnProjectLoad (void) {\n  //\n  // Dialog-generated settings\n  //\n"
               "  Project.SetDevice (\"LM3S6965\");\n  //\n  // User settings\n  //\n}\n");
  }
  QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
  ACTION_Perform(ID_FILE_OPEN, sProject);
  ASSERT_TRUE(Opened.wait(10000));
  Settle();

  const QStringList aLines = OpenFromMenu([&](CTriloSettingsDialog* d) {
    ChooseDevice(d, "FE310-G000", 0);
    ChooseTargetInterface(d, [](CTargetInterfaceDialog* t) {
      t->findChild<QRadioButton*>("radioButtonSpeedManual")->click();
      t->findChild<QComboBox*>("comboBoxSpeed")->setCurrentText("2 MHz");
    });
    Click(d, QDialogButtonBox::Save);
  });
  // Saving closes the dialog as OK does: the changed groups are performed.
  EXPECT_EQ(Commands(aLines), "Project.SetDevice (\"FE310-G000\");|Project.SetTargetIF (\"JTAG\");|"
                              "Project.SetTIFSpeed (\"2 MHz\");");
  QFile File(sProject);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString sText = QString::fromUtf8(File.readAll());
  File.close();
  EXPECT_TRUE(sText.contains("Project.SetDevice (\"FE310-G000\");")) << sText.toStdString();
  EXPECT_FALSE(sText.contains("LM3S6965")) << sText.toStdString();
  EXPECT_TRUE(sText.contains("Project.SetHostIF (\"USB\", \"\");")) << sText.toStdString();
  EXPECT_TRUE(sText.contains("Project.SetTIFSpeed (\"2 MHz\");")) << sText.toStdString();

  // Opened again, from the default configuration, the project sets what was saved.
  CProject::GetInstance()->Close();
  Settle();
  CDevice::GetInstance()->ResetConfigToDefault();
  ACTION_Perform(ID_FILE_OPEN, sProject);
  ASSERT_TRUE(Opened.wait(10000));
  Settle();
  const DEV_CONFIG& Config = CDevice::GetInstance()->GetConfig();
  EXPECT_STREQ(Config.acDeviceName, "FE310-G000");
  EXPECT_EQ(Config.Speed, 2000000u);
  EXPECT_EQ(Config.TargetIF, 0);
}

// Connected: the probe facts show, device and host interface are locked, and the
// target interface dialog offers only the speed.
TEST_F(ProbeSettingsDialogTest, ConnectedShowsTheProbeAndLocksTheConnection) {
  ASSERT_TRUE(Connect());
  QString sModel, sSerial, sInfoText;
  bool IsInterfaceEnabled = true;
  OpenFromMenu([&](CTriloSettingsDialog* d) {
    sModel = d->findChild<QLabel*>("labelModel")->text();
    sSerial = d->findChild<QLabel*>("labelSerialNo")->text();
    MainWindowTesting::AnswerNextBox(QDialogButtonBox::Ok, &sInfoText);
    d->findChild<QToolButton*>("buttonSelectDevice")->click();
    WhenShown<CTargetInterfaceDialog>([&](CTargetInterfaceDialog* t) {
      IsInterfaceEnabled = t->findChild<QGroupBox*>("groupBoxTargetIF")->isEnabled();
      t->reject();
    });
    d->findChild<QToolButton*>("buttonSelectTargetIF")->click();
    Click(d, QDialogButtonBox::Cancel);
  });
  EXPECT_TRUE(sModel.startsWith("Tavro Emulated Probe")) << sModel.toStdString();
  EXPECT_EQ(sSerial, QString::number(VEZOVUZE_EMU_SERIAL_NO));
  EXPECT_TRUE(sInfoText.contains("This setting cannot be edited while debugging")) << sInfoText.toStdString();
  EXPECT_FALSE(IsInterfaceEnabled);
}

// A chosen device whose core support library is not where it belongs: the user is asked
// for it with the file selection dialog, which offers the path accepted last time. Cancel
// leaves no library loaded (nor the unwinding table of the one before); Ok loads the
// library chosen.
TEST_F(ProbeSettingsDialogTest, AMissingCoreLibraryIsAskedForWithTheFileSelectionDialog) {
  OpenFromMenu([](CTriloSettingsDialog* d) {
    ChooseDevice(d, "LM3S6965", 0);
    Click(d, QDialogButtonBox::Ok);
  });
  ASSERT_TRUE(COREHOST_IsLoaded());
  ASSERT_GT(CORE_GetRegTableColumns(), 0u);
  ASSERT_NE(CORE_GetFrameRegSet(), nullptr);
  QTemporaryDir Empty;
  ASSERT_TRUE(Empty.isValid());
  COREHOST_SetPluginsDir(Empty.path());

  struct SEEN {
    QString sTitle;
    QString sText;
    QString sPath;
    bool HasIcon = false;
  };
  // Chooses the device in the probe settings and answers the question for its library.
  auto Choose = [this](const char* sDevice, const QString& sRemembered, QDialogButtonBox::StandardButton Answer) {
    SetSettingValue({QStringLiteral("AppData"), QStringLiteral("FileSelectionDialog")},
                    QStringLiteral("LastInputFilePath"), sRemembered);
    SEEN Seen;
    GuiTest::OnModal<CFileSelectionDialog>(
        [&Seen, Answer](CFileSelectionDialog* pDialog) {
          Seen.sTitle = pDialog->windowTitle();
          Seen.sText = pDialog->GetLabel()->text();
          Seen.sPath = pDialog->GetFilePath();
          Seen.HasIcon = !pDialog->windowIcon().isNull();
          pDialog->findChild<QDialogButtonBox*>()->button(Answer)->click();
        },
        m_pMain);
    OpenFromMenu([sDevice](CTriloSettingsDialog* d) {
      ChooseDevice(d, sDevice, 0);
      Click(d, QDialogButtonBox::Ok);
    });
    return Seen;
  };
  const QString sText = QStringLiteral(
      "Tavro could not locate the target core support plugin for the selected device.\n"
      "Please specify the file location manually.");
  const QString sPlugins = TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins/Core/");

  const SEEN Cancelled = Choose("FE310-G000", sPlugins + QStringLiteral("CoralinRISCV.so"), QDialogButtonBox::Cancel);
  EXPECT_EQ(Cancelled.sTitle, QStringLiteral("Project Warning"));
  EXPECT_EQ(Cancelled.sText, sText);
  EXPECT_EQ(Cancelled.sPath, sPlugins + QStringLiteral("CoralinRISCV.so"));
  EXPECT_TRUE(Cancelled.HasIcon);
  EXPECT_FALSE(COREHOST_IsLoaded());
  EXPECT_EQ(CORE_GetRegTableColumns(), 0u);
  EXPECT_EQ(CORE_GetFrameRegSet(), nullptr);

  const SEEN Accepted = Choose("STM32F103C8", sPlugins + QStringLiteral("CoralinARM.so"), QDialogButtonBox::Ok);
  EXPECT_EQ(Accepted.sPath, sPlugins + QStringLiteral("CoralinARM.so"));
  EXPECT_TRUE(COREHOST_IsLoaded());
  EXPECT_EQ(QString::fromUtf8(COREHOST_GetPluginPath()), sPlugins + QStringLiteral("CoralinARM.so"));
  EXPECT_GT(CORE_GetRegTableColumns(), 0u);
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
}

// With the main window's centre near a corner of the screen, the probe settings dialog
// and the target interface dialog it opens, each centred on the window below it, open
// inside the screen.
TEST_F(ProbeSettingsDialogTest, DialogsCentredNearTheScreensCornerOpenInsideIt) {
  const QRect Before = m_pMain->geometry();
  const QRect Screen = MoveNearScreenCorner(m_pMain);
  QRect Probe, Target;
  OpenFromMenu([&](CTriloSettingsDialog* d) {
    Probe = d->frameGeometry();
    WhenShown<CTargetInterfaceDialog>([&](CTargetInterfaceDialog* t) {
      Target = t->frameGeometry();
      t->reject();
    });
    d->findChild<QToolButton*>("buttonSelectTargetIF")->click();
    Click(d, QDialogButtonBox::Cancel);
  });
  m_pMain->setGeometry(Before);
  ASSERT_TRUE(Probe.isValid() && Target.isValid());
  EXPECT_TRUE(IsInsideScreen(Probe, Screen)) << Probe.x() << "," << Probe.y() << " " << Probe.width() << "x" << Probe.height();
  EXPECT_TRUE(IsInsideScreen(Target, Screen)) << Target.x() << "," << Target.y() << " " << Target.width() << "x"
                                       << Target.height();
}

}  // namespace
