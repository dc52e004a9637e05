// The breakpoint window of the main window on the emulated LM3S6965 with the
// breakpoint-lines test program's debug information: the jobs that Break.SetOnSrc
// posts for lines with one, two, no and 260 code runs, the derived addresses against
// gdb-multiarch's, the table's rows and check states, hidden breakpoints, the
// actions' visibility and the vector-catch table.

#include "../gui/GuiTestUtil.h"
#include "CommandFixture.h"

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QTimer>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QHeaderView>
#include <QImage>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <algorithm>
#include <set>

#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "support/TestSupport.h"
#include "target/CoreProgram.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/BreakpointsDataModel.h"
#include "views/breakpoints/VectorCatchDataModel.h"

namespace {

using namespace CommandTest;

using MainWindowTesting::MarkLine;

QString LineText(const char* sName) { return QStringLiteral("breaklines.c:%1").arg(MarkLine(sName)); }

// The breakpoint jobs the device carried out, in order.
class CJobLog : public CDeviceEventListener {
public:
  void OnDeviceSetBPDone(U64 Addr) override { m_aJobs << QStringLiteral("SET_BP %1").arg(Addr, 0, 16); }
  void OnDeviceSetBPsDone(U32 Cnt, U64* paAddrs) override {
    QStringList a;
    for (U32 i = 0; i < Cnt; ++i) a << QString::number(paAddrs[i], 16);
    m_aJobs << QStringLiteral("SET_BPS ") + a.join(' ');
  }
  void OnDeviceClearBPDone(U64 Addr) override { m_aJobs << QStringLiteral("CLEAR_BP %1").arg(Addr, 0, 16); }
  QStringList m_aJobs;
};

class BreakpointWindowTest : public CommandFixture {
protected:
  void SetUp() override {
    CommandFixture::SetUp();
    CORE_InstallProgramImageProvider();
    {
      QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
      ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("breaklines", "cm3", "O0", 5)), 0);
    }
    BREAK_ResetLists();
    ASSERT_TRUE(Connect()) << m_Log.m_aTexts.join('|').toStdString();
    m_pWindow = CBreakpointWindow::GetInstance();
    ASSERT_NE(m_pWindow, nullptr);
    m_pModel = m_pWindow->GetBreakpointsModel();
  }

  void TearDown() override {
    CDevice::GetInstance()->PostSimpleJob(JT_CLEAR_ALL_BPS);
    CDevice::GetInstance()->ClearAllWatchpointsAsync();
    WaitForDevice();
    BREAK_ResetLists();
    CommandFixture::TearDown();
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    ELFWRAP_Close();
  }

  QString Do(const QString& sLine) {
    const QString sLines = Run(sLine).join('|');
    WaitForDevice();
    return sLines;
  }

  CSrcLoc Loc(const char* sName) {
    QString sError;
    return BREAK_ParseSrcLoc(LineText(sName), &sError);
  }

  // The top-level row of a kind, null when there is none.
  const BREAK_ITEM* Row(I32 Kind) {
    for (const auto& p : m_pModel->GetRows()) {
      if (p->Kind == Kind) return p.get();
    }
    return nullptr;
  }

  int CheckState(const BREAK_ITEM* p) { return m_pModel->data(m_pModel->IndexOf(p), Qt::CheckStateRole).toInt(); }

  // The form action of the window with that object name is shown.
  bool IsShown(const char* sName) {
    for (QAction* p : m_pWindow->actions()) {
      if (p->objectName() == QLatin1String(sName)) return p->isVisible() && p->isEnabled();
    }
    return false;
  }

  // The program opened, then each "file:line" set with Break.SetOnSrc posts one breakpoint
  // at the address of gdb-multiarch's "break file:line" (gtest expectations).
  void ExpectSetOnSrcAtGdbsLocations(const QString& sPath, const QStringList& aWhere) {
    {
      QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
      ELFWRAP_Close();
      ASSERT_EQ(ELFWRAP_Open(sPath), 0);
    }
    QStringList Args{"-batch", "-nx"};
    for (const QString& s : aWhere) Args << "-ex" << "break " + s;
    Args << "-ex" << "info breakpoints" << sPath;
    QProcess Gdb;
    Gdb.start(QStringLiteral("gdb-multiarch"), Args);
    ASSERT_TRUE(Gdb.waitForFinished(60000));
    const QString sOut = QString::fromUtf8(Gdb.readAllStandardOutput());
    // "1  breakpoint keep y 0x00000228 in Square at .../basic.c:69", one per location asked.
    static const QRegularExpression s_Loc(QStringLiteral("^(\\d+)\\s+breakpoint.* 0x([0-9a-f]+) in "),
                                          QRegularExpression::MultilineOption);
    std::map<qsizetype, U64> Theirs;
    for (auto it = s_Loc.globalMatch(sOut); it.hasNext();) {
      const auto m = it.next();
      Theirs[m.captured(1).toInt() - 1] = m.captured(2).toULongLong(nullptr, 16);
    }
    ASSERT_EQ(Theirs.size(), static_cast<size_t>(aWhere.size())) << sOut.toStdString();
    for (const auto& [i, Addr] : Theirs) {
      m_Jobs.m_aJobs.clear();
      Do(QStringLiteral("Break.SetOnSrc %1").arg(aWhere.value(i)));
      EXPECT_EQ(m_Jobs.m_aJobs.join('|').toStdString(), QStringLiteral("SET_BP %1").arg(Addr, 0, 16).toStdString())
          << aWhere.value(i).toStdString();
      Do(QStringLiteral("Break.ClearAll"));
    }
  }

  CJobLog m_Jobs;
  CBreakpointWindow* m_pWindow = nullptr;
  CBreakpointsDataModel* m_pModel = nullptr;
};

TEST_F(BreakpointWindowTest, SetOnSrcPostsOneJobForTheRunsOfTheLine) {
  const QList<U64> One = BREAK_GetSrcLineAddrs(Loc("one"));
  const QList<U64> Two = BREAK_GetSrcLineAddrs(Loc("two"));
  ASSERT_EQ(One.size(), 1);
  ASSERT_EQ(Two.size(), 2);
  m_Jobs.m_aJobs.clear();
  EXPECT_TRUE(IsQuiet(Do("Break.SetOnSrc " + LineText("one"))));
  EXPECT_EQ(m_Jobs.m_aJobs, QStringList({QStringLiteral("SET_BP %1").arg(One[0], 0, 16)}));
  m_Jobs.m_aJobs.clear();
  EXPECT_TRUE(IsQuiet(Do("Break.SetOnSrc " + LineText("two"))));
  EXPECT_EQ(m_Jobs.m_aJobs,
            QStringList({QStringLiteral("SET_BPS %1 %2").arg(Two[0], 0, 16).arg(Two[1], 0, 16)}));
  // No code on or after the line: the message and no job.
  m_Jobs.m_aJobs.clear();
  EXPECT_TRUE(Do("Break.SetOnSrc " + LineText("end")).contains("a best fit location could not be found"));
  // A line without code set directly (no best fit): no job, and the user breakpoint at
  // address 0 stays.
  Do("Break.Set 0x0");
  m_Jobs.m_aJobs.clear();
  const CSrcLoc None{Loc("one").File, MarkLine("none"), 0, 0};
  ASSERT_TRUE(BREAK_GetSrcLineAddrs(None).isEmpty());
  BREAK_SetBreakpointStateOnSrcLoc(None, BP_STATE_ON, BP_TYPE_ANY);
  WaitForDevice();
  EXPECT_TRUE(m_Jobs.m_aJobs.isEmpty()) << m_Jobs.m_aJobs.join('|').toStdString();
  EXPECT_EQ(BREAK_GetBreakpointByAddr(0).State, BP_STATE_ON);
  // 260 runs of the inlined helper: refused with the message, nothing posted.
  ASSERT_GT(BREAK_GetSrcLineAddrs(Loc("many")).size(), 256);
  const QString sLines = Do("Break.SetOnSrc " + LineText("many"));
  EXPECT_TRUE(sLines.contains("Cannot set source breakpoint: too many derived breakpoints") ||
              m_pMain->GetConsoleWindow()->GetText().contains("too many derived breakpoints"))
      << sLines.toStdString();
  EXPECT_TRUE(m_Jobs.m_aJobs.isEmpty()) << m_Jobs.m_aJobs.join('|').toStdString();
  EXPECT_FALSE(BREAK_GetBreakpointBySrcLoc(Loc("many")).IsValid());
}

// The derived addresses of a line are where gdb-multiarch's "break file:line" puts its
// locations, at -O0 and -O2. Lines where gdb skips a function's prologue are not asked.
TEST_F(BreakpointWindowTest, DerivedAddressesAreGdbsLocations) {
  const char* const asMarks[] = {"one", "two", "call", "fault", "many"};
  int NumEqual = 0;
  for (const char* sOpt : {"O0", "O2"}) {
    const QString sPath = TestSupport::ProgramPath("breaklines", "cm3", sOpt, 5);
    {
      QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
      ELFWRAP_Close();
      ASSERT_EQ(ELFWRAP_Open(sPath), 0);
    }
    QStringList Args{"-batch", "-nx"};
    for (const char* sMark : asMarks) {
      Args << "-ex" << "break " + LineText(sMark);
    }
    Args << "-ex" << "info breakpoints" << sPath;
    QProcess Gdb;
    Gdb.start(QStringLiteral("gdb-multiarch"), Args);
    ASSERT_TRUE(Gdb.waitForFinished(60000));
    const QString sOut = QString::fromUtf8(Gdb.readAllStandardOutput());
    // "1  breakpoint keep y 0x00000134 in Loop at .../breaklines.c:15" or one line per
    // location "1.2  y  0x00000150 in ...breaklines.c:16".
    static const QRegularExpression s_Loc(QStringLiteral("0x([0-9a-f]+) in \\S+ at \\S*breaklines\\.c:(\\d+)"));
    std::map<U32, std::set<U64>> Gdb_;
    for (auto it = s_Loc.globalMatch(sOut); it.hasNext();) {
      const auto m = it.next();
      Gdb_[m.captured(2).toUInt()].insert(m.captured(1).toULongLong(nullptr, 16));
    }
    for (const char* sMark : asMarks) {
      const U32 Line = MarkLine(sMark);
      QString sError;
      const CSrcLoc l = BREAK_ParseSrcLoc(LineText(sMark), &sError);
      const QList<U64> Ours = BREAK_GetSrcLineAddrs(l);
      const std::set<U64> OurSet(Ours.begin(), Ours.end());
      if (Gdb_.count(Line) == 0) {
        EXPECT_TRUE(Ours.isEmpty() || l.Line != Line) << sOpt << " " << sMark << ": gdb has no location";
        continue;
      }
      // gdb stops once per function or inlined copy, at the first run of the line there;
      // a line whose code is split into several runs in one function (a loop condition,
      // code scheduled apart at -O2) has a derived breakpoint on each run besides.
      const std::set<U64>& Theirs = Gdb_[Line];
      QStringList aMissing;
      for (const U64 a : Theirs) {
        if (!OurSet.count(a)) aMissing << QString::number(a, 16);
      }
      EXPECT_TRUE(aMissing.isEmpty()) << sOpt << " " << sMark << " line " << Line << ": not ours "
                                      << aMissing.join(',').toStdString();
      EXPECT_EQ(*OurSet.begin(), *Theirs.begin()) << sOpt << " " << sMark;
      NumEqual += OurSet == Theirs;
    }
  }
  // The lines of one run each, the inlined helper's 260 copies among them.
  EXPECT_GE(NumEqual, 6);
}

// A line without code moves to the next line with code; where that line's code is inlined
// (basic.c's always-inline Square at -O0), the breakpoint goes to the inlined code, as
// gdb-multiarch's "break file:line" does, not to the line of its call in main.
TEST_F(BreakpointWindowTest, LinesBeforeInlinedCodeMoveToItAsGdbDoes) {
  const U32 Square = MarkLine("square", "basic.c");
  ASSERT_GT(Square, 4u);
  QStringList aWhere;
  for (U32 Line = Square - 3; Line < Square; ++Line) aWhere << QStringLiteral("basic.c:%1").arg(Line);
  ExpectSetOnSrcAtGdbsLocations(TestSupport::ProgramPath("basic", "cm3", "O0", 5), aWhere);
}

// At -O2 the closing brace of breaklines.c's loop and the return after it have no code,
// and the next line with code, the function's closing brace, has only a row inside a
// statement: the breakpoint moves on to the next line whose code starts a statement, the
// first line of the next function, as gdb-multiarch's "break file:line" does.
TEST_F(BreakpointWindowTest, ALineWithoutCodeBeforeALineWithoutStatementsMovesOnAsGdbDoes) {
  const U32 End = MarkLine("loop_end", "breaklines.c");
  ASSERT_GT(End, 0u);
  ExpectSetOnSrcAtGdbsLocations(TestSupport::ProgramPath("breaklines", "cm3", "O2", 5),
                                {QStringLiteral("breaklines.c:%1").arg(End), QStringLiteral("breaklines.c:%1").arg(End + 1)});
}

// A DWARF 5 line table whose rows name a header before any file change (the RV32 filter
// program at -O0: the header's inline Clamp is the unit's first code, entry 1 of the table,
// and the unit's own file is entry 2): a breakpoint on the header's line and on the unit's
// line of the same number go where gdb-multiarch's "break file:line" puts them.
TEST_F(BreakpointWindowTest, LinesOfTheFirstFileOfADwarf5TableAreThatFilesAsGdbHasThem) {
  // The line of a "user:<name>" mark.
  const auto UserLine = [](const char* sName, const char* sSource) {
    QFile File(TestSupport::DataDir() + QStringLiteral("/../programs/user/") + QString::fromLatin1(sSource));
    if (!File.open(QIODevice::ReadOnly)) return 0;
    const QString sMark = QStringLiteral("// user:%1").arg(QString::fromLatin1(sName));
    return static_cast<int>(QString::fromUtf8(File.readAll()).split('\n').indexOf(
               QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(sMark) + QStringLiteral("$")))) + 1;
  };
  const int ClampLo = UserLine("clamp_lo", "filters.h");
  const int Weight = UserLine("weight", "filters.cpp");
  ASSERT_TRUE(ClampLo > 0 && Weight > 0);
  // The header's line, and the unit's own line (the number of a header line with code too).
  ExpectSetOnSrcAtGdbsLocations(TestSupport::ProgramPath("inlining/filterapp", "rv32", "O0", 5),
                                {QStringLiteral("filters.h:%1").arg(ClampLo), QStringLiteral("filters.cpp:%1").arg(Weight),
                                 QStringLiteral("filters.h:%1").arg(Weight)});
}

// At -O2 every line of a program set by Break.SetOnSrc halts only where a statement of the
// line starts (rows gdb-multiarch's line table marks IS-STMT), at gdb's own locations and
// at the first statement of each further run of the line.
TEST_F(BreakpointWindowTest, OptimisedLinesBreakOnlyAtStatementStarts) {
  const QString sPath = TestSupport::ProgramPath("basic", "cm3", "O2", 5);
  {
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    ELFWRAP_Close();
    ASSERT_EQ(ELFWRAP_Open(sPath), 0);
  }
  constexpr U32 kNumLines = 131;
  QStringList Args{"-batch", "-nx", "-ex", "maint info line-table basic.c"};
  for (U32 Line = 1; Line <= kNumLines; ++Line) {
    Args << "-ex" << QStringLiteral("break basic.c:%1").arg(Line);
  }
  Args << "-ex" << "info breakpoints" << sPath;
  QProcess Gdb;
  Gdb.start(QStringLiteral("gdb-multiarch"), Args);
  ASSERT_TRUE(Gdb.waitForFinished(120000));
  const QString sOut = QString::fromUtf8(Gdb.readAllStandardOutput());
  // "17     111    0x00000002         Y" rows of the line table; statement rows by line.
  std::map<U32, std::set<U64>> Stmts;
  static const QRegularExpression s_Row(QStringLiteral("^\\d+\\s+(\\d+)\\s+0x([0-9a-f]+)\\s+Y"),
                                        QRegularExpression::MultilineOption);
  for (auto it = s_Row.globalMatch(sOut); it.hasNext();) {
    const auto m = it.next();
    Stmts[m.captured(1).toUInt()].insert(m.captured(2).toULongLong(nullptr, 16));
  }
  ASSERT_FALSE(Stmts.empty()) << sOut.toStdString();
  static const QRegularExpression s_Loc(QStringLiteral("0x([0-9a-f]+) in \\S+ at \\S*basic\\.c:(\\d+)"));
  std::map<U32, std::set<U64>> Theirs;
  for (auto it = s_Loc.globalMatch(sOut); it.hasNext();) {
    const auto m = it.next();
    Theirs[m.captured(2).toUInt()].insert(m.captured(1).toULongLong(nullptr, 16));
  }
  int NumLines = 0;
  int NumSplit = 0;
  for (U32 Line = 1; Line <= kNumLines; ++Line) {
    QString sError;
    const CSrcLoc l = BREAK_ParseSrcLoc(QStringLiteral("basic.c:%1").arg(Line), &sError);
    if (!l.IsValid() || l.Line != Line) continue;  // no code: the best fit is another line
    m_Jobs.m_aJobs.clear();
    Do(QStringLiteral("Break.SetOnSrc basic.c:%1").arg(Line));
    std::set<U64> Ours;
    for (const QString& sJob : m_Jobs.m_aJobs) {
      if (!sJob.startsWith(QLatin1String("SET_BP"))) continue;
      for (const QString& sAddr : sJob.section(' ', 1).split(' ', Qt::SkipEmptyParts)) {
        Ours.insert(sAddr.toULongLong(nullptr, 16));
      }
    }
    Do(QStringLiteral("Break.ClearOnSrc basic.c:%1").arg(Line));
    ASSERT_FALSE(Ours.empty()) << "line " << Line;
    ++NumLines;
    for (const U64 a : Ours) {
      EXPECT_TRUE(Stmts[Line].count(a)) << "line " << Line << ": 0x" << std::hex << a << " starts no statement; jobs "
                                        << m_Jobs.m_aJobs.join('|').toStdString();
    }
    // gdb moves a function's first line past the prologue; elsewhere its locations are ours.
    if (Theirs.count(Line) && std::includes(Stmts[Line].begin(), Stmts[Line].end(), Theirs[Line].begin(),
                                            Theirs[Line].end())) {
      QStringList aOurs, aTheirs;
      for (const U64 a : Ours) aOurs << QString::number(a, 16);
      for (const U64 a : Theirs[Line]) aTheirs << QString::number(a, 16);
      EXPECT_TRUE(std::includes(Ours.begin(), Ours.end(), Theirs[Line].begin(), Theirs[Line].end()))
          << "line " << Line << ": ours " << aOurs.join(',').toStdString() << ", gdb " << aTheirs.join(',').toStdString();
    }
    NumSplit += Ours.size() > 1;
  }
  EXPECT_GE(NumLines, 30);
  EXPECT_GE(NumSplit, 1);  // lines of more than one run keep a breakpoint on each
}

TEST_F(BreakpointWindowTest, SourceRowsWithDerivedChildrenAndHiddenBreakpoints) {
  const QList<U64> Two = BREAK_GetSrcLineAddrs(Loc("two"));
  ASSERT_EQ(Two.size(), 2);
  Do("Break.SetOnSrc " + LineText("two"));
  Do("Break.Set Fault");
  const BREAK_ITEM* pSrc = Row(BIK_SRC_BP);
  ASSERT_NE(pSrc, nullptr);
  EXPECT_EQ(pSrc->Children.size(), 2u);
  EXPECT_EQ(CheckState(pSrc), Qt::Checked);
  EXPECT_FALSE(m_pWindow->IsFlat());
  // The derived addresses are no top-level rows; the address breakpoint is one.
  int NumAddrRows = 0;
  for (const auto& p : m_pModel->GetRows()) NumAddrRows += p->Kind == BIK_ADDR_BP;
  EXPECT_EQ(NumAddrRows, 1);
  // Unchecking the row disables the whole line through Break.DisableOnSrc.
  m_pModel->setData(m_pModel->IndexOf(pSrc), Qt::Unchecked, Qt::CheckStateRole);
  WaitForDevice();
  EXPECT_EQ(BREAK_GetBreakpointByAddr(Two[0]).State, BP_STATE_DISABLED);
  EXPECT_EQ(BREAK_GetBreakpointByAddr(Two[1]).State, BP_STATE_DISABLED);
  // One derived breakpoint enabled again: the source row is partly checked.
  Do(QStringLiteral("Break.Enable 0x%1").arg(Two[1], 0, 16));
  pSrc = Row(BIK_SRC_BP);
  ASSERT_NE(pSrc, nullptr);
  EXPECT_EQ(CheckState(pSrc), Qt::PartiallyChecked);
  EXPECT_EQ(BREAK_GetBreakpointBySrcLoc(Loc("two")).State, BP_STATE_MIXED);
  // A hidden breakpoint (run-to) is in no row and no lookup.
  const U64 Main = EXPR_Evaluate("main").GetAddress();
  CDevice::GetInstance()->SetBreakpointAsync(Main, BP_STATE_ON_HIDDEN, BP_TYPE_ANY);
  WaitForDevice();
  EXPECT_EQ(CDevice::GetInstance()->BpListFind(Main) >= 0, true);
  EXPECT_FALSE(BREAK_GetBreakpointByAddr(Main).IsValid());
  for (const auto& p : m_pModel->GetRows()) EXPECT_NE(p->Id, Main);
  CDevice::GetInstance()->ClearBreakpointAsync(Main);
  WaitForDevice();
}

TEST_F(BreakpointWindowTest, ActionsShowWhatTheCurrentRecordsAllow) {
  // Nothing current: only the dialogs and the Clear All actions.
  const char* const asAlways[] = {"actionBPSetDialog", "actionBPSetDialogWP", "actionBPSetDialogTP"};
  const char* const asNever[] = {"actionBPSet", "actionBPClear", "actionBPEnable", "actionBPDisable",
                                 "actionBPEditDialog", "actionBPSetWP", "actionBPClearWP", "actionBPSetStartTP"};
  m_pWindow->SelectSymbol(QStringLiteral("Loop"));  // a function: no data breakpoint either
  m_pWindow->UpdateActionStates();
  for (const char* s : asAlways) EXPECT_TRUE(IsShown(s)) << s;
  for (const char* s : asNever) EXPECT_FALSE(IsShown(s)) << s;
  // A source line without a breakpoint: Set; with one: Clear, Disable and Edit.
  m_pWindow->SelectSrcLoc(Loc("two"));
  m_pWindow->UpdateActionStates();
  EXPECT_TRUE(IsShown("actionBPSet"));
  EXPECT_FALSE(IsShown("actionBPClear"));
  EXPECT_TRUE(IsShown("actionBPSetStartTP"));
  EXPECT_TRUE(IsShown("actionBPDisableStartTP"));  // a tracepoint that is not set
  EXPECT_FALSE(IsShown("actionBPDisableStopTP"));
  Do("Break.SetOnSrc " + LineText("two"));
  EXPECT_FALSE(IsShown("actionBPSet"));
  EXPECT_TRUE(IsShown("actionBPClear"));
  EXPECT_TRUE(IsShown("actionBPDisable"));
  EXPECT_TRUE(IsShown("actionBPEditDialog"));
  EXPECT_FALSE(IsShown("actionBPEnable"));
  // A derived breakpoint shows neither Set nor Clear.
  m_pWindow->SelectInstAddr(BREAK_GetSrcLineAddrs(Loc("two"))[0]);
  m_pWindow->UpdateActionStates();
  EXPECT_TRUE(m_pWindow->GetCurrentBreakpoint().IsDerived);
  EXPECT_FALSE(IsShown("actionBPSet"));
  EXPECT_FALSE(IsShown("actionBPClear"));
  EXPECT_TRUE(IsShown("actionBPDisable"));
  EXPECT_TRUE(IsShown("actionBPSetWP"));  // an instruction address offers a data breakpoint
}

TEST_F(BreakpointWindowTest, VectorCatchRowsToggleThroughTheCommand) {
  CVectorCatchDataModel* pVc = m_pWindow->GetVectorCatchModel();
  m_pWindow->RefreshTables();
  ASSERT_GT(pVc->rowCount(), 0);
  int HardFault = -1;
  for (int r = 0; r < pVc->rowCount(); ++r) {
    if (pVc->data(pVc->index(r, 1)).toString() == "HARDERR") HardFault = r;
  }
  ASSERT_GE(HardFault, 0);
  Do("Break.SetVectorCatch 0");
  const QModelIndex Cell = pVc->index(HardFault, 0);
  EXPECT_EQ(pVc->data(Cell, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // A click performs Break.SetVectorCatch with the row's bit; the device writes it.
  m_pMain->GetConsoleWindow()->Clear();
  pVc->setData(Cell, Qt::Checked, Qt::CheckStateRole);
  WaitForDevice();
  EXPECT_TRUE(ConsoleLines().join('|').contains(QStringLiteral("Break.SetVectorCatch (%1)").arg(1u << HardFault)));
  EXPECT_EQ(BREAK_ReadVectorCatchMask(), 1u << HardFault);
  EXPECT_EQ(pVc->data(Cell, Qt::CheckStateRole).toInt(), Qt::Checked);
  pVc->setData(Cell, Qt::Checked, Qt::CheckStateRole);  // a click toggles whatever the value
  WaitForDevice();
  EXPECT_EQ(BREAK_ReadVectorCatchMask(), 0u);
}

// The Extras cell of a breakpoint with a condition draws its keyword and its value in
// the colours of the record's runs.
TEST_F(BreakpointWindowTest, ExtrasCellsDrawTheirColourRuns) {
  Do("Break.Set Fault");
  const U64 Fault = EXPR_Evaluate("Fault").GetAddress() & ~1ull;
  Do(QStringLiteral("Break.Edit (\"0x%1\", \"g_Wide == 0x1234\", 0, 0, \"\", \"\", \"\")").arg(Fault, 0, 16));
  m_pWindow->RefreshTables();
  const BREAK_ITEM* pRow = Row(BIK_ADDR_BP);
  ASSERT_NE(pRow, nullptr);
  ASSERT_TRUE(pRow->Extras.startsWith("When g_Wide == 0x1234")) << pRow->Extras.toStdString();
  ASSERT_GE(pRow->ColorRuns.size(), 2);
  QTreeView* pView = m_pWindow->GetView();
  if (auto* pDock = qobject_cast<QWidget*>(m_pWindow->parentWidget())) pDock->show();
  pView->resize(900, 300);
  pView->header()->resizeSection(3, 400);
  auto* pProxy = qobject_cast<QSortFilterProxyModel*>(pView->model());
  ASSERT_NE(pProxy, nullptr);
  const QModelIndex Cell = pProxy->mapFromSource(m_pModel->IndexOf(pRow, 3));
  const QRect r = pView->visualRect(Cell);
  ASSERT_FALSE(r.isEmpty());
  const QImage Image = pView->viewport()->grab(r).toImage();
  for (const COLOR_RUN& Run : pRow->ColorRuns) {
    bool IsDrawn = false;
    for (int y = 0; y < Image.height() && !IsDrawn; ++y) {
      for (int x = 0; x < Image.width() && !IsDrawn; ++x) {
        IsDrawn = (Image.pixel(x, y) & 0xFFFFFF) == (Run.Rgb & 0xFFFFFF);
      }
    }
    EXPECT_TRUE(IsDrawn) << pRow->Extras.mid(Run.Start, Run.Length).toStdString() << " " << std::hex << Run.Rgb;
  }
  // Under Xvfb (TAVRO_SHOT_DIR set) the window with a source, an address and a data
  // breakpoint and its vector-catch pane is saved as a picture.
  const QString sDir = qEnvironmentVariable("TAVRO_SHOT_DIR");
  if (!sDir.isEmpty()) {
    Do("Break.SetOnSrc " + LineText("two"));
    Do("Break.SetOnSymbol g_Wide AT_WRITE_ONLY AW_WORD");
    Do("Break.SetVectorCatch 128");
    m_pWindow->RefreshTables();
    pView->expandAll();
    QWidget* pShown = m_pWindow;
    if (auto* pDock = qobject_cast<QDockWidget*>(m_pWindow->parentWidget())) {
      pDock->setFloating(true);
      pShown = pDock;
    }
    pShown->resize(1000, 440);
    pView->header()->resizeSection(2, 300);
    pView->header()->resizeSection(3, 450);
    QTest::qWait(300);
    pShown->grab().save(sDir + QStringLiteral("/BreakpointWindow.png"));
    if (auto* pDock = qobject_cast<QDockWidget*>(m_pWindow->parentWidget())) pDock->setFloating(false);
    Do("Break.SetVectorCatch 0");
  }
}

// The condition of a breakpoint tests all 64 bits of its value, read from the target.
TEST_F(BreakpointWindowTest, ConditionTestsAllSixtyFourBits) {
  const U64 Wide = EXPR_Evaluate("g_Wide").GetAddress();
  ASSERT_NE(Wide, ~0ull);
  const QString sWide = QString::number(Wide, 16);
  struct {
    U32 Low;
    U32 High;
    bool DoHalt;
  } aCases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {0, 0x80000000u, true}};
  for (const auto& c : aCases) {
    Do(QStringLiteral("Target.WriteU32 %1 0x%2").arg(sWide).arg(c.Low, 0, 16));
    Do(QStringLiteral("Target.WriteU32 %1 0x%2").arg(QString::number(Wide + 4, 16)).arg(c.High, 0, 16));
    BP_RECORD Bp(0x100, BP_STATE_ON, BP_TYPE_ANY);
    Bp.Cond.Condition = QStringLiteral("g_Wide");
    EXPECT_EQ(Bp.EvaluateCondition(), c.DoHalt) << c.Low << " " << c.High;
    EXPECT_EQ(Bp.LastCondValue, (U64(c.High) << 32) | c.Low);
  }
  BP_RECORD Empty(0x100, BP_STATE_ON, BP_TYPE_ANY);
  EXPECT_TRUE(Empty.EvaluateCondition());
}

// The extra actions of the breakpoint at a halt: the script function, the console
// message and the popup, in that order; none at a disabled breakpoint.
TEST_F(BreakpointWindowTest, ExtraActionsRunInOrderOnlyForAnEnabledBreakpoint) {
  CBreakpointWindow::SetScriptRunner([](const QString& sName) {
    CConsoleWindow::PostColoredText("ran " + sName, Qt::black, false);
    return 0;
  });
  const U64 Fault = EXPR_Evaluate("Fault").GetAddress() & ~1ull;
  const QString sFault = QStringLiteral("0x") + QString::number(Fault, 16);
  Do("Break.Set " + sFault);
  Do("Break.SetCmdOnAddr " + sFault + " OnFaultHit");
  Do("Break.Edit " + sFault + " \"\" 0 0 \"\" \"message at Fault\" \"popup at Fault\"");
  Do("Break.Disable " + sFault);
  m_pMain->GetConsoleWindow()->Clear();
  m_pWindow->ExecExtraActions(Fault);
  EXPECT_FALSE(ConsoleLines().join('|').contains("at Fault"));
  Do("Break.Enable " + sFault);
  m_pMain->GetConsoleWindow()->Clear();
  QString sConsoleAtPopup;
  QString sPopupText;
  GuiTest::OnModal<QWidget>([&](QWidget* p) {
    QMetaObject::invokeMethod(m_pMain->GetConsoleWindow(), "OnUpdateTimerTimeout", Qt::DirectConnection);
    sConsoleAtPopup = m_pMain->GetConsoleWindow()->GetText();
    sPopupText = p->windowTitle();
    p->close();
  });
  m_pWindow->ExecExtraActions(Fault);
  EXPECT_EQ(sPopupText.trimmed(), "Breakpoint");
  const qsizetype Script = sConsoleAtPopup.indexOf("ran OnFaultHit");
  EXPECT_GE(Script, 0) << sConsoleAtPopup.toStdString();
  EXPECT_GT(sConsoleAtPopup.indexOf("message at Fault"), Script);
  CBreakpointWindow::SetScriptRunner(
      [](const QString& sName) { return CMainWindow::GetInstance()->RunScriptFunction(sName); });
}

// A RISC-V core has no vector catch: an empty pane, and the command posts nothing.
TEST_F(BreakpointWindowTest, VectorCatchIsEmptyOnRiscV) {
  Disconnect();
  ASSERT_GE(m_pMain->InitCoreSupportPlugin(0x130000FF, false), 0);
  CVectorCatchDataModel* pVc = m_pWindow->GetVectorCatchModel();
  m_pWindow->RefreshTables();
  EXPECT_EQ(pVc->rowCount(), 0);
  EXPECT_EQ(BREAK_ReadVectorCatchMask(), 0u);
  const U64 Posted = CDevice::GetInstance()->GetNumJobsPosted();
  Run("Break.SetVectorCatch 1");
  EXPECT_EQ(CDevice::GetInstance()->GetNumJobsPosted(), Posted);
}

// Squeezed to its least height in its dock, the window shows the set breakpoint's row
// before the Vector Catch table keeps more than its header; given room again, both
// tables show rows.
TEST_F(BreakpointWindowTest, ASqueezedWindowShowsABreakpointRowBeforeMoreVectorCatchRows) {
  m_pMain->resize(1200, 900);
  m_pMain->ShowDebugWindow(m_pWindow, false);
  Do("Break.SetOnSrc " + LineText("one"));
  QTreeView* pView = m_pWindow->GetView();
  QTreeView* pVc = m_pWindow->GetVectorCatchView();
  ASSERT_EQ(pView->model()->rowCount(), 1);
  ASSERT_GT(pVc->model()->rowCount(), 2);
  const auto RowsShown = [](QTreeView* v) {
    int n = 0;
    for (QModelIndex i = v->indexAt(QPoint(1, 1)); i.isValid() && v->visualRect(i).bottom() < v->viewport()->height();
         i = v->indexBelow(i)) {
      ++n;
    }
    return n;
  };
  const auto Squeeze = [&](int Height) {
    m_pMain->resizeDocks({m_pWindow->GetDock()}, {Height}, Qt::Vertical);
    QTest::qWait(50);
  };
  Squeeze(1);
  EXPECT_EQ(RowsShown(pView), 1) << "breakpoint table " << pView->viewport()->height() << " px, Vector Catch "
                                 << pVc->viewport()->height() << " px, dock " << m_pWindow->GetDock()->height() << " px";
  Squeeze(400);
  EXPECT_GE(RowsShown(pView), 1);
  EXPECT_GE(RowsShown(pVc), 2);
}

}  // namespace
