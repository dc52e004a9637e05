// The Code Profile window in the main window as the program builds it: reached from the
// View menu, fed by the probe's instruction statistics while a session on the demo runs
// on the emulated target, its figures checked against the PCs of the recorded trace,
// and the filter commands typed in the console.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeView>

#include <map>

#include "SessionFixture.h"
#include "debuginfo/SymbolAddresses.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/profile/CounterQueries.h"

namespace MainWindowTesting {
namespace {

class CodeProfileWindowTest : public SessionTest {
protected:
  void TearDown() override {
    SYSVAR_ResetToDefault(VAR_TRACE_SOURCE);
    SessionTest::TearDown();
  }

  CCodeProfileWindow* ShowWindow() {
    Action("actionWindowShowCodeProfile")->trigger();
    auto* p = qobject_cast<CCodeProfileWindow*>(m_pMain->FindWindowByName(QStringLiteral("Code Profile"), false));
    EXPECT_NE(p, nullptr);
    if (p) PumpUntil([p] { return p->IsVisible(); });
    return p;
  }

  // The demo halted after main's call of Stats_Init, with every PC since the download
  // counted by address from the probe's trace.
  CCodeProfileWindow* RunDemoPastStatsInit() {
    if (!OpenProject(WriteProject(DemoProgram()))) return nullptr;
    SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);  // the trace buffer
    CCodeProfileWindow* p = ShowWindow();
    if (!p || !SelectTarget(false) || !StartSession()) {
      ADD_FAILURE() << "no session";
      return nullptr;
    }
    Settle();
    U64 After = 0;
    {
      ELFWRAP_LOCK();
      const U64 Main = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("main"))).Start;
      const U64 StatsInit = ELFWRAP_GetSymAddrRange(FindFunc(QStringLiteral("Stats_Init"))).Start;
      for (U64 a = Main; a < Main + 0x100 && After == 0;) {
        INST_INFO Info{};
        if (CORE_GetInstInfoEx(a, &Info) < 0) return nullptr;
        if ((Info.Flags & INST_FLAG_CALL) && (Info.Target & ~1ull) == StatsInit) After = a + Info.Length;
        a += Info.Length ? Info.Length : 2;
      }
    }
    if (After == 0) return nullptr;
    CDevice::GetInstance()->RunToAsync(After);
    if (!PumpUntil([&] { return CDevice::GetInstance()->GetPC() == After && CDevice::GetInstance()->IsHaltedPublished(); })) {
      ADD_FAILURE() << "no halt after Stats_Init";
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

  std::map<VZ_U32, U64> m_Counts;
  U64 m_NumPCs = 0;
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

TEST_F(CodeProfileWindowTest, FiguresOfTheDemoEqualTheCountsOfItsRecordedTrace) {
  CCodeProfileWindow* p = RunDemoPastStatsInit();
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
  EXPECT_GT(Checked, 5);
  const QModelIndex Unaccounted = FindRow(p, QStringLiteral("[Unaccounted]"));
  EXPECT_EQ(Cell(Unaccounted, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(m_NumPCs - Listed, true));
  EXPECT_TRUE(p->GetStatusText().startsWith(QStringLiteral("Code Profile Instruction Count: ") +
                                            TEXT_FormatUInt64(m_NumPCs, true) + QStringLiteral(" in ")))
      << p->GetStatusText().toStdString();

  // Stats_Init's lines and instructions, built when the view expands it.
  const QModelIndex Func = FindRow(p, QStringLiteral("Stats_Init"));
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
      CORE_GetInstInfoEx(Inst.Start, &Info);
      // Without skip counts a conditional instruction's other way is unknown: not covered.
      Covered += (n != 0 && !(Info.Flags & INST_FLAG_CONDITIONAL)) ? 1 : 0;
      ++Insts;
      LineSum += n;
    }
    EXPECT_EQ(Cell(Line, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(LineSum, true));
    LinesSum += LineSum;
  }
  EXPECT_EQ(Cell(Func, CPCOL_FETCH_COUNT), TEXT_FormatUInt64(LinesSum, true));
  const QString sCov = Cell(Func, CPCOL_INST_COVERAGE);
  EXPECT_TRUE(sCov.endsWith(QStringLiteral("(%1/%2)").arg(Covered).arg(Insts))) << sCov.toStdString();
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

}  // namespace
}  // namespace MainWindowTesting
