// The new-project wizard: stored entries, pages, probe list, and the command list it
// hands over when it finishes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>

#include "CommandRecorder.h"
#include "base/SettingsStore.h"
#include "commands/ActionRegistry.h"
#include "gui/ProjectWizard.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"
#include "target/DeviceEvents.h"

namespace {

// Drives the wizard through its widgets, found by object name or button text, with its entries
// prepared in the settings store. A wizard reads the store when it is built, so a test stores
// values first, then creates the wizard, walks the pages and reads the store again once the wizard
// is gone. Finishing is asynchronous: Finish clicks the button and pumps device and Qt events
// until the Finished signal delivers the command lines. Store, plugin host and device selector are
// shared by the whole program, so the fixture resets them around each test.
const QStringList kGroups = {"AppData", "ProjectWizard"};
const char* const kKeys[] = {"Device", "PeripheralFile", "TargetInterface", "TifSpeed",
                             "HostInterface", "HostOption", "ProgramFile"};

// Removes the keys instead of storing empty values, so that a new wizard falls back to its
// defaults, such as JTAG and 1 MHz. An entry missing from kKeys would carry over into the next
// test.
void ClearStore() {
  for (const char* sKey : kKeys) RemoveSettings(JoinSettingKey(kGroups, sKey));
}

// Returns true as soon as Done holds, which is checked before the time limit, and false after
// TimeoutMs. Device events and Qt events are both run in each round, since the awaited work may
// need either; the short sleep leaves time to other threads.
bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 10000) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    DEVEVT_Drain(1000);
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  return true;
}

// Finds a child by object name and type. EXPECT is used because ASSERT cannot leave a function
// that returns a value; callers use the result directly, so the name and T must match the wizard's
// widget.
template <typename T>
T* Child(QWidget* w, const char* sName) {
  T* p = w->findChild<T*>(QLatin1String(sName));
  EXPECT_NE(p, nullptr) << sName;
  return p;
}

// Compares without the '&' of the shortcut on both sides and returns the first match, or null. The
// text is the current one, so "&Finish" is found only while the last page is shown.
QPushButton* ButtonWithText(QWidget* w, const QString& sText) {
  for (QPushButton* b : w->findChildren<QPushButton*>()) {
    if (QString(b->text()).remove('&') == QString(sText).remove('&')) return b;
  }
  return nullptr;
}

class ProjectWizard : public ::testing::Test {
protected:
  void SetUp() override {
    ClearStore();
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + "/bin/Plugins");
    COREHOST_SetProjectPluginPath(QString());
    // Unloads a core plugin left by an earlier test, so that COREHOST_IsLoaded tells what this
    // test's wizard did.
    COREHOST_Deinit();
  }
  void TearDown() override {
    // The selector of a test may refer to that test's local variables, so it must not stay
    // installed after them.
    WIZARD_SetDeviceSelector(nullptr);
    // The test's own wizards are already destroyed here, so what they stored is removed too.
    ClearStore();
  }
  // Runs the wizard from its last page to the end; the command list, or none when it
  // did not finish.
  static std::unique_ptr<QStringList> Finish(CProjectWizard& w) {
    auto pList = std::make_unique<QStringList>();
    bool IsDone = false;
    // Connected before the click, so the signal is not missed if it comes during it. The lines are
    // copied because the list belongs to the sender.
    QObject::connect(&w, &CProjectWizard::Finished, [&](QStringList& Lines) {
      *pList = Lines;
      IsDone = true;
    });
    ButtonWithText(&w, "&Finish")->click();
    // Null means that the wizard did not finish in time, which differs from finishing with an
    // empty list.
    if (!PumpUntil([&] { return IsDone; })) return nullptr;
    return pList;
  }
};

TEST_F(ProjectWizard, RestoresStoredEntries) {
  struct Case {
    const char* sKey;
    const char* sStored;  // nullptr: nothing stored
    const char* sWidget;
    int Index;  // of the combo box; -2 for a line edit
    const char* sText;
  };
  // A stored text has to match a list entry exactly: "swd" and "7 MHz" match none, which leaves
  // the box at index -1 with an empty text, not at its default.
  const Case kCases[] = {
      {"TargetInterface", nullptr, "comboBoxTargetInterface", 0, "JTAG"},
      {"TargetInterface", "SWD", "comboBoxTargetInterface", 2, "SWD"},
      {"TargetInterface", "swd", "comboBoxTargetInterface", -1, ""},
      {"TifSpeed", nullptr, "comboBoxTIFSpeed", 9, "1 MHz"},
      {"TifSpeed", "25 MHz", "comboBoxTIFSpeed", 19, "25 MHz"},
      {"TifSpeed", "7 MHz", "comboBoxTIFSpeed", -1, ""},
      {"HostInterface", nullptr, "comboBoxHostInterface", 0, "USB"},
      {"HostInterface", "IP", "comboBoxHostInterface", 1, "IP"},
      {"Device", "STM32F407VG", "editBoxTargetDevice", -2, "STM32F407VG"},
      {"ProgramFile", "/w/app.elf", "editBoxProgramFile", -2, "/w/app.elf"},
  };
  // Each case needs a new wizard, and clearing first also drops what the wizard of the previous
  // case stored.
  for (const Case& c : kCases) {
    ClearStore();
    if (c.sStored) SetSettingValue(kGroups, c.sKey, QString::fromLatin1(c.sStored));
    CProjectWizard w;
    // -1 is a real result here, QComboBox's index for no selection, so line edits are marked with
    // -2.
    if (c.Index == -2) {
      EXPECT_EQ(Child<QLineEdit>(&w, c.sWidget)->text(), c.sText) << c.sKey;
      continue;
    }
    auto* pBox = Child<QComboBox>(&w, c.sWidget);
    EXPECT_EQ(pBox->currentIndex(), c.Index) << c.sKey << " " << (c.sStored ? c.sStored : "-");
    EXPECT_EQ(pBox->currentText(), c.sText) << c.sKey;
  }
  // The speed can still be typed when the stored one is not in the list.
  ClearStore();
  SetSettingValue(kGroups, "TifSpeed", "7 MHz");
  CProjectWizard w;
  auto* pSpeed = Child<QComboBox>(&w, "comboBoxTIFSpeed");
  EXPECT_TRUE(pSpeed->isEditable());
  pSpeed->setEditText("7 MHz");
  EXPECT_EQ(pSpeed->currentText(), "7 MHz");
}

TEST_F(ProjectWizard, PagesTitlesAndNextWithoutDevice) {
  CProjectWizard w;
  w.show();
  auto* pNext = ButtonWithText(&w, "&Next >");
  ASSERT_NE(pNext, nullptr);
  auto* pBack = ButtonWithText(&w, "< &Back");
  ASSERT_NE(pBack, nullptr);
  EXPECT_EQ(Child<QLabel>(&w, "labelTitle")->text(), "Target Device");
  EXPECT_FALSE(pNext->isEnabled());
  EXPECT_FALSE(pBack->isEnabled());
  // A click on a disabled button does nothing, so the wizard stays on page 0.
  pNext->click();
  EXPECT_EQ(Child<QStackedWidget>(&w, "stackedWidget")->currentIndex(), 0);

  // The device box is read-only; the stored device stands in for a chosen one.
  Child<QLineEdit>(&w, "editBoxTargetDevice")->setText("Cortex-M3");
  // Read-only stops typing but not setText, and Next follows whether the box has a text.
  EXPECT_TRUE(pNext->isEnabled());
  pNext->click();
  EXPECT_EQ(Child<QLabel>(&w, "labelTitle")->text(), "Connection Settings");
  EXPECT_EQ(Child<QLabel>(&w, "labelSubTitle")->text(), "Choose a Target and Host Interface");
  EXPECT_TRUE(pBack->isEnabled());
  pNext->click();
  EXPECT_EQ(Child<QLabel>(&w, "labelTitle")->text(), "Program File");
  // The same button is relabelled on the last page, so pNext stays valid and changes back after
  // Back.
  EXPECT_EQ(pNext->text(), "&Finish");
  pBack->click();
  EXPECT_EQ(pNext->text(), "&Next >");
  EXPECT_EQ(Child<QStackedWidget>(&w, "stackedWidget")->currentIndex(), 1);
}

TEST_F(ProjectWizard, HostInterfaceSwitchesTheOptionLabel) {
  CProjectWizard w;
  auto* pHostIF = Child<QComboBox>(&w, "comboBoxHostInterface");
  auto* pOption = Child<QLineEdit>(&w, "editBoxHostOption");
  pOption->setText("123");
  // The store is empty, so the box starts at USB, index 0, and this is a real change. Each switch
  // replaces the option's text: "123" gives way to "localhost", and that to an empty text.
  pHostIF->setCurrentIndex(1);
  EXPECT_EQ(Child<QLabel>(&w, "labelHostOption")->text(), "IP Address");
  EXPECT_EQ(pOption->text(), "localhost");
  pHostIF->setCurrentIndex(0);
  EXPECT_EQ(Child<QLabel>(&w, "labelHostOption")->text(), "Serial No (optional)");
  EXPECT_TRUE(pOption->text().isEmpty());
}

TEST_F(ProjectWizard, ListsTheEmulatedProbeAndActivatesItsRow) {
  CProjectWizard w;
  w.show();
  auto* pUSB = Child<QTableWidget>(&w, "tableWidgetUSB");
  ASSERT_EQ(pUSB->rowCount(), 1);
  EXPECT_EQ(pUSB->item(0, 0)->text(), "Tavro Emulated Probe");
  EXPECT_EQ(pUSB->item(0, 1)->text(), QString::number(VEZOVUZE_EMU_SERIAL_NO));
  EXPECT_EQ(pUSB->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
  EXPECT_TRUE(pUSB->item(0, 0)->isSelected());
  EXPECT_EQ(Child<QTableWidget>(&w, "tableWidgetIP")->rowCount(), 0);
  EXPECT_EQ(pUSB->horizontalHeaderItem(1)->text(), "Serial No");

  auto* pHostIF = Child<QComboBox>(&w, "comboBoxHostInterface");
  // Moves away from USB first, so that the return to USB below must come from the Return key on
  // the probe's row. The option ends up empty, without the probe's serial number.
  pHostIF->setCurrentIndex(1);
  pUSB->setFocus();
  QTest::keyClick(pUSB, Qt::Key_Return);
  EXPECT_EQ(pHostIF->currentText(), "USB");
  EXPECT_TRUE(Child<QLineEdit>(&w, "editBoxHostOption")->text().isEmpty());
}

TEST_F(ProjectWizard, FinishListsTheProjectCommandsInOrder) {
  const QList<int> Ids = {ACTION_FindIdByCommandName("Project.SetDevice"), ACTION_FindIdByCommandName("Project.SetHostIF"),
                          ACTION_FindIdByCommandName("Project.SetTargetIF"),
                          ACTION_FindIdByCommandName("Project.SetTIFSpeed"),
                          ACTION_FindIdByCommandName("Project.AddSvdFile"), ACTION_FindIdByCommandName("File.Open")};
  // Watches the commands the wizard lists, to show at the end that it only wrote their lines and
  // ran none of them.
  CCommandRecorder Recorder(Ids);
  SetSettingValue(kGroups, "TargetInterface", "SWD");
  SetSettingValue(kGroups, "TifSpeed", "4 MHz");
  SetSettingValue(kGroups, "PeripheralFile", "C:\\Work\\periph.svd");
  // Holds a doubled backslash after Work; the wizard hands the path over as "C:/Work/Out/app.elf",
  // with single forward slashes.
  SetSettingValue(kGroups, "ProgramFile", "C:\\Work\\\\Out\\app.elf");
  // Starts as "-", so the empty name expected after the first click proves that the selector was
  // called.
  QString sAskedFor = "-";
  WIZARD_SetDeviceSelector([&sAskedFor](const QString& sName) {
    sAskedFor = sName;
    return WIZARD_DEVICE_CHOICE{true, true, VEZOVUZE_CORE_CORTEX_M4, "Cortex-M4"};
  });
  // Kept on the heap so that the wizard can be destroyed before the stored entries are read.
  auto pWizard = std::make_unique<CProjectWizard>();
  CProjectWizard& w = *pWizard;
  w.show();
  Child<QToolButton>(&w, "buttonSelectDevice")->click();
  EXPECT_EQ(sAskedFor, "");
  // The byte order is added only to the text shown; GetDeviceName, the next call of the selector
  // and the stored entry have the bare name.
  EXPECT_EQ(Child<QLineEdit>(&w, "editBoxTargetDevice")->text(), "Cortex-M4 (Big Endian)");
  EXPECT_EQ(w.GetDeviceName(), "Cortex-M4");
  EXPECT_TRUE(COREHOST_IsLoaded());
  Child<QToolButton>(&w, "buttonSelectDevice")->click();
  EXPECT_EQ(sAskedFor, "Cortex-M4");

  ButtonWithText(&w, "&Next >")->click();
  ButtonWithText(&w, "&Next >")->click();
  const auto pList = Finish(w);
  ASSERT_NE(pList, nullptr);
  const QString sCpuSvd = TestSupport::BinaryDir() + "/bin/Plugins/Core/CortexM_FPU.svd";
  // The register description that comes with the core precedes the user's peripheral file, and the
  // program is opened last, after the whole project setup.
  EXPECT_EQ(*pList, (QStringList{"Project.SetDevice (\"Cortex-M4\");", "Project.SetHostIF (\"USB\", \"\");",
                                 "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");",
                                 "Project.AddSvdFile (\"" + sCpuSvd + "\");",
                                 "Project.AddSvdFile (\"C:/Work/periph.svd\");", "File.Open (\"C:/Work/Out/app.elf\");"}));
  EXPECT_EQ(w.result(), int(QDialog::Accepted));
  for (const int Id : Ids) EXPECT_TRUE(ACTION_GetArgs(Id).isEmpty()) << Id;
  EXPECT_TRUE(Recorder.Runs.isEmpty());

  pWizard.reset();
  EXPECT_EQ(GetSettingValue(kGroups, "Device").toString(), "Cortex-M4");
  EXPECT_EQ(GetSettingValue(kGroups, "TargetInterface").toString(), "SWD");
  EXPECT_EQ(GetSettingValue(kGroups, "HostInterface").toString(), "USB");
  EXPECT_EQ(GetSettingValue(kGroups, "ProgramFile").toString(), "C:/Work/Out/app.elf");
}

TEST_F(ProjectWizard, ProjectCorePluginAndUnknownDevice) {
  // A device the probe library does not know: core id 0, no CPU register description.
  COREHOST_SetProjectPluginPath("/opt/plugins/MyCore.so");
  SetSettingValue(kGroups, "Device", "NoSuchChip");
  SetSettingValue(kGroups, "HostInterface", "IP");
  SetSettingValue(kGroups, "HostOption", "10.0.0.2:3333");
  CProjectWizard w;
  w.show();
  // Jumps straight to the last page; Finish relies on the button being relabelled there.
  Child<QStackedWidget>(&w, "stackedWidget")->setCurrentIndex(2);
  const auto pList = Finish(w);
  // Reset before the ASSERT, which would leave the test early and skip it.
  COREHOST_SetProjectPluginPath(QString());
  ASSERT_NE(pList, nullptr);
  // The plugin line comes before the device. No peripheral or program file is stored, so there are
  // no AddSvdFile or File.Open lines, and interface and speed are the defaults.
  EXPECT_EQ(*pList, (QStringList{"Project.SetCoralin (\"/opt/plugins/MyCore.so\");",
                                 "Project.SetDevice (\"NoSuchChip\");",
                                 "Project.SetHostIF (\"IP\", \"10.0.0.2:3333\");", "Project.SetTargetIF (\"JTAG\");",
                                 "Project.SetTIFSpeed (\"1 MHz\");"}));
}

TEST_F(ProjectWizard, CancelStoresTheEntries) {
  {
    CProjectWizard w;
    w.show();
    Child<QComboBox>(&w, "comboBoxTargetInterface")->setCurrentIndex(1);
    // A typed speed that is not in the list is stored as it stands.
    Child<QComboBox>(&w, "comboBoxTIFSpeed")->setEditText("7 MHz");
    Child<QLineEdit>(&w, "editBoxProgramFile")->setText("D:\\bin\\x.hex");
    ButtonWithText(&w, "Cancel")->click();
    EXPECT_EQ(w.result(), int(QDialog::Rejected));
  }
  // Read after the inner block, when the wizard is gone. Cancel keeps the entries just as
  // finishing does, with the program path again in forward slashes.
  EXPECT_EQ(GetSettingValue(kGroups, "TargetInterface").toString(), "cJTAG");
  EXPECT_EQ(GetSettingValue(kGroups, "TifSpeed").toString(), "7 MHz");
  EXPECT_EQ(GetSettingValue(kGroups, "ProgramFile").toString(), "D:/bin/x.hex");
  EXPECT_EQ(GetSettingValue(kGroups, "Device").toString(), "");
}

}  // namespace
