/*
 * Turns the places of the toolbars into text lines and back. WriteState describes one bar, a
 * floating one by screen position and a docked one by the rank of its row and column; ReadState
 * parses a line into DockState, X and Y without moving anything. TOOLBAR_Restore then rebuilds the
 * layout from those fields, so it has to run after TOOLBAR_ReadLines. The bars are found as direct
 * children of the main window, and a null window gives an empty list.
 */
#include "gui/ToolBar.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <algorithm>

#include "base/TextUtils.h"
#include "gui/GuiUtil.h"
#include "commands/ActionRegistry.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "project/UserFile.h"

namespace {

constexpr int kActionToolbarClose = 118;

// The index of a value among the distinct values, ascending.
int RankOf(QList<int> Values, int Value) {
  std::sort(Values.begin(), Values.end());
  // Bars in one row share a coordinate, so repeats are dropped before ranking: among 30, 0, 0, 60
  // the value 30 gets rank 1, not 2.
  Values.erase(std::unique(Values.begin(), Values.end()), Values.end());
  return static_cast<int>(Values.indexOf(Value));
}

QPoint TopLeftOf(const QToolBar* pBar) { return pBar->isWindow() ? pBar->pos() : pBar->geometry().topLeft(); }

}  // namespace

CToolBar::CToolBar(QWidget* pParent) : QToolBar(pParent) {}

QString CToolBar::GetName() const { return windowTitle(); }

void CToolBar::ClearState() {
  NameHash = 0;
  DockState = DOCK_STATE_NONE;
  X = 0;
  Y = 0;
}

QString CToolBar::WriteState() const {
  const bool IsFloating = isFloating() || isWindow();
  int x = 0;
  int y = 0;
  if (IsFloating) {
    x = pos().x();
    y = pos().y();
  } else {
    // Row and column among the visible toolbars of the same window.
    QList<const QToolBar*> Bars;
    QWidget* pOwner = parentWidget();
    if (pOwner) {
      for (const QToolBar* b : pOwner->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden bars take up no row or column. This one is counted regardless, so that RankOf
        // finds its coordinate.
        if (b->isVisible() || b == this) Bars << b;
      }
    } else {
      Bars << this;
    }
    const QPoint Me = TopLeftOf(this);
    QList<int> Ys;
    QList<int> Xs;
    for (const QToolBar* b : Bars) {
      const QPoint p = TopLeftOf(b);
      Ys << p.y();
      if (p.y() == Me.y()) Xs << p.x();
    }
    y = RankOf(Ys, Me.y());
    x = RankOf(Xs, Me.x());
  }
  return QStringList{USERFILE_FormatField("OpenToolbar", GetName(), UFQ_QUOTE),
                     USERFILE_FormatField("Floating", IsFloating ? "1" : "0"),
                     USERFILE_FormatField("x", QString::number(x)), USERFILE_FormatField("y", QString::number(y))}
      .join(", ");
}

bool CToolBar::ReadState(const QString& sLine) {
  static const char* const kKeys[] = {"OpenToolbar", "Floating", "x", "y"};
  QString s = sLine;
  int Cut = static_cast<int>(s.indexOf("//"));
  if (Cut < 0) Cut = static_cast<int>(s.indexOf('#'));
  if (Cut >= 0) s.truncate(Cut);
  const QList<USERFILE_FIELD> Fields = USERFILE_SplitFields(s);
  if (Fields.isEmpty()) return false;
  auto KeyIndex = [](const USERFILE_FIELD& f) {
    for (int i = 0; i < 4; ++i) {
      if (f.Key.startsWith(QLatin1String(kKeys[i]))) return i;
    }
    return -1;
  };
  const USERFILE_FIELD& First = Fields.first();
  // Each line is offered to each bar, so a line for another bar has to return before ClearState
  // wipes what an earlier line has set.
  if (KeyIndex(First) != 0 || UTIL_HashString(USERFILE_DecodeValue(First.Value)) != UTIL_HashString(GetName())) {
    return false;
  }
  // Fields absent from the line end up as 0, and toInt gives 0 for text that is no number.
  ClearState();
  for (const USERFILE_FIELD& f : Fields) {
    const QString v = USERFILE_DecodeValue(f.Value);
    switch (KeyIndex(f)) {
      case 0: NameHash = UTIL_HashString(v); break;
      case 1: DockState = v.toInt() != 0 ? DOCK_STATE_FLOATING : DOCK_STATE_DOCKED; break;
      case 2: X = v.toInt(); break;
      case 3: Y = v.toInt(); break;
      default: break;
    }
  }
  return true;
}

void CToolBar::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps Qt from closing the bar; the action gets its name instead.
  e->ignore();
  ACTION_Perform(kActionToolbarClose, GetName());
}

static QList<CToolBar*> ToolBarsOf(QMainWindow* pMain) {
  return pMain ? pMain->findChildren<CToolBar*>(QString(), Qt::FindDirectChildrenOnly) : QList<CToolBar*>();
}

void TOOLBAR_WriteLines(QMainWindow* pMain, QStringList& Lines, const QStringList& OldLines) {
  if (GUI_TestSessionSaveFlag(DISABLE_SAVE_WINDOW_LAYOUT)) {
    // Passing the old lines through keeps the stored layout in the new list.
    for (const QString& s : OldLines) {
      if (s.startsWith("OpenToolbar")) Lines << s;
    }
    return;
  }
  for (CToolBar* b : ToolBarsOf(pMain)) {
    // isHidden is true just for bars hidden explicitly, so bars are still written while the main
    // window itself is not shown.
    if (b->isHidden()) continue;
    const QString s = b->WriteState();
    if (!s.isEmpty()) Lines << s;
  }
}

bool TOOLBAR_ReadLines(QMainWindow* pMain, const QStringList& Lines) {
  bool IsAnyMatched = false;
  const QList<CToolBar*> Bars = ToolBarsOf(pMain);
  for (CToolBar* b : Bars) b->ClearState();
  for (const QString& s : Lines) {
    if (s.isEmpty()) continue;
    for (CToolBar* b : Bars) {
      if (b->ReadState(s)) IsAnyMatched = true;
    }
  }
  return IsAnyMatched;
}

void TOOLBAR_Restore(QMainWindow* pMain) {
  const QList<CToolBar*> Bars = ToolBarsOf(pMain);
  for (CToolBar* b : Bars) {
    b->hide();
    pMain->removeToolBar(b);
  }
  for (int Row = 0; Row <= 9; ++Row) {
    QList<CToolBar*> Docked;
    for (CToolBar* b : Bars) {
      if (b->DockState == CToolBar::DOCK_STATE_DOCKED && b->Y == Row) Docked << b;
    }
    std::stable_sort(Docked.begin(), Docked.end(),
                     [](const CToolBar* a, const CToolBar* b) { return a->X != b->X ? a->X < b->X : a->Y < b->Y; });
    // A bar is added to the last line of the area, so each later row needs a break first. Empty
    // rows add none: bars in rows 0 and 2 end up on adjacent lines.
    if (Row > 0 && !Docked.isEmpty()) pMain->addToolBarBreak(Qt::TopToolBarArea);
    for (CToolBar* b : Docked) {
      pMain->addToolBar(Qt::TopToolBarArea, b);
      b->show();
    }
    // Bars without a state are placed while the area has just its first line, then hidden, so they
    // have a spot there when shown later.
    if (Row == 0) {
      for (CToolBar* b : Bars) {
        if (b->DockState == CToolBar::DOCK_STATE_NONE) {
          pMain->addToolBar(Qt::TopToolBarArea, b);
          b->hide();
        }
      }
    }
  }
  for (CToolBar* b : Bars) {
    if (b->DockState != CToolBar::DOCK_STATE_FLOATING) continue;
    pMain->addToolBar(Qt::TopToolBarArea, b);
    // New window flags turn the bar into a window of its own and hide it, so show has to follow.
    b->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    b->move(b->X, b->Y);
    b->show();
  }
}

#include "moc_ToolBar.cpp"
