// The memory dialog's linked start, end and size fields and its modes, and the
// hex editor's fill, load and save through it, on the test's own memory.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "HexEditorFixture.h"
#include "views/memory/MemDialog.h"

using namespace HexTest;

namespace {

constexpr U64 kMemDialogBase = 0x20000000;

// Types a text into a field as the user does (the field's old text replaced).
void TypeIntoMemDialog(QLineEdit* pEdit, const QString& sText) {
  pEdit->setFocus();
  pEdit->selectAll();
  QTest::keyClick(pEdit, Qt::Key_Delete);
  QTest::keyClicks(pEdit, sText);
}

// Runs f on the memory dialog once it is shown modally.
void OnDialog(std::function<void(CMemDialog*)> f) {
  QTimer::singleShot(0, [f] {
    auto* p = qobject_cast<CMemDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(p, nullptr);
    f(p);
  });
}

void Press(CMemDialog* p, QDialogButtonBox::StandardButton Button) { p->GetForm().buttonBox->button(Button)->click(); }

class MemDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetFake(kMemDialogBase);
    for (const char* sKey : {"DefaultDirSave", "DefaultDirOpen", "Base Address", "Size"}) {
      RemoveSettings(JoinSettingKey({QStringLiteral("AppData"), QStringLiteral("HexTest_MemDialog")},
                                    QString::fromLatin1(sKey)));
    }
    m_p = MakeEditor(SyncCallbacks());
    ShowAt(*m_p, 80, 10);
    m_p->GoToAddress(kMemDialogBase, true, false);
  }
  QString WriteFile(const char* sName, const QByteArray& Data) {
    const QString sPath = m_Dir.filePath(QLatin1String(sName));
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
    return sPath;
  }
  std::unique_ptr<CHexEditor> m_p;
  QTemporaryDir m_Dir;
};

// Start, end and size follow each other as they are typed.
TEST_F(MemDialogTest, StartEndAndSizeFollowEachOther) {
  CMemDialog d(m_p.get(), Qt::WindowFlags(), nullptr);
  EXPECT_EQ(d.objectName(), QStringLiteral("HexTest_MemDialog"));
  d.SetMode(MEMDLG_MODE_SAVE);
  d.show();
  const MEMDLG_FORM& f = d.GetForm();
  TypeIntoMemDialog(f.pEditBoxAddr, QStringLiteral("20000000"));
  TypeIntoMemDialog(f.pEditBoxSize, QStringLiteral("20"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QStringLiteral("2000001F"));
  TypeIntoMemDialog(f.editBoxEndAddr, QStringLiteral("2000003F"));
  EXPECT_EQ(f.pEditBoxSize->text(), QStringLiteral("00000040"));
  EXPECT_EQ(d.GetSize(), 0x40u);
  TypeIntoMemDialog(f.editBoxEndAddr, QStringLiteral("1FFFFFFF"));  // below the start
  EXPECT_EQ(f.pEditBoxSize->text(), QString());
  // A range reaching the last address shows no end.
  TypeIntoMemDialog(f.pEditBoxAddr, QStringLiteral("FFFFFF00"));
  TypeIntoMemDialog(f.pEditBoxSize, QStringLiteral("100"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QString());
  TypeIntoMemDialog(f.pEditBoxSize, QStringLiteral("FF"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QStringLiteral("FFFFFFFE"));
  // Size 0: the end equals the start after a size edit, and is empty after a start edit.
  TypeIntoMemDialog(f.pEditBoxSize, QStringLiteral("0"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QStringLiteral("FFFFFF00"));
  TypeIntoMemDialog(f.pEditBoxAddr, QStringLiteral("0x100"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QString());
  EXPECT_EQ(d.GetStartAddress(), 0x100u);
  TypeIntoMemDialog(f.pEditBoxAddr, QStringLiteral("nonsense"));
  EXPECT_EQ(d.GetStartAddress(), 0u);
  EXPECT_EQ(f.buttonBox->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Save"));
  EXPECT_TRUE(f.pEditBoxSize->isEnabled());

  // Load: the size follows the file, which must exist.
  const QString sFile = WriteFile("300.bin", QByteArray(300, 'x'));
  d.SetStartAddress(kMemDialogBase);
  d.SetMode(MEMDLG_MODE_LOAD);
  d.SetGenericValue(m_Dir.filePath(QStringLiteral("none.bin")));
  EXPECT_FALSE(f.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
  d.SetGenericValue(sFile);
  EXPECT_TRUE(f.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
  EXPECT_EQ(f.buttonBox->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Load"));
  EXPECT_EQ(f.pEditBoxSize->text(), QStringLiteral("12c"));
  EXPECT_EQ(f.editBoxEndAddr->text(), QStringLiteral("2000012B"));
  EXPECT_FALSE(f.pEditBoxSize->isEnabled());
  EXPECT_FALSE(f.editBoxEndAddr->isEnabled());
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Load Memory Data"));

  d.SetMode(MEMDLG_MODE_FILL);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Fill Memory"));
  EXPECT_EQ(f.labelFile->text(), QStringLiteral("Fill Value:"));
  EXPECT_EQ(d.GetGenericValue(), QStringLiteral("0"));
  EXPECT_FALSE(f.pButtonSelectFile->isVisibleTo(&d));
}

// Fill: the dialog opens on the selection; 1234 writes bytes 0x34 and logs the command.
TEST_F(MemDialogTest, FillWritesTheLowByte) {
  m_p->SetSelection(kMemDialogBase + 0x10, 0x10);
  OnDialog([](CMemDialog* p) {
    EXPECT_EQ(p->GetForm().pEditBoxAddr->text(), QStringLiteral("20000010"));
    EXPECT_EQ(p->GetForm().editBoxEndAddr->text(), QStringLiteral("2000001F"));
    TypeIntoMemDialog(p->GetForm().pEditBoxGenVal, QStringLiteral("1234"));
    SaveScreenshot(p, "s14e-fill-dialog.png");
    Press(p, QDialogButtonBox::Ok);
  });
  m_p->GetForm().pActionMemoryFill->trigger();
  ASSERT_EQ(Fake().Writes.size(), 1u);
  EXPECT_EQ(Fake().Writes[0].first, kMemDialogBase + 0x10);
  EXPECT_EQ(Fake().Writes[0].second, std::vector<U8>(0x10, 0x34));
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("Target.FillMemory (0x20000010, 0x10, 0x1234);"));
  // Cancelled: nothing written, the range kept for the next dialog of this window.
  m_p->ClearSelection();
  m_p->SetCursorAddress(0x30000000, 0);  // not in the view: the view's range is proposed
  OnDialog([&](CMemDialog* p) {
    EXPECT_EQ(p->GetStartAddress(), kMemDialogBase);
    EXPECT_EQ(p->GetSize(), m_p->GetVisibleByteCount());
    TypeIntoMemDialog(p->GetForm().pEditBoxSize, QStringLiteral("8"));
    Press(p, QDialogButtonBox::Cancel);
  });
  m_p->GetForm().pActionMemoryFill->trigger();
  EXPECT_EQ(Fake().Writes.size(), 1u);
  CMemDialog Next(m_p.get(), Qt::WindowFlags(), nullptr);
  EXPECT_EQ(Next.GetSize(), 8u);
}

// Save: the selection's bytes into the file, the command logged; a range not
// wholly read writes no file and keeps an old one.
TEST_F(MemDialogTest, SaveWritesTheRange) {
  const QString sFile = m_Dir.filePath(QStringLiteral("out.bin"));
  m_p->SetSelection(kMemDialogBase, 0x100);
  OnDialog([&](CMemDialog* p) {
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Save Memory Data"));
    EXPECT_EQ(p->GetForm().pEditBoxAddr->text(), QStringLiteral("20000000"));
    EXPECT_EQ(p->GetForm().pEditBoxSize->text(), QStringLiteral("100"));
    EXPECT_EQ(p->GetForm().editBoxEndAddr->text(), QStringLiteral("200000FF"));
    TypeIntoMemDialog(p->GetForm().pEditBoxGenVal, sFile);
    Press(p, QDialogButtonBox::Ok);
  });
  m_p->GetForm().pActionMemorySave->trigger();
  QFile File(sFile);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Data = File.readAll();
  File.close();
  ASSERT_EQ(Data.size(), 0x100);
  EXPECT_EQ(0, std::memcmp(Data.constData(), Fake().Bytes.data(), 0x100));
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("Target.SaveMemory (\"%1\", 0x20000000, 0x100);").arg(sFile));
  // The file name is proposed next time.
  CMemDialog Next(m_p.get(), Qt::WindowFlags(), nullptr);
  Next.SetMode(MEMDLG_MODE_SAVE);
  EXPECT_EQ(Next.GetGenericValue(), sFile);

  m_p->SaveMemory(kMemDialogBase + 0xFFF0, 0x20, sFile);  // half of it past the test's memory
  EXPECT_EQ(Fake().LogTexts.back(),
            QStringLiteral("failed to save memory data: not all bytes were sucessfully read from the target"));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), Data);
  File.close();
  m_p->SaveMemory(kMemDialogBase, 0x10, m_Dir.filePath(QStringLiteral("no/such/dir/x.bin")));
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("could not open file for writing"));
}

// Load: at the cursor's item, the file's bytes and never more; a file that
// cannot be opened writes nothing.
TEST_F(MemDialogTest, LoadWritesTheFilesBytes) {
  const QString sFile = WriteFile("abc.bin", QByteArray("ABC"));
  m_p->SetItemSize(4);
  m_p->SetCursorAddress(kMemDialogBase + 0x22, 0);
  OnDialog([&](CMemDialog* p) {
    EXPECT_EQ(p->GetStartAddress(), kMemDialogBase + 0x20);
    TypeIntoMemDialog(p->GetForm().pEditBoxGenVal, sFile);
    EXPECT_TRUE(p->GetForm().buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(p->GetSize(), 3u);  // a typed name of a file sets the size as a picked one
    Press(p, QDialogButtonBox::Ok);
  });
  m_p->GetForm().pActionMemoryLoad->trigger();
  ASSERT_EQ(Fake().Writes.size(), 1u);
  EXPECT_EQ(Fake().Writes[0].first, kMemDialogBase + 0x20);
  EXPECT_EQ(Fake().Writes[0].second, (std::vector<U8>{'A', 'B', 'C'}));
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("Target.LoadMemory (\"%1\", 0x20000020);").arg(sFile));

  m_p->LoadMemory(kMemDialogBase, 0x100, sFile);
  ASSERT_EQ(Fake().Writes.size(), 2u);
  EXPECT_EQ(Fake().Writes[1].second.size(), 3u);
  m_p->LoadMemory(kMemDialogBase, 0x100, m_Dir.filePath(QStringLiteral("none.bin")));
  EXPECT_EQ(Fake().Writes.size(), 2u);
  EXPECT_EQ(Fake().LogTexts.back(), QStringLiteral("could not open file for reading"));
}

}  // namespace
