// Debug snapshots through the application's host table: target memory and
// registers saved from and loaded into the emulated target and QEMU, into the
// caches without a target, refused and failed writes, the recorded-data
// stores and the console and terminal logs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>
#include <memory>
#include <functional>

#include "base/RecordArrays.h"
#include "commands/CommandTable.h"
#include "commands/ConsoleWindow.h"
#include "commands/ScriptHost.h"
#include "dialogs/SnapshotDialog.h"
#include "dialogs/SnapshotHost.h"
#include "gui/Dialog.h"
#include "project/UserFile.h"
#include "target/DeviceDataManager.h"
#include "target/MemCache.h"
#include "target/RegCache.h"
#include "terminal/TerminalWindow.h"
#include "tests/target/TargetSession.h"
#include "views/profile/ExecCounters.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"
#include "base/FilesAndPaths.h"
#include "gui/TableModel.h"
#include "views/trace/InstrTraceStore.h"

using namespace DeviceTest;

namespace {

// SelectRamAndRegisters spells this range out again as text (Address=0x20000000, Size=0x200), so
// the constants and that line have to change together.
constexpr U64 kRam = 0x20000000;
constexpr U32 kRamSize = 0x200;

// Closes every warnings box that a save or load runs, keeping its lines.
class CWarningsCatcher {
public:
  CWarningsCatcher() {
    // A modal box blocks Save or Load, but its own event loop still runs timers, so this poll can
    // reach it. The cast gives null when no modal widget is up or another kind is, and those are
    // left alone. An instance has to exist before the call that may open the box.
    QObject::connect(&m_Timer, &QTimer::timeout, [this] {
      auto* p = qobject_cast<CWarningsDialog*>(QApplication::activeModalWidget());
      if (p) {
        for (int i = 0; i < p->GetList()->count(); i++) Lines.append(p->GetList()->item(i)->text());
        // Ends the box's event loop so that the blocked call goes on. The lines are taken first,
        // while the list is certain to exist.
        p->reject();
      }
    });
    m_Timer.start(5);
  }
  bool Has(const QString& sPart) const {
    for (const QString& s : Lines) {
      if (s.contains(sPart)) return true;
    }
    return false;
  }
  // Grows over the whole life of the catcher and is not cleared between loads. A check that it is
  // empty therefore has to come before the first load that is expected to warn.
  QStringList Lines;

private:
  QTimer m_Timer;
};

// Byte i is Seed + 7 * i, cut to 8 bits: with Seed 1 the bytes start 1, 8, 15, and i = 37 gives
// 260, stored as 4. Two different seeds differ at every position, so leftovers of an earlier
// pattern can't pass for the new one.
QByteArray Pattern(U8 Seed) {
  QByteArray b(kRamSize, '\0');
  for (int i = 0; i < b.size(); i++) b[i] = static_cast<char>(Seed + i * 7);
  return b;
}

// The length passed is always kRamSize, so b must hold at least that many bytes. The write is only
// queued by the first call; waiting for the job makes the helper synchronous and yields its
// result.
bool WriteRam(CDevice* pDevice, const QByteArray& b) {
  pDevice->WriteMemAsync(kRam, kRamSize, reinterpret_cast<const U8*>(b.constData()), 0, AW_ANY, 0, nullptr);
  return pDevice->WaitForJobOfType(JT_WRITE_MEM, true, -1) >= 0;
}

// Asks for the bytes with MAF_NO_CACHE, so that a comparison tests the target and not a cached
// copy. A short or failed read gives an empty array, which equals no Pattern and so fails the
// caller's comparison.
QByteArray ReadRam() {
  QByteArray b(kRamSize, '\0');
  U8 aStatus[kRamSize];
  const int n = CDeviceDataManager::GetInstance()->ReadMem(kRam, nullptr, kRamSize, 0, AW_ANY, MAF_NO_CACHE | MAF_HALT,
                                                           reinterpret_cast<U8*>(b.data()), aStatus);
  return n == static_cast<int>(kRamSize) ? b : QByteArray();
}

bool WriteReg(CDevice* pDevice, U32 Idx, U64 Value) {
  pDevice->WriteRegsAsync(&Idx, &Value);
  return pDevice->WaitForJobOfType(JT_WRITE_REGS, true, -1) >= 0;
}

// The register cache is dropped first, otherwise a value kept from an earlier access could hide
// what the target holds. A failed read gives all ones, so tests should not use that as an expected
// value.
U64 ReadReg(U32 Idx) {
  REGCACHE_Invalidate();
  U64 v = ~0ull;
  U8 s = 0;
  return CDeviceDataManager::GetInstance()->ReadRegs(&Idx, &v, &s) == 0 ? v : ~0ull;
}

// Register window 0, whose register tree the snapshot's register choice names: the CPU
// register file of the loaded core plug-in.
std::unique_ptr<CRegisterWindow> s_pWindow;  // made and dropped by the fixture

// Needs the window made by the fixture's SetUp. The register file is looked for in the plug-in's
// own folder. If the plug-in is absent, lacks the function or reports an error, the window is
// returned with its model unchanged.
CRegisterWindow* RegisterWindowZero() {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  char acName[256] = {};
  if (pApi && pApi->pfGetCpuSvdFileName && pApi->pfGetCpuSvdFileName(COREHOST_GetCoreId(), acName, sizeof(acName)) == 0) {
    s_pWindow->GetRegModel()->SetSvdFiles({FILE_GetDirectory(QString::fromUtf8(COREHOST_GetPluginPath())) +
                                           QLatin1Char('/') + QString::fromUtf8(acName)});
  }
  return s_pWindow.get();
}

// The session line of a register by its full name in register window 0's tree.
QString RegisterLine(const char* sName) {
  // An unknown name gives an invalid index, whose data is empty. The line then reads
  // SnapshotRegister="" instead of stopping the test here.
  const QModelIndex i = RegisterWindowZero()->GetRegModel()->GetModelIndex(QLatin1String(sName), Qt::CaseInsensitive);
  return QStringLiteral("SnapshotRegister=\"") + i.data(ITEM_ROLE_FULL_NAME).toString() + QLatin1Char('"');
}

// The dialog's selections as a project's user file gives them.
void SelectRamAndRegisters() {
  USER_FILE_LINES File;
  // One region and three registers make four target-data items, the number that the running-target
  // test expects to be refused.
  File.lines = {QStringLiteral("SnapshotMemoryRegion=\"RAM\", Address=0x20000000, Size=0x200"), RegisterLine("R0"),
                RegisterLine("R1"), RegisterLine("R12")};
  CSnapshotDialog::GetInstance()->RestoreUserSettings(File);
}

// The temporary from toUtf8 lives until the end of the full expression, so the pointer stays valid
// for the whole call, here and in Load.
int Save(const QString& s, U32 Flags) { return SNAPSHOT_Save(s.toUtf8().constData(), Flags); }
int Load(const QString& s) { return SNAPSHOT_Load(s.toUtf8().constData()); }

// The first call's own result is dropped; the text is fetched from the message buffer after it and
// handed on as a std::string.
std::string LastError() {
  SNAPSHOT_GetLastError();
  return SNAPSHOT_GetMessageBuffer();
}

// Appends the lowest byte first whatever the host's byte order: 0x2222 becomes 22 22 followed by
// six zero bytes.
void PutU64(QByteArray& b, U64 v) {
  for (int i = 0; i < 8; i++) b.append(static_cast<char>(v >> (8 * i)));
}
void PutU32(QByteArray& b, U32 v) {
  for (int i = 0; i < 4; i++) b.append(static_cast<char>(v >> (8 * i)));
}

// A snapshot file holding only the given target-data items.
void WriteItemsFile(const QString& sPath, const std::vector<std::pair<SNAPSHOT_ITEM, QByteArray>>& Items) {
  QByteArray c;
  PutU64(c, SNAPSHOT_MAGIC);
  PutU32(c, 0);
  PutU64(c, SNAPSHOT_TAG_TARGET_DATA);
  PutU64(c, 0);
  PutU32(c, static_cast<U32>(Items.size()));
  for (const auto& [Item, Data] : Items) {
    PutU64(c, Item.Flags);
    PutU64(c, Item.Addr);
    PutU64(c, Item.Size);
    c.append(Data);
  }
  PutU64(c, 0);
  CSTREAM_HANDLE h = CSTREAM_Open(sPath.toUtf8().constData(), CSTREAM_FLAGS_WRITE_NEW);
  // A failed ASSERT leaves only this helper, which is why it returns void. The calling test is
  // marked as failed but runs on.
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(CSTREAM_Write(CSTREAM_GetSlot(h), c.constData(), static_cast<U32>(c.size())), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);
}

QByteArray U64Bytes(U64 v) {
  QByteArray b;
  PutU64(b, v);
  return b;
}

// Runs each test once per entry of kTargets. Every test gets its own folder, session and register
// window; the host table is installed once for the suite.
class SnapshotHostTest : public ::testing::TestWithParam<const CoreTarget*> {
protected:
  static void SetUpTestSuite() { SNAPSHOT_InstallHost(); }
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    s_pWindow = std::make_unique<CRegisterWindow>(nullptr);
  }
  void TearDown() override {
    // The session is closed while the register window still exists; only then is the window
    // dropped.
    m_Session.Close();
    s_pWindow.reset();
  }
  QString Path(const char* s) const { return m_Dir.filePath(QString::fromLatin1(s)); }

  // False means either a missing QEMU or a failed start. Tests that run on QEMU therefore check
  // for it themselves first, so that a missing server skips the test and does not fail it.
  bool Start(const CoreTarget& t) {
    if (t.Qemu && !TestSupport::CQemuServer::IsAvailable(t.Core)) return false;
    return m_Session.Open("basic", t) && m_Session.ConnectDownloadReset();
  }

  CTargetSession m_Session;
  QTemporaryDir m_Dir;
};

TEST_P(SnapshotHostTest, MemoryAndRegistersComeBackIntoTheTarget) {
  const CoreTarget& t = *GetParam();
  if (t.Qemu && !TestSupport::CQemuServer::IsAvailable(t.Core)) GTEST_SKIP() << "QEMU not installed";
  ASSERT_TRUE(Start(t));
  CDevice* pDevice = m_Session.pDevice;
  ASSERT_TRUE(WriteRam(pDevice, Pattern(1)));
  ASSERT_TRUE(WriteReg(pDevice, 0, 0x11111111));
  ASSERT_TRUE(WriteReg(pDevice, 12, 0xC0FFEE));
  SelectRamAndRegisters();
  // Has to be in place before the save, since an unexpected warnings box would otherwise block the
  // test.
  CWarningsCatcher Warnings;
  const QString s = Path("target.tsnap");
  ASSERT_EQ(Save(s, DISABLE_SAVE_TRACE), 0) << LastError();

  // Memory and both registers get other values than the saved ones, so a load that wrote nothing
  // would be noticed below.
  ASSERT_TRUE(WriteRam(pDevice, Pattern(99)));
  ASSERT_TRUE(WriteReg(pDevice, 0, 0));
  ASSERT_TRUE(WriteReg(pDevice, 12, 0));
  ASSERT_EQ(Load(s), 0) << LastError();
  EXPECT_EQ(ReadRam(), Pattern(1));
  EXPECT_EQ(ReadReg(0), 0x11111111u);
  EXPECT_EQ(ReadReg(12), 0xC0FFEEu);
  EXPECT_EQ(SNAPSHOT_GetNumFailedWrites() + SNAPSHOT_GetNumRefusedWrites(), 0u);
  EXPECT_TRUE(Warnings.Lines.isEmpty()) << Warnings.Lines.join('\n').toStdString();
  // The write events stay muted only while a load runs.
  EXPECT_FALSE(pDevice->IsJobMuted(JT_WRITE_MEM));

  // Into a running target every item is refused, reported, and the load still succeeds.
  m_Session.Rec.Clear();
  pDevice->ContinueAsync(GO_USER);
  // The recorder was cleared just before the resume, so an event of an earlier one can't end this
  // wait.
  ASSERT_TRUE(PumpUntil([&] { return m_Session.Rec.Count("ResumeDone") > 0; }));
  EXPECT_EQ(Load(s), 0) << LastError();
  EXPECT_EQ(SNAPSHOT_GetNumRefusedWrites(), 4u);  // three registers and the region
  EXPECT_TRUE(Warnings.Has(QStringLiteral("Register 12 was not written: the target is running")));
  EXPECT_TRUE(Warnings.Has(QStringLiteral("4 target data items of the snapshot were not written")));
  pDevice->HaltAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished(); }));

  // Registers are read only from a halted target: saving them from a running one fails.
  pDevice->ContinueAsync(GO_USER);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); }));
  // Keeps the bytes of the good file. The refused save goes to the same path and must leave them
  // as they are.
  const QByteArray Before = [&] {
    QFile f(s);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  EXPECT_EQ(Save(s, DISABLE_SAVE_TRACE), -1);
  EXPECT_EQ(LastError(), "failed to store target data to session file failed to read target data item");
  QFile f(s);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), Before);
  // Halts the target again so that TearDown does not close the session on a running one.
  pDevice->HaltAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished(); }));
}

TEST_P(SnapshotHostTest, WritesThatFailOnTheDeviceOrAreMalformedAreReportedAndSkipped) {
  const CoreTarget& t = *GetParam();
  if (t.Qemu && !TestSupport::CQemuServer::IsAvailable(t.Core)) GTEST_SKIP() << "QEMU not installed";
  ASSERT_TRUE(Start(t));
  CWarningsCatcher Warnings;
  // Gives register 1 a known value, so the check at the end can show that the malformed item did
  // not touch it.
  ASSERT_TRUE(WriteReg(m_Session.pDevice, 1, 5));
  const QString s = Path("bad.tsnap");
  std::vector<std::pair<SNAPSHOT_ITEM, QByteArray>> Items = {
      {{SIF_CPU_REG, 1, 4}, QByteArray("\x01\x02\x03\x04", 4)},  // a register is 8 bytes
      {{SIF_CPU_REG, 2, 8}, U64Bytes(0x2222)}};
  if (!t.Qemu) {
    // Where the emulated target has no memory (QEMU's server takes such writes).
    Items.insert(Items.begin(), {{SIF_MEMORY, 0x70000000, 16}, QByteArray(16, 'x')});
  }
  WriteItemsFile(s, Items);
  EXPECT_EQ(Load(s), 0) << LastError();
  // The emulated target fails the memory item and the 4-byte register, which makes 2; QEMU's file
  // holds only the register item, which makes 1.
  EXPECT_EQ(SNAPSHOT_GetNumFailedWrites(), t.Qemu ? 1u : 2u);
  // Compared with !t.Qemu, so the warning must appear on the emulated target and must be absent on
  // QEMU.
  EXPECT_EQ(Warnings.Has(QStringLiteral("Memory @ 0x70000000, 16 bytes, could not be written to the target")), !t.Qemu);
  EXPECT_TRUE(Warnings.Has(QStringLiteral("Register 1 (4 bytes) could not be written to the target")));
  EXPECT_EQ(ReadReg(1), 5u);
  // This item comes last in the file. Its arrival shows that a failed item is passed over by its
  // full size and does not end the load.
  EXPECT_EQ(ReadReg(2), 0x2222u);
}

TEST_P(SnapshotHostTest, FlashBytesThatDifferFromTheProgramAreWarnedAboutAndWritten) {
  const CoreTarget& t = *GetParam();
  if (t.Qemu) GTEST_SKIP() << "the emulated target's flash";
  ASSERT_TRUE(Start(t));
  CDevice* pDevice = m_Session.pDevice;
  ASSERT_GT(pDevice->GetNumFlashAreas(), 0);
  const DEVICE_AREA Flash = pDevice->GetFlashAreas()[0];
  // The program's segments in flash, one byte changed in each.
  U64 Low = ~0ull, High = 0;
  std::vector<CORE_IMAGE_SEGMENT> InFlash;
  for (U32 i = 0; i < CORE_GetNumProgramImageSegments(); i++) {
    CORE_IMAGE_SEGMENT Seg{};
    CORE_GetProgramImageSegment(i, &Seg);
    // Takes only segments that lie wholly inside the first flash area; one that sticks out at
    // either end is left out.
    if (Seg.LoadAddr >= Flash.Addr && Seg.LoadAddr + Seg.Size <= Flash.Addr + Flash.Size) {
      InFlash.push_back(Seg);
      Low = std::min(Low, Seg.LoadAddr);
      High = std::max(High, Seg.LoadAddr + Seg.Size);
    }
  }
  ASSERT_FALSE(InFlash.empty());
  // One item spans all segments, with the gaps filled with 0xff. Segments 0x100 to 0x120 and 0x200
  // to 0x210, for example, give 0x110 bytes with filler from 0x120 up to 0x200.
  QByteArray Data(static_cast<qsizetype>(High - Low), '\xff');
  for (const CORE_IMAGE_SEGMENT& Seg : InFlash) {
    std::memcpy(Data.data() + (Seg.LoadAddr - Low), Seg.pData, Seg.Size);
    // Flips bits in the segment's last byte. XOR with a non-zero value always changes it, so each
    // segment is sure to differ from the program.
    Data[static_cast<qsizetype>(Seg.LoadAddr - Low + Seg.Size - 1)] ^= 0x5a;
  }
  const QString s = Path("flash.tsnap");
  WriteItemsFile(s, {{{SIF_MEMORY, Low, static_cast<U64>(Data.size())}, Data}});
  CWarningsCatcher Warnings;
  ASSERT_EQ(Load(s), 0) << LastError();
  int NumWarned = 0;
  for (const QString& sLine : Warnings.Lines) {
    NumWarned += sLine.startsWith(QStringLiteral("FLASH memory data @ 0x")) &&
                 sLine.endsWith(QStringLiteral(" bytes,  does not match program file"));
  }
  // Warnings are counted per program segment, although the file holds a single memory item.
  EXPECT_EQ(NumWarned, static_cast<int>(InFlash.size()));
  // The check only warns: the bytes are written all the same.
  QByteArray Back(Data.size(), '\0');
  std::vector<U8> aStatus(static_cast<size_t>(Data.size()));
  ASSERT_EQ(CDeviceDataManager::GetInstance()->ReadMem(Low, nullptr, static_cast<U32>(Data.size()), 0, AW_ANY,
                                                       MAF_NO_CACHE, reinterpret_cast<U8*>(Back.data()), aStatus.data()),
            static_cast<int>(Data.size()));
  EXPECT_EQ(Back, Data);
}

const CoreTarget* const kTargets[] = {&kArmTarget, &kArmQemuTarget};
// The suffix comes from the Qemu flag alone and GoogleTest wants unique names, so a second target
// with the same flag needs a different naming rule.
INSTANTIATE_TEST_SUITE_P(Targets, SnapshotHostTest, ::testing::ValuesIn(kTargets),
                         [](const auto& Info) { return std::string(Info.param->Qemu ? "Qemu" : "Emulated"); });

// Like the fixture above, but without parameters and without connecting: tests open a project at
// most, and reads are answered by the caches.
class SnapshotOfflineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { SNAPSHOT_InstallHost(); }
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    s_pWindow = std::make_unique<CRegisterWindow>(nullptr);
  }
  void TearDown() override {
    m_Session.Close();
    s_pWindow.reset();
  }
  QString Path(const char* s) const { return m_Dir.filePath(QString::fromLatin1(s)); }

  CTargetSession m_Session;
  QTemporaryDir m_Dir;
};

TEST_F(SnapshotOfflineTest, WithoutATargetTheLoadedValuesAnswerFromTheCaches) {
  // The core is known (its register cache exists) but no target is connected.
  ASSERT_TRUE(m_Session.Open("basic", kArmTarget));
  ASSERT_FALSE(m_Session.pDevice->IsConnected());
  const QString s = Path("offline.tsnap");
  WriteItemsFile(s, {{{SIF_MEMORY, kRam, kRamSize}, Pattern(5)},
                     {{SIF_CPU_REG, 3, 8}, U64Bytes(0x33333333)},
                     {{SIF_MEMORY | SIF_STORED, 0x1000, 8}, QByteArray("ABCDEFGH")}});
  CWarningsCatcher Warnings;
  ASSERT_EQ(Load(s), 0) << LastError();
  QByteArray b(kRamSize, '\0');
  U8 aStatus[kRamSize];
  // Passes 0 where ReadRam passes MAF_NO_CACHE, because here the cache is the only place that can
  // hold the loaded bytes.
  EXPECT_EQ(CDeviceDataManager::GetInstance()->ReadMem(kRam, nullptr, kRamSize, 0, AW_ANY, 0,
                                                       reinterpret_cast<U8*>(b.data()), aStatus),
            static_cast<int>(kRamSize));
  EXPECT_EQ(b, Pattern(5));
  U32 Idx = 3;
  U64 v = 0;
  // Starts as CS_INVALID, so that CS_VALID below can only come from the read.
  U8 State = CS_INVALID;
  EXPECT_EQ(CDeviceDataManager::GetInstance()->ReadRegs(&Idx, &v, &State), 0);
  EXPECT_EQ(v, 0x33333333u);
  EXPECT_EQ(State, CS_VALID);
  // A stored item is kept for the project's scripts instead: 4 bytes inside it answer, beyond it not.
  QByteArray Found;
  // The stored item covers 0x1000 up to 0x1008, so 0x1004 is offset 4 and gives EFGH.
  EXPECT_TRUE(SNAPSHOT_ReadLoadedData({SIF_MEMORY | SIF_STORED, 0x1004, 4}, &Found));
  EXPECT_EQ(Found, QByteArray("EFGH"));
  // 0x1006 plus 4 ends at 0x100A, two bytes past the item. An overlap in part gives no answer at
  // all.
  EXPECT_FALSE(SNAPSHOT_ReadLoadedData({SIF_MEMORY | SIF_STORED, 0x1006, 4}, &Found));
  EXPECT_TRUE(Warnings.Lines.isEmpty()) << Warnings.Lines.join('\n').toStdString();
}

TEST_F(SnapshotOfflineTest, RecordedDataAndLogsComeBack) {
  // 300,000 trace PCs with timestamps and counters over a program image.
  ITRACE_Clear();
  // The addresses repeat after 5000 steps of 2 bytes, from 0x08000000 to 0x0800270E, and so stay
  // inside the 0x4000 bytes of the image set up below.
  for (U64 i = 0; i < 300000; i++) RECARR_AppendU64(&ITRACE_Store.PCs, 0x08000000 + 2 * (i % 5000));
  TRILO_STRACE_TIMESTAMP_INFO Stamp{1000000, 0, 0};
  for (U32 i = 0; i < 100; i++) {
    // Both fields change before the append: the first entry has 999,990 cycles and index 0, the
    // last 999,000 cycles and index 297.
    Stamp.Cycles -= 10;
    Stamp.InstIndex = i * 3;
    RECARR_Append(&ITRACE_Store.Timestamps, &Stamp);
  }
  const QByteArray Code(0x4000, '\x5a');
  const CORE_IMAGE_SEGMENT Seg{0x08000000, 0x08000000, static_cast<U64>(Code.size()), 40, 1,
                               reinterpret_cast<const U8*>(Code.constData())};
  ASSERT_EQ(CORE_InitProgramImage(1, &Seg), 0);
  // Sets 0 and 1 are the live ones, sets 2 and 3 take what a load brings. Count 7 in set 0 and 5
  // in set 2 add up to the 12 checked after the load.
  EXECCNT_SetCount(EXECCNT_GetSet(0), 0x08000010, 7);
  EXECCNT_SetCount(EXECCNT_GetSet(2), 0x08000010, 5);  // a loaded count adds to the live one
  EXECCNT_SetCount(EXECCNT_GetSet(1), 0x08000020, 3);
  EXECCNT_SetTotal(EXECCNT_GetSet(0), 1000);
  const int NumSets = EXECCNT_GetNumSets();

  CConsoleWindow::GetInstance()->Clear();
  CConsoleWindow::PostColoredText(QStringLiteral("console line"), Qt::transparent, false);
  // Posted text is not in the window at once, so events are pumped until it shows; otherwise the
  // later check on the console could fail for want of it.
  ASSERT_TRUE(PumpUntil([] { return CConsoleWindow::GetInstance()->GetText().contains("console line"); }));
  CTerminalWindow::GetInstance()->Clear();
  CTerminalWindow::GetInstance()->AddText(QStringLiteral("Gr\u00fc\u00dfe vom Ziel\nline 2"), QColor());

  CWarningsCatcher Warnings;
  const QString s = Path("recorded.tsnap");
  ASSERT_EQ(Save(s, DISABLE_SAVE_TARGET_MEM | DISABLE_SAVE_TARGET_REGS | DISABLE_SAVE_CONSOLE), 0) << LastError();
  EXPECT_EQ(EXECCNT_GetNumSets(), NumSets);  // the temporary set is gone again
  // Empties the trace so that the records found after the load can only come from the file.
  ITRACE_Clear();
  CTerminalWindow::GetInstance()->AddText(QStringLiteral("after"), QColor());
  ASSERT_EQ(Load(s), 0) << LastError();

  ASSERT_EQ(ITRACE_GetNumPCs(), 300000u);
  // The last record has 299999 % 5000 = 4999, which gives 0x0800270E.
  EXPECT_EQ(RECARR_GetU64At(&ITRACE_Store.PCs, 299999), 0x08000000u + 2 * (299999 % 5000));
  ASSERT_EQ(ITRACE_GetNumTimestamps(), 100u);
  EXPECT_EQ(static_cast<TRILO_STRACE_TIMESTAMP_INFO*>(RECARR_GetAt(&ITRACE_Store.Timestamps, 99))->InstIndex, 297u);
  // The load cleared the live sets and put the saved sums into the loaded ones.
  EXPECT_EQ(EXECCNT_GetCount(EXECCNT_GetSet(0), 0x08000010), 0u);
  EXPECT_EQ(EXECCNT_GetCount(EXECCNT_GetSet(2), 0x08000010), 12u);
  EXPECT_EQ(EXECCNT_GetCount(EXECCNT_GetSet(3), 0x08000020), 3u);
  EXPECT_EQ(EXECCNT_GetTotal(EXECCNT_GetSet(2)), 1000u);
  // The file holds an empty console log before the terminal's: the terminal's text, non-ASCII
  // included, goes back to the terminal, and the console keeps what it shows.
  ASSERT_TRUE(PumpUntil([] { return CTerminalWindow::GetInstance()->GetText().contains("line 2"); }));
  EXPECT_TRUE(CTerminalWindow::GetInstance()->GetText().contains(QStringLiteral("Gr\u00fc\u00dfe vom Ziel")));
  EXPECT_TRUE(CConsoleWindow::GetInstance()->GetText().contains("console line"));
  EXPECT_FALSE(CConsoleWindow::GetInstance()->GetText().contains("line 2"));
  // The image is global state, so it is released here and does not reach later tests.
  CORE_FreeProgramImage();
}

TEST_F(SnapshotOfflineTest, TheProjectsSaveHookRunsAndItsLoadHookOnlyWithATarget) {
  // The slot in the command table through which the script's Util.Log call arrives; the test
  // depends on this number matching the table.
  constexpr int kUtilLog = 75;
  // Static, so the lambda below can use it without a capture. It outlives the test body, hence the
  // clear for repeated runs.
  static QStringList s_Logged;
  s_Logged.clear();
  ACTION_SetScriptBinding(kUtilLog, [](const I64* paArgs, int) -> I64 {
    // Script arguments arrive as 64-bit integers; for a string the integer is its address.
    s_Logged << QString::fromLatin1(reinterpret_cast<const char*>(paArgs[0]));
    return 0;
  });
  ASSERT_EQ(SCRIPT_ParseText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                            "void OnSnapshotSave (void) { Util.Log(\"saving\"); }\n"
                                            "void OnSnapshotLoad (void) { Util.Log(\"loaded\"); }\n")),
            0);
  CWarningsCatcher Warnings;
  const QString s = Path("hooks.tsnap");
  // Even with every kind of data switched off the save hook runs.
  EXPECT_EQ(Save(s, SNAPSHOT_DISABLE_SAVE_ALL), 0) << LastError();
  EXPECT_EQ(Load(s), 0) << LastError();
  // Exactly one entry: the load succeeded, but no target is connected, so OnSnapshotLoad was not
  // called.
  EXPECT_EQ(s_Logged, QStringList{QStringLiteral("saving")});
  // The binding and the parsed script are global as well. Both are reset, so that snapshots in
  // later tests don't run these hooks.
  ACTION_SetScriptBinding(kUtilLog, nullptr);
  SCRIPT_ParseText(QString());
}

}  // namespace
