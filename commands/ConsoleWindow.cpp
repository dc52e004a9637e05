/*
 * Shows posted messages with their times, copies them to a log file and runs typed commands.
 * Posters of any thread fill slots of a fixed ring; a single-shot timer on the GUI thread then
 * moves them in batches into the log view, the timestamp column and the file. Typed lines are
 * parsed, checked and triggered through the action registry, and signals sent before and after a
 * run lead to the echo, error lines and clearing of arguments. The constructor publishes the
 * window to other threads last, and the destructor withdraws it first.
 */
#include "commands/ConsoleWindow.h"

#include "base/FilesAndPaths.h"
#include "base/GuiThread.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandTable.h"
#include "commands/CommandText.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>

namespace {

constexpr int ID_HELP_COMMANDS = 73;
constexpr int MSG_TYPE_HELP = 174;
constexpr int LOG_SLOT_CONSOLE = 1;
// Longest text in bytes that one entry writes to the log file; the line feed is added after the
// cut.
constexpr int MAX_LOG_LINE = 999;
// Marks the text of an entry posted as mono-spaced.
constexpr int MONO_ENTRY_PROPERTY = QTextFormat::UserProperty + 1;

// The ring's entries are plain data, so that the ring lies in the zero-filled static data
// without a constructor writing it: its megabyte becomes resident only as far as messages
// fill it. InUse is read and written as an atomic (InUseOf).
struct CONSOLE_ENTRY {
  // 1 from the moment a poster has filled the entry until ShowEntry has copied it out. The other
  // fields belong to the poster before that and to the GUI thread during it.
  U8 InUse;
  U8 IsMono;
  U32 Color;
  // Number of lines in acText, so that the timestamp column can repeat the stamp for each of them.
  I32 LineCount;
  char acText[CConsoleWindow::MAX_TEXT_LEN + 1];
  // Microseconds since the console's clock was started, taken when the text was posted rather than
  // when it is shown.
  I64 Timestamp;
};

// WriteIndex moves under the lock because several threads may post. ReadIndex belongs to the GUI
// thread, which is the sole reader. The ring is empty when the entry at ReadIndex is free and full
// when the one at WriteIndex is still in use.
struct CONSOLE_RING {
  QMutex Lock;  // serialises the claim of a slot by concurrent posters
  CONSOLE_ENTRY aEntries[CConsoleWindow::RING_SIZE]{};
  int WriteIndex = 0;
  int ReadIndex = 0;
};

CONSOLE_RING& Ring() {
  // constinit makes the compiler reject a member that would need a constructor at run time, which
  // would defeat the zero-filled storage.
  constinit static CONSOLE_RING s_Ring;
  return s_Ring;
}

std::atomic_ref<U8> InUseOf(CONSOLE_ENTRY& E) { return std::atomic_ref<U8>(E.InUse); }

// An entry that no message has used still reads as zeros and is left as it is, untouched.
bool IsUnused(CONSOLE_ENTRY& E) {
  return InUseOf(E).load() == 0 && E.IsMono == 0 && E.Color == 0 && E.LineCount == 0 && E.acText[0] == 0 &&
         E.Timestamp == 0;
}

void ZeroRing() {
  CONSOLE_RING& R = Ring();
  // Keeps posters from claiming a slot while entries and both indexes are reset together.
  QMutexLocker Guard(&R.Lock);
  for (CONSOLE_ENTRY& E : R.aEntries) {
    if (IsUnused(E)) continue;
    InUseOf(E).store(0);
    E.IsMono = 0;
    E.Color = 0;
    E.LineCount = 0;
    E.acText[0] = 0;
    E.Timestamp = 0;
  }
  R.WriteIndex = 0;
  R.ReadIndex = 0;
}

QPointer<CConsoleWindow>& Instance() {
  // The guarded pointer turns null when the window is deleted, so no caller of GetInstance
  // receives a dangling pointer.
  static QPointer<CConsoleWindow> s_p;
  return s_p;
}
// An atomic copy of the state, so that Exists can answer on any thread without taking the lock.
std::atomic<bool> g_Exists{false};

// The console as other threads see it: set once the console is made and cleared before
// it is torn down, both under the lock, so that a post from another thread never reaches
// a console the GUI thread is deleting.
struct CONSOLE_SHARE {
  QMutex Lock;
  CConsoleWindow* pConsole = nullptr;
};
CONSOLE_SHARE& Shared() {
  static CONSOLE_SHARE s_Share;
  return s_Share;
}

QElapsedTimer& Clock() {
  static QElapsedTimer s_Clock;
  return s_Clock;
}

CONSOLE_APPEARANCE& Appearance() {
  static CONSOLE_APPEARANCE s_Appearance;
  return s_Appearance;
}

struct LOG_LIMITS {
  qint64 MaxSize = FILE_LOG_MAX_SIZE;
  qint64 KeepSize = FILE_LOG_KEEP_SIZE;
};
LOG_LIMITS& LogLimits() {
  static LOG_LIMITS s_Limits;
  return s_Limits;
}

QColor DefaultRoleColor(int Role) {
  switch (Role) {
    case CONSOLE_COLOR_WARNING: return QColor(0xC0, 0x60, 0x00);
    case CONSOLE_COLOR_ERROR: return QColor(0xD0, 0x00, 0x00);
    case CONSOLE_COLOR_SCRIPT: return QColor(0x00, 0x40, 0xC0);
    case CONSOLE_COLOR_TRILO: return QColor(0x00, 0x80, 0x40);
    // Transparent stands for "no colour of its own"; TextColorOf replaces it with the palette's
    // text colour.
    default: return QColor(Qt::transparent);
  }
}

QColor TextColorOf(const QColor& Color) {
  return (!Color.isValid() || Color == QColor(Qt::transparent)) ? QApplication::palette().color(QPalette::Text)
                                                                 : Color;
}

QStringList HistoryGroups() { return {QStringLiteral("AppData"), QStringLiteral("ConsoleWindow")}; }

}  // namespace

CConsoleWindow* CConsoleWindow::GetInstance(QWidget* pParent) {
  if (Instance().isNull()) {
    // The parent counts in the call that creates the window; later calls ignore it.
    Instance() = new CConsoleWindow(pParent);
  }
  return Instance();
}

bool CConsoleWindow::Exists() { return g_Exists.load(); }
void CConsoleWindow::SetAppearance(const CONSOLE_APPEARANCE& NewAppearance) { Appearance() = NewAppearance; }

void CConsoleWindow::SetLogFileLimits(qint64 MaxSize, qint64 KeepSize) { LogLimits() = {MaxSize, KeepSize}; }

// The order matters. The form must exist before its actions are linked and its signals connected,
// and the timer before the first Update. The history, colours and timestamp column follow, and the
// window is handed to the log and to other threads once it can take posts.
CConsoleWindow::CConsoleWindow(QWidget* pParent) : QMainWindow(pParent) {
  setObjectName(QStringLiteral("ConsoleWindow"));
  setWindowTitle(QStringLiteral("ConsoleWindow"));
  resize(504, 191);
  BuildForm();
  ACTION_LinkWidgetActions(this);
  m_pUpdateTimer = new QTimer(this);
  m_pUpdateTimer->setSingleShot(true);
  m_pUpdateTimer->setInterval(UPDATE_DELAY_MS);
  m_pEditor->setFont(ConsoleFont());
  m_pTimestamps->setFont(ConsoleFont());
  ConnectSignals();
  ZeroRing();
  for (int Role = CONSOLE_COLOR_INFO; Role <= CONSOLE_COLOR_TRILO; Role++) {
    // Colours are stored in role order, so readers index the list with Role - CONSOLE_COLOR_INFO.
    m_aColors << (Appearance().pfColor ? Appearance().pfColor(Role) : DefaultRoleColor(Role));
  }
  // The console runs commands of its own, such as the one behind List Commands, and listens to
  // itself so that they are echoed like those of other windows.
  AddCommandListener(this);
  Clock().start();
  LoadHistory();
  SetSidebarVisible(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_TIMESTAMPS_CONSOLE]) != 0);
  ACTION_SetDisabledCommandPrinter([this](const QString& sName) { PrintCommandDisabled(sName); });
  LOG_SetConsole(this);
  // Publishing comes last because a post from another thread calls Update, which needs the
  // finished timer.
  QMutexLocker Guard(&Shared().Lock);
  Shared().pConsole = this;
  g_Exists.store(true);
}

CConsoleWindow::~CConsoleWindow() {
  {
    // Waits for a post that is using the console at this moment. Once the pointer is null, posts
    // from other threads are dropped.
    QMutexLocker Guard(&Shared().Lock);
    Shared().pConsole = nullptr;
    g_Exists.store(false);
  }
  LOG_SetConsole(nullptr);
  // The registered function holds a pointer to this window, so it has to go before the window
  // does.
  ACTION_SetDisabledCommandPrinter(nullptr);
  SaveHistory();
  // The update timer is stopped at the main window's close, so the last posted lines
  // still wait in the ring: they reach the log file before it closes.
  ShowPostedLines();
  // Must follow ShowPostedLines, which still writes to the file.
  FILE_CloseLogFile(LOG_SLOT_CONSOLE);
}

void CConsoleWindow::BuildForm() {
  m_pActionHelp = new QAction(QStringLiteral("&List Commands"), this);
  m_pActionHelp->setObjectName(QStringLiteral("actionConsoleHelp"));
  m_pActionHelp->setIcon(QIcon(QStringLiteral(":/Resources/Icons/quill-help.png")));
  m_pActionHelp->setToolTip(QStringLiteral("Show command help"));
  m_pActionHelp->setStatusTip(QStringLiteral("Prints the command list to the console window"));
  m_pActionSidebar = new QAction(QStringLiteral("Ti&mestamps"), this);
  m_pActionSidebar->setObjectName(QStringLiteral("actionConsoleShowSidebar"));
  m_pActionSidebar->setCheckable(true);
  m_pActionSidebar->setToolTip(QStringLiteral("Show timestamps"));
  m_pActionSidebar->setStatusTip(QStringLiteral("Show Sidebar"));
  // The window framework's clear action with that form's tips, which stay while another
  // window's clear action holds the command record.
  m_pActionClear = new QAction(QStringLiteral("Clear"), this);
  m_pActionClear->setObjectName(QStringLiteral("actionWinClear"));
  m_pActionClear->setToolTip(QStringLiteral("Clear"));
  m_pActionClear->setStatusTip(QStringLiteral("Clear"));
  m_pActionClear->setShortcut(QKeySequence(QStringLiteral("Alt+Del")));
  // Limits Alt+Del to the times when the focus is inside the console, so other windows can use the
  // same key for their own clear action.
  m_pActionClear->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addActions({m_pActionClear, m_pActionHelp, m_pActionSidebar});

  auto* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  auto* pLayout = new QVBoxLayout(pCentral);
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);

  auto* pEditors = new QFrame(pCentral);
  pEditors->setObjectName(QStringLiteral("frameEditors"));
  pEditors->setFrameShape(QFrame::NoFrame);
  auto* pEditorsLayout = new QHBoxLayout(pEditors);
  pEditorsLayout->setSpacing(0);
  pEditorsLayout->setContentsMargins(0, 0, 0, 0);
  m_pTimestamps = new QPlainTextEdit(pEditors);
  m_pTimestamps->setObjectName(QStringLiteral("textEditorTS"));
  m_pTimestamps->setFrameShape(QFrame::NoFrame);
  m_pTimestamps->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar is hidden but still carries the scroll position; ConnectSignals ties it to that of the
  // log view.
  m_pTimestamps->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pTimestamps->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pTimestamps->setTextInteractionFlags(Qt::NoTextInteraction);
  m_pTimestamps->setUndoRedoEnabled(false);
  // The same limit as in the log view. Both documents then drop their oldest lines together, and
  // each stamp stays beside its text.
  m_pTimestamps->setMaximumBlockCount(MAX_LINES);
  m_pTimestamps->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pLineTS = new QFrame(pEditors);
  m_pLineTS->setObjectName(QStringLiteral("lineTS"));
  m_pLineTS->setFrameShape(QFrame::VLine);
  m_pEditor = new QPlainTextEdit(pEditors);
  m_pEditor->setObjectName(QStringLiteral("textEditor"));
  m_pEditor->setReadOnly(true);
  m_pEditor->setFrameShape(QFrame::NoFrame);
  m_pEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pEditor->setUndoRedoEnabled(false);
  m_pEditor->setMaximumBlockCount(MAX_LINES);
  m_pEditor->viewport()->setCursor(Qt::IBeamCursor);
  m_pEditor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_pEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  pEditorsLayout->addWidget(m_pTimestamps);
  pEditorsLayout->addWidget(m_pLineTS);
  pEditorsLayout->addWidget(m_pEditor);

  m_pScrollFrame = new QFrame(pCentral);
  m_pScrollFrame->setObjectName(QStringLiteral("frameScrollbar"));
  auto* pScrollLayout = new QHBoxLayout(m_pScrollFrame);
  pScrollLayout->setSpacing(0);
  pScrollLayout->setContentsMargins(0, 0, 0, 0);
  // The log view's own horizontal bar is moved into a frame below both columns, so it spans the
  // timestamps as well. UpdateScrollFrame decides when that frame is visible.
  QScrollBar* pHorizontal = m_pEditor->horizontalScrollBar();
  m_pEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pScrollLayout->insertWidget(0, pHorizontal);
  m_pCorner = new QWidget(m_pScrollFrame);
  m_pCorner->setObjectName(QStringLiteral("cornerWidget"));
  m_pCorner->setAutoFillBackground(true);
  m_pCorner->setBackgroundRole(QPalette::Window);
  pScrollLayout->addWidget(m_pCorner);
  m_pScrollFrame->setAutoFillBackground(true);
  m_pScrollFrame->setBackgroundRole(QPalette::Light);
  m_pScrollFrame->hide();

  m_pInputFrame = new QFrame(pCentral);
  m_pInputFrame->setObjectName(QStringLiteral("frameLineEdit"));
  m_pInputFrame->setFrameShape(QFrame::StyledPanel);
  m_pInputFrame->setFrameShadow(QFrame::Sunken);
  m_pInputFrame->setAutoFillBackground(true);
  m_pInputFrame->setBackgroundRole(QPalette::Base);
  auto* pInputLayout = new QHBoxLayout(m_pInputFrame);
  pInputLayout->setContentsMargins(2, 0, 0, 0);
  auto* pArrow = new QLabel(m_pInputFrame);
  pArrow->setObjectName(QStringLiteral("labelArrow"));
  pArrow->setPixmap(QPixmap(QStringLiteral(":/Resources/Icons/control-000-small.png")));
  pArrow->setMinimumWidth(12);
  pArrow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_pInput = new QLineEdit(m_pInputFrame);
  m_pInput->setObjectName(QStringLiteral("lineEdit"));
  m_pInput->setFrame(false);
  pInputLayout->addWidget(pArrow);
  pInputLayout->addWidget(m_pInput);

  pLayout->addWidget(pEditors);
  pLayout->addWidget(m_pScrollFrame);
  pLayout->addWidget(m_pInputFrame);
  setCentralWidget(pCentral);
  setTabOrder(m_pInput, m_pEditor);
  setTabOrder(m_pEditor, m_pTimestamps);
  // Giving the focus to the console window puts the cursor into the command line.
  setFocusProxy(m_pInput);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

void CConsoleWindow::ConnectSignals() {
  connect(m_pUpdateTimer, &QTimer::timeout, this, &CConsoleWindow::OnUpdateTimerTimeout);
  connect(m_pActionHelp, &QAction::triggered, this, &CConsoleWindow::OnActionHelpTriggered);
  connect(m_pActionSidebar, &QAction::triggered, this, &CConsoleWindow::OnActionShowSidebarTriggered);
  connect(m_pActionClear, &QAction::triggered, this, &CConsoleWindow::Clear);
  // The two connections tie the bars in both directions. They do not call each other endlessly,
  // because setValue emits nothing when the value stays the same.
  connect(m_pEditor->verticalScrollBar(), &QScrollBar::valueChanged, m_pTimestamps->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(m_pTimestamps->verticalScrollBar(), &QScrollBar::valueChanged, m_pEditor->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(m_pTimestamps->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &CConsoleWindow::ResizeSidebarToOptWidth);
  // A request of the log view or the timestamp column reaches the window, which opens the
  // menu of the view under the position: one menu for each request.
  connect(this, &QWidget::customContextMenuRequested, this, &CConsoleWindow::OnContextMenuRequested);
  // The filter sees the keys before the line edit does; the history and the Enter key depend on
  // it.
  m_pInput->installEventFilter(this);
}

QFont CConsoleWindow::ConsoleFont() const {
  return Appearance().pfFont ? Appearance().pfFont() : QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QFont CConsoleWindow::MonoFont() {
  return Appearance().pfMonoFont ? Appearance().pfMonoFont() : QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QColor CConsoleWindow::GetRoleColor(int Role) const {
  const int i = Role - CONSOLE_COLOR_INFO;
  // A role outside the list gives an invalid colour, which TextColorOf turns into the normal text
  // colour.
  return TextColorOf(i >= 0 && i < m_aColors.size() ? m_aColors[i] : QColor());
}

// ---- Posting ----

void CConsoleWindow::PostText(const QString& sText, const QColor& Color, bool IsMonoSpaced) {
  // An empty text takes up no slot and starts no update.
  if (sText.isEmpty()) {
    return;
  }
  if (!APP_IsGuiThread()) {
    // Widgets are made on the GUI thread only; posts while there is no console (before
    // it is made, during shut-down) are dropped. The lock keeps the console alive until
    // its update is queued.
    QMutexLocker Guard(&Shared().Lock);
    if (Shared().pConsole != nullptr && AddToRing(sText, Color, IsMonoSpaced)) {
      // The call is queued because the timer may only be started on the thread it lives in, the
      // GUI thread.
      QMetaObject::invokeMethod(Shared().pConsole, "Update", Qt::QueuedConnection);
    }
    return;
  }
  // Creates the console when there is none yet, which is allowed here because this is the GUI
  // thread.
  CConsoleWindow* pConsole = GetInstance();
  if (AddToRing(sText, Color, IsMonoSpaced)) {
    pConsole->Update();
  }
}

// Copies the text into the next slot and returns false when the ring is full; that message is
// lost, and older ones are not overwritten. The slot is claimed and filled under the lock, and
// InUse is set as the last step.
bool CConsoleWindow::AddToRing(const QString& sText, const QColor& Color, bool IsMonoSpaced) {
  // The console holds Latin-1 text: the narrow blanks that group digits (U+2008 and its
  // kin) become blanks, any other character outside Latin-1 becomes "?".
  QString sShown = sText.left(MAX_TEXT_LEN);
  for (QChar& c : sShown) {
    if (c.unicode() > 0xFF && c.category() == QChar::Separator_Space) {
      c = QLatin1Char(' ');
    }
  }
  // Latin-1 needs one byte for a character, so a text cut to MAX_TEXT_LEN fits acText together
  // with its closing zero.
  const QByteArray Latin1 = sShown.toLatin1();
  CONSOLE_RING& R = Ring();
  QMutexLocker Guard(&R.Lock);
  CONSOLE_ENTRY& E = R.aEntries[R.WriteIndex];
  if (InUseOf(E).load() != 0) {
    return false;  // the ring holds RING_SIZE entries not yet shown
  }
  R.WriteIndex = (R.WriteIndex + 1) % RING_SIZE;
  std::memcpy(E.acText, Latin1.constData(), size_t(Latin1.size()));
  E.acText[Latin1.size()] = 0;
  // "a\nb" holds one line feed and therefore counts as 2 lines.
  E.LineCount = 1 + int(Latin1.count('\n'));
  E.Color = Color.rgba();
  E.IsMono = IsMonoSpaced ? 1 : 0;
  // Nanoseconds divided by 1000 give microseconds. Before the clock has been started the stamp is
  // 0.
  E.Timestamp = Clock().isValid() ? Clock().nsecsElapsed() / 1000 : 0;
  // Must stay the last write: the GUI thread reads without the lock and takes the entry as
  // complete as soon as it sees the 1.
  InUseOf(E).store(1);
  return true;
}

void CConsoleWindow::PostColoredText(const QString& sText, const QColor& Color, bool IsMonoSpaced) {
  // Resolves an invalid or transparent colour here, because the ring keeps just the plain colour
  // value.
  PostText(sText, TextColorOf(Color), IsMonoSpaced);
}

void CConsoleWindow::PostLines(const QStringList& Lines, const QColor& Color) {
  for (const QString& sLine : Lines) {
    // Each line becomes an entry of its own, so a long list uses as many slots as it has lines.
    PostText(sLine, TextColorOf(Color), true);
  }
}

void CConsoleWindow::PostLogText(const QString& sText, LOG_COLORS Color) {
  int Role = CONSOLE_COLOR_INFO;
  switch (Color) {
    case LOG_COLOR_WARNING: Role = CONSOLE_COLOR_WARNING; break;
    case LOG_COLOR_ERROR: Role = CONSOLE_COLOR_ERROR; break;
    case LOG_COLOR_SCRIPT: Role = CONSOLE_COLOR_SCRIPT; break;
    case LOG_COLOR_TRILO: Role = CONSOLE_COLOR_TRILO; break;
    default: break;
  }
  const int i = Role - CONSOLE_COLOR_INFO;
  // Log colours without a role of their own count as information and take the palette's text
  // colour. value(i) also tolerates a list that is too short.
  PostText(sText, Role == CONSOLE_COLOR_INFO ? TextColorOf(QColor()) : TextColorOf(m_aColors.value(i)), false);
}

// Starting a running timer begins its delay anew, so a burst of posts is shown together once
// UPDATE_DELAY_MS has passed without another post.
void CConsoleWindow::Update() { m_pUpdateTimer->start(); }

void CConsoleWindow::OnUpdateTimerTimeout() {
  // Each timeout shows a limited batch and starts the timer again, which lets the GUI thread
  // handle other events in between. The first timeout that finds nothing ends the chain.
  if (ShowPostedEntries(ENTRIES_PER_UPDATE) > 0) {
    ScrollToNewest();
    m_pUpdateTimer->start();
  }
}

int CConsoleWindow::ShowPostedLines() {
  // Shows what is waiting at once, without the timer. The limit of RING_SIZE ends the loop even
  // while other threads keep posting.
  const int Shown = ShowPostedEntries(RING_SIZE);
  if (Shown > 0) {
    ScrollToNewest();
  }
  return Shown;
}

void CConsoleWindow::ScrollToNewest() {
  m_pEditor->verticalScrollBar()->setValue(m_pEditor->verticalScrollBar()->maximum());
  m_pEditor->horizontalScrollBar()->setValue(0);
  UpdateScrollFrame();
}

// Shows up to MaxCount posted entries in their order and returns how many it showed.
int CConsoleWindow::ShowPostedEntries(int MaxCount) {
  CONSOLE_RING& R = Ring();
  int Shown = 0;
  for (; Shown < MaxCount; Shown++) {
    const int Index = R.ReadIndex % RING_SIZE;
    // Entries are filled in ring order, so the first free one means that nothing newer is waiting
    // behind it.
    if (InUseOf(R.aEntries[Index]).load() == 0) {
      break;
    }
    ShowEntry(Index);
    // Moves on after ShowEntry has released the slot; the modulo brings the index from the last
    // slot back to 0.
    R.ReadIndex = (Index + 1) % RING_SIZE;
  }
  return Shown;
}

void CConsoleWindow::ShowEntry(int Index) {
  CONSOLE_ENTRY& Slot = Ring().aEntries[Index];
  // Everything needed is copied out before the slot is released.
  const QByteArray Text(Slot.acText);
  const U32 Color = Slot.Color;
  const bool IsMono = Slot.IsMono != 0;
  const int LineCount = Slot.LineCount;
  const I64 Timestamp = Slot.Timestamp;
  Slot.acText[0] = 0;
  // From here on a poster may fill the slot again, so nothing below may read from it.
  InUseOf(Slot).store(0);

  // A mono-spaced entry keeps the mono-spaced family in its own text: the view's font,
  // the console font, gives it its size and weight and stays for every other entry.
  QTextCharFormat Format;
  Format.setForeground(QColor::fromRgba(Color));
  if (IsMono) {
    Format.setProperty(MONO_ENTRY_PROPERTY, true);
    // The font families are looked up at the first mono-spaced entry and kept until
    // ApplyMonoFamilies renews them.
    if (m_aMonoFamilies.isEmpty()) {
      m_aMonoFamilies = MonoFont().families();
    }
    Format.setFontFamilies(m_aMonoFamilies);
  }
  // A cursor of its own adds the text at the end and leaves the user's selection in the view as it
  // is.
  QTextCursor Cursor(m_pEditor->document());
  Cursor.movePosition(QTextCursor::End);
  // An empty document already has one block. Inserting another would leave a blank line above the
  // first entry and shift it against its stamp.
  if (!m_pEditor->document()->isEmpty()) {
    Cursor.insertBlock();
  }
  Cursor.insertText(QString::fromLatin1(Text), Format);

  // The file gets at most 999 bytes of the entry, while the view shows the whole text.
  WriteLogLine(Text.left(MAX_LOG_LINE) + '\n');

  const QString sStamp = TEXT_FormatElapsedTime(U64(Timestamp), false, false, true);
  // An entry of 3 lines gets its stamp 3 times, which keeps both columns at the same number of
  // lines.
  QStringList Stamps;
  for (int i = 0; i < LineCount; i++) {
    Stamps << sStamp;
  }
  m_pTimestamps->appendPlainText(Stamps.join(QLatin1Char('\n')));
  ResizeSidebarToOptWidth();
}

// The log file keeps its newest part, from a whole line on, when it grows past its limit.
void CConsoleWindow::WriteLogLine(const QByteArray& Line) {
  QFile* pFile = FILE_GetLogFile(LOG_SLOT_CONSOLE);
  // Without an open log file the line appears in the window alone.
  if (pFile == nullptr || !pFile->isOpen()) {
    return;
  }
  FILE_CutLogFile(pFile, LogLimits().MaxSize, LogLimits().KeepSize);
  // Cutting may move the file position, so the end is sought again before writing.
  pFile->seek(pFile->size());
  pFile->write(Line);
  // Hands the line over at once, so a reader of the file does not wait for the buffer to fill.
  pFile->flush();
}

// Empties the command line and both columns, and also drops messages that were posted but not yet
// shown. The log file and the command history stay.
void CConsoleWindow::Clear() {
  m_pInput->clear();
  m_pEditor->clear();
  m_pTimestamps->clear();
  ZeroRing();
  UpdateScrollFrame();
  ResizeSidebarToOptWidth();
}

QString CConsoleWindow::GetText() const { return m_pEditor->toPlainText(); }

void CConsoleWindow::SetLogFile(const QString& sFilePath) {
  // An empty path closes the current log file; another path opens that file in the console's slot.
  if (sFilePath.isEmpty()) {
    FILE_CloseLogFile(LOG_SLOT_CONSOLE);
  } else {
    FILE_OpenLogFile(LOG_SLOT_CONSOLE, sFilePath.toLocal8Bit().constData());
  }
}

void CConsoleWindow::CancelOperation() {
  QTextCursor Cursor = m_pEditor->textCursor();
  // Moving the cursor without keeping its anchor drops the selection. After that
  // IsEscapeKeyOpActive reports false.
  Cursor.movePosition(QTextCursor::StartOfBlock);
  m_pEditor->setTextCursor(Cursor);
}

bool CConsoleWindow::IsEscapeKeyOpActive() const { return m_pEditor->textCursor().hasSelection(); }

// The font passed in is not used: both views fetch the console font again. Other font roles leave
// the console unchanged.
void CConsoleWindow::SetFont(int FontId, QFont&) {
  constexpr int FONT_ROLE_APP = 0;
  constexpr int FONT_ROLE_CONSOLE = 3;
  if (FontId == FONT_ROLE_APP || FontId == FONT_ROLE_CONSOLE) {
    m_pEditor->setFont(ConsoleFont());
    m_pTimestamps->setFont(ConsoleFont());
    // Mono-spaced entries carry font families in their own format, so a new view font alone would
    // not reach them.
    ApplyMonoFamilies();
  }
}

// The mono-spaced entries shown so far take the mono-spaced variant of the console font
// as it is now.
void CConsoleWindow::ApplyMonoFamilies() {
  m_aMonoFamilies = MonoFont().families();
  QTextCharFormat Mono;
  Mono.setFontFamilies(m_aMonoFamilies);
  QTextDocument* pDoc = m_pEditor->document();
  // Ranges are collected first and changed afterwards, because changing formats during the walk
  // could split or join the fragments being visited.
  QList<QPair<int, int>> aRanges;
  for (QTextBlock Block = pDoc->begin(); Block.isValid(); Block = Block.next()) {
    for (QTextBlock::iterator it = Block.begin(); !it.atEnd(); ++it) {
      const QTextFragment Fragment = it.fragment();
      const QTextCharFormat Format = Fragment.charFormat();
      // Entries that already have the current families are skipped, which avoids needless changes
      // to the document.
      if (Format.boolProperty(MONO_ENTRY_PROPERTY) && Format.fontFamilies() != Mono.fontFamilies()) {
        aRanges.append({Fragment.position(), Fragment.position() + Fragment.length()});
      }
    }
  }
  for (const QPair<int, int>& Range : aRanges) {
    QTextCursor Cursor(pDoc);
    Cursor.setPosition(Range.first);
    Cursor.setPosition(Range.second, QTextCursor::KeepAnchor);
    // Merging replaces the font families and leaves the entry's colour and its mono mark in place.
    Cursor.mergeCharFormat(Mono);
  }
}

void CConsoleWindow::SetPreference(int SysVarId, I64 Value) {
  if (SysVarId == PREF_SHOW_TIMESTAMPS_CONSOLE) {
    SetSidebarVisible(Value != 0);
  }
}

void CConsoleWindow::SetSidebarVisible(bool IsVisible) {
  // Set before the resize below, which does nothing while the column is hidden.
  m_ShowTimestamps = IsVisible;
  m_pTimestamps->setVisible(IsVisible);
  m_pLineTS->setVisible(IsVisible);
  // setChecked does not emit triggered, so this does not lead back into
  // OnActionShowSidebarTriggered.
  m_pActionSidebar->setChecked(IsVisible);
  ResizeSidebarToOptWidth();
}

void CConsoleWindow::ResizeSidebarToOptWidth() {
  if (!m_ShowTimestamps || m_pTimestamps == nullptr || m_pInputFrame == nullptr) {
    return;
  }
  const QFontMetrics Metrics(m_pTimestamps->font());
  const int h = qMax(Metrics.height(), Metrics.lineSpacing());
  const int First = h > 0 ? m_pEditor->verticalScrollBar()->value() / h : 0;
  const int Visible = h > 0 ? m_pEditor->height() / h : 0;
  int Width = 0;
  for (const int Line : {First, First + Visible - 1, First + Visible}) {
    const QTextBlock Block = m_pTimestamps->document()->findBlockByNumber(qMax(0, Line));
    Width = qMax(Width, Metrics.horizontalAdvance(Block.text()));
  }
  // An empty log needs no column; otherwise the widest stamp measured gets 10 pixels of margin.
  m_pTimestamps->setFixedWidth(m_pEditor->document()->isEmpty() ? 0 : Width + 10);
}

void CConsoleWindow::UpdateScrollFrame() {
  QScrollBar* pBar = m_pEditor->horizontalScrollBar();
  // A bar with an empty range has nothing to scroll, and the whole frame is hidden with it.
  const bool Show = pBar->maximum() > pBar->minimum();
  m_pScrollFrame->setVisible(Show);
  if (Show) {
    // A square as high as the bar fills the space below the vertical bar, so the horizontal bar
    // ends where the text does.
    m_pCorner->setFixedSize(pBar->height(), pBar->height());
    m_pCorner->setVisible(m_pEditor->verticalScrollBar()->isVisible());
  }
}

QPoint CConsoleWindow::GetContextMenuPos(QContextMenuEvent* pEvent) const {
  // A mouse request uses the pointer's position. One from the keyboard has no useful pointer, so
  // the menu opens at the text cursor of the field that has the focus.
  if (pEvent != nullptr && pEvent->reason() == QContextMenuEvent::Mouse) {
    return mapFromGlobal(pEvent->globalPos());
  }
  for (const QPlainTextEdit* pView : {m_pEditor, m_pTimestamps}) {
    if (pView->hasFocus()) {
      return pView->mapTo(this, pView->cursorRect().bottomRight());
    }
  }
  if (m_pInput->hasFocus()) {
    return QPoint(m_pInput->mapTo(this, m_pInput->inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft()).x(), m_pInputFrame->y());
  }
  return QPoint(0, 0);
}

// Chooses the menu by the view under the point. A point over neither view, such as one on the
// command line, opens none.
void CConsoleWindow::OnContextMenuRequested(const QPoint& Pos) {
  const QPoint Global = mapToGlobal(Pos);
  if (m_pEditor->viewport()->rect().contains(m_pEditor->viewport()->mapFromGlobal(Global))) {
    OnEditorContextMenuRequested(m_pEditor->viewport()->mapFromGlobal(Global));
  } else if (m_pTimestamps->viewport()->rect().contains(m_pTimestamps->viewport()->mapFromGlobal(Global))) {
    OnSidebarContextMenuRequested(m_pTimestamps->viewport()->mapFromGlobal(Global));
  }
}

// A context menu of the console, made for the global position the way the window
// framework makes menus (a plain menu without it).
std::unique_ptr<QMenu> CConsoleWindow::NewMenu(const QPoint& GlobalPos) {
  // The menu returned by pfNewMenu passes into the caller's ownership and is deleted after use, so
  // it must be newly allocated for each call.
  return std::unique_ptr<QMenu>(Appearance().pfNewMenu ? Appearance().pfNewMenu(GlobalPos) : new QMenu(this));
}

void CConsoleWindow::AddMenuSeparator(QMenu* pMenu) {
  if (Appearance().pfAddSeparator) {
    Appearance().pfAddSeparator(pMenu);
  } else {
    pMenu->addSeparator();
  }
}

void CConsoleWindow::ExecMenu(QMenu* pMenu, const QPoint& GlobalPos) {
  if (Appearance().pfSetCheckIcons) {
    Appearance().pfSetCheckIcons(pMenu);
  }
  // exec returns when the menu closes, so the callers' menus live long enough as local objects.
  pMenu->exec(GlobalPos);
}

void CConsoleWindow::OnEditorContextMenuRequested(const QPoint& Pos) {
  // Reads the setting again, so the check mark is right even if the action's state has drifted
  // from it.
  m_pActionSidebar->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_TIMESTAMPS_CONSOLE]) != 0);
  const QPoint Global = m_pEditor->viewport()->mapToGlobal(Pos);
  const std::unique_ptr<QMenu> pMenu = NewMenu(Global);
  // The copy and select actions belong to the standard menu. It has to live until ExecMenu
  // returns, because the shown menu merely refers to them.
  const std::unique_ptr<QMenu> pStandard(m_pEditor->createStandardContextMenu());
  if (Appearance().pfAddActions) {
    Appearance().pfAddActions(pMenu.get(), pStandard->actions());
  } else {
    pMenu->addActions(pStandard->actions());
  }
  pMenu->addAction(m_pActionClear);
  AddMenuSeparator(pMenu.get());
  pMenu->addAction(m_pActionHelp);
  AddMenuSeparator(pMenu.get());
  pMenu->addAction(m_pActionSidebar);
  ExecMenu(pMenu.get(), Global);
}

void CConsoleWindow::OnSidebarContextMenuRequested(const QPoint& Pos) {
  m_pActionSidebar->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_TIMESTAMPS_CONSOLE]) != 0);
  const QPoint Global = m_pTimestamps->viewport()->mapToGlobal(Pos);
  const std::unique_ptr<QMenu> pMenu = NewMenu(Global);
  pMenu->addAction(m_pActionSidebar);
  ExecMenu(pMenu.get(), Global);
}

// Goes through the registry like a typed "help", so both ways share the same enabled check and
// echo.
void CConsoleWindow::OnActionHelpTriggered() { ACTION_Trigger(ID_HELP_COMMANDS); }

void CConsoleWindow::OnActionShowSidebarTriggered() {
  // The check mark already shows the new state when triggered arrives. The column is not switched
  // here; that happens in SetPreference.
  ACTION_EditPreference(PREF_SHOW_TIMESTAMPS_CONSOLE, m_pActionSidebar->isChecked() ? 1 : 0, false, true);
}

// ---- Command line and echo ----

void CConsoleWindow::PrintCommandLine(const QString& sCommand, bool WithResult, I64 Result) {
  QString sLine = sCommand;
  if (WithResult) {
    // The cast prints a negative result as its unsigned 64-bit pattern.
    sLine += QStringLiteral(" // returns ") + TEXT_FormatHex(U64(Result), 0, true);
  }
  CConsoleWindow* pConsole = GetInstance();
  PostText(sLine, pConsole->GetRoleColor(CONSOLE_COLOR_INFO), false);
}

void CConsoleWindow::PrintCommandError(const QString& sCommand, const QString& sError) {
  QString sLine = sCommand;
  if (!sLine.isEmpty()) {
    // The closing semicolon gives way to a colon: "Name();" with the error "Failed" becomes
    // "Name(): Failed".
    sLine.remove(QLatin1Char(';'));
    sLine += QLatin1Char(':');
  }
  if (!sError.isEmpty()) {
    sLine += QLatin1Char(' ') + sError;
  } else {
    // Without an error text the line counts as unknown and is followed by the help message of the
    // catalogue.
    sLine += QStringLiteral(" unknown command. ") + QString::fromUtf8(MSG_Format(MSG_TYPE_HELP, nullptr, 0));
  }
  CConsoleWindow* pConsole = GetInstance();
  PostText(sLine, pConsole->GetRoleColor(CONSOLE_COLOR_ERROR), false);
}

void CConsoleWindow::PrintCommandDisabled(const QString& sCommand) {
  // Cuts the line down to the command name, so its arguments are not repeated.
  PostText(ACTION_ParseFunctionName(sCommand) + QStringLiteral(": Command disabled"), GetRoleColor(CONSOLE_COLOR_INFO),
           false);
}

void CConsoleWindow::PrintCommandHelp() { PostLines(CommandListExport(), GetRoleColor(CONSOLE_COLOR_INFO)); }

// Returns 1 when a command was triggered, 0 when the line was rejected with an error and 2 when
// the command is disabled. A 1 does not speak for the success of the command itself.
int CConsoleWindow::ExecuteCommand(const QString& sCommand) {
  if (sCommand == QLatin1String("?") || sCommand.compare(QLatin1String("help"), Qt::CaseInsensitive) == 0) {
    ACTION_Trigger(ID_HELP_COMMANDS);
    return 1;
  }
  if (sCommand.trimmed().isEmpty()) {
    PrintCommandError(sCommand, QString());
    return 0;
  }
  bool Ok = false;
  QString sSyntaxError;
  // Parsing also stores the arguments on the QAction, where the triggered command finds them.
  // ACTION_Trigger is therefore given just the Id.
  const ACTION_DESC Desc = ACTION_ParseCommandLine(sCommand, &Ok, &sSyntaxError);
  if (!Ok) {
    PrintCommandError(sCommand, sSyntaxError);
    return 0;
  }
  // Checked here so that the console prints its own line and can return 2.
  if (!ACTION_IsEnabled(Desc.Id)) {
    PrintCommandDisabled(sCommand);
    return 2;
  }
  ACTION_Trigger(Desc.Id);
  return 1;
}

void CConsoleWindow::AddCommandListener(QObject* pWindow) {
  // A second connection to the same window would echo each of its commands twice.
  if (pWindow == nullptr || m_aListeners.contains(pWindow)) {
    return;
  }
  m_aListeners << pWindow;
  // Connecting by name lets any window take part without a common base class, provided that it
  // declares both signals with exactly these signatures.
  connect(pWindow, SIGNAL(ActionTriggered(QAction*)), this, SLOT(OnActionTriggered(QAction*)));
  connect(pWindow, SIGNAL(ActionPerformed(QAction*)), this, SLOT(OnActionPerformed(QAction*)));
}

void CConsoleWindow::RemoveCommandListener(QObject* pWindow) {
  if (pWindow == nullptr || !m_aListeners.contains(pWindow)) {
    return;
  }
  m_aListeners.removeAll(pWindow);
  disconnect(pWindow, SIGNAL(ActionTriggered(QAction*)), this, SLOT(OnActionTriggered(QAction*)));
  disconnect(pWindow, SIGNAL(ActionPerformed(QAction*)), this, SLOT(OnActionPerformed(QAction*)));
}

// Runs before the command does its work: it clears the old result, remembers the arguments and
// prints the echo, unless the record asks for an echo after the run.
void CConsoleWindow::OnActionTriggered(QAction* pAction) {
  const int Id = ACTION_GetIdOfQAction(pAction);
  if (pAction == nullptr || Id < 0 || Id >= ACTION_COUNT) {
    return;
  }
  ACTION_SetResult(Id, 0);
  // A command can start itself again while it runs. The arguments are therefore kept as a stack
  // for each Id, from which OnActionPerformed takes the newest entry.
  m_RunArgs[Id].append(RUN_ARGS{pAction->data()});
  const ACTION_DESC& Desc = ACTION_GetDescRef(Id);
  if (Desc.DoEchoAfterRun) {
    return;
  }
  const QString sText = ACTION_FormatCommandText(Desc);
  if (sText.isEmpty() || Desc.Prototype[0] == 0) {
    // Actions without a command text are not echoed, and any arguments left on them are dropped
    // before the run.
    ACTION_ClearArgs(Id);
    return;
  }
  if (Desc.DoEcho) {
    PrintCommandLine(sText, Desc.DoEchoResult != 0, ACTION_GetResult(Id));
  }
}

// Runs after the command: it restores the arguments of this run, prints a late echo and any error,
// and then decides whether the arguments stay for the next run.
void CConsoleWindow::OnActionPerformed(QAction* pAction) {
  if (pAction == nullptr) {
    return;
  }
  const int Id = ACTION_GetIdOfQAction(pAction);
  if (Id < 0 || Id >= ACTION_COUNT) {
    ACTION_ClearArgs(Id);
    return;
  }
  // Comes before the texts are built, since the echo and the error line have to show the arguments
  // of this run and not those of an inner one.
  TakeBackRunArgs(Id, pAction);
  if (ACTION_IsEchoSuppressed(Id)) {
    ACTION_ClearArgs(Id);
    return;
  }
  const ACTION_DESC& Desc = ACTION_GetDescRef(Id);
  const QString sText = Desc.Prototype[0] != 0 ? ACTION_FormatCommandText(Desc) : QString();
  if (sText.isEmpty()) {
    ACTION_ClearArgs(Id);
    return;
  }
  if (Desc.DoEchoAfterRun && Desc.DoEcho) {
    PrintCommandLine(sText, Desc.DoEchoResult != 0, ACTION_GetResult(Id));
  }
  const QString sError = ACTION_GetErrorText(Id);
  if (!sError.isEmpty()) {
    PrintCommandError(sText, sError);
    ACTION_ClearArgs(Id);  // also drops the error text
  } else if (Desc.DoClearArgs) {
    ACTION_ClearArgs(Id);
  }
}

// Suppose a command runs with "1" and, inside that run, again with "2". The end of the inner run
// takes "2" off the stack and marks "1" as overwritten; the end of the outer run then finds the
// mark and puts "1" back on the QAction.
void CConsoleWindow::TakeBackRunArgs(int Id, QAction* pAction) {
  const auto it = m_RunArgs.find(Id);
  if (it == m_RunArgs.end() || it->isEmpty()) {
    return;
  }
  const RUN_ARGS Run = it->takeLast();
  if (Run.IsOverwritten) {
    pAction->setData(Run.Data);
  }
  if (it->isEmpty()) {
    // Removing the empty stack keeps the map down to the commands that are running.
    m_RunArgs.erase(it);
  } else {
    it->last().IsOverwritten = true;  // the run that this one ran inside
  }
}

void CConsoleWindow::OnCommandEntered(const QString& sLine) {
  // -1 means that no history entry is being shown, so the next Up key starts with the newest line.
  m_HistoryPos = -1;
  // A repeated line moves to the front instead of appearing twice.
  m_aHistory.removeAll(sLine);
  // Makes room for the new line: a list of MAX_HISTORY entries loses its oldest, at the end,
  // before the prepend.
  if (m_aHistory.size() > MAX_HISTORY - 1) {
    m_aHistory.removeLast();
  }
  m_aHistory.prepend(sLine);
  m_pInput->clear();
  if (!sLine.isEmpty()) {
    ExecuteCommand(sLine);
  }
}

bool CConsoleWindow::eventFilter(QObject* pObject, QEvent* pEvent) {
  if (pObject == m_pInput && pEvent->type() == QEvent::KeyPress) {
    // True keeps the key from the line edit, while false lets it handle the key as well.
    return OnInputFieldKeyPressed(static_cast<QKeyEvent*>(pEvent));
  }
  return QMainWindow::eventFilter(pObject, pEvent);
}

bool CConsoleWindow::OnInputFieldKeyPressed(QKeyEvent* pEvent) {
  switch (pEvent->key()) {
    case Qt::Key_Escape:
      m_pEditor->setFocus();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnCommandEntered(m_pInput->text());
      return false;
    case Qt::Key_Up:
      if (!m_aHistory.isEmpty()) {
        // Goes towards older lines and wraps around: with 3 entries the position runs -1, 0, 1, 2,
        // 0.
        m_HistoryPos = (m_HistoryPos < 0) ? 0 : (m_HistoryPos + 1) % int(m_aHistory.size());
        m_pInput->setText(m_aHistory[m_HistoryPos]);
      }
      return false;
    case Qt::Key_Down:
      if (!m_aHistory.isEmpty()) {
        // Goes towards newer lines. From -1 or 0 it jumps to the oldest entry: with 3 entries the
        // position runs 0, 2, 1, 0.
        m_HistoryPos = (m_HistoryPos > 0) ? m_HistoryPos - 1 : int(m_aHistory.size()) - 1;
        m_pInput->setText(m_aHistory[m_HistoryPos]);
      }
      return false;
    default:
      return false;
  }
}

void CConsoleWindow::LoadHistory() {
  const QString sStored =
      GetSettingValue(HistoryGroups(), QStringLiteral("CommandHistory"), QStringLiteral("0")).toString();
  // The setting holds the lines joined by "#", newest first, as SaveHistory writes them; empty
  // lines are not taken back.
  m_aHistory = sStored.split(QLatin1Char('#'), Qt::SkipEmptyParts);
}

void CConsoleWindow::SaveHistory() const {
  SetSettingValue(HistoryGroups(), QStringLiteral("CommandHistory"), m_aHistory.join(QLatin1Char('#')));
}

#include "moc_ConsoleWindow.cpp"
