/*
 * Shows the target's text output and sends typed lines back, in a window that exists at most once.
 * Output is polled: a one-shot timer posts SWO and ZYM reads, their done handlers pass the bytes
 * to AddText, which filters, counts, shows and logs them. A typed line answers a waiting
 * semihosting request or goes to the ZYM buffer. The capture flags say what is wanted and survive
 * a disconnect; the Apply methods turn them into device jobs while connected. The device event
 * handlers keep polling, captures and the semihosting breakpoint in step with resets, halts and
 * downloads.
 */
#include "terminal/TerminalWindow.h"

#include <QAction>
#include <QComboBox>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "gui/DockWindow.h"
#include "gui/Menus.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolLookup.h"
#include "gui/Theme.h"
#include "project/ProjectScriptEdit.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceJobs.h"
#include "terminal/SemiHost.h"
#include "terminal/SemihostSettings.h"
#include "terminal/SemihostSettingsDialog.h"

namespace {

constexpr int kCmdEditPreference = 22;
constexpr int kCmdWindowShow = 102;
constexpr int kCmdSetZYM = 135;
constexpr int kCmdSetTraceSource = 146;
constexpr int kUpdateMs = 20;
// Empty polls in a row after which polling of a halted target ends, 5 * 20 ms or about 100 ms.
constexpr int kIdleTicks = 5;
constexpr qint64 kLogMaxSize = 16000000;
// What remains of a log that has outgrown kLogMaxSize.
constexpr qint64 kLogKeepSize = 16000;
constexpr U64 kTraceSourceSWO = 3;
constexpr int kMsgZYMFailed = 69;
constexpr int kMsgDataLimit = 113;
constexpr int kMsgLogging = 145;
constexpr int kMsgZYMWithoutBMA = 179;
const QColor kInputRequestColor = QColor::fromRgba(0xFF98FB98);
const char* const kResetSeparator =
    "\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -\n";
// The index is the value of PREF_TERMINAL_EOL_FORMAT and has to match the cases in SendZYM.
const char* const kEolTexts[] = {"Windows format (CR+LF)", "Unix format (LF)", "Mac format (CR)", "None"};

int s_IdleTicks = 0;

// A QPointer turns null by itself when the window is destroyed, for instance by its Qt parent, so
// Exists stays right and GetInstance can build a new window.
QPointer<CTerminalWindow>& Instance() {
  static QPointer<CTerminalWindow> s_pWindow;
  return s_pWindow;
}

U64 Var(int Id) { return SYSVAR_GetValue(&SysVarTable[Id]); }
void SetVar(int Id, U64 Value) { SYSVAR_SetValue(&SysVarTable[Id], Value, false); }

QString MsgText(int Id, const char* sArg = nullptr) {
  char ac[1024];
  return QString::fromLatin1(MSG_Format(Id, ac, sizeof(ac), sArg));
}

// The ZYM control block: the data address of _ZORVEL_ZYM, all ones without one.
U64 ZYMControlBlockAddr() {
  const ELF_SYM_LIST Syms = ELFWRAP_FindSymsByName(QStringLiteral("_ZORVEL_ZYM"), true, false, false, true, true);
  return Syms.isEmpty() ? ~0ull : ELFWRAP_GetSymAddr(Syms.first(), false);
}

// Capability 1 is enough by itself; 2 counts only while VAR_ALLOW_BMA_EMULATION permits it.
bool HasBMA() {
  const U8 Cap = CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA);
  return Cap == 1 || (Cap == 2 && Var(VAR_ALLOW_BMA_EMULATION) != 0);
}

// The data up to its first zero byte.
QByteArray UpToZero(const U8* paData, U32 NumBytes) {
  const QByteArray Bytes(reinterpret_cast<const char*>(paData), static_cast<int>(NumBytes));
  const int Zero = Bytes.indexOf('\0');
  return Zero >= 0 ? Bytes.left(Zero) : Bytes;
}

}  // namespace

// The parent matters only for the call that creates the window; later calls ignore it.
CTerminalWindow* CTerminalWindow::GetInstance(QWidget* pParent) {
  if (Instance().isNull()) {
    Instance() = new CTerminalWindow(pParent);
  }
  return Instance();
}

bool CTerminalWindow::Exists() { return !Instance().isNull(); }

CTerminalWindow::CTerminalWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("Terminal")) {
  setObjectName(QStringLiteral("TerminalWindow"));
  // Comes first, because the connections below need the actions and the input line to exist.
  BuildForm();
  m_pUpdateTimer = new CTimer(this);
  // One shot per start: OnUpdateTimerTimeout decides at each tick whether to go on, so polling can
  // end by simply not starting the timer again.
  m_pUpdateTimer->setSingleShot(true);
  m_pUpdateTimer->setInterval(kUpdateMs);
  connect(m_pUpdateTimer, &QTimer::timeout, this, &CTerminalWindow::OnUpdateTimerTimeout);
  // The actions are connected through triggered, which setChecked does not emit. UpdateActions can
  // therefore set the check marks without performing any command.
  connect(m_pActionEnableSWO, &QAction::triggered, this, &CTerminalWindow::OnActionEnableSWOTriggered);
  connect(m_pActionEnableZYM, &QAction::triggered, this, &CTerminalWindow::OnActionEnableZYMTriggered);
  connect(m_pActionClearOnReset, &QAction::triggered, this, &CTerminalWindow::OnActionClearOnResetTriggered);
  connect(m_pActionEchoInput, &QAction::triggered, this, &CTerminalWindow::OnActionEchoInputTriggered);
  connect(m_pActionZeroTermInput, &QAction::triggered, this, &CTerminalWindow::OnActionZeroTermInputTriggered);
  connect(m_pActionOpenSHSettings, &QAction::triggered, this, &CTerminalWindow::OnActionOpenSHSettingsDialogTriggered);
  connect(this, &CTerminalWindow::TextEntered, this, &CTerminalWindow::OnTextEntered);
  m_pInput->installEventFilter(this);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  UpdateActions();
}

CTerminalWindow::~CTerminalWindow() { m_LogFile.close(); }

void CTerminalWindow::BuildForm() {
  resize(450, 212);
  auto* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  auto* pLayout = new QVBoxLayout(pCentral);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pView = new QPlainTextEdit(pCentral);
  m_pView->setObjectName(QStringLiteral("textEditor"));
  m_pView->setReadOnly(true);
  // Output is only ever appended, so an undo history would just use memory.
  m_pView->setUndoRedoEnabled(false);
  m_pView->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pView->setFrameShape(QFrame::Box);
  m_pView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_pView->viewport()->setCursor(Qt::IBeamCursor);
  m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pView->setFont(GUI_GetFont(FONT_CONSOLE));
  pLayout->addWidget(m_pView);
  m_pInputFrame = new QFrame(pCentral);
  m_pInputFrame->setObjectName(QStringLiteral("frameLineEdit"));
  m_pInputFrame->setFrameShape(QFrame::StyledPanel);
  m_pInputFrame->setFrameShadow(QFrame::Sunken);
  m_pInputFrame->setAutoFillBackground(true);
  m_pInputFrame->setBackgroundRole(QPalette::Base);
  auto* pInputLayout = new QHBoxLayout(m_pInputFrame);
  pInputLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
  pInputLayout->setContentsMargins(2, 0, 0, 0);
  m_pArrowLabel = new QLabel(m_pInputFrame);
  m_pArrowLabel->setObjectName(QStringLiteral("label"));
  m_pArrowLabel->setPixmap(QPixmap(QStringLiteral(":/Resources/Icons/control-000-small.png")));
  m_pArrowLabel->setMinimumWidth(12);
  m_pArrowLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_pArrowLabel->setAutoFillBackground(true);
  m_pArrowLabel->setBackgroundRole(QPalette::Base);
  pInputLayout->addWidget(m_pArrowLabel);
  m_pInput = new QLineEdit(m_pInputFrame);
  m_pInput->setObjectName(QStringLiteral("lineEdit"));
  m_pInput->setFrame(false);
  pInputLayout->addWidget(m_pInput);
  pLayout->addWidget(m_pInputFrame);
  setCentralWidget(pCentral);
  setTabOrder(m_pInput, m_pView);
  // Focus given to the window lands in the input line.
  setFocusProxy(m_pInput);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_pView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { OnContextMenuRequested(m_pView->mapTo(this, Pos)); });

  m_pActionEnableSWO = MakeAction("actionTerminalEnableSWO", "Capture S&WO", "Capture SWO Data", true, 237);
  m_pActionEnableSWO->setStatusTip(QStringLiteral("Capture SWO Data"));
  m_pActionEnableZYM = MakeAction("actionTerminalEnableZYM", "Capture Z&YM", "Capture Output via ZYM", true, 238);
  m_pActionEnableZYM->setStatusTip(QStringLiteral("Capture Output via ZYM"));
  m_pActionClearOnReset = MakeAction("actionTerminalClearOnReset", "Clear On &Reset", "Clear On Reset", true, 239);
  m_pActionZeroTermInput =
      MakeAction("actionTerminalZeroTermInput", "&Zero-Terminate Input", "Zero-Terminate Input", true, 240);
  m_pActionEchoInput = MakeAction("actionTerminalEchoInput", "&Echo Input", "Echo Input", true, 241);
  m_pActionOpenSHSettings = MakeAction("actionTerminalOpenSHSettingsDialog", "&Semihosting Settings...",
                                       "Semihosting Settings...", false, 242);
  m_pActionOpenSHSettings->setIcon(QIcon(QStringLiteral(":/Resources/Icons/application-terminal.png")));
  // The clear action comes from the base class and may be missing; adding it here lets its
  // shortcut work in this window.
  if (QAction* pClear = GetActionClear()) addAction(pClear);
  ACTION_LinkActions({m_pActionEnableSWO, m_pActionEnableZYM, m_pActionClearOnReset, m_pActionZeroTermInput,
                      m_pActionEchoInput, m_pActionOpenSHSettings});
}

// The last parameter is not used. The shortcut context limits a shortcut to the time when the
// focus is inside this window, and addAction is what makes the window listen for it.
QAction* CTerminalWindow::MakeAction(const char* sName, const char* sText, const char* sTip, bool Checkable, int) {
  auto* pAction = new QAction(QString::fromLatin1(sText), this);
  pAction->setObjectName(QString::fromLatin1(sName));
  pAction->setToolTip(QString::fromLatin1(sTip));
  pAction->setCheckable(Checkable);
  pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(pAction);
  return pAction;
}

// ---------------------------------------------------------------------------
// Text

QString CTerminalWindow::GetText() const { return m_pView->toPlainText(); }

bool CTerminalWindow::IsEmpty() { return m_pView->document()->isEmpty(); }

void CTerminalWindow::AddText(const QString& sText) { AddText(sText, QColor()); }

void CTerminalWindow::AddText(const char* sText) { AddText(QString::fromLatin1(sText), QColor()); }

void CTerminalWindow::AddErrorText(const QString& sText) { AddText(sText, GUI_GetColor(COLOR_LOGGING_ERROR)); }

void CTerminalWindow::AddText(const QString& sText, const QColor& TextColor) {
  // The preference counts in thousands, the counter adds 2 for each character shown. With a limit
  // of 1, a first text of 600 characters is still shown whole, raises the counter to 1200 and
  // gives the warning. Later texts return here, neither shown nor logged, until Clear resets the
  // counter; that is also why the warning appears once.
  const U64 Limit = Var(PREF_TERMINAL_DATA_LIMIT) * 1000;
  if (m_DataCounter > Limit) return;
  // A cursor of its own, so that appending does not go through the view's cursor, which holds the
  // user's selection.
  QTextCursor Cursor(m_pView->document());
  Cursor.movePosition(QTextCursor::End);
  QTextCharFormat Format;
  Format.setForeground(TextColor.isValid() ? TextColor : palette().color(QPalette::Text));
  QString sShown = sText;
  if (Var(PREF_TERMINAL_NO_CONTROL_CHARS) != 0) {
    QByteArray Bytes = sText.toLatin1();
    QByteArray Kept;
    Kept.reserve(Bytes.size());
    for (char c : Bytes) {
      const unsigned char u = static_cast<unsigned char>(c);
      // Tab, line feed and carriage return survive, and so do the bytes from 0x80 up. Of an escape
      // sequence only the escape byte 0x1B goes; the printable rest, such as "[31m", stays.
      if ((u >= 0x20 && u != 0x7F) || c == '\t' || c == '\n' || c == '\r') Kept.append(c);
    }
    sShown = QString::fromLatin1(Kept);
  }
  // Has to be asked before the insertion. A text that the filter emptied leaves the window empty
  // and gives no signal.
  const bool WasEmpty = IsEmpty();
  Cursor.insertText(sShown, Format);
  if (WasEmpty && !IsEmpty()) emit ContentChanged();  // the empty window's line goes
  m_DataCounter += 2 * static_cast<U64>(sShown.size());
  if (m_DataCounter > Limit) LogWarning(MsgText(kMsgDataLimit));
  // Each output scrolls to the newest line and back to the left edge.
  m_pView->verticalScrollBar()->setValue(m_pView->verticalScrollBar()->maximum());
  m_pView->horizontalScrollBar()->setValue(0);
  // The log receives the filtered text, the same as the view.
  WriteLog(sShown.toLatin1());
}

void CTerminalWindow::WriteLog(const QByteArray& Bytes) {
  if (!m_LogFile.isOpen()) return;
  // Cuts the log back to its first 16000 bytes once it is above 16000000. The seek is needed
  // because resizing does not bring the write position back; writing at the old one would leave a
  // gap.
  if (m_LogFile.size() > kLogMaxSize) {
    m_LogFile.resize(kLogKeepSize);
    m_LogFile.seek(kLogKeepSize);
  }
  m_LogFile.write(Bytes);
  // Flushed at each write, so that other programs reading the file see the output at once.
  m_LogFile.flush();
}

void CTerminalWindow::Clear() {
  m_pInput->clear();
  m_pView->clear();
  // Lifts the data limit as well: AddText shows output again after this.
  m_DataCounter = 0;
}

void CTerminalWindow::ClearSelection() {
  QTextCursor Cursor = m_pView->textCursor();
  Cursor.clearSelection();
  m_pView->setTextCursor(Cursor);
}

void CTerminalWindow::SetLogFile(const QString& sFilePath) {
  // The old file has to be closed before the QFile gets another name. An empty path stops here and
  // leaves logging off.
  m_LogFile.close();
  if (sFilePath.isEmpty()) {
    LogInfo(QStringLiteral("Logging disabled"));
    m_LogFile.setFileName(QString());
    return;
  }
  LogInfo(MsgText(kMsgLogging, sFilePath.toLocal8Bit().constData()));
  m_LogFile.setFileName(sFilePath);
  // An existing file is emptied. If opening fails the file stays closed, and WriteLog then skips
  // its work.
  m_LogFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void CTerminalWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_APP_MONO) m_pView->setFont(Font);
}

void CTerminalWindow::SetSuppressControlCharacters(bool Enabled) {
  // Set through the command rather than with SetVar, the same way as the menu entries set their
  // preferences.
  ACTION_Perform(kCmdEditPreference, static_cast<int>(PREF_TERMINAL_NO_CONTROL_CHARS), Enabled ? 1 : 0);
  UpdateActions();
}

void CTerminalWindow::SetInputBoxFocus() { m_pInput->setFocus(); }

bool CTerminalWindow::IsBackgrMemAccRequired() { return m_IsCapturingZYM; }

// Decides in the input line whether Escape cancels something or just moves the focus to the
// output.
bool CTerminalWindow::IsEscapeKeyOpActive() { return m_IsInputRequested || m_pView->textCursor().hasSelection(); }

// ---------------------------------------------------------------------------
// Input

bool CTerminalWindow::eventFilter(QObject* pObject, QEvent* pEvent) {
  // True swallows the key; false lets the line edit process it as well.
  if (pObject == m_pInput && pEvent->type() == QEvent::KeyPress) {
    return OnInputFieldKeyPressed(static_cast<QKeyEvent*>(pEvent));
  }
  return CWindow::eventFilter(pObject, pEvent);
}

bool CTerminalWindow::OnInputFieldKeyPressed(QKeyEvent* pEvent) {
  switch (pEvent->key()) {
    case Qt::Key_Escape:
      if (IsEscapeKeyOpActive()) {
        CancelOperation();
        return false;
      }
      // Nothing to cancel: Escape leaves the input line for the output view, and the key is
      // consumed.
      m_pView->setFocus();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const QString sText = m_pInput->text();
      // A line equal to the last one is not stored twice in a row, and an empty one not at all. An
      // empty line is still sent.
      if (!sText.isEmpty() && (m_History.isEmpty() || m_History.last() != sText)) m_History.append(sText);
      // One past the newest entry, so that the next Up finds the line just entered.
      m_HistoryIndex = static_cast<I32>(m_History.size());
      emit TextEntered(sText);
      m_pInput->clear();
      return false;
    }
    case Qt::Key_Up:
      if (!m_History.isEmpty()) {
        // Wraps from the oldest entry to the newest. With three entries the index is 3 after
        // Enter; Up gives 2, 1, 0 and then 2 again.
        if (--m_HistoryIndex < 0) m_HistoryIndex = static_cast<I32>(m_History.size()) - 1;
        m_pInput->setText(m_History.at(m_HistoryIndex));
      }
      return false;
    case Qt::Key_Down:
      if (!m_History.isEmpty()) {
        // Wraps from the newest entry to the oldest. Right after Enter, with the index one past
        // the end, Down also leads to the oldest.
        if (++m_HistoryIndex >= m_History.size()) m_HistoryIndex = 0;
        m_pInput->setText(m_History.at(m_HistoryIndex));
      }
      return false;
    default:
      return false;
  }
}

void CTerminalWindow::OnTextEntered(const QString& sText) {
  if (m_IsInputRequested) {
    // The request is closed before the text is delivered, so that a new request raised during the
    // delivery would not be wiped out afterwards.
    EndInputRequest();
    CSemiHost::GetInstance()->DeliverInput(sText);
    return;
  }
  SendZYM(sText);
}

void CTerminalWindow::SendZYM(const QString& sText) {
  // The line end comes first and the zero last. "ab" with format 0 and zero termination is sent as
  // five bytes: a, b, CR, LF, 0. Format 3 adds no line end.
  QByteArray Bytes = sText.toLatin1();
  switch (Var(PREF_TERMINAL_EOL_FORMAT)) {
    case 0: Bytes.append("\r\n"); break;
    case 1: Bytes.append('\n'); break;
    case 2: Bytes.append('\r'); break;
    default: break;
  }
  if (Var(PREF_TERMINAL_ZERO_TERM_INPUT) != 0) Bytes.append('\0');
  CDevice::GetInstance()->WriteZYMAsync(static_cast<U32>(Bytes.size()), reinterpret_cast<const U8*>(Bytes.constData()));
}

void CTerminalWindow::OnDeviceWriteZYMDone(U32, U32 NumBytes, U8* paData) {
  // The echo waits for the finished write, so the window shows what was written and not merely
  // what was typed. The terminating zero is not echoed.
  if (Var(PREF_TERMINAL_ECHO_INPUT) != 0 && NumBytes > 0 && paData) {
    AddText(QString::fromLatin1(UpToZero(paData, NumBytes)), QColor());
  }
}

void CTerminalWindow::OnDeviceWriteZYMFailed(U32, U32 NumBytes, I32 NumWritten, U8* paData) {
  const QByteArray Input = paData ? UpToZero(paData, NumBytes) : QByteArray();
  if (Var(PREF_TERMINAL_ECHO_INPUT) != 0 && NumWritten > 0 && paData) {
    // Echoes the part that was written and ends the line, since the line end typed with it may be
    // among the lost bytes.
    AddText(QString::fromLatin1(UpToZero(paData, static_cast<U32>(NumWritten))) + QLatin1Char('\n'), QColor());
  }
  // With 4 of 10 bytes written the message speaks of 6 trailing bytes. simplified() turns line
  // ends within the input into spaces and keeps the message on one line.
  LogError(QString::number(static_cast<I64>(NumBytes) - NumWritten) + QStringLiteral(" trailing bytes of \"") +
           QString::fromLatin1(Input).simplified() + QStringLiteral("\" could not be written to target's ZYM buffer"));
}

// The pending colour is a style sheet of the two widgets: a palette of their own would be
// replaced by the one they had before, each time a style sheet around them changes (the
// dock's highlight does, as the input line takes the focus). Without it they paint the
// palette's Base colour.
void CTerminalWindow::SetInputPending(bool IsPending) {
  const QString sSheet =
      IsPending ? QStringLiteral("background-color: %1").arg(kInputRequestColor.name()) : QString();
  m_pInput->setStyleSheet(sSheet);
  m_pArrowLabel->setStyleSheet(sSheet);
}

void CTerminalWindow::WaitForInput() {
  // A closed window is opened by command, while one that is open but not visible has its dock
  // raised, so the user sees where input is expected.
  if (!IsOpen()) {
    ACTION_Perform(kCmdWindowShow, GetName());
  } else if (!IsVisible() && GetDock()) {
    GetDock()->raise();
  }
  m_IsInputRequested = true;
  SetInputPending(true);
  m_pInput->setFocus();
}

void CTerminalWindow::EndInputRequest() {
  // Only resets the window's side; answering the semihosting operation is up to the caller.
  m_IsInputRequested = false;
  SetInputPending(false);
}

void CTerminalWindow::CancelInputRequest() {
  // Several events may ask for a cancel, so a call without a waiting request has to do nothing.
  if (!m_IsInputRequested) return;
  // The window leaves the waiting state in any case, even if no semihosting operation is there to
  // be completed.
  EndInputRequest();
  if (!CSemiHost::Exists()) return;
  CSemiHost* pHost = CSemiHost::GetInstance();
  const int Op = pHost->GetCurrentOperation();
  if (Op == 6 || Op == 7) {
    CConsoleWindow::PostColoredText(QStringLiteral("Semihosting input request canceled"),
                                    GUI_GetTextColor(true), false);
    // The operation is completed rather than dropped: operation 6 gets the result 0, operation 7
    // all ones.
    pHost->CompleteOperation(Op, Op == 6 ? 0 : ~0ull);
  }
}

void CTerminalWindow::CancelOperation() {
  // A waiting request goes before a selection, so with both present the first Escape cancels the
  // request and the selection remains.
  if (m_IsInputRequested) {
    CancelInputRequest();
    return;
  }
  QTextCursor Cursor = m_pView->textCursor();
  // Moving the cursor without keeping its anchor drops the selection.
  Cursor.movePosition(QTextCursor::StartOfBlock);
  m_pView->setTextCursor(Cursor);
}

// ---------------------------------------------------------------------------
// Semihosting

void CTerminalWindow::ConfigSemihosting(const QString& sConfig) {
  CSemiHost::GetInstance();
  // The order matters: the text is parsed into the settings, these are checked, and only then is
  // semihosting set up from them.
  SemihostParseConfig(sConfig);
  SemihostCheckConfig();
  RestartSemihosting();
}

void CTerminalWindow::RestartSemihosting() {
  if (!CORE_IsInitialized()) return;
  // The earlier halt breakpoint goes before SemihostInit sets things up afresh. Before the core
  // layer is initialized neither is done; OnDeviceConnectDone makes up for it.
  CSemiHost::GetInstance()->ClearHaltBreakpoint();
  if (CORE_IsInitialized()) SemihostInit();
}

void CTerminalWindow::OnActionOpenSHSettingsDialogTriggered() {
  if (CSemihostSettingsDialog* pDialog = CSemiHost::GetInstance()->GetSettingsDialog()) pDialog->exec();
}

// ---------------------------------------------------------------------------
// Actions

void CTerminalWindow::UpdateActions() {
  // The check marks are derived from the system variables, never the other way round, so this can
  // be called after any change.
  m_pActionEnableSWO->setChecked(Var(VAR_TRACE_SOURCE) == kTraceSourceSWO);
  m_pActionEnableZYM->setChecked(Var(VAR_ZYM_ENABLED) != 0);
  m_pActionClearOnReset->setChecked(Var(PREF_TERMINAL_CLEAR_ON_RESET) != 0);
  m_pActionZeroTermInput->setChecked(Var(PREF_TERMINAL_ZERO_TERM_INPUT) != 0);
  m_pActionEchoInput->setChecked(Var(PREF_TERMINAL_ECHO_INPUT) != 0);
  for (QAction* pAction : {m_pActionEnableSWO, m_pActionEnableZYM, m_pActionClearOnReset, m_pActionZeroTermInput,
                           m_pActionEchoInput, m_pActionOpenSHSettings}) {
    pAction->setEnabled(true);
    pAction->setVisible(true);
  }
}

void CTerminalWindow::OnActionEnableSWOTriggered() {
  ACTION_Perform(kCmdSetTraceSource,
                 m_pActionEnableSWO->isChecked() ? QStringLiteral("TRACE_SOURCE_SWO") : QStringLiteral("TRACE_SOURCE_NONE"));
  // Reads the variable back: if the command did not change the trace source, the check mark
  // returns to its former state.
  UpdateActions();
}

void CTerminalWindow::OnActionEnableZYMTriggered() {
  ACTION_Perform(kCmdSetZYM, m_pActionEnableZYM->isChecked() ? 1 : 0);
  UpdateActions();
}

void CTerminalWindow::OnActionClearOnResetTriggered() {
  ACTION_Perform(kCmdEditPreference, static_cast<int>(PREF_TERMINAL_CLEAR_ON_RESET),
                 m_pActionClearOnReset->isChecked() ? 1 : 0);
}

void CTerminalWindow::OnActionEchoInputTriggered() {
  ACTION_Perform(kCmdEditPreference, static_cast<int>(PREF_TERMINAL_ECHO_INPUT), m_pActionEchoInput->isChecked() ? 1 : 0);
}

void CTerminalWindow::OnActionZeroTermInputTriggered() {
  ACTION_Perform(kCmdEditPreference, static_cast<int>(PREF_TERMINAL_ZERO_TERM_INPUT),
                 m_pActionZeroTermInput->isChecked() ? 1 : 0);
}

void CTerminalWindow::OnEndOfLineMenuActionTriggered(QAction* pAction) {
  // The data of the menu entry is its index in kEolTexts.
  ACTION_Perform(kCmdEditPreference, static_cast<int>(PREF_TERMINAL_EOL_FORMAT), pAction->data().toInt());
}

// Only reacts to a preference; the value is not stored here.
void CTerminalWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
    case PREF_RESET_DIALOG_DNSA:
      // Only a reset that is asked for: the preferences are also handed round unchanged.
      if (m_IsGuiInitialized && Value != 0) {
        if (CSemihostSettingsDialog* pDialog = CSemiHost::GetInstance()->GetSettingsDialog()) {
          for (QComboBox* pBox : {pDialog->comboBoxAllowFileRead, pDialog->comboBoxAllowFileWrite,
                                  pDialog->comboBoxAllowFileRename, pDialog->comboBoxAllowFileRemove}) {
            // Puts the four file permissions back to their first entry. The trap kinds and the
            // numbers of the dialog are left as they are.
            pBox->setCurrentIndex(0);
          }
          pDialog->ApplySettings();
          // Kept in the open project; without one there is nothing to save into.
          if (PROJECT_HasScriptText()) SemihostKeepInProject();
        }
      }
      break;
    case PREF_TERMINAL_CLEAR_ON_RESET: UpdateActions(); break;
    case PREF_TERMINAL_NO_CONTROL_CHARS:
      LogInfo(Value != 0 ? QStringLiteral("Disabled output of control characters")
                         : QStringLiteral("Enabled output of control characters"));
      UpdateActions();
      break;
    default: break;
  }
}

// The position is in window coordinates. A menu opened by keyboard appears at the text cursor of
// the focused widget, since the event has no useful mouse position then.
QPoint CTerminalWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (pEvent && pEvent->reason() == QContextMenuEvent::Mouse) return mapFromGlobal(pEvent->globalPos());
  if (m_pView->hasFocus()) return m_pView->cursorRect().bottomRight() + m_pView->pos();
  if (m_pInput->hasFocus()) {
    // The width of the text left of the cursor gives the x position within the line; the offsets
    // of the line in its frame and of the frame are added below.
    const int x = m_pInput->fontMetrics().horizontalAdvance(m_pInput->text().left(m_pInput->cursorPosition()));
    return QPoint(x, m_pInput->height()) + m_pInput->pos() + m_pInputFrame->pos();
  }
  return QPoint(0, 0);
}

void CTerminalWindow::OnContextMenuRequested(QPoint WindowPos) {
  QMenu Menu(this);
  QMenu* pStandard = m_pView->createStandardContextMenu();
  // Of Qt's standard menu only copy, select all and the separators are taken over, told apart by
  // their object names.
  for (QAction* pAction : pStandard->actions()) {
    if (pAction->isSeparator() || pAction->objectName() == QLatin1String("edit-copy") ||
        pAction->objectName() == QLatin1String("select-all")) {
      Menu.addAction(pAction);
    }
  }
  if (QAction* pClear = GetActionClear()) Menu.addAction(pClear);
  Menu.addAction(m_pActionClearOnReset);
  Menu.addSeparator();
  Menu.addAction(m_pActionEnableZYM);
  Menu.addAction(m_pActionEnableSWO);
  Menu.addSeparator();
  Menu.addAction(m_pActionZeroTermInput);
  Menu.addAction(m_pActionEchoInput);
  QMenu* pEol = Menu.addMenu(QStringLiteral("End Of &Line Input"));
  // An action group is exclusive by default, so one line end is marked at a time.
  auto* pGroup = new QActionGroup(pEol);
  for (int i = 0; i < 4; ++i) {
    QAction* pAction = pEol->addAction(QString::fromLatin1(kEolTexts[i]));
    pAction->setCheckable(true);
    pAction->setChecked(Var(PREF_TERMINAL_EOL_FORMAT) == static_cast<U64>(i));
    pAction->setData(i);
    pGroup->addAction(pAction);
  }
  connect(pEol, &QMenu::triggered, this, &CTerminalWindow::OnEndOfLineMenuActionTriggered);
  Menu.addSeparator();
  Menu.addAction(m_pActionOpenSHSettings);
  MENU_SetCheckIcons(&Menu);
  MENU_SetCheckIcons(pEol);
  Menu.exec(mapToGlobal(WindowPos));
  // The copied entries still belong to the standard menu, so it has to live until exec has
  // returned.
  delete pStandard;
}

// ---------------------------------------------------------------------------
// SWO and ZYM

void CTerminalWindow::SetCaptureSWO(bool Enabled) {
  // Logged on a real change only, as this may be called with the state already in force.
  if (Enabled != m_IsCapturingSWO) LogInfo(Enabled ? QStringLiteral("SWO active") : QStringLiteral("SWO inactive"));
  m_IsCapturingSWO = Enabled;
  if (Enabled) {
    SetVar(VAR_TRACE_SOURCE, kTraceSourceSWO);
    CDevice::GetInstance()->StopSimpleInstTraceAsync();
  } else if (Var(VAR_TRACE_SOURCE) == kTraceSourceSWO) {
    SetVar(VAR_TRACE_SOURCE, 0);
  }
  ApplySWO();
  UpdateActions();
}

void CTerminalWindow::ApplySWO() {
  // Without a connection the wish stays in m_IsCapturingSWO and is applied after an attach.
  if (!CDevice::GetInstance()->IsConnected()) return;
  if (m_IsCapturingSWO) {
    StartSWOOnDemand();
  } else {
    StopSWO();
  }
}

void CTerminalWindow::StartSWOOnDemand() {
  if (CDevice::GetInstance()->IsConnected()) {
    // An automatic CPU speed is measured once; the measured speed then starts SWO.
    if (CDevice::GetInstance()->IsHaltedPublished() && Var(VAR_TRACE_SOURCE) == kTraceSourceSWO && Var(VAR_SWO_CPU_SPEED) == 0 &&
        CDevice::GetInstance()->GetMeasuredCoreHz() == 0) {
      // Nothing is started yet. When the measurement is done, OnDeviceMeasureCoreSpeedDone calls
      // RestartSWO, which comes back here with a known speed and takes the other branch.
      CDevice::GetInstance()->MeasureCoreSpeedAsync();
    } else if (m_IsCapturingSWO) {
      StartSWO();
    }
  }
  UpdateActions();
}

void CTerminalWindow::StartSWO() {
  // No capture is started for a closed window, which would not poll the data either.
  if (!IsOpen()) return;
  CDevice::GetInstance()->StartSWOTraceAsync(static_cast<U32>(Var(VAR_SWO_CPU_SPEED)), static_cast<U32>(Var(VAR_SWO_SPEED)));
}

void CTerminalWindow::StopSWO() {
  if (!CDevice::GetInstance()->IsConnected() || !CDevice::GetInstance()->GetCapability(DEVICE_CAP_SWO)) return;
  DEVICE_JOB Job = DEVICE_MakeJob(JT_STOP_SWO_TRACE);
  Job.aParam[0] = 0xFFFFFFFFull;
  CDevice::GetInstance()->PostJob(&Job);
}

void CTerminalWindow::RestartSWO() {
  if (!CDevice::GetInstance()->IsConnected()) return;
  // Stops even if capture is off, so a trace left running does not go on.
  StopSWO();
  if (m_IsCapturingSWO) StartSWOOnDemand();
}

void CTerminalWindow::OnDeviceStartSWOTraceFailed(U32, U32, U32) {
  LogError(QStringLiteral("failed to activate SWO data capture: ") +
           QString::fromLatin1(CDevice::GetInstance()->GetErrorMsg(DEVICE_ERR_SWO)));
  if (m_IsCapturingSWO) LogInfo(QStringLiteral("SWO inactive"));
  // Cleared before ApplySWO, which then stops the trace; with the flag still set it would start
  // again and could fail in a loop.
  m_IsCapturingSWO = false;
  if (Var(VAR_TRACE_SOURCE) == kTraceSourceSWO) SetVar(VAR_TRACE_SOURCE, 0);
  ApplySWO();
  UpdateActions();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedDone(int) { RestartSWO(); }

void CTerminalWindow::OnDeviceMeasureCoreSpeedFailed() {
  LogError(QString::fromLatin1(CDevice::GetInstance()->GetErrorMsg(DEVICE_ERR_SWO)));
}

void CTerminalWindow::SetCaptureZYM(bool Enabled) {
  // Missing background access is only reported; capture is switched on all the same.
  if (Enabled && !HasBMA()) {
    LogInfo(QStringLiteral("ZYM has been activated, however the hardware does not support background memory access "
                           "or BMA emulation is not permitted (see system variable VAR_ALLOW_BMA_EMULATION)"));
  }
  if (Enabled != m_IsCapturingZYM) LogInfo(Enabled ? QStringLiteral("ZYM active") : QStringLiteral("ZYM inactive"));
  m_IsCapturingZYM = Enabled;
  SetVar(VAR_ZYM_ENABLED, Enabled ? 1 : 0);
  ApplyZYM();
  UpdateActions();
}

void CTerminalWindow::ApplyZYM() {
  if (!CDevice::GetInstance()->IsConnected()) return;
  if (m_IsCapturingZYM) {
    StartZYM();
  } else {
    StopZYM();
  }
}

void CTerminalWindow::StartZYM() {
  // The address has to be set before the start job is posted. It is looked up at each start,
  // because another program may hold the block elsewhere; without the symbol all ones are passed.
  CDevice::GetInstance()->SetConfigParamAsync(DCP_ZYM_CTRL_BLOCK_ADDR, static_cast<I64>(ZYMControlBlockAddr()));
  CDevice::GetInstance()->PostSimpleJob(JT_START_ZYM);
}

void CTerminalWindow::StopZYM() {
  if (CDevice::GetInstance()->IsConnected()) CDevice::GetInstance()->PostSimpleJob(JT_STOP_ZYM);
}

void CTerminalWindow::RestartZYM() {
  if (!CDevice::GetInstance()->IsConnected()) return;
  StopZYM();
  if (m_IsCapturingZYM) StartZYM();
}

void CTerminalWindow::OnDeviceStartZYMFailed() {
  LogError(MsgText(kMsgZYMFailed));
  if (m_IsCapturingZYM) LogInfo(QStringLiteral("ZYM inactive"));
  // Cleared before ApplyZYM, so that it stops ZYM instead of trying the failed start again.
  m_IsCapturingZYM = false;
  SetVar(VAR_ZYM_ENABLED, 0);
  ApplyZYM();
  UpdateActions();
}

void CTerminalWindow::OnProgramFileOpened(const QString& sFilePath) {
  // The automatic choice below holds only while VAR_ZYM_ENABLED has not been changed; a set value
  // is respected.
  if (sFilePath.isEmpty() || SYSVAR_IsChanged(&SysVarTable[VAR_ZYM_ENABLED])) return;
  const bool Found = ZYMControlBlockAddr() != ~0ull;
  // ZYM is already on with a control block, or off without one.
  if (Found == (Var(VAR_ZYM_ENABLED) != 0)) return;
  if (!Found) {
    SetCaptureZYM(false);
  } else if (CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) == 1) {
    SetCaptureZYM(true);
  } else {
    LogInfo(MsgText(kMsgZYMWithoutBMA));
  }
}

// ---------------------------------------------------------------------------
// Polling

void CTerminalWindow::StartUpdateTimer() {
  // A running timer is left alone; starting it again would put off the pending tick.
  if (!m_pUpdateTimer->isActive()) m_pUpdateTimer->start();
}

void CTerminalWindow::OnUpdateTimerTimeout() {
  const bool Halted = CDevice::GetInstance()->IsHaltedPublished();
  bool Again = true;
  if (Halted) {
    // A running target is polled without end, a halted one until five ticks in a row brought
    // nothing. After a halt the count of 1 set by OnDeviceHaltDone makes the first tick busy; if
    // the reads stay empty, the next five count up to 5 and the sixth tick stops polling.
    if (m_LastSWOReadCnt > 0 || m_LastZYMReadCnt > 0) {
      s_IdleTicks = 0;
    } else if (++s_IdleTicks >= kIdleTicks) {
      s_IdleTicks = 0;
      Again = false;
    }
  }
  if (!Again) return;
  // Started again before the checks below, so a window that is closed for the moment resumes
  // reading once it is opened.
  m_pUpdateTimer->start();
  // Reset for the reads posted below, whose done handlers fill in the new counts.
  m_LastSWOReadCnt = 0;
  m_LastZYMReadCnt = 0;
  if (!IsOpen() || !CDevice::GetInstance()->IsConnected()) return;
  if (m_pActionEnableSWO->isChecked() && CDevice::GetInstance()->GetCapability(DEVICE_CAP_SWO)) CDevice::GetInstance()->ReadSWOTraceAsync();
  if (m_pActionEnableZYM->isChecked()) CDevice::GetInstance()->ReadZYMAsync();
}

bool CTerminalWindow::IsStaleData() const {
  // After a reset with clearing on, a target still halted at the reset address has printed nothing
  // new. What arrives then stems from before the reset and would fill the cleared window again.
  return m_pActionClearOnReset->isChecked() && CDevice::GetInstance()->IsHaltedPublished() && CDevice::GetInstance()->GetPC() == m_ResetPC;
}

void CTerminalWindow::OnDeviceReadSWOTraceDone(U32, U32 NumBytes, I32 NumRead, U8* paData) {
  // A negative count, as of a failed read, becomes 0, and a count above the buffer size is cut to
  // it.
  const U32 n = std::min<U32>(NumBytes, NumRead > 0 ? static_cast<U32>(NumRead) : 0);
  if (IsStaleData()) return;
  // The count is needed only to end polling after a halt, so it is not kept while the target runs.
  if (CDevice::GetInstance()->IsHaltedPublished()) m_LastSWOReadCnt = static_cast<I32>(n);
  if (n > 0 && paData) {
    AddText(QString::fromLatin1(reinterpret_cast<const char*>(paData), static_cast<int>(n)), QColor());
  }
}

void CTerminalWindow::OnDeviceReadZYMDone(U32, U32 NumBytes, I32 NumRead, U8* paData) {
  const U32 n = std::min<U32>(NumBytes, NumRead > 0 ? static_cast<U32>(NumRead) : 0);
  if (CDevice::GetInstance()->IsHaltedPublished()) m_LastZYMReadCnt = static_cast<I32>(n);
  if (IsStaleData()) return;
  // ZYM data is cut at its first zero byte, unlike the SWO data above.
  if (n > 0 && paData) AddText(QString::fromLatin1(UpToZero(paData, n)), QColor());
}

// ---------------------------------------------------------------------------
// Session

void CTerminalWindow::MarkReset() {
  if (m_pActionClearOnReset->isChecked()) {
    Clear();
  } else {
    AddText(QString::fromLatin1(kResetSeparator), QColor());
  }
}

void CTerminalWindow::OnDeviceJobPosted(U32 Type) {
  // Cancelled as soon as the reset is posted, since the program that asked for the input will not
  // be there to receive it.
  if (Type == JT_RESET) CancelInputRequest();
}

void CTerminalWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  CWindow::OnDeviceConnectDone(Mode);
  if (CORE_IsInitialized()) SemihostInit();
  if (Mode == CM_ATTACH) {
    ApplyZYM();
    ApplySWO();
    // Attaching to a running target brings no resume of its own here, so the handler is called
    // directly to start polling.
    OnDeviceResumeDone(GO_USER);
  } else if (Mode == CM_ATTACH_HALT) {
    ApplySWO();
    ApplyZYM();
  }
  if (m_pActionClearOnReset->isChecked()) Clear();
}

void CTerminalWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  // The capture flags are not touched here, so the next attach can apply them again.
  m_pUpdateTimer->stop();
  if (CORE_IsInitialized() && CSemiHost::Exists()) CSemiHost::GetInstance()->ClearHaltBreakpoint();
  StopZYM();
  StopSWO();
  UpdateActions();
}

void CTerminalWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  CWindow::OnDeviceResumeDone(Mode);
  // Not a real count: it makes the next tick of a halted target count as busy, so a halt soon
  // after the resume still gets its last output read.
  m_LastSWOReadCnt = 1;
  m_pUpdateTimer->start();
}

void CTerminalWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  CWindow::OnDeviceHaltDone(PC, Reason);
  // The core speed can be measured only while halted, so a halt is the chance to catch up on it
  // for a capture that is on.
  if (CDevice::GetInstance()->IsSessionStarted() && CDevice::GetInstance()->GetMeasuredCoreHz() == 0 && m_IsCapturingSWO) StartSWOOnDemand();
  m_LastSWOReadCnt = 1;
  StartUpdateTimer();
}

void CTerminalWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  CWindow::OnDeviceResetDone(PC, Mode);
  // Remembered for IsStaleData, and before MarkReset, so that late data is recognized once the
  // window is cleared.
  m_ResetPC = PC;
  // With clearing off, a reset that does not stay halted is not marked here;
  // OnDeviceRunToSymbolDone writes the separator when the run to the symbol ends.
  if (m_pActionClearOnReset->isChecked() || Mode == RM_RESET_HALT) MarkReset();
}

void CTerminalWindow::OnDeviceRunToSymbolDone(U64 PC) {
  // The target now stands at the symbol, so this address replaces the one from the reset for
  // IsStaleData.
  m_ResetPC = PC;
  if (m_IsCapturingSWO) StartSWOOnDemand();
  MarkReset();
}

void CTerminalWindow::OnDeviceStepped(U64 PC) {
  // A step can produce output too; the count of 1 keeps the halted target polled for a few ticks
  // more.
  m_LastSWOReadCnt = 1;
  StartUpdateTimer();
  CWindow::OnDeviceStepped(PC);
}

// Semihosting may rely on a halt breakpoint of its own, so it is set up again after all
// breakpoints were cleared.
void CTerminalWindow::OnDeviceClearAllBPsDone() { RestartSemihosting(); }

// Done while the connection still stands, so that the waiting operation can still be completed.
void CTerminalWindow::OnDeviceAboutToDisconnect() { CancelInputRequest(); }

void CTerminalWindow::OnProjectFileOpened(const QString&) {
  // An empty configuration text is parsed first, before anything of the new project is applied.
  ConfigSemihosting(QString());
  UpdateActions();
}

void CTerminalWindow::OnSessionFileLoaded() {
  RestartSemihosting();
  ApplySWO();
  ApplyZYM();
}

void CTerminalWindow::OnProgramFileAboutToDownload(const QString&) {
  // Captures and the halt breakpoint are taken down before the program memory changes;
  // OnProgramFileDownloaded brings them back.
  StopZYM();
  if (CORE_IsInitialized() && CSemiHost::Exists()) CSemiHost::GetInstance()->ClearHaltBreakpoint();
  StopSWO();
}

void CTerminalWindow::OnProgramFileDownloaded(const QString&) {
  if (CDevice::GetInstance()->IsConnected()) {
    StopZYM();
    // Starting again looks the control block up anew, as the downloaded program may have it at
    // another address.
    if (m_IsCapturingZYM) StartZYM();
  }
  RestartSemihosting();
  if (CDevice::GetInstance()->IsSessionStarted()) RestartSWO();
}

// From here on SetPreference carries out a reset of the dialog; a value handed round during
// start-up has no such effect.
void CTerminalWindow::OnGuiInitComplete() { m_IsGuiInitialized = true; }

#include "moc_TerminalWindow.cpp"
