// The memory hex editor on the emulated target, hosted as the memory window
// hosts it: typed items become merged writes read back from target memory,
// periodic refresh follows a running program, refused writes are reported.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "HexEditorFixture.h"
#include "TargetSession.h"
#include "target/DeviceDataManager.h"
#include "debuginfo/LineQueries.h"
#include "expr/DeviceUnwindTarget.h"
#include "views/memory/EditOverlay.h"
#include "views/memory/MemDialog.h"
#include "views/memory/MemWinServices.h"

using namespace DeviceTest;

namespace {

class HexEditorTarget : public ::testing::Test {
protected:
  void SetUp() override {
    DEVEVT_SetDataManager(CDeviceDataManager::GetInstance());
    ASSERT_TRUE(m_S.Open("basic", kArmTarget));
    ASSERT_TRUE(m_S.ConnectDownloadReset());
    m_Ram = 0x20000000;
    m_pHost = std::make_unique<CHexEditorHost>(QStringLiteral("Memory"));
    m_pHost->resize(700, 400);
    m_pHost->show();
    m_pHost->activateWindow();
    (void)QTest::qWaitForWindowActive(m_pHost.get(), 1000);
    E()->SetItemSize(1);
    E()->SetAccessWidth(0);
    HexTest::ShowAt(*E(), 80, 20);
    E()->EnableView(true);
  }
  void TearDown() override {
    m_pHost.reset();
    m_S.Close();
  }
  CHexEditor* E() const { return m_pHost->GetEditor(); }

  // Writes target memory through a job and waits for it.
  void Poke(U64 Addr, const std::vector<U8>& Bytes) {
    const int n = m_S.Rec.Count("WriteMemDone");
    m_S.pDevice->WriteMemAsync(Addr, static_cast<U32>(Bytes.size()), Bytes.data(), 0, 0, 0, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("WriteMemDone") > n; }));
  }
  // Target memory as the probe reads it, past every cache.
  std::vector<U8> Peek(U64 Addr, U32 n) {
    std::vector<U8> v(n), s(n);
    EXPECT_EQ(CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, n, 0, 0, MAF_NO_CACHE, v.data(), s.data()),
              static_cast<int>(n));
    return v;
  }
  void GoTo(U64 Addr) {
    E()->GoToAddress(Addr, true, false);
    ASSERT_TRUE(PumpUntil([&] { return E()->GetViewData().Extra.size() && E()->GetViewData().Extra[0] == 0; }));
  }
  void Type(const char* sKeys) {
    for (const char* p = sKeys; *p; ++p) {
      QWidget* pTo = E()->GetOverlay()->isVisible() ? static_cast<QWidget*>(E()->GetOverlay())
                                                     : E()->GetForm().pTextEditor;
      QTest::keyClick(pTo, *p);
      QApplication::processEvents();
    }
  }
  void Return() {
    QTest::keyClick(E()->GetOverlay(), Qt::Key_Return);
    QApplication::processEvents();
  }
  std::vector<std::pair<U64, U64>> WritesHeard() const {
    std::vector<std::pair<U64, U64>> v;
    for (const Heard& h : m_S.Rec.Events)
      if (h.What == "WriteMemDone") v.push_back({h.a, h.b});
    return v;
  }

  CTargetSession m_S;
  std::unique_ptr<CHexEditorHost> m_pHost;
  U64 m_Ram = 0;
};

// 1, 2 and Return over "34" write 0x12 once, half a second later.
TEST_F(HexEditorTarget, TypedItemIsWrittenHalfASecondLater) {
  const U64 a = m_Ram + 0x3000;
  Poke(a, {0x34, 0x56});
  GoTo(a);
  EXPECT_EQ(E()->GetRowText(0).mid(10, 5), QStringLiteral("34 56"));
  E()->SetCursorAddress(a, 0);
  Type("1");
  ASSERT_TRUE(E()->GetOverlay()->isVisible());
  EXPECT_EQ(E()->GetOverlay()->text(), QStringLiteral("14"));
  EXPECT_EQ(E()->GetOverlay()->cursorPosition(), 1);
  Type("2");
  EXPECT_EQ(E()->GetOverlay()->text(), QStringLiteral("12"));
  m_S.Rec.Clear();
  Return();
  EXPECT_FALSE(E()->GetOverlay()->isVisible());
  EXPECT_EQ(E()->GetRowText(0).mid(10, 5), QStringLiteral("12 56"));
  PumpFor(300);
  EXPECT_TRUE(WritesHeard().empty());
  ASSERT_TRUE(PumpUntil([&] { return !WritesHeard().empty(); }, 2000));
  PumpFor(100);
  EXPECT_EQ(WritesHeard(), (std::vector<std::pair<U64, U64>>{{a, 1}}));
  EXPECT_EQ(Peek(a, 2), (std::vector<U8>{0x12, 0x56}));
  // The typed byte is marked as changed.
  EXPECT_EQ(E()->GetChangeMarks().count(a), 1u);
}

// Bytes typed at +0, +1 and +3 within half a second: two writes; a digit
// typed after a complete item carries over to the next item.
TEST_F(HexEditorTarget, TypedBytesMergeIntoTwoWrites) {
  const U64 a = m_Ram + 0x3100;
  Poke(a, {0, 0, 0, 0, 0});
  GoTo(a);
  E()->SetCursorAddress(a, 0);
  m_S.Rec.Clear();
  Type("1122");  // 11 at +0, then 22 at +1
  Return();
  E()->SetCursorAddress(a + 3, 0);
  Type("33");
  Return();
  ASSERT_TRUE(PumpUntil([&] { return WritesHeard().size() >= 2; }, 2000));
  PumpFor(100);
  EXPECT_EQ(WritesHeard(), (std::vector<std::pair<U64, U64>>{{a, 2}, {a + 3, 1}}));
  EXPECT_EQ(Peek(a, 5), (std::vector<U8>{0x11, 0x22, 0, 0x33, 0}));
}

// A byte typed twice before the write ends with the value typed last.
TEST_F(HexEditorTarget, ByteTypedTwiceEndsWithTheLastValue) {
  const U64 a = m_Ram + 0x3200;
  Poke(a, {0xAA, 0xBB});
  GoTo(a);
  m_S.Rec.Clear();
  for (const char* sDigits : {"5", "77", "9"}) {
    E()->SetCursorAddress(a, 0);
    Type(sDigits);
    Return();
  }
  // The last edit typed only the first digit over 77.
  EXPECT_EQ(E()->GetRowText(0).mid(10, 2), QStringLiteral("97"));
  ASSERT_TRUE(PumpUntil([&] { return !WritesHeard().empty(); }, 2000));
  PumpFor(100);
  EXPECT_EQ(Peek(a, 2), (std::vector<U8>{0x97, 0xBB}));
  EXPECT_EQ(E()->GetRowText(0).mid(10, 2), QStringLiteral("97"));
}

// A write that the target refuses is reported, and the view shows the
// target's bytes again.
TEST_F(HexEditorTarget, RefusedWriteShowsTheTargetBytesAgain) {
  const U64 Bad = 0x60000000;  // nothing there
  GoTo(m_Ram);
  E()->GoToAddress(Bad, true, false);
  ASSERT_TRUE(PumpUntil([&] { return E()->GetViewData().Extra[0] == 1; }));
  EXPECT_EQ(E()->GetRowText(0).mid(10, 2), QStringLiteral("--"));
  CLogCapture Log;
  E()->SetCursorAddress(Bad, 0);
  Type("5");
  EXPECT_EQ(E()->GetOverlay()->text(), QStringLiteral("5"));
  Return();
  EXPECT_EQ(E()->GetRowText(0).mid(10, 2), QStringLiteral("05"));
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("WriteMemFailed") > 0; }, 3000));
  EXPECT_EQ(m_S.Rec.Last("WriteMemFailed")->a, Bad);
  EXPECT_EQ(m_S.Rec.Last("WriteMemFailed")->b, 1u);
  ASSERT_TRUE(PumpUntil([&] { return E()->GetRowText(0).mid(10, 2) == QStringLiteral("--"); }, 2000));
  EXPECT_EQ(Log.CountOf("ailed to write target memory: 1 byte at 0x60000000"), 1);
}

// Periodic refresh runs only while the target runs: the program's counter
// changes on the screen with no halt; the title names the rate.
TEST_F(HexEditorTarget, PeriodicRefreshFollowsTheRunningCounter) {
  const U64 Counter = CTargetSession::Sym("g_counter");
  ASSERT_NE(Counter, ~0ull);
  ASSERT_LT(Counter, m_Ram + 20 * 16);  // shown from the first row
  GoTo(m_Ram);
  E()->SetShowToolbar(true);
  E()->GetForm().pRefreshRate->setCurrentIndex(3);  // 1 s
  EXPECT_FALSE(E()->IsAutoUpdateActive());  // halted: armed, not running
  m_S.Rec.Clear();
  m_S.pDevice->ContinueAsync(GO_USER);
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("ResumeDone") > 0; }));
  ASSERT_TRUE(E()->IsAutoUpdateActive());
  EXPECT_EQ(E()->windowTitle(), QStringLiteral("Memory @ 20000000, 1 s refresh"));
  auto Shown = [&] {
    const QByteArray& d = E()->GetViewData().Data;
    U32 v = 0;
    std::memcpy(&v, d.constData() + (Counter - m_Ram), 4);
    return v;
  };
  const U32 First = Shown();
  ASSERT_TRUE(PumpUntil([&] { return Shown() != First; }, 3000));
  const U32 Second = Shown();
  ASSERT_TRUE(PumpUntil([&] { return Shown() != Second; }, 3000));
  EXPECT_EQ(m_S.Rec.Count("HaltDone"), 0);
  EXPECT_FALSE(E()->GetChangeMarks().empty());
  m_S.pDevice->HaltAsync();
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("HaltDone") > 0; }));
  EXPECT_FALSE(E()->IsAutoUpdateActive());
  EXPECT_EQ(E()->windowTitle(), QStringLiteral("Memory @ 20000000"));
}

// The memory window's "EditorAddress" setting: hexadecimal text only.
TEST_F(HexEditorTarget, EditorAddressSetting) {
  EXPECT_TRUE(m_pHost->SetEditorAddressText(QStringLiteral("20000100")));
  EXPECT_EQ(E()->GetFirstAddress(), 0x20000100u);
  EXPECT_EQ(m_pHost->GetEditorAddressText(), QStringLiteral("0x20000100"));
  EXPECT_FALSE(m_pHost->SetEditorAddressText(QStringLiteral("main")));
  EXPECT_EQ(E()->GetFirstAddress(), 0x20000100u);
  // A symbol in the address box goes to its address and selects its bytes.
  E()->GetForm().pAddrBox->lineEdit()->setText(QStringLiteral("g_counter"));
  QTest::keyClick(E()->GetForm().pAddrBox->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(E()->GetFirstAddress(), CTargetSession::Sym("g_counter"));
  EXPECT_EQ(E()->GetSelection().Size, 4u);
}

// Fill through the dialog writes the low byte of the value; a load writes the
// file's bytes and nothing past them.
TEST_F(HexEditorTarget, FillAndLoad) {
  const U64 a = m_Ram + 0x3300;
  Poke(a, std::vector<U8>(0x20, 0xEE));
  GoTo(a);
  E()->SetSelection(a, 0x10);
  CLogCapture Log;
  QTimer::singleShot(0, [] {
    auto* p = qobject_cast<CMemDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(p, nullptr);
    p->SetGenericValue(QStringLiteral("1234"));
    p->GetForm().buttonBox->button(QDialogButtonBox::Ok)->click();
  });
  m_S.Rec.Clear();
  E()->GetForm().pActionMemoryFill->trigger();
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("WriteMemDone") > 0; }));
  EXPECT_EQ(Peek(a, 0x11), [] {
    std::vector<U8> v(0x10, 0x34);
    v.push_back(0xEE);
    return v;
  }());
  EXPECT_TRUE(Log.Has("Target.FillMemory (0x20003300, 0x10, 0x1234);"));
  // The view shows the new bytes once the owner reads it again.
  ASSERT_TRUE(PumpUntil([&] { return E()->GetRowText(0).mid(10, 5) == QStringLiteral("34 34"); }));

  QTemporaryDir Dir;
  const QString sFile = Dir.filePath(QStringLiteral("three.bin"));
  QFile File(sFile);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("\x01\x02\x03", 3);
  File.close();
  m_S.Rec.Clear();
  E()->LoadMemory(a + 0x10, 0x10, sFile);
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("WriteMemDone") > 0; }));
  PumpFor(100);
  EXPECT_EQ(WritesHeard(), (std::vector<std::pair<U64, U64>>{{a + 0x10, 3}}));
  EXPECT_EQ(Peek(a + 0x10, 5), (std::vector<U8>{1, 2, 3, 0xEE, 0xEE}));
  EXPECT_TRUE(Log.Has("Target.LoadMemory (\"" + sFile.toStdString() + "\", 0x20003310);"));
}

// The texts a go-to resolves, as the memory window resolves them, at main.
TEST_F(HexEditorTarget, GoToTexts) {
  UNWIND_UseDeviceTarget();  // as the program does at start
  ASSERT_TRUE(m_S.RunTo(CTargetSession::Sym("main")));
  const U64 Counter = CTargetSession::Sym("g_counter");
  CSrcLoc Line = ELFWRAP_GetAddrLastSrcLoc(CTargetSession::Sym("main"));
  const U64 LineAddr = ELFWRAP_GetSrcLocAddr(Line);
  const QString sLine = QStringLiteral("basic.c:%1").arg(Line.Line);
  struct CASE {
    QString sText;
    I32 Result;
    U64 Addr;
    U32 NumBytes;
  } aCases[] = {
      {QStringLiteral("0x20000000,1024"), 0, 0x20000000, 1024},
      {QStringLiteral("20000100,0x10"), 0, 0x20000100, 16},
      {QStringLiteral("0x20000100-0x20000200"), 0, 0x20000100, 0x100},
      {QStringLiteral("g_counter"), 0, Counter, 4},
      {QStringLiteral("&g_counter"), 0, Counter, 4},  // a pointer: the place it points to
      {QStringLiteral("*&g_counter"), 0, Counter, 4},
      {QStringLiteral("g_counter + 1"), -1, 0, 0},
      {QStringLiteral("20000000"), 0, 0x20000000, 0},
      {QStringLiteral("0x20000000"), 0, 0x20000000, 0},
      {QStringLiteral("1k"), 0, 1000, 0},
      {sLine, 0, LineAddr, 4},
      {QStringLiteral("no_such_symbol"), -1, 0, 0},
  };
  for (const CASE& c : aCases) {
    U64 Addr = 0;
    U32 NumBytes = 0;
    EXPECT_EQ(MEMWIN_ResolveAddress(c.sText, &Addr, &NumBytes), c.Result) << c.sText.toStdString();
    if (c.Result == 0) {
      EXPECT_EQ(Addr, c.Addr) << c.sText.toStdString();
      EXPECT_EQ(NumBytes, c.NumBytes) << c.sText.toStdString();
    }
  }

  // A text that resolves to nothing keeps the position.
  GoTo(m_Ram + 0x100);
  E()->GetForm().pAddrBox->lineEdit()->setText(QStringLiteral("no_such_symbol"));
  QTest::keyClick(E()->GetForm().pAddrBox->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(E()->GetFirstAddress(), m_Ram + 0x100);
  EXPECT_TRUE(E()->GetGoBackStack().isEmpty());
}

// Saving the .data range of the values program at main gives the bytes that
// gdb-multiarch's "dump binary memory" gives at the same stop on QEMU.
TEST(HexEditorQemu, SavedDataMatchesGdbDump) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) GTEST_SKIP() << "no QEMU for cm3";
  QFile Fixture(TestSupport::DataDir() + QStringLiteral("/memory/gdb_data_dump.txt"));
  ASSERT_TRUE(Fixture.open(QIODevice::ReadOnly));
  QStringList Fields;
  for (const QByteArray& Line : Fixture.readAll().split('\n')) {
    if (Line.startsWith("values-cm3-O0-dwarf5\t")) Fields = QString::fromLatin1(Line).split(QLatin1Char('\t'));
  }
  ASSERT_EQ(Fields.size(), 4);
  const U64 Start = Fields[1].toULongLong(nullptr, 16);
  const U64 Size = Fields[2].toULongLong(nullptr, 16);
  const QByteArray Expected = QByteArray::fromHex(Fields[3].toLatin1());
  ASSERT_EQ(static_cast<U64>(Expected.size()), Size);

  DEVEVT_SetDataManager(CDeviceDataManager::GetInstance());
  CTargetSession S;
  ASSERT_TRUE(S.Open("values", kArmQemuTarget));
  ASSERT_TRUE(S.ConnectDownloadReset());
  ASSERT_TRUE(S.RunTo(CTargetSession::Sym("main")));
  {
    CHexEditorHost Host(QStringLiteral("Memory"));
    QTemporaryDir Dir;
    const QString sFile = Dir.filePath(QStringLiteral("data.bin"));
    CLogCapture Log;
    Host.GetEditor()->SaveMemory(Start, Size, sFile);
    QFile Saved(sFile);
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(Saved.readAll().toHex(), Expected.toHex());
    EXPECT_TRUE(Log.Has(QStringLiteral("Target.SaveMemory (\"%1\", 0x%2, 0x%3);")
                            .arg(sFile)
                            .arg(Start, 0, 16)
                            .arg(Size, 0, 16)
                            .toStdString()));
  }
  S.Close();
}

}  // namespace
