// The snapshot dialog: its boxes and their DISABLE_SAVE bits, the select-all
// box, the stored flags, load mode's file check, the user-file lines and
// "Save to Project" of its region and register choices, and the overwrite
// question of save mode.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "base/SettingsStore.h"
#include "gui/GuiTestUtil.h"
#include "gui/MessageBox.h"
#include "dialogs/SnapshotDialog.h"
#include "dialogs/SnapshotHost.h"
#include "project/SnapshotFile.h"
#include "project/UserFile.h"
#include "gui/TableModel.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"

namespace {

// A fresh dialog that reads the given flags (the old one writes its own when it goes).
CSnapshotDialog* FreshDialog(U32 Flags = 0) {
  if (CSnapshotDialog::Exists()) {
    delete CSnapshotDialog::GetInstance();
  }
  SetSettingValue({"AppData", "SnapshotDialog"}, "Flags", Flags);
  return CSnapshotDialog::GetInstance();
}

void Click(QCheckBox* pBox) { QTest::mouseClick(pBox, Qt::LeftButton, {}, QPoint(4, pBox->height() / 2)); }

TEST(SnapshotDialogTest, BoxesGiveTheirBitsAndSelectAllFollows) {
  CSnapshotDialog* p = FreshDialog();
  p->SetSaveMode(true);
  p->show();
  QCheckBox* pAll = p->GetCheckBox("checkBoxSelectAll");
  EXPECT_EQ(p->GetDisableSaveFlags(), 0u);
  EXPECT_EQ(pAll->checkState(), Qt::Checked);
  const struct {
    const char* sBox;
    U32 Bit;
  } aBoxes[] = {{"checkBoxRAM", 0x01},     {"checkBoxRegs", 0x02},     {"checkBoxTrace", 0x04},
                {"checkBoxPowerTrace", 0x08}, {"checkBoxHSS", 0x10}, {"checkBoxTerminal", 0x20},
                {"checkBoxConsole", 0x40}};
  for (const auto& b : aBoxes) {
    SCOPED_TRACE(b.sBox);
    Click(p->GetCheckBox(b.sBox));
    EXPECT_EQ(p->GetDisableSaveFlags(), b.Bit);
    EXPECT_EQ(pAll->checkState(), Qt::PartiallyChecked);
    Click(p->GetCheckBox(b.sBox));
  }
  // Partially checked: a click unchecks all; unchecked: a click checks all.
  Click(p->GetCheckBox("checkBoxTerminal"));
  Click(pAll);
  EXPECT_EQ(p->GetDisableSaveFlags(), 0x7fu);
  EXPECT_EQ(pAll->checkState(), Qt::Unchecked);
  Click(pAll);
  EXPECT_EQ(p->GetDisableSaveFlags(), 0u);
  EXPECT_EQ(pAll->checkState(), Qt::Checked);
  Click(pAll);
  EXPECT_EQ(p->GetDisableSaveFlags(), 0x7fu);
  p->hide();
}

TEST(SnapshotDialogTest, StoredFlagsAreAppliedAtConstructionAndWrittenAtDestruction) {
  CSnapshotDialog* p = FreshDialog(0x44);
  EXPECT_FALSE(p->GetCheckBox("checkBoxTrace")->isChecked());
  EXPECT_FALSE(p->GetCheckBox("checkBoxConsole")->isChecked());
  EXPECT_TRUE(p->GetCheckBox("checkBoxRAM")->isChecked());
  EXPECT_EQ(p->GetCheckBox("checkBoxSelectAll")->checkState(), Qt::PartiallyChecked);
  p->SetDisableSaveFlags(0x20);
  p->SetFilePath(QStringLiteral("/tmp/x.tsnap"));
  delete p;
  EXPECT_EQ(GetSettingValue({"AppData", "SnapshotDialog"}, "Flags").toUInt(), 0x20u);
  EXPECT_EQ(GetSettingValue({"AppData", "SnapshotDialog"}, "DefaultPath").toString(), QStringLiteral("/tmp/x.tsnap"));
  EXPECT_EQ(CSnapshotDialog::GetInstance()->GetFilePath(), QStringLiteral("/tmp/x.tsnap"));
}

TEST(SnapshotDialogTest, LoadModeShowsTheHeaderOfAValidFileOnly) {
  SNAPSHOT_InstallHost();
  QTemporaryDir Dir;
  const QString sGood = Dir.filePath("good.tsnap");
  const QString sBad = Dir.filePath("bad.tsnap");
  ASSERT_EQ(SNAPSHOT_Save(sGood.toUtf8().constData(), SNAPSHOT_DISABLE_SAVE_ALL), 0);
  QFile f(sBad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("no snapshot");
  f.close();
  CSnapshotDialog* p = CSnapshotDialog::GetInstance();
  p->SetSaveMode(false);
  EXPECT_EQ(p->windowTitle(), QStringLiteral("Load Debug Snapshot"));
  EXPECT_EQ(p->findChild<QGroupBox*>("groupBoxFile")->title(), QStringLiteral("File"));
  QPushButton* pOk = p->GetButtonBox()->button(QDialogButtonBox::Ok);
  p->SetFilePath(sGood);
  EXPECT_TRUE(p->GetInfoLabel()->text().startsWith("Producer:      \t Tavro V2.70e"));
  EXPECT_TRUE(p->GetInfoLabel()->text().contains("File size:     \t 1 KB"));
  EXPECT_TRUE(pOk->isEnabled());
  p->SetFilePath(sBad);
  EXPECT_EQ(p->GetInfoLabel()->text(), QStringLiteral("not a valid snapshot file"));
  EXPECT_FALSE(pOk->isEnabled());
  // Save mode takes any path whose file can be created, and no other.
  p->SetSaveMode(true);
  p->OnFilePathInputChanged();
  EXPECT_TRUE(pOk->isEnabled());
  p->SetFilePath(Dir.filePath("no/such/dir/x.tsnap"));
  EXPECT_FALSE(pOk->isEnabled());
  EXPECT_EQ(p->windowTitle(), QStringLiteral("Save Debug Snapshot"));
}

// A register window 0 holding a CPU register file with the groups Core (R0, R1, PC) and FPU (S0).
struct CRegisterWindowZero {
  CRegisterWindowZero() {
    const QString sPath = Dir.filePath(QStringLiteral("Cpu.svd"));
    QFile f(sPath);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0"?><cpu><name>T</name><groups>
      <group><name>Core</name><size>32</size><registers>
        <register><name>R0</name><index>0</index></register><register><name>R1</name><index>1</index></register>
        <register><name>PC</name><index>15</index></register></registers></group>
      <group><name>FPU</name><size>32</size><registers><register><name>S0</name><index>40</index></register>
      </registers></group></groups></cpu>)");
    f.close();
    Window.GetRegModel()->SetSvdFiles({sPath});
  }
  QString Name(const char* sReg) const {
    return Window.GetRegModel()->GetModelIndex(QLatin1String(sReg), Qt::CaseSensitive).data(ITEM_ROLE_FULL_NAME).toString();
  }
  QString Line(const char* sReg) const { return QStringLiteral("SnapshotRegister=\"") + Name(sReg) + QLatin1Char('"'); }
  QTemporaryDir Dir;
  CRegisterWindow Window{nullptr};
};

TEST(SnapshotDialogTest, UserFileLinesAreKeptUnlessSavedToTheProject) {
  CRegisterWindowZero Regs;
  ASSERT_EQ(CRegisterWindow::GetInstance(0), &Regs.Window);
  CSnapshotDialog* p = FreshDialog();
  USER_FILE_LINES File;
  File.lines = {QStringLiteral("OpenWindow=\"Memory\""),
                QStringLiteral("SnapshotMemoryRegion=\"RAM, low\", Address=0x20000000, Size=0x100"),
                QStringLiteral("SnapshotMemoryRegion=\"x=y\", Address=0x1000, Size=0x10"),
                QStringLiteral("SnapshotMemoryRegion=\"Flash\", Address=0x0, Size=0x40000"),
                Regs.Line("R0"), Regs.Line("PC")};
  p->RestoreUserSettings(File);
  // The name is cut at its ","; a name with "=" reads its address from the wrong place and adds nothing.
  EXPECT_EQ(p->GetRegionDialog()->GetRegionNames(), (QStringList{"RAM", "Flash"}));
  ASSERT_EQ(p->GetSelectedRegions().size(), 2);
  EXPECT_EQ(p->GetSelectedRegions()[1].Size, 0x40000u);
  EXPECT_EQ(p->GetRegisterDialog()->GetSelectedRegisters(), (QStringList{Regs.Name("R0"), Regs.Name("PC")}));
  // Written back unchanged while neither choice was saved to the project.
  EXPECT_EQ(p->GetUserSettings(File), File.lines.mid(1).join('\n'));

  // The region dialog closed with "Save to Project" writes its list.
  QTimer::singleShot(0, [p] {
    p->GetRegionDialog()->GetButtonBox()->button(QDialogButtonBox::Save)->click();
  });
  p->OnButtonSelectRegionsClicked();
  p->GetRegionDialog()->AddRegion(QStringLiteral("Stack"), 0x2000fc00, 0x400);
  const QStringList Lines = p->GetUserSettings(File).split('\n');
  EXPECT_EQ(Lines.mid(0, 3), (QStringList{"SnapshotMemoryRegion=\"RAM\", Address=0x20000000, Size=0x100",
                                          "SnapshotMemoryRegion=\"Flash\", Address=0x0, Size=0x40000",
                                          "SnapshotMemoryRegion=\"Stack\", Address=0x2000FC00, Size=0x400"}));
  EXPECT_EQ(Lines.mid(3), (QStringList{Regs.Line("R0"), Regs.Line("PC")}));

  // The register dialog closed with "Save to Project" writes the checked names.
  QTimer::singleShot(0, [p] {
    p->GetRegisterDialog()->GetButtonBox()->button(QDialogButtonBox::Save)->click();
  });
  p->OnButtonSelectRegsClicked();
  EXPECT_EQ(p->GetUserSettings(File).split('\n').mid(3), (QStringList{Regs.Line("R0"), Regs.Line("PC")}));
  EXPECT_EQ(p->GetSelectedCpuRegs(), (QList<U32>{0, 15}));
  // A newly opened project starts from every core register; a fully selected group goes by its name.
  p->OnProjectFileOpened();
  EXPECT_EQ(p->GetSelectedCpuRegs(), (QList<U32>{0, 1, 15, 40}));
  EXPECT_EQ(p->GetRegisterDialog()->GetSelectedRegisters(), (QStringList{Regs.Name("CPU")}));
  delete p;
}

// Saving over an existing file, run as the Debug.SaveSnapshot command runs the
// dialog: Yes to the overwrite question accepts the dialog, No leaves it open.
TEST(SnapshotDialogTest, SaveOverAnExistingFileTakesTheOverwriteAnswer) {
  CMessageBox::PurgeTimeouts();
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath("old.tsnap");
  QFile f(sPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("old");
  f.close();
  const struct {
    QDialogButtonBox::StandardButton Answer;
    int Result;
  } aCases[] = {{QDialogButtonBox::Yes, QDialog::Accepted}, {QDialogButtonBox::No, QDialog::Rejected}};
  for (const auto& c : aCases) {
    CSnapshotDialog* p = FreshDialog();
    p->SetSaveMode(true);
    QString sAsked;
    bool IsOpenAfterAnswer = false;
    GuiTest::OnModal<CSnapshotDialog>([&](CSnapshotDialog*) {
      p->SetFilePath(sPath);
      GuiTest::OnModal<CMessageBox>([&](CMessageBox* pBox) {
        sAsked = pBox->GetMessageLabel()->text();
        pBox->GetButtonBox()->button(c.Answer)->click();
      });
      QTest::mouseClick(p->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
      IsOpenAfterAnswer = p->isVisible();
      if (IsOpenAfterAnswer) {
        p->reject();
      }
    });
    EXPECT_EQ(p->exec(), c.Result) << c.Answer;
    EXPECT_EQ(IsOpenAfterAnswer, c.Result == QDialog::Rejected);
    EXPECT_EQ(sAsked, QStringLiteral("old.tsnap already exists.\nDo you want to replace it?"));
    EXPECT_EQ(p->GetFilePath(), sPath);
  }
}

// With TAVRO_SCREENSHOT_DIR set (under Xvfb), pictures of both modes.
TEST(SnapshotDialogTest, Screenshots) {
  const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
  if (sDir.isEmpty()) {
    GTEST_SKIP() << "no screenshot folder";
  }
  SNAPSHOT_InstallHost();
  QTemporaryDir Dir;
  const QString sFile = Dir.filePath("session_261213.tsnap");
  ASSERT_EQ(SNAPSHOT_Save(sFile.toUtf8().constData(), SNAPSHOT_DISABLE_SAVE_ALL), 0);
  CSnapshotDialog* p = FreshDialog();
  for (bool IsSave : {true, false}) {
    p->SetSaveMode(IsSave);
    p->SetFilePath(sFile);
    p->OnFilePathInputChanged();
    p->show();
    QTest::qWait(200);
    p->grab().save(QDir(sDir).filePath(IsSave ? "snapshot-save.png" : "snapshot-load.png"));
    p->hide();
  }
}

}  // namespace
