// What the source window does with the mouse and the keyboard focus: clicks that hand
// the word under the pointer to the symbol commands and record navigation points,
// value, register and symbol tooltips, dragging a selected identifier, zooming the
// source font with Ctrl and the wheel, breakpoints set and cleared from the side bar,
// and the tab bar's right click.

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

#include <cstdlib>

#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"
#include "expr/ExprEval.h"
#include "gui/CoreRegisterNames.h"
#include "gui/DockWindow.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/source/SideBar.h"
#include "views/source/SourceServices.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace BreakCommandIds;
using namespace ShowCommandIds;
using namespace WatchCommandIds;

// The commands behind the breakpoint window's set, clear, enable and disable, which
// act on the location they are given.
const char* const kAddrCommands[] = {"Break.Set", "Break.Clear", "Break.Enable", "Break.Disable"};

// The register tooltip until the register window answers it: the core's register set.
bool ShowCoreRegisterTooltip(const QString& sName, int DelayMs) {
  const int Index = GUI_GetCoreRegisterIndex(sName);
  CDevice* pDevice = CDevice::GetInstance();
  // Returning false means that no tip was shown, and the caller then tries a symbol or dismisses
  // the old tip. Names that are not registers, a missing connection, a running target and a failed
  // read all end that way.
  if (Index < 0 || !pDevice->IsConnected() || !pDevice->IsHaltedPublished()) return false;
  const U32 RegIndex = static_cast<U32>(Index);
  U64 Value = 0;
  U8 Status = 0;
  if (CDeviceDataManager::GetInstance()->ReadRegs(&RegIndex, &Value, &Status) != 0) return false;
  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Clear();
  pTip->Title = sName.toUpper();
  // Cores with addresses below 8 bytes use the low 32 bits. On such a core 0xFFFFFFFE reads as -2
  // in decimal, and 0x1F is padded to 0x0000001F in hex.
  const U64 Mask = CORE_GetStaticInfo().AddrSize >= 8 ? ~0ull : 0xFFFFFFFFull;
  pTip->SetLines({QStringLiteral("Dec"), QStringLiteral("Hex")},
                 {QString::number(static_cast<I64>(static_cast<I32>(Value & Mask))),
                  QStringLiteral("0x") + QString::number(Value & Mask, 16).toUpper().rightJustified(8, QLatin1Char('0'))});
  pTip->ShowAt(QCursor::pos(), DelayMs);
  return true;
}

// One handler serves all source windows. It starts with the function above and SetRegisterTooltip
// replaces a null with that function again, so it can be called without a check.
CSourceWindow::REGISTER_TOOLTIP g_pfRegisterTooltip = ShowCoreRegisterTooltip;

void ShowSymbolTip(CSymbol& Symbol, bool ShowScope, QPoint GlobalPos, int DelayMs = 0) {
  QStringList aLabels, aTexts;
  const QString sTitle = Symbol.GetToolTipText(ShowScope, &aLabels, &aTexts);
  CToolTip* pTip = CToolTip::GetInstance();
  // The tooltip is a shared single instance, so what the last user left in it is cleared before
  // the new title and lines go in.
  pTip->Clear();
  pTip->Title = sTitle;
  pTip->SetLines(aLabels, aTexts);
  pTip->ShowAt(GlobalPos, DelayMs);
}

}  // namespace

void CSourceWindow::SetRegisterTooltip(REGISTER_TOOLTIP pfShow) {
  g_pfRegisterTooltip = pfShow != nullptr ? pfShow : ShowCoreRegisterTooltip;
}

bool CSourceWindow::ShowRegisterTooltip(const QString& sName, int DelayMs) { return g_pfRegisterTooltip(sName, DelayMs); }

void CSourceWindow::ShowSymbolTooltip(CSymbol& Symbol, QPoint GlobalPos, int DelayMs) {
  ShowSymbolTip(Symbol, true, GlobalPos, DelayMs);
}

// ---------------------------------------------------------------------------------------
// Positions

QPoint CSourceWindow::GetTextPosAt(QPoint EditorPos) {
  // Converts canvas pixels to a text position with the column in x and the row in y, the form that
  // GetCursorTextPos also uses.
  const int Row = m_pEditor->GetRowAt(EditorPos.y());
  const bool HalfChar = m_pEditor->GetRow(Row).IsAscii != 0;
  return QPoint(m_pEditor->GetColAtX(Row, m_pEditor->GetContentX(EditorPos, HalfChar)), Row);
}

QPoint CSourceWindow::GetWindowPos(QPoint TextPos) {
  if (m_pEditor == nullptr) return QPoint(0, 0);
  const QPoint EditorOrigin = m_pEditor->GetCanvas()->mapTo(this, QPoint(0, 0));
  const int x = m_pEditor->GetColX(TextPos.y(), TextPos.x()) + m_pEditor->GetTextLeft() - m_pHScrollBar->value();
  const int y = m_pEditor->GetViewLine(TextPos.y()) * m_pEditor->GetRowHeight();
  return EditorOrigin + QPoint(x, y);
}

CSrcLoc CSourceWindow::GetSrcLocAt(QPoint EditorPos) {
  const QPoint TextPos = GetTextPosAt(EditorPos);
  const EDITOR_ROW& Row = m_pEditor->GetRow(TextPos.y());
  // Line and column are raised to 0 before the casts; a line of -1 would otherwise become
  // 4294967295.
  return CSrcLoc{m_ActiveFileNo, static_cast<U32>(std::max(0, Row.DocLine)), static_cast<U32>(std::max(0, TextPos.x())),
                 0};
}

void CSourceWindow::RecordObsvPoint(QPoint EditorPos) { AddObsvPoint(GetTextPosAt(EditorPos)); }

// ---------------------------------------------------------------------------------------
// Clicks

void CSourceWindow::StoreWordArgs(const QString& sText) {
  // Stores the text as it stands, without resolving its scope. The next UpdateActions replaces it
  // with the resolved name for the commands in its word list; ID_DATA_GRAPH_ADD is not in that
  // list and keeps what is stored here.
  for (int Id : {ID_WATCH_ADD, ID_WATCH_QUICK, ID_DATA_GRAPH_ADD, ID_SHOW_DATA, ID_SHOW_MEMORY_MAP, ID_SHOW_DEFINITION,
                 ID_SHOW_DECLARATION}) {
    ACTION_SetArgValues(Id, sText);
  }
}

void CSourceWindow::OnEditorClicked(QPoint Pos, int) {
  RecordObsvPoint(Pos);
  m_LastPressPos = Pos;
  m_IsDragArmed = false;
  // A selection takes precedence over the word under the pointer. A drag is armed when the press
  // hits a word that is exactly the selected text, so pressing elsewhere or selecting a longer
  // phrase does not start one. The drag itself waits for the pointer to move far enough.
  const QString sSelected = m_pEditor->GetSelectedText();
  const QString sWord = m_pEditor->GetTextAt(Pos, 0, true);
  if (!sSelected.isEmpty()) {
    StoreWordArgs(sSelected);
    if (sWord == sSelected) {
      m_IsDragArmed = true;
      m_sDragText = sWord;
    }
  } else if (!sWord.isEmpty()) {
    StoreWordArgs(sWord);
  }
}

void CSourceWindow::OnEditorDoubleClicked(QPoint Pos, int) { RecordObsvPoint(Pos); }

void CSourceWindow::OnMouseButtonDoubleClicked(QObject* pSource, QMouseEvent* pEvent) {
  m_LastPressPos = pEvent->position().toPoint();
  if (pSource == m_pEditor || pSource == m_pEditor->GetCanvas()) {
    OnEditorDoubleClicked(m_LastPressPos, static_cast<int>(pEvent->button()));
  }
}

void CSourceWindow::OnTextSelectionChanged() {
  const QString sSelected = m_pEditor->GetSelectedText();
  // Longer selections, such as several lines of code, are not stored as arguments by this step.
  if (TEXT_IsSimpleSymbolExpression(sSelected)) {
    for (int Id : {ID_WATCH_ADD, ID_WATCH_QUICK, ID_DATA_GRAPH_ADD, ID_SHOW_DEFINITION, ID_SHOW_DECLARATION,
                   ID_SHOW_DATA, ID_SHOW_MEMORY_MAP}) {
      ACTION_SetArgValues(Id, sSelected);
    }
  }
  UpdateActions();
}

void CSourceWindow::OnTabBarClicked(QPoint Pos, int Button) {
  // Qt's tab bar switches tabs on the left button, so a right press has to select the tab itself
  // for the menu to act on it. Beside the tabs tabAt gives -1 and the current tab stays.
  if (Button == Qt::RightButton) {
    const int Tab = m_pTabWidget->tabBar()->tabAt(Pos);
    if (Tab >= 0) SetCurrentTab(Tab);
  }
  UpdateActions();
}

void CSourceWindow::OnFocusChanged(bool HasFocus) {
  CWindow::OnFocusChanged(HasFocus);
  if (HasFocus) {
    // Regaining the focus publishes the cursor position again, so that the other windows return to
    // this window's location.
    OnCursorPositionChanged();
  } else {
    m_pEditor->ClearHighlights(GUI_GetColor(COLOR_SELECTION_HIGHLIGHT));
  }
  m_pSideBar->update();
  UpdateDocTabBar();
}

// ---------------------------------------------------------------------------------------
// Pointer moves, drag and tooltips

bool CSourceWindow::StartDrag(QMouseEvent* pEvent) {
  const QString sSelected = m_pEditor->GetSelectedText();
  if (m_sDragText.isEmpty() || sSelected.isEmpty() || !(pEvent->buttons() & Qt::LeftButton)) return false;
  // The distance is the sum of both axes. With a threshold of 10, a move by (6, 5) counts 11 and
  // starts the drag, while (4, 5) counts 9 and leaves it armed for the next move.
  if ((pEvent->position().toPoint() - m_LastPressPos).manhattanLength() < QApplication::startDragDistance()) return false;
  const QPoint Cursor = m_pEditor->GetCursorTextPos();
  const EDITOR_ROW& Row = m_pEditor->GetRow(Cursor.y());
  // The dropped text is the name resolved at the cursor, so the receiver does not depend on this
  // window's scope.
  const QString sText = EXPR_ResolveScopedName(
      m_sDragText, CSrcLoc{m_ActiveFileNo, static_cast<U32>(std::max(0, Row.DocLine)), static_cast<U32>(std::max(0, Cursor.x())), 0});
  const QFont Font = GUI_GetFont(FONT_SRC_CODE);
  const QFontMetrics Metrics(Font);
  // The 8 extra pixels leave a margin of 4 on each side of the text, which is drawn from x = 4.
  QPixmap Image(Metrics.horizontalAdvance(sText) + 8, Metrics.height() + 3);
  Image.fill(palette().color(QPalette::Base));
  {
    // The painter lives in its own block so that it has finished with the pixmap before the drag
    // takes it.
    QPainter p(&Image);
    p.setPen(palette().color(QPalette::Text));
    p.drawRect(Image.rect().adjusted(0, 0, -1, -1));
    p.setFont(m_pEditor->font());
    p.drawText(QRect(4, 1, Image.width(), Image.height() - 2), Qt::AlignLeft | Qt::AlignVCenter, sText);
  }
  auto* pDrag = new QDrag(m_pEditor);
  auto* pData = new QMimeData;
  pData->setText(sText);
  pDrag->setMimeData(pData);
  pDrag->setPixmap(Image);
  pDrag->setHotSpot(QPoint(Image.width() / 2, Image.height() / 2));
  // The drag object owns the MIME data and Qt disposes of the drag object itself, so nothing is
  // deleted here. The call returns when the drag is over, and the true result then disarms it.
  pDrag->exec(Qt::CopyAction);
  return true;
}

void CSourceWindow::HideTooltipWhenCursorOutsideEditor() {
  CToolTip* pTip = CToolTip::GetInstance();
  // A last position of (0, 0) means that there is no tip to check.
  if (pTip->LastPos == QPoint(0, 0)) return;
  const QRect EditorRect(m_pEditor->mapToGlobal(QPoint(0, 0)), m_pEditor->size());
  if (!EditorRect.contains(pTip->LastPos)) pTip->Dismiss();
}

void CSourceWindow::OnMouseMoved(QMouseEvent* pEvent) {
  HideTooltipWhenCursorOutsideEditor();
  if (m_IsDragArmed && StartDrag(pEvent)) m_IsDragArmed = false;
  if (SYSVAR_GetValue(&SysVarTable[PREF_LOCK_HEADER_BAR]) == 0) {
    // Each move restarts the timer, so the header bar is updated once the pointer rests, after 10
    // ms if the bar is visible and 150 ms if not. A locked header bar does not follow the pointer.
    m_pHeaderBarUpdateTimer->stop();
    m_pHeaderBarUpdateTimer->setInterval(m_pHeaderBar->isVisible() ? 10 : 150);
    m_pHeaderBarUpdateTimer->start();
  }
  ShowTooltipDelayed(pEvent->globalPosition().toPoint());
}

void CSourceWindow::ShowTooltipDelayed(QPoint Pos) {
  // With a tip already on screen the next one comes after 50 ms, so moving from word to word feels
  // immediate; the first one takes 200 ms.
  m_pTooltipDelayTimer->setInterval(CToolTip::GetInstance()->isVisible() ? 50 : 200);
  const QPoint EditorPos = m_pEditor->GetCanvas()->mapFromGlobal(Pos);
  // Near the last press no tip appears. After a press at (100, 40) the pointer at (104, 43) is
  // held back, while (106, 40) is far enough away.
  if (std::abs(EditorPos.x() - m_LastPressPos.x()) < 6 && std::abs(EditorPos.y() - m_LastPressPos.y()) < 6) {
    m_pTooltipDelayTimer->stop();
    return;
  }
  if (QApplication::activeWindow() == nullptr) return;
  // The timer carries the global pointer position to OnTooltipDelayTimerTimeout, which falls back
  // to the current pointer when none was stored.
  m_pTooltipDelayTimer->setProperty("PointerPos", Pos);
  m_pTooltipDelayTimer->start();
}

void CSourceWindow::OnTooltipDelayTimerTimeout() {
  if (m_IsContextMenuOpen) return;
  const QVariant Stored = m_pTooltipDelayTimer->property("PointerPos");
  const QPoint GlobalPos = Stored.isValid() ? Stored.toPoint() : QCursor::pos();
  QWidget* pCanvas = m_pEditor->GetCanvas();
  const QPoint EditorPos = pCanvas->mapFromGlobal(GlobalPos);
  if (!pCanvas->rect().contains(EditorPos)) return;
  const QString sSelected = m_pEditor->GetSelectedText();
  if (!sSelected.isEmpty()) {
    // While a button is down the selection may still be changing, so any tip goes away. Afterwards
    // the selected expression is evaluated when the pointer is within 8 pixels of the selection,
    // and words elsewhere get no tip as long as the selection exists.
    if (QApplication::mouseButtons() != Qt::NoButton) {
      CToolTip::GetInstance()->Dismiss();
    } else if (m_pEditor->GetSelectionRect().adjusted(-8, -8, 8, 8).contains(EditorPos)) {
      ShowTooltipFor(sSelected, EditorPos, GlobalPos, false);
    } else {
      CToolTip::GetInstance()->Dismiss();
    }
    return;
  }
  // A word merely pointed at is checked for scope, unlike a selection, whose tip is shown even
  // when the symbol is out of scope.
  ShowTooltipFor(m_pEditor->GetTextAt(EditorPos, 1, true), EditorPos, GlobalPos, true);
}

void CSourceWindow::ShowTooltipFor(const QString& sText, QPoint EditorPos, QPoint GlobalPos, bool CheckOutOfScope) {
  CToolTip* pTip = CToolTip::GetInstance();
  if (sText.trimmed().isEmpty()) {
    pTip->Dismiss();
    return;
  }
  const EDITOR_ROW& Row = m_pEditor->GetRow(m_pEditor->GetRowAt(EditorPos.y()));
  if (Row.IsSrcLine) {
    const CSrcLoc Scope = EditorPos == QPoint(0, 0) ? CSrcLoc() : GetSrcLocAt(EditorPos);
    CSymbol Symbol = EXPR_Evaluate(sText, Scope);
    // A symbol without a place in the current frames says so in its value or location.
    const QLatin1String OutOfScope("<outofscope>");
    // Dropping the symbol here leads to the register lookup below, so an out-of-scope variable
    // does not hide a register of the same name.
    if (CheckOutOfScope && Symbol.IsValid() &&
        (Symbol.GetValueText(1, false) == OutOfScope || Symbol.GetLocationText(false) == OutOfScope)) {
      Symbol = CSymbol();
    }
    if (Symbol.IsValid()) {
      ShowSymbolTip(Symbol, true, GlobalPos);
    } else if (!g_pfRegisterTooltip(sText, 0)) {
      pTip->Dismiss();
    }
    return;
  }
  // An instruction row: the word of the instruction's text names a register or a symbol.
  const QString sWord = m_pEditor->GetTextAt(EditorPos, 0, false);
  // On instruction rows the register comes first and the symbol second, the reverse of source
  // rows. When the handler has shown its tip there is nothing left to do; an empty word dismisses
  // the old one.
  if (sWord.isEmpty() || g_pfRegisterTooltip(sWord, 0)) {
    if (sWord.isEmpty()) pTip->Dismiss();
    return;
  }
  CSymbol Symbol = EXPR_Evaluate(sWord, CSrcLoc());
  if (Symbol.IsValid() && Symbol.Handle != 0) {
    ShowSymbolTip(Symbol, true, GlobalPos);
  } else {
    pTip->Dismiss();
  }
}

// Ctrl and the vertical wheel change the source font's size by a point per notch.
bool CSourceWindow::OnMouseWheelScrolled(QObject*, QWheelEvent* pEvent) {
  if (!(pEvent->modifiers() & Qt::ControlModifier) || pEvent->angleDelta().y() == 0) return false;
  QFont Font = m_pEditor->font();
  // Qt reports 120 units per notch, so 240 adds two points. A smaller step such as 60 divides to 0
  // and leaves the size alone, but the event is still consumed. Sizes stop at 1 because Qt does
  // not accept a point size of 0 or less.
  int Size = Font.pointSize() + pEvent->angleDelta().y() / 120;
  if (Size <= 0) Size = 1;
  Font.setPointSize(Size);
  GUI_ApplyFonts(FONT_SRC_CODE, Font, true);
  SetFont(FONT_SRC_CODE, Font);
  return true;
}

// ---------------------------------------------------------------------------------------
// Side bar

// A click on a row with code sets or clears its breakpoint: a document line's source
// breakpoint, or the instruction's, where an instruction of a source breakpoint is
// enabled or disabled instead. The right button only selects the row.
void CSourceWindow::OnSidebarClicked(int ViewRow, int Button) {
  // The side bar counts visible lines, which have to be translated into editor rows first. Clicks
  // below the last row are ignored.
  const int r = m_pEditor->GetRowAtViewLine(ViewRow);
  if (r < 0 || r >= m_pEditor->GetRowCount()) return;
  const EDITOR_ROW& Row = m_pEditor->GetRow(r);
  const U32 File = m_pEditor->GetShownFileNo();
  const U64 Addr = m_pEditor->GetRowAddr(r);
  const BP_RECORD AtAddr = BREAK_GetBreakpointByAddr(Addr);
  if (Addr == ~0ull) return;
  const CSrcLoc Loc{File, static_cast<U32>(std::max(0, Row.DocLine)), 0, 0};
  if (Row.IsSrcLine) {
    // The location is published for the right button too, before the early return, so the other
    // windows follow the row whichever button was used.
    emit SrcLocSelected(Loc, 0);
  } else {
    emit InstSelected(Addr);
  }
  if (Button == Qt::RightButton) return;
  const QString sAddr = QStringLiteral("0x") + QString::number(Addr, 16).toUpper();
  if (Row.IsSrcLine) {
    const I32 State = BREAK_GetBreakpointBySrcLoc(Loc).State;
    // A breakpoint in any state other than off is cleared, so a disabled one is removed rather
    // than enabled again.
    const int Id = State != BP_STATE_OFF ? ID_BREAK_CLEAR_ON_SRC : ID_BREAK_SET_ON_SRC;
    SRCVIEW_PerformCommand(Id, CSrcLoc::FromDescriptor(Loc.ToDescriptor(), true).ToDescriptor());
    return;
  }
  int Op = AtAddr.State != BP_STATE_OFF ? 1 : 0;
  // Op indexes kAddrCommands, so the order of that table matters. No breakpoint gives 0 and sets
  // one, and an instruction's own breakpoint gives 1 and is cleared. One derived from a source
  // breakpoint gives 3 when on, which disables it, and otherwise 2, which enables it.
  if (AtAddr.State != BP_STATE_OFF && AtAddr.IsDerived) Op = AtAddr.State == BP_STATE_ON ? 3 : 2;
  const int Id = ACTION_FindIdByCommandName(QString::fromLatin1(kAddrCommands[Op]));
  // A command name that the registry does not know gives a negative id, and the click then has no
  // further effect.
  if (Id >= 0) SRCVIEW_PerformCommand(Id, sAddr);
}
