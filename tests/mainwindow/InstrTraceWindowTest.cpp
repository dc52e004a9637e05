// The Instruction Trace window in the main window as the program builds it: reached
// from the View menu, fed from the trace store in chunks of 500,000 PCs, grouped into
// one block per visit of a function, the trace of the demo's statistics loop read on
// the emulated target with its source lines, clicks that move the source and
// disassembly windows, time references, and the CSV export, whose run from the stop at
// main is gdb's stepi trace on QEMU.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <map>
#include <set>
#include <QRegularExpression>
#include <QtEndian>
#include <QScrollBar>

#include "../gui/GuiTestUtil.h"
#include "GdbStepiTrace.h"
#include "SessionFixture.h"
#include "gui/MessageBox.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/CallStack.h"
#include "gui/BacktraceSelection.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/DeviceDataManager.h"
#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "base/Startup.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "project/Project.h"
#include "project/UserFile.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/profile/CounterQueries.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"
#include "debuginfo/SourceFiles.h"
#include "views/source/SideBar.h"
#include "views/source/SourceWindow.h"
#include "views/trace/InstrTraceExport.h"
#include "views/trace/InstrTraceWindow.h"
#include "views/trace/TimelineWindow.h"
#include "views/trace/TraceSettingsDialog.h"

namespace MainWindowTesting {
namespace {

using TestSupport::ReadCsv;

// The trace reads of the next halt: those the window posts once that halt's event has come.
// A read posted before it fetched the trace up to the halt before, and on a busy machine its
// answer may come after the next halt, when the store changes and the window shows the new
// PC above that older trace.
class CHaltTraceReads : public CDeviceEventListener {
 public:
  void ExpectNextHalt() {
    m_FirstSeqNo = ~0ull;
    m_IsAnswered = false;
    m_NumRead = 0;
  }
  bool IsAnswered() const { return m_IsAnswered; }
  I64 GetNumRead() const { return m_NumRead; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override {
    if (m_FirstSeqNo == ~0ull) m_FirstSeqNo = CDevice::GetInstance()->GetNumJobsPosted();
  }
  void OnJobEvent(DEVICE_JOB* pJob) override {
    if (pJob->Type == JT_READ_SIMPLE_TRACE && pJob->SeqNo >= m_FirstSeqNo) {
      m_IsAnswered = true;
      if (pJob->Status == JOB_STATUS_DONE) m_NumRead += static_cast<I32>(pJob->aResult[0]);
    }
    CDeviceEventListener::OnJobEvent(pJob);
  }

 private:
  U64 m_FirstSeqNo = ~0ull;
  bool m_IsAnswered = false;
  I64 m_NumRead = 0;
};

class InstrTraceWindowTest : public SessionTest {
 protected:
  // Runs the target to Target: true once the window shows that halt's trace below its PC
  // (the window has read it and has built its rows from it).
  bool RunToShowingItsTrace(CInstrTraceWindow* p, U64 Target) {
    return HaltShowingItsTrace(p, [Target] { CDevice::GetInstance()->RunToAsync(Target); }) &&
           CDevice::GetInstance()->GetPC() == Target;
  }
  // Does what ends in a halt (a run to an address, the Halt command): true once the window
  // shows that halt's trace below its PC. Until then the store and the window may still
  // hold the trace of the halt before.
  bool HaltShowingItsTrace(CInstrTraceWindow* p, const std::function<void()>& Halt) {
    CDevice* pDevice = CDevice::GetInstance();
    m_HaltReads.ExpectNextHalt();
    bool IsRebuilt = false;
    QObject Receiver;
    QObject::connect(p, &CWindow::StatusTextChanged, &Receiver, [&] { IsRebuilt = IsRebuilt || m_HaltReads.IsAnswered(); });
    Halt();
    return PumpUntil([&] {
      return pDevice->IsHaltedPublished() && m_HaltReads.IsAnswered() && (IsRebuilt || m_HaltReads.GetNumRead() == 0) &&
             p->GetEntryCount() > 1 && p->GetBlocks()[0].PCs[0] == pDevice->GetPC() &&
             ITRACE_GetNumPCs() + 1 == static_cast<U64>(p->GetEntryCount());
    });
  }
  void TearDown() override {
    SYSVAR_ResetToDefault(VAR_TRACE_SOURCE);
    SYSVAR_ResetToDefault(PREF_TIMESTAMP_FORMAT);
    SYSVAR_ResetToDefault(PREF_SHOW_ENCODINGS_ITRACE);
    SYSVAR_ResetToDefault(VAR_TRACE_TIMESTAMPS_ENABLED);
    SYSVAR_ResetToDefault(VAR_TRACE_MAX_INST_CNT);
    SYSVAR_ResetToDefault(VAR_RESET_MODE);
    ITRACE_SetMaxInstCount(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT]));
    ITRACE_Clear();
    SessionTest::TearDown();
  }
  CInstrTraceWindow* ShowWindow() {
    Action("actionWindowShowInstTrace")->trigger();
    auto* p = qobject_cast<CInstrTraceWindow*>(m_pMain->FindWindowByName(QStringLiteral("Instruction Trace"), false));
    EXPECT_NE(p, nullptr);
    PumpUntil([p] { return p->IsVisible(); });
    return p;
  }
  CTimelineWindow* ShowTimeline() {
    Action("actionWindowShowTimeline")->trigger();
    auto* t = qobject_cast<CTimelineWindow*>(m_pMain->FindWindowByName(QStringLiteral("Timeline"), false));
    EXPECT_NE(t, nullptr);
    PumpUntil([t] { return t->IsVisible(); });
    return t;
  }
  // The newest block (past block 0, the current PC's) of the function of that name; -1 when
  // the trace holds none.
  static int NewestBlockOf(CInstrTraceWindow* p, const QString& sFunc) {
    ELFWRAP_LOCK();
    for (size_t k = 1; k < p->GetBlocks().size(); k++) {
      if (p->GetBlocks()[k].hFunc && ELFWRAP_GetSymName(p->GetBlocks()[k].hFunc, 0) == sFunc) return static_cast<int>(k);
    }
    return -1;
  }
  // Runs the demo from main to the call of Stats_Init and past it, traced in the trace
  // buffer; the address after the call (0 on failure) once the window shows the trace.
  U64 TraceDemoPastStatsInit(CInstrTraceWindow** ppWindow, U64 Source = 2) {
    if (!OpenProject(WriteProject(DemoProgram()))) return 0;
    SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], Source, false);  // 2: the trace buffer, 1: trace pins
    CInstrTraceWindow* p = *ppWindow = ShowWindow();
    if (!SelectTarget(false) || !StartSession()) return 0;
    // The trace of the start, up to the halt at main, is read before the target runs on.
    CDevice* pDevice = CDevice::GetInstance();
    if (!PumpUntil([&] {
          return p->GetEntryCount() > 1 && ITRACE_GetNumPCs() + 1 == static_cast<U64>(p->GetEntryCount()) &&
                 p->GetBlocks()[0].PCs[0] == pDevice->GetPC();
        })) {
      return 0;
    }
    Settle();
    U64 After = 0;
    {
      ELFWRAP_LOCK();
      const ELF_SYM_HANDLE hMain = FindFunc(QStringLiteral("main"));
      if (hMain == 0) return 0;
      const U64 Main = ELFWRAP_GetSymAddrRange(hMain).Start;
      const U64 StatsInit = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Stats_Init"))).Start;
      for (U64 a = Main; a < Main + 0x100 && After == 0;) {
        INST_INFO Info{};
        if (CORE_GetInstInfoEx(a, &Info) < 0) return 0;
        if ((Info.Flags & INST_FLAG_CALL) && (Info.Target & ~1ull) == StatsInit) After = a + Info.Length;
        a += Info.Length ? Info.Length : 2;
      }
    }
    if (After == 0) return 0;
    return RunToShowingItsTrace(p, After) ? After : 0;
  }
  CHaltTraceReads m_HaltReads;
  // Opens the context menu from the keyboard at the selected row; its entries, and the
  // entry of that text triggered when given.
  QStringList ContextMenu(CInstrTraceWindow* p, const QString& sTrigger = QString()) {
    QStringList aEntries;
    const std::unique_ptr<QTimer> pPoll = WhenMenuShows([&](QMenu* pMenu) {
      QAction* pChosen = nullptr;
      for (QAction* pAction : pMenu->actions()) {
        const QString sText = pAction->text().remove(QLatin1Char('&'));
        if (!pAction->isSeparator()) aEntries << sText;
        if (sText == sTrigger) pChosen = pAction;
      }
      pMenu->close();
      if (pChosen) pChosen->trigger();
    });
    QContextMenuEvent Event(QContextMenuEvent::Keyboard, QPoint(2, 2), p->GetCanvas()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(p->GetCanvas(), &Event);
    return aEntries;
  }
  // The pixels of a row's margin icon, counted by colour: red, green and blue.
  struct ICON_COLOURS {
    int Red = 0, Green = 0, Blue = 0;
  };
  static ICON_COLOURS IconColours(CInstrTraceWindow* p, CItem Item) {
    p->RepaintDirect();
    const QImage Image = p->GetCanvas()->grab().toImage();
    const QRect r = p->GetItemRect(Item);
    const int R = r.height();
    ICON_COLOURS c;
    for (int y = r.top(); y <= r.bottom(); y++) {
      for (int x = r.left() + 3; x < r.left() + 3 + R; x++) {
        const QColor k = Image.pixelColor(x, y);
        if (k.red() > k.green() + 60 && k.red() > k.blue() + 60) c.Red++;
        if (k.green() > k.red() + 40 && k.green() > k.blue() + 20) c.Green++;
        if (k.blue() > k.red() + 60 && k.blue() > k.green() + 20) c.Blue++;
      }
    }
    return c;
  }
};

TEST_F(InstrTraceWindowTest, MillionsOfPCsArriveInChunksAndGroupByFunction) {
  CInstrTraceWindow* p = ShowWindow();
  ASSERT_TRUE(p->IsVisible());
  // No program: every PC lies in no function, so one block; markers show as unknown.
  std::vector<U64> aPCs(1200000);
  for (size_t i = 0; i < aPCs.size(); i++) aPCs[i] = 0x1000 + 2 * (i % 64);
  ITRACE_AppendPCs(aPCs.size(), aPCs.data());
  p->Clear();
  p->Init();
  std::vector<I64> aCounts;
  ASSERT_TRUE(PumpUntil([&] {
    if (aCounts.empty() || aCounts.back() != p->GetEntryCount()) aCounts.push_back(p->GetEntryCount());
    return p->GetEntryCount() == 1200001;
  }));
  // The current PC's entry comes with the first chunk, then 500,000 a tick.
  EXPECT_EQ(aCounts, (std::vector<I64>{0, 500001, 1000001, 1200001}));
  ASSERT_EQ(p->GetBlocks().size(), 1u);
  EXPECT_EQ(p->GetBlocks()[0].PCs.size(), 1200001u);
  EXPECT_EQ(p->GetStatusText(), QStringLiteral("Instruction trace: 1.2M instructions"));
  // Grouping by function on the demo: a call and its return give three blocks.
}

// The timestamp column counts a column for each digit group's separator (one for two
// groups with the half space, none without separator); a PC that is no address reads as
// eight "?" with the hexadecimal block separator after the fourth.
// Opened with the trace buffer as source the window switches the trace on: before a
// connection it says "No data" without a button. A source typed while it is open and
// empty changes its text and button at once.
TEST_F(InstrTraceWindowTest, TheEmptyTextFollowsTheTraceSwitchAndTheSource) {
  Type(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");"));
  CInstrTraceWindow* p = ShowWindow();
  ASSERT_TRUE(PumpUntil([] { return CDevice::GetInstance()->IsSimpleInstTraceEnabled(); }));
  const auto Shown = [p] {
    if (!p->GetEmptyWindowPanel()->isVisible()) return QStringLiteral("<no panel>");
    const QPushButton* b = p->GetEmptyWindowButton();
    return p->GetEmptyWindowLabel()->text() + QLatin1Char('|') + (b->isVisible() ? b->text().trimmed() : QString());
  };
  EXPECT_TRUE(PumpUntil([&] { return Shown() == QLatin1String("No data|"); }, 5000)) << Shown().toStdString();
  Type(QStringLiteral("Project.SetTraceSource (\"None\");"));
  EXPECT_TRUE(PumpUntil([&] { return Shown() == QLatin1String("Instruction trace disabled|Configure Trace"); }, 5000))
      << Shown().toStdString();
  Type(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");"));
  EXPECT_TRUE(PumpUntil([&] { return Shown() == QLatin1String("No data|"); }, 5000)) << Shown().toStdString();
}

TEST_F(InstrTraceWindowTest, TimestampColumnAndUnknownPCsFollowTheBlockSeparators) {
  CInstrTraceWindow* p = ShowWindow();
  ASSERT_TRUE(p->IsVisible());
  std::vector<U64> aPCs(1200000, 0x1000);
  aPCs[5] = ~0ull;
  ITRACE_AppendPCs(aPCs.size(), aPCs.data());
  p->Clear();
  p->Init();
  ASSERT_TRUE(PumpUntil([&] { return p->GetEntryCount() == 1200001; }));
  Type(QStringLiteral("Edit.Preference (PREF_TIMESTAMP_FORMAT, 1);"));
  ASSERT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT]), 1u);
  // The oldest instruction is 1,199,999 instructions back: 7 digits, two groups.
  const struct {
    int Separator;
    int Width;
  } aCases[] = {{0, 9}, {1, 10}, {2, 11}, {3, 11}};
  for (const auto& c : aCases) {
    Type(QStringLiteral("Edit.Preference (PREF_DEC_BLOCK_SEPARATOR, %1);").arg(c.Separator));
    p->RepaintDirect();
    EXPECT_EQ(p->GetTimeColumnWidth(), c.Width) << c.Separator;
  }
  const struct {
    int Separator;
    const char16_t* sText;
  } aUnknown[] = {{0, u"????????"}, {1, u"????\u2008????"}, {4, u"????:????"}};
  for (const auto& c : aUnknown) {
    Type(QStringLiteral("Edit.Preference (PREF_HEX_BLOCK_SEPARATOR, %1);").arg(c.Separator));
    EXPECT_EQ(CInstrTraceWindow::GetUnknownPCText(), QString::fromUtf16(c.sText)) << c.Separator;
  }
  for (int Pref : {PREF_DEC_BLOCK_SEPARATOR, PREF_HEX_BLOCK_SEPARATOR}) {
    Type(QStringLiteral("Edit.Preference (%1, %2);")
             .arg(QLatin1String(SysVarTable[Pref].sName))
             .arg(SYSVAR_GetDefaultValue(&SysVarTable[Pref])));
  }
}

TEST_F(InstrTraceWindowTest, DemoLoopIsTracedWithItsSourceLinesAndNavigation) {
  CInstrTraceWindow* p = nullptr;
  const U64 After = TraceDemoPastStatsInit(&p);
  ASSERT_NE(After, 0u);
  // Entry 0 is the current PC; the newest blocks are main's (after the return) and Stats_Init.
  const std::vector<CFuncBlock>& aBlocks = p->GetBlocks();
  ASSERT_GE(aBlocks.size(), 2u);
  EXPECT_EQ(aBlocks[0].PCs[0], After);
  QString sName;
  {
    ELFWRAP_LOCK();
    sName = ELFWRAP_GetSymName(aBlocks[1].hFunc, 0);
  }
  EXPECT_EQ(sName, QStringLiteral("Stats_Init"));
  // The loop body's line ran once per sample: 8 runs of its addresses.
  int NumBodyRuns = 0;
  {
    ELFWRAP_LOCK();
    const std::vector<U64>& a = aBlocks[1].PCs;
    // The window loads a block's source files when it paints the block, which a loaded
    // machine may not have done yet: load them here as the paint would.
    auto IsBody = [](U64 PC) {
      const CSrcLoc Loc = ELFWRAP_GetAddrSrcLoc(PC);
      if (!Loc.IsValid()) return false;
      if (Loc.GetLineText().isEmpty()) Loc.GetDocumentLines(true);
      return Loc.GetLineText().contains(QStringLiteral("aSamples[i] = 0"));
    };
    for (size_t i = 0; i < a.size(); i++) {
      if (IsBody(a[i]) && (i + 1 == a.size() || !IsBody(a[i + 1]))) NumBodyRuns++;
    }
  }
  EXPECT_EQ(NumBodyRuns, 8);
  // A double click on a row of the loop only selects it: the focus stays in the window and
  // no code window opens; the source window follows the selection.
  const int Row = static_cast<int>(aBlocks[1].PCs.size() / 2);
  p->ExpandBlock(1);
  p->ScrollToItem(CItem{1, Row}, 2);
  p->RepaintDirect();
  const QRect r = p->GetItemRect(CItem{1, Row});
  ASSERT_FALSE(r.isNull());
  CDisassemblyWindow* pDisassembly = CDisassemblyWindow::GetInstance();
  m_pMain->CloseDebugWindow(pDisassembly, false);
  ASSERT_FALSE(pDisassembly->IsOpen());
  m_pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pMain));
  p->GetCanvas()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return p->HasFocus(); }, 5000));
  // The press before the double click selects the row as the window system delivers it.
  QTest::mouseClick(p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, r.center());
  PumpUntil([] { return false; }, 100);
  QTest::mouseDClick(p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, r.center());
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(p->GetSelection(), (CItem{1, Row}));
  EXPECT_TRUE(p->HasFocus());
  EXPECT_FALSE(pDisassembly->IsOpen());
  EXPECT_EQ(CSourceWindow::GetInstance()->GetActiveFile().sFileName, QStringLiteral("stats.c"));
  Shot("instr_trace_window", m_pMain);

  // Time references: toggling twice leaves none; the timestamps count from the reference.
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  QSignalSpy Refs(p, &CWindow::TimeReferencesChanged);
  QTest::keyClick(p->GetCanvas(), Qt::Key_R);
  U32 Flags = 0;
  EXPECT_EQ(p->GetTimeStampDisplayStr(p->GetSelectedEntry() - 1, false, Flags), QStringLiteral("** REF **"));
  EXPECT_EQ(p->GetTimeStampDisplayStr(p->GetSelectedEntry() - 1 + 3, false, Flags), QStringLiteral("3"));
  EXPECT_EQ(p->GetTimeStampDisplayStr(-1, false, Flags), QStringLiteral("PC"));
  QTest::keyClick(p->GetCanvas(), Qt::Key_R);
  EXPECT_EQ(Refs.count(), 2);
  EXPECT_EQ(ITRACE_Store.TimeRefs.Count, 0u);

  // Trace.ExportCSV with a path exports at once as many rows as asked for, the current PC's
  // first; fields survive a CSV reader.
  const QString sCsv = m_Dir.filePath(QStringLiteral("trace.csv"));
  Type(QStringLiteral("Trace.ExportCSV (\"%1\", 5);").arg(sCsv));
  QFile File(sCsv);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QList<QStringList> aRows = ReadCsv(QString::fromLatin1(File.readAll()));
  ASSERT_GE(aRows.size(), 7);
  EXPECT_EQ(aRows[0], (QStringList{"Timestamp[#Insts]", "Address", "Encoding", "Length", "Type", "Opcode", "Operands",
                                   "Label", "Source"}));
  EXPECT_EQ(aRows[1][0], QStringLiteral("PC"));
  EXPECT_EQ(aRows[1][1], QStringLiteral("%1").arg(After, 8, 16, QLatin1Char('0')).toUpper());
  int NumDataRows = 0;
  for (const QStringList& Row2 : aRows.mid(1)) {
    if (Row2.size() == 9) {
      NumDataRows++;
      EXPECT_EQ(Row2[4], QStringLiteral("thumb")) << Row2.join(',').toStdString();  // the kind of code, as the core names it
    } else {
      EXPECT_EQ(Row2, QStringList{QString()});  // the empty line between blocks
    }
  }
  EXPECT_EQ(NumDataRows, 5);

  // More than the trace holds: all there is, and the warning that says so.
  const QString sAll = m_Dir.filePath(QStringLiteral("all.csv"));
  Type(QStringLiteral("Trace.ExportCSV (\"%1\", 100000000);").arg(sAll));
  QFile AllFile(sAll);
  ASSERT_TRUE(AllFile.open(QIODevice::ReadOnly));
  int NumAllRows = 0;
  for (const QStringList& Row2 : ReadCsv(QString::fromLatin1(AllFile.readAll())).mid(1)) NumAllRows += Row2.size() == 9;
  EXPECT_EQ(NumAllRows, p->GetEntryCount());
  const QString sLimited =
      QStringLiteral("Instruction trace export was limited to %1 of 100000000 requested samples").arg(p->GetEntryCount());
  EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sLimited); }, 5000)) << ConsoleText().right(400).toStdString();
}

// Trace.ExportCSV typed into the console after a traced run: the command is echoed once it
// has run; a wrong argument count, a number where the file belongs, a folder and a path
// that no file can take are each refused with their error line after the echo and write
// nothing.
TEST_F(InstrTraceWindowTest, TheExportCommandIsEchoedAndRefusesWhatItCannotWrite) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  // Whatever a refused command would write by mistake lands here.
  const QString sOldCurrent = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(m_Dir.path()));
  const QString sCsv = m_Dir.filePath(QStringLiteral("t1.csv"));
  const struct {
    QString sLine, sEcho;
    QString sError;  // empty: the export is done
  } aCases[] = {
      {QStringLiteral("Trace.ExportCSV (\"%1\", 1);").arg(sCsv), QString(), QString()},
      {QStringLiteral("Trace.ExportCSV (\"/nonexist/dir/x.csv\", 5);"), QString(),
       QStringLiteral("Invalid filename: /nonexist/dir/x.csv")},
      {QStringLiteral("Trace.ExportCSV (1, 2, 3);"), QStringLiteral("Trace.ExportCSV (\"1\", 2, 3);"),
       QStringLiteral("Wrong parameter count.")},
      {QStringLiteral("Trace.ExportCSV (1, 2);"), QStringLiteral("Trace.ExportCSV (\"1\", 2);"),
       QStringLiteral("Invalid filename: 1")},
      {QStringLiteral("Trace.ExportCSV (\"%1\", 2);").arg(m_Dir.path()), QString(),
       QStringLiteral("Invalid filename: ") + m_Dir.path()},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sLine.toStdString());
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(c.sLine);
    QStringList aExpected{c.sEcho.isEmpty() ? c.sLine : c.sEcho};
    if (!c.sError.isEmpty()) aExpected << QString(aExpected[0]).remove(QLatin1Char(';')) + QStringLiteral(": ") + c.sError;
    EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(aExpected.last()); }, 5000)) << ConsoleText().toStdString();
    Settle();
    EXPECT_EQ(ConsoleText().trimmed().split(QLatin1Char('\n')), aExpected);
  }
  QDir::setCurrent(sOldCurrent);
  EXPECT_EQ(QDir(m_Dir.path()).entryList({QStringLiteral("*"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden)
                .filter(QRegularExpression(QStringLiteral("^(?!Session\\.tdebug)"))),
            QStringList{QStringLiteral("t1.csv")});
  QFile File(sCsv);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QList<QStringList> aRows = ReadCsv(QString::fromLatin1(File.readAll()));
  ASSERT_EQ(aRows.size(), 2);  // the header and the current PC's row
  EXPECT_EQ(aRows[1].value(0), QStringLiteral("PC"));
}

// Trace.ExportCSV while the Instruction Trace window is closed and the Code Profile keeps the
// trace running, as a project script runs it after a run: the file holds the rows the open
// window exported, and after a step taken while the window stayed closed, that step's trace.
// The closed window built no rows, and the export's wait for them never ended.
TEST_F(InstrTraceWindowTest, TheExportWritesTheTraceWhileTheWindowIsClosed) {
  CInstrTraceWindow* p = nullptr;
  const U64 After = TraceDemoPastStatsInit(&p);
  ASSERT_NE(After, 0u);
  Action("actionWindowShowCodeProfile")->trigger();
  ASSERT_TRUE(PumpUntil([] {
    CCodeProfileWindow* pProfile = CCodeProfileWindow::FindInstance();
    return pProfile && pProfile->IsVisible();
  }));
  const auto Export = [&](const QString& sName) {
    const QString sCsv = m_Dir.filePath(sName);
    Type(QStringLiteral("Trace.ExportCSV (\"%1\", 6);").arg(sCsv));
    QFile File(sCsv);
    return File.open(QIODevice::ReadOnly) ? ReadCsv(QString::fromLatin1(File.readAll())) : QList<QStringList>();
  };
  // The addresses of the rows, the current PC's first.
  const auto Addresses = [](const QList<QStringList>& aRows) {
    QStringList a;
    for (const QStringList& r : aRows.mid(1)) {
      if (r.size() == 9) a << r[1];
    }
    return a;
  };
  const QList<QStringList> aShown = Export(QStringLiteral("shown.csv"));
  ASSERT_EQ(Addresses(aShown).size(), 6) << Addresses(aShown).join(' ').toStdString();
  m_pMain->CloseDebugWindow(p, false);
  ASSERT_TRUE(PumpUntil([p] { return !p->IsOpen(); }));
  ASSERT_TRUE(CDevice::GetInstance()->IsSimpleInstTraceStarted());
  const QList<QStringList> aClosed = Export(QStringLiteral("closed.csv"));
  EXPECT_EQ(aClosed, aShown) << Addresses(aClosed).join(' ').toStdString() << " | "
                             << Addresses(aShown).join(' ').toStdString();

  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_EQ(pDevice->StepInstAsync(), 0);
  ASSERT_TRUE(PumpUntil([&] {
    return pDevice->IsHaltedPublished() && pDevice->GetPC() != After && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0;
  }));
  const QStringList aStepped = Addresses(Export(QStringLiteral("stepped.csv")));
  const auto Hex = [](U64 a) { return QStringLiteral("%1").arg(a, 8, 16, QLatin1Char('0')).toUpper(); };
  ASSERT_GE(aStepped.size(), 2) << aStepped.join(' ').toStdString();
  EXPECT_EQ(aStepped.mid(0, 2).join(' ').toStdString(), (Hex(pDevice->GetPC()) + ' ' + Hex(After)).toStdString());
  EXPECT_FALSE(p->IsOpen());
}

// Breakpoints and tracepoints set from the context menu on a row show as the rows' icons.
TEST_F(InstrTraceWindowTest, ContextMenuSetsTracepointsAndBreakpointsThatRowsShow) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  const std::vector<CFuncBlock>& aBlocks = p->GetBlocks();
  ASSERT_GE(aBlocks.size(), 2u);
  ASSERT_GE(aBlocks[1].PCs.size(), 4u);
  p->ExpandBlock(1);
  // Three rows of different instructions: the newest three of Stats_Init (its return path).
  const CItem Tp{1, 0}, Bp{1, 1}, Other{1, 2}, Away{1, 3};
  ASSERT_NE(aBlocks[1].PCs[0], aBlocks[1].PCs[1]);
  ASSERT_NE(aBlocks[1].PCs[1], aBlocks[1].PCs[2]);
  p->ScrollToItem(Tp, 3);
  p->SelectItem(Tp);
  p->GetCanvas()->setFocus();
  Settle();
  const QStringList aEntries = ContextMenu(p, QStringLiteral("Set Tracepoint (Start)"));
  for (const char* s : {"Set Breakpoint", "Set Tracepoint (Start)", "Set Tracepoint (Stop)", "Show Source", "Toggle Reference",
                        "Block Start", "Block End", "Expand All", "Collapse All", "Instruction Encodings",
                        "Timestamps"}) {
    EXPECT_TRUE(aEntries.contains(QLatin1String(s))) << s << ": " << aEntries.join('|').toStdString();
  }
  EXPECT_FALSE(aEntries.contains(QStringLiteral("Clear All References")));
  Settle();
  const QList<TP_RECORD> aTps = BREAK_GetTracepoints();
  ASSERT_EQ(aTps.size(), 1);
  EXPECT_EQ(aTps[0].Tp.Addr, aBlocks[1].PCs[0]);
  EXPECT_EQ(aTps[0].Tp.Op, TP_OP_START_TRACE);

  p->SelectItem(Bp);
  Settle();
  EXPECT_TRUE(ContextMenu(p, QStringLiteral("Set Breakpoint")).contains(QStringLiteral("Set Breakpoint")));
  Settle();
  // Selected elsewhere, the rows show a blue tracepoint with the green start mark, and a
  // red breakpoint; the third row shows nothing.
  p->SelectItem(Away);
  const ICON_COLOURS OnTp = IconColours(p, Tp);
  EXPECT_GT(OnTp.Blue, 5);
  EXPECT_GT(OnTp.Green, 2);
  EXPECT_EQ(OnTp.Red, 0);
  const ICON_COLOURS OnBp = IconColours(p, Bp);
  EXPECT_GT(OnBp.Red, 5);
  EXPECT_EQ(OnBp.Blue, 0);
  const ICON_COLOURS None = IconColours(p, Other);
  EXPECT_EQ(None.Red + None.Blue, 0);

  // On the tracepoint's row the menu offers to clear it; cleared, the icon goes.
  p->SelectItem(Tp);
  Settle();
  const QStringList aOnTp = ContextMenu(p, QStringLiteral("Clear Tracepoint"));
  EXPECT_TRUE(aOnTp.contains(QStringLiteral("Clear Tracepoint"))) << aOnTp.join('|').toStdString();
  EXPECT_FALSE(aOnTp.contains(QStringLiteral("Set Tracepoint (Start)")));
  Settle();
  EXPECT_TRUE(BREAK_GetTracepoints().isEmpty());
  p->SelectItem(Away);
  EXPECT_EQ(IconColours(p, Tp).Blue, 0);

  // The window's actions are the command table's: its shortcut Shift+Up goes to the block's start.
  QAction* pBlockStart = p->findChild<QAction*>(QStringLiteral("actionITraceGotoLastInstr"));
  ASSERT_NE(pBlockStart, nullptr);
  EXPECT_EQ(ACTION_GetQAction(ACTION_GetIdOfQAction(pBlockStart)), pBlockStart);
  EXPECT_EQ(pBlockStart->shortcut(), QKeySequence(QStringLiteral("Shift+Up")));
  EXPECT_TRUE(pBlockStart->toolTip().endsWith(QStringLiteral(" (Shift+Up)"))) << pBlockStart->toolTip().toStdString();
  p->SelectItem(Tp);
  QTest::keyClick(p->GetCanvas(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(p->GetSelection(), (CItem{1, static_cast<int>(aBlocks[1].PCs.size()) - 1}));
}

// A row selected in the trace is the back-trace position: the main window keeps it with its
// PC, the call stack selects the frame of the row's function, and while the focus is in the
// timeline the row shows the back-trace colour; the focus in the source window ends it.
TEST_F(InstrTraceWindowTest, TheSelectedRowIsTheBacktracePositionOfEveryWindow) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p, 1), 0u);  // trace pins: with time stamps for the timeline
  Action("actionWindowShowCallStack")->trigger();
  Action("actionWindowShowTimeline")->trigger();
  auto* t = qobject_cast<CTimelineWindow*>(m_pMain->FindWindowByName(QStringLiteral("Timeline"), false));
  ASSERT_NE(t, nullptr);
  // On to Stats_Average, which Report calls from main: three frames.
  U64 Target = 0;
  {
    ELFWRAP_LOCK();
    Target = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Stats_Average"))).Start;
  }
  ASSERT_TRUE(RunToShowingItsTrace(p, Target));
  CCallStack* pStack = CCallStack::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pStack->GetNumFrames() >= 3 && t->GetNumConsumed() == ITRACE_GetNumPCs(); }));
  // The newest block of main: its newest row is the call of Report.
  const int Main = NewestBlockOf(p, QStringLiteral("main"));
  ASSERT_GT(Main, 0);
  const CItem Item{Main, 0};
  p->ExpandBlock(Main);
  p->ScrollToItem(Item, 2);
  m_pMain->activateWindow();
  ASSERT_TRUE(PumpUntil([] { return QApplication::activeWindow() != nullptr; }, 5000));
  p->GetCanvas()->setFocus();
  ASSERT_TRUE(PumpUntil([p] { return p->HasFocus(); }, 5000));
  p->RepaintDirect();
  QTest::mouseClick(p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, p->GetItemRect(Item).center());
  ASSERT_EQ(p->GetSelection(), Item);
  const I64 Entry = p->GetSelectedEntry();
  EXPECT_EQ(GUI_GetSelectedBacktrace(), Entry);
  U64 PC = 0;
  ASSERT_TRUE(GUI_GetSelectedBacktracePC(&PC));
  EXPECT_EQ(PC, p->GetBlocks()[static_cast<size_t>(Main)].PCs[0]);
  EXPECT_TRUE(GUI_IsBacktraceSelected());
  EXPECT_EQ(pStack->GetSelectedIndex(), 2);  // Stats_Average, Report, main
  EXPECT_EQ(t->GetCursorInstIdx(), Entry);
  EXPECT_EQ(t->GetFunctionName(t->GetCursorBlock().FuncIdx), QStringLiteral("main"));

  // The share of the row's pixels in a colour.
  const auto Share = [&](const QColor& Colour) {
    p->RepaintDirect();
    const QImage Image = p->GetCanvas()->grab().toImage();
    const QRect r = p->GetItemRect(Item).intersected(Image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y++) {
      for (int x = r.left(); x <= r.right(); x++) n += Image.pixel(x, y) == Colour.rgb();
    }
    return r.isEmpty() ? 0.0 : static_cast<double>(n) / (r.width() * r.height());
  };
  const QColor Backtrace = GUI_GetColor(COLOR_PC_BACKTRACE);
  EXPECT_GT(Share(GUI_GetSelectionColor(true)), 0.3);
  EXPECT_EQ(Share(Backtrace), 0.0);
  // The focus in the timeline keeps the position: the row shows it in the back-trace colour.
  t->GetCanvas()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return t->HasFocus() && !p->HasFocus(); }, 5000));
  EXPECT_EQ(GUI_GetSelectedBacktrace(), Entry);
  EXPECT_GT(Share(Backtrace), 0.3);
  EXPECT_EQ(Share(GUI_GetSelectionColor(true)), 0.0);
  Shot("backtrace_position", m_pMain);
  // Escape sends the focus to the source window, which ends the position: an inactive selection.
  QTest::keyClick(t->GetCanvas(), Qt::Key_Escape);
  EXPECT_TRUE(PumpUntil([] { return !GUI_IsBacktraceSelected(); }, 5000));
  EXPECT_EQ(GUI_GetSelectedBacktrace(), -1);
  EXPECT_FALSE(GUI_GetSelectedBacktracePC(&PC));
  EXPECT_EQ(Share(Backtrace), 0.0);
  EXPECT_GT(Share(GUI_GetSelectionColor(false)), 0.3);
}

// A row selected in the trace moves both code windows to its instruction: the disassembly
// window selects it, decoding around it where it holds no line of it, and names it to the
// other windows; the source window puts its cursor, in the back-trace colour, on the
// instruction's line, or on its instruction row where that line is expanded. The focus in
// the source window ends the position and takes the cursor away.
TEST_F(InstrTraceWindowTest, ABacktraceSelectionMovesBothCodeWindowsToItsInstruction) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  Action("actionWindowShowDisassembly")->trigger();
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([pDasm] { return pDasm->isVisible() && !pDasm->IsEmpty(); }));
  CSourceEditor* pEditor = CSourceWindow::GetInstance()->GetEditor();
  const std::vector<CFuncBlock>& aBlocks = p->GetBlocks();
  ASSERT_GE(aBlocks.size(), 2u);
  // Two rows of Stats_Init at different instructions of one line of stats.c.
  const std::vector<U64>& aPCs = aBlocks[1].PCs;
  int First = -1, Second = -1;
  CSrcLoc Line;
  {
    ELFWRAP_LOCK();
    for (int i = 0; i < static_cast<int>(aPCs.size()) && Second < 0; i++) {
      const CSrcLoc l = ELFWRAP_GetAddrStopSrcLocNear(aPCs[i]);
      for (int j = i + 1; j < static_cast<int>(aPCs.size()) && Second < 0 && l.IsValid(); j++) {
        if (aPCs[j] != aPCs[i] && ELFWRAP_GetAddrStopSrcLocNear(aPCs[j]).IsSameLine(l)) {
          First = i;
          Second = j;
          Line = l;
        }
      }
    }
  }
  ASSERT_GE(Second, 0);
  Line.Column = 0;
  // The disassembly shows main, where the target stands; Stats_Init lies elsewhere.
  ASSERT_EQ(pDasm->FindLineByAddr(aPCs[First]), -1);
  m_pMain->activateWindow();
  ASSERT_TRUE(PumpUntil([] { return QApplication::activeWindow() != nullptr; }, 5000));
  p->GetCanvas()->setFocus();
  ASSERT_TRUE(PumpUntil([p] { return p->HasFocus(); }, 5000));
  QSignalSpy Named(pDasm, &CWindow::InstSelected);
  const auto Click = [&](int Row) {
    const CItem Item{1, Row};
    p->ExpandBlock(1);
    p->ScrollToItem(Item, 2);
    p->RepaintDirect();
    QTest::mouseClick(p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, p->GetItemRect(Item).center());
    return p->GetSelection() == Item && GUI_GetSelectedBacktrace() == p->GetSelectedEntry();
  };
  ASSERT_TRUE(Click(First));
  EXPECT_TRUE(PumpUntil([&] { return pDasm->GetSelectedAddr() == aPCs[First]; }, 5000));
  EXPECT_EQ(DASM_CurrentAddr, aPCs[First]);
  ASSERT_FALSE(Named.isEmpty());
  EXPECT_EQ(Named.last().first().toULongLong(), aPCs[First]);
  EXPECT_EQ(CSourceWindow::GetInstance()->GetActiveFile().sFileName, QStringLiteral("stats.c"));
  EXPECT_EQ(pEditor->GetCursorTextPos().y(), pEditor->GetTextPos(Line).y());
  EXPECT_EQ(pEditor->GetRowBackColor(pEditor->GetCursorTextPos().y()), GUI_GetColor(COLOR_PC_BACKTRACE).rgb());
  // The line expanded, the cursor goes down to the instruction's row; the next row of the
  // trace at another instruction of the line moves it to that instruction's row.
  pEditor->RequestLineExpansion(Line);
  ASSERT_TRUE(PumpUntil([&] { return pEditor->IsLineExpanded(Line); }, 5000));
  EXPECT_EQ(pEditor->GetCursorTextPos().y(), pEditor->GetAddrTextPos(aPCs[First]).y());
  ASSERT_TRUE(Click(Second));
  EXPECT_TRUE(PumpUntil([&] { return pDasm->GetSelectedAddr() == aPCs[Second]; }, 5000));
  const int InstRow = pEditor->GetAddrTextPos(aPCs[Second]).y();
  ASSERT_GT(InstRow, 0);
  EXPECT_FALSE(pEditor->GetRow(InstRow).IsSrcLine);
  EXPECT_EQ(pEditor->GetCursorTextPos().y(), InstRow);
  EXPECT_EQ(pEditor->GetRowBackColor(InstRow), GUI_GetColor(COLOR_PC_BACKTRACE).rgb());
  // The focus in the source window ends the position: no cursor is left on the instruction.
  pEditor->setFocus();
  ASSERT_TRUE(PumpUntil([] { return GUI_GetSelectedBacktrace() < 0; }, 5000));
  EXPECT_EQ(pEditor->GetCursorTextPos().y(), -1);
}

// A back-trace position names an entry of the trace the store held: a new halt's trace
// ends it in every window, the same row index selected in the new trace is a new
// position that the call stack follows to the new instruction's frame, and a reset ends
// it again.
TEST_F(InstrTraceWindowTest, ANewTraceEndsThePositionAndItsRowIndexFollowsTheNewTrace) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  Action("actionWindowShowCallStack")->trigger();
  U64 Target = 0;
  {
    ELFWRAP_LOCK();
    Target = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Stats_Average"))).Start;
  }
  CCallStack* pStack = CCallStack::GetInstance();
  // Runs to Stats_Average (called by Report from main) until the window shows the new trace.
  const auto RunToAverage = [&] {
    return RunToShowingItsTrace(p, Target) && PumpUntil([&] { return pStack->GetNumFrames() >= 3; });
  };
  const auto ClickEntry = [&](I64 Entry) {
    const CItem Item = p->GetItemOfEntry(Entry);
    if (Item.Block < 0 || Item.Row < 0) return false;
    p->ExpandBlock(Item.Block);
    p->ScrollToItem(Item, 2);
    p->RepaintDirect();
    QTest::mouseClick(p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, p->GetItemRect(Item).center());
    return p->GetSelection() == Item;
  };
  ASSERT_TRUE(RunToAverage());
  // The oldest row of Report before its call of Stats_Average: the second frame. (The first
  // visit takes the branch that counts a change of state, so that in the next visit's
  // trace the same index falls on main's rows.)
  const int Main = NewestBlockOf(p, QStringLiteral("main"));
  ASSERT_GT(Main, 0);
  const I64 Entry = p->GetBlocks()[static_cast<size_t>(Main)].FirstEntryIdx - 1;
  ASSERT_GT(Entry, 0);
  ASSERT_TRUE(ClickEntry(Entry));
  ASSERT_EQ(GUI_GetSelectedBacktrace(), Entry);
  U64 OldPC = 0;
  ASSERT_TRUE(GUI_GetSelectedBacktracePC(&OldPC));
  EXPECT_EQ(pStack->GetSelectedIndex(), 1);

  // The next visit of Stats_Average: the halt's new trace ends the position in every window.
  QSignalSpy Changed(m_pMain, &CWindow::BacktraceSelectionChanged);
  ASSERT_TRUE(RunToAverage());
  EXPECT_TRUE(!Changed.isEmpty() && Changed.last().first().toLongLong() == -1);
  EXPECT_EQ(GUI_GetSelectedBacktrace(), -1);
  U64 PC = 0;
  EXPECT_FALSE(GUI_GetSelectedBacktracePC(&PC));
  EXPECT_FALSE(GUI_IsBacktraceSelected());
  EXPECT_EQ(pStack->GetSelectedIndex(), 0);

  // The same row index again: another instruction, of main, in the new trace.
  ASSERT_LT(static_cast<U64>(Entry), ITRACE_GetNumPCs());
  const U64 NewPC = ITRACE_GetPC(static_cast<U64>(Entry - 1));
  ASSERT_NE(NewPC, OldPC);
  int Frame = -1;
  {
    ELFWRAP_LOCK();
    Frame = pStack->FindFrameOfFunc(ELFWRAP_GetFuncAtAddr(NewPC, false));
  }
  ASSERT_EQ(Frame, 2);
  ASSERT_TRUE(ClickEntry(Entry));
  EXPECT_EQ(GUI_GetSelectedBacktrace(), Entry);
  ASSERT_TRUE(GUI_GetSelectedBacktracePC(&PC));
  EXPECT_EQ(PC, NewPC);
  EXPECT_EQ(pStack->GetSelectedIndex(), Frame);

  // A reset drops the trace, and the position with it.
  QAction* pResetHalt = Action("actionDebugResetHalt");
  ASSERT_TRUE(pResetHalt->isEnabled());
  pResetHalt->trigger();
  EXPECT_TRUE(PumpUntil([] { return GUI_GetSelectedBacktrace() < 0; }));
  EXPECT_FALSE(GUI_GetSelectedBacktracePC(&PC));
  EXPECT_FALSE(GUI_IsBacktraceSelected());
}

// A change of the byte order reconfigures the core plug-in, which clears the trace. A
// read the device answered just before, with the halt's trace, is handled after the
// clear: that trace is not stored again.
TEST_F(InstrTraceWindowTest, ATraceReadAnsweredBeforeAPluginReconfigurationIsNotStored) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  U64 Target = 0;
  {
    ELFWRAP_LOCK();
    Target = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Stats_Average"))).Start;
  }
  ASSERT_NE(Target, 0u);
  // The demo runs on to Stats_Average; no event is handled, so the probe still holds
  // the halt's trace unread.
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->RunToAsync(Target);
  QElapsedTimer Clock;
  Clock.start();
  while (!(pDevice->GetPC() == Target && pDevice->IsHaltedPublished()) && !Clock.hasExpired(10000)) {
    QThread::msleep(1);
  }
  ASSERT_TRUE(pDevice->GetPC() == Target && pDevice->IsHaltedPublished());
  ASSERT_TRUE(WaitUntilJobsAnswered());
  // The window's read and Target.SetEndianess's job are posted in one pass of the device
  // thread: it runs the command first, then the read. So the reconfiguration's event
  // comes before the read's answer, which holds the trace of before the clear.
  {
    QMutexLocker Hold(pDevice->GetDeviceMutex());
    p->ReadData();
    ASSERT_GE(pDevice->SetConfigParamAsync(DCP_ENDIAN, 0), 0);
  }
  ASSERT_TRUE(WaitUntilJobsAnswered());
  QSignalSpy Reconfigured(m_pMain, &CMainWindow::PluginReconfigured);
  const U64 Pushed = DEVEVT_GetNumPushed();
  ASSERT_TRUE(PumpUntil([&] { return DEVEVT_GetNumPopped() >= Pushed; }));
  ASSERT_FALSE(Reconfigured.isEmpty());
  PumpUntil([] { return false; }, 300);  // the window's later reads find nothing
  EXPECT_EQ(ITRACE_GetNumPCs(), 0u);
  EXPECT_LE(p->GetEntryCount(), 1);
}

// A snapshot saved after Stats_Init and loaded at Stats_Average: its trace replaces the
// store, so a position held in the shown trace ends, and the rows show the snapshot's
// trace entry by entry.
TEST_F(InstrTraceWindowTest, ALoadedSnapshotEndsThePositionAndItsTraceIsShown) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  const QString sPath = m_Dir.filePath(QStringLiteral("trace.tsnap"));
  Type(QStringLiteral("Debug.SaveSnapshot \"") + sPath + QStringLiteral("\" 0"));
  ASSERT_TRUE(QFile::exists(sPath));
  std::vector<U64> aSaved(ITRACE_GetNumPCs());
  for (U64 i = 0; i < aSaved.size(); i++) aSaved[i] = ITRACE_GetPC(i);
  ASSERT_GT(aSaved.size(), 10u);

  U64 Target = 0;
  {
    ELFWRAP_LOCK();
    Target = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Stats_Average"))).Start;
  }
  ASSERT_TRUE(RunToShowingItsTrace(p, Target));
  ASSERT_NE(ITRACE_GetNumPCs(), aSaved.size());
  const I64 Entry = 5;
  const CItem Item = p->GetItemOfEntry(Entry);
  ASSERT_GE(Item.Row, 0);
  p->ExpandBlock(Item.Block);
  p->ScrollToItem(Item, 2);
  p->RepaintDirect();
  QTest::mouseClick(p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, p->GetItemRect(Item).center());
  ASSERT_EQ(GUI_GetSelectedBacktrace(), Entry);

  QSignalSpy Changed(m_pMain, &CWindow::BacktraceSelectionChanged);
  Type(QStringLiteral("Debug.LoadSnapshot \"") + sPath + QStringLiteral("\""));
  EXPECT_TRUE(PumpUntil([] { return GUI_GetSelectedBacktrace() < 0; }, 5000));
  EXPECT_TRUE(!Changed.isEmpty() && Changed.last().first().toLongLong() == -1);
  U64 PC = 0;
  EXPECT_FALSE(GUI_GetSelectedBacktracePC(&PC));
  EXPECT_FALSE(GUI_IsBacktraceSelected());

  Settle();
  ASSERT_EQ(ITRACE_GetNumPCs(), aSaved.size());
  ASSERT_TRUE(PumpUntil([&] { return static_cast<U64>(p->GetEntryCount()) == aSaved.size() + 1; }, 5000))
      << p->GetEntryCount() << " rows for " << aSaved.size() << " entries";
  for (const CFuncBlock& b : p->GetBlocks()) {
    for (size_t r = 0; r < b.PCs.size(); r++) {
      const I64 e = b.FirstEntryIdx + static_cast<I64>(r);
      if (e >= 1) {
        ASSERT_EQ(b.PCs[r], aSaved[static_cast<size_t>(e - 1)]) << "entry " << e;
      }
    }
  }
}

// A snapshot whose trace is longer than VAR_TRACE_MAX_INST_CNT, as the console sets it: the
// load keeps the newest instructions up to it, and the window shows those.
TEST_F(InstrTraceWindowTest, ASnapshotLongerThanTheMaximumLoadsItsNewestInstructions) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  const QString sPath = m_Dir.filePath(QStringLiteral("long.tsnap"));
  Type(QStringLiteral("Debug.SaveSnapshot \"") + sPath + QStringLiteral("\" 0"));
  std::vector<U64> aSaved(ITRACE_GetNumPCs());
  for (U64 i = 0; i < aSaved.size(); i++) aSaved[i] = ITRACE_GetPC(i);
  ASSERT_GT(aSaved.size(), 12u);
  Type(QStringLiteral("Edit.SysVar (VAR_TRACE_MAX_INST_CNT, 10);"));
  ASSERT_EQ(ITRACE_Store.MaxInstCnt, 10u);
  Type(QStringLiteral("Debug.LoadSnapshot \"") + sPath + QStringLiteral("\""));
  Settle();
  ASSERT_EQ(ITRACE_GetNumPCs(), 10u);
  for (U64 i = 0; i < 10; i++) EXPECT_EQ(ITRACE_GetPC(i), aSaved[i]) << i;
  EXPECT_TRUE(PumpUntil([&] { return p->GetEntryCount() == 11; }, 5000)) << p->GetEntryCount();
}

// The Instruction Encodings switch is kept in the window's line of the session file.
TEST_F(InstrTraceWindowTest, InstructionEncodingsComeBackWithTheSession) {
  const QString sProject = WriteProject(DemoProgram());
  ASSERT_TRUE(OpenProject(sProject));
  CInstrTraceWindow* p = ShowWindow();
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE], 0, false);
  QAction* pEncodings = p->findChild<QAction*>(QStringLiteral("actionITraceShowInstEnc"));
  ASSERT_NE(pEncodings, nullptr);
  pEncodings->trigger();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE]), 1u);
  CProject::GetInstance()->Close();
  const QStringList aLines =
      USERFILE_FindLines(USERFILE_Read(PROJECT_GetUserFileName(sProject)), QStringLiteral("OpenWindow="));
  const QStringList aTrace = aLines.filter(QStringLiteral("\"Instruction Trace\""));
  ASSERT_EQ(aTrace.size(), 1) << aLines.join('\n').toStdString();
  EXPECT_TRUE(aTrace[0].endsWith(QStringLiteral(", InstEncodingsShown=1"))) << aTrace[0].toStdString();

  // Off in between, on again with the project's session.
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE], 0, false);
  ASSERT_TRUE(OpenProject(sProject));
  EXPECT_TRUE(PumpUntil([] { return SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE]) == 1; }, 3000));
  // A value that is no boolean is refused and changes nothing.
  EXPECT_FALSE(p->SetUserSetting(QStringLiteral("InstEncodingsShown"), QStringLiteral("maybe")));
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE]), 1u);
}

// The command line's time-stamp log receives every read's time-stamp records.
TEST_F(InstrTraceWindowTest, TimestampRecordsGoToTheCommandLinesLog) {
  const QString sLog = m_Dir.filePath(QStringLiteral("stamps.bin"));
  STARTUP_PrepareProcess({QStringLiteral("tavro"), QStringLiteral("-logtimestamps"), sLog});
  struct RESTORE {
    ~RESTORE() {
      FILE_CloseLogFile(3);
      APP_SetOptions(CMD_LINE_OPTIONS{});
    }
  } Restore;
  ASSERT_NE(APP_GetLogTimestampsPath(), nullptr);
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_TIMESTAMPS_ENABLED], 1, false);
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p, 1), 0u);  // trace pins: with time stamps
  QFile File(sLog);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Bytes = File.readAll();
  ASSERT_EQ(Bytes.size() % 12, 0);
  // One record a traced instruction; in each read the indexes count from 0 and the
  // cycles grow with them. The session's reads: the run to main, then the run past
  // Stats_Init, whose instructions the store holds.
  const qsizetype n = Bytes.size() / 12;
  U32 Reads = 0;
  qsizetype LastRead = 0;
  for (qsizetype i = 0; i < n; i++) {
    const U32 Index = qFromLittleEndian<quint32>(Bytes.constData() + 12 * i);
    const U64 Cycles = qFromLittleEndian<quint64>(Bytes.constData() + 12 * i + 4);
    if (Index == 0) {
      Reads++;
      LastRead = i;
      continue;
    }
    ASSERT_GT(i, 0);
    EXPECT_EQ(Index, qFromLittleEndian<quint32>(Bytes.constData() + 12 * (i - 1)) + 1);
    EXPECT_GT(Cycles, qFromLittleEndian<quint64>(Bytes.constData() + 12 * (i - 1) + 4));
  }
  EXPECT_GE(Reads, 2u);
  EXPECT_EQ(static_cast<U64>(n - LastRead), ITRACE_GetNumPCs());
  // The newest stored instruction has the newest logged cycle count.
  bool IsInterpolated = true;
  EXPECT_EQ(ITRACE_GetCyclesAtIndex(0, &IsInterpolated),
            static_cast<double>(qFromLittleEndian<quint64>(Bytes.constData() + 12 * (n - 1) + 4)));
  EXPECT_FALSE(IsInterpolated);
}

// Over an operand the mouse brings its value tooltip; over a header's expand box the
// cursor is the arrow, elsewhere the I-beam.
TEST_F(InstrTraceWindowTest, HoverShowsOperandValuesAndTheCursorFollowsTheParts) {
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 0, false);  // no timestamp column
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE], 0, false);
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  const std::vector<CFuncBlock>& aBlocks = p->GetBlocks();
  ASSERT_GE(aBlocks.size(), 2u);
  p->ExpandBlock(1);
  // A row of Stats_Init with a register among its operands.
  const int MnemonicLen = static_cast<int>(CORE_GetStaticInfo().MaxMnemonicLen);
  const QRegularExpression Register(QStringLiteral("\\b(r[0-9]+|sp|lr)\\b"),
                                  QRegularExpression::CaseInsensitiveOption);
  int Row = -1;
  qsizetype Col = -1;
  QString sReg;
  for (int r = 0; r < static_cast<int>(aBlocks[1].PCs.size()) && Row < 0; r++) {
    // The row's text as the window decodes it when it paints the row (which may not have
    // happened yet for the rows just expanded).
    const U64 PC = aBlocks[1].PCs[r];
    if (!ANALYSIS_HasDisasmText(PC) && ANALYSIS_DisasmFunctionAt(PC) != 0) ANALYSIS_GetInstSize(PC);
    const QString sText = ANALYSIS_GetDisasmText(PC);
    const QRegularExpressionMatch m = Register.match(sText, MnemonicLen);
    if (m.hasMatch() && !sText.left(m.capturedStart()).contains(QLatin1Char(';'))) {
      Row = r;
      Col = m.capturedStart();
      sReg = m.captured(1).toUpper();
    }
  }
  ASSERT_GE(Row, 0);
  const CItem Item{1, Row};
  p->ScrollToItem(Item, 3);
  p->SelectItem(CItem{0, 0});
  p->RepaintDirect();
  const QRect r = p->GetItemRect(Item);
  const int CW = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
  const int T = CDisassemblyWindow::GetInstance()->GetTextColumn();
  auto Hover = [&](QPoint Pos) {
    CToolTip* pTip = CToolTip::GetInstance();
    pTip->Clear();
    QTest::mouseMove(p->GetCanvas(), Pos);
    QTest::qWait(20);
    return pTip->Title;
  };
  EXPECT_EQ(Hover(QPoint(7 + static_cast<int>(T + Col) * CW + CW / 2, r.center().y())), sReg);
  EXPECT_EQ(Hover(QPoint(7 + T * CW + CW / 2, r.center().y())), QString());  // the mnemonic
  EXPECT_EQ(p->GetCanvas()->cursor().shape(), Qt::IBeamCursor);
  // The header of the newest block: the arrow over its expand box, the I-beam over its name.
  const QRect Header = p->GetItemRect(CItem{0, -1});
  ASSERT_GT(Header.top(), 2);
  ASSERT_LT(Header.bottom(), p->GetCanvas()->height());
  Hover(QPoint(Header.left() + 5, Header.center().y()));
  EXPECT_EQ(p->GetCanvas()->cursor().shape(), Qt::ArrowCursor);
  Hover(QPoint(Header.left() + 60, Header.center().y()));
  EXPECT_EQ(p->GetCanvas()->cursor().shape(), Qt::IBeamCursor);
}

// A row's comment follows its instruction as the disassembly text has it: the trace does
// not move comments to the disassembly window's comment column.
TEST_F(InstrTraceWindowTest, CommentsFollowTheirInstructions) {
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 0, false);  // no timestamp column
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE], 0, false);
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  const std::vector<CFuncBlock>& aBlocks = p->GetBlocks();
  // A row whose text has a comment well left of the disassembly window's comment column
  // (not the selected row of the current PC).
  CItem Item;
  qsizetype Semicolon = -1;
  for (int k = 1; k < static_cast<int>(aBlocks.size()) && Item.Block < 0; k++) {
    for (int r = 0; r < static_cast<int>(aBlocks[k].PCs.size()) && Item.Block < 0; r++) {
      const U64 PC = aBlocks[k].PCs[r];
      if (PC >= ITRACE_MARKER_PC) continue;
      if (!ANALYSIS_HasDisasmText(PC) && ANALYSIS_DisasmFunctionAt(PC) != 0) ANALYSIS_GetInstSize(PC);
      const QString sText = ANALYSIS_GetDisasmText(PC);
      Semicolon = sText.indexOf(QLatin1Char(';'));
      if (Semicolon > 0 && Semicolon < 40 && !sText.contains(QStringLiteral("//"))) Item = CItem{k, r};
    }
  }
  ASSERT_GE(Item.Block, 0);
  p->ExpandBlock(Item.Block);
  p->ScrollToItem(Item, 3);
  p->SelectItem(CItem{0, 0});
  p->RepaintDirect();
  const QImage Image = p->GetCanvas()->grab().toImage();
  const QRect r = p->GetItemRect(Item);
  const int CW = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
  const int T = CDisassemblyWindow::GetInstance()->GetTextColumn();
  // The pixels that are not the row's background in the cells of the comment's first five
  // characters (a semicolon, a blank and three of the comment's text), and in the five
  // cells that the instruction itself ends with.
  const QColor Back = GUI_GetBaseColor();
  const auto Ink = [&](qsizetype Col) {
    int n = 0;
    for (int x = 7 + static_cast<int>(T + Col) * CW; x < 7 + static_cast<int>(T + Col + 5) * CW; x++) {
      for (int y = r.top(); y <= r.bottom(); y++) n += Image.pixelColor(x, y) != Back;
    }
    return n;
  };
  EXPECT_GT(Ink(Semicolon), Ink(Semicolon - 6) / 2) << Ink(Semicolon) << " " << Ink(Semicolon - 6);
}

// Each run of a source line gets its label to the right of its rows: labels in the same
// hundred pixels line up, and a guide line in the grid colour runs beside each run.
TEST_F(InstrTraceWindowTest, SourceLabelsLineUpWithGuideLinesBesideTheirRows) {
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 0, false);
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  const std::vector<CFuncBlock>& aBlocks = p->GetBlocks();
  ASSERT_GE(aBlocks.size(), 2u);
  p->ExpandBlock(1);
  p->SelectItem(CItem{0, 0});
  p->ScrollToItem(CItem{1, 0}, 2);
  p->RepaintDirect();
  const std::vector<CSourceLabel> aLabels = p->GetPaintedLabels(1);
  ASSERT_GE(aLabels.size(), 3u);
  // Each text is its row's source line; labels stand in row order, upward.
  for (size_t i = 0; i < aLabels.size(); i++) {
    {
      ELFWRAP_LOCK();
      const CSrcLoc Loc = ELFWRAP_GetAddrSrcLoc(aBlocks[1].PCs[aLabels[i].Row]);
      ASSERT_TRUE(Loc.IsValid());
      EXPECT_EQ(aLabels[i].Text, Loc.GetLineText().trimmed());
    }
    if (i > 0) {
      EXPECT_LT(aLabels[i].y, aLabels[i - 1].y);
    }
  }
  std::map<int, std::set<int>> Groups;
  for (const CSourceLabel& l : aLabels) Groups[l.x / 100].insert(l.x);
  for (const auto& [Hundred, Xs] : Groups) EXPECT_EQ(Xs.size(), 1u) << Hundred;
  // Beside each label's rows (between its y and the one below), its guide line.
  const QImage Image = p->GetCanvas()->grab().toImage();
  const QColor Grid = GUI_GetColor(COLOR_TABLE_GRID_LINES);
  int Checked = 0;
  int Below = p->GetItemRect(CItem{1, 0}).bottom() + 2;
  for (const CSourceLabel& l : aLabels) {
    const int y = (l.y + Below) / 2;
    if (l.y > 10 && Below < Image.height() - 10 && l.x < Image.width() - 10) {
      EXPECT_EQ(Image.pixelColor(l.x, y), Grid) << l.Text.toStdString() << " at " << l.x << "," << y;
      Checked++;
    }
    Below = l.y;
  }
  EXPECT_GE(Checked, 2);
}

// The demo stopped at main by the start (the break at the symbol holds the core on main's
// first instruction), a breakpoint set on the line of main.c that calls Stats_Add by a click
// in the source window's margin, then F5: the run's instructions, exported with the count
// the Export dialog offers, are gdb's stepi passes on QEMU from main to that line, main's
// first instruction included; the Timeline's calls and the Code Profile's fetch counts are
// those of the same passes.
TEST_F(InstrTraceWindowTest, ARunFromTheStopAtMainIsTracedAndExportedAsGdbStepsIt) {
  const GDB_PASSES Gdb = ReadGdbPasses(QStringLiteral("gdb_demo_trace.txt"));
  ASSERT_GT(Gdb.aPCs.size(), 100u);
  const OBJDUMP_LISTING Listing = RunObjdumpListing(QStringLiteral("arm-none-eabi-objdump"), DemoProgram());
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  Type(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");"));
  ASSERT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]), 2u);
  CInstrTraceWindow* p = ShowWindow();
  Action("actionWindowShowTimeline")->trigger();
  Action("actionWindowShowCodeProfile")->trigger();
  auto* t = qobject_cast<CTimelineWindow*>(m_pMain->FindWindowByName(QStringLiteral("Timeline"), false));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(SelectTarget(false));
  ASSERT_TRUE(StartSession());
  Settle();
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_EQ(pDevice->GetPC(), Gdb.aPCs.front());

  CSourceWindow* pSource = CSourceWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pSource->GetActiveFile().sFileName == QStringLiteral("main.c"); }));
  CSourceEditor* pEditor = pSource->GetEditor();
  const CSrcLoc Loc{pEditor->GetShownFileNo(), static_cast<U32>(LineOf(Gdb.End)), 0, 0};
  const int Row = pEditor->GetTextPos(Loc).y();
  pEditor->EnsureRowVisible(Row, 3);
  CSideBar* pBar = pSource->GetSideBar();
  QTest::mouseClick(pBar, Qt::LeftButton, Qt::NoModifier,
                    QPoint(5, (Row - pEditor->GetVScrollBar()->value()) * pBar->RowHeight + pBar->RowHeight / 2));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->BpListFind(Gdb.End) >= 0; })) << ConsoleText().toStdString();
  m_pMain->activateWindow();
  ASSERT_TRUE(PumpUntil([] { return QApplication::activeWindow() != nullptr; }, 5000));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_pMain, Qt::Key_F5);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetPC() == Gdb.End && pDevice->IsHaltedPublished(); }));
  ASSERT_TRUE(PumpUntil([&] {
    return ITRACE_GetNumPCs() > 0 && ITRACE_GetPC(0) == Gdb.aPCs.back() &&
           static_cast<U64>(p->GetEntryCount()) == ITRACE_GetNumPCs() + 1;
  }));

  // The export as Trace > Export... asks for it: the current PC's row, then the run, newest first.
  const QString sCsv = m_Dir.filePath(QStringLiteral("run.csv"));
  QString sOffered;
  GuiTest::OnModal<CInstTraceExportDialog>([&](CInstTraceExportDialog* d) {
    sOffered = d->findChild<QLineEdit*>(QStringLiteral("editBoxInstCnt"))->text();
    d->SetFilePath(sCsv);
    d->accept();
  });
  Action("actionTraceExportCSV")->trigger();
  EXPECT_EQ(sOffered, QString::number(Gdb.aPCs.size() + 1));  // every row: the current PC's and the run
  QFile File(sCsv);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  std::vector<U64> aExported;
  QStringList aTimes;
  QStringList aOperands;
  for (const QStringList& r : ReadCsv(QString::fromLatin1(File.readAll())).mid(1)) {
    if (r.size() != 9) continue;
    aTimes << r[0];
    aExported.insert(aExported.begin(), r[1].toULongLong(nullptr, 16));
    aOperands << r[6];
  }
  ASSERT_FALSE(aExported.empty());
  // A call's target symbol or a literal's address follows the operands after one blank.
  EXPECT_FALSE(aOperands.filter(QRegularExpression(QStringLiteral(" <\\w+>$|; \\["))).isEmpty())
      << aOperands.join('|').toStdString();
  EXPECT_EQ(aOperands.filter(QStringLiteral("\t")), QStringList());
  EXPECT_EQ(aTimes.value(0), QStringLiteral("PC"));
  EXPECT_EQ(aExported.back(), Gdb.End);
  aExported.pop_back();
  EXPECT_EQ(aExported, Gdb.aPCs);

  // A typed count of N writes the N newest rows: the current PC's, then gdb's passes from
  // the newest; 0 writes every row, and a count above them all writes every row and says
  // that no more are there.
  std::vector<U64> aNewestFirst{Gdb.End};
  aNewestFirst.insert(aNewestFirst.end(), Gdb.aPCs.rbegin(), Gdb.aPCs.rend());
  const U64 NumRows = aNewestFirst.size();
  const auto ExportedRows = [](const QString& sPath) {
    std::vector<U64> a;
    QFile f(sPath);
    if (!f.open(QIODevice::ReadOnly)) return a;
    for (const QStringList& r : ReadCsv(QString::fromLatin1(f.readAll())).mid(1)) {
      if (r.size() == 9) a.push_back(r[1].toULongLong(nullptr, 16));
    }
    return a;
  };
  const struct {
    U64 Count, Rows;
  } aLimits[] = {{1, 1}, {2, 2}, {NumRows - 1, NumRows - 1}, {NumRows, NumRows}, {0, NumRows}, {NumRows + 1, NumRows}};
  for (const auto& c : aLimits) {
    SCOPED_TRACE(c.Count);
    const QString sPath = m_Dir.filePath(QStringLiteral("limit%1.csv").arg(c.Count));
    const QString sLine = QStringLiteral("Trace.ExportCSV (\"%1\", %2);").arg(sPath).arg(c.Count);
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    EXPECT_TRUE(PumpUntil([&] { return ConsoleText().contains(sLine); }, 5000)) << ConsoleText().toStdString();
    EXPECT_EQ(ExportedRows(sPath), std::vector<U64>(aNewestFirst.begin(), aNewestFirst.begin() + c.Rows));
    EXPECT_EQ(ConsoleText().contains(QStringLiteral("Instruction trace export was limited to %1 of %2 requested")
                                         .arg(NumRows)
                                         .arg(c.Count)),
              c.Count > NumRows)
        << ConsoleText().toStdString();
  }

  // The Timeline's calls, from main's first instruction on.
  ASSERT_TRUE(PumpUntil([&] {
    return t->GetNumConsumed() == ITRACE_GetNumPCs() && CALLTRACE_Results.TotalPositions == ITRACE_GetNumPCs() + 1;
  }));
  std::vector<U64> aRun = Gdb.aPCs;
  aRun.push_back(Gdb.End);
  EXPECT_EQ(TimelineCallRecords(), CallRecordsOf(aRun, Listing));

  // The fetch counts since the download: none of the run's instructions ran before main.
  std::map<U64, U64> aPasses;
  for (U64 a : Gdb.aPCs) aPasses[a]++;
  const auto Counted = [&] {
    std::map<U64, U64> a;
    for (const auto& [Addr, n] : aPasses) a[Addr] = ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, Addr);
    return a;
  };
  PumpUntil([&] { return Counted() == aPasses; }, 5000);
  EXPECT_EQ(Counted(), aPasses);
  EXPECT_EQ(ANALYSIS_GetExecCount(Gdb.aPCs.front()), 1u);
}

// The flow program run from main to its endless loop: the rows of libgcc's floating-point
// code, whose line entries name sources that do not exist here, are labelled with the name
// of the first ELF symbol that starts at their code or older code of the block (the alias
// __aeabi_d2iz where the debug information names the function __fixdfsi), else with the
// block's function.
TEST_F(InstrTraceWindowTest, RowsWithoutSourceAreLabelledWithTheirElfSymbol) {
  const GDB_PASSES Gdb = ReadGdbPasses(QStringLiteral("gdb_trace.txt"), QStringLiteral("flow cm3 O0"));
  ASSERT_NE(Gdb.End, 0u);
  ASSERT_TRUE(OpenProject(WriteProject(TestSupport::ProgramPath("flow", "cm3", "O0", 5))));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);
  CInstrTraceWindow* p = ShowWindow();
  ASSERT_TRUE(SelectTarget(false) && StartSession());
  Settle();
  ASSERT_TRUE(RunToShowingItsTrace(p, Gdb.End));
  const std::vector<CFuncBlock>& aBlocks = p->GetBlocks();
  // A block without source whose rows reach an ELF symbol named otherwise than its function;
  // the names of its rows' symbols (empty where none starts).
  int Block = -1;
  QString sFunc;
  QStringList aSymbols;
  {
    ELFWRAP_LOCK();
    for (size_t k = 0; k < aBlocks.size() && Block < 0; k++) {
      const CFuncBlock& b = aBlocks[k];
      if (b.hFunc == 0 || b.PCs.size() < 2) continue;
      sFunc = ELFWRAP_GetSymName(b.hFunc, 0);
      aSymbols.clear();
      bool HasSource = false;
      bool HasOtherName = false;
      for (U64 PC : b.PCs) {
        const CSrcLoc Loc = ELFWRAP_GetAddrLastSrcLoc(PC);
        HasSource = HasSource || (Loc.IsValid() && ELFWRAP_SrcFileExists(Loc.File));
        const ELF_SYM_HANDLE h = PC < ITRACE_MARKER_PC ? ELFWRAP_GetElfSymAtAddr(PC) : 0;
        aSymbols << (h ? ELFWRAP_GetSymName(h, 0) : QString());
        HasOtherName = HasOtherName || (!aSymbols.last().isEmpty() && aSymbols.last() != sFunc);
      }
      if (!HasSource && HasOtherName) Block = static_cast<int>(k);
    }
  }
  ASSERT_GE(Block, 0);
  p->ExpandBlock(Block);
  p->ScrollToItem(CItem{Block, 0}, 2);
  p->RepaintDirect();
  const std::vector<CSourceLabel> aLabels = p->GetPaintedLabels(Block);
  ASSERT_FALSE(aLabels.empty());
  int Named = 0;
  for (const CSourceLabel& l : aLabels) {
    QString sExpected = sFunc;
    for (int j = l.Row; j < aSymbols.size() && j <= l.Row + 1000; j++) {
      if (!aSymbols[j].isEmpty()) {
        sExpected = aSymbols[j];
        break;
      }
    }
    EXPECT_EQ(l.Text, sExpected) << l.Row;
    Named += l.Text != sFunc ? 1 : 0;
  }
  EXPECT_GT(Named, 0);
}

// Another project opened after a traced run shows nothing of that run: the trace store,
// the Instruction Trace window's rows and the Timeline's calls are empty, whether the two
// windows were open as the project changed or closed then and opened again from the View
// menu afterwards.
TEST_F(InstrTraceWindowTest, AnotherProjectShowsNothingOfThePreviousProjectsTrace) {
  const QString sOther = m_Dir.filePath(QStringLiteral("Other.tdebug"));
  {
    QFile File(sOther);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n}\n")
                   .arg(TestSupport::ProgramPath("callers", "cm3", "O0", 5))
                   .toUtf8());
  }
  for (const bool IsClosedMeanwhile : {false, true}) {
    SCOPED_TRACE(IsClosedMeanwhile ? "windows closed while the project changed" : "windows open");
    CInstrTraceWindow* p = nullptr;
    ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
    CTimelineWindow* t = ShowTimeline();
    ASSERT_TRUE(PumpUntil([&] { return t->GetNumConsumed() == ITRACE_GetNumPCs() && CALLTRACE_Results.TotalPositions > 0; }));
    ACTION_Perform(ID_DEBUG_STOP);
    ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
    ASSERT_GT(ITRACE_GetNumPCs(), 0u);
    if (IsClosedMeanwhile) {
      p->GetDock()->close();
      t->GetDock()->close();
      ASSERT_FALSE(p->IsVisible() || t->IsVisible());
    }
    ASSERT_TRUE(OpenProject(sOther));
    if (IsClosedMeanwhile) {
      ShowWindow();
      ShowTimeline();
    }
    Settle();
    EXPECT_EQ(ITRACE_GetNumPCs(), 0u);
    EXPECT_EQ(p->GetEntryCount(), 0);
    EXPECT_EQ(t->GetNumConsumed(), 0u);
    EXPECT_EQ(CALLTRACE_Results.TotalPositions, 0u);
  }
}

// A reset ends the trace: after a traced run and a reset that halts, neither the
// Instruction Trace nor the Timeline nor the CSV export shows an instruction of before
// the reset, also once the window has read the probe again. The next run is traced from
// the reset address on.
TEST_F(InstrTraceWindowTest, AResetLeavesNoInstructionOfBeforeItAndTheNextRunIsTraced) {
  CInstrTraceWindow* p = nullptr;
  const U64 After = TraceDemoPastStatsInit(&p);
  ASSERT_NE(After, 0u);
  CTimelineWindow* t = ShowTimeline();
  ASSERT_TRUE(PumpUntil([&] { return t->GetNumConsumed() == ITRACE_GetNumPCs() && ITRACE_GetNumPCs() > 0; }));
  struct CReadCount : CDeviceEventListener {
    void OnDeviceReadInstTraceDone(U32, I32, I32, I32, void*, void*, I32) override { n++; }
    int n = 0;
  } Reads;
  CDevice* pDevice = CDevice::GetInstance();
  Type(QStringLiteral("Debug.SetResetMode 0"));
  Type(QStringLiteral("Debug.Reset ();"));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() != After; }));
  const U64 ResetPC = pDevice->GetPC();
  Reads.n = 0;
  ASSERT_TRUE(PumpUntil([&] { return Reads.n > 0; }));  // the window has read the probe since
  Settle();
  const QString sCsv = m_Dir.filePath(QStringLiteral("reset.csv"));
  Type(QStringLiteral("Trace.ExportCSV (\"%1\", 100);").arg(sCsv));
  QFile File(sCsv);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  int NumRows = 0;
  for (const QStringList& Row : ReadCsv(QString::fromLatin1(File.readAll())).mid(1)) NumRows += Row.size() == 9;
  EXPECT_EQ(NumRows, 0);
  EXPECT_EQ(ITRACE_GetNumPCs(), 0u);
  EXPECT_EQ(p->GetEntryCount(), 0);
  EXPECT_EQ(t->GetNumConsumed(), 0u);
  EXPECT_EQ(CALLTRACE_Results.TotalPositions, 0u);

  ASSERT_TRUE(RunToShowingItsTrace(p, After));
  std::vector<U64> aOldest(1);
  ASSERT_EQ(RECARR_ReadRun(&ITRACE_Store.PCs, ITRACE_GetNumPCs() - 1, 1, aOldest.data()), 1u);
  EXPECT_EQ(aOldest[0], ResetPC);
  EXPECT_TRUE(PumpUntil([&] { return t->GetNumConsumed() == ITRACE_GetNumPCs(); }));
}

// Page Down and Page Up select the item one page below or above the selection: in a
// trace that fits the view, the current PC's row and the oldest block's header.
TEST_F(InstrTraceWindowTest, PageKeysSelectTheItemAPageAwayAlsoWhereTheViewCannotScroll) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  const int NumBlocks = static_cast<int>(p->GetBlocks().size());
  ASSERT_GE(NumBlocks, 3);
  p->CollapseAll();
  p->ExpandBlock(0);
  p->RepaintDirect();
  ASSERT_FALSE(p->findChild<QScrollBar*>(QStringLiteral("verticalScrollBar"))->isVisible());
  const CItem Middle{NumBlocks / 2, -1};
  const struct {
    int Key;
    CItem Expected;
  } aCases[] = {{Qt::Key_PageDown, CItem{0, 0}}, {Qt::Key_PageUp, CItem{NumBlocks - 1, -1}}};
  for (const auto& c : aCases) {
    p->SelectItem(Middle);
    QTest::keyClick(p->GetCanvas(), static_cast<Qt::Key>(c.Key));
    EXPECT_EQ(p->GetSelection(), c.Expected) << c.Key;
  }
  // From the current PC's row a page up goes to the oldest block and back down to the row.
  QTest::keyClick(p->GetCanvas(), Qt::Key_PageUp);
  EXPECT_EQ(p->GetSelection(), (CItem{NumBlocks - 1, -1}));
  QTest::keyClick(p->GetCanvas(), Qt::Key_PageDown);
  EXPECT_EQ(p->GetSelection(), (CItem{0, 0}));
}

// While the trace runs the window shows its table, with rows or without (after a reset);
// a trace source the probe cannot trace from says so and offers the trace settings.
TEST_F(InstrTraceWindowTest, AStartedTraceShowsItsTableAndAnUnsupportedSourceOffersTheSettings) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  CDevice* pDevice = CDevice::GetInstance();
  // The empty window's text and button, then the table when it shows.
  const auto Shown = [p] {
    const QPushButton* b = p->GetEmptyWindowButton();
    const QString s = p->GetEmptyWindowPanel()->isVisible() ? p->GetEmptyWindowLabel()->text() + QLatin1Char('|') +
                                                                  (b->isVisible() ? b->text().trimmed() : QString())
                                                            : QString();
    return p->GetCanvas()->isVisible() ? s + QStringLiteral("<table>") : s;
  };
  Type(QStringLiteral("Debug.SetResetMode 0"));
  Type(QStringLiteral("Debug.Reset ();"));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && p->GetEntryCount() == 0; }));
  Settle();
  EXPECT_FALSE(p->IsEmpty());
  EXPECT_EQ(Shown(), QStringLiteral("<table>"));
  // The probe lacks the trace buffer: the start of its trace fails.
  Type(QStringLiteral("Project.SetTraceSource (\"None\");"));
  pDevice->SetCapability(4, 0);
  Type(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");"));
  EXPECT_TRUE(PumpUntil([&] {
    return Shown() == QLatin1String("Instruction trace disabled\nConfigured trace source not supported|Configure Trace");
  })) << Shown().toStdString();
  bool IsSettingsShown = false;
  GuiTest::OnModal<CTraceSettingsDialog>([&](CTraceSettingsDialog* pDialog) {
    IsSettingsShown = true;
    pDialog->reject();
  });
  p->GetEmptyWindowButton()->click();
  EXPECT_TRUE(PumpUntil([&] { return IsSettingsShown; }));
  pDevice->SetCapability(4, 1);
  // Disconnected, the trace is no longer started and the emptied window says so.
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
  EXPECT_TRUE(PumpUntil([&] { return Shown() == QLatin1String("No data|"); })) << Shown().toStdString();
}

// A snapshot loaded after a traced run shows the snapshot's recorded data alone: one
// saved without its trace leaves the trace store and the Timeline empty, and the Code
// Profile's run time starts again from 0.
TEST_F(InstrTraceWindowTest, ASnapshotLoadStartsTheTimelineAndTheCodeProfileAfresh) {
  CInstrTraceWindow* p = nullptr;
  ASSERT_NE(TraceDemoPastStatsInit(&p), 0u);
  CTimelineWindow* t = ShowTimeline();
  Action("actionWindowShowCodeProfile")->trigger();
  auto* pProfile = qobject_cast<CCodeProfileWindow*>(m_pMain->FindWindowByName(QStringLiteral("Code Profile"), false));
  ASSERT_NE(pProfile, nullptr);
  // A run long enough for the Code Profile to count run time.
  ACTION_Perform(ID_DEBUG_CONTINUE);
  const QString sNoTime = QStringLiteral(" in 0s (0/s)");
  ASSERT_TRUE(PumpUntil([&] { return !pProfile->GetStatusText().endsWith(sNoTime); }, 10000))
      << pProfile->GetStatusText().toStdString();
  // Until the halt's trace has been read, the Timeline shows the trace of the halt before.
  ASSERT_TRUE(HaltShowingItsTrace(p, [] { ACTION_Perform(MainWindowIds::ID_DEBUG_HALT); }));
  ASSERT_TRUE(PumpUntil(
      [&] { return t->GetNumConsumed() == ITRACE_GetNumPCs() && CALLTRACE_Results.TotalPositions > 0; }));
  ASSERT_FALSE(pProfile->GetStatusText().endsWith(sNoTime)) << pProfile->GetStatusText().toStdString();

  // Without target memory, with the trace and without it.
  const int Save = ACTION_FindIdByCommandName(QStringLiteral("Debug.SaveSnapshot"));
  const int Load = ACTION_FindIdByCommandName(QStringLiteral("Debug.LoadSnapshot"));
  const QString sTraced = m_Dir.filePath(QStringLiteral("traced.tsnap"));
  const QString sUntraced = m_Dir.filePath(QStringLiteral("untraced.tsnap"));
  const U64 NumPCs = ITRACE_GetNumPCs();
  ACTION_Perform(Save, sTraced, QStringLiteral("1"));
  ACTION_Perform(Save, sUntraced, QStringLiteral("5"));
  ASSERT_TRUE(QFile::exists(sTraced) && QFile::exists(sUntraced));
  ACTION_Perform(Load, sUntraced);
  Settle();
  EXPECT_EQ(ITRACE_GetNumPCs(), 0u);
  EXPECT_EQ(t->GetNumConsumed(), 0u);
  EXPECT_EQ(CALLTRACE_Results.TotalPositions, 0u);
  EXPECT_TRUE(pProfile->GetStatusText().endsWith(sNoTime)) << pProfile->GetStatusText().toStdString();
  // The snapshot's own trace fills the Timeline from its start.
  ACTION_Perform(Load, sTraced);
  EXPECT_EQ(ITRACE_GetNumPCs(), NumPCs);
  EXPECT_TRUE(PumpUntil([&] { return t->GetNumConsumed() == NumPCs && CALLTRACE_Results.TotalPositions > 0; }))
      << t->GetNumConsumed();
}

TEST(InstrTraceCsv, FieldsAreQuotedAsRfc4180Does) {
  EXPECT_EQ(INSTTRACE_CsvField(QStringLiteral("plain")), QStringLiteral("plain"));
  EXPECT_EQ(INSTTRACE_CsvField(QStringLiteral("a, b")), QStringLiteral("\"a, b\""));
  EXPECT_EQ(INSTTRACE_CsvField(QStringLiteral("say \"hi\"")), QStringLiteral("\"say \"\"hi\"\"\""));
  EXPECT_EQ(INSTTRACE_CsvField(QStringLiteral("x"), true), QStringLiteral("\"x\""));
  const QString sLine = INSTTRACE_CsvField(QStringLiteral("r0, [r1, #4]"), true) + QLatin1Char(',') +
                        INSTTRACE_CsvField(QStringLiteral("printf(\"%d, %s\", a, b);"), true) + QLatin1Char('\n');
  const QList<QStringList> aRows = ReadCsv(sLine);
  ASSERT_EQ(aRows.size(), 1);
  EXPECT_EQ(aRows[0], (QStringList{"r0, [r1, #4]", "printf(\"%d, %s\", a, b);"}));
}

// The trace starts that the device has answered.
class CTraceStarts : public CDeviceEventListener {
public:
  void OnDeviceStartInstTraceDone() override { ++m_Count; }
  int m_Count = 0;
};

// Attached to a target without a program file, a trace has nothing to decode against but
// the probe's instruction cache: once it has started, the main window says that the cache
// is empty, unless a range was read into it first (Debug.ReadIntoInstCache).
TEST_F(InstrTraceWindowTest, ATraceStartedWithoutProgramOrFilledCacheWarnsOfTheEmptyCache) {
  const QString sProject = m_Dir.filePath(QStringLiteral("NoProgram.tdebug"));
  {
    QFile File(sProject);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("void OnProjectLoad (void) {\n}\n");
  }
  ASSERT_TRUE(OpenProject(sProject));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);
  SYSVAR_SetValue(&SysVarTable[VAR_CONNECT_MODE], CM_ATTACH_HALT, false);
  ShowWindow();
  ASSERT_TRUE(SelectTarget(false));
  CTraceStarts Starts;
  QStringList aBoxes;
  QObject Waits;  // the second box must not come: its wait ends with the test
  const auto CloseNextBox = [&] {
    GuiTest::OnModal<CMessageBox>(
        [&](CMessageBox* p) {
          aBoxes << p->windowTitle().trimmed();
          p->reject();
        },
        &Waits);
  };
  CloseNextBox();
  CDevice* pDevice = CDevice::GetInstance();
  ACTION_Perform(ID_DEBUG_START);
  EXPECT_TRUE(PumpUntil([&] { return Starts.m_Count == 1 && !aBoxes.isEmpty(); }, 30000)) << Starts.m_Count;
  EXPECT_EQ(aBoxes, QStringList{QStringLiteral("Instruction Cache not Initialized")});
  // The cache filled from target memory: the next start (as after a download) says nothing.
  Type(QStringLiteral("Debug.ReadIntoInstCache 0x0 0x100"));
  CloseNextBox();
  pDevice->StopSimpleInstTraceAsync();
  pDevice->StartSimpleInstTraceAsync();
  EXPECT_TRUE(PumpUntil([&] { return Starts.m_Count == 2; }, 30000)) << Starts.m_Count;
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(aBoxes.size(), 1) << aBoxes.join(QLatin1Char('|')).toStdString();
  SYSVAR_ResetToDefault(VAR_CONNECT_MODE);
}

// A trace that no window needs any more is switched off also while disconnected, so that
// the next session does not start it: with the trace buffer chosen in Tools > Trace
// Settings (not saved) and the trace windows open, the project opened again from File >
// Recent Projects has no trace source, and the session then starts without an
// instruction trace and without the red line that it could not be started.
TEST_F(InstrTraceWindowTest, ASourceDroppedByReopeningTheProjectLeavesTheSessionUntraced) {
  const QString sProject = WriteProject(DemoProgram());
  ASSERT_TRUE(OpenProject(sProject));
  ShowWindow();
  ShowTimeline();
  bool IsDone = false;
  GuiTest::OnModal<CTraceSettingsDialog>([&](CTraceSettingsDialog* p) {
    p->findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"))->setCurrentIndex(2);
    p->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    IsDone = true;
  });
  Action("actionToolsTraceSettings")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return IsDone; }));
  ASSERT_TRUE(PumpUntil([] { return CDevice::GetInstance()->IsSimpleInstTraceEnabled(); }));
  // The project again, its changes not kept.
  m_pMain->Form().menuFileRecentProjects->aboutToShow();
  const QList<QAction*> aRecent = m_pMain->Form().menuFileRecentProjects->actions();
  ASSERT_FALSE(aRecent.isEmpty());
  QTimer NoToSave;
  QObject::connect(&NoToSave, &QTimer::timeout, [] {
    if (auto* pBox = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      auto* pButtons = pBox->findChild<QDialogButtonBox*>();
      if (pButtons && pButtons->button(QDialogButtonBox::No)) pButtons->button(QDialogButtonBox::No)->click();
    }
  });
  NoToSave.start(25);
  QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
  aRecent.first()->trigger();
  ASSERT_TRUE(Opened.wait(10000));
  NoToSave.stop();
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]), 0u);
  EXPECT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsSimpleInstTraceEnabled(); }));
  ASSERT_TRUE(SelectTarget(false));
  m_pMain->GetConsoleWindow()->Clear();
  CTraceStarts Starts;
  ASSERT_TRUE(StartSession());
  Settle();
  EXPECT_FALSE(ConsoleText().contains(QStringLiteral("Instruction trace could not be started"))) << ConsoleText().toStdString();
  EXPECT_EQ(Starts.m_Count, 0);
}

// The Instruction Trace window closed while disconnected switches the trace off: the next
// session starts none until the window is opened again.
TEST_F(InstrTraceWindowTest, TheTraceWindowClosedWhileDisconnectedLeavesTheNextSessionUntraced) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  Type(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");"));
  ShowWindow();
  ASSERT_TRUE(PumpUntil([] { return CDevice::GetInstance()->IsSimpleInstTraceEnabled(); }));
  Type(QStringLiteral("Window.Close (\"Instruction Trace\");"));
  EXPECT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsSimpleInstTraceEnabled(); }));
  ASSERT_TRUE(SelectTarget(false));
  CTraceStarts Starts;
  ASSERT_TRUE(StartSession());
  Settle();
  EXPECT_EQ(Starts.m_Count, 0);
  ShowWindow();
  EXPECT_TRUE(PumpUntil([&] { return Starts.m_Count == 1; }));
}

// A snapshot saved halted in main after the call of Stats_Init, loaded into the target halted
// in Stats_Average with an older row of the trace selected: a row of main (a caller's frame)
// or one of Stats_Add (no frame of the stack). The load writes the snapshot's registers into
// the target and the windows show that halt: the PC in the source window, the call stack from
// its innermost frame and every register with its saved value; F10 then steps from there and
// the registers show the new stop.
TEST_F(InstrTraceWindowTest, ASnapshotLoadedAtAnOlderTracePositionShowsItsRegisters) {
  CInstrTraceWindow* p = nullptr;
  const U64 Saved = TraceDemoPastStatsInit(&p);
  ASSERT_NE(Saved, 0u);
  auto* w = qobject_cast<CRegisterWindow*>(m_pMain->GetRegisterWindow(0));
  ASSERT_NE(w, nullptr);
  if (!w->HasCpuSvdFile()) {
    CProject::GetInstance()->AddSvdFile(FILE_GetDirectory(QString::fromUtf8(COREHOST_GetPluginPath())) +
                                        QStringLiteral("/CortexM.svd"));
  }
  m_pMain->ShowDebugWindow(w, false);
  Action("actionWindowShowCallStack")->trigger();
  CDevice* pDevice = CDevice::GetInstance();
  CCallStack* pStack = CCallStack::GetInstance();
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  const QStringList aNames = {"R0", "R1", "R2",  "R3",  "R4", "R5", "R6", "R7",  "R8",
                              "R9", "R10", "R11", "R12", "SP", "LR", "PC", "XPSR"};
  // The value texts of the registers, and whether each is current.
  const auto Shown = [&] {
    QStringList a;
    for (const QString& sName : aNames) {
      const QModelIndex i = w->GetModelIndex(sName, Qt::CaseInsensitive);
      a << (i.isValid() ? i.model()->data(i.siblingAtColumn(2)).toString() : QStringLiteral("?")) +
               (i.isValid() && i.model()->data(i, ITEM_ROLE_READ_STATE).toInt() == 1 ? QString() : QStringLiteral(" (stale)"));
    }
    return a;
  };
  // What the device reports for them, as the Registers window writes a value.
  const auto Reported = [&] {
    QStringList a;
    for (const QString& sName : aNames) {
      const U32 Idx = w->GetTriloRegIdx(sName);
      U64 Value = 0;
      U8 Status = 1;
      CDeviceDataManager::GetInstance()->ReadRegs(&Idx, &Value, &Status);
      a << (Status == 0 ? QString::number(Value, 16).toUpper().rightJustified(8, QLatin1Char('0')) : QStringLiteral("--------"));
    }
    return a;
  };
  // The texts without the flags that follow a value in parentheses.
  const auto Values = [](QStringList a) {
    for (QString& s : a) s = s.section(QStringLiteral(" ("), 0, 0);
    return a;
  };
  // Current values (no " (stale)" after them) equal to the device's.
  const auto IsShowingReported = [&] {
    return !Shown().join(' ').contains(QStringLiteral("stale")) && Values(Shown()) == Reported();
  };
  ASSERT_TRUE(PumpUntil(IsShowingReported)) << Shown().join(' ').toStdString();
  const QStringList aSaved = Shown();
  ASSERT_FALSE(aSaved.contains(QStringLiteral("--------")));
  const QString sPath = m_Dir.filePath(QStringLiteral("registers.tsnap"));
  Type(QStringLiteral("Debug.SaveSnapshot \"") + sPath + QStringLiteral("\" 0"));
  ASSERT_TRUE(QFile::exists(sPath));
  U64 Average = 0;
  {
    ELFWRAP_LOCK();
    Average = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Stats_Average"))).Start;
  }
  // gdb's stops on the demo: the snapshot's halt, and where a "next" goes on from it.
  const QList<GDB_STOP> aGdb = ReadGdbStops();
  ASSERT_GT(aGdb.size(), 5);
  ASSERT_EQ(aGdb[4].PC, Saved);
  for (const char* sFunc : {"main", "Stats_Add"}) {
    SCOPED_TRACE(sFunc);
    ASSERT_TRUE(RunToShowingItsTrace(p, Average));
    ASSERT_TRUE(PumpUntil([&] { return pStack->GetNumFrames() >= 3; }));
    Settle();
    // The newest block of the function: its newest row becomes the position.
    const int Block = NewestBlockOf(p, QLatin1String(sFunc));
    ASSERT_GT(Block, 0);
    const CItem Item{Block, 0};
    p->ExpandBlock(Block);
    p->ScrollToItem(Item, 2);
    p->RepaintDirect();
    QTest::mouseClick(p->GetCanvas(), Qt::LeftButton, Qt::NoModifier, p->GetItemRect(Item).center());
    ASSERT_TRUE(GUI_IsBacktraceSelected());
    ASSERT_EQ(pStack->GetSelectedIndex(), QLatin1String(sFunc) == QLatin1String("main") ? 2 : 0);
    Settle();

    Type(QStringLiteral("Debug.LoadSnapshot \"") + sPath + QStringLiteral("\""));
    EXPECT_TRUE(PumpUntil([&] { return Shown() == aSaved; }, 5000)) << Shown().join(' ').toStdString();
    EXPECT_EQ(pDevice->GetPC(), Saved);
    EXPECT_EQ(pStack->GetSelectedIndex(), 0);
    EXPECT_TRUE(PumpUntil([&] { return pSource->GetPC() == Saved && static_cast<int>(pSource->GetPcLoc().Line) == aGdb[4].Line; }, 5000))
        << std::hex << pSource->GetPC() << std::dec << " line " << pSource->GetPcLoc().Line;
    EXPECT_FALSE(w->GetWindowTitle().contains(QStringLiteral(" @ "))) << w->GetWindowTitle().toStdString();

    // F10 steps from the snapshot's halt: the next of gdb's stops.
    m_pMain->activateWindow();
    QTest::keyClick(m_pMain, Qt::Key_F10);
    ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->GetPC() == aGdb[5].PC; }))
        << std::hex << pDevice->GetPC();
    Settle();
    EXPECT_TRUE(PumpUntil(IsShowingReported, 5000)) << Shown().join(' ').toStdString();
    EXPECT_NE(Shown(), aSaved);
  }
}

}  // namespace
}  // namespace MainWindowTesting
