/*
 * Connects the snapshot code to the running debugger: a table of callbacks reads and writes target
 * items, exchanges log texts and supplies names, and a second table gives access to the trace,
 * counter, power and HSS stores. SNAPSHOT_InstallHost registers both tables. A save fills the item
 * store from the dialog's selections and lists it through SNAPSHOT_GetItems; a load empties it and
 * then puts back the items flagged SIF_STORED. The start and done callbacks form a pair around
 * each run, because the wait cursor, the progress display and the muted write jobs set up by one
 * are undone by the other.
 */
#include "dialogs/SnapshotHost.h"

#include "base/AddrRanges.h"
#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/Util.h"
#include "commands/ConsoleWindow.h"
#include "commands/HostCallbacks.h"
#include "commands/ScriptHooks.h"
#include "commands/ScriptHost.h"
#include "debuginfo/SymbolDatabase.h"
#include "dialogs/SnapshotDialog.h"
#include "expr/CallStack.h"
#include "expr/Symbol.h"
#include "gui/Dialog.h"
#include "gui/StatusBar.h"
#include "project/Project.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/MemCache.h"
#include "target/RegCache.h"
#include "terminal/TerminalWindow.h"
#include "views/graphs/DataGraphWindow.h"
#include "views/graphs/HssBuffer.h"
#include "views/graphs/PowerGraphWindow.h"
#include "views/graphs/PowerStore.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/profile/ExecCounters.h"
#include "views/trace/InstrTraceStore.h"
#include "views/trace/InstrTraceWindow.h"
#include "views/trace/TimelineWindow.h"

#include <QApplication>
#include <QListWidget>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Longest piece in bytes that ReadMemItem requests at once, so progress can advance inside a large
// item. 70000 bytes are read as 32000, 32000 and 6000.
constexpr U32 kReadPiece = 32000;
// The counter sets at positions 0 to 3. SNAPSHOT_InstallHost creates them, and ClearRecordedData
// relies on their being there.
constexpr int kNumStandingSets = 4;

// An entry has one of two uses: chosen for a save, it has empty Data and just names what to read;
// kept from a load, it holds the loaded bytes.
struct STORED_ITEM {
  SNAPSHOT_ITEM Item;
  QByteArray Data;
};

// A local static, so the vector is built on the first call, whichever function needs it first.
// Appending may move the entries; keep no pointer or reference to one across an append.
std::vector<STORED_ITEM>& Store() {
  static std::vector<STORED_ITEM> s_Store;
  return s_Store;
}

// Called near the end of a load; null means that nobody is told.
void (*g_pfLoadedNotifier)() = nullptr;
// Both counts are reset when a load starts and summed up when it is done. A save leaves them
// alone.
U32 g_NumRefused = 0;
U32 g_NumFailed = 0;

CDevice* Device() { return CDevice::GetInstance(); }
bool IsConnected() { return Device()->IsConnected(); }
// False also without a connection, so the write functions go on when no target is there.
bool IsRunning() { return IsConnected() && !Device()->IsHaltedPublished(); }
I8 AccessWidth() { return static_cast<I8>(SYSVAR_GetValue(&SysVarTable[VAR_ACCESS_WIDTH])); }

void AddWarning(const QString& sText) { CSnapshotDialog::GetInstance()->GetWarningsDialog()->AddWarning(sText); }

// Each save and load shows its own warnings, also when no dialog ran before it.
void ClearWarnings() { CSnapshotDialog::GetInstance()->GetWarningsDialog()->GetList()->clear(); }

// Copies a text into a host buffer, cut to n - 1 bytes; 0.
int CopyName(const QByteArray& Text, U32 n, char* acBuffer) {
  // Nothing can be stored here, not even the terminating zero.
  if (!acBuffer || n == 0) {
    return 0;
  }
  UTIL_CopyString(acBuffer, Text.constData(), static_cast<int>(n));
  return 0;
}

// The length in bytes of the text's UTF-8 form; copied when it fits.
U32 CopyText(const QString& sText, U32 BufferSize, char* acBuffer) {
  const QByteArray Utf8 = sText.toUtf8();
  const U32 Len = static_cast<U32>(Utf8.size());
  // Strictly less, to leave room for the terminating zero: a 10-byte text needs an 11-byte buffer.
  // With 10 bytes nothing is copied, but the length 10 is still returned, so a caller can ask with
  // a null buffer first and allocate one byte more.
  if (acBuffer && Len < BufferSize) {
    std::memcpy(acBuffer, Utf8.constData(), Len);
    acBuffer[Len] = 0;
  }
  return Len;
}

// A failing hook is reported, but the save or load around it goes on.
void RunHook(int Id) {
  if (SCRIPT_HasHook(Id) && SCRIPT_CallHook(Id) != SCRIPT_OK) {
    CProject::GetInstance()->ReportScriptError();
  }
}

// Waits for the write job just posted; true when it did not fail on the device.
bool WaitForWrite(I32 Type, U32 FailedBefore) {
  // A finished wait alone does not prove success, so the failure count of this job type is
  // compared too. FailedBefore must be read before the job is posted; read later, it could already
  // include the failure.
  const I64 r = Device()->WaitForJobOfType(Type, true, -1);
  return r >= 0 && Device()->GetNumJobsFailed(Type) == FailedBefore;
}

// Counts, warns and gives the return code in one step, so that a caller can return the result
// directly.
int WriteFailed(const QString& sWhat) {
  g_NumFailed++;
  AddWarning(sWhat + QStringLiteral(" could not be written to the target"));
  return SNAPSHOT_WRITE_FAILED;
}

// For writes that the state of the target or the kind of item rules out before any attempt;
// counted apart from the writes that were tried and failed.
int WriteRefused(const QString& sWhat, const QString& sWhy) {
  g_NumRefused++;
  AddWarning(sWhat + QStringLiteral(" was not written: ") + sWhy);
  return SNAPSHOT_WRITE_REFUSED;
}

// The text ends in a comma because the callers append the rest of the sentence, as in "Memory @
// ..., 16 bytes, could not be written to the target".
QString MemText(const SNAPSHOT_ITEM& Item) {
  return QStringLiteral("Memory @ ") + TEXT_FormatHex(Item.Addr, 0, true) + QStringLiteral(", ") + QString::number(Item.Size) +
         QStringLiteral(" bytes,");
}

// A register by the name the Registers window gives it, by its index where it has none.
QString RegText(const SNAPSHOT_ITEM& Item) {
  const SYM_REGISTER_HOOKS& Hooks = SYM_GetRegisterHooks();
  // The hook takes an int, so an index above 0x7FFFFFFF would reach it as a negative number. Such
  // an index, or a hook that is not set, leads to the plain number.
  const QStringList Names = Hooks.pfGetRegNames && Item.Addr <= 0x7FFFFFFFu
                                ? Hooks.pfGetRegNames(static_cast<int>(Item.Addr))
                                : QStringList();
  return QStringLiteral("Register ") + (Names.isEmpty() ? QString::number(Item.Addr) : Names.first());
}

// Compares a memory item with the loaded program image and just warns about differences; the write
// that follows is not held back. Items whose start address lies outside the flash areas are
// skipped.
void VerifyFlashItem(const SNAPSHOT_ITEM& Item, const U8* pData) {
  bool InFlash = false;
  for (int i = 0; i < Device()->GetNumFlashAreas() && !InFlash; i++) {
    const DEVICE_AREA& a = Device()->GetFlashAreas()[i];
    // The start is compared first, so the subtraction cannot wrap, and no end address is formed
    // that could overflow at the top of the address space.
    InFlash = Item.Addr >= a.Addr && Item.Addr - a.Addr < a.Size;
  }
  if (!InFlash) {
    return;
  }
  for (U32 i = 0; i < CORE_GetNumProgramImageSegments(); i++) {
    CORE_IMAGE_SEGMENT Seg{};
    CORE_GetProgramImageSegment(i, &Seg);
    U64 OffItem = 0, OffSeg = 0, Len = 0;
    // Gives the common part as an offset into either side. An item at 0x1000 of 0x100 bytes and a
    // segment at 0x1080 of 0x200 bytes share 0x80 bytes, at offset 0x80 in the item and 0 in the
    // segment.
    if (!UTIL_IntersectRanges(Item.Addr, Item.Size, Seg.LoadAddr, Seg.Size, &OffItem, &OffSeg, &Len)) {
      continue;
    }
    // A difference gives one warning for the whole common part, not one per byte.
    if (std::memcmp(pData + OffItem, Seg.pData + OffSeg, static_cast<size_t>(Len)) != 0) {
      AddWarning(QStringLiteral("FLASH memory data @ ") + TEXT_FormatHex(Item.Addr + OffItem, 0, true) + QStringLiteral(", ") +
                 TEXT_FormatHex(Len, 0, true) + QStringLiteral(" bytes,  does not match program file"));
    }
  }
}

int WriteMemItem(const SNAPSHOT_ITEM& Item, const U8* pData, SNAPSHOT_PROGRESS_FUNC pfProgress) {
  // Comes before the checks of the target, since a stored item goes into the store and needs no
  // target state.
  if (Item.Flags & SIF_STORED) {
    SNAPSHOT_AppendStoredItem(Item, QByteArray(reinterpret_cast<const char*>(pData), static_cast<int>(Item.Size)));
    return 0;
  }
  if (IsRunning()) {
    return WriteRefused(MemText(Item), QStringLiteral("the target is running"));
  }
  // Both conditions count: without a connection these items take the same path as memory below.
  if ((Item.Flags & SIF_MMR) && IsConnected()) {
    return WriteRefused(MemText(Item), QStringLiteral("memory-mapped registers are not written into a connected target"));
  }
  // WriteMemAsync is given a 32-bit length. Without this check a size of 0x100000010 would be cut
  // to 0x10 and a small write would pass for the whole item.
  if (Item.Size > 0xFFFFFFFFull) {
    return WriteFailed(MemText(Item));
  }
  // Items flagged SIF_MMR alone are not compared with the program image.
  if (Item.Flags & SIF_MEMORY) {
    VerifyFlashItem(Item, pData);
  }
  // MAF_HALT is added where the device lacks the capability asked for here; ReadMemItem chooses
  // its flags by the same rule.
  const U32 Flags = MAF_FLASH_DL | (Device()->HasBMACapability() ? 0u : static_cast<U32>(MAF_HALT));
  // Read before the write is posted, as WaitForWrite requires.
  const U32 FailedBefore = Device()->GetNumJobsFailed(JT_WRITE_MEM);
  const bool Connected = IsConnected();
  bool Ok = CDeviceDataManager::GetInstance()->WriteMemAsync(Item.Addr, static_cast<U32>(Item.Size), pData, 0,
                                                             AccessWidth(), Flags, nullptr) == 0;
  // The call above just posts the job when connected, so its 0 does not yet mean that the bytes
  // arrived.
  if (Ok && Connected) {
    Ok = WaitForWrite(JT_WRITE_MEM, FailedBefore);
  }
  // Progress also advances for a failed write; refused, oversized and stored items have returned
  // before this point.
  if (pfProgress) {
    pfProgress(Item.Size);
  }
  return Ok ? 0 : WriteFailed(MemText(Item));
}

// Same course as WriteMemItem, but Item.Addr holds the register index and pData the value.
int WriteRegItem(const SNAPSHOT_ITEM& Item, const U8* pData, SNAPSHOT_PROGRESS_FUNC pfProgress) {
  if (Item.Flags & SIF_STORED) {
    SNAPSHOT_AppendStoredItem(Item, QByteArray(reinterpret_cast<const char*>(pData), static_cast<int>(Item.Size)));
    return 0;
  }
  if (IsRunning()) {
    return WriteRefused(RegText(Item), QStringLiteral("the target is running"));
  }
  // A register value is a whole 64-bit value; other sizes are malformed items.
  if (Item.Size != 8) {
    return WriteFailed(RegText(Item) + QStringLiteral(" (") + QString::number(Item.Size) + QStringLiteral(" bytes)"));
  }
  const U32 Idx = static_cast<U32>(Item.Addr);
  U64 Value = 0;
  // Copied bytewise because pData need not be aligned for a U64.
  std::memcpy(&Value, pData, 8);
  const U32 FailedBefore = Device()->GetNumJobsFailed(JT_WRITE_REGS);
  const bool Connected = IsConnected();
  bool Ok = CDeviceDataManager::GetInstance()->WriteRegsAsync(&Idx, &Value) == 0;
  if (Ok && Connected) {
    Ok = WaitForWrite(JT_WRITE_REGS, FailedBefore);
  }
  if (pfProgress) {
    pfProgress(Item.Size);
  }
  return Ok ? 0 : WriteFailed(RegText(Item));
}

// Fills pData and pStatus piece by piece, with one status byte per data byte. The first short
// piece ends the read with -1, and what earlier pieces delivered stays in the buffers.
int ReadMemItem(const SNAPSHOT_ITEM& Item, U8* pData, U8* pStatus, SNAPSHOT_PROGRESS_FUNC pfProgress) {
  const U32 Flags = Device()->HasBMACapability() ? MAF_FLASH_DL : (MAF_FLASH_DL | MAF_HALT);
  for (U64 Done = 0; Done < Item.Size;) {
    // The minimum is taken in 64 bits, before the cast, so the remainder of an item above 4 GB is
    // not cut.
    const U32 n = static_cast<U32>(std::min<U64>(kReadPiece, Item.Size - Done));
    const int Got = CDeviceDataManager::GetInstance()->ReadMem(Item.Addr + Done, nullptr, n, 0, AccessWidth(), Flags,
                                                               pData + Done, pStatus + Done);
    if (Got != static_cast<int>(n)) {
      return -1;
    }
    Done += n;
    if (pfProgress) {
      pfProgress(n);
    }
  }
  return 0;
}

// Unlike a register write, a read needs a connected and halted target, so a snapshot gets no
// register values from a cache alone.
int ReadRegItem(const SNAPSHOT_ITEM& Item, U8* pData, U8* pStatus, SNAPSHOT_PROGRESS_FUNC pfProgress) {
  if (!IsConnected() || IsRunning() || Item.Size != 8) {
    return -1;
  }
  const U32 Idx = static_cast<U32>(Item.Addr);
  U64 Value = 0;
  U8 State = 0;
  const int r = CDeviceDataManager::GetInstance()->ReadRegs(&Idx, &Value, &State);
  std::memcpy(pData, &Value, 8);
  // There is one state per register but one status byte per data byte, so the state is repeated
  // for all eight.
  std::memset(pStatus, State, 8);
  if (pfProgress) {
    pfProgress(Item.Size);
  }
  return r;
}

// Turns the dialog's selections into store entries without data; they tell the save what to read.
// The flags switch off registers and memory separately, and memory-mapped registers go with the
// registers.
void AppendSelectedItems(U32 DisableFlags) {
  if (!CSnapshotDialog::Exists() && (DisableFlags & (DISABLE_SAVE_TARGET_MEM | DISABLE_SAVE_TARGET_REGS)) ==
                                        (DISABLE_SAVE_TARGET_MEM | DISABLE_SAVE_TARGET_REGS)) {
    return;
  }
  CSnapshotDialog* pDialog = CSnapshotDialog::GetInstance();
  if (!(DisableFlags & DISABLE_SAVE_TARGET_REGS)) {
    for (U32 Idx : pDialog->GetSelectedCpuRegs()) {
      // Size 8 is what ReadRegItem and WriteRegItem demand of a register item.
      SNAPSHOT_AppendStoredItem({SIF_CPU_REG, Idx, 8}, QByteArray());
    }
    for (const CAddrRange& m : pDialog->GetSelectedMmrs()) {
      SNAPSHOT_AppendStoredItem({SIF_MMR, m.Start, static_cast<U32>(m.Size)}, QByteArray());
    }
  }
  if (!(DisableFlags & DISABLE_SAVE_TARGET_MEM)) {
    QAddrRanges Ranges;
    for (const MEM_REGION& r : pDialog->GetSelectedRegions()) {
      Ranges.append({r.Start, r.Size});
    }
    // Merged first so that overlapping regions are saved once: 0x80 bytes at 0x100 and 0x80 bytes
    // at 0x140 become 0xC0 bytes at 0x100.
    UTIL_MergeAddressRanges(Ranges, 0);
    for (const CAddrRange& r : Ranges) {
      SNAPSHOT_AppendStoredItem({SIF_MEMORY, r.Start, r.Size}, QByteArray());
    }
  }
}

// The windows that show recorded data drop it with their own state (the Code Profile's
// run time, the reads in flight, the Timeline's calls), so that they show the snapshot's
// data alone; the stores are emptied also where no window exists.
void ClearRecordedData() {
  if (CCodeProfileWindow* pProfile = CCodeProfileWindow::FindInstance()) pProfile->ClearData();
  if (CInstrTraceWindow* pTrace = CInstrTraceWindow::FindInstance()) pTrace->ClearData();
  if (CTimelineWindow* pTimeline = CTimelineWindow::FindInstance()) pTimeline->Clear();
  if (CPowerGraphWindow* pPowerGraph = CPowerGraphWindow::FindInstance()) pPowerGraph->ClearData();
  if (CDataGraphWindow* pDataGraph = CDataGraphWindow::FindInstance()) {
    pDataGraph->ClearData();
    pDataGraph->DropHeldSamples();
  }
  ITRACE_Clear();
  // Needs the standing sets of SNAPSHOT_InstallHost. The total is reset in a call of its own, next
  // to the counters.
  for (int Pos = 0; Pos < kNumStandingSets; Pos++) {
    EXECCNT_Clear(EXECCNT_GetSet(Pos));
    EXECCNT_SetTotal(EXECCNT_GetSet(Pos), 0);
  }
}

// The graph windows plot what the snapshot brought.
void ReplotRecordedData() {
  // The casts give both pointers one type, which the braced list needs; a window that does not
  // exist yields null and is skipped.
  for (CWindow* pWindow : {static_cast<CWindow*>(CDataGraphWindow::FindInstance()),
                           static_cast<CWindow*>(CPowerGraphWindow::FindInstance())}) {
    if (pWindow) pWindow->Update(~0ull, 1);
  }
}

// Posts the lines of a text to the console, as few entries as its ring
// holds per entry, so that long logs are not cut by the ring's size.
void PostConsoleLines(const QStringList& Lines) {
  QString sEntry;
  // Kept apart from sEntry, which is also empty when the entry consists of one blank line.
  bool HasEntry = false;
  auto Flush = [&]() {
    if (HasEntry) {
      // An entry made of a single blank line is posted as a space, so that the console does not
      // get an empty text.
      CConsoleWindow::PostColoredText(sEntry.isEmpty() ? QStringLiteral(" ") : sEntry, Qt::transparent, false);
    }
    sEntry.clear();
    HasEntry = false;
  };
  for (const QString& sLine : Lines) {
    // The 1 is the newline that joins the line to the entry. With a limit of 100, an entry of 60
    // characters takes a line of 39 but not one of 40. A line longer than the limit becomes an
    // entry by itself.
    if (HasEntry && sEntry.size() + 1 + sLine.size() > CConsoleWindow::MAX_TEXT_LEN) {
      Flush();
    }
    sEntry += HasEntry ? QLatin1Char('\n') + sLine : sLine;
    HasEntry = true;
  }
  // The last entry is still pending when the loop ends.
  Flush();
}

}  // namespace

// ---- Store ------------------------------------------------------------------------

void SNAPSHOT_AppendStoredItem(const SNAPSHOT_ITEM& Item, const QByteArray& Data) { Store().push_back({Item, Data}); }

int SNAPSHOT_GetNumStoredItems() { return static_cast<int>(Store().size()); }

void SNAPSHOT_ClearStore() { Store().clear(); }

bool SNAPSHOT_ReadLoadedData(const SNAPSHOT_ITEM& Item, QByteArray* pData) {
  // The first entry that matches and holds enough bytes wins, so of duplicates the earlier one is
  // returned.
  for (const STORED_ITEM& s : Store()) {
    U64 Offset = 0;
    // Two registers match by index alone; any other pair is compared as address ranges, and the
    // request must lie wholly inside the entry. With 0x20 bytes stored at 0x1000, a request for
    // 0x10 bytes at 0x1010 is met at offset 0x10, one for 0x11 bytes is not. The test subtracts
    // instead of adding, so addresses near the top do not wrap.
    const bool BothRegs = (s.Item.Flags & SIF_CPU_REG) && (Item.Flags & SIF_CPU_REG);
    if (BothRegs) {
      if (s.Item.Addr != Item.Addr) {
        continue;
      }
    } else if (!(s.Item.Addr <= Item.Addr && Item.Addr - s.Item.Addr <= s.Item.Size &&
                 Item.Size <= s.Item.Size - (Item.Addr - s.Item.Addr))) {
      continue;
    } else {
      Offset = Item.Addr - s.Item.Addr;
    }
    // Entries chosen for a save have no bytes and fail here, even though their range matches.
    if (static_cast<U64>(s.Data.size()) >= Offset + Item.Size) {
      // With a null pData the call just tells whether the data is there.
      if (pData) {
        *pData = s.Data.mid(static_cast<qsizetype>(Offset), static_cast<qsizetype>(Item.Size));
      }
      return true;
    }
  }
  return false;
}

// Counted since the last load started.
U32 SNAPSHOT_GetNumRefusedWrites() { return g_NumRefused; }
U32 SNAPSHOT_GetNumFailedWrites() { return g_NumFailed; }

// ---- Items ------------------------------------------------------------------------

int SNAPSHOT_ReadItem(const SNAPSHOT_ITEM* pItem, U8* pData, U8* pStatus, SNAPSHOT_PROGRESS_FUNC pfProgress) {
  if (!pItem || !pData || !pStatus) {
    return -1;
  }
  // Loaded data takes precedence over the target. If no entry covers the item, the other flags
  // decide below, and with none of them set the result is -1.
  if (pItem->Flags & SIF_STORED) {
    QByteArray Found;
    if (SNAPSHOT_ReadLoadedData(*pItem, &Found)) {
      std::memcpy(pData, Found.constData(), std::min<size_t>(static_cast<size_t>(Found.size()), pItem->Size));
      return 0;
    }
  }
  // Tested before SIF_CPU_REG, so an item with both kinds of flag is treated as memory, here and
  // in SNAPSHOT_WriteItem.
  if (pItem->Flags & (SIF_MEMORY | SIF_MMR)) {
    return ReadMemItem(*pItem, pData, pStatus, pfProgress);
  }
  if (pItem->Flags & SIF_CPU_REG) {
    return ReadRegItem(*pItem, pData, pStatus, pfProgress);
  }
  return -1;
}

int SNAPSHOT_WriteItem(const SNAPSHOT_ITEM* pItem, const U8* pData, SNAPSHOT_PROGRESS_FUNC pfProgress) {
  if (!pItem || !pData) {
    return -1;
  }
  if (pItem->Flags & (SIF_MEMORY | SIF_MMR)) {
    return WriteMemItem(*pItem, pData, pfProgress);
  }
  if (pItem->Flags & SIF_CPU_REG) {
    return WriteRegItem(*pItem, pData, pfProgress);
  }
  return -1;
}

U32 SNAPSHOT_GetItems(U32 MaxCnt, SNAPSHOT_ITEM* paItems) {
  const U32 Count = static_cast<U32>(Store().size());
  // Lets the caller ask for the count first, allocate, and call again for the items.
  if (MaxCnt == 0 || !paItems) {
    return Count;
  }
  // A smaller array gets the first MaxCnt items, and the return value is then the number copied,
  // not the number stored.
  const U32 n = std::min(MaxCnt, Count);
  for (U32 i = 0; i < n; i++) {
    paItems[i] = Store()[i].Item;
  }
  return n;
}

// ---- Frame of a save and a load ---------------------------------------------------------

int SNAPSHOT_OnSaveStart(U32 DisableFlags) {
  CStatusBar::CbStartProgress(0, 100, QStringLiteral("Saving debug snapshot..."));
  CStatusBar::CbSetProgressValue(0);
  // Qt stacks override cursors, so this one needs exactly one restore, made in
  // SNAPSHOT_OnSaveDone.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Lets the progress display and cursor appear before the work blocks the event loop. User input
  // is held back, so no click can start another action in between.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  ClearWarnings();
  // Entries of an earlier save or load would otherwise be saved along with the new selection, so
  // this must come before AppendSelectedItems.
  SNAPSHOT_ClearStore();
  AppendSelectedItems(DisableFlags);
  // Runs last, when the store already holds the selection.
  RunHook(HOOK_ON_SNAPSHOT_SAVE);
  return 0;
}

void SNAPSHOT_OnSaveDone(int /*Result*/) {
  // Undoes what SNAPSHOT_OnSaveStart set up, then shows the warnings, so that the list does not
  // appear under a wait cursor.
  CStatusBar::CbEndProgress();
  QApplication::restoreOverrideCursor();
  CSnapshotDialog::GetInstance()->ShowLoadWarnings(QString::fromUtf8(SNAPSHOT_GetFilePath()));
}

void SNAPSHOT_OnLoadStart(int /*Unused*/) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CStatusBar::CbStartProgress(0, 100, QStringLiteral("Loading debug snapshot..."));
  CStatusBar::CbSetProgressValue(0);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  ClearWarnings();
  // Old recordings and cached values go before the first item arrives; later, this would wipe
  // loaded data.
  ClearRecordedData();
  CDeviceDataManager::GetInstance();
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
  SNAPSHOT_ClearStore();
  g_NumRefused = 0;
  g_NumFailed = 0;
  // Stays muted until SNAPSHOT_OnLoadDone, so the windows do not react to each of the many writes.
  Device()->SetJobMuted(JT_WRITE_REGS, true);
  Device()->SetJobMuted(JT_WRITE_MEM, true);
}

namespace {

// The loaded registers are the halt that the windows show, from its innermost frame: the
// device takes their PC and SP as its execution state, and every window updates for that PC
// (the call stack unwinds, Local Data reads the frame, the registers are read). A halted target
// holds them now, written by jobs whose events the load muted: the device reads PC and SP from
// it again. Without a target they come from the register cache.
void ShowLoadedHalt() {
  // A running target has no halt to show.
  if (IsRunning()) {
    return;
  }
  CCallStack::GetInstance()->SetSelectedIndex(0);
  if (IsConnected()) {
    // The zeros are not values: status 1 marks both as not given, in contrast to the status 0 that
    // goes with a known PC below.
    Device()->SetExecStateAsync(0, 1, 0, 1);
    return;
  }
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  const U32 PCIdx = Device()->GetPCRegIndex();
  const U32 SPIdx = Device()->GetSPRegIndex();
  U64 PC = 0;
  U64 SP = 0;
  // Starting at 1, a status that the read leaves alone counts as no value.
  U8 PCStatus = 1;
  U8 SPStatus = 1;
  // Without a PC there is no place to show, so the execution state stays as it is.
  if (pData->ReadRegs(&PCIdx, &PC, &PCStatus) != 0 || PCStatus != 0) {
    return;
  }
  if (pData->ReadRegs(&SPIdx, &SP, &SPStatus) != 0 || SPStatus != 0) {
    // A missing SP does not stop the halt: the PC is still passed on, and the SP goes with a
    // non-zero status.
    SPStatus = 3;
  }
  Device()->SetExecStateAsync(PC, 0, SP, SPStatus);
}

}  // namespace

void SNAPSHOT_OnLoadDone(int Result) {
  // The script hook runs while the write events are still muted, so its own writes cause no window
  // updates either; the refresh below covers them too.
  if (IsConnected()) {
    RunHook(HOOK_ON_SNAPSHOT_LOAD);
  }
  Device()->SetJobMuted(JT_WRITE_REGS, false);
  Device()->SetJobMuted(JT_WRITE_MEM, false);
  // The load's writes reached the target without their events: what a window read into
  // the caches meanwhile is older than the target now. Without a target the caches hold
  // the loaded data themselves.
  if (IsConnected()) {
    MEMCACHE_InvalidateAll();
    REGCACHE_Invalidate();
  }
  // Has to follow the invalidation above, or windows updating for the loaded PC could show values
  // cached during the load.
  ShowLoadedHalt();
  if (g_pfLoadedNotifier) {
    g_pfLoadedNotifier();
  }
  ReplotRecordedData();
  CStatusBar::CbEndProgress();
  QApplication::restoreOverrideCursor();
  // Sums both kinds: 2 failed and 3 refused writes give "5 target data items". The single warnings
  // were added as the writes happened.
  if (g_NumFailed + g_NumRefused > 0) {
    AddWarning(QString::number(g_NumFailed + g_NumRefused) +
               QStringLiteral(" target data items of the snapshot were not written"));
  }
  // A negative result is a failed load; its message is added last, before the list is shown.
  if (Result < 0) {
    SNAPSHOT_GetLastError();
    AddWarning(QString::fromUtf8(SNAPSHOT_GetMessageBuffer()));
  }
  CSnapshotDialog::GetInstance()->ShowLoadWarnings(QString::fromUtf8(SNAPSHOT_GetFilePath()));
}

// ---- Texts ------------------------------------------------------------------------------

U32 SNAPSHOT_GetConsoleText(U32 BufferSize, char* acBuffer) {
  return CopyText(CConsoleWindow::GetInstance()->GetText(), BufferSize, acBuffer);
}

U32 SNAPSHOT_GetTerminalText(U32 BufferSize, char* acBuffer) {
  return CopyText(CTerminalWindow::GetInstance()->GetText(), BufferSize, acBuffer);
}

void SNAPSHOT_SetConsoleText(U32 NumBytes, const char* sText) {
  // Cleared even when the snapshot brings no text, so the log of the earlier session does not pass
  // for the loaded one.
  CConsoleWindow::GetInstance()->Clear();
  if (NumBytes == 0 || !sText) {
    return;
  }
  // The length bounds the text, so it needs no terminating zero.
  PostConsoleLines(QString::fromUtf8(sText, static_cast<qsizetype>(NumBytes)).split(QLatin1Char('\n')));
}

void SNAPSHOT_SetTerminalText(U32 NumBytes, const char* sText) {
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  pTerminal->Clear();
  if (NumBytes == 0 || !sText) {
    return;
  }
  const QStringList Parts = QString::fromUtf8(sText, static_cast<qsizetype>(NumBytes)).split(QLatin1Char('\n'));
  for (const QString& sPart : Parts) {
    // Splitting removed the newlines, so they are put back: "a\nb" is added as "a\n" and "b\n".
    pTerminal->AddText(sPart + QLatin1Char('\n'), QColor());
  }
}

int SNAPSHOT_GetDeviceName(U32 n, char* acBuffer) {
  return CopyName(QByteArray(Device()->GetConfig().acDeviceName), n, acBuffer);
}

int SNAPSHOT_GetCPUName(U32 n, char* acBuffer) { return CopyName(QByteArray(Device()->GetCoreName()), n, acBuffer); }

int SNAPSHOT_GetProbeName(U32 n, char* acBuffer) {
  QByteArray Name(Device()->GetFirmwareText());
  // Keeps what stands before the build note: "Probe V2 compiled Mar 3" gives "Probe V2". A text
  // without it is used whole.
  const qsizetype Cut = Name.indexOf(" compiled");
  return CopyName(Cut >= 0 ? Name.left(Cut) : Name, n, acBuffer);
}

int SNAPSHOT_GetProgramFileName(U32 n, char* acBuffer) {
  // Just the file name goes into the snapshot, without its directory; the project name is handled
  // likewise.
  return CopyName(FILE_GetFileName(ELFWRAP_GetProgramFilePath()).toUtf8(), n, acBuffer);
}

int SNAPSHOT_GetProjectFileName(U32 n, char* acBuffer) {
  return CopyName(FILE_GetFileName(PROJECT_GetFilePath()).toUtf8(), n, acBuffer);
}

int SNAPSHOT_GetByteOrderText(U32 n, char* acBuffer) {
  // 1 means big endian, and any other value is shown as little endian. Data 0 and code 1 give
  // "data: little endian, code: big endian".
  auto Text = [](I32 Endian) { return Endian == 1 ? "big endian" : "little endian"; };
  const QByteArray s = QByteArray("data: ") + Text(Device()->GetDataEndian()) + ", code: " +
                       Text(Device()->GetInstEndian());
  return CopyName(s, n, acBuffer);
}

// ---- Installation --------------------------------------------------------------------------

SessionHostCallbacks SNAPSHOT_GetHostCallbacks() {
  // The braces set every pointer to null, so an entry not assigned below stays null.
  SessionHostCallbacks t{};
  t.pfReadItem = SNAPSHOT_ReadItem;
  t.pfWriteItem = SNAPSHOT_WriteItem;
  t.pfGetItems = SNAPSHOT_GetItems;
  t.pfSetProgress = SNAPSHOT_HostSetProgress;
  t.pfLogError = SNAPSHOT_HostLogError;
  t.pfOnLoadDone = SNAPSHOT_OnLoadDone;
  t.pfOnLoadStart = SNAPSHOT_OnLoadStart;
  t.pfOnSaveDone = SNAPSHOT_OnSaveDone;
  t.pfOnSaveStart = SNAPSHOT_OnSaveStart;
  t.pfSetConsoleText = SNAPSHOT_SetConsoleText;
  t.pfGetConsoleText = SNAPSHOT_GetConsoleText;
  t.pfSetTerminalText = SNAPSHOT_SetTerminalText;
  t.pfGetTerminalText = SNAPSHOT_GetTerminalText;
  t.pfGetDeviceName = SNAPSHOT_GetDeviceName;
  t.pfGetCPUName = SNAPSHOT_GetCPUName;
  t.pfGetProbeName = SNAPSHOT_GetProbeName;
  t.pfGetProgramFileName = SNAPSHOT_GetProgramFileName;
  t.pfGetProjectFileName = SNAPSHOT_GetProjectFileName;
  t.pfGetByteOrderText = SNAPSHOT_GetByteOrderText;
  return t;
}

void SNAPSHOT_InstallHost() {
  const SessionHostCallbacks Table = SNAPSHOT_GetHostCallbacks();
  SNAPSHOT_SetHostCallbacks(&Table, SNAPSHOT_VERSION);
  SNAPSHOT_STORE_FUNCS s{};
  s.pfTraceSave = ITRACE_Save;
  s.pfTraceLoad = ITRACE_Load;
  // These lambdas capture nothing, which lets them convert to the plain function pointers of the
  // table.
  s.pfTraceCounts = [](U64* pNumPCs, U64* pNumStamps) {
    *pNumPCs = ITRACE_GetNumPCs();
    *pNumStamps = ITRACE_GetNumTimestamps();
  };
  // The table passes counter sets as void*, and the functions below cast them back unchecked. Pass
  // them just what this function or pfCounterCreateSet returned.
  s.pfCounterGetSet = [](int Pos) -> void* { return EXECCNT_GetSet(Pos); };
  s.pfCounterCreateSet = []() -> void* { return EXECCNT_CreateSet(0); };
  s.pfCounterDeleteSet = [](void* p) { EXECCNT_DeleteSet(static_cast<EXECCNT_SET>(p)); };
  s.pfCounterMergeSet = [](void* d, void* p) { EXECCNT_MergeSet(static_cast<EXECCNT_SET>(d), static_cast<EXECCNT_SET>(p)); };
  s.pfCounterClear = [](void* p) { EXECCNT_Clear(static_cast<EXECCNT_SET>(p)); };
  s.pfCounterGetTotal = [](void* p) { return EXECCNT_GetTotal(static_cast<EXECCNT_SET>(p)); };
  s.pfCounterSetTotal = [](void* p, U64 t) { EXECCNT_SetTotal(static_cast<EXECCNT_SET>(p), t); };
  s.pfCounterSaveAll = [](void* p, CSTREAM_HANDLE h) { return EXECCNT_SaveAll(static_cast<EXECCNT_SET>(p), h); };
  s.pfCounterLoadAll = [](void* p, CSTREAM_HANDLE h) { return EXECCNT_LoadAll(static_cast<EXECCNT_SET>(p), h); };
  s.pfPowerSave = POWERDATA_Save;
  s.pfPowerLoad = POWERDATA_Load;
  s.pfPowerNumSamples = [] { return static_cast<U64>(POWERDATA_GetSampleCount()); };
  s.pfHssSave = HSS_Save;
  s.pfHssLoad = HSS_Load;
  s.pfHssSizes = [](U64* pCapacity, U64* pNumWritten, U64* pSampleSize) {
    *pCapacity = HSS_Buffer.Capacity;
    *pNumWritten = HSS_Buffer.Written;
    *pSampleSize = HSS_Buffer.RecordSize;
  };
  SNAPSHOT_SetStoreFuncs(s);
  // A record length of 0 means that the store is not set up yet. The check keeps a repeated
  // installation from setting it up again over recorded samples.
  if (POWERDATA_Store.Samples.RecordLength == 0) {
    POWERDATA_Init(SYSVAR_GetValue(&SysVarTable[PREF_MAX_POWER_SAMPLES]));
  }
  // The trace store and the four standing counter sets exist from start-up.
  if (ITRACE_Store.PCs.RecordLength == 0) {
    ITRACE_Init(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT]), SYSVAR_GetValue(&SysVarTable[VAR_TRACE_CORE_CLOCK]));
  }
  // Tops up to four, so sets that exist already are kept and a second call adds none.
  while (EXECCNT_GetNumSets() < kNumStandingSets) {
    EXECCNT_CreateSet(0);
  }
}

// Holds a single function: a later call replaces the earlier one, and null switches the notice
// off.
void SNAPSHOT_SetLoadedNotifier(void (*pfNotify)()) { g_pfLoadedNotifier = pfNotify; }
