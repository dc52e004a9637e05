// The texts the data and breakpoint windows paint in their cells, as a user reads them:
// a value that grows while the target runs, values read after their rows came and a
// first data breakpoint show whole; a column the user narrowed by dragging its divider
// keeps its width and shows its text shortened with an ellipsis, never cut where it would
// read as another value.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include "SessionFixture.h"
#include "../gui/PaintedText.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowTesting;

namespace {

// A cell on screen with a text: its column's title, the model's text, what is painted in
// it and whether the painted text ends inside the cell.
struct SHOWN_CELL {
  QString sColumn;
  QString sText;
  QString sPainted;
  bool IsInside = false;
};

std::vector<SHOWN_CELL> ShownCells(QTreeView* pView) {
  std::vector<SHOWN_CELL> aCells;
  const QList<GuiTest::PAINTED_TEXT> aTexts = GuiTest::PaintedTexts(pView->viewport());
  const QAbstractItemModel* m = pView->model();
  for (QModelIndex i = pView->indexAt(QPoint(0, 0)); i.isValid() && pView->visualRect(i).top() < pView->viewport()->height();
       i = pView->indexBelow(i)) {
    for (int Col = 0; Col < m->columnCount(); ++Col) {
      const QModelIndex Cell = i.siblingAtColumn(Col);
      const QString sText = Cell.data().toString();
      if (pView->isColumnHidden(Col) || sText.isEmpty()) continue;
      const QRect Rect = pView->visualRect(Cell);
      // A cell scrolled out of the view, wholly or in part, is read by scrolling.
      if (Rect.left() < 0 || Rect.right() >= pView->viewport()->width()) continue;
      qreal Right = 0;
      const QString sPainted = GuiTest::PaintedCellText(aTexts, Rect, &Right);

      aCells.push_back({m->headerData(Col, Qt::Horizontal).toString(), sText, sPainted, Right <= Rect.right() + 1});
    }
  }
  return aCells;
}

bool IsWhole(const SHOWN_CELL& c) { return c.IsInside && c.sPainted == c.sText; }

bool IsElided(const SHOWN_CELL& c) {
  return c.IsInside && c.sPainted.endsWith(QChar(0x2026)) && c.sText.startsWith(c.sPainted.chopped(1));
}

std::string Describe(const std::vector<SHOWN_CELL>& aCells) {
  QString s;
  for (const SHOWN_CELL& c : aCells) {
    s += QStringLiteral("\n  %1: '%2' painted '%3'%4").arg(c.sColumn, c.sText, c.sPainted, c.IsInside ? "" : " past the cell");
  }
  return s.toStdString();
}

class CellTextsTest : public SessionTest {
protected:
  bool RunAndHalt(const QString& sLine) {
    CDevice* pDevice = CDevice::GetInstance();
    Type(sLine);
    return PumpUntil([&] { return pDevice->IsHaltedPublished() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }, 20000);
  }
  // Every row of the window read, then the window's rows drawn as the event loop draws them.
  bool AllRead(CSymbolsWindow* w) {
    const bool IsRead = PumpUntil([&] {
      CSymbolsDataModel* m = w->GetSymbolsModel();
      for (int Row = 0; Row < m->rowCount(); ++Row) {
        const QModelIndex i = m->index(Row, 0);
        if (!m->data(i).toString().isEmpty() && m->GetReadState(i) != SRS_CURRENT) return false;
      }
      return m->rowCount() > 1;
    }, 10000);
    Settle();
    return IsRead;
  }
  static QString Digits(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\D"))); }
  // A docked window made wide enough for its columns.
  bool GiveWidth(CModelViewWindow* w, int Width) {
    m_pMain->resizeDocks({w->GetDock()}, {Width}, Qt::Horizontal);
    const bool IsGiven = PumpUntil([&] { return w->GetView()->viewport()->width() >= Width - 100; }, 3000);
    if (!IsGiven) ADD_FAILURE() << w->GetName().toStdString() << ": " << w->GetView()->viewport()->width() << " px wide";
    return IsGiven;
  }
  // The text cell of a watched expression's column.
  static QModelIndex WatchCell(CWatchWindow* w, const char* sName, int Col) {
    return w->MapFromSource(w->GetIndexOf(QLatin1String(sName), Qt::CaseSensitive).siblingAtColumn(Col));
  }
  // A drag of a column's right divider by Dx pixels, as the mouse does it.
  static void DragDivider(QHeaderView* pHeader, int Col, int Dx) {
    QWidget* pPort = pHeader->viewport();
    const QPoint From(pHeader->sectionViewportPosition(Col) + pHeader->sectionSize(Col) - 1, pPort->height() / 2);
    const auto Send = [&](QEvent::Type Type, QPoint Pos, Qt::MouseButtons Buttons) {
      QMouseEvent Event(Type, Pos, pPort->mapToGlobal(Pos), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        Buttons, Qt::NoModifier);
      QApplication::sendEvent(pPort, &Event);
    };
    Send(QEvent::MouseButtonPress, From, Qt::LeftButton);
    for (int Step = 1; Step <= 4; ++Step) Send(QEvent::MouseMove, From + QPoint(Dx * Step / 4, 0), Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, From + QPoint(Dx, 0), Qt::NoButton);
  }
};

// The RTOS demo halted at main: g_counter_value written 12345 in its Value cell (the
// column fits "12 345"), run and halted, shows its grown value whole, and
// g_os_current->name its pointer and text. Then the user drags the Value column narrower
// than the value: after another watch and the next run the column keeps that width and
// the value ends in an ellipsis inside it.
TEST_F(CellTextsTest, AValueThatGrewWhileRunningShowsWholeOrEndsInAnEllipsis) {
  const QString sProgram = TestSupport::BinaryDir() + QStringLiteral("/examples/demo/rtos.elf");
  ASSERT_TRUE(OpenProject(WriteProject(sProgram)) && SelectTarget(false) && StartSession()) << ConsoleText().toStdString();
  auto* pWatch = Window<CWatchWindow>("Watched Data");
  ASSERT_NE(pWatch, nullptr);
  ASSERT_TRUE(GiveRoom({pWatch}, 4));
  ASSERT_TRUE(GiveWidth(pWatch, 600));
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_counter_value\");"));
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_os_current->name\");"));
  ASSERT_TRUE(AllRead(pWatch));
  QTreeView* pView = pWatch->GetView();
  const auto Value = [&] { return WatchCell(pWatch, "g_counter_value", SYMCOL_VALUE); };
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, pView->visualRect(Value()).center());
  QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, pView->visualRect(Value()).center());
  auto* pEditor = pView->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(pEditor, nullptr);
  pEditor->selectAll();
  QTest::keyClicks(pEditor, QStringLiteral("12345"));
  QTest::keyClick(pEditor, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return Digits(Value().data().toString()) == QStringLiteral("12345"); }))
      << Value().data().toString().toStdString();
  ASSERT_TRUE(AllRead(pWatch));
  const int FittedWidth = pView->header()->sectionSize(SYMCOL_VALUE);

  Type(QStringLiteral("Debug.Continue ();"));
  PumpUntil([] { return false; }, 1000);
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Halt ();")));
  ASSERT_TRUE(AllRead(pWatch));
  ASSERT_GT(Digits(Value().data().toString()).size(), 5) << Value().data().toString().toStdString();
  std::vector<SHOWN_CELL> aCells = ShownCells(pView);
  EXPECT_EQ(std::count_if(aCells.begin(), aCells.end(), IsWhole), qsizetype(aCells.size())) << Describe(aCells);
  EXPECT_GT(pView->header()->sectionSize(SYMCOL_VALUE), FittedWidth);

  // The user's narrow column.
  DragDivider(pView->header(), SYMCOL_VALUE, 20 - pView->header()->sectionSize(SYMCOL_VALUE));
  const int UserWidth = pView->header()->sectionSize(SYMCOL_VALUE);
  ASSERT_LT(UserWidth, 30);
  Type(QStringLiteral("Window.Add (\"Watched Data\", \"g_os_tick\");"));
  Type(QStringLiteral("Debug.Continue ();"));
  PumpUntil([] { return false; }, 300);
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.Halt ();")));
  ASSERT_TRUE(AllRead(pWatch));
  EXPECT_EQ(pView->header()->sectionSize(SYMCOL_VALUE), UserWidth);
  aCells = ShownCells(pView);
  const auto Counter = std::find_if(aCells.begin(), aCells.end(), [&](const SHOWN_CELL& c) {
    return c.sColumn == QLatin1String("Value") && c.sText == Value().data().toString();
  });
  ASSERT_NE(Counter, aCells.end()) << Describe(aCells);
  EXPECT_TRUE(IsElided(*Counter)) << Describe(aCells);
  EXPECT_EQ(std::count_if(aCells.begin(), aCells.end(), [](const SHOWN_CELL& c) { return IsWhole(c) || IsElided(c); }),
            qsizetype(aCells.size()))
      << Describe(aCells);
}

// The RISC-V values program halted in v_locals: nine expressions added while Watched Data
// is closed show whole once it is shown (enumerators, RAM and flash locations, pointers,
// texts), and so does the first data breakpoint's row in Break & Tracepoints.
TEST_F(CellTextsTest, RowsReadAfterTheyCameAndAFirstDataBreakpointShowWhole) {
  const QString sProgram = TestSupport::ProgramPath("values", "rv32", "O0", 4);
  ASSERT_TRUE(OpenProject(WriteProject(sProgram, false)) && SelectTarget(false, "rv32")) << ConsoleText().toStdString();
  Type(QStringLiteral("Project.SetDevice (\"RV32IMAC\");"));
  ASSERT_TRUE(PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }));
  ASSERT_TRUE(StartSession()) << ConsoleText().toStdString();
  ASSERT_TRUE(RunAndHalt(QStringLiteral("Debug.RunTo (\"v_locals\");")));
  CWindow* pWindow = m_pMain->FindWindowByName(QStringLiteral("Watched Data"), false);
  Type(QStringLiteral("Window.Close (\"Watched Data\");"));
  ASSERT_FALSE(pWindow->IsOpen());
  for (const char* sExpr : {"v_shade", "shade", "v_head", "v_text", "v_pint", "v_nodes[1].next", "v_double", "big", "v_all"}) {
    Type(QStringLiteral("Window.Add (\"Watched Data\", \"%1\");").arg(QLatin1String(sExpr)));
  }
  Type(QStringLiteral("Window.Show (\"Watched Data\");"));
  auto* pWatch = qobject_cast<CWatchWindow*>(pWindow);
  ASSERT_NE(pWatch, nullptr);
  ASSERT_TRUE(GiveRoom({pWatch}, 11));
  ASSERT_TRUE(GiveWidth(pWatch, 700));
  ASSERT_TRUE(AllRead(pWatch));
  std::vector<SHOWN_CELL> aCells = ShownCells(pWatch->GetView());
  EXPECT_GE(aCells.size(), 9u * 3);
  EXPECT_EQ(std::count_if(aCells.begin(), aCells.end(), IsWhole), qsizetype(aCells.size())) << Describe(aCells);

  auto* pBreakpoints = Window<CBreakpointWindow>("Break & Tracepoints");
  ASSERT_NE(pBreakpoints, nullptr);
  ASSERT_TRUE(GiveWidth(pBreakpoints, 700));
  Type(QStringLiteral("Break.SetOnSymbol (\"v_int\", AT_WRITE_ONLY, AW_WORD, 0x0, 0xFFFFFFFF);"));
  ASSERT_TRUE(PumpUntil([&] { return pBreakpoints->GetView()->model()->rowCount() == 1; }));
  Settle();
  aCells = ShownCells(pBreakpoints->GetView());
  EXPECT_GE(aCells.size(), 3u);
  EXPECT_EQ(std::count_if(aCells.begin(), aCells.end(), IsWhole), qsizetype(aCells.size())) << Describe(aCells);
}

}  // namespace
