/*
 * Implements the common behaviour of the program's dockable windows: state flags, focus and
 * activation, display format, toolbar, and the panel shown in place of empty contents. Several
 * setters only emit a signal, and the slots that ConnectSignals() ties to those signals do the
 * work. Device events run through UpdateForPC(), which drops outdated positions and windows that
 * need no update before it calls Update(). Whether a window is in view is cached and forgotten
 * when a watched ancestor changes. User actions are sent as commands under the name of the window,
 * and OnDocStateChanged() brings the actions back in line with the state.
 */
#include "gui/Window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QGestureEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "expr/CallStack.h"
#include "gui/DockWindow.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "gui/WindowDevice.h"

namespace {

// Time between a resume and the loss of the active state. A halt that comes sooner stops the timer
// through SetActive(true), so a short run does not make a following window flicker.
constexpr int DEACTIVATE_DELAY_MS = 500;
constexpr int FORM_SIZE = 278;
// The same value as Qt's QWIDGETSIZE_MAX, which as a maximum size means no limit.
constexpr int LARGEST_WIDGET_SIZE = 16777215;
// All bits set: stands for "the device has no valid PC" wherever a PC is passed or compared.
constexpr U64 NO_PC = ~U64(0);

// The list is created on first use, so it exists before the first window registers. It holds plain
// pointers without owning them; the constructor adds a window and the destructor takes it out.
QList<CWindow*>& AllWindows() {
  static QList<CWindow*> s_Windows;
  return s_Windows;
}

// The clear confirmation names the window that holds the action.
QString ClearPostfixOfAction(QAction* pAction) {
  // The search starts at the action and climbs its parents, so the innermost window wins. An
  // action outside every window, or a null one, gives an empty text.
  for (QObject* p = pAction; p; p = p->parent()) {
    if (auto* pWindow = qobject_cast<CWindow*>(p)) {
      return pWindow->GetClearAllPostfix();
    }
  }
  return QString();
}

// The empty window's line: on one line where the window leaves room for it, else wrapped
// at its blanks as narrow as its longest word, each line centred.
class CEmptyWindowLabel : public QLabel {
public:
  explicit CEmptyWindowLabel(QWidget* pParent) : QLabel(pParent) {
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
  }
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    const int Extra = m.left() + m.right() + 2 * margin();
    // Measured without the word-wrap flag in a practically unlimited rectangle, so this is the
    // width of the unwrapped line. With a text of 120 pixels, contents margins of 2 on each side
    // and a margin of 1, the hint is 120 + 4 + 2 = 126 wide. The layout may still make the label
    // narrower, and then it wraps.
    const int Width = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignCenter, text()).width();
    return QSize(Width + Extra, heightForWidth(Width + Extra));
  }
};

// One display format: the texts of its action, the value compared with m_DisplayFormat, and the
// constant's name, which is what the command receives as its argument.
struct FORMAT_ACTION_DESC {
  const char* sName;
  const char* sText;
  const char* sTip;
  const char* sShortcut;
  int Format;
  const char* sConstant;
};

// SetupForm() picks the rows by position, so a changed order must be changed there too. Each
// Format also needs a case in GetDisplayFormatAction().
const FORMAT_ACTION_DESC FormatActions[] = {
    {"actionWinSetDisplayFormatAuto", "&Default", "Show Values in Data Type-Dependent Representation", "Alt+1",
     DISPLAY_FORMAT_DEFAULT, "DISPLAY_FORMAT_DEFAULT"},
    {"actionWinSetDisplayFormatBinary", "&Binary", "Show Values in Binary Representation", "Alt+4",
     DISPLAY_FORMAT_BINARY, "DISPLAY_FORMAT_BINARY"},
    {"actionWinSetDisplayFormatDec", "&Decimal", "Show Values in Decimal Representation", "Alt+3",
     DISPLAY_FORMAT_DEC, "DISPLAY_FORMAT_DEC"},
    {"actionWinSetDisplayFormatHex", "&Hexadecimal", "Show Values in Hexadecimal Representation", "Alt+2",
     DISPLAY_FORMAT_HEX, "DISPLAY_FORMAT_HEX"},
    {"actionWinSetDisplayFormatChar", "Charac&ter", "Show Values in Charachter Representation", "Alt+5",
     DISPLAY_FORMAT_CHAR, "DISPLAY_FORMAT_CHAR"},
};

// The owner becomes the parent only; the shortcut works once the action has also been added to a
// widget with addAction(). A null or empty shortcut text leaves the action without one.
QAction* MakeAction(QWidget* pOwner, const char* sName, const char* sText, const char* sTip, const char* sShortcut) {
  auto* pAction = new QAction(pOwner);
  pAction->setObjectName(QLatin1String(sName));
  pAction->setText(QString::fromUtf8(sText));
  pAction->setToolTip(QString::fromUtf8(sTip));
  pAction->setStatusTip(QString::fromUtf8(sTip));
  if (sShortcut && *sShortcut) {
    pAction->setShortcut(QKeySequence(QString::fromLatin1(sShortcut)));
  }
  // Limits the shortcut to the widget that has the action and its children, so that several
  // windows can use the same keys, such as Alt+1, without becoming ambiguous.
  pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return pAction;
}

U64 AlignPC(U64 PC) {
  // Rounding would turn the marker into an ordinary address: with an alignment of 2 its last bit
  // would be lost.
  if (PC == NO_PC) {
    return PC;
  }
  const U32 Alignment = WINDOW_GetDevice().GetInstAlignment();
  // Rounds down to the start of an instruction, so 0x1003 with an alignment of 2 gives 0x1002.
  // Alignments of 0 and 1 skip the modulo, which also avoids a division by zero.
  return Alignment > 1 ? PC - (PC % Alignment) : PC;
}

// The part of a widget that its ancestors leave in view: empty when the widget is hidden or
// lies outside them, as a docked window whose tab is behind another tab does. Unlike the
// visible region, the widget's own children do not count, so a window that its rows and
// header cover wholly is still in view.
QRect RectInView(const QWidget* w) {
  if (!w->isVisible()) return QRect();
  QRect r = w->rect();
  QPoint Offset;
  // Each ancestor's area is moved into the coordinates of w and cut with what is left. A widget of
  // 100 x 100 at (10, 10) in a parent of 50 x 50 keeps 40 x 40. The walk ends at the top-level
  // window, so the edges of the screen do not count.
  for (const QWidget* p = w; !p->isWindow() && p->parentWidget(); p = p->parentWidget()) {
    Offset -= p->pos();
    r &= QRect(Offset, p->parentWidget()->size());
  }
  return r;
}

// Tells its owner when a watched widget was shown, hidden, moved, resized or given another
// parent (the last also means that the chain of watched widgets must be built again).
class CViewChainWatcher : public QObject {
public:
  CViewChainWatcher(QObject* pParent, std::function<void(bool)> pfChanged)
      : QObject(pParent), m_pfChanged(std::move(pfChanged)) {}

  bool eventFilter(QObject*, QEvent* pEvent) override {
    switch (pEvent->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange: m_pfChanged(false); break;
      // Reported both before and after the change, so the old ancestors are released and a chain
      // built in between is dropped as well.
      case QEvent::ParentAboutToChange:
      case QEvent::ParentChange: m_pfChanged(true); break;
      default: break;
    }
    // The watcher just listens: returning false lets the event go on to its widget.
    return false;
  }

private:
  std::function<void(bool)> m_pfChanged;
};

}  // namespace

CWindow::CWindow(QWidget* pParent, const QString& sName, Qt::WindowFlags Flags) : QMainWindow(pParent, Flags) {
  m_pDeactivateTimer = new CTimer(this);
  // Set when the direct parent is a dock. GetDock() searches all ancestors instead, so the two can
  // differ for a nested window.
  m_pDock = qobject_cast<CDockWindow*>(pParent);
  // Replaces the flags passed to the base class. Every window but the one named "MainWindow" is
  // embedded in its parent, even where a parent would otherwise make it a separate window.
  setWindowFlags(sName == QLatin1String("MainWindow") ? Qt::Window : Qt::SubWindow);
  setAcceptDrops(true);
  setObjectName(sName);
  // Creates the actions and the panel, so it must come before the format group, ConnectSignals()
  // and OnDocStateChanged(), which use them without a null check.
  SetupForm();
  setFocusPolicy(Qt::StrongFocus);
  m_pFormatGroup = new QActionGroup(this);
  m_pFormatGroup->setExclusive(true);
  for (QAction* pAction : {m_pActionFormatAuto, m_pActionFormatBinary, m_pActionFormatChar, m_pActionFormatDec,
                           m_pActionFormatHex}) {
    m_pFormatGroup->addAction(pAction);
  }
  addAction(m_pActionShowToolbar);
  m_pButtonFrame->hide();
  m_pDeactivateTimer->setInterval(DEACTIVATE_DELAY_MS);
  m_pDeactivateTimer->setSingleShot(true);
  // The static makes the registration happen once per process, with the first window. The function
  // finds the right window from the action, so one registration serves them all.
  static const bool s_IsPostfixRegistered = [] {
    MSGBOX_SetClearPostfixFunc(ClearPostfixOfAction);
    return true;
  }();
  (void)s_IsPostfixRegistered;
  AllWindows().append(this);
  ConnectSignals();
  // Derived parts do not exist yet, so IsEmpty() is this class's own version here and returns
  // false: the clear action starts enabled until the state is refreshed.
  OnDocStateChanged();
}

CWindow::~CWindow() {
  AllWindows().removeAll(this);
  delete m_pViewWatcher;  // no more notices while the widgets go
}

void CWindow::SetupForm() {
  if (objectName().isEmpty()) {
    setObjectName(QStringLiteral("Window"));
  }
  resize(FORM_SIZE, FORM_SIZE);
  setWindowTitle(QStringLiteral("Window"));
  m_pActionFormatAuto = MakeAction(this, FormatActions[0].sName, FormatActions[0].sText, FormatActions[0].sTip,
                                   FormatActions[0].sShortcut);
  m_pActionFormatBinary = MakeAction(this, FormatActions[1].sName, FormatActions[1].sText, FormatActions[1].sTip,
                                     FormatActions[1].sShortcut);
  m_pActionFormatDec = MakeAction(this, FormatActions[2].sName, FormatActions[2].sText, FormatActions[2].sTip,
                                  FormatActions[2].sShortcut);
  m_pActionFormatHex = MakeAction(this, FormatActions[3].sName, FormatActions[3].sText, FormatActions[3].sTip,
                                  FormatActions[3].sShortcut);
  m_pActionFormatChar = MakeAction(this, FormatActions[4].sName, FormatActions[4].sText, FormatActions[4].sTip,
                                   FormatActions[4].sShortcut);
  for (QAction* pAction :
       {m_pActionFormatAuto, m_pActionFormatBinary, m_pActionFormatDec, m_pActionFormatHex, m_pActionFormatChar}) {
    pAction->setCheckable(true);
  }
  // Matches the default display format; later OnDocStateChanged() sets the check marks from
  // m_DisplayFormat.
  m_pActionFormatAuto->setChecked(true);
  m_pActionClear = MakeAction(this, "actionWinClear", "&Clear", "Clear", "Alt+Del");
  m_pActionClear->setIcon(QIcon(QStringLiteral(":/Resources/Icons/broom.png")));
  m_pActionAdd = MakeAction(this, "actionWinAdd", "&Add...", "Add", "Alt+Shift++");
  m_pActionAdd->setIcon(QIcon(QStringLiteral(":/Resources/Icons/plus-small-white.png")));
  m_pActionShowToolbar = MakeAction(this, "actionWinShowToolbar", "&Toolbar", "Show/hide the toolbar", "");
  m_pActionShowToolbar->setCheckable(true);

  // The empty-window panel: a framed label above a button, centred in the window.
  m_pButtonFrame = new QFrame(this);
  m_pButtonFrame->setObjectName(QStringLiteral("buttonFrame"));
  m_pButtonFrame->setFrameShape(QFrame::NoFrame);
  auto* pGrid = new QGridLayout(m_pButtonFrame);
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  auto* pOuter = new QFrame(m_pButtonFrame);
  pOuter->setObjectName(QStringLiteral("frameOuter"));
  // Four expanding spacers around the middle cell share the spare room evenly and so keep the
  // panel's contents centred at any window size.
  pGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
  pGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
  pGrid->addWidget(pOuter, 1, 1);
  pGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
  pGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
  auto* pStack = new QVBoxLayout(pOuter);
  pStack->setSpacing(0);
  pStack->setContentsMargins(0, 0, 0, 0);
  pStack->addSpacing(20);
  m_pFrameLabel = new QFrame(pOuter);
  m_pFrameLabel->setObjectName(QStringLiteral("frameLabel"));
  m_pFrameLabel->setStyleSheet(QStringLiteral("QFrame#frameLabel{border:1px solid gray; border-radius:5px}"));
  auto* pLabelLayout = new QVBoxLayout(m_pFrameLabel);
  pLabelLayout->setSpacing(0);
  pLabelLayout->setContentsMargins(7, 7, 7, 7);
  m_pLabelEmptyWindow = new CEmptyWindowLabel(m_pFrameLabel);
  m_pLabelEmptyWindow->setObjectName(QStringLiteral("labelEmptyWindow"));
  pLabelLayout->addWidget(m_pLabelEmptyWindow);
  pStack->addWidget(m_pFrameLabel);
  pStack->addSpacing(15);
  m_pButtonFrameInner = new QFrame(pOuter);
  m_pButtonFrameInner->setObjectName(QStringLiteral("buttonFrameInner"));
  auto* pButtonRow = new QHBoxLayout(m_pButtonFrameInner);
  pButtonRow->setSpacing(0);
  pButtonRow->setContentsMargins(0, 0, 0, 0);
  pButtonRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_pButtonEmptyWindow = new QPushButton(m_pButtonFrameInner);
  m_pButtonEmptyWindow->setObjectName(QStringLiteral("buttonEmptyWindow"));
  pButtonRow->addWidget(m_pButtonEmptyWindow);
  pButtonRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  pStack->addWidget(m_pButtonFrameInner);
}

// Gives null for an unknown format. OnDocStateChanged() uses the result unchecked for each row of
// FormatActions, so a new row there needs its case here first.
QAction* CWindow::GetDisplayFormatAction(int Format) const {
  switch (Format) {
    case DISPLAY_FORMAT_DEFAULT: return m_pActionFormatAuto;
    case DISPLAY_FORMAT_BINARY: return m_pActionFormatBinary;
    case DISPLAY_FORMAT_CHAR: return m_pActionFormatChar;
    case DISPLAY_FORMAT_DEC: return m_pActionFormatDec;
    case DISPLAY_FORMAT_HEX: return m_pActionFormatHex;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Static helpers

CDockWindow* CWindow::GetDock() const {
  // Starts at the parent and climbs, so a window nested deeper in a dock's contents finds the dock
  // as well.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* pDock = qobject_cast<CDockWindow*>(w)) {
      return pDock;
    }
  }
  return nullptr;
}

bool CWindow::IsCurrentPC(U64 PC) {
  const IWindowDevice& Device = WINDOW_GetDevice();
  // A nonzero status means that the PC cannot be used, so NO_PC takes its place. Passing NO_PC is
  // therefore a match exactly while the device has no valid PC, apart from a device that reports
  // that very value.
  const U64 DevicePC = Device.GetPCStatus() != 0 ? NO_PC : Device.GetPC();
  return AlignPC(DevicePC) == AlignPC(PC);
}

void CWindow::AddMenuSeparator(QMenu* pMenu, const QString& sTitle) {
  if (!pMenu) {
    return;
  }
  if (sTitle.isEmpty()) {
    pMenu->addSeparator();
  } else {
    GUI_AddMenuSeparator(pMenu, sTitle);
  }
}

QString CWindow::MapFormerName(const QString& sName) { return ACTION_GetCurrentWindowName(sName); }

// Looks at descendants only; the widget itself does not count, even if it is a window of this
// class.
CWindow* CWindow::FindChildWindow(QWidget* pWidget) {
  return pWidget ? pWidget->findChild<CWindow*>() : nullptr;
}

// The counterpart of FindChildWindow(): starts with the widget itself and goes up. The first
// top-level widget is still tested, then the search ends, so it does not cross from a floating
// dock into the main window.
CWindow* CWindow::FindEnclosingWindow(QWidget* pWidget) {
  for (QWidget* w = pWidget; w; w = w->parentWidget()) {
    if (auto* pWindow = qobject_cast<CWindow*>(w)) {
      return pWindow;
    }
    if (w->isWindow()) {
      break;
    }
  }
  return nullptr;
}

// Returns a copy of the list, so windows created or destroyed during a caller's loop do not
// disturb the iteration. The pointers in it can still go stale.
QList<CWindow*> CWindow::GetAllWindows() { return AllWindows(); }

// ---------------------------------------------------------------------------------------
// Simple queries and setters

void CWindow::Clear() { emit ContentChanged(); }
// Only the low byte of the stored format is passed on.
U8 CWindow::GetDisplayFormat() { return U8(m_DisplayFormat & 0xFF); }
QStringList CWindow::GetAliasNames() { return ACTION_GetOldWindowNames(GetName()); }

// The parent's object name comes first and the window's own name counts only without a parent.
// SetName() writes both so that they agree, and the commands sent from here address the window by
// this name.
QString CWindow::GetName() {
  return parentWidget() ? parentWidget()->objectName() : objectName();
}

QString CWindow::GetDisplayName() { return GetName(); }
QString CWindow::GetWindowTitle() { return m_sWindowTitle; }
QString CWindow::GetClearAllPostfix() { return GetName(); }

QString CWindow::GetEmptyWindowText(DEBUG_STATES State) {
  switch (State) {
    case DEBUG_STATE_RUNNING: return QStringLiteral("Program running");
    case DEBUG_STATE_NOT_CONNECTED: return QStringLiteral("No target connection");
    // Also covers the halted state, in which a window is empty because it has nothing to show.
    default: return QStringLiteral("No data");
  }
}

QString CWindow::GetEmptyWindowButtonText(DEBUG_STATES) { return QString(); }
QPoint CWindow::GetContextMenuPos(QContextMenuEvent* pEvent) { return mapFromGlobal(pEvent->globalPos()); }
QString CWindow::GetStatusText() { return QString(); }
WINDOW_FLAGS CWindow::GetFlags() { return m_Flags; }
bool CWindow::HasFocus() { return m_Focused; }

bool CWindow::IsMatched(const QString& sInput) {
  // A former name is translated to the current one first, so old names still find the window.
  const QString sName = MapFormerName(sInput);
  return sName == GetName() || sName == GetDisplayName();
}

bool CWindow::IsContentsModifiable() { return TestFlag(WF_CONTENTS_MODIFIABLE); }
bool CWindow::IsEnabled() { return m_Enabled; }
bool CWindow::IsEmpty() { return false; }
// A window whose tab lies behind another still counts as open, because IsObscured() covers that
// case.
bool CWindow::IsOpen() { return IsVisible() || IsObscured(); }

bool CWindow::IsVisible() {
  // m_InView is -1 for unknown, 0 for out of view and 1 for in view. It is worked out only when
  // unknown, and the watchers are put in place then so that the next relevant event sets it back
  // to -1.
  if (m_InView < 0) {
    m_InView = IsInViewNow() ? 1 : 0;
    WatchViewChain();
  }
  return m_InView == 1;
}

void CWindow::WatchViewChain() {
  if (!m_pViewWatcher) {
    // The callback merely marks the cached answer as unknown, so a burst of move and resize events
    // costs little. A parent change also empties the chain, and the next IsVisible() builds it for
    // the new ancestors.
    m_pViewWatcher = new CViewChainWatcher(this, [this](bool ChainChanged) {
      m_InView = -1;
      if (ChainChanged) ForgetViewChain();
    });
    if (m_pDock) {
      // IsInViewNow() judges a floating dock differently, so docking and undocking must drop the
      // cached answer too. The connection is made once, together with the watcher.
      connect(m_pDock, &QDockWidget::topLevelChanged, this, [this] { m_InView = -1; });
    }
  }
  for (QWidget* pStart : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_pDock)}) {
    for (QWidget* w = pStart; w; w = w->parentWidget()) {
      // A widget already in the chain has its ancestors in it as well, since every parent change
      // empties the chain. The second start therefore adds nothing when the dock is an ancestor,
      // and a null dock skips the inner loop.
      if (m_ViewChain.contains(w)) break;
      w->installEventFilter(m_pViewWatcher);
      m_ViewChain.append(w);
    }
  }
}

void CWindow::ForgetViewChain() {
  for (const QPointer<QWidget>& w : std::as_const(m_ViewChain)) {
    // Entries are guarded pointers, so a widget destroyed in the meantime reads as null and is
    // skipped. This can run from inside the filter itself, and Qt allows a filter to be removed
    // while it is active.
    if (w) w->removeEventFilter(m_pViewWatcher);
  }
  m_ViewChain.clear();
}

bool CWindow::IsInViewNow() {
  if (m_pDock) {
    // The dock is measured instead of the window. A floating dock is a top-level widget with no
    // ancestors to cover it, so its visible state is enough; a docked one must have some area left
    // inside its ancestors.
    return m_pDock->isFloating() ? m_pDock->isVisible() : !RectInView(m_pDock).isEmpty();
  }
  for (QWidget* w = this; w; w = w->parentWidget()) {
    // A window placed in a dialog counts as in view without any measuring.
    if (qobject_cast<QDialog*>(w)) {
      return true;
    }
  }
  return !RectInView(this).isEmpty();
}

// The parent has not been hidden explicitly, yet nothing of the window is in view, as with a tab
// behind another.
bool CWindow::IsObscured() { return parentWidget() && !parentWidget()->isHidden() && !IsVisible(); }

bool CWindow::IsFloating() {
  CDockWindow* pDock = GetDock();
  return pDock && pDock->isFloating();
}

bool CWindow::IsActive() { return m_Active; }
bool CWindow::IsEscapeKeyOpActive() { return false; }
bool CWindow::IsBackgrMemAccRequired() { return false; }

I64 CWindow::PerformAction(int, const QVariant&, const QVariant&, const QVariant&, const QVariant&) { return -1; }

void CWindow::Repaint() { update(); }

void CWindow::SetFont(int, QFont&) { UpdateToolBarHeight(); }

void CWindow::SetWindowTitle(const QString& sTitle) {
  if (sTitle == m_sWindowTitle) {
    return;
  }
  m_sWindowTitle = sTitle;
  if (parentWidget()) {
    parentWidget()->update();
  }
}

void CWindow::ShowContextMenu(QPoint Pos) { OnContextMenuRequested(Pos); }
void CWindow::SetUpdateMode(WIN_UPDATE_MODES Mode) { m_UpdateMode = Mode; }

// Switches the window's own state, not QWidget::setEnabled(). A real change emits StateChanged,
// which ends in OnContentChanged(); setting the same value again does nothing.
void CWindow::SetEnabled(bool Enabled) {
  if (Enabled == m_Enabled) {
    return;
  }
  m_Enabled = Enabled;
  emit StateChanged(Enabled);
}

void CWindow::SetActive(bool Active) {
  if (Active) {
    // Stops the timer before the comparison below. A window that is still active but about to time
    // out would otherwise return early and be deactivated after all.
    m_pDeactivateTimer->stop();
  }
  if (Active == m_Active) {
    return;
  }
  m_Active = Active;
  emit ActivationChanged(Active);
  Repaint();
}

void CWindow::ScrollToTop() {
  const QList<QScrollBar*> Bars = findChildren<QScrollBar*>();
  // More than two bars mean more than one scrollable area, and then it is unclear which is meant,
  // so nothing moves. The other scroll methods keep the same rule.
  if (Bars.isEmpty() || Bars.size() > 2) {
    return;
  }
  for (QScrollBar* pBar : Bars) {
    if (pBar->orientation() == Qt::Vertical) {
      pBar->setValue(pBar->minimum());
    }
  }
}

void CWindow::ScrollToBottom() {
  const QList<QScrollBar*> Bars = findChildren<QScrollBar*>();
  if (Bars.isEmpty() || Bars.size() > 2) {
    return;
  }
  for (QScrollBar* pBar : Bars) {
    if (pBar->orientation() == Qt::Vertical) {
      pBar->setValue(pBar->maximum());
    }
  }
}

// One large step relies on setValue() clamping to the bar's range. It reaches the edge as long as
// the range is no wider than 65535.
void CWindow::ScrollToLeft() { ScrollBy(-65535, 0); }
void CWindow::ScrollToRight() { ScrollBy(65535, 0); }

void CWindow::ScrollBy(int dx, int dy) {
  const QList<QScrollBar*> Bars = findChildren<QScrollBar*>();
  if (Bars.isEmpty() || Bars.size() > 2) {
    return;
  }
  for (QScrollBar* pBar : Bars) {
    // Each bar takes the distance of its own direction, and a distance of 0 leaves it where it is.
    // Values beyond the range are clamped by the bar.
    pBar->setValue(pBar->value() + (pBar->orientation() == Qt::Horizontal ? dx : dy));
  }
}

void CWindow::SetName(const QString& sName) {
  // Both names must change together, since GetName() reads the parent's when there is one.
  setObjectName(sName);
  if (parentWidget()) {
    parentWidget()->setObjectName(sName);
  }
}

void CWindow::SetFlag(WINDOW_FLAGS Flag, bool Enabled) {
  if (Enabled) {
    m_Flags |= Flag;
  } else {
    m_Flags &= ~Flag;
  }
  // Emitted even if the flag already had this value, so handlers must cope with repeated notices.
  emit FlagChanged(Flag, Enabled);
}

// Only announces the format; OnDisplayFormatChanged() stores it. The connection is a direct one
// within a thread, so the new value is in place when this returns.
void CWindow::SetDisplayFormat(int DisplayFormat) { emit DisplayFormatChanged(DisplayFormat); }
bool CWindow::TestFlag(WINDOW_FLAGS Flag) { return (m_Flags & Flag) != 0; }

// ---------------------------------------------------------------------------------------
// Device events

void CWindow::UpdateForPC(U64 PC, U8 StatusPC, bool IsStep) {
  // A window that follows the target becomes active even if the update below is skipped.
  if (TestFlag(WF_FOLLOW_TARGET)) {
    SetActive(true);
  }
  // The device may have moved on before the event is handled. If the event says 0x100 and the
  // device is at 0x104 by now, the update would show an old state, so it is dropped. During
  // stepping this is passed over without a message.
  if (!IsCurrentPC(PC)) {
    if (!IsStep) {
      qDebug().noquote() << QStringLiteral("Not updating window ") + GetName() + QStringLiteral(" as PC is superseeded");
    }
    return;
  }
  // Windows out of view, or not open, save the work according to their mode; any other mode
  // updates regardless. OnVisibilityChanged() fetches the current state when such a window is
  // shown.
  if ((m_UpdateMode == WIN_UPDATE_IF_VISIBLE && !IsVisible()) || (m_UpdateMode == WIN_UPDATE_IF_OPEN && !IsOpen())) {
    return;
  }
  Update(PC, StatusPC);
  // A window that is still empty needs a repaint, because the panel's text is chosen while
  // painting and depends on the device state.
  if (IsEmpty()) {
    update();
  }
  OnDocStateChanged();
}

void CWindow::OnDeviceConnectDone(CONNECT_MODES) {
  // The repaint lets an empty window replace its text about the missing connection.
  update();
  OnDocStateChanged();
}

void CWindow::OnDeviceDisconnectDone() {
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) {
    Clear();
  }
  update();
  OnDocStateChanged();
}

void CWindow::OnDeviceResumeDone(RESUME_MODES) {
  if (IsEmpty()) {
    update();
  }
  if (TestFlag(WF_FOLLOW_TARGET)) {
    // Deactivation is delayed, not immediate: a halt within the interval cancels it in
    // SetActive().
    StartDeactivateTimer(DEACTIVATE_DELAY_MS);
  }
  OnDocStateChanged();
}

void CWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS) {
  UpdateForPC(PC, 0, false);
  // Repeated here because UpdateForPC() leaves early when it skips the update, and the actions
  // must be refreshed in that case too.
  OnDocStateChanged();
}

void CWindow::OnDeviceResetDone(U64 PC, RESET_MODES) {
  UpdateForPC(PC, 0, false);
  OnDocStateChanged();
}

void CWindow::OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64, U8) {
  UpdateForPC(PC, StatusPC, false);
  OnDocStateChanged();
}

void CWindow::OnDeviceStepped(U64 PC) { UpdateForPC(PC, 0, true); }

// Single breakpoint events are handled as lists of one, so a derived class needs to deal with the
// list form only. The pointer refers to the parameter and is valid just for the duration of the
// call.
void CWindow::OnDeviceSetBPDone(U64 Addr) { OnDeviceSetBPsDone(1, &Addr); }
void CWindow::OnDeviceSetBPFailed(U64 Addr) { OnDeviceSetBPsFailed(1, &Addr); }
void CWindow::OnDeviceClearBPDone(U64 Addr) { OnDeviceClearBPsDone(1, &Addr); }
void CWindow::OnDeviceClearBPFailed(U64 Addr) { OnDeviceClearBPsFailed(1, &Addr); }

// ---------------------------------------------------------------------------------------
// Slots

bool CWindow::OnPaint(QWidget*) { return false; }

void CWindow::OnFocusChanged(bool HasFocus) {
  if (CDockWindow* pDock = GetDock()) {
    pDock->SetTitleBarHighlight(HasFocus);
  }
}

void CWindow::OnFocusChanged(QWidget* pOld, QWidget* pNew) {
  auto WindowOf = [](QWidget* w) -> CWindow* {
    // A window inside the widget is tried first, so focus on a dock counts as focus on the window
    // it holds. Otherwise the enclosing window is taken; a null widget gives none.
    CWindow* pWindow = FindChildWindow(w);
    return pWindow ? pWindow : FindEnclosingWindow(w);
  };
  CWindow* pOldWindow = WindowOf(pOld);
  CWindow* pNewWindow = WindowOf(pNew);
  // Focus that moves between two widgets of one window is no change for that window.
  if (pOldWindow == pNewWindow) {
    return;
  }
  if (pOldWindow == this) {
    m_Focused = false;
    emit FocusChanged(false);
  } else if (pNewWindow == this) {
    m_Focused = true;
    emit FocusChanged(true);
    emit StatusTextChanged();
  }
}

void CWindow::OnDisplayFormatChanged(int Format) {
  m_DisplayFormat = Format;
  OnDocStateChanged();
}

void CWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value) {
  if (Flag != WF_TOOLBAR_SHOWN) {
    return;
  }
  // Keeps the check mark right when the flag was set by code and not by the action.
  m_pActionShowToolbar->setChecked(Value);
  if (m_pToolBar) {
    m_pToolBar->setVisible(Value);
  }
}

void CWindow::OnStateChanged(bool) { OnContentChanged(); }

void CWindow::OnGestureEvent(QGestureEvent* pEvent) {
  if (QGesture* pGesture = pEvent->gesture(Qt::PinchGesture)) {
    OnPinchGestureEvent(static_cast<QPinchGesture*>(pGesture));
  }
}

void CWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) {
    const IWindowDevice& Device = WINDOW_GetDevice();
    const bool HasNoPC = Device.GetPCStatus() != 0;
    // Without a valid PC the window is still updated, with NO_PC and a status of 1.
    Update(HasNoPC ? NO_PC : Device.GetPC(), HasNoPC ? 1 : 0);
  } else if (TestFlag(WF_CLEAR_WHEN_HIDDEN)) {
    Clear();
  }
}

void CWindow::OnTimeReferencesChanged() { Repaint(); }

// A fixed size set while the window was laid out goes: the largest widget size becomes
// the maximum again.
void CWindow::ReleaseFixedSize() { setMaximumSize(LARGEST_WIDGET_SIZE, LARGEST_WIDGET_SIZE); }

void CWindow::OnContentChanged() {
  ReleaseFixedSize();
  const bool Empty = IsEmpty();
  // The panel goes here, not when the window paints next: contents that cover the whole
  // window leave nothing of it to paint, and the panel would stay over them.
  if (!Empty) {
    m_pButtonFrame->hide();
  }
  if (centralWidget()) {
    if (Empty) {
      // Must be read before the contents are hidden, because hiding a focused child moves the
      // focus away. The window then takes the focus back itself.
      const bool HadFocus = HasFocus();
      ShowCentralWidget(false);
      if (HadFocus) {
        setFocus();
      }
      update();  // the empty window's text and button are set when it paints
    } else {
      ShowCentralWidget(true);
      QWidget* pProxy = focusProxy();
      if (hasFocus() && pProxy && !pProxy->hasFocus()) {
        pProxy->setFocus();
      }
    }
  }
  OnDocStateChanged();
}

void CWindow::OnActionClearTriggered() {
  // Confirmation is asked only if the flag demands it, and any answer but 1 cancels. sender() is
  // the clear action, from which the name in the question is found.
  if (TestFlag(WF_CONFIRM_CLEAR) && MSGBOX_ConfirmClear(qobject_cast<QAction*>(sender())) != 1) {
    return;
  }
  // Sent as a command addressed by name; Clear() is not called directly here.
  ACTION_Perform(WINDOW_CMD_CLEAR, GetName());
}

void CWindow::OnActionTriggered() {
  if (auto* pAction = qobject_cast<QAction*>(sender())) {
    emit ActionTriggered(pAction);
  }
}

void CWindow::OnActionPerformed() {
  if (auto* pAction = qobject_cast<QAction*>(sender())) {
    emit ActionPerformed(pAction);
  }
}

void CWindow::OnActionSetDispFormTriggered() {
  QObject* pSender = sender();
  const FORMAT_ACTION_DESC* pDesc = nullptr;
  for (const FORMAT_ACTION_DESC& Desc : FormatActions) {
    // Finds the row whose action sent the signal. Without a sender, or with a foreign one, no row
    // matches and the call has no effect. The hexadecimal action, for example, sends the text
    // "DISPLAY_FORMAT_HEX".
    if (pSender && pSender == GetDisplayFormatAction(Desc.Format)) {
      pDesc = &Desc;
    }
  }
  if (!pDesc) {
    return;
  }
  ACTION_Perform(WINDOW_CMD_SET_DISPLAY_FORMAT, GetName(), QString::fromLatin1(pDesc->sConstant));
}

void CWindow::OnActionShowToolbarTriggered() {
  if (m_pToolBar) {
    // A checkable action has already switched when triggered() arrives, so isChecked() is the
    // wanted state. The toolbar itself is shown or hidden in OnFlagChanged().
    SetFlag(WF_TOOLBAR_SHOWN, m_pActionShowToolbar->isChecked());
  }
}

void CWindow::OnDeactivateTimerTimeout() { SetActive(false); }

void CWindow::OnWindowOpened(CWindow* pWindow) {
  // The notice can concern any window, so each one picks out its own.
  if (pWindow == this) {
    OnOpened();
  }
}

void CWindow::OnWindowClosed(CWindow* pWindow) {
  if (pWindow == this) {
    OnClosed();
  }
}

// ---------------------------------------------------------------------------------------
// Plain virtual operations

void CWindow::UpdateContent() {
  OnContentChanged();
  OnDocStateChanged();
}

void CWindow::AddDisplayAllAsMenu(QPoint, QMenu* pMenu) {
  if (!pMenu) {
    return;
  }
  QMenu* pSub = pMenu->addMenu(QStringLiteral("Display &All As"));
  for (QAction* pAction :
       {m_pActionFormatAuto, m_pActionFormatHex, m_pActionFormatDec, m_pActionFormatBinary, m_pActionFormatChar}) {
    // The submenu shows the window's own actions, so their check marks and connections are shared
    // and the menu does not own them.
    pSub->addAction(pAction);
  }
}

void CWindow::Connect(QObject* pSender, const char* sSignal, QObject* pReceiver, const char* sMethod) {
  // Compares the text that SIGNAL() produces, so only the form triggered() without an argument is
  // recognised; triggered(bool) would be connected without the two notices.
  const bool IsActionTrigger = qobject_cast<QAction*>(pSender) && qstrcmp(sSignal, SIGNAL(triggered())) == 0;
  if (IsActionTrigger) {
    // Qt calls slots in the order in which they were connected. This one is connected before the
    // receiver and OnActionPerformed() after it, so ActionTriggered comes before the work and
    // ActionPerformed after it. The order of the three calls must stay.
    connect(pSender, SIGNAL(triggered()), this, SLOT(OnActionTriggered()));
  }
  connect(pSender, sSignal, pReceiver, sMethod);
  if (IsActionTrigger) {
    connect(pSender, SIGNAL(triggered()), this, SLOT(OnActionPerformed()));
  }
}

void CWindow::Disconnect(QObject* pSender, const char* sSignal, QObject* pReceiver, const char* sMethod) {
  // Mirrors Connect(): an action connected there must be released here, or the two notices would
  // go on after the receiver is gone.
  if (qobject_cast<QAction*>(pSender) && qstrcmp(sSignal, SIGNAL(triggered())) == 0) {
    disconnect(pSender, SIGNAL(triggered()), this, SLOT(OnActionTriggered()));
    disconnect(pSender, SIGNAL(triggered()), this, SLOT(OnActionPerformed()));
  }
  disconnect(pSender, sSignal, pReceiver, sMethod);
}

QRect CWindow::GetTextButtonRect(const QString& sText) {
  return QRect(0, 0, GUI_GetTextWidth(FONT_APP, sText) + 40, GUI_GetLineHeight(FONT_APP) + 20);
}

QRect CWindow::GetIconButtonRect(const QString& sIconName) {
  const QPixmap& Pixmap = GUI_GetPixmap(sIconName, true);
  // Width is two blanks, the icon and 8 pixels: blanks of 6 and an icon of 16 x 16 give 30 x 24.
  return QRect(0, 0, GUI_GetTextWidth(FONT_APP, QStringLiteral("  ")) + Pixmap.width() + 8, Pixmap.height() + 8);
}

void CWindow::UpdateEmptyWindowPanel() {
  const IWindowDevice& Device = WINDOW_GetDevice();
  // Running is what remains when the device is connected and not halted; a missing connection
  // outweighs the halted state.
  DEBUG_STATES State = DEBUG_STATE_RUNNING;
  if (!Device.IsConnected()) {
    State = DEBUG_STATE_NOT_CONNECTED;
  } else if (Device.IsHalted()) {
    State = DEBUG_STATE_HALTED;
  }
  const QString sLabel = GetEmptyWindowText(State);
  const QString sButton = GetEmptyWindowButtonText(State);
  // With neither text nor button the panel is hidden, and the empty window shows just its
  // background.
  if (sLabel.isEmpty() && sButton.isEmpty()) {
    m_pButtonFrame->hide();
    return;
  }
  if (m_pButtonFrame->geometry() != rect()) {
    m_pButtonFrame->setGeometry(rect());
  }
  m_pFrameLabel->setVisible(!sLabel.isEmpty());
  m_pButtonFrameInner->setVisible(!sButton.isEmpty());
  m_pButtonEmptyWindow->setText(QLatin1Char(' ') + sButton + QLatin1Char(' '));
  m_pLabelEmptyWindow->setText(sLabel);
  m_pButtonFrame->show();
  // The panel is a sibling of the central widget and must lie above it.
  m_pButtonFrame->raise();
}

void CWindow::UpdateToolBarHeight() {
  if (m_pToolBar) {
    // Room for one text line plus 9 pixels: a font height of 16 gives 25. SetFont() calls this
    // again, since the fixed height does not follow the font by itself.
    m_pToolBar->setFixedHeight(fontMetrics().height() + 9);
  }
}

// Runs once, from the constructor. The textual signal form is needed because Connect() compares
// the text; a misspelt name or argument list shows up at run time and not when compiling. The
// connections from the window to itself are what makes setters such as SetDisplayFormat() and
// SetFlag() take effect.
void CWindow::ConnectSignals() {
  CCallStack* pCallStack = CCallStack::GetInstance();
  Connect(pCallStack, SIGNAL(EvalFrameDone(int, U32, U64*, U8*)), this,
          SLOT(OnCallFrameEvaluated(int, U32, U64*, U8*)));
  Connect(pCallStack, SIGNAL(UnwindComplete()), this, SLOT(OnCallStackUnwinded()));
  Connect(m_pDeactivateTimer, SIGNAL(timeout()), this, SLOT(OnDeactivateTimerTimeout()));
  Connect(m_pActionAdd, SIGNAL(triggered()), this, SLOT(OnActionAddTriggered()));
  Connect(m_pActionClear, SIGNAL(triggered()), this, SLOT(OnActionClearTriggered()));
  for (QAction* pAction :
       {m_pActionFormatAuto, m_pActionFormatBinary, m_pActionFormatDec, m_pActionFormatHex, m_pActionFormatChar}) {
    Connect(pAction, SIGNAL(triggered()), this, SLOT(OnActionSetDispFormTriggered()));
  }
  Connect(m_pActionShowToolbar, SIGNAL(triggered()), this, SLOT(OnActionShowToolbarTriggered()));
  Connect(m_pButtonEmptyWindow, SIGNAL(clicked()), this, SLOT(OnEmptyWindowButtonClicked()));
  Connect(this, SIGNAL(ContentChanged()), this, SLOT(OnContentChanged()));
  Connect(this, SIGNAL(DisplayFormatChanged(int)), this, SLOT(OnDisplayFormatChanged(int)));
  Connect(this, SIGNAL(SizeChanged(int, int)), this, SLOT(OnSizeChanged(int, int)));
  Connect(this, SIGNAL(StateChanged(bool)), this, SLOT(OnStateChanged(bool)));
  Connect(this, SIGNAL(ActivationChanged(bool)), this, SLOT(OnActivationChanged(bool)));
  Connect(this, SIGNAL(FocusChanged(bool)), this, SLOT(OnFocusChanged(bool)));
  Connect(this, SIGNAL(VisibilityChanged(bool)), this, SLOT(OnVisibilityChanged(bool)));
  Connect(this, SIGNAL(FloatingStateChanged(bool)), this, SLOT(OnFloatingStateChanged(bool)));
  Connect(this, SIGNAL(FlagChanged(WINDOW_FLAGS, bool)), this, SLOT(OnFlagChanged(WINDOW_FLAGS, bool)));
  // An application-wide signal, so every window hears of each focus change and sorts out in the
  // slot whether it is concerned.
  Connect(qApp, SIGNAL(focusChanged(QWidget*, QWidget*)), this, SLOT(OnFocusChanged(QWidget*, QWidget*)));
}

void CWindow::CreateToolBar() {
  m_pToolBar = findChild<QToolBar*>();
  if (!m_pToolBar) {
    m_pToolBar = new QToolBar(this);
  }
  auto* pSpacer = new QLabel(m_pToolBar);
  // The empty label takes all spare width and so pushes the buttons to the right edge.
  pSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pToolBar->addWidget(pSpacer);
  // Actions must have been added to the window before this call. Those without an icon or tool tip
  // are left to the menus.
  for (QAction* pAction : actions()) {
    if (!pAction->icon().isNull() && !pAction->toolTip().isEmpty()) {
      m_pToolBar->addAction(pAction);
    }
  }
  for (QToolButton* pButton : m_pToolBar->findChildren<QToolButton*>()) {
    pButton->setAutoRepeat(true);
    pButton->setFocusPolicy(Qt::TabFocus);
    // Halving the interval makes a held button repeat twice as fast: 100 ms becomes 50 ms.
    pButton->setAutoRepeatInterval(pButton->autoRepeatInterval() / 2);
    pButton->setFixedWidth(22);
  }
  m_pToolBar->setMovable(false);
  // Taking the bar out first puts it into the top area even if it was already placed elsewhere.
  removeToolBar(m_pToolBar);
  addToolBar(Qt::TopToolBarArea, m_pToolBar);
  UpdateToolBarHeight();
  // Starts hidden; setting WF_TOOLBAR_SHOWN brings it up through OnFlagChanged().
  m_pToolBar->hide();
}

void CWindow::ShowCentralWidget(bool Show) {
  if (QWidget* pCentral = centralWidget()) {
    pCentral->setVisible(Show);
  }
}

void CWindow::StartDeactivateTimer(int Interval) {
  // Starting a timer that is already running begins the interval anew, so the last resume counts.
  m_pDeactivateTimer->setInterval(Interval);
  m_pDeactivateTimer->start();
}

void CWindow::OnDocStateChanged() {
  const bool IsClearEnabled = !IsEmpty();
  m_pActionClear->setVisible(IsClearEnabled);
  m_pActionClear->setEnabled(IsClearEnabled);
  // The enabled state is also kept as a property of the action, as 1 or 0, and has to change
  // together with it.
  m_pActionClear->setProperty(ACTION_ENABLED_PROPERTY, IsClearEnabled ? 1 : 0);
  for (const FORMAT_ACTION_DESC& Desc : FormatActions) {
    // setChecked() does not emit triggered(), so correcting the marks here sends no command.
    GetDisplayFormatAction(Desc.Format)->setChecked(m_DisplayFormat == Desc.Format);
  }
  m_pActionShowToolbar->setChecked(m_pToolBar && m_pToolBar->isVisible());
}

// ---------------------------------------------------------------------------------------
// Qt event handlers

bool CWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // Paint events of any watched widget are offered to OnPaint(), whose result is not used. The
  // rest applies to the window itself, and false is returned throughout, so the normal handling
  // always follows.
  if (pEvent->type() == QEvent::Paint && pWatched->isWidgetType()) {
    OnPaint(static_cast<QWidget*>(pWatched));
  }
  if (pWatched != this) {
    return false;
  }
  switch (pEvent->type()) {
    case QEvent::MouseButtonPress: CToolTip::GetInstance()->Dismiss(); break;
    case QEvent::Gesture: OnGestureEvent(static_cast<QGestureEvent*>(pEvent)); break;
    case QEvent::DragEnter: OnDragEnter(static_cast<QDragEnterEvent*>(pEvent)); break;
    case QEvent::DragLeave: OnDragLeave(static_cast<QDragLeaveEvent*>(pEvent)); break;
    case QEvent::DragMove: OnDragMove(static_cast<QDragMoveEvent*>(pEvent)); break;
    case QEvent::Drop: OnDragDrop(static_cast<QDropEvent*>(pEvent)); break;
    default: break;
  }
  return false;
}

QSize CWindow::sizeHint() const {
  CDockWindow* pDock = GetDock();
  return pDock ? pDock->sizeHint() : QSize(300, 300);
}

void CWindow::mousePressEvent(QMouseEvent* pEvent) {
  // An ignored press travels on to the parent. If the contents are hidden, the parent also gets
  // the focus, which OnFocusChanged() counts as focus on this window.
  pEvent->ignore();
  if (centralWidget() && centralWidget()->isHidden() && parentWidget()) {
    parentWidget()->setFocus();
  }
}

void CWindow::paintEvent(QPaintEvent*) {
  // Outside a dock neither the background nor the panel is drawn.
  if (!GetDock()) {
    return;
  }
  if (IsEmpty()) {
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().color(QPalette::Window));
    // The texts are set here, so update() is all it takes to refresh an empty window after a state
    // change.
    UpdateEmptyWindowPanel();
  } else {
    m_pButtonFrame->hide();
  }
}

void CWindow::resizeEvent(QResizeEvent* pEvent) {
  QMainWindow::resizeEvent(pEvent);
  // The panel's line wraps anew to the window's width.
  if (!m_pButtonFrame->isHidden()) m_pButtonFrame->setGeometry(rect());
  // Sent after the base class has laid out the window, so receivers find the new sizes in place.
  emit SizeChanged(width(), height());
}

void CWindow::showEvent(QShowEvent* pEvent) {
  QMainWindow::showEvent(pEvent);
  // A size fixed during layout must not keep the user from resizing the window once it is shown.
  ReleaseFixedSize();
}

#include "moc_Window.cpp"
