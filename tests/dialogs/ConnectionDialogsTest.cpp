// The host interface and target interface dialogs: what they show of a probe settings
// text, the element they give back, and the probe lists.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "base/SysVars.h"
#include "dialogs/connection/HostInterfaceDialog.h"
#include "dialogs/connection/TargetInterfaceDialog.h"
#include "platform/probe/ProbeApi.h"

namespace {

// The four values fill the elements in order. The multi-argument arg() replaces all placeholders
// in one pass, so a percent sign inside a value is not expanded again.
QString HostText(const char* sMode, const char* sSerial, const char* sHost, const char* sUse) {
  return QStringLiteral("<TriloSettings>\n\t<HostInterface>\n\t\t<ConnectMode>%1</ConnectMode>\n\t\t<USBSerialNo>%2"
                        "</USBSerialNo>\n\t\t<HostName>%3</HostName>\n\t\t<UseSerialNo>%4</UseSerialNo>\n"
                        "\t</HostInterface>\n</TriloSettings>\n")
      .arg(sMode, sSerial, sHost, sUse);
}

// The parameters do not follow the order of the elements: the three flags are adaptive, maximum
// speed, multiple targets, and the scan chain values come last so that most cases can leave them
// at 0x0.
QString TifText(const char* sTif, const char* sSpeed, const char* sAdaptive, const char* sMax, const char* sMulti,
                const char* sDRPre = "0x0", const char* sIRPre = "0x0") {
  return QStringLiteral("<TriloSettings><TargetInterface><TargetIF>%1</TargetIF><DRPre>%2</DRPre><IRPre>%3</IRPre>"
                        "<MultipleTargets>%4</MultipleTargets><Speed>%5</Speed><UseAdaptive>%6</UseAdaptive>"
                        "<UseMaxSpeed>%7</UseMaxSpeed></TargetInterface></TriloSettings>")
      .arg(sTif, sDRPre, sIRPre, sMulti, sSpeed, sAdaptive, sMax);
}

// Both the object name and the type must match, at any depth below the widget.
template <typename T>
T* Child(QWidget* w, const char* sName) {
  // The check is not a fatal one, since gtest's ASSERT macros need a function that returns void. A
  // missing child is therefore recorded by name and null is still returned.
  T* p = w->findChild<T*>(QLatin1String(sName));
  EXPECT_NE(p, nullptr) << sName;
  return p;
}

// Reads the button's own enabled state, which Qt keeps for hidden widgets too, so the dialog need
// not be shown first.
bool IsOkEnabled(QWidget* w) {
  return Child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled();
}

TEST(HostInterfaceDialog, ShowsAndWritesTheHostInterface) {
  CHostInterfaceDialog d;
  // Connect mode 0x2 stands for TCP/IP and 0x1 for USB. The text goes in with its TriloSettings
  // root, but the dialog gives back the HostInterface element alone.
  d.SetHostInterfaceSettings(HostText("0x2", "0x0", "10.0.0.7:3334", "0x0"));
  EXPECT_TRUE(Child<QRadioButton>(&d, "radioButtonIP")->isChecked());
  EXPECT_EQ(d.GetHostName(), "10.0.0.7:3334");
  EXPECT_EQ(d.GetHostInterfaceSettings().toStdString(),
            "<HostInterface>\n\t<ConnectMode>0x2</ConnectMode>\n\t<USBSerialNo>0x0</USBSerialNo>\n"
            "\t<HostName>10.0.0.7:3334</HostName>\n\t<UseSerialNo>0x0</UseSerialNo>\n</HostInterface>\n");
  // TCP/IP needs a host name.
  Child<QLineEdit>(&d, "lineEditHostName")->clear();
  EXPECT_FALSE(IsOkEnabled(&d));
  // The quote has to come back as typed: XML requires quotes to be escaped in attribute values,
  // not in element text.
  QTest::keyClicks(Child<QLineEdit>(&d, "lineEditHostName"), "h\"q");
  EXPECT_TRUE(IsOkEnabled(&d));
  EXPECT_TRUE(d.GetHostInterfaceSettings().contains("<HostName>h\"q</HostName>"));

  // The same dialog takes a second text, so the radio button and the serial number must replace
  // what the first text left behind.
  d.SetHostInterfaceSettings(HostText("0x1", "0x1000", "", "0x1"));
  EXPECT_TRUE(Child<QRadioButton>(&d, "radioButtonUSB")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&d, "checkBoxUseSerialNo")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(&d, "lineEditSerialNo")->text(), "4096");
  Child<QLineEdit>(&d, "lineEditHostName")->clear();
  // The serial number makes a round trip through two bases: 0x1000 is read, shown as decimal 4096
  // and written as 0x1000 again. The empty host name becomes a self-closing element.
  EXPECT_EQ(d.GetHostInterfaceSettings().toStdString(),
            "<HostInterface>\n\t<ConnectMode>0x1</ConnectMode>\n\t<USBSerialNo>0x1000</USBSerialNo>\n"
            "\t<HostName/>\n\t<UseSerialNo>0x1</UseSerialNo>\n</HostInterface>\n");
  // A serial number in use must be a decimal number; unused, anything goes.
  Child<QLineEdit>(&d, "lineEditSerialNo")->setText("12ab");
  EXPECT_FALSE(IsOkEnabled(&d));
  Child<QCheckBox>(&d, "checkBoxUseSerialNo")->setChecked(false);
  EXPECT_TRUE(IsOkEnabled(&d));
  // The edit field still holds "12ab" here; the element gets 0x0 in its place.
  EXPECT_TRUE(d.GetHostInterfaceSettings().contains("<USBSerialNo>0x0</USBSerialNo>"));

  // Not XML: USB, no serial number.
  CHostInterfaceDialog e;
  // A fresh dialog, so that the defaults are seen and not values kept from the texts above.
  e.SetHostInterfaceSettings("not xml");
  EXPECT_TRUE(Child<QRadioButton>(&e, "radioButtonUSB")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(&e, "checkBoxUseSerialNo")->isChecked());
}

// The emulated probe on USB and the configured GDB servers on TCP/IP; activating a row
// copies its serial number or address.
TEST(HostInterfaceDialog, ListsTheProbesAndTakesARow) {
  qputenv("TAVRO_GDB_SERVERS", "127.0.0.1:3334, localhost gdb.invalid:3333");
  CHostInterfaceDialog d;
  d.show();
  auto* pUSB = Child<QTableWidget>(&d, "tableWidgetUSB");
  auto* pIP = Child<QTableWidget>(&d, "tableWidgetIP");
  ASSERT_EQ(pUSB->rowCount(), 1);
  EXPECT_EQ(pUSB->item(0, 0)->text(), "Tavro Emulated Probe");
  EXPECT_EQ(pUSB->item(0, 1)->text(), QString::number(VEZOVUZE_EMU_SERIAL_NO));
  ASSERT_EQ(pIP->rowCount(), 2);
  EXPECT_EQ(pIP->item(0, 1)->text(), "127.0.0.1:3334");
  EXPECT_EQ(pIP->item(1, 1)->text(), "127.0.0.1");
  EXPECT_EQ(pIP->item(1, 0)->text(), "GDB server");

  // Column 0 holds the name, yet the address from column 1 is taken: only the row counts.
  // Activating it also switches the connect mode.
  d.OnTableWidgetIPCellActivated(0, 0);
  EXPECT_TRUE(Child<QRadioButton>(&d, "radioButtonIP")->isChecked());
  EXPECT_EQ(d.GetHostName(), "127.0.0.1:3334");
  d.OnTableWidgetUSBCellActivated(0, 1);
  EXPECT_TRUE(Child<QRadioButton>(&d, "radioButtonUSB")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(&d, "lineEditSerialNo")->text(), QString::number(VEZOVUZE_EMU_SERIAL_NO));
  EXPECT_FALSE(Child<QCheckBox>(&d, "checkBoxUseSerialNo")->isChecked());  // one probe only

  // A refresh with the same count keeps the items and the selection.
  pIP->selectRow(1);
  QTableWidgetItem* pItem = pIP->item(1, 1);
  d.UpdateIPList();
  // Comparing the pointers shows that the item itself survived; a rebuilt row with equal text
  // would fail.
  EXPECT_EQ(pIP->item(1, 1), pItem);
  EXPECT_EQ(pIP->currentRow(), 1);
  // No server configured: the table keeps what it showed.
  qunsetenv("TAVRO_GDB_SERVERS");
  d.UpdateIPList();
  EXPECT_EQ(pIP->rowCount(), 2);
  d.OnRejectButtonClicked();
  EXPECT_EQ(d.IsAccepted(), 0);
}

TEST(TargetInterfaceDialog, ShowsAndWritesTheTargetInterface) {
  struct CASE {
    QString sSettings;
    const char* sInterface;
    const char* sSpeed;
    const char* sSpeedButton;
    const char* sWritten;  // the element's lines after TargetIF, as OK gives them
  };
  // Speeds are in kHz, so 1500 shows as 1.5 MHz. The last two rows are the fallbacks: the unknown
  // interface 0x9, the speed "x" and a text without XML all end at JTAG and 1 MHz.
  const CASE aCases[] = {
      // FINE is not in the list: it is added, so OK keeps it.
      {TifText("0x3", "4000", "0x0", "0x0", "0x0"), "FINE", "4 MHz", "radioButtonSpeedManual",
       "<TargetIF>0x3</TargetIF>"},
      // An off-list speed is added in its place and kept.
      {TifText("0x1", "65", "0x0", "0x0", "0x0"), "SWD", "65 kHz", "radioButtonSpeedManual", "<Speed>65</Speed>"},
      {TifText("0x7", "Automatic", "0x0", "0x1", "0x0"), "cJTAG", "1 MHz", "radioButtonSpeedAuto",
       "<UseMaxSpeed>0x1</UseMaxSpeed>"},
      {TifText("0x0", "1500", "0x1", "0x0", "0x0"), "JTAG", "1.5 MHz", "radioButtonSpeedAdaptive",
       "<Speed>1500</Speed>\n\t<UseAdaptive>0x1</UseAdaptive>\n\t<UseMaxSpeed>0x0</UseMaxSpeed>"},
      {TifText("0x9", "x", "0x0", "0x0", "0x0"), "JTAG", "1 MHz", "radioButtonSpeedManual", "<TargetIF>0x0</TargetIF>"},
      {"garbage", "JTAG", "1 MHz", "radioButtonSpeedManual", "<MultipleTargets>0x0</MultipleTargets>"},
  };
  for (const CASE& c : aCases) {
    // A new dialog for each case, so that an interface or speed added to the lists by one case
    // cannot help the next.
    CTargetInterfaceDialog d;
    d.SetSettings(c.sSettings);
    EXPECT_EQ(Child<QComboBox>(&d, "comboBoxTargetIF")->currentText(), c.sInterface) << c.sWritten;
    EXPECT_EQ(Child<QComboBox>(&d, "comboBoxSpeed")->currentText(), c.sSpeed) << c.sWritten;
    EXPECT_TRUE(Child<QRadioButton>(&d, c.sSpeedButton)->isChecked()) << c.sWritten;
    EXPECT_TRUE(d.GetSettings().contains(c.sWritten)) << d.GetSettings().toStdString();
  }
  // The speed list holds the fixed speeds of the variable.
  CTargetInterfaceDialog d;
  auto* pSpeed = Child<QComboBox>(&d, "comboBoxSpeed");
  // Two of the variable's choices are not fixed speeds and have no entry. The count holds only on
  // a dialog that has not yet been given an off-list speed.
  EXPECT_EQ(pSpeed->count(), SYSVAR_GetChoiceValues(&SysVarTable[VAR_TIF_SPEED]).size() - 2);
  EXPECT_EQ(pSpeed->itemText(0), "1 kHz");
  EXPECT_EQ(pSpeed->itemText(18), "20 MHz");
  // The last three arguments are multiple targets on, DRPre 2 and IRPre 7; the hexadecimal values
  // show as plain numbers.
  d.SetSettings(TifText("0x1", "4000", "0x0", "0x0", "0x1", "0x2", "0x7"));
  EXPECT_EQ(Child<QComboBox>(&d, "comboBoxDRPre")->currentText(), "2");
  EXPECT_EQ(Child<QLineEdit>(&d, "lineEditIRPre")->text(), "7");
  pSpeed->setCurrentText("500 kHz");
  Child<QRadioButton>(&d, "radioButtonSpeedAuto")->click();
  // The chosen 500 kHz is still written although automatic speed is on; UseMaxSpeed alone tells
  // that it is not in force.
  EXPECT_EQ(d.GetSettings().toStdString(),
            "<TargetInterface>\n\t<TargetIF>0x1</TargetIF>\n\t<DRPre>0x2</DRPre>\n\t<IRPre>0x7</IRPre>\n"
            "\t<MultipleTargets>0x1</MultipleTargets>\n\t<Speed>500</Speed>\n\t<UseAdaptive>0x0</UseAdaptive>\n"
            "\t<UseMaxSpeed>0x1</UseMaxSpeed>\n</TargetInterface>\n");
  // Position 5 proposes IRPre 20; an IRPre that is no number disables OK.
  Child<QComboBox>(&d, "comboBoxDRPre")->setCurrentIndex(5);
  // The proposal overwrites the 7 that came with the settings text.
  EXPECT_EQ(Child<QLineEdit>(&d, "lineEditIRPre")->text(), "20");
  Child<QLineEdit>(&d, "lineEditIRPre")->setText("abc");
  EXPECT_FALSE(IsOkEnabled(&d));
  Child<QGroupBox>(&d, "groupBoxMultipleTargets")->setChecked(false);
  // setChecked() on a group box emits toggled but not clicked, and OK stays disabled after it. The
  // click on the radio button below brings OK up to date.
  EXPECT_FALSE(IsOkEnabled(&d));
  Child<QRadioButton>(&d, "radioButtonSpeedManual")->click();
  EXPECT_TRUE(IsOkEnabled(&d));
  // With the group unchecked the leftover "abc" no longer matters and is written as 0x0.
  EXPECT_TRUE(d.GetSettings().contains("<IRPre>0x0</IRPre>"));

  // Connected: only the speed can change.
  CTargetInterfaceDialog c;
  // The flag comes first, then UpdateControls() to apply it to the groups.
  c.SetConnected(true);
  c.UpdateControls();
  EXPECT_FALSE(Child<QGroupBox>(&c, "groupBoxTargetIF")->isEnabled());
  EXPECT_FALSE(Child<QGroupBox>(&c, "groupBoxMultipleTargets")->isEnabled());
  EXPECT_TRUE(Child<QGroupBox>(&c, "groupBoxSpeed")->isEnabled());
}

TEST(TargetInterfaceDialog, OkAndEscape) {
  CTargetInterfaceDialog d;
  d.show();
  // QDialog itself turns Escape into a rejection. The dialog was opened with show(), not exec(),
  // so the test continues without a nested event loop.
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_EQ(d.IsAccepted(), 0);
  // The rejected dialog is shown again, so the earlier 0 must give way to 1 once OK is clicked.
  d.show();
  Child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(d.IsAccepted(), 1);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

}  // namespace
