// The device selection dialog over the probe library's device list, as the new-project
// wizard runs it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "base/SettingsStore.h"
#include "dialogs/DeviceSelectionDialog.h"
#include "gui/ProjectWizard.h"
#include "platform/probe/ProbeApi.h"

namespace {

// Runs a function on the device selection dialog once it is open.
void OnDeviceDialog(std::function<void(CDeviceSelectionDialog*)> Fn) {
  QTimer::singleShot(0, [Fn] {
    if (auto* d = qobject_cast<CDeviceSelectionDialog*>(QApplication::activeModalWidget())) Fn(d);
  });
}

TEST(DeviceSelectionDialog, ListsTheLibraryDevices) {
  CDeviceSelectionDialog d;
  auto* pTable = d.findChild<QTableWidget*>("tableView");
  ASSERT_NE(pTable, nullptr);
  EXPECT_EQ(pTable->rowCount(), VEZOVUZE_DEVICE_GetInfo(-1, nullptr));
  d.SelectDeviceByName("stm32f407vg");
  const I32 Index = d.GetSelectedDevice();
  EXPECT_EQ(d.GetDeviceName(Index), "STM32F407VG");
  EXPECT_EQ(d.findChild<QLabel*>("labelSelectedDevice")->text(), "STM32F407VG");
  d.SetBigEndian(true);
  d.accept();
  const DEVICE_SELECTION_RESULT r = d.GetResult();
  EXPECT_TRUE(r.IsAccepted);
  EXPECT_TRUE(r.IsBigEndian);
  EXPECT_EQ(r.CoreId, static_cast<I32>(VEZOVUZE_CORE_CORTEX_M4));
  EXPECT_EQ(r.DeviceIndex, Index);
  EXPECT_EQ(r.CoreIndex, 0);
  d.reject();
  EXPECT_FALSE(d.GetResult().IsAccepted);
  EXPECT_EQ(d.GetResult().CoreId, -1);
}

TEST(DeviceSelectionDialog, ChoosesTheWizardsDevice) {
  SetSettingValue({"AppData", "ProjectWizard"}, "Device", "LM3S6965");
  DEVICESEL_RegisterWithProjectWizard();
  CProjectWizard w;
  QString sSelectedAtStart;
  OnDeviceDialog([&sSelectedAtStart](CDeviceSelectionDialog* d) {
    sSelectedAtStart = d->GetDeviceName(d->GetSelectedDevice());
    d->SelectDeviceByName("FE310-G000");
    d->findChild<QComboBox*>("comboBoxEndian")->setCurrentIndex(1);
    d->accept();
  });
  w.findChild<QToolButton*>("buttonSelectDevice")->click();
  EXPECT_EQ(sSelectedAtStart, "LM3S6965");
  EXPECT_EQ(w.findChild<QLineEdit*>("editBoxTargetDevice")->text(), "FE310-G000 (Big Endian)");

  OnDeviceDialog([](CDeviceSelectionDialog* d) { d->reject(); });
  w.findChild<QToolButton*>("buttonSelectDevice")->click();
  EXPECT_EQ(w.findChild<QLineEdit*>("editBoxTargetDevice")->text(), "FE310-G000 (Big Endian)");
  WIZARD_SetDeviceSelector(nullptr);
}

}  // namespace
