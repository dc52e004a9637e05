#pragma once
// The rows of a Registers window that a user sees: the window floated at a height of a
// few rows and its list scrolled down, and each row in view with its value text, whether
// its value is current and whether it is marked as changed.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTreeView>

#include "MainWindowFixture.h"
#include "gui/DockWindow.h"
#include "gui/TableModel.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"

namespace MainWindowTesting {

struct SHOWN_REG {
  QString sName;
  QString sValue;
  int State = 0;  // 1: current; 0 stale, 2 asked for and not answered
  int Level = 0;  // 1 to 3: drawn as changed
  U64 Value() const {
    bool Ok = false;
    // The value without the flags that follow it in parentheses ("61000000 (nZCvqT)").
    const U64 v = sValue.section(QStringLiteral(" ("), 0, 0).remove(QLatin1Char(' ')).toULongLong(&Ok, 16);
    return Ok ? v : ~0ull;
  }
  bool IsMarked() const { return Level >= 1 && Level <= 3; }
};

// The rows from the top of the view down to its bottom edge.
inline QList<SHOWN_REG> RegisterRowsInView(CRegisterWindow* w) {
  QList<SHOWN_REG> aRows;
  QTreeView* pView = w->GetView();
  const int Height = pView->viewport()->height();
  for (QModelIndex i = pView->indexAt(QPoint(1, 1)); i.isValid() && pView->visualRect(i).top() < Height;
       i = pView->indexBelow(i)) {
    const QModelIndex s = w->MapToSource(i.siblingAtColumn(0));
    const QAbstractItemModel* m = s.model();
    aRows.append({m->data(s, Qt::DisplayRole).toString(), m->data(s.siblingAtColumn(2), Qt::DisplayRole).toString(),
                  m->data(s, ITEM_ROLE_READ_STATE).toInt(),
                  m->data(s.siblingAtColumn(2), ITEM_ROLE_CHANGE_LEVEL).toInt()});
  }
  return aRows;
}

inline QStringList RegisterRowNames(const QList<SHOWN_REG>& aRows) {
  QStringList aNames;
  for (const SHOWN_REG& r : aRows) aNames << r.sName;
  return aNames;
}

// A dock floated while a test runs; docked again at its end, so that the layout which the
// next test's main window restores is the usual one.
class CFloatedDock {
public:
  explicit CFloatedDock(QDockWidget* pDock) : m_pDock(pDock) { pDock->setFloating(true); }
  ~CFloatedDock() {
    if (m_pDock) m_pDock->setFloating(false);
  }

private:
  QPointer<QDockWidget> m_pDock;
};

// Sizes the window's floated dock to the height of NumRows rows and scrolls its list so that
// the register sFirst is the top row, as a user scrolls a small Registers window down past
// the CPU's group rows; fails when the group rows are still in view.
inline ::testing::AssertionResult ScrollRegistersTo(CRegisterWindow* w, const QString& sFirst, int NumRows) {
  QTreeView* pView = w->GetView();
  // The window loads the project's register files when it is shown.
  PumpUntil([&] { return w->GetRegModel()->GetModelIndex(sFirst, Qt::CaseInsensitive).isValid(); }, 5000);
  const QModelIndex First = w->MapFromSource(w->GetRegModel()->GetModelIndex(sFirst, Qt::CaseInsensitive));
  if (!First.isValid()) return ::testing::AssertionFailure() << "no register " << sFirst.toStdString();
  for (QModelIndex p = First.parent(); p.isValid(); p = p.parent()) pView->expand(p);
  CDockWindow* pDock = w->GetDock();
  const int RowHeight = pView->visualRect(First).height();
  PumpUntil([&] {
    pDock->resize(500, pDock->height() - pView->viewport()->height() + NumRows * RowHeight);
    return pView->viewport()->height() >= NumRows * RowHeight && pView->viewport()->height() < (NumRows + 1) * RowHeight;
  }, 3000);
  pView->scrollTo(First, QAbstractItemView::PositionAtTop);
  PumpUntil([] { return false; }, 50);
  const QStringList aNames = RegisterRowNames(RegisterRowsInView(w));
  if (aNames.value(0) != sFirst || aNames.contains(First.parent().data().toString()) || aNames.size() != NumRows) {
    return ::testing::AssertionFailure() << "rows in view: " << aNames.join(' ').toStdString();
  }
  return ::testing::AssertionSuccess();
}

// Whether every row in view shows a current value; when not, the rows that do not.
inline ::testing::AssertionResult AllRegisterRowsCurrent(const QList<SHOWN_REG>& aRows) {
  QStringList aStale;
  for (const SHOWN_REG& r : aRows) {
    if (r.State != 1) aStale << r.sName + QLatin1Char('=') + QString::number(r.State);
  }
  if (aStale.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not current: " << aStale.join(' ').toStdString();
}

}  // namespace MainWindowTesting
