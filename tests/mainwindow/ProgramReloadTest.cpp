// Opening another program in the same session: the Disassembly window and the source
// window's inline disassembly show the new program's instructions, not texts decoded
// for the previous one at the same addresses.

#include "CommandFixture.h"

#include <QFile>
#include <QHeaderView>
#include <QTreeView>

#include <string>

#include "../views/ObjdumpListing.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/disassembly/DisasmText.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SourceWindow.h"
#include "gui/ModelViewWindow.h"
#include "gui/DockWindow.h"

namespace {

using namespace CommandTest;

class ProgramReloadTest : public CommandFixture {
protected:
  CDisassemblyWindow* Dasm() { return CDisassemblyWindow::GetInstance(); }
  CSourceWindow* Source() { return CSourceWindow::GetInstance(); }

  // Opens the program as File.Open does, shows main in the Disassembly window and the
  // program's own source file expanded in the source window.
  void ShowProgram(const char* sName, const char* sOpt) {
    m_sElf = TestSupport::ProgramPath(sName, "cm3", sOpt, 5);
    m_pMain->OpenProgramFile(m_sElf);
    Settle();
    const ELF_SYM_HANDLE hMain = MainWindowTesting::FindFunc(QStringLiteral("main"));
    const U64 Main = hMain ? ELFWRAP_GetSymAddr(hMain, true) : ~0ull;
    ASSERT_NE(Main, ~0ull);
    m_pMain->ShowDebugWindow(Dasm(), false);
    Dasm()->GotoAddress(Main, true);
    ASSERT_TRUE(PumpUntil([&] { return !Dasm()->GetWorkTimer()->isActive() && Dasm()->FindLineByAddr(Main) >= 0; }));
    Dasm()->repaint();
    const QString sFile = ELFWRAP_GetSrcFilePath(ELFWRAP_FindSrcFileIdByName(QLatin1String(sName) + QStringLiteral(".c")));
    ASSERT_TRUE(QFile::exists(sFile)) << sFile.toStdString();
    m_pMain->ShowDebugWindow(Source(), false);
    Source()->Open(sFile);
    Source()->ExpandAll();
    ASSERT_TRUE(PumpUntil([&] { return Source()->GetEditor()->GetRowCount() > Source()->GetEditor()->GetLineCount(); }));
    Source()->GetEditor()->repaint();
  }

  // Every instruction that the two windows show: its encoding is objdump's, and its text
  // is the one decoded afresh from this program.
  void ExpectNewProgramsTexts() {
    const std::map<U64, OBJDUMP_ITEM> Ref = RunObjdump(QStringLiteral("arm-none-eabi-objdump"), m_sElf);
    ASSERT_FALSE(Ref.empty());
    int Compared = 0;
    const auto Check = [&](U64 a, const QString& sShown, const char* sWhere) {
      const auto It = Ref.find(a);
      if (It == Ref.end()) return;
      std::string Fresh;
      ANALYSIS_MakeDisasmText(a, &Fresh);
      QString sEnc = DASM_FormatInstEncoding(a).remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]"))).toUpper();
      EXPECT_EQ(sEnc.toStdString(), It->second.Encoding.toStdString()) << sWhere << std::hex << " 0x" << a;
      // The instruction without its comment, blanks as the views align them.
      const QString sWant = QString::fromLatin1(Fresh.c_str()).section(QLatin1Char(';'), 0, 0).simplified();
      EXPECT_TRUE(!sWant.isEmpty() && sShown.simplified().contains(sWant, Qt::CaseInsensitive))
          << sWhere << std::hex << " 0x" << a << ": " << sShown.toStdString() << " | " << Fresh;
      ++Compared;
    };
    const DASM_BLOCK& Store = CDisassemblyWindow::GetLineStore();
    for (size_t i = 0; i < Store.Lines.size(); ++i) {
      if (Dasm()->IsAnnotationLine(static_cast<I32>(i))) continue;
      Check(Store.Lines[i].Addr, ANALYSIS_GetDisasmText(Store.Lines[i].Addr).replace('\t', ' '), "Disassembly window");
    }
    CSourceEditor* pEditor = Source()->GetEditor();
    for (int r = 0; r < pEditor->GetRowCount(); ++r) {
      if (!pEditor->GetRow(r).IsSrcLine) Check(pEditor->GetRow(r).Addr, pEditor->GetRowText(r), "inline disassembly");
    }
    EXPECT_GT(Compared, 40);
  }

  QString m_sElf;
};

TEST_F(ProgramReloadTest, ASecondProgramShowsItsOwnInstructions) {
  ShowProgram("basic", "O0");
  ExpectNewProgramsTexts();
  ShowProgram("flow", "O2");
  ExpectNewProgramsTexts();
}

// Code read back from the target into the instruction cache is decoded anew: the
// Disassembly shows the instructions that the target holds now, not those decoded from
// the bytes that were there before (code in RAM, which the program file does not hold).
TEST_F(ProgramReloadTest, AReadBackIntoTheInstructionCacheChangesTheDisassembly) {
  ASSERT_TRUE(Connect());
  constexpr U64 Code = 0x20000000;
  Run(QStringLiteral("Target.WriteU32 0x%1 0x20012000").arg(Code, 0, 16));  // movs r0, #0; movs r0, #1
  Run(QStringLiteral("Show.Disassembly 0x%1").arg(Code, 0, 16));
  ASSERT_TRUE(PumpUntil([&] { return !Dasm()->GetWorkTimer()->isActive() && Dasm()->FindLineByAddr(Code) >= 0; }));
  ASSERT_TRUE(ANALYSIS_GetDisasmText(Code).contains(QStringLiteral("movs"), Qt::CaseInsensitive))
      << ANALYSIS_GetDisasmText(Code).toStdString();
  Run(QStringLiteral("Target.WriteU32 0x%1 0xBF00BF00").arg(Code, 0, 16));  // two NOPs
  Run(QStringLiteral("Debug.ReadIntoInstCache 0x%1 4").arg(Code, 0, 16));
  PumpUntil([&] {
    Dasm()->repaint();
    return ANALYSIS_GetDisasmText(Code).contains(QStringLiteral("nop"), Qt::CaseInsensitive);
  });
  for (const U64 Addr : {Code, Code + 2}) {
    EXPECT_TRUE(ANALYSIS_GetDisasmText(Addr).contains(QStringLiteral("nop"), Qt::CaseInsensitive))
        << ANALYSIS_GetDisasmText(Addr).toStdString();
  }
}

// What the user arranged in a window's tree: the expanded item, the current item, the
// sort column and order.
struct VIEW_ARRANGEMENT {
  QString sExpanded;
  QString sCurrent;
  int SortColumn = -1;
  Qt::SortOrder Order = Qt::AscendingOrder;
  bool operator==(const VIEW_ARRANGEMENT&) const = default;
};

std::ostream& operator<<(std::ostream& Os, const VIEW_ARRANGEMENT& a) {
  return Os << "expanded '" << a.sExpanded.toStdString() << "' current '" << a.sCurrent.toStdString() << "' sorted by "
            << a.SortColumn << (a.Order == Qt::AscendingOrder ? " up" : " down");
}

VIEW_ARRANGEMENT ArrangementOf(CModelViewWindow* w) {
  QTreeView* v = w->GetView();
  VIEW_ARRANGEMENT a;
  for (int r = 0; r < v->model()->rowCount(); ++r) {
    const QModelIndex i = v->model()->index(r, 0);
    if (v->isExpanded(i)) {
      a.sExpanded = i.data().toString();
      break;
    }
  }
  const QModelIndex Current = v->currentIndex();
  for (int c = 0; Current.isValid() && c < v->model()->columnCount(Current.parent()); ++c) {
    a.sCurrent += Current.siblingAtColumn(c).data().toString() + QLatin1Char(' ');
  }
  if (w->IsSortingEnabled()) {
    a.SortColumn = v->header()->sortIndicatorSection();
    a.Order = v->header()->sortIndicatorOrder();
  }
  return a;
}

// The windows that keep a state for each program come back, after another program was
// open, as the user left them: expanded, on the same item and in the same order. Each
// floats, so that each is in view (a window in a tab behind another gets its expanded
// items back only when it comes to the front).
TEST_F(ProgramReloadTest, WindowsComeBackAsTheyWereLeftAfterAnotherProgram) {
  const QString sFirst = TestSupport::ProgramPath("basic", "cm3", "O0", 5);
  const QString sSecond = TestSupport::ProgramPath("flow", "cm3", "O0", 5);
  m_pMain->OpenProgramFile(sFirst);
  Settle();
  const char* const aWindows[] = {"Code Profile", "Call Graph", "Functions", "Global Data"};
  QMap<QString, VIEW_ARRANGEMENT> Left;
  for (const char* sName : aWindows) {
    auto* w = qobject_cast<CModelViewWindow*>(m_pMain->FindWindowByName(QLatin1String(sName), false));
    ASSERT_NE(w, nullptr) << sName;
    m_pMain->ShowDebugWindow(w, false);
    w->GetDock()->setFloating(true);
    w->GetDock()->resize(500, 400);
    QTreeView* v = w->GetView();
    ASSERT_TRUE(PumpUntil([&] { return v->model()->rowCount() > 2; })) << sName;
    if (w->IsSortingEnabled()) {
      v->sortByColumn(0, Qt::DescendingOrder);
    }
    QModelIndex Current = v->model()->index(1, 0);
    for (int r = 0; r < v->model()->rowCount(); ++r) {
      const QModelIndex i = v->model()->index(r, 0);
      if (v->model()->hasChildren(i)) {
        w->ExpandItem(i);
        PumpUntil([&] { return v->model()->rowCount(i) > 0; });
        Current = v->model()->index(0, 0, i);
        break;
      }
    }
    v->setCurrentIndex(Current);
    Left[QLatin1String(sName)] = ArrangementOf(w);
    EXPECT_FALSE(Left[QLatin1String(sName)].sCurrent.isEmpty()) << sName;
  }
  m_pMain->OpenProgramFile(sSecond);
  Settle();
  m_pMain->OpenProgramFile(sFirst);
  Settle();
  PumpUntil([] { return false; }, 100);
  for (const char* sName : aWindows) {
    auto* w = qobject_cast<CModelViewWindow*>(m_pMain->FindWindowByName(QLatin1String(sName), false));
    EXPECT_EQ(ArrangementOf(w), Left[QLatin1String(sName)]) << sName;
  }
}

}  // namespace
