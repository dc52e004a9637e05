// The device list model with its filter row, and the device selection dialog as the
// probe settings dialog, the Project.SetDevice command and the new-project wizard run it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "base/SettingsStore.h"
#include "dialogs/connection/DeviceDataModel.h"
#include "dialogs/connection/DeviceSelectionDialog.h"
#include "gui/ProjectWizard.h"
#include "gui/Views.h"
#include "platform/probe/ProbeApi.h"

namespace {

// Runs a function on the device selection dialog once it is open and shown.
void OnDeviceDialog(std::function<void(CDeviceSelectionDialog*)> Fn, int Tries = 200) {
  QTimer::singleShot(10, [Fn, Tries] {
    auto* d = qobject_cast<CDeviceSelectionDialog*>(QApplication::activeModalWidget());
    if (d != nullptr && d->isVisible()) {
      Fn(d);
    } else if (Tries > 0) {
      OnDeviceDialog(Fn, Tries - 1);
    }
  });
}

QStringList ColumnTexts(QAbstractItemModel* pModel, int Column) {
  QStringList a;
  for (int Row = 0; Row < pModel->rowCount(); ++Row) {
    a << pModel->index(Row, Column).data().toString();
  }
  return a;
}

// A model and proxy over every device of the library, as the selection builds them.
struct DeviceList {
  DeviceList() : Model(&Parent) {
    Proxy.setSourceModel(&Model);
    QList<I32> aDevices;
    for (I32 i = 0; i < VEZOVUZE_DEVICE_GetInfo(-1, nullptr); ++i) aDevices << i;
    Model.SetCoreFamilies(DEVICESEL_GetSelectableCoreFamilies());
    Model.SetSupportedCores({});
    Model.SetDevices(aDevices);
  }
  QWidget Parent;
  CDeviceDataModel Model;
  CDeviceDataProxyModel Proxy;
};

TEST(DeviceDataModel, SizesAndWildcards) {
  const std::pair<I64, const char*> aSizes[] = {{0, "0 KB"},           {524288, "512 KB"},
                                                {1023999, "999 KB"},   {1024000, "1 MB"},
                                                {1048576, "1.024 MB"}, {2097152, "2.048 MB"}};
  for (const auto& [Bytes, sText] : aSizes) EXPECT_EQ(CDeviceDataModel::FormatSize(Bytes), sText) << Bytes;
  struct CASE {
    const char* sValue;
    const char* sPattern;
    bool IsMatch;
  };
  const CASE aCases[] = {{"STM32F407VG", "*vg", true},   {"STM32F407VG", "stm*", true}, {"STM32F407VG", "f40", true},
                         {"STM32F407VG", "*stm", false}, {"STM32F407VG", "vg*", false}, {"A*B", "a*b", true},
                         {"AxB", "a*b", false},          {"xSTM*", "*stm*", true},     {"xSTMy", "*stm*", false}};
  for (const CASE& c : aCases) {
    EXPECT_EQ(CDeviceDataProxyModel::MatchWildcard(c.sValue, c.sPattern), c.IsMatch) << c.sValue << " " << c.sPattern;
  }
}

TEST(DeviceDataModel, FilterRowFiltersAndStaysFirst) {
  DeviceList l;
  const int NumDevices = VEZOVUZE_DEVICE_GetInfo(-1, nullptr);
  ASSERT_EQ(l.Proxy.rowCount(), NumDevices + 1);
  // The filter row shows "*" and is editable; device rows are enabled only.
  EXPECT_EQ(ColumnTexts(&l.Proxy, 1).first(), "*");
  EXPECT_TRUE(l.Proxy.index(0, 1).flags() & Qt::ItemIsEditable);
  EXPECT_EQ(l.Proxy.index(1, 1).flags(), Qt::ItemIsEnabled);
  EXPECT_EQ(l.Proxy.index(0, 1).data(Qt::ToolTipRole).toString(), "");
  EXPECT_EQ(l.Proxy.index(1, 1).data(Qt::ToolTipRole), l.Proxy.index(1, 1).data());

  // Editing the filter row through the proxy filters; "*" and empty show everything.
  EXPECT_TRUE(l.Proxy.setData(l.Proxy.index(0, 2), "Cortex-M4"));
  QStringList aDevices = ColumnTexts(&l.Proxy, 1);
  EXPECT_EQ(aDevices, (QStringList{"*", "Cortex-M4", "MK66FN2M0XXX18", "STM32F407VG"}));
  EXPECT_FALSE(l.Proxy.setData(l.Proxy.index(1, 2), "x"));  // device rows refuse
  l.Proxy.SetFilterText(2, "");
  EXPECT_EQ(l.Proxy.rowCount(), NumDevices + 1);
  l.Proxy.SetFilterText(1, "stm*");
  EXPECT_EQ(ColumnTexts(&l.Proxy, 1), (QStringList{"stm*", "STM32F103C8", "STM32F407VG"}));
  l.Proxy.SetFilterText(1, "*");
  // The size columns filter on their texts: a star and "MB" keeps 1,024,000 bytes and more.
  l.Proxy.SetFilterText(4, "*MB");
  for (int Row = 1; Row < l.Proxy.rowCount(); ++Row) {
    EXPECT_TRUE(l.Proxy.index(Row, 4).data().toString().endsWith("MB"));
  }
  EXPECT_GT(l.Proxy.rowCount(), 2);
  EXPECT_LT(l.Proxy.rowCount(), NumDevices + 1);
  l.Proxy.SetFilterText(4, "");

  // Sorted both ways the filter row stays on top.
  l.Proxy.sort(1, Qt::DescendingOrder);
  aDevices = ColumnTexts(&l.Proxy, 1);
  EXPECT_EQ(aDevices.first(), "*");
  EXPECT_EQ(aDevices.at(1), "STM32F407VG");
  l.Proxy.sort(1, Qt::AscendingOrder);
  aDevices = ColumnTexts(&l.Proxy, 1);
  EXPECT_EQ(aDevices.first(), "*");
  EXPECT_EQ(aDevices.at(1), "Cortex-M0");
}

TEST(DeviceDataModel, CoreFiltersChoicesAndSelection) {
  DeviceList l;
  // Only devices with a supported core remain, whatever the filters.
  l.Model.SetSupportedCores({static_cast<I32>(VEZOVUZE_CORE_RV32)});
  EXPECT_EQ(ColumnTexts(&l.Proxy, 1), (QStringList{"*", "RV32IMAC", "FE310-G000"}));
  EXPECT_EQ(l.Model.GetManufacturerChoices(), (QStringList{"RISC-V", "SiFive"}));
  EXPECT_EQ(l.Model.GetCoreNameChoices(), QStringList{"RV32IMAC"});
  l.Model.SetSupportedCores({});
  l.Model.SetCoreFamilies({3});  // Cortex-M3 only
  EXPECT_EQ(ColumnTexts(&l.Proxy, 2).mid(1), (QStringList{"Cortex-M3", "Cortex-M3", "Cortex-M3", "Cortex-M3"}));
  // Texts that differ only in case collapse into one choice.
  QStringList aTexts{"b", "A", "a", "C"};
  CDeviceDataModel::SortCaseInsensitive(aTexts);
  EXPECT_EQ(aTexts, (QStringList{"a", "b", "C"}));

  // The selected device's row alone carries the selection colours; unknown devices are
  // not found and the library is never asked for a negative index.
  l.Model.SetCoreFamilies(DEVICESEL_GetSelectableCoreFamilies());
  const I32 Device = CDeviceDataModel::FindDeviceByName("LM3S6965");
  ASSERT_GE(Device, 0);
  l.Model.SetSelectedDevice(Device);
  const QModelIndex Row = l.Model.FindDeviceRow(Device);
  EXPECT_TRUE(l.Model.index(Row.row(), 3).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(l.Model.index(Row.row() == 1 ? 2 : 1, 3).data(Qt::BackgroundRole).isValid());
  EXPECT_EQ(CDeviceDataModel::FindDeviceByName("lm3s6965"), -1);
  EXPECT_EQ(CDeviceDataModel::GetDeviceName(-1), "");
  EXPECT_EQ(CDeviceDataModel::GetCoreId(-1), 0);
}

// OK and Escape; the selection text in and out; no device, no OK.
TEST(DeviceSelectionDialog, SelectionTextAndResults) {
  QString sSelection = "<TargetDevice>\n\t<CoreIndex>0x0</CoreIndex>\n\t<Endian>0x1</Endian>\n\t<DeviceName>"
                       "'STM32F407VG'</DeviceName>\n</TargetDevice>";
  const QString sBefore = sSelection;
  QString sLabelAtStart;
  OnDeviceDialog([&](CDeviceSelectionDialog* d) {
    sLabelAtStart = d->findChild<QLabel*>("labelSelectedDevice")->text();
    d->findChild<QComboBox*>("comboBoxEndian")->setCurrentIndex(0);
    d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  });
  DEVICE_SELECTION_RESULT r = SelectTargetDevice(sSelection, false, QString());
  // Without a device name the first device is selected, whatever the text named.
  EXPECT_EQ(sLabelAtStart, "Cortex-M0");
  EXPECT_TRUE(r.IsAccepted);
  EXPECT_FALSE(r.IsBigEndian);
  EXPECT_EQ(r.DeviceName, "Cortex-M0");
  EXPECT_EQ(r.DeviceIndex, 0);
  EXPECT_EQ(r.CoreId, static_cast<I32>(VEZOVUZE_CORE_CORTEX_M0));
  EXPECT_EQ(r.CoreIndex, 0);
  EXPECT_EQ(sSelection,
            "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>0</Endian>\n<DeviceName>\"Cortex-M0\"</DeviceName>\n"
            "</TargetDevice>");

  // The named device, quotes removed; Escape answers "nothing" and keeps the text.
  sSelection = sBefore;
  OnDeviceDialog([&](CDeviceSelectionDialog* d) {
    sLabelAtStart = d->findChild<QLabel*>("labelSelectedDevice")->text();
    EXPECT_EQ(d->findChild<QComboBox*>("comboBoxEndian")->currentIndex(), 1);
    QTest::keyClick(d, Qt::Key_Escape);
  });
  r = SelectTargetDevice(sSelection, false, "STM32F407VG");
  EXPECT_EQ(sLabelAtStart, "STM32F407VG");
  EXPECT_FALSE(r.IsAccepted);
  EXPECT_EQ(r.CoreIndex, -1);
  EXPECT_EQ(r.CoreId, -1);
  EXPECT_EQ(r.DeviceIndex, -1);
  EXPECT_EQ(r.DeviceName, "");
  EXPECT_EQ(sSelection, sBefore);

  // An empty selection text stays empty even after OK; the big-endian default applies.
  QString sEmpty;
  bool IsOkEnabled = false;
  OnDeviceDialog([&](CDeviceSelectionDialog* d) {
    d->SetSelectionText("<TargetDevice><DeviceName>NoSuchChip</DeviceName></TargetDevice>");
    IsOkEnabled = d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled();
    d->accept();  // nothing chosen: the dialog stays open
    EXPECT_TRUE(d->isVisible());
    d->SelectDeviceByName("FE310-G000");
    d->findChild<QComboBox*>("comboBoxEndian")->setCurrentIndex(1);
    d->accept();
  });
  r = SelectTargetDevice(sEmpty, true, QString());
  EXPECT_FALSE(IsOkEnabled);
  EXPECT_TRUE(r.IsAccepted);
  EXPECT_TRUE(r.IsBigEndian);
  EXPECT_EQ(r.DeviceName, "FE310-G000");
  EXPECT_TRUE(sEmpty.isEmpty());
}

// The device-name filter is open for typing as the dialog shows; the text applies a
// moment after the last key.
TEST(DeviceSelectionDialog, TypingFiltersDeviceNames) {
  QString sSelection;
  QStringList aShown;
  QStringList aManufacturers;
  OnDeviceDialog([&](CDeviceSelectionDialog* d) {
    // The focus reaches the filter once the dialog is active, which a busy machine delays.
    QElapsedTimer Clock;
    Clock.start();
    QLineEdit* pEditor = nullptr;
    while ((pEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) == nullptr && !Clock.hasExpired(5000)) {
      QTest::qWait(10);
    }
    ASSERT_NE(pEditor, nullptr);
    pEditor->selectAll();
    QTest::keyClicks(pEditor, "stm32f1");
    const QStringList aExpected{"stm32f1", "STM32F103C8"};
    Clock.restart();
    do {
      QTest::qWait(20);
      aShown = ColumnTexts(d->GetProxy(), 1);
    } while (aShown != aExpected && !Clock.hasExpired(5000));
    auto* pTable = d->findChild<CTableView*>("tableView");
    pTable->edit(d->GetProxy()->index(0, 0));
    if (auto* pBox = pTable->findChild<QComboBox*>()) {
      aManufacturers = CComboBox::GetItemTexts(pBox);
    }
    d->reject();
  });
  SelectTargetDevice(sSelection, false, QString());
  EXPECT_EQ(aShown, (QStringList{"stm32f1", "STM32F103C8"}));
  EXPECT_EQ(aManufacturers.value(0), "*");
  EXPECT_TRUE(aManufacturers.contains("ST"));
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
