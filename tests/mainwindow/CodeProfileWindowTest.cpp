// The Code Profile window in the main window as the program builds it: reached from the
// View menu, fed by the probe's instruction statistics while a session on the demo runs
// on the emulated target, its figures checked against the PCs of the recorded trace,
// and the filter commands typed in the console.

#include <gtest/gtest.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTreeView>

#include <cmath>
#include <map>
#include <set>

#include "../gui/GuiTestUtil.h"
#include "../views/ObjdumpListing.h"
#include "SessionFixture.h"
#include "commands/ShowActionIds.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolAddresses.h"
#include "target/CoreProgram.h"
#include "target/DeviceEvents.h"
#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "views/profile/CodeProfileCsv.h"
#include "views/source/SideBar.h"
#include "views/source/SourceWindow.h"
#include "views/source/SourceEditor.h"
#include "views/profile/CodeProfileExportDialog.h"
#include "views/profile/CodeProfileFilterDialog.h"
#include "views/profile/CodeProfileReport.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/profile/CounterQueries.h"
#include "views/trace/InstrTraceStore.h"
#include "views/trace/InstrTraceWindow.h"

namespace MainWindowTesting {
namespace {

// A program run on an emulated target: the demo on the Cortex-M3 (Thumb), a test program
// on the FE310 (RV32 with compressed instructions).
struct PROFILE_TARGET {
  const char* sName;
  bool IsDemo;
  const char* sProgram;  // test program, unless the demo
  const char* sCore;
  const char* sDevice;
  int TargetIF;
  const char* sCallee;  // main runs to just after its call
  const char* sObjdump;
  QStringList aNops;  // encodings of the no-operation instructions, as objdump lists them
  const char* sOpt = "O0";
};

void PrintTo(const PROFILE_TARGET& t, std::ostream* pOs) { *pOs << t.sName; }

const PROFILE_TARGET kProfileTargets[] = {
    {"Thumb", true, "", "cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "Stats_Init", "arm-none-eabi-objdump", {"BF00", "46C0"}},
    {"RV32", false, "basic", "rv32", "FE310-G000", VEZOVUZE_TIF_JTAG, "SumArray", "riscv64-unknown-elf-objdump",
     {"0001", "00000013"}},
};

class CodeProfileWindowTest : public SessionTest {
protected:
  void TearDown() override {
    SYSVAR_ResetToDefault(VAR_TRACE_SOURCE);
    SYSVAR_ResetToDefault(PREF_SHOW_EXEC_COUNTERS_SRC);
    SYSVAR_ResetToDefault(PREF_SHOW_EXEC_COUNTERS_ASM);
    SessionTest::TearDown();
  }

  CCodeProfileWindow* ShowWindow() {
    Action("actionWindowShowCodeProfile")->trigger();
    auto* p = qobject_cast<CCodeProfileWindow*>(m_pMain->FindWindowByName(QStringLiteral("Code Profile"), false));
    EXPECT_NE(p, nullptr);
    if (p) PumpUntil([p] { return p->IsVisible(); });
    return p;
  }

  // The program halted after main's call of the callee, with every PC since the download
  // counted by address from the probe's trace.
  CCodeProfileWindow* RunPastCall(const PROFILE_TARGET& t) {
    if (!OpenProject(t.IsDemo ? WriteProject(DemoProgram()) : WritePlainProject(t))) return nullptr;
    SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);  // the trace buffer
    CCodeProfileWindow* p = ShowWindow();
    if (!p || !SelectDevice(t) || !StartSession()) {
      ADD_FAILURE() << "no session";
      return nullptr;
    }
    Settle();
    U64 After = 0;
    {
      ELFWRAP_LOCK();
      const CAddrRange Main = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("main")));
      const U64 Callee = ELFWRAP_GetSymAddrRange(FindFunc(QLatin1String(t.sCallee))).Start;
      for (U64 a = Main.Start; a < Main.Start + Main.Size && After == 0;) {
        INST_INFO Info{};
        if (CORE_GetInstInfoEx(a, &Info) < 0) return nullptr;
        if ((Info.Flags & INST_FLAG_CALL) && (Info.Target & ~1ull) == Callee) After = a + Info.Length;
        a += Info.Length ? Info.Length : 2;
      }
    }
    if (After == 0) {
      ADD_FAILURE() << "no call of " << t.sCallee << " in main";
      return nullptr;
    }
    CDevice::GetInstance()->RunToAsync(After);
    if (!PumpUntil([&] { return CDevice::GetInstance()->GetPC() == After && CDevice::GetInstance()->IsHaltedPublished(); })) {
      ADD_FAILURE() << "no halt after " << t.sCallee;
      return nullptr;
    }
    Settle();
    // The trace as the probe recorded it (the code profile reads only its statistics).
    std::vector<VZ_U32> aPCs(1u << 20);
    const int n = TRILO_STRACE_Read(aPCs.data(), static_cast<VZ_U32>(aPCs.size()));
    if (n <= 0) {
      ADD_FAILURE() << "no trace read: " << n;
      return nullptr;
    }
    m_NumPCs = static_cast<U64>(n);
    for (int i = 0; i < n; ++i) m_Counts[aPCs[size_t(i)]]++;
    // The window has read the statistics of this halt and folded them in.
    const bool Done = PumpUntil([&] { return ANALYSIS_GetTotalFetchCount() == m_NumPCs && !p->GetWorkTimer()->isActive(); });
    EXPECT_TRUE(Done) << ANALYSIS_GetTotalFetchCount() << " counted, " << m_NumPCs << " traced";
    return Done ? p : nullptr;
  }
  CCodeProfileWindow* RunDemoPastStatsInit() { return RunPastCall(kProfileTargets[0]); }

  static QString ProgramOf(const PROFILE_TARGET& t) {
    return t.IsDemo ? DemoProgram()
                    : TestSupport::ProgramPath(QLatin1String(t.sProgram), QLatin1String(t.sCore), QLatin1String(t.sOpt), 4);
  }

  // A project that only opens the program and logs the halt after the start (a core that
  // starts from its reset address needs no registers set); one that chooses the target
  // first, as a user's project does, has the core plug-in loaded when the program opens.
  QString WritePlainProject(const PROFILE_TARGET& t, bool ChoosesTarget = false) {
    const QString sPath = m_Dir.filePath(QStringLiteral("Plain.tdebug"));
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QString sTarget = QStringLiteral("  Project.SetDevice (\"%1\");\n  Project.SetTargetIF (\"%2\");\n"
                                           "  Project.SetHostIF (\"USB\", \"\");\n")
                                .arg(QLatin1String(t.sDevice), t.TargetIF == VEZOVUZE_TIF_SWD ? "SWD" : "JTAG");
    File.write(QStringLiteral("void OnProjectLoad (void) {\n%1  File.Open (\"%2\");\n}\n"
                              "void AfterTargetHalt (void) {\n  Util.Log (\"hook AfterTargetHalt\");\n}\n")
                   .arg(ChoosesTarget ? sTarget : QString(), ProgramOf(t))
                   .toUtf8());
    return sPath;
  }

  // The emulated device of the target, as Project.SetDevice and SetTargetIF hand it over.
  bool SelectDevice(const PROFILE_TARGET& t) {
    CDevice* pDevice = CDevice::GetInstance();
    pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
    pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, "");
    pDevice->SetConfigParamAsync(DCP_TARGET_IF, t.TargetIF);
    pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, t.sDevice);
    return PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); });
  }

  U64 TraceCount(U64 Start, U64 End) const {
    U64 Sum = 0;
    for (auto it = m_Counts.lower_bound(static_cast<VZ_U32>(Start)); it != m_Counts.end() && it->first < End; ++it) {
      Sum += it->second;
    }
    return Sum;
  }

  QModelIndex FindRow(CCodeProfileWindow* p, const QString& sName, const QModelIndex& Parent = QModelIndex()) {
    QAbstractItemModel* m = p->GetView()->model();
    for (int r = 0; r < m->rowCount(Parent); ++r) {
      const QModelIndex i = m->index(r, 0, Parent);
      if (i.data().toString() == sName) return i;
    }
    return QModelIndex();
  }

  QString Cell(const QModelIndex& Row, int Column) { return Row.sibling(Row.row(), Column).data().toString(); }

  // Whether the instruction is covered by the probe's counts: a conditional one when it
  // both executed and was skipped, any other when it executed every time it was fetched.
  bool IsCoveredByTrace(U64 Addr, U32 Flags) const {
    const U64 Fetched = TraceCount(Addr, Addr + 1);
    VZ_U64 aStats[4] = {};  // fetch count, total, skip count, total
    EXPECT_EQ(TRILO_STRACE_GetInstStats(aStats, static_cast<VZ_U32>(Addr), 4, 8, 0), 4);
    const U64 Skipped = aStats[2];
    return (Flags & INST_FLAG_CONDITIONAL) ? (Skipped > 0 && Skipped < Fetched) : (Fetched > 0 && Skipped == 0);
  }

  U64 TraceCount(const QAddrRanges& Ranges) const {
    U64 Sum = 0;
    for (const CAddrRange& r : Ranges) Sum += TraceCount(r.Start, r.End());
    return Sum;
  }

  // Load as the window computes it, in single precision.
  static QString Load(U64 Part, U64 Whole) {
    return TEXT_FormatPercent(static_cast<float>(Part) / static_cast<float>(Whole) * 100.0f, 2);
  }

  // The row's context menu opened with the mouse as a user does; its entries, and the
  // entry of that text triggered when given.
  QStringList ContextMenu(CCodeProfileWindow* p, const QModelIndex& Row, const QString& sTrigger = QString()) {
    QStringList aEntries;
    QTreeView* pView = p->GetView();
    pView->scrollTo(Row);
    // Near the row's left end (the narrow dock may not show the middle of the first
    // column), a pixel further each time: the main window takes a second mouse event at
    // the same place for the one it has just handled.
    const QPoint Pos(pView->visualRect(Row).left() + 8 + (m_NumMenus++ % 8), pView->visualRect(Row).center().y());
    QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, pView->viewport()->mapToGlobal(Pos));
    const bool IsShown = ReadPopupMenu(pView->viewport(), &Event, [&](QMenu* pMenu) {
      // Its check boxes are the hollow boxes of the menus.
      const QStringList aChecks = CheckableMenuEntries(pMenu);
      EXPECT_FALSE(aChecks.isEmpty());
      EXPECT_TRUE(aChecks.filter(QStringLiteral("(no box)")).isEmpty()) << aChecks.join('|').toStdString();
      QAction* pChosen = nullptr;
      for (QAction* pAction : pMenu->actions()) {
        const QString sText = pAction->text().replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
        aEntries << (pAction->isSeparator() ? QStringLiteral("-") : sText);
        if (sText == sTrigger) pChosen = pAction;
      }
      pMenu->close();
      if (pChosen) pChosen->trigger();
    });
    EXPECT_TRUE(IsShown) << "no context menu at row " << Row.data().toString().toStdString();
    Settle();
    return aEntries;
  }

  // The rows of the top level, by their first cell.
  QStringList TopRows(CCodeProfileWindow* p) {
    QStringList a;
    QAbstractItemModel* m = p->GetView()->model();
    for (int r = 0; r < m->rowCount(); ++r) a << m->index(r, 0).data().toString();
    return a;
  }

  std::map<VZ_U32, U64> m_Counts;
  U64 m_NumPCs = 0;
  int m_NumMenus = 0;
};

TEST_F(CodeProfileWindowTest, ViewMenuOpensTheWindowWhichListsTheProgramsFunctions) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  CCodeProfileWindow* p = ShowWindow();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(PumpUntil([p] { return !p->IsEmpty(); }));
  EXPECT_TRUE(FindRow(p, QStringLiteral("main")).isValid());
  EXPECT_TRUE(FindRow(p, QStringLiteral("Stats_Init")).isValid());
  EXPECT_TRUE(FindRow(p, QStringLiteral("[Unaccounted]")).isValid());
  QHeaderView* pHeader = p->GetView()->header();
  QStringList Headers;
  for (int c = 0; c < pHeader->count(); ++c) Headers << p->GetView()->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(Headers, (QStringList{"Function", "Source Coverage", "Inst. Coverage", "Run Count", "Fetch Count", "Load"}));
  // Not connected: nothing is read.
  EXPECT_EQ(p->GetReadInterval(), 0x7FFFFFFE);
}

// An RV64 program whose code ends at the last address of the 64-bit space (its last
// function's range ends at all ones): the View menu opens the window with the rows of the
// same program linked 16 bytes lower, and excluding the NOPs goes over its code up to the
// top (it has none).
TEST_F(CodeProfileWindowTest, CodeEndingAtTheTopOfTheAddressSpaceGivesTheRowsOfTheCode16BytesLower) {
  ASSERT_GE(m_pMain->InitCoreSupportPlugin(0x134000FF, false), 0);
  QStringList aRows;
  for (const char* sName : {"attop", "belowtop"}) {
    Type(QStringLiteral("File.Open \"%1/attop/%2-rv64-O0-dwarf5.elf\"").arg(TestSupport::ProgramsDir(), QLatin1String(sName)));
    CCodeProfileWindow* p = ShowWindow();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return FindRow(p, QStringLiteral("_start")).isValid(); })) << sName;
    QStringList Rows;
    QAbstractItemModel* m = p->GetView()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList Cells;
      for (int c = 0; c < m->columnCount(); ++c) Cells << m->index(r, c).data().toString();
      Rows << Cells.join('|');
    }
    Rows.sort();
    aRows << Rows.join('\n');
    Type(QStringLiteral("Coverage.ExcludeNOPs"));
    EXPECT_TRUE(p->GetFilterHistory().isEmpty()) << sName;
  }
  EXPECT_EQ(aRows[0].toStdString(), aRows[1].toStdString());
  EXPECT_TRUE(aRows[1].contains(QStringLiteral("_start|  0.0% (0/1)|"))) << aRows[1].toStdString();
}

// Programs whose code ends at the end of the 32-bit address space (its last byte at
// 0xFFFFFFFF), for RV32 and the Cortex-M3: the View menu opens the window with the rows of
// the same program linked 1 MiB lower, each function's instructions counted as objdump
// lists them (RV32's _start ends with the instruction at 0xFFFFFFFE).
TEST_F(CodeProfileWindowTest, CodeEndingAtTheEndOf32BitSpaceGivesTheRowsOfTheCode1MiBLower) {
  const struct {
    const char* sCore;
    U32 CoreId;
    const char* sInsts;  // function and Inst. Coverage of each row
  } aCases[] = {{"rv32", 0x130000FF, "_start (0/6) leaf (0/13) main (0/24) mid (0/26) rec (0/25)"},
                {"cm3", 0x030000FF, "_start (0/4) leaf (0/14) main (0/17) mid (0/22) rec (0/22)"}};
  for (const auto& c : aCases) {
    ASSERT_GE(m_pMain->InitCoreSupportPlugin(c.CoreId, false), 0) << c.sCore;
    QStringList aRows;
    for (const char* sName : {"at4g", "below4g"}) {
      Type(QStringLiteral("File.Open \"%1/at4g/%2-%3-O0-dwarf5.elf\"")
               .arg(TestSupport::ProgramsDir(), QLatin1String(sName), QLatin1String(c.sCore)));
      CCodeProfileWindow* p = ShowWindow();
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(PumpUntil([&] { return FindRow(p, QStringLiteral("leaf")).isValid(); })) << sName << " " << c.sCore;
      QStringList Rows;
      QStringList Insts;
      QAbstractItemModel* m = p->GetView()->model();
      for (int r = 0; r < m->rowCount(); ++r) {
        QStringList Cells;
        for (int k = 0; k < m->columnCount(); ++k) Cells << m->index(r, k).data().toString();
        Rows << Cells.join('|');
        if (!Cells[CPCOL_FUNCTION].startsWith('[')) {
          Insts << Cells[CPCOL_FUNCTION] + ' ' + Cells[CPCOL_INST_COVERAGE].section(' ', -1);
        }
      }
      Rows.sort();
      Insts.sort();
      EXPECT_EQ(Insts.join(' ').toStdString(), c.sInsts) << sName;
      aRows << Rows.join('\n');
    }
    EXPECT_EQ(aRows[0].toStdString(), aRows[1].toStdString()) << c.sCore;
  }
}

// The window's rows are dimmed exactly while it is closed: the kept answer of whether it is
// in view follows every change of the docks and windows around it — hidden and shown, put
// behind another tab and raised again, floated and docked, moved to another dock area, the
// main window resized, hidden and shown, the dock given another parent and scrolled out of
// and back into a scroll area's sight.
TEST_F(CodeProfileWindowTest, RowsAreDimmedExactlyWhileTheWindowIsClosed) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  CCodeProfileWindow* p = ShowWindow();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(PumpUntil([p] { return !p->IsEmpty(); }));
  QDockWidget* pDock = p->GetDock();
  QDockWidget* pOther = m_pMain->GetDisassemblyWindow()->GetDock();
  ASSERT_TRUE(pDock && pOther);
  pOther->show();
  QScrollArea Scroller;
  Scroller.resize(300, 200);
  auto* pContent = new QWidget;
  pContent->resize(300, 2000);
  Scroller.setWidget(pContent);
  Scroller.show();
  int Step = 0;
  std::set<std::pair<bool, bool>> Seen;  // {in view, dimmed}
  const auto Check = [&](const char* sWhat) {
    for (int Round = 0; Round < 2; ++Round) {  // at once, then with the posted layouts done
      SCOPED_TRACE(testing::Message() << "step " << Step << " " << sWhat << (Round ? " settled" : ""));
      const bool InView = p->IsInViewNow();
      EXPECT_EQ(p->IsVisible(), InView);
      const bool Open = InView || (p->parentWidget() && !p->parentWidget()->isHidden());
      QAbstractItemModel* m = p->GetView()->model();
      const bool Dimmed = (m->flags(m->index(0, 0)) & ITEM_FLAGS_DIMMED) != 0;
      EXPECT_EQ(Dimmed, !Open);
      Seen.insert({InView, Dimmed});
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    ++Step;
  };
  Check("shown");
  pDock->hide();
  Check("hidden");
  pDock->show();
  Check("shown again");
  m_pMain->tabifyDockWidget(pOther, pDock);
  pOther->raise();
  Check("behind another tab");
  pDock->raise();
  Check("raised");
  pDock->setFloating(true);
  Check("floating");
  pDock->hide();
  Check("floating, hidden");
  pDock->show();
  pDock->setFloating(false);
  Check("docked again");
  m_pMain->addDockWidget(Qt::BottomDockWidgetArea, pDock);
  Check("bottom area");
  m_pMain->resize(m_pMain->width() - 100, m_pMain->height() - 80);
  Check("main window smaller");
  m_pMain->hide();
  Check("main window hidden");
  m_pMain->show();
  Check("main window shown");
  pDock->setParent(pContent);
  pDock->move(0, 0);
  pDock->show();
  Check("in a scroll area");
  Scroller.verticalScrollBar()->setValue(1500);
  Check("scrolled out of sight");
  Scroller.verticalScrollBar()->setValue(0);
  Check("scrolled back");
  m_pMain->addDockWidget(Qt::RightDockWidgetArea, pDock);
  pDock->show();
  Check("back in the main window");
  EXPECT_TRUE(Seen.count({true, false}));
  EXPECT_TRUE(Seen.count({false, false}));  // behind a tab: obscured, still open
  EXPECT_TRUE(Seen.count({false, true}));
}

class CodeProfileTraceTest : public CodeProfileWindowTest, public ::testing::WithParamInterface<PROFILE_TARGET> {};

TEST_P(CodeProfileTraceTest, FiguresEqualTheCountsOfTheRecordedTrace) {
  const PROFILE_TARGET& t = GetParam();
  CCodeProfileWindow* p = RunPastCall(t);
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  QAbstractItemModel* m = p->GetView()->model();
  U64 Listed = 0;
  int Checked = 0;
  for (int r = 0; r < m->rowCount(); ++r) {
    const QModelIndex Row = m->index(r, 0);
    CP_ITEM& Item = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Row));
    if (Item.Type != CPI_FUNCTION) continue;
    const U64 Expected = TraceCount(Item.Start, Item.GetEnd());
    EXPECT_EQ(Cell(Row, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(Expected, true)) << Item.Name.toStdString();
    EXPECT_EQ(Cell(Row, CPCOL_RUN_COUNT), TEXT_FormatUInt64(TraceCount(Item.Start, Item.Start + 1), true))
        << Item.Name.toStdString();
    Listed += Expected;
    ++Checked;
  }
  EXPECT_GE(Checked, 5);
  const QModelIndex Unaccounted = FindRow(p, QStringLiteral("[Unaccounted]"));
  EXPECT_EQ(Cell(Unaccounted, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(m_NumPCs - Listed, true));
  EXPECT_TRUE(p->GetStatusText().startsWith(QStringLiteral("Code Profile Instruction Count: ") +
                                            TEXT_FormatUInt64(m_NumPCs, true) + QStringLiteral(" in ")))
      << p->GetStatusText().toStdString();

  // The callee's lines and instructions, built when the view expands it.
  const QModelIndex Func = FindRow(p, QLatin1String(t.sCallee));
  ASSERT_TRUE(Func.isValid());
  p->ExpandItem(Func);
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount(Func) > 1; }));
  U64 LinesSum = 0;
  U64 Insts = 0;
  U64 Covered = 0;
  for (int r = 0; r < m->rowCount(Func); ++r) {
    const QModelIndex Line = m->index(r, 0, Func);
    p->ExpandItem(Line);
    U64 LineSum = 0;
    for (int k = 0; k < m->rowCount(Line); ++k) {
      const QModelIndex InstRow = m->index(k, 0, Line);
      CP_ITEM& Inst = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(InstRow));
      ASSERT_EQ(Inst.Type, CPI_INST);
      const U64 n = TraceCount(Inst.Start, Inst.Start + 1);
      EXPECT_EQ(Cell(InstRow, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(n, true));
      INST_INFO Info{};
      ASSERT_GE(CORE_GetInstInfoEx(Inst.Start, &Info), 0);
      // One row per instruction, as long as the instruction (2 or 4 bytes on both cores).
      EXPECT_EQ(Inst.Size, Info.Length) << std::hex << Inst.Start;
      Covered += IsCoveredByTrace(Inst.Start, Info.Flags) ? 1 : 0;
      ++Insts;
      LineSum += n;
    }
    EXPECT_EQ(Cell(Line, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(LineSum, true));
    LinesSum += LineSum;
  }
  EXPECT_EQ(Cell(Func, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(LinesSum, true));
  p->SetCurrentItem(Func);
  if (t.IsDemo) {
    Shot("code-profile-window", p);
    Shot("code-profile-main");
  } else {
    Shot("code-profile-rv32", p);
    Shot("code-profile-rv32-main");
  }
  const QString sCov = Cell(Func, CPCOL_INST_COVERAGE);
  EXPECT_TRUE(sCov.endsWith(QStringLiteral("(%1/%2)").arg(Covered).arg(Insts))) << sCov.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cores, CodeProfileTraceTest, ::testing::ValuesIn(kProfileTargets),
                         [](const ::testing::TestParamInfo<PROFILE_TARGET>& i) { return std::string(i.param.sName); });

// gdb-multiarch's stepi through the flow program on QEMU from the reset vector to main's
// endless loop (tests/data/mainwindow/gdb_trace.txt, written by record_gdb_trace.py): each
// pass's address, and whether it was a conditional instruction that executed or not.
struct GDB_PASS {
  U64 Addr;
  char Mark;  // '-' no condition, 'x' executed, 's' fetched and not executed
};
struct GDB_TRACE {
  U64 End = 0;
  std::vector<GDB_PASS> aPasses;
  std::map<U64, U64> Fetches, Skips;
  std::set<U64> Conditional;
  U64 Fetched(U64 a) const { return Fetches.count(a) ? Fetches.at(a) : 0; }
  U64 Skipped(U64 a) const { return Skips.count(a) ? Skips.at(a) : 0; }
  // Covered by the code profile's rule: a conditional instruction when it both executed
  // and was skipped, any other when it executed every time it was fetched.
  bool IsCovered(U64 a) const {
    const U64 f = Fetched(a), s = Skipped(a);
    return Conditional.count(a) ? (s > 0 && s < f) : (f > 0 && s == 0);
  }
  void Add(const GDB_PASS& p) {
    aPasses.push_back(p);
    Fetches[p.Addr]++;
    if (p.Mark == 's') Skips[p.Addr]++;
    if (p.Mark != '-') Conditional.insert(p.Addr);
  }
  // The passes from the first one at the address on.
  GDB_TRACE From(U64 Addr) const {
    GDB_TRACE g;
    g.End = End;
    auto First = std::find_if(aPasses.begin(), aPasses.end(), [&](const GDB_PASS& p) { return p.Addr == Addr; });
    for (auto it = First; it != aPasses.end(); ++it) g.Add(*it);
    return g;
  }
};

GDB_TRACE LoadGdbTrace(const char* sCore, const char* sOpt) {
  GDB_TRACE g;
  QFile File(TestSupport::DataDir() + QStringLiteral("/mainwindow/gdb_trace.txt"));
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) return g;
  bool IsOurs = false;
  for (const QString& sLine : QString::fromUtf8(File.readAll()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList a = sLine.split(' ');
    if (a[0] == QLatin1String("program")) {
      IsOurs = a.value(2) == QLatin1String(sCore) && a.value(3) == QLatin1String(sOpt);
    } else if (IsOurs && a[0] == QLatin1String("end")) {
      g.End = a.value(1).toULongLong(nullptr, 16);
    } else if (IsOurs && a.size() == 2) {
      g.Add({a[0].toULongLong(nullptr, 16), a[1].at(0).toLatin1()});
    }
  }
  return g;
}

// A build of the flow program: the core and the optimisation.
struct FLOW_BUILD {
  const char* sCore;
  const char* sOpt;
};
void PrintTo(const FLOW_BUILD& b, std::ostream* pOs) { *pOs << b.sCore << " " << b.sOpt; }

class CodeProfileGdbTraceTest : public CodeProfileWindowTest, public ::testing::WithParamInterface<FLOW_BUILD> {
protected:
  // The figures of a row and of every row below it against the gdb trace; the numbers of
  // the row's instructions, of those covered, of its lines and of those covered.
  struct COUNTS {
    U64 Fetches = 0, Insts = 0, Covered = 0, Lines = 0, CoveredLines = 0;
  };
  COUNTS CheckRow(CCodeProfileWindow* p, const GDB_TRACE& g, const QModelIndex& Row) {
    QAbstractItemModel* m = p->GetView()->model();
    CP_ITEM& Item = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Row));
    const std::string sWhat = Row.data().toString().toStdString();
    COUNTS c;
    if (Item.Type == CPI_INST) {
      const U64 a = Item.Start;
      c = {g.Fetched(a), 1, g.IsCovered(a) ? 1u : 0u, 0, 0};
      EXPECT_EQ(Cell(Row, CPCOL_RUN_COUNT).toStdString(), TEXT_FormatUInt64(g.Fetched(a) - g.Skipped(a), true).toStdString())
          << sWhat;
    } else {
      p->ExpandItem(Row);
      PumpUntil([&] { return m->rowCount(Row) > 0; }, 2000);
      EXPECT_GT(m->rowCount(Row), 0) << sWhat;
      for (int r = 0; r < m->rowCount(Row); ++r) {
        const COUNTS k = CheckRow(p, g, m->index(r, 0, Row));
        c.Fetches += k.Fetches;
        c.Insts += k.Insts;
        c.Covered += k.Covered;
        c.Lines += k.Lines;
        c.CoveredLines += k.CoveredLines;
      }
      if (Item.Type == CPI_LINE) {
        c.Lines = 1;
        c.CoveredLines = c.Covered == c.Insts ? 1 : 0;
      }
      const U64 First = Item.Type == CPI_LINE && !Item.Ranges.isEmpty() ? Item.Ranges.first().Start : Item.Start;
      EXPECT_EQ(Cell(Row, CPCOL_RUN_COUNT).toStdString(), TEXT_FormatUInt64(g.Fetched(First), true).toStdString()) << sWhat;
      EXPECT_TRUE(Cell(Row, CPCOL_INST_COVERAGE).endsWith(QStringLiteral("(%1/%2)").arg(c.Covered).arg(c.Insts)))
          << sWhat << ": " << Cell(Row, CPCOL_INST_COVERAGE).toStdString();
      if (c.Lines > 0) {
        EXPECT_TRUE(Cell(Row, CPCOL_SRC_COVERAGE).endsWith(QStringLiteral("(%1/%2)").arg(c.CoveredLines).arg(c.Lines)))
            << sWhat << ": " << Cell(Row, CPCOL_SRC_COVERAGE).toStdString();
      }
    }
    EXPECT_EQ(Cell(Row, CPCOL_FETCH_COUNT).toStdString(), TEXT_FormatUInt64(c.Fetches, true).toStdString()) << sWhat;
    return c;
  }
};

// The flow program (IT blocks, conditional branches, CBZ and CBNZ on the Cortex-M3;
// conditional branches on RV32) runs on the emulated core from its entry to main, where the start halts, and on to its endless loop: the
// Instruction Trace window shows every instruction that gdb's stepi passes on QEMU from
// main on, in the same order, the first one after the halt included; the Code Profile's
// fetch count, run count and coverage of every instruction, line and function are those
// of that trace, where a conditional instruction whose condition failed was fetched and
// skipped.
TEST_P(CodeProfileGdbTraceTest, TraceAndFiguresEqualThoseOfGdbStepi) {
  const FLOW_BUILD& b = GetParam();
  const GDB_TRACE g = LoadGdbTrace(b.sCore, b.sOpt);
  ASSERT_GT(g.aPasses.size(), 500u);
  ASSERT_FALSE(g.Skips.empty());
  const bool IsArm = QLatin1String(b.sCore) == QLatin1String("cm3");
  PROFILE_TARGET t{"flow",   false, "flow", b.sCore, IsArm ? "LM3S6965" : "FE310-G000", IsArm ? VEZOVUZE_TIF_SWD : VEZOVUZE_TIF_JTAG,
                   "",       "",    {},     b.sOpt};
  ASSERT_TRUE(OpenProject(WritePlainProject(t)));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);  // the trace buffer
  Action("actionWindowShowInstTrace")->trigger();
  auto* pTrace = qobject_cast<CInstrTraceWindow*>(m_pMain->FindWindowByName(QStringLiteral("Instruction Trace"), false));
  ASSERT_NE(pTrace, nullptr);
  CCodeProfileWindow* p = ShowWindow();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(SelectDevice(t) && StartSession());
  Settle();
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Main = pDevice->GetPC();  // where the start stops
  {
    ELFWRAP_LOCK();
    ASSERT_EQ(Main, ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("main"))).Start);
  }
  // Breakpoints where the core stands, as a user sets one at main (the run leaves it first),
  // and at the end; then Continue.
  Type(QStringLiteral("Break.Set (0x%1);").arg(Main, 0, 16));
  Type(QStringLiteral("Break.Set (0x%1);").arg(g.End, 0, 16));
  Settle();
  ACTION_Perform(ID_DEBUG_CONTINUE);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetPC() == g.End && pDevice->IsHaltedPublished(); }));
  // The window shows the trace of this halt: the current instruction, then the run from
  // main's first instruction on, newest first.
  ASSERT_TRUE(PumpUntil([&] {
    return pTrace->GetEntryCount() > 1 && ITRACE_GetNumPCs() + 1 == static_cast<U64>(pTrace->GetEntryCount()) &&
           pTrace->GetBlocks()[0].PCs[0] == g.End;
  }));
  std::vector<U64> aTraced, aExpected;
  for (U64 i = ITRACE_GetNumPCs(); i-- > 0;) aTraced.push_back(ITRACE_GetPC(i));
  auto First = std::find_if(g.aPasses.begin(), g.aPasses.end(), [&](const GDB_PASS& Pass) { return Pass.Addr == Main; });
  for (auto it = First; it != g.aPasses.end(); ++it) aExpected.push_back(it->Addr);
  ASSERT_FALSE(aTraced.empty());
  EXPECT_EQ(aTraced.front(), Main);
  EXPECT_EQ(aTraced.size(), aExpected.size());
  EXPECT_EQ(aTraced, aExpected);
  ASSERT_TRUE(PumpUntil([&] { return ANALYSIS_GetTotalFetchCount() == g.aPasses.size() && !p->GetWorkTimer()->isActive(); }))
      << ANALYSIS_GetTotalFetchCount() << " counted, " << g.aPasses.size() << " passed";

  // The functions' figures as shown before and after their lines and instructions are built.
  QAbstractItemModel* m = p->GetView()->model();
  std::vector<std::pair<QPersistentModelIndex, QStringList>> aFuncs;
  for (int r = 0; r < m->rowCount(); ++r) {
    const QModelIndex Row = m->index(r, 0);
    if (CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Row)).Type != CPI_FUNCTION) continue;
    QStringList aCells;
    for (int c = CPCOL_SRC_COVERAGE; c <= CPCOL_FETCH_COUNT; ++c) aCells << Cell(Row, c);
    aFuncs.push_back({Row, aCells});
  }
  EXPECT_GE(aFuncs.size(), 10u);
  for (const auto& [Row, aBefore] : aFuncs) {
    CheckRow(p, g, Row);
    QStringList aAfter;
    for (int c = CPCOL_SRC_COVERAGE; c <= CPCOL_FETCH_COUNT; ++c) aAfter << Cell(Row, c);
    EXPECT_EQ(aBefore.join(" | ").toStdString(), aAfter.join(" | ").toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, CodeProfileGdbTraceTest,
                         ::testing::Values(FLOW_BUILD{"cm3", "O0"}, FLOW_BUILD{"cm3", "O2"}, FLOW_BUILD{"rv32", "O0"},
                                           FLOW_BUILD{"rv32", "O2"}),
                         [](const ::testing::TestParamInfo<FLOW_BUILD>& i) {
                           return std::string(i.param.sCore) + "_" + i.param.sOpt;
                         });

// The flow program's -O2 build on the Cortex-M3 runs from main to its endless loop with the
// Code Profile window reading the probe's counts. Clamp's second line (a compare, an IT
// block and a return, longer than 4 bytes) ran its conditional move both ways: with the
// execution counters shown in the source window, its side-bar band has the good coverage
// colour, as every instruction of it is covered.
TEST_F(CodeProfileWindowTest, ALineWhoseConditionalCodeRanBothWaysHasTheGoodColourInTheSideBar) {
  const GDB_TRACE g = LoadGdbTrace("cm3", "O2");
  ASSERT_GT(g.aPasses.size(), 500u);
  const PROFILE_TARGET t{"flow", false, "flow", "cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "", "", {}, "O2"};
  ASSERT_TRUE(OpenProject(WritePlainProject(t, true)));
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);  // the trace buffer
  CCodeProfileWindow* p = ShowWindow();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(StartSession());
  Settle();
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->RunToAsync(g.End);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetPC() == g.End && pDevice->IsHaltedPublished(); }));
  ASSERT_TRUE(PumpUntil([&] { return ANALYSIS_GetTotalFetchCount() == g.aPasses.size() && !p->GetWorkTimer()->isActive(); }))
      << ANALYSIS_GetTotalFetchCount() << " counted, " << g.aPasses.size() << " passed";

  // The line in the source window, with the execution counters switched on there.
  QFile Source(TestSupport::DataDir() + QStringLiteral("/../programs/flow.c"));
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList aLines = QString::fromUtf8(Source.readAll()).split(QLatin1Char('\n'));
  const int Line = static_cast<int>(aLines.indexOf(QStringLiteral("  if (v > hi) return hi;"))) + 1;
  ASSERT_GT(Line, 0);
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  ASSERT_TRUE(PumpUntil([&] { return pSource->GetActiveFile().sFileName == QStringLiteral("flow.c"); }));
  QAction* pCounters = pSource->GetAction(QStringLiteral("actionSrcShowCodeProfile"));
  ASSERT_NE(pCounters, nullptr);
  if (!pCounters->isChecked()) pCounters->trigger();
  ASSERT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC]), 1u);
  CSourceEditor* pEditor = pSource->GetEditor();
  const int Row = pEditor->GetTextPos(CSrcLoc{pEditor->GetShownFileNo(), static_cast<U32>(Line), 0, 0}).y();
  pEditor->EnsureRowVisible(Row, 3);
  CSideBar* pBar = pSource->GetSideBar();
  const int BarRow = Row - pEditor->GetVScrollBar()->value();
  ASSERT_TRUE(PumpUntil([&] { return pBar->RowAddrRanges.contains(BarRow) && pBar->ShowExecCounters; }));
  const SIDEBAR_ADDR_RANGE Range = pBar->RowAddrRanges.value(BarRow);
  ASSERT_GT(Range.Size, 4u);
  // Every instruction of the line ran; a conditional one ran and was skipped.
  int PartlyRun = 0;
  for (U64 a = Range.Addr; a < Range.Addr + Range.Size;) {
    INST_INFO Info{};
    ASSERT_GE(CORE_GetInstInfoEx(a, &Info), 0);
    const EXEC_STATES State = ANALYSIS_GetExecState(a);
    EXPECT_TRUE(ANALYSIS_IsInstCovered(a) || (!(Info.Flags & INST_FLAG_CONDITIONAL) && State != EXEC_STATE_NOT_FETCHED))
        << std::hex << a;
    PartlyRun += (Info.Flags & INST_FLAG_CONDITIONAL) && State == EXEC_STATE_PARTLY_EXECUTED ? 1 : 0;
    a += Info.Length ? Info.Length : 2;
  }
  ASSERT_GT(PartlyRun, 0);
  const QImage Image = pBar->grab().toImage();
  const QColor Band = Image.pixelColor(Image.width() - 1, BarRow * pBar->RowHeight + pBar->RowHeight / 2);
  EXPECT_EQ(Band.name().toStdString(), GUI_GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR).name().toStdString());
  EXPECT_EQ(ANALYSIS_GetRangeCoverage(Range.Addr, Range.Addr + Range.Size), COVERAGE_FULL);
}

// The window is open before the project is: a project that chooses the target and then
// opens the flow program, Debug.Start to main, the counters reset there from the context
// menu and Debug.RunTo main's endless loop. Every function's Inst. Coverage counts the
// instructions objdump lists in it and those of them that gdb's stepi trace on QEMU covers
// from main on, as does the Source Files window's #Insts of flow.c. Then the -O0 build is
// opened in the same window and run the same way.
TEST_F(CodeProfileWindowTest, WindowOpenBeforeTheSessionCountsTheInstructionsOfEachProgram) {
  CCodeProfileWindow* p = ShowWindow();
  ASSERT_NE(p, nullptr);
  CDevice* pDevice = CDevice::GetInstance();
  QAbstractItemModel* m = p->GetView()->model();
  for (const char* sOpt : {"O2", "O0"}) {
    SCOPED_TRACE(sOpt);
    const PROFILE_TARGET t{"flow", false, "flow", "cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "", "", {}, sOpt};
    if (QLatin1String(sOpt) == QLatin1String("O2")) {
      ASSERT_TRUE(OpenProject(WritePlainProject(t, true)));
      ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
      SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);  // the trace buffer
    } else {
      ACTION_Perform(ID_DEBUG_STOP);
      ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsConnected(); }));
      Type(QStringLiteral("File.Open (\"%1\");").arg(ProgramOf(t)));
      m_pMain->GetConsoleWindow()->Clear();
    }
    ASSERT_TRUE(StartSession());
    U64 Main = 0;
    {
      ELFWRAP_LOCK();
      Main = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("main"))).Start;
    }
    ASSERT_EQ(pDevice->GetPC(), Main);
    const GDB_TRACE g = LoadGdbTrace("cm3", sOpt).From(Main);
    ASSERT_GT(g.aPasses.size(), 500u);
    Settle();
    QString sBox;
    AnswerNextBox(QDialogButtonBox::Yes, &sBox);
    ContextMenu(p, FindRow(p, QStringLiteral("main")), QStringLiteral("Reset Execution Counters"));
    ASSERT_TRUE(PumpUntil([&] { return ANALYSIS_GetTotalFetchCount() == 0; }));
    EXPECT_TRUE(sBox.contains(QStringLiteral("Reset Execution Counters and Profiling Data?")));
    Type(QStringLiteral("Debug.RunTo (0x%1);").arg(g.End, 0, 16));
    ASSERT_TRUE(PumpUntil([&] { return pDevice->GetPC() == g.End && pDevice->IsHaltedPublished(); }));
    ASSERT_TRUE(PumpUntil([&] { return ANALYSIS_GetTotalFetchCount() == g.aPasses.size() && !p->GetWorkTimer()->isActive(); }))
        << ANALYSIS_GetTotalFetchCount() << " counted, " << g.aPasses.size() << " passed";
    // The instructions objdump lists in a range (not its data: .word, .short) and those covered.
    const std::map<U64, OBJDUMP_ITEM> Listing = RunObjdump(QStringLiteral("arm-none-eabi-objdump"), ProgramOf(t));
    U64 Insts = 0, Covered = 0;
    const auto CountInsts = [&](U64 Start, U64 End) {
      for (auto it = Listing.lower_bound(Start); it != Listing.end() && it->first < End; ++it) {
        if (it->second.Mnemonic.startsWith(QLatin1Char('.'))) continue;
        ++Insts;
        Covered += g.IsCovered(it->first) ? 1 : 0;
      }
    };
    int Checked = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
      const QModelIndex Row = m->index(r, 0);
      CP_ITEM& Item = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Row));
      if (Item.Type != CPI_FUNCTION) continue;
      Insts = Covered = 0;
      CountInsts(Item.Start, Item.GetEnd());
      const QString sCell = Cell(Row, CPCOL_INST_COVERAGE);
      EXPECT_EQ(sCell.mid(sCell.lastIndexOf(QLatin1Char('('))).toStdString(),
                QStringLiteral("(%1/%2)").arg(Covered).arg(Insts).toStdString())
          << Item.Name.toStdString() << ": " << sCell.toStdString();
      ++Checked;
    }
    EXPECT_GE(Checked, 30);
    Insts = 0;
    {
      ELFWRAP_LOCK();
      for (const CAddrRange& r : ELFWRAP_GetSrcFileAddrRanges(ELFWRAP_GetFuncSrcLoc(FindFunc(QStringLiteral("main"))).File)) {
        CountInsts(r.Start, r.End());
      }
    }
    auto* pFiles = Window<CModelViewWindow>("Source Files");
    ASSERT_NE(pFiles, nullptr);
    QAbstractItemModel* f = pFiles->GetView()->model();
    QString sInsts;
    for (int r = 0; r < f->rowCount(); ++r) {
      if (f->index(r, 0).data().toString() == QLatin1String("flow.c")) sInsts = f->index(r, 3).data().toString();
    }
    EXPECT_EQ(sInsts.toStdString(), TEXT_FormatUInt64(Insts, true).toStdString());
  }
}

TEST_F(CodeProfileWindowTest, FilterCommandsChangeTheFiguresAndEcho) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QModelIndex Main = FindRow(p, QStringLiteral("main"));
  ASSERT_TRUE(Main.isValid());
  EXPECT_FALSE(Cell(Main, CPCOL_LOAD).isEmpty());
  const QString sTotal = Cell(Main, CPCOL_FETCH_COUNT);
  // Unchecking main's Load box performs Profile.Exclude, echoed in the console.
  QAbstractItemModel* m = p->GetView()->model();
  ASSERT_TRUE(m->setData(Main.sibling(Main.row(), CPCOL_LOAD), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_TRUE(ConsoleLines().join('\n').contains(QStringLiteral("Profile.Exclude (\"main\")")))
      << ConsoleText().toStdString();
  EXPECT_EQ(Cell(Main, CPCOL_LOAD), QString());  // no load while excluded
  EXPECT_EQ(Cell(Main, CPCOL_FETCH_COUNT), sTotal);  // the unfiltered figure stays
  EXPECT_EQ(Main.sibling(Main.row(), CPCOL_LOAD).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(p->GetFilterHistory().size(), 1);
  Type(QStringLiteral("Profile.Include main"));
  Settle();
  EXPECT_FALSE(Cell(Main, CPCOL_LOAD).isEmpty());

  // Everything excluded from coverage, then Stats_Init's box checked again: only it counts.
  Type(QStringLiteral("Coverage.Exclude *"));
  Settle();
  const QModelIndex Init = FindRow(p, QStringLiteral("Stats_Init"));
  EXPECT_EQ(Cell(Init, CPCOL_INST_COVERAGE), QString());
  ASSERT_TRUE(m->setData(Init.sibling(Init.row(), CPCOL_INST_COVERAGE), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(ConsoleLines().join('\n').contains(QStringLiteral("Coverage.Include (\"Stats_Init\")")))
      << ConsoleText().toStdString();
  EXPECT_EQ(Cell(Main, CPCOL_INST_COVERAGE), QString());
  EXPECT_FALSE(Cell(Init, CPCOL_INST_COVERAGE).isEmpty());
  CCodeProfileDataModel* pModel = p->GetCodeProfileModel();
  EXPECT_EQ(pModel->GetRoot().Stats[1].InstCount,
            CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Init)).Stats[1].InstCount);
  EXPECT_EQ(p->GetFilterHistory().size(), 4);
}

// Profile.Export typed with items checks exactly those in the export dialog's selection
// and writes their rows with the window's figures; names are compared as texts.
TEST_F(CodeProfileWindowTest, ProfileExportWithItemsWritesExactlyThoseFunctions) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QString sPath = m_Dir.filePath(QStringLiteral("report.txt"));
  Type(QStringLiteral("Profile.Export (\"%1\", 0, \"main,Stats_Init\")").arg(sPath));
  Settle();
  CCodeProfileExportDialog* pDialog = p->findChild<CCodeProfileExportDialog*>();
  ASSERT_NE(pDialog, nullptr);
  QStringList Names = pDialog->GetSelectedItemNames();
  Names.sort();
  EXPECT_EQ(Names, (QStringList{"Stats_Init", "main"}));
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << ConsoleText().toStdString();
  const QString sReport = QString::fromLatin1(File.readAll());
  QStringList Rows;
  for (const QString& sLine : sReport.split(QLatin1Char('\n'))) {
    if (sLine.startsWith(QStringLiteral("  ")) && !sLine.startsWith(QStringLiteral("  Total"))) {
      Rows << sLine.section(QLatin1Char('|'), 0, 0).trimmed();
    }
  }
  // Each function once in each table.
  Rows.sort();
  EXPECT_EQ(Rows, (QStringList{"Stats_Init", "Stats_Init", "main", "main"})) << sReport.toStdString();
  // The profile table's fetch count of main is the window's.
  const QModelIndex Main = FindRow(p, QStringLiteral("main"));
  CP_ITEM& MainItem = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Main));
  EXPECT_TRUE(sReport.contains(CPEXPORT_FormatProfileRow(CPEXPORT_GetProfileWidths(), QStringLiteral("main"),
                                                         CPEXPORT_FIGURES{0, 0, MainItem.Stats[1].FetchCount, 0, 0, 0,
                                                                          MainItem.Stats[1].RunCount})))
      << sReport.toStdString();

  // Names are compared as texts: "MAIN" names no item, which is reported, and the report
  // stays as it was; so does a format of the CSV export that does not exist.
  File.close();
  const QString sOut = TypeInConsole(QStringLiteral("Profile.Export (\"%1\", 0, \"main,MAIN\")").arg(sPath));
  EXPECT_TRUE(sOut.contains(QStringLiteral("Invalid parameter: MAIN"))) << sOut.toStdString();
  EXPECT_EQ(ACTION_GetResult(ACTION_FindIdByCommandName(QStringLiteral("Profile.Export"))), -1);
  const QString sCsvOut = TypeInConsole(QStringLiteral("Profile.ExportCSV (\"%1\", 12345, 0, \"\")").arg(sPath));
  EXPECT_TRUE(sCsvOut.contains(QStringLiteral("Invalid parameter: 12345"))) << sCsvOut.toStdString();
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromLatin1(File.readAll()), sReport);
}

// File > Export > Code Profile opens the dialog; OK with CSV and source lines performs
// Profile.ExportCSV, whose table reads back with one row per line and the line's text.
TEST_F(CodeProfileWindowTest, ExportDialogFromTheFileMenuWritesTheLinesCsv) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QString sPath = m_Dir.filePath(QStringLiteral("lines.csv"));
  bool IsDone = false;
  QString sProposed;
  GuiTest::OnModal<CCodeProfileExportDialog>([&](CCodeProfileExportDialog* pDialog) {
    sProposed = pDialog->findChild<QLineEdit*>(QStringLiteral("editBoxFile"))->text();
    pDialog->findChild<QRadioButton*>(QStringLiteral("radioButtonFormatCSV"))->setChecked(true);
    pDialog->findChild<QRadioButton*>(QStringLiteral("radioButtonCSVLines"))->setChecked(true);
    pDialog->findChild<QLineEdit*>(QStringLiteral("editBoxFile"))->setText(sPath);
    pDialog->findChild<QRadioButton*>(QStringLiteral("radioButtonSelectedFuncs"))->setChecked(true);
    pDialog->SelectAll();
    Shot("code-profile-export-dialog", pDialog);
    pDialog->findChild<QRadioButton*>(QStringLiteral("radioButtonApplication"))->setChecked(true);
    pDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->setEnabled(true);
    pDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    IsDone = true;
  });
  m_pMain->UpdateActions();
  ASSERT_TRUE(Action("actionFileExportCodeProfile")->isEnabled());
  Action("actionFileExportCodeProfile")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return IsDone; }));
  Settle();
  EXPECT_TRUE(sProposed.endsWith(QStringLiteral("/Tavro_CP_") + TEXT_FormatDateYYMMDD(QDate::currentDate()) +
                                 QStringLiteral(".txt")))
      << sProposed.toStdString();
  EXPECT_TRUE(ConsoleText().contains(QStringLiteral("Profile.ExportCSV (\"%1\", CSV_LINES, 0, \"\")").arg(sPath)))
      << ConsoleText().toStdString();
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QList<QStringList> Rows = TestSupport::ReadCsv(QString::fromLatin1(File.readAll()));
  ASSERT_GT(Rows.size(), 10);
  EXPECT_EQ(Rows[0], CPEXPORT_GetColumnTitles(CSV_LINES));
  const QString sMainFile = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(FindRow(p, QStringLiteral("main"))))
                                .SrcLoc.GetFilePath();
  ASSERT_FALSE(sMainFile.isEmpty());
  const QStringList Source = QString::fromUtf8(FILE_ReadBytes(sMainFile, 0)).split(QLatin1Char('\n'));
  int NumMainLines = 0;
  for (qsizetype i = 1; i < Rows.size(); ++i) {
    ASSERT_EQ(Rows[i].size(), 8) << Rows[i].join('|').toStdString();
    if (Rows[i][0] != FILE_GetFileName(sMainFile)) continue;
    const int Line = Rows[i][1].toInt();
    ASSERT_GT(Line, 0);
    EXPECT_EQ(Rows[i][2], QString(Source.value(Line - 1)).remove(QLatin1Char('\r')));
    EXPECT_EQ(Rows[i][7].toULongLong(), Rows[i][5].toULongLong() - Rows[i][6].toULongLong());
    ++NumMainLines;
  }
  EXPECT_GT(NumMainLines, 3);
}

// A write that cannot be made keeps the old file and says why in the console; the
// command gives -1.
TEST_F(CodeProfileWindowTest, FailedExportKeepsTheOldFileAndSaysWhy) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  // A name the file system takes whose temporary twin is too long.
  const QString sPath = m_Dir.filePath(QString(250, QLatin1Char('c')));
  {
    QFile Old(sPath);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("old table\n");
  }
  for (const QString& sTarget : {sPath, m_Dir.path()}) {
    const QString sOut = TypeInConsole(QStringLiteral("Profile.ExportCSV (\"%1\", CSV_INSTS, 0, \"\")").arg(sTarget));
    EXPECT_TRUE(ConsoleLines().join('\n').contains(QStringLiteral("Cannot export code profile data: invalid file path")))
        << sOut.toStdString();
    EXPECT_EQ(ACTION_GetResult(231), -1);
  }
  QFile Old(sPath);
  ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
  EXPECT_EQ(Old.readAll(), QByteArray("old table\n"));
}

// The filter dialog: in show mode with no filters its texts say so; Coverage.Exclude
// without an argument asks for a pattern (the current item's text proposed) and performs
// the command of each checked statistic; Show Filters then lists the commands and the
// excluded items of each statistic.
TEST_F(CodeProfileWindowTest, FilterDialogAsksForPatternsAndShowsTheFilters) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  struct SHOWN {
    QString Title, History, Cov, Load;
    QStringList Buttons;
  } Shown;
  auto ReadShowDialog = [&Shown](CCodeProfileFilterDialog* d) {
    Shown.Title = d->windowTitle();
    Shown.History = d->findChild<QPlainTextEdit*>(QStringLiteral("textEditFilterHistory"))->toPlainText();
    auto Rows = [d](const char* sTree) {
      QAbstractItemModel* m = d->findChild<QTreeView*>(QLatin1String(sTree))->model();
      QStringList a;
      for (int r = 0; r < m->rowCount(); ++r) a << m->index(r, 0).data().toString();
      return a.join('|');
    };
    Shown.Cov = Rows("treeViewCovFilters");
    Shown.Load = Rows("treeViewLoadFilters");
    for (QAbstractButton* b : d->findChild<QDialogButtonBox*>()->buttons()) Shown.Buttons << b->text();
    d->reject();
  };
  QAction* pShow = p->findChild<QAction*>(QStringLiteral("actionCPShowFilters"));
  ASSERT_NE(pShow, nullptr);
  GuiTest::OnModal<CCodeProfileFilterDialog>(ReadShowDialog);
  pShow->trigger();
  EXPECT_EQ(Shown.Title, QStringLiteral("Code Profile Filters"));
  EXPECT_EQ(Shown.History, QStringLiteral("No filter commands executed"));
  EXPECT_EQ(Shown.Cov, QStringLiteral("No filters set"));
  EXPECT_EQ(Shown.Load, QStringLiteral("No filters set"));
  EXPECT_EQ(Shown.Buttons, QStringList{QStringLiteral("Close")});

  // Coverage.Exclude without a pattern: the exclude dialog, only coverage checked.
  QString sTitle, sProposed;
  GuiTest::OnModal<CCodeProfileFilterDialog>([&](CCodeProfileFilterDialog* d) {
    sTitle = d->windowTitle();
    sProposed = d->findChild<QLineEdit*>(QStringLiteral("editBoxFilter"))->text();
    d->findChild<QLineEdit*>(QStringLiteral("editBoxFilter"))->setText(QStringLiteral("Stats_Init"));
    d->findChild<QCheckBox*>(QStringLiteral("checkBoxLoad"))->setChecked(false);
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  p->SetCurrentItem(FindRow(p, QStringLiteral("main")));
  Type(QStringLiteral("Coverage.Exclude"));
  Settle();
  EXPECT_EQ(sTitle, QStringLiteral("Exclude Items"));
  EXPECT_EQ(sProposed, QStringLiteral("main"));
  const QString sLines = ConsoleLines().join('\n');
  EXPECT_TRUE(sLines.contains(QStringLiteral("Coverage.Exclude (\"Stats_Init\")"))) << sLines.toStdString();
  EXPECT_FALSE(sLines.contains(QStringLiteral("Profile.Exclude"))) << sLines.toStdString();
  Type(QStringLiteral("Profile.Exclude main"));
  Settle();

  GuiTest::OnModal<CCodeProfileFilterDialog>([&](CCodeProfileFilterDialog* d) {
    Shot("code-profile-filters", d);
    ReadShowDialog(d);
  });
  pShow->trigger();
  EXPECT_EQ(Shown.History, QStringLiteral("Coverage.Exclude (\"Stats_Init\");\nProfile.Exclude (\"main\");"));
  EXPECT_EQ(Shown.Cov, QStringLiteral("Stats_Init"));
  EXPECT_EQ(Shown.Load, QStringLiteral("main"));
}

// Coverage.ExcludeNOPs excludes each NOP instruction of the profile by its address and
// logs how many.
TEST_F(CodeProfileWindowTest, ExcludeNopsLogsTheNumberOfFilteredInstructions) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  Type(QStringLiteral("Coverage.ExcludeNOPs"));
  const QString sLines = ConsoleLines().join('\n');
  static const QRegularExpression s_Line(
      QStringLiteral("Coverage.ExcludeNOPs ?\\(\\): filtered (\\d+) NOP instructions from the code coverage statistic"));
  const QRegularExpressionMatch m = s_Line.match(sLines);
  ASSERT_TRUE(m.hasMatch()) << sLines.toStdString();
  const int n = m.captured(1).toInt();
  ASSERT_GT(n, 0);
  ASSERT_EQ(p->GetFilterHistory().size(), n);
  static const QRegularExpression s_Exclude(QStringLiteral("Coverage.Exclude \\(\"(?:0x)?([0-9A-Fa-f]+)\"\\);"));
  for (const QString& sCommand : p->GetFilterHistory()) {
    const QRegularExpressionMatch e = s_Exclude.match(sCommand);
    ASSERT_TRUE(e.hasMatch()) << sCommand.toStdString();
    INST_INFO Info{};
    ASSERT_GE(CORE_GetInstInfoEx(e.captured(1).toULongLong(nullptr, 16), &Info), 0);
    EXPECT_TRUE(Info.Flags & INST_FLAG_NOP) << sCommand.toStdString();
  }
}


// The context menu of a function and of a file; Group By Files chosen from it lists the
// source files, each with the fetch and run counts of its functions in the recorded
// trace, and chosen again the functions.
TEST_F(CodeProfileWindowTest, ContextMenuGroupsTheFunctionsByFile) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QStringList aFuncMenu = ContextMenu(p, FindRow(p, QStringLiteral("main")));
  const QString sShowSource = ACTION_GetQAction(ShowCommandIds::ID_SHOW_SOURCE)->text().remove('&');
  const QString sShowDasm = ACTION_GetQAction(ShowCommandIds::ID_SHOW_DISASSEMBLY)->text().remove('&');
  EXPECT_EQ(aFuncMenu.join('|'), (QStringList{sShowSource, sShowDasm, "-", "Exclude from Load & Code Coverage",
                                    "Excluded From Code Coverage", "Excluded From Load", "-",
                                    "Exclude All NOP Instructions", "Exclude...", "Include...", "Remove All Filters",
                                    "Show Filters...", "-", "Expand All", "-",
                                    "Reset Execution Counters", "-", "Execution Counters in Source",
                                    "Execution Counters in Disassembly", "Group By Files", "Sort Respects Filters",
                                    "Parent-Relative Load", "Filter Bar", "-", "Export..."}.join('|')));
  EXPECT_EQ(p->GetCurrentItem().Name, QStringLiteral("main"));

  ContextMenu(p, FindRow(p, QStringLiteral("main")), QStringLiteral("Group By Files"));
  ASSERT_TRUE(p->findChild<QAction*>(QStringLiteral("actionCPGroupBySrcFile"))->isChecked());
  ELFWRAP_LOCK();
  QStringList aExpected;
  U64 Listed = 0;
  for (U32 Id : ELFWRAP_GetSrcFileIds()) {
    const QList<ELF_SYM_HANDLE> aFuncs = ELFWRAP_GetSrcFileFuncs(Id);
    if (aFuncs.isEmpty()) continue;
    const QString sName = FILE_GetFileName(ELFWRAP_GetSrcFilePath(Id));
    aExpected << sName;
    const QModelIndex File = FindRow(p, sName);
    ASSERT_TRUE(File.isValid()) << sName.toStdString() << ": " << TopRows(p).join('|').toStdString();
    U64 Fetches = 0, Runs = 0;
    QStringList aNames;
    for (ELF_SYM_HANDLE h : aFuncs) {
      const CAddrRange r = ELFWRAP_GetSymAddrRange(h);
      Fetches += TraceCount(r.Start, r.End());
      Runs += TraceCount(r.Start, r.Start + 1);
      aNames << ELFWRAP_GetSymName(h, 0);
    }
    EXPECT_EQ(Cell(File, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(Fetches, true)) << sName.toStdString();
    EXPECT_EQ(Cell(File, CPCOL_RUN_COUNT), TEXT_FormatUInt64(Runs, true)) << sName.toStdString();
    QStringList aRows;
    QAbstractItemModel* m = p->GetView()->model();
    for (int r = 0; r < m->rowCount(File); ++r) aRows << m->index(r, 0, File).data().toString();
    aRows.sort();
    aNames.sort();
    EXPECT_EQ(aRows, aNames) << sName.toStdString();
    Listed += Fetches;
  }
  aExpected.sort();
  QStringList aTop = TopRows(p);
  aTop.removeAll(QStringLiteral("[Unaccounted]"));
  aTop.removeAll(QStringLiteral("[NoSource]"));
  aTop.sort();
  EXPECT_EQ(aTop, aExpected);
  EXPECT_EQ(Cell(FindRow(p, QStringLiteral("[Unaccounted]")), CPCOL_FETCH_COUNT),
            TEXT_FormatUInt64(m_NumPCs - Listed, true));
  // A file's menu opens the file instead of showing source or disassembly.
  const QStringList aFileMenu = ContextMenu(p, FindRow(p, QStringLiteral("main.c")));
  ASSERT_FALSE(aFileMenu.isEmpty());
  EXPECT_EQ(aFileMenu.first(), QStringLiteral("Open File"));
  EXPECT_FALSE(aFileMenu.contains(sShowDasm));

  ContextMenu(p, FindRow(p, QStringLiteral("main.c")), QStringLiteral("Group By Files"));
  EXPECT_TRUE(FindRow(p, QStringLiteral("main")).isValid()) << TopRows(p).join('|').toStdString();
  EXPECT_FALSE(FindRow(p, QStringLiteral("main.c")).isValid());
}

// Grouped by files, the [NoSource] group follows the source files even when every function
// of the program has its source: in the window, in the export dialog's tree and as a title
// row of both tables of the text report.
TEST_F(CodeProfileWindowTest, GroupedByFilesTheNoSourceGroupIsListedEvenEmpty) {
  ASSERT_TRUE(OpenProject(WriteProject(DemoProgram())));
  CCodeProfileWindow* p = ShowWindow();
  ASSERT_NE(p, nullptr);
  {
    ELFWRAP_LOCK();
    ASSERT_TRUE(ELFWRAP_GetFuncsWithoutSrcFile().isEmpty());  // the case this test is about
  }
  p->findChild<QAction*>(QStringLiteral("actionCPGroupBySrcFile"))->trigger();
  Settle();
  ASSERT_TRUE(FindRow(p, QStringLiteral("main.c")).isValid()) << TopRows(p).join('|').toStdString();
  const QModelIndex NoSource = FindRow(p, QStringLiteral("[NoSource]"));
  ASSERT_TRUE(NoSource.isValid()) << TopRows(p).join('|').toStdString();
  EXPECT_EQ(p->GetView()->model()->rowCount(NoSource), 0);

  const QString sPath = m_Dir.filePath(QStringLiteral("grouped.txt"));
  Type(QStringLiteral("Profile.Export (\"%1\", 0, \"\")").arg(sPath));
  Settle();
  QStringList aTree;
  CCodeProfileExportDialog* pDialog = p->findChild<CCodeProfileExportDialog*>();
  ASSERT_NE(pDialog, nullptr);
  QAbstractItemModel* m = pDialog->GetTreeView()->model();
  for (int r = 0; r < m->rowCount(); ++r) aTree << m->index(r, 0).data().toString();
  EXPECT_TRUE(aTree.contains(QStringLiteral("[NoSource]"))) << aTree.join('|').toStdString();
  QFile File(sPath);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << ConsoleText().toStdString();
  const QStringList aTitles = QString::fromLatin1(File.readAll()).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\[NoSource\\] +\\|")));
  EXPECT_EQ(aTitles.size(), 2);
}

// Parent-Relative Load chosen from the context menu: a line's load becomes its share of
// its function's fetches instead of the whole trace's.
TEST_F(CodeProfileWindowTest, ParentRelativeLoadFromTheContextMenu) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QModelIndex Main = FindRow(p, QStringLiteral("main"));
  ASSERT_TRUE(Main.isValid());
  CP_ITEM& MainItem = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Main));
  const U64 MainFetches = TraceCount(MainItem.Start, MainItem.GetEnd());
  p->ExpandItem(Main);
  QAbstractItemModel* m = p->GetView()->model();
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount(Main) > 1; }));
  auto CheckLoads = [&](bool IsRelative) {
    EXPECT_EQ(Cell(Main, CPCOL_LOAD), Load(MainFetches, m_NumPCs));
    int Fetched = 0;
    for (int r = 0; r < m->rowCount(Main); ++r) {
      const QModelIndex Line = m->index(r, 0, Main);
      const U64 n = TraceCount(CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Line)).Ranges);
      if (n == 0) continue;
      ++Fetched;
      EXPECT_EQ(Cell(Line, CPCOL_LOAD), Load(n, IsRelative ? MainFetches : m_NumPCs)) << Cell(Line, 0).toStdString();
    }
    EXPECT_GT(Fetched, 2);
  };
  CheckLoads(false);
  ContextMenu(p, Main, QStringLiteral("Parent-Relative Load"));
  ASSERT_TRUE(p->findChild<QAction*>(QStringLiteral("actionCPParentRelativeLoad"))->isChecked());
  CheckLoads(true);
  ContextMenu(p, Main, QStringLiteral("Parent-Relative Load"));
  CheckLoads(false);
}

// The exclusion entries of the context menu perform the filter commands (echoed) on the
// item under the click: Excluded From Load, then the toggle, which excludes what is left
// and, once the item is out of both, includes it in both; Remove All Filters empties the
// history; Show Source shows the function.
TEST_F(CodeProfileWindowTest, ContextMenuExcludesAndIncludesTheItemUnderTheClick) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QModelIndex Main = FindRow(p, QStringLiteral("main"));
  ASSERT_TRUE(Main.isValid());
  CP_ITEM& MainItem = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Main));
  const QString sLoad = Load(TraceCount(MainItem.Start, MainItem.GetEnd()), m_NumPCs);
  ASSERT_EQ(Cell(Main, CPCOL_LOAD), sLoad);
  QAction* pFromLoad = p->findChild<QAction*>(QStringLiteral("actionCPExcludeFromLoad"));
  QAction* pFromCov = p->findChild<QAction*>(QStringLiteral("actionCPExcludeFromCov"));
  const QString sExclude = QStringLiteral("Exclude from Load & Code Coverage");
  const QString sInclude = QStringLiteral("Include in Load & Code Coverage");
  auto Echoed = [this](const char* sCommand) {
    return ConsoleLines().filter(QStringLiteral("%1 (\"main\")").arg(QLatin1String(sCommand))).size();
  };

  EXPECT_TRUE(ContextMenu(p, Main, QStringLiteral("Excluded From Load")).contains(sExclude));
  EXPECT_EQ(Echoed("Profile.Exclude"), 1) << ConsoleText().toStdString();
  EXPECT_EQ(Cell(Main, CPCOL_LOAD), QString());
  EXPECT_FALSE(Cell(Main, CPCOL_INST_COVERAGE).isEmpty());

  // Still in the coverage: the toggle excludes it from that alone.
  EXPECT_TRUE(ContextMenu(p, Main, sExclude).contains(sExclude));
  EXPECT_TRUE(pFromLoad->isChecked());
  EXPECT_EQ(Echoed("Profile.Exclude"), 1);
  EXPECT_EQ(Echoed("Coverage.Exclude"), 1) << ConsoleText().toStdString();
  EXPECT_EQ(Cell(Main, CPCOL_INST_COVERAGE), QString());
  EXPECT_EQ(Cell(Main, CPCOL_SRC_COVERAGE), QString());

  // Out of both: the toggle reads Include and brings it back into both.
  EXPECT_TRUE(ContextMenu(p, Main, sInclude).contains(sInclude));
  EXPECT_EQ(Echoed("Profile.Include"), 1) << ConsoleText().toStdString();
  EXPECT_EQ(Echoed("Coverage.Include"), 1) << ConsoleText().toStdString();
  EXPECT_EQ(Cell(Main, CPCOL_LOAD), sLoad);
  EXPECT_FALSE(Cell(Main, CPCOL_INST_COVERAGE).isEmpty());
  ContextMenu(p, Main);
  EXPECT_FALSE(pFromLoad->isChecked());
  EXPECT_FALSE(pFromCov->isChecked());
  EXPECT_EQ(p->GetFilterHistory().size(), 4);

  ContextMenu(p, Main, QStringLiteral("Remove All Filters"));
  EXPECT_TRUE(p->GetFilterHistory().isEmpty());

  m_pMain->GetConsoleWindow()->Clear();
  ContextMenu(p, Main, ACTION_GetQAction(ShowCommandIds::ID_SHOW_SOURCE)->text().remove('&'));
  EXPECT_TRUE(ConsoleLines().join('\n').contains(QStringLiteral("Show.Source"))) << ConsoleText().toStdString();
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  EXPECT_EQ(pSource->GetActiveFile().sFileName, FILE_GetFileName(MainItem.SrcLoc.GetFilePath()));
  EXPECT_EQ(pSource->GetEditor()->GetCursorTextPos().y() + 1, MainItem.SrcLoc.Line);
}

// A double click on a function row shows its source, on an instruction row its
// disassembly, each through the Show command (echoed).
TEST_F(CodeProfileWindowTest, DoubleClickShowsTheSourceOrTheDisassemblyOfTheRow) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  QTreeView* pView = p->GetView();
  auto DoubleClick = [&](const QModelIndex& Row) {
    m_pMain->GetConsoleWindow()->Clear();
    pView->scrollTo(Row);
    const QPoint Pos(pView->visualRect(Row).left() + 8, pView->visualRect(Row).center().y());
    QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, Pos);
    Settle();
    return ConsoleLines().join('\n');
  };
  const QModelIndex Init = FindRow(p, QStringLiteral("Stats_Init"));
  ASSERT_TRUE(Init.isValid());
  CP_ITEM& InitItem = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Init));
  const QString sShown = DoubleClick(Init);
  // The function's location, which the echo names by file, line and column.
  EXPECT_TRUE(sShown.contains(QStringLiteral("Show.Source (\"%1:%2:")
                                  .arg(FILE_GetFileName(InitItem.SrcLoc.GetFilePath()))
                                  .arg(InitItem.SrcLoc.Line)))
      << sShown.toStdString();
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  EXPECT_EQ(pSource->GetActiveFile().sFileName, FILE_GetFileName(InitItem.SrcLoc.GetFilePath()));
  EXPECT_EQ(pSource->GetEditor()->GetCursorTextPos().y() + 1, InitItem.SrcLoc.Line);

  p->ExpandItem(Init);
  QAbstractItemModel* m = pView->model();
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount(Init) > 1; }));
  const QModelIndex Line = m->index(m->rowCount(Init) - 1, 0, Init);
  p->ExpandItem(Line);
  ASSERT_GT(m->rowCount(Line), 0);
  const QModelIndex Inst = m->index(0, 0, Line);
  const U64 Addr = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Inst)).Start;
  const QString sDasm = DoubleClick(Inst);
  EXPECT_TRUE(sDasm.contains(QStringLiteral("Show.Disassembly (\"%1\")").arg(TEXT_FormatHex(Addr, 0, true))))
      << sDasm.toStdString();
}

// An instruction row's address reads in blocks of four digits parted by the hexadecimal
// block separator of the preferences, and in one piece while that is None; each change of
// the preference shows on the row at once.
TEST_F(CodeProfileWindowTest, InstructionRowsGroupTheirAddressAsThePreferenceSays) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  QAbstractItemModel* m = p->GetView()->model();
  const QModelIndex Init = FindRow(p, QStringLiteral("Stats_Init"));
  ASSERT_TRUE(Init.isValid());
  p->ExpandItem(Init);
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount(Init) > 1; }));
  const QModelIndex Line = m->index(0, 0, Init);
  p->ExpandItem(Line);
  ASSERT_GT(m->rowCount(Line), 0);
  const QModelIndex Inst = m->index(0, 0, Line);
  const U64 Addr = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(Inst)).Start;
  const auto Digits = [](U64 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); };
  const U64 Before = SYSVAR_GetValue(&SysVarTable[PREF_HEX_BLOCK_SEPARATOR]);
  const std::pair<int, QString> aCases[] = {{1, QString(QChar(0x2008))}, {5, "_"}, {0, ""}, {2, " "}};
  for (const auto& [Pref, sSeparator] : aCases) {
    Type(QStringLiteral("Edit.Preference (PREF_HEX_BLOCK_SEPARATOR, %1);").arg(Pref));
    Settle();
    const QString sRow = Inst.data().toString();
    const QString sAddr = Digits(Addr >> 16) + sSeparator + Digits(Addr & 0xFFFF);
    EXPECT_TRUE(sRow.startsWith(sAddr + QStringLiteral("  "))) << Pref << ": " << sRow.toStdString();
    EXPECT_GT(sRow.size(), sAddr.size() + 3) << "no instruction text: " << sRow.toStdString();
  }
  Type(QStringLiteral("Edit.Preference (PREF_HEX_BLOCK_SEPARATOR, %1);").arg(Before));
}

// Reset Execution Counters from the context menu asks first; answered Yes, every count
// starts again from 0, and one instruction step afterwards counts one instruction. A
// statistics read that the device answered with the old counts just before the answer,
// and whose result is handled after the reset, does not bring the old counts back.
TEST_F(CodeProfileWindowTest, ResetFromTheContextMenuStartsTheCountsAgain) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QModelIndex Main = FindRow(p, QStringLiteral("main"));
  ASSERT_NE(Cell(Main, CPCOL_FETCH_COUNT), QStringLiteral("0"));
  CDevice* pDevice = CDevice::GetInstance();
  QString sQuestion;
  bool IsReadAnswered = false;
  QTimer Answer;
  Answer.setInterval(20);
  QObject::connect(&Answer, &QTimer::timeout, [&] {
    auto* pBox = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
    if (!pBox) return;
    Answer.stop();
    sQuestion = pBox->GetMessageLabel()->text();
    // The read the read timer would post, answered by the device thread while no event
    // is handled here, so that its result waits for the GUI thread.
    const U64 Run = pDevice->GetNumJobsRun();
    const U64 Pushed = DEVEVT_GetNumPushed();
    if (p->ReadDataAsync()) {
      QDeadlineTimer Deadline(5000);
      while (!(pDevice->GetNumJobsRun() > Run && DEVEVT_GetNumPushed() >= Pushed + 2) && !Deadline.hasExpired()) {
        QThread::msleep(1);
      }
      QThread::msleep(20);
      IsReadAnswered = !Deadline.hasExpired();
    }
    pBox->GetButtonBox()->button(QDialogButtonBox::Yes)->click();
  });
  Answer.start();
  ContextMenu(p, Main, QStringLiteral("Reset Execution Counters"));
  Answer.stop();
  EXPECT_EQ(sQuestion, QStringLiteral("Reset Execution Counters and Profiling Data?"));
  EXPECT_TRUE(IsReadAnswered);
  EXPECT_EQ(ANALYSIS_GetTotalFetchCount(), 0u);
  EXPECT_EQ(Cell(Main, CPCOL_FETCH_COUNT), QStringLiteral("0"));
  EXPECT_TRUE(p->GetStatusText().startsWith(QStringLiteral("Code Profile Instruction Count: 0 in ")))
      << p->GetStatusText().toStdString();

  const U64 PC = pDevice->GetPC();
  pDevice->StepInstAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetPC() != PC && pDevice->IsHaltedPublished(); }));
  ASSERT_TRUE(PumpUntil([&] { return ANALYSIS_GetTotalFetchCount() != 0 && !p->GetWorkTimer()->isActive(); }));
  Settle();
  EXPECT_EQ(ANALYSIS_GetTotalFetchCount(), 1u);
  EXPECT_EQ(Cell(Main, CPCOL_FETCH_COUNT), QStringLiteral("1"));
}

// Sorted by Load (a click on its header), a function excluded from load keeps its place by
// its unfiltered load; with Sort Respects Filters from the context menu it goes after all
// other rows.
TEST_F(CodeProfileWindowTest, SortRespectsFiltersPutsExcludedItemsLast) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  QTreeView* pView = p->GetView();
  ASSERT_TRUE(pView->isSortingEnabled());
  QHeaderView* pHeader = pView->header();
  const int x = pHeader->sectionViewportPosition(CPCOL_LOAD) + pHeader->sectionSize(CPCOL_LOAD) / 2;
  QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, pHeader->height() / 2));
  Settle();
  if (pHeader->sortIndicatorOrder() != Qt::DescendingOrder) {
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x + 1, pHeader->height() / 2));
    Settle();
  }
  ASSERT_EQ(pHeader->sortIndicatorSection(), CPCOL_LOAD);
  ASSERT_EQ(pHeader->sortIndicatorOrder(), Qt::DescendingOrder);
  // The rows in descending order of their share of the recorded trace.
  QAbstractItemModel* m = pView->model();
  const QModelIndex First = m->index(0, 0);
  CP_ITEM& Top = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(First));
  for (int r = 1; r < m->rowCount(); ++r) {
    CP_ITEM& Item = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(m->index(r, 0)));
    const U64 n = Item.Type == CPI_UNACCOUNTED ? 0 : TraceCount(Item.Start, Item.GetEnd());
    EXPECT_LE(n, Top.Type == CPI_UNACCOUNTED ? m_NumPCs : TraceCount(Top.Start, Top.GetEnd())) << Item.Name.toStdString();
  }
  const QString sTop = First.data().toString();
  ASSERT_NE(sTop, QStringLiteral("[Unaccounted]"));
  Type(QStringLiteral("Profile.Exclude %1").arg(sTop));
  Settle();
  EXPECT_EQ(m->index(0, 0).data().toString(), sTop);  // by its unfiltered load

  ContextMenu(p, m->index(0, 0), QStringLiteral("Sort Respects Filters"));
  ASSERT_TRUE(p->findChild<QAction*>(QStringLiteral("actionCPSortWithFilter"))->isChecked());
  EXPECT_EQ(m->index(m->rowCount() - 1, 0).data().toString(), sTop) << TopRows(p).join('|').toStdString();
  ContextMenu(p, m->index(0, 0), QStringLiteral("Sort Respects Filters"));
  EXPECT_EQ(m->index(0, 0).data().toString(), sTop) << TopRows(p).join('|').toStdString();
}

// The two "Execution Counters in ..." entries of the context menu switch the code views'
// counter display through Edit.Preference (echoed), and show its state when opened again.
TEST_F(CodeProfileWindowTest, ContextMenuSwitchesTheCountersOfTheCodeViews) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QModelIndex Main = FindRow(p, QStringLiteral("main"));
  const struct {
    const char* sEntry;
    int Pref;
    const char* sPref;
    const char* sAction;
  } aCases[] = {
      {"Execution Counters in Source", PREF_SHOW_EXEC_COUNTERS_SRC, "PREF_SHOW_EXEC_COUNTERS_SRC", "actionCPShowInSource"},
      {"Execution Counters in Disassembly", PREF_SHOW_EXEC_COUNTERS_ASM, "PREF_SHOW_EXEC_COUNTERS_ASM",
       "actionCPShowInDisassembly"},
  };
  for (const auto& c : aCases) {
    QAction* pAction = p->findChild<QAction*>(QLatin1String(c.sAction));
    const U64 Before = SYSVAR_GetValue(&SysVarTable[c.Pref]);
    for (U64 Want : {Before ? 0u : 1u, Before ? 1u : 0u}) {
      m_pMain->GetConsoleWindow()->Clear();
      ContextMenu(p, Main, QLatin1String(c.sEntry));
      EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[c.Pref]), Want) << c.sEntry;
      EXPECT_TRUE(ConsoleLines().join('\n').contains(QStringLiteral("Edit.Preference (%1").arg(QLatin1String(c.sPref))))
          << ConsoleText().toStdString();
      ContextMenu(p, Main);
      EXPECT_EQ(pAction->isChecked(), Want != 0) << c.sEntry;
    }
  }
}

// The contrast ratio of two colours by their relative luminance (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b) {
  const auto Luminance = [](const QColor& c) {
    const auto Linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
  };
  const double x = Luminance(a), y = Luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The text of a selected row reads on its coverage and load bars, in the style's
// selection colours and in pale ones with dark text: over each full bar of the selected
// row, as the view paints it, the text's pixels stand out from the bar.
TEST_F(CodeProfileWindowTest, SelectedRowsTextReadsOnItsBars) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  m_pMain->resizeDocks({p->GetDock()}, {1100}, Qt::Horizontal);
  QTreeView* pView = p->GetView();
  QAbstractItemModel* m = pView->model();
  const QColor Style[2] = {GUI_GetColor(COLOR_SELECTION_HIGHLIGHT), GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT)};
  const struct {
    const char* sName;
    QColor Back, Text;
  } aLooks[] = {{"style", Style[0], Style[1]}, {"pale", QColor(0xFF, 0xF3, 0xB0), QColor(0x20, 0x20, 0x20)}};
  for (const auto& Look : aLooks) {
    GUI_SetColor(COLOR_SELECTION_HIGHLIGHT, Look.Back, false);
    GUI_SetColor(COLOR_SELECTION_HIGHLIGHT_TEXT, Look.Text, false);
    for (int Column : {CPCOL_SRC_COVERAGE, CPCOL_INST_COVERAGE, CPCOL_LOAD}) {
      SCOPED_TRACE(testing::Message() << Look.sName << ", column " << Column);
      // The row with the largest figure: its bar fills the cell under the whole text.
      QModelIndex Cell;
      for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, Column);
        if (!Cell.isValid() || i.data(ITEM_ROLE_VALUE).toDouble() > Cell.data(ITEM_ROLE_VALUE).toDouble()) Cell = i;
      }
      ASSERT_TRUE(Cell.isValid());
      ASSERT_GT(Cell.data(ITEM_ROLE_VALUE).toDouble(), 0.0);
      pView->setFocus();
      pView->setCurrentIndex(Cell.sibling(Cell.row(), 0));
      pView->scrollTo(Cell);
      ASSERT_TRUE(PumpUntil([&] { return pView->hasFocus() && p->IsItemSelected(Cell.sibling(Cell.row(), 0)); }));
      QTest::qWait(50);
      const QImage Image = pView->viewport()->grab().toImage();
      const QRect r = pView->visualRect(Cell).adjusted(1, 1, -1, -1) & Image.rect();
      ASSERT_GT(r.width(), 40);
      // The bar's colour: the commonest colour of the cell's pixel columns (the text covers
      // few of each column's pixels).
      QHash<QRgb, int> Under;
      std::vector<QRgb> aBack(size_t(r.width()));
      for (int x = r.left(); x <= r.right(); ++x) {
        QHash<QRgb, int> n;
        for (int y = r.top(); y <= r.bottom(); ++y) ++n[Image.pixel(x, y)];
        QRgb Most = 0;
        for (auto It = n.cbegin(); It != n.cend(); ++It) {
          if (It.value() > n.value(Most)) Most = It.key();
        }
        aBack[size_t(x - r.left())] = Most;
        ++Under[Most];
      }
      QRgb Bar = 0;
      for (auto It = Under.cbegin(); It != Under.cend(); ++It) {
        if (It.value() > Under.value(Bar)) Bar = It.key();
      }
      EXPECT_GT(Under.value(Bar), r.width() / 2);
      int Strong = 0;
      for (int x = r.left(); x <= r.right(); ++x) {
        if (aBack[size_t(x - r.left())] != Bar) continue;
        for (int y = r.top(); y <= r.bottom(); ++y) {
          Strong += ContrastRatio(QColor(Image.pixel(x, y)), QColor(Bar)) >= 3.0 ? 1 : 0;
        }
      }
      EXPECT_GE(Strong, 15) << Cell.data().toString().toStdString() << " on " << QColor(Bar).name().toStdString();
      const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
      if (!sDir.isEmpty() && Column == CPCOL_SRC_COVERAGE) {
        p->GetDock()->grab().save(sDir + QStringLiteral("/code-profile-selected-%1.png").arg(QLatin1String(Look.sName)));
      }
    }
  }
  GUI_SetColor(COLOR_SELECTION_HIGHLIGHT, Style[0], false);
  GUI_SetColor(COLOR_SELECTION_HIGHLIGHT_TEXT, Style[1], false);
}

class CodeProfileNopTest : public CodeProfileWindowTest, public ::testing::WithParamInterface<PROFILE_TARGET> {};

// Coverage.ExcludeNOPs typed in the console excludes exactly the no-operation
// instructions that objdump lists in the profiled code; a function expanded afterwards
// counts its coverage without them.
TEST_P(CodeProfileNopTest, ExcludedNopsLeaveTheCoverageOfFunctionsExpandedLater) {
  const PROFILE_TARGET& t = GetParam();
  CCodeProfileWindow* p = RunPastCall(t);
  ASSERT_NE(p, nullptr) << ConsoleText().toStdString();
  const QAddrRanges Profiled = p->GetCodeProfileModel()->GetProfiledRanges();
  std::set<U64> Expected;
  for (const auto& [Addr, Item] : RunObjdump(QLatin1String(t.sObjdump), ProgramOf(t))) {
    if (!t.aNops.contains(Item.Encoding)) continue;
    for (const CAddrRange& r : Profiled) {
      if (r.Contains(Addr)) Expected.insert(Addr);
    }
  }
  ASSERT_FALSE(Expected.empty());
  Type(QStringLiteral("Coverage.ExcludeNOPs"));
  std::set<U64> Excluded;
  static const QRegularExpression s_Exclude(QStringLiteral("Coverage.Exclude \\(\"(?:0x)?([0-9A-Fa-f]+)\"\\);"));
  for (const QString& sCommand : p->GetFilterHistory()) {
    const QRegularExpressionMatch e = s_Exclude.match(sCommand);
    ASSERT_TRUE(e.hasMatch()) << sCommand.toStdString();
    Excluded.insert(e.captured(1).toULongLong(nullptr, 16));
  }
  EXPECT_EQ(Excluded, Expected);
  EXPECT_TRUE(ConsoleLines().join('\n').contains(
      QStringLiteral(": filtered %1 NOP instructions from the code coverage statistic").arg(Expected.size())));

  // A listed function with a NOP, expanded only now.
  QAbstractItemModel* m = p->GetView()->model();
  QModelIndex Func;
  for (int r = 0; r < m->rowCount() && !Func.isValid(); ++r) {
    CP_ITEM& Item = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(m->index(r, 0)));
    if (Item.Type != CPI_FUNCTION) continue;
    for (U64 a : Excluded) {
      if (a >= Item.Start && a < Item.GetEnd()) Func = m->index(r, 0);
    }
  }
  ASSERT_TRUE(Func.isValid());
  p->ExpandItem(Func);
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount(Func) > 1; }));
  U64 Insts = 0, Covered = 0, Nops = 0;
  for (int r = 0; r < m->rowCount(Func); ++r) {
    const QModelIndex Line = m->index(r, 0, Func);
    p->ExpandItem(Line);
    for (int k = 0; k < m->rowCount(Line); ++k) {
      const QModelIndex InstRow = m->index(k, 0, Line);
      const U64 a = CCodeProfileDataModel::ItemOrEmpty(p->MapToSource(InstRow)).Start;
      const Qt::CheckState Box = InstRow.sibling(k, CPCOL_INST_COVERAGE).data(Qt::CheckStateRole).value<Qt::CheckState>();
      if (Excluded.count(a)) {
        ++Nops;
        EXPECT_EQ(Box, Qt::Unchecked) << std::hex << a;
        EXPECT_EQ(Cell(InstRow, CPCOL_INST_COVERAGE), QString()) << std::hex << a;
        continue;
      }
      EXPECT_EQ(Box, Qt::Checked) << std::hex << a;
      INST_INFO Info{};
      ASSERT_GE(CORE_GetInstInfoEx(a, &Info), 0);
      Covered += IsCoveredByTrace(a, Info.Flags) ? 1 : 0;
      ++Insts;
    }
  }
  EXPECT_GT(Nops, 0u);
  const QString sCov = Cell(Func, CPCOL_INST_COVERAGE);
  EXPECT_TRUE(sCov.endsWith(QStringLiteral("(%1/%2)").arg(Covered).arg(Insts))) << sCov.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cores, CodeProfileNopTest, ::testing::ValuesIn(kProfileTargets),
                         [](const ::testing::TestParamInfo<PROFILE_TARGET>& i) { return std::string(i.param.sName); });

}  // namespace
}  // namespace MainWindowTesting
