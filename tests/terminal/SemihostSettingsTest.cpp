// The semihosting settings: the configuration string, the permission model
// and its prompt, and the settings dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/GuiTestUtil.h"
#include "gui/MessageBox.h"
#include "support/LogConsoleRecorder.h"
#include "terminal/SemihostSettings.h"
#include "terminal/SemihostSettingsDialog.h"

namespace {

// Each test feeds a configuration string to process-wide semihosting settings, then reads the
// effect back through the getters, the permission calls or the dialog. The fixture routes log
// output into its own recorder, so the tests can compare what was reported as well as what was
// returned. Prompts are modal, so a test registers its answer before the call that opens one. The
// settings outlive a fixture, which is why they are emptied after each test.
class SemihostSettings : public ::testing::Test {
protected:
  void SetUp() override {
    LOG_SetConsole(&m_Log);
    CMessageBox::PurgeTimeouts();
  }
  void TearDown() override {
    // The prompt test starts without parsing a string and expects an empty configuration, so keys
    // left here would change its result.
    SemihostParseConfig(QString());
    // The log holds a pointer to this fixture's recorder and must let go before the member is
    // destroyed.
    LOG_SetConsole(nullptr);
  }
  QStringList Logged() {
    QStringList Texts;
    // Trimming matters because QStringList::contains compares whole entries, so a trailing line
    // break would defeat the exact matches below.
    for (const CONSOLE_TEXT& t : m_Log.TakeTexts()) Texts.append(t.sText.trimmed());
    return Texts;
  }
  CLogConsoleRecorder m_Log;
};

TEST_F(SemihostSettings, ConfigurationStringParsesChecksAndWritesBack) {
  // Covers malformed items: the empty one, the one without a key and Vector without a value are
  // dropped, and 0x100=9 keeps only 0x100. Unknown Foo survives the write-back and is reported
  // only by the check.
  SemihostParseConfig(QStringLiteral("AllowOpenRead=1, ModeBP=1,,Foo=2,=7,Vector=,BPAddress=0x100=9,TargetCmdLine=main"));
  EXPECT_EQ(SemihostGetConfigString(), "AllowOpenRead=1,ModeBP=1,Foo=2,BPAddress=0x100,TargetCmdLine=main");
  SemihostCheckConfig();
  const QStringList Texts = Logged();
  EXPECT_TRUE(Texts.join('\n').contains("Unknown semihosting setting: Foo")) << Texts.join('\n').toStdString();
  EXPECT_FALSE(Texts.join('\n').contains("Invalid semihosting setting value")) << Texts.join('\n').toStdString();
  EXPECT_EQ(SemihostGetSetting("BPAddress"), 0x100);
  // -1 marks an absent key, whereas the unreadable value "yes" below reads as 0.
  EXPECT_EQ(SemihostGetSetting("Vector"), -1);
  EXPECT_EQ(SemihostGetSettingText("TargetCmdLine"), "main");

  SemihostParseConfig(QStringLiteral("ModeSVC=yes"));
  SemihostCheckConfig();
  EXPECT_TRUE(Logged().contains("Invalid semihosting setting value: yes"));
  EXPECT_EQ(SemihostGetSetting("ModeSVC"), 0);

  SemihostSetSetting("BKPTNumber", 26);
  SemihostSetSetting("Vector", 9);
  SemihostSetSetting("ModeSVC", 2);
  // A changed key keeps its place and new ones are appended: ModeSVC stays first although it was
  // set last. BKPTNumber is written in hexadecimal, 26 as 0x1A, while Vector stays decimal.
  EXPECT_EQ(SemihostGetConfigString(), "ModeSVC=2,BKPTNumber=0x1A,Vector=9");
  SemihostRemoveSetting("ModeSVC");
  EXPECT_EQ(SemihostGetConfigString(), "BKPTNumber=0x1A,Vector=9");
}

TEST_F(SemihostSettings, PermissionsFollowTheKeys) {
  // For operation 1, mode 1 reads, 2 writes and 3 does both. Mode 3 consults both keys: read=1
  // alone still asks, adding write=1 allows it, and write=0 refuses it.
  const struct {
    const char* sConfig;
    int Operation;
    int Mode;
    int Expected;
  } aCases[] = {
      {"", 1, 1, SEMIHOST_PERM_ASK},
      {"AllowOpenRead=1", 1, 1, SEMIHOST_PERM_YES},
      {"AllowOpenRead=1", 1, 3, SEMIHOST_PERM_ASK},
      {"AllowOpenRead=1,AllowOpenWrite=1", 1, 3, SEMIHOST_PERM_YES},
      {"AllowOpenRead=1,AllowOpenWrite=0", 1, 3, SEMIHOST_PERM_NO},
      {"AllowOpenWrite=0", 1, 2, SEMIHOST_PERM_NO},
      {"AllowOpenWrite=2", 1, 2, SEMIHOST_PERM_NO},  // the dialog shows 2 as No
      {"AllowOpenWrite=7", 1, 2, SEMIHOST_PERM_NO},
      {"AllowOpenWrite=1", 1, 2, SEMIHOST_PERM_YES},
      {"", 1, 0, SEMIHOST_PERM_YES},
      {"AllowRemove=1", 14, 0, SEMIHOST_PERM_YES},
      {"AllowRemove=0", 14, 0, SEMIHOST_PERM_NO},
      {"", 15, 0, SEMIHOST_PERM_ASK},
      {"", 5, 0, SEMIHOST_PERM_YES},
  };
  for (const auto& c : aCases) {
    SemihostParseConfig(QString::fromLatin1(c.sConfig));
    EXPECT_EQ(SemihostGetPermission(c.Operation, c.Mode), c.Expected) << c.sConfig << " op " << c.Operation;
  }
  SemihostParseConfig(QStringLiteral("AllowOpenWrite=2"));
  // No modal answer is registered here, so the refusal has to come from the key alone.
  EXPECT_EQ(SemihostCheckPermission(1, 2, "out.txt", QString()), SEMIHOST_PERM_NO);
  EXPECT_TRUE(Logged().contains("Command SysOpen with mode write only not permitted."));
  SemihostParseConfig(QStringLiteral("AllowRemove=0"));
  EXPECT_EQ(SemihostCheckPermission(14, 0, "out.txt", QString()), SEMIHOST_PERM_NO);
  EXPECT_TRUE(Logged().contains("Command SysRemove with mode unspecified not permitted."));
}

TEST_F(SemihostSettings, AskPromptsWithTheFileAndRemembersOnRequest) {
  QString sShown;
  GuiTest::OnNextModal([&](QWidget* w) {
    sShown = w->windowTitle().trimmed() + "|" + static_cast<CMessageBox*>(w)->GetMessageLabel()->text();
    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::No)->click();
  });
  EXPECT_EQ(SemihostCheckPermission(14, 0, "/tmp/x.bin", QString()), SEMIHOST_PERM_NO);
  EXPECT_EQ(sShown.toStdString(),
            "Unsafe semihosting request|The target application tries to remove a file.\n"
            "This is potentially insecure and could harm your host system.\n\nDo you want to perform this operation?"
            "\n\nFilename: /tmp/x.bin");
  EXPECT_TRUE(Logged().contains("Command SysRemove not executed: rejected by user."));
  // Without the check box ticked, the answer No leaves no key behind.
  EXPECT_EQ(SemihostGetConfigString(), "");

  GuiTest::OnNextModal([&](QWidget* w) {
    sShown = static_cast<CMessageBox*>(w)->GetMessageLabel()->text();
    // The box must be ticked before the click, which ends the prompt.
    w->findChild<QCheckBox*>()->setChecked(true);
    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Yes)->click();
  });
  // An unrelated key shows that remembering an answer appends to the configuration instead of
  // replacing it.
  SemihostParseConfig(QStringLiteral("AllowRename=1"));
  EXPECT_EQ(SemihostCheckPermission(1, 1, "in.txt", QString()), SEMIHOST_PERM_YES);
  EXPECT_TRUE(sShown.contains("tries to open a file for reading.")) << sShown.toStdString();
  EXPECT_EQ(SemihostGetConfigString(), "AllowRename=1,AllowOpenRead=1");
  EXPECT_EQ(SemihostCheckPermission(1, 1, "other.txt", QString()), SEMIHOST_PERM_YES);  // no prompt now

  GuiTest::OnNextModal([&](QWidget* w) {
    sShown = static_cast<CMessageBox*>(w)->GetMessageLabel()->text();
    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Yes)->click();
  });
  // Clears AllowRename=1, which would otherwise answer operation 15 without a prompt.
  SemihostParseConfig(QString());
  // The new name is passed first and the old one second, the reverse of the order in the prompt.
  EXPECT_EQ(SemihostCheckPermission(15, 0, "new.txt", "old.txt"), SEMIHOST_PERM_YES);
  EXPECT_TRUE(sShown.endsWith("From:\told.txt\nTo:  \tnew.txt")) << sShown.toStdString();
}

TEST_F(SemihostSettings, DialogShowsAndStoresTheSettings) {
  SemihostParseConfig(QStringLiteral("AllowOpenRead=1,AllowOpenWrite=2,ModeBKPT=2,InputViaTerminal=1,BKPTNumber=0xAB"));
  // The dialog takes its values on construction, so the string has to be parsed first.
  CSemihostSettingsDialog Dialog;
  EXPECT_EQ(Dialog.windowTitle(), "Semihosting Settings");
  EXPECT_EQ(Dialog.comboBoxAllowFileRead->currentText(), "Yes");
  EXPECT_EQ(Dialog.comboBoxAllowFileWrite->currentText(), "No");
  EXPECT_EQ(Dialog.comboBoxAllowFileRemove->currentText(), "Ask");
  EXPECT_EQ(Dialog.comboBoxModeBKPT->currentText(), "No and halt");
  EXPECT_EQ(Dialog.comboBoxInputMode->currentText(), "User input via terminal window");
  EXPECT_EQ(Dialog.lineEditBKPTNumber->text(), "0xAB");
  EXPECT_TRUE(Dialog.groupBoxAdvanced->isChecked());

  Dialog.comboBoxAllowFileRead->setCurrentIndex(0);
  Dialog.comboBoxModeBKPT->setCurrentIndex(0);
  Dialog.lineEditBPAddr->setText("4096");
  Dialog.lineEditBKPTNumber->clear();
  // Index 0 removes the read and ModeBKPT keys, as clearing the field does for BKPTNumber. The
  // write value 2, shown as No, is stored as 0, and decimal 4096 becomes 0x1000.
  Dialog.StoreSettings();
  EXPECT_EQ(SemihostGetConfigString(), "AllowOpenWrite=0,InputViaTerminal=1,BPAddress=0x1000");

  // Takes effect on the settings directly, with no further StoreSettings call.
  Dialog.DisableSemihosting();
  EXPECT_EQ(SemihostGetSetting("ModeSVC"), 2);
  EXPECT_EQ(SemihostGetSetting("ModeBKPT"), 2);
  EXPECT_EQ(SemihostGetSetting("ModeBP"), 1);
}

}  // namespace
