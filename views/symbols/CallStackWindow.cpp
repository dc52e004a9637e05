/*
 * Shows the frames held by the shared CCallStack as a table, with a last row for the text that
 * tells where the unwind stopped. Update() starts an unwind, OnCallFrameUnwinded() asks for one
 * frame after another, and OnCallStackUnwinded() brings the table up to date and keeps a frame the
 * user chose. The model reads the frames live from the stack and stores only parameter texts and a
 * few values for comparison, so clearing the model also clears the shared stack. SelectFrame() has
 * a frame's registers evaluated, and OnCallFrameEvaluated() stores them and moves the cursor
 * there.
 */
#include "views/symbols/CallStackWindow.h"

#include <QAction>
#include <QTreeView>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ShowActionIds.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/CallStack.h"
#include "expr/UnwindHost.h"
#include "expr/UnwindRegTable.h"
#include "gui/BacktraceSelection.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "gui/WindowDevice.h"
#include "target/Device.h"
#include "views/symbols/LocalsWindow.h"

namespace {

using namespace ShowCommandIds;


// Both tables are indexed by the CSCOL_ values, so a column that is added or moved must change in
// both, in the same order.
const char* const aHeaders[CSCOL_COUNT] = {"Function", "Stack Frame", "Source", "PC", "Return Address", "Stack Used"};
const U8 aColumnFlags[CSCOL_COUNT] = {0x01, 0x02, 0x01, 0x08, 0x02, 0x10};

struct FORM_ACTION {
  const char* sName;
  const char* sText;
  const char* sToolTip;
};

// The constructor pairs these entries by index with its list of action members, so the order here
// and there must agree.
const FORM_ACTION aFormActions[] = {
    {"actionCallstackShowParamNames", "Parameter &Names", "Show Parameter Names"},
    {"actionCallstackShowParamValues", "Parameter &Values", "Show Parameter Values"},
    {"actionCallstackShowParamTypes", "Parameter &Types", "Show Parameter Types"},
    {"actionCallstackCurrFrameOnTop", "Current Fra&me on Top", ""},
};

CCallStack* Stack() { return CCallStack::GetInstance(); }

int AddrDigits() {
  const U32 Size = UNWIND_Target().GetStaticInfo().AddrSize;
  // Two hex digits per address byte: 4 bytes give 8 digits, 8 bytes give 16. A size of 0 counts as
  // 4 bytes.
  return static_cast<int>(2 * (Size ? Size : 4));
}

QString HexText(U64 Value) { return TEXT_FormatHex(Value, AddrDigits(), false, true); }

// "0x" and upper-case digits, the form command arguments take.
QString ArgText(U64 Value, int Digits) { return TEXT_FormatHex(Value, Digits, true, false); }

// Digits of a width that right-aligns numbers up to the value (at most 4).
int WidthFor(U64 Value) { return Value <= 9 ? 1 : Value <= 99 ? 2 : Value <= 999 ? 3 : 4; }

const CCallFrame& FrameAt(int i) {
  // An index outside the list, such as that of the stop row, gives the invalid frame, so callers
  // can read its fields without testing a pointer.
  return i >= 0 && i < Stack()->GetNumFrames() ? *Stack()->GetFrame(i, 0) : CCallFrame::Invalid();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Model

CCallStackDataModel::CCallStackDataModel(CCallStackWindow* pWindow) : CTableModel(pWindow) {
  setObjectName(QStringLiteral("CallStackDataModel"));
  LoadIcons();
}

CCallStackDataModel::~CCallStackDataModel() = default;

void CCallStackDataModel::LoadIcons() {
  PCArrow = GUI_GetPixmap(QStringLiteral("arrow-pc.png"), true);
  CallerArrow = GUI_GetPixmap(QStringLiteral("arrow-pc-yellow.png"), true);
}

int CCallStackDataModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  const int n = Stack()->GetNumFrames();
  // Three frames make four rows, row 3 being the stop text. An empty stack has no rows at all, not
  // a lone stop row.
  return n > 0 ? n + 1 : 0;
}

int CCallStackDataModel::columnCount(const QModelIndex&) const { return CSCOL_COUNT; }

QVariant CCallStackDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < CSCOL_COUNT) {
    return QString::fromLatin1(aHeaders[Section]);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

void CCallStackDataModel::Clear() {
  // rowCount() reads the shared stack live, so the frames may go only between the begin and the
  // end of the reset; otherwise views would hold rows that no longer exist.
  BeginResetModel();
  CCallStack* pStack = Stack();
  pStack->SetSelectedIndex(0);
  pStack->ClearFrameList();
  TopFunc = 0;
  NumFrames = 0;
  ParamTexts.clear();
  ParamFrames.clear();
  endResetModel();
}

QString CCallStackDataModel::GetFunctionText(int Frame) const {
  const CCallFrame& f = FrameAt(Frame);
  const QString F = f.GetFunctionText();
  if (f.RulesFromPlugin) return F;
  // For a function shown as "main", the text "a=1" gives "main (a=1)", "?" gives "main()", and an
  // empty text, as when all three parameter preferences are off, gives just "main".
  const QString P = Frame < ParamTexts.size() ? ParamTexts[Frame] : QString();
  if (P == QLatin1String("?")) return F + QStringLiteral("()");
  if (!P.isEmpty()) return F + QStringLiteral(" (") + P + QLatin1Char(')');
  return F;
}

QString CCallStackDataModel::GetColumnText(int i, int Column) const {
  const CCallFrame& f = FrameAt(i);
  switch (Column) {
    case CSCOL_FUNCTION: return GetFunctionText(i);
    case CSCOL_STACK_FRAME:
      if (f.SPState != VS_KNOWN) return QStringLiteral("N/A");
      // Sizes are padded to the width of the largest one: with a maximum of 120, a size of 16
      // becomes " 16". Numbers of more than four digits are not cut, they only fall out of line.
      return QString::number(f.FrameSize).rightJustified(WidthFor(Stack()->GetMaxFrameSize()), QLatin1Char(' ')) +
             QStringLiteral(" @ ") + HexText(f.SP);
    case CSCOL_SOURCE: return f.GetSrcLocText();
    case CSCOL_PC: return f.PCState != VS_KNOWN ? QStringLiteral("N/A") : HexText(f.PC);
    case CSCOL_RETURN_ADDRESS: return f.GetStackFrameText();
    case CSCOL_STACK_USED:
      return QString::number(Stack()->GetStackUsed(i)).rightJustified(WidthFor(Stack()->GetStackUsed(0)), QLatin1Char(' '));
    default: return QString();
  }
}

QVariant CCallStackDataModel::data(const QModelIndex& Index, int Role) const {
  const int n = Stack()->GetNumFrames();
  const int Row = Index.row();
  if (!Index.isValid() || Row < 0 || Row >= rowCount()) return QVariant();
  // The row after the last frame is the stop row. It has no frame behind it, so each role has to
  // treat it apart.
  const bool IsStopRow = Row == n;
  switch (Role) {
    case Qt::DisplayRole:
      if (IsStopRow) return Index.column() == 0 ? Stack()->GetUnwindStopText() : QString();
      return GetColumnText(Row, Index.column());
    case Qt::DecorationRole:
      // Only the selected frame carries an arrow: one picture for the innermost frame, another for
      // a caller.
      if (Index.column() == 0 && !IsStopRow && Row == Stack()->GetSelectedIndex()) {
        return Row == 0 ? PCArrow : CallerArrow;
      }
      return QVariant();
    case ITEM_ROLE_VALUE:
      if (IsStopRow) return QVariant();
      switch (Index.column()) {
        case CSCOL_PC: return static_cast<qulonglong>(FrameAt(Row).PC);
        case CSCOL_RETURN_ADDRESS: return static_cast<qulonglong>(FrameAt(Row).RetAddr);
        case CSCOL_STACK_USED: return static_cast<qulonglong>(Stack()->GetStackUsed(Row));
        default: return QVariant();
      }
    // True for frames and false for the stop row. The delegate uses this role as well, to tell the
    // two apart.
    case ITEM_ROLE_SORT_FIRST: return !IsStopRow;
    case ITEM_ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    default: return CTableModel::data(Index, Role);
  }
}

// The parameters of a frame as the preferences show them: "a=1,  b=2", "int a=1, int b=2",
// "void" for none, "?" where they cannot be given.
static QString ParamText(int Frame, bool Names, bool Values, bool Types) {
  QSymbolList Params;
  const int Count = CLocalsWindow::GetFrameParameters(Frame, Values, Params);
  QString Text;
  if (Count < 0) {
    Text = QStringLiteral("?");
  } else if (Count == 0) {
    Text = QStringLiteral("void");
  }
  for (const CSymbol& p : Params) {
    // Without types, the blank of this separator is followed by the one put before a name, which
    // makes the two blanks in "a=1,  b=2". With types, the type name stands between them.
    if (!Text.isEmpty()) Text += QStringLiteral(", ");
    if (Types) Text += p.GetTypeName();
    // Whatever text precedes a name or a value is followed by a blank, or by "=" before
    // a value that follows its name.
    if (Names) {
      if (!Text.isEmpty()) Text += QLatin1Char(' ');
      Text += p.GetName();
    }
    if (Values) {
      if (!Text.isEmpty()) Text += Names ? QStringLiteral("=") : QStringLiteral(" ");
      Text += p.GetValueText(DISPLAY_FORMAT_DEFAULT, p.IsShownAsString());
    }
  }
  return Text;
}

bool CCallStackDataModel::UpdateParamTexts(bool KeepCallers) {
  const bool Names = GUI_Pref(PREF_CALLSTACK_PARAM_NAMES) != 0;
  const bool Values = GUI_Pref(PREF_CALLSTACK_PARAM_VALUES) != 0;
  const bool Types = GUI_Pref(PREF_CALLSTACK_PARAM_TYPES) != 0;
  // With all three preferences off, n is 0, both lists end up empty and the function names stand
  // alone.
  const int n = (Names || Values || Types) ? Stack()->GetNumFrames() : 0;
  // The innermost frame's values change while it runs: its text is always made anew.
  // A caller keeps its text only while the same function stands at the same place of
  // the stack; another caller at the same depth gets its own.
  bool CallerChanged = false;
  QStringList Texts;
  std::vector<PARAM_TEXT_FRAME> Frames;
  Texts.reserve(n);
  Frames.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const CCallFrame& f = FrameAt(i);
    // An unknown stack pointer is stored as all ones, so the same function at the same depth still
    // matches when its stack pointer is unknown both times.
    const PARAM_TEXT_FRAME Key{f.Func, f.SPState == VS_KNOWN ? f.SP : ~0ull};
    // The lists may come from a shorter stack, so both sizes are tested before the old entry is
    // read.
    const bool Keep = KeepCallers && i > 0 && i < ParamTexts.size() && size_t(i) < ParamFrames.size() &&
                      ParamFrames[size_t(i)] == Key;
    // This records that a caller's text was made anew, not that it reads differently; with
    // KeepCallers false, two or more frames are enough to return true.
    if (i > 0 && !Keep) CallerChanged = true;
    Texts.append(Keep ? ParamTexts[i] : ParamText(i, Names, Values, Types));
    Frames.push_back(Key);
  }
  // The old lists are replaced only after the loop, which still copies kept texts from them.
  ParamTexts = std::move(Texts);
  ParamFrames = std::move(Frames);
  NotifyDataChanged(QModelIndex(), QModelIndex());
  return CallerChanged;
}

// ---------------------------------------------------------------------------------------
// Delegate

void CCallStackItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const {
  if (Index.data(ITEM_ROLE_SORT_FIRST).toBool()) {
    CItemDelegate::paint(pPainter, Option, Index);
    return;
  }
  // The stop text is drawn once, from column 0 across the width of the viewport. The other columns
  // draw nothing, so they cannot cover it.
  if (Index.column() != 0) return;
  static QStyleOptionViewItem s_Option;
  static QRect s_Rect;
  s_Option = Option;
  // The constructor of the window makes the view the delegate's parent. Without a view, the width
  // of the cell is used.
  const auto* pView = qobject_cast<const QAbstractItemView*>(parent());
  const int Width = pView ? pView->viewport()->width() : Option.rect.width();
  s_Rect = QRect(Option.rect.left() + 4, Option.rect.top(), Width, Option.rect.height());
  pPainter->save();
  pPainter->setPen(Option.palette.color(QPalette::Text));
  pPainter->drawText(s_Rect, Qt::AlignLeft | Qt::AlignVCenter, Index.data(Qt::DisplayRole).toString());
  pPainter->restore();
}

// ---------------------------------------------------------------------------------------
// Window

CCallStackWindow::CCallStackWindow(QWidget* pParent) : CModelViewWindow(pParent, QStringLiteral("Call Stack")) {
  auto* pView = new CTreeView(this, true);
  // Qt's setItemDelegate() takes no ownership; the view passed as parent frees the delegate, and
  // paint() finds the viewport through it.
  pView->setItemDelegate(new CCallStackItemDelegate(pView));
  pView->setUniformRowHeights(false);
  pView->setRootIsDecorated(false);
  SetView(pView, true);
  Model = new CCallStackDataModel(this);
  SetDataModel(Model, nullptr);
  setObjectName(QStringLiteral("CallStackWindow"));
  resize(315, 245);
  setFocusPolicy(Qt::WheelFocus);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/edit-vertical-alignment.png")));
  SetWindowTitle(QStringLiteral("Call Stack"));
  QAction** apActions[] = {&actionCallstackShowParamNames, &actionCallstackShowParamValues,
                           &actionCallstackShowParamTypes, &actionCallstackCurrFrameOnTop};
  for (size_t i = 0; i < std::size(aFormActions); ++i) {
    auto* pAction = new QAction(QLatin1String(aFormActions[i].sText), this);
    pAction->setObjectName(QLatin1String(aFormActions[i].sName));
    pAction->setToolTip(QLatin1String(aFormActions[i].sToolTip));
    pAction->setCheckable(true);
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    *apActions[i] = pAction;
  }
  ACTION_LinkWidgetActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  for (int Id : {ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_DATA}) {
    // These three actions belong to the registry and are shared with the rest of the program, so
    // they are looked up and added here, not created.
    if (QAction* pAction = ACTION_GetQAction(Id)) {
      addAction(pAction);
      View->addAction(pAction);
    }
  }
  for (QAction* pAction : {actionCallstackShowParamNames, actionCallstackShowParamValues,
                           actionCallstackShowParamTypes, actionCallstackCurrFrameOnTop}) {
    addAction(pAction);
    View->addAction(pAction);
  }
  // This connection keeps the unwind going: each finished frame leads to the request for the next
  // one.
  connect(Stack(), &CCallStack::UnwindNextFrameDone, this, &CCallStackWindow::OnCallFrameUnwinded);
  connect(View->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CCallStackWindow::OnVertScrollBarRangeChanged);
  // All four actions use triggered, which setChecked() does not emit. UpdateActionStates() can
  // therefore set the check marks without editing the preferences again.
  connect(actionCallstackCurrFrameOnTop, &QAction::triggered, this, &CCallStackWindow::OnActionCurrFrameOnTopTriggered);
  connect(actionCallstackShowParamNames, &QAction::triggered, this, &CCallStackWindow::OnFuncParamNamesToggled);
  connect(actionCallstackShowParamValues, &QAction::triggered, this, &CCallStackWindow::OnFuncParamValuesToggled);
  connect(actionCallstackShowParamTypes, &QAction::triggered, this, &CCallStackWindow::OnFuncParamTypesToggled);
  SetUpdateMode(WIN_UPDATE_ALWAYS);
  SetFlag(WF_FOLLOW_TARGET, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  for (int c = 0; c < CSCOL_COUNT; ++c) SetColumnFlags(c, aColumnFlags[c]);
  Model->Clear();
  emit CallStackChanged();
  emit ContentChanged();
}

CCallStackWindow::~CCallStackWindow() { hide(); }

// A window without a parent counts as visible. Otherwise only the parent's own hidden state
// matters, so a parent that is off screen just because an ancestor is hidden still counts as
// visible.
bool CCallStackWindow::IsVisible() { return parentWidget() == nullptr || !parentWidget()->isHidden(); }

void CCallStackWindow::Clear() {
  Model->Clear();
  emit CallStackChanged();
  emit ContentChanged();
}

void CCallStackWindow::SetColor(int, QColor&) { Model->LoadIcons(); }

void CCallStackWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
    case PREF_CALLSTACK_LAYOUT: Sort(0, 1); break;
    case PREF_CALLSTACK_DEPTH_LIMIT:
      // The table keeps its register count and gets at least one row, even for a limit of 0 or
      // less.
      CORE_InitRegTable(Value > 0 ? static_cast<U32>(Value) : 1, CORE_GetRegTableRegs());
      break;
    case PREF_CALLSTACK_PARAM_NAMES:
    case PREF_CALLSTACK_PARAM_VALUES:
    // The frames are the same but the format is not, so no caller may keep its old text.
    case PREF_CALLSTACK_PARAM_TYPES: Model->UpdateParamTexts(false); break;
    default: break;
  }
  UpdateActionStates();
}

void CCallStackWindow::Sort(int Col, int Ascending) {
  if (!IsOpen() || !View || !ProxyModel) return;
  // -1 keeps the order the header shows, 0 means descending and other values mean ascending. A
  // negative column counts as column 0, so Sort(-1, 0) sorts column 0 in descending order.
  Qt::SortOrder Order = Ascending == -1 ? Header->sortIndicatorOrder()
                        : Ascending == 0 ? Qt::DescendingOrder
                                         : Qt::AscendingOrder;
  ProxyModel->sort(Col < 0 ? 0 : Col, Order);
}

// ---- Unwinding ----

namespace {

// Without a target a stack is shown only from saved registers (a loaded snapshot's).
bool HasNoStack() {
  U64 PC = 0;
  return !CDevice::GetInstance()->IsConnected() && !UNWIND_Target().GetCurrentPC(&PC);
}

}  // namespace

void CCallStackWindow::Update(U64, U8) {
  CDevice* pDevice = CDevice::GetInstance();
  if (HasNoStack()) {
    // Clearing only a filled stack avoids a model reset and two signals on each update without a
    // target.
    if (Stack()->GetNumFrames() > 0) Clear();
    return;
  }
  // Without a connection, getting this far means there are saved registers to unwind from. A
  // connected device must have its session started first.
  if (!pDevice->IsConnected() || pDevice->IsSessionStarted()) UnwindStack();
}

void CCallStackWindow::UnwindStack() {
  CCallStack* pStack = Stack();
  pStack->Unwind();
  // Asks for the first step only; OnCallFrameUnwinded() asks for the later ones.
  pStack->UnwindNextFrame();
}

void CCallStackWindow::OnCallFrameUnwinded() {
  if (IsEnabled() && IsOpen()) {
    Stack()->UnwindNextFrame();
  } else {
    // If the window was closed or disabled during an unwind, the unwind is ended here instead of
    // being carried on for a table nobody sees.
    Stack()->FinishUnwind();
  }
}

void CCallStackWindow::OnCallStackUnwinded() {
  if (HasNoStack()) {
    // An unwind that began before the target went away.
    if (Stack()->GetNumFrames() > 0) Clear();
    return;
  }
  // Halt, reset and step set the selection to 0, so a value above 0 was chosen after the last of
  // them and is worth keeping.
  const int Chosen = Stack()->GetSelectedIndex();
  if (Chosen > 0) {
    // The frame the user chose is still there: its registers are evaluated again for the new frames.
    RefreshFrames();
    SelectFrame(Chosen);
    return;
  }
  ShowFrame(0);
  RefreshFrames();
}

void CCallStackWindow::RefreshFrames() {
  CCallStack* pStack = Stack();
  const int n = pStack->GetNumFrames();
  const ELF_SYM_HANDLE h = FrameAt(0).Func;
  const I32 t = UNWIND_GetActiveTaskId();
  // The new values are compared with those of the last refresh before they overwrite them. The
  // outcome decides how much is redone: a model reset, all parameter texts, or only the texts that
  // cannot be kept.
  const bool CountChanged = n != Model->NumFrames;
  const bool TopChanged = h != Model->TopFunc || t != Model->TaskContext;
  Model->NumFrames = n;
  Model->TopFunc = h;
  Model->TaskContext = t;
  if (CountChanged) {
    // A change from 3 to 4 frames changes the number of rows, which a data change alone cannot
    // tell the views.
    Model->ResetModel();
    Model->UpdateParamTexts(false);
    emit ContentChanged();
    emit CallStackChanged();
    if (GUI_Pref(PREF_CALLSTACK_LAYOUT) == 1) Sort(0, 1);
  } else if (TopChanged) {
    Model->UpdateParamTexts(false);
    emit CallStackChanged();
    Model->NotifyDataChanged(QModelIndex(), QModelIndex());
  } else {
    // The same function on top over as many frames: a caller may still differ.
    if (Model->UpdateParamTexts(true)) emit CallStackChanged();
  }
}

void CCallStackWindow::SelectFrame(int Frame) {
  // The selection is set before the evaluation is asked for, so it holds even if the registers
  // turn out to be unavailable.
  Stack()->SetSelectedIndex(Frame);
  Stack()->EvalFrameRegs(Frame);
  if (Frame > 0 && (!FrameAt(Frame).IsUsable() || CORE_GetFrameRegSet() == nullptr)) {
    // A frame whose registers cannot be given is still the selected one.
    emit Stack()->EvalFrameDone(Frame, 0, nullptr, nullptr);
  }
}

void CCallStackWindow::ShowFrame(int Frame) {
  if (Frame < 0 || Frame >= Model->rowCount()) return;
  // The model reads the selected index to place the arrow, so it must be set before the views are
  // told to redraw.
  Stack()->SetSelectedIndex(Frame);
  UpdateActionStates();
  Model->NotifyDataChanged(QModelIndex(), QModelIndex());
  const QModelIndex Current = GetCurrentIndex(-1);
  // The cursor moves to the frame's row but stays in its column. The index is mapped because the
  // view shows the rows in the proxy's order, not the model's.
  const int Col = Current.isValid() ? Current.column() : 0;
  const QModelIndex Target = MapFromSource(Model->index(Frame, Col));
  if (Target != Current && View) View->setCurrentIndex(Target);
}

void CCallStackWindow::OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) {
  // Row 0 of the register table is not written here; only callers' registers are stored, in the
  // row of their stack position.
  if (paValues && paStatus && StackPos > 0) {
    for (U32 r = 0; r < Cnt; ++r) CORE_SetRegTableValue(0, static_cast<U32>(StackPos), r, paValues[r], paStatus[r]);
  }
  ShowFrame(StackPos);
}

void CCallStackWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  U64 PC = 0;
  if (InstIdx < 0 || !GUI_GetSelectedBacktracePC(&PC)) return;
  const ELF_SYM_HANDLE F = ELFWRAP_GetFuncAtAddr(PC, false);
  int N = Stack()->FindFrameOfFunc(F);
  // If the function of the chosen instruction is not on the stack, the innermost frame is selected
  // instead.
  if (N < 0) N = 0;
  // Selecting the same frame again would only repeat the evaluation of its registers.
  if (N != Stack()->GetSelectedIndex()) SelectFrame(N);
}

// ---- Device events ----

void CCallStackWindow::OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) {
  // The selection is dropped before the base class handles the event, so that an unwind started
  // from there does not take the old choice for one to keep. Reset and step follow the same order.
  Stack()->SetSelectedIndex(0);
  CModelViewWindow::OnDeviceHaltDone(NewPC, Reason);
}

void CCallStackWindow::OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) {
  Stack()->SetSelectedIndex(0);
  CModelViewWindow::OnDeviceResetDone(NewPC, Mode);
}

void CCallStackWindow::OnDeviceStepped(U64 NewPC) {
  Stack()->SetSelectedIndex(0);
  CModelViewWindow::OnDeviceStepped(NewPC);
}

void CCallStackWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  CModelViewWindow::OnDeviceResumeDone(Mode);
  // Other resume modes do not invalidate the frames here.
  if (Mode == GO_USER) Invalidate();
}

void CCallStackWindow::OnDeviceEvalBPCondition(U64) { Stack()->StartUnwind(nullptr); }

void CCallStackWindow::OnDeviceWriteAccess(bool) { Invalidate(); }

void CCallStackWindow::OnProgramFileOpened(const QString& sFilePath) {
  // The frames name the closed program's functions.
  Clear();
  CModelViewWindow::OnProgramFileOpened(sFilePath);
}

void CCallStackWindow::OnDeviceDisconnectDone() {
  CORE_ResetRegTableCell(0, 0);
  Invalidate();
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActionStates();
}

// ---- Actions ----

void CCallStackWindow::UpdateActionStates() {
  // Layout 0 puts the current frame on top and layout 1 at the bottom, so the check mark is the
  // inverse of the value.
  actionCallstackCurrFrameOnTop->setChecked(GUI_Pref(PREF_CALLSTACK_LAYOUT) == 0);
  actionCallstackShowParamNames->setChecked(GUI_Pref(PREF_CALLSTACK_PARAM_NAMES) != 0);
  actionCallstackShowParamValues->setChecked(GUI_Pref(PREF_CALLSTACK_PARAM_VALUES) != 0);
  actionCallstackShowParamTypes->setChecked(GUI_Pref(PREF_CALLSTACK_PARAM_TYPES) != 0);
  const QModelIndex Current = MapToSource(GetCurrentIndex(0));
  const int Row = Current.isValid() ? Current.row() : -1;
  // For the stop row, or without a current row, the shared actions keep their arguments and
  // visibility.
  if (Row >= 0 && Row < Stack()->GetNumFrames()) {
    const CCallFrame& f = FrameAt(Row);
    const bool HasPC = f.PCState == VS_KNOWN;
    const bool HasSP = f.SPState == VS_KNOWN;
    if (HasPC) {
      ACTION_SetArgValues(ID_SHOW_SOURCE, ArgText(f.PC, AddrDigits()));
      ACTION_SetArgValues(ID_SHOW_DISASSEMBLY, ArgText(f.PC, AddrDigits()));
    }
    if (HasSP) ACTION_SetArgValues(ID_SHOW_DATA, ArgText(f.SP, AddrDigits()), ArgText(f.FrameSize, 0));
    // When an address is unknown, the action keeps its earlier argument, so it is hidden rather
    // than offered with the address of another frame.
    if (QAction* p = ACTION_GetQAction(ID_SHOW_SOURCE)) p->setVisible(HasPC);
    if (QAction* p = ACTION_GetQAction(ID_SHOW_DISASSEMBLY)) p->setVisible(HasPC);
    if (QAction* p = ACTION_GetQAction(ID_SHOW_DATA)) p->setVisible(HasSP);
  }
  OnDocStateChanged();
}

void CCallStackWindow::OnFuncParamNamesToggled() {
  // The toggle handlers only edit the preference; the texts are rebuilt in SetPreference().
  ACTION_EditPreference(PREF_CALLSTACK_PARAM_NAMES, actionCallstackShowParamNames->isChecked() ? 1 : 0, false, true);
}

void CCallStackWindow::OnFuncParamValuesToggled() {
  ACTION_EditPreference(PREF_CALLSTACK_PARAM_VALUES, actionCallstackShowParamValues->isChecked() ? 1 : 0, false, true);
}

void CCallStackWindow::OnFuncParamTypesToggled() {
  ACTION_EditPreference(PREF_CALLSTACK_PARAM_TYPES, actionCallstackShowParamTypes->isChecked() ? 1 : 0, false, true);
}

void CCallStackWindow::OnActionCurrFrameOnTopTriggered() {
  ACTION_EditPreference(PREF_CALLSTACK_LAYOUT, actionCallstackCurrFrameOnTop->isChecked() ? 0 : 1, false, true);
}

void CCallStackWindow::OnVertScrollBarRangeChanged(int, int) {
  // With the current frame at the bottom, the view has to follow the end of the list whenever the
  // scroll range changes.
  if (GUI_Pref(PREF_CALLSTACK_LAYOUT) == 1) ScrollToBottom();
}

void CCallStackWindow::OnVisibilityChanged(bool Visible) {
  CModelViewWindow::OnVisibilityChanged(Visible);
  // Sort() does nothing while the window is not open, so a layout change made in that time is
  // caught up here.
  Sort(0, 1);
}

void CCallStackWindow::OnItemClicked(const QModelIndex& Index) {
  if (Index.isValid() && Index.row() == Stack()->GetNumFrames()) {
    // The stop row is no frame, so a click on it sends the cursor back to the selected frame
    // before the actions are updated from the current row.
    ShowFrame(Stack()->GetSelectedIndex());
  }
  UpdateActionStates();
}

void CCallStackWindow::OnItemActivated(const QModelIndex& Index) {
  const int i = Index.row();
  if (!Index.isValid() || i >= Stack()->GetNumFrames()) return;
  const CCallFrame& f = FrameAt(i);
  const QString P = ArgText(f.PC, AddrDigits());
  QString S;
  // Looks from the activated frame outwards for the first one with a known PC and an existing
  // source file. If frame 0 has no source but frame 1 has, the source shown is that of frame 1,
  // while P stays the address of frame 0.
  for (int k = i; k < Stack()->GetNumFrames() && S.isEmpty(); ++k) {
    const CCallFrame& g = FrameAt(k);
    if (g.PCState == VS_KNOWN && ELFWRAP_SrcFileExists(g.GetSrcLoc().File)) S = ArgText(g.PC, AddrDigits());
  }
  UpdateActionStates();
  if (!S.isEmpty()) {
    if (QAction* pDisasm = ACTION_GetQAction(ID_SHOW_DISASSEMBLY)) {
      (void)pDisasm;
      const auto Windows = CWindow::GetAllWindows();
      for (CWindow* pWindow : Windows) {
        // With source to show, the disassembly follows only if its window is already visible or
        // obscured; this branch does not bring up a closed one.
        if (pWindow->GetName() == QLatin1String("Disassembly") && (pWindow->IsVisible() || pWindow->IsObscured())) {
          ACTION_Perform(ID_SHOW_DISASSEMBLY, P);
        }
      }
    }
    ACTION_Perform(ID_SHOW_SOURCE, S);
  } else {
    ACTION_Perform(ID_SHOW_DISASSEMBLY, P);
  }
  SelectFrame(i);
}

void CCallStackWindow::OnContextMenuRequested(QPoint TablePos) {
  if (!Model) return;
  CPopupMenu Menu(this);
  // The arguments and visibility of the shared actions must match the current row before they are
  // put into the menu.
  UpdateActionStates();
  QAction* pShowData = ACTION_GetQAction(ID_SHOW_DATA);
  const QString sDataText = pShowData ? pShowData->text() : QString();
  // The action is shared, so its text is changed only while this menu is open and put back
  // afterwards.
  if (pShowData) pShowData->setText(QStringLiteral("Show Stack &Frame"));
  if (GetCurrentIndex(0).isValid()) {
    for (int Id : {ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_DATA}) {
      if (QAction* pAction = ACTION_GetQAction(Id)) Menu.addAction(pAction);
    }
  }
  GUI_AddMenuSeparator(&Menu, QString());
  Menu.addAction(actionCallstackShowParamNames);
  Menu.addAction(actionCallstackShowParamValues);
  Menu.addAction(actionCallstackShowParamTypes);
  Menu.addAction(actionCallstackCurrFrameOnTop);
  if (GUI_Pref(PREF_FILTER_BARS_DISABLED) == 0) Menu.addAction(actionToggleFilterBar);
  if (!Menu.isEmpty() && View) MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
  if (pShowData) pShowData->setText(sDataText);
}

#include "moc_CallStackWindow.cpp"
