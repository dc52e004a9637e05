// The source window's documents: construction, loading, showing, closing and saving
// documents, the tabs and navigation, and the document queries.

#include "views/source/SourceWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStringConverter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/AppPaths.h"
#include "base/FilesAndPaths.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "gui/InputDialog.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/source/FileFinder.h"
#include "views/source/SideBar.h"
#include "views/source/SourceFilesWindow.h"

namespace {

// The command number that OnTabCloseRequested passes to ACTION_Perform; it has to agree with the
// command table.
enum : int {
  ID_TAB_FILE_CLOSE = 6,
};

// The one window of the program: set by GetInstance once the constructor has returned, and cleared
// by the destructor.
CSourceWindow* g_pInstance = nullptr;
// When set, this function answers AskLineEnding in place of the dialog. It must return the same
// numbers: 0 to 3, or -1.
CSourceWindow::LINE_END_QUESTION g_pfLineEndQuestion = nullptr;
// The program file opened before, so that reopening it keeps the documents.
QString& LastProgramPath() {
  static QString s_sPath;
  return s_sPath;
}

// Patterns separated by blanks, in lower and upper case where both are in use. They decide which
// documents count when a query is limited to source documents.
const char* const kSrcPatterns = "*.h *.c *.hpp *.cpp *.hh *.cc *.H *.C *.hxx *.cxx *.s";

// 1 Yes, 0 No, 2 Cancel or the box closed otherwise.
int AskSaveDocuments(const QString& sText) {
  return MSGBOX_Ask(QStringLiteral("Save Document Changes?"), sText, 0, QStringLiteral("document-pencil-32.png"),
                    QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
}

// The line-ending choice of a document with mixed line ends: the mode, or -1 (Cancel).
int AskLineEnding(QWidget* pParent) {
  if (g_pfLineEndQuestion != nullptr) {
    return g_pfLineEndQuestion(pParent);
  }
  CInputDialog Dialog(pParent);
  Dialog.SetTitle(APP_GetTitle(false, false));
  // The order of the entries is the numbering of the line-end modes: 0 for CR+LF, 1 for LF, 2 for
  // CR and 3 for text left as it is. The index is returned as the mode, so entries can't be
  // reordered on their own.
  Dialog.comboBox->addItems({QStringLiteral("Windows format (CR+LF)"), QStringLiteral("Unix format (LF)"),
                             QStringLiteral("Mac format (CR)"), QStringLiteral("None")});
  Dialog.comboBox->setCurrentIndex(0);
  Dialog.label->setText(QStringLiteral("The document to be saved contains inconsistent line endings.\n"
                                       "Please specify which format is to be used before saving."));
  Dialog.buttonBox->setCenterButtons(true);
  if (Dialog.GetComboText().isEmpty()) {
    return -1;
  }
  return Dialog.comboBox->currentIndex();
}


}  // namespace

// ---------------------------------------------------------------------------------------
// Text helpers

int SRCWIN_DetectLineEnding(const QString& sText) {
  // The result is 0 for CR+LF, 1 for LF, 2 for CR and 3 for mixed line ends. The scan stops after
  // ten line feeds, so a long file costs no more than a short one. In "a\r\nb\n" the first line
  // feed follows a carriage return (0) and the second follows "b" (1), which gives 3.
  int Kind = -1;
  qsizetype From = 0;
  for (int Found = 0; Found < 10; ++Found) {
    const qsizetype i = sText.indexOf(QLatin1Char('\n'), From);
    if (i < 0) {
      break;
    }
    const int ThisKind = (i > 0 && sText.at(i - 1) == QLatin1Char('\r')) ? 0 : 1;
    if (Kind >= 0 && ThisKind != Kind) {
      return 3;
    }
    Kind = ThisKind;
    From = i + 1;
  }
  if (Kind >= 0) {
    return Kind;
  }
  // Reached when the text has no line feed at all: "a\rb" gives 2, while a text of one line or an
  // empty text gives 1.
  return sText.contains(QLatin1Char('\r')) ? 2 : 1;
}

QString SRCWIN_ConvertLineEndings(const QString& sText, int Mode) {
  // Mode 3 and a negative mode leave the text exactly as it is, mixed line ends included.
  if (Mode < 0 || Mode > 2) {
    return sText;
  }
  QString r = sText;
  // The pairs go first. Were single carriage returns replaced before them, "\r\n" would become two
  // line feeds and every line would be followed by an empty one. With Mode 0, "a\r\nb\rc" becomes
  // "a\nb\nc" here and then "a\r\nb\r\nc".
  r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  r.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (Mode == 0) {
    r.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  } else if (Mode == 2) {
    r.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  }
  return r;
}

QString SRCWIN_DecodeFile(const QByteArray& Bytes, DOC_ENCODINGS* pEncoding) {
  // The encoding is told from the byte order mark alone; bytes without one of these marks count as
  // plain. LoadDocumentText keeps the result, so that SaveDocument can write the same mark back.
  DOC_ENCODINGS Encoding = DOC_ENC_PLAIN;
  if (Bytes.startsWith("\xEF\xBB\xBF")) {
    Encoding = DOC_ENC_UTF8_BOM;
  } else if (Bytes.startsWith("\xFF\xFE")) {
    Encoding = DOC_ENC_UTF16LE;
  } else if (Bytes.startsWith("\xFE\xFF")) {
    Encoding = DOC_ENC_UTF16BE;
  }
  if (pEncoding != nullptr) {
    *pEncoding = Encoding;
  }
  return TEXT_DecodeBytes(Bytes);
}

QByteArray SRCWIN_EncodeFile(const QString& sText, DOC_ENCODINGS Encoding) {
  // A plain document is written as UTF-8 without a byte order mark. The other encodings ask for
  // the mark explicitly, because the encoder doesn't write one by default.
  QStringConverter::Encoding Enc = QStringConverter::Utf8;
  QStringConverter::Flags Flags = QStringConverter::Flag::Default;
  switch (Encoding) {
    case DOC_ENC_UTF8_BOM: Flags |= QStringConverter::Flag::WriteBom; break;
    case DOC_ENC_UTF16LE: Enc = QStringConverter::Utf16LE; Flags |= QStringConverter::Flag::WriteBom; break;
    case DOC_ENC_UTF16BE: Enc = QStringConverter::Utf16BE; Flags |= QStringConverter::Flag::WriteBom; break;
    default: break;
  }
  QStringEncoder Encoder(Enc, Flags);
  // What encode returns is converted to bytes by this return statement, while Encoder still
  // exists.
  return Encoder.encode(sText);
}

// ---------------------------------------------------------------------------------------
// Construction

CSourceWindow* CSourceWindow::GetInstance(QWidget* pParent) {
  // The parent counts only in the call that creates the window; later calls return the same window
  // whatever they pass.
  if (g_pInstance == nullptr) {
    g_pInstance = new CSourceWindow(pParent);
  }
  return g_pInstance;
}

// Null before the first GetInstance and again after the window is destroyed, so callers have to
// check it.
CSourceWindow* CSourceWindow::GetExisting() { return g_pInstance; }

void CSourceWindow::SetLineEndQuestion(LINE_END_QUESTION pfAsk) { g_pfLineEndQuestion = pfAsk; }

// The order matters: SetupForm creates the widgets that ConnectSignals connects, and CloseAll
// comes last because it clears the editor, the side bar and the combo boxes. CloseAll also brings
// the window into its empty state, with no tabs and ~0u as the active file number.
CSourceWindow::CSourceWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("Source")) {
  setObjectName(QStringLiteral("SourceWindow"));
  SetupForm();
  SetupFindActions();
  ACTION_LinkWidgetActions(this);
  // The query may be called while no window is registered, as g_pInstance is still null during
  // this constructor; it then answers 0. It also answers 0 for a document without a tab, even if
  // its text is loaded.
  SRC_DOCUMENT::SetShownLinesQuery([](U32 FileNo) -> I32 {
    CSourceWindow* p = GetExisting();
    if (p == nullptr) return 0;
    const SRC_DOCUMENT& Doc = p->GetFileByNo(FileNo);
    return Doc.TabIndex >= 0 ? Doc.NumLines : 0;
  });
  ConnectSignals();
  SetHeaderBarLocked(SYSVAR_GetValue(&SysVarTable[PREF_LOCK_HEADER_BAR]) != 0);
  m_pDeactivateTimer->stop();
  SetActive(true);
  HighlightCallSites();
  HighlightPcLine();
  m_pSideBar->IsActive = true;
  m_pSideBar->LoadIcons();
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  CloseAll();
}

CSourceWindow::~CSourceWindow() {
  // Only the registered window withdraws the query and the kept file numbers, since both serve the
  // whole program and not one object.
  if (g_pInstance == this) {
    g_pInstance = nullptr;
    SRC_DOCUMENT::SetShownLinesQuery(nullptr);
    SRC_DOCUMENT::ForgetLoadedNos();
  }
}

void CSourceWindow::SetupForm() {
  auto* pCentral = new QWidget(this);
  auto* pLayout = new QVBoxLayout(pCentral);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(0);

  auto* pTabRow = new QWidget(pCentral);
  auto* pTabLayout = new QHBoxLayout(pTabRow);
  pTabLayout->setContentsMargins(0, 0, 0, 0);
  pTabLayout->setSpacing(0);
  m_pSpacer = new QWidget(pTabRow);
  m_pSpacer->setObjectName(QStringLiteral("spacerWidget"));
  m_pSpacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_pSpacer->setMaximumHeight(0);
  pTabLayout->addWidget(m_pSpacer);
  // The tab widget serves as a bar of tabs: its pages stay empty and Open fixes its height to that
  // of the tab bar. The one editor below it shows whichever document is active.
  m_pTabWidget = new QTabWidget(pTabRow);
  m_pTabWidget->setObjectName(QStringLiteral("tabWidget"));
  m_pTabWidget->setDocumentMode(true);
  m_pTabWidget->setTabsClosable(true);
  m_pTabWidget->setMovable(true);
  m_pTabWidget->setFocusPolicy(Qt::TabFocus);
  m_pTabWidget->setFocusProxy(this);
  // The form's close buttons; the highlighting of the current tab replaces them once tabs show.
  m_pTabWidget->setStyleSheet(
      QStringLiteral("QTabBar::close-button {image: url(:/Resources/Icons/cross-disabled.png)}"
                     "QTabBar::close-button:hover {image: url(:/Resources/Icons/cross.png)}"
                     "QTabBar::scroller {width: 0px}QTabWidget::tab-bar {left: 0px}QTabBar {qproperty-drawBase: 0}"));
  m_pTabBarDropDownButton = new QToolButton(pTabRow);
  m_pTabBarDropDownButton->setObjectName(QStringLiteral("tabBarDropDownButton"));
  QIcon Arrow;
  Arrow.addFile(QStringLiteral(":/Resources/Icons/arrow-down.png"), QSize(16, 16), QIcon::Active);
  Arrow.addFile(QStringLiteral(":/Resources/Icons/arrow-down-disabled.png"), QSize(16, 16), QIcon::Normal);
  m_pTabBarDropDownButton->setIcon(Arrow);
  m_pTabBarDropDownButton->setIconSize(QSize(16, 16));
  m_pTabBarDropDownButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_pTabBarDropDownButton->setAutoRaise(true);
  m_pTabBarDropDownButton->setAutoFillBackground(true);
  m_pTabBarDropDownButton->setStyleSheet(
      QStringLiteral("border:-1px; margin-right:-1px; margin-top:0px;background:transparent"));
  m_pTabBarDropDownButton->setFocusPolicy(Qt::NoFocus);
  pTabLayout->addWidget(m_pTabWidget, 1);
  pTabLayout->addWidget(m_pTabBarDropDownButton, 0, Qt::AlignTop);
  pLayout->addWidget(pTabRow);
  SetupHeaderBar(pCentral);
  pLayout->addWidget(m_pHeaderLine);
  pLayout->addWidget(m_pHeaderBar);

  auto* pFrame = new QFrame(pCentral);
  pFrame->setFrameShape(QFrame::Box);
  pFrame->setFrameShadow(QFrame::Sunken);
  auto* pGrid = new QGridLayout(pFrame);
  pGrid->setContentsMargins(0, 0, 0, 0);
  pGrid->setSpacing(0);
  m_pSideBar = new CSideBar(pFrame);
  m_pSideBar->setObjectName(QStringLiteral("SideBar"));
  m_pSideBar->pOwnerWindow = this;
  m_pSideBar->setFocusPolicy(Qt::NoFocus);
  m_pEditor = new CSourceEditor(pFrame);
  m_pEditor->setObjectName(QStringLiteral("textEditor"));
  m_pVScrollBar = new QScrollBar(Qt::Vertical, pFrame);
  m_pVScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  m_pHScrollBar = new QScrollBar(Qt::Horizontal, pFrame);
  m_pHScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
  m_pVScrollBar->setFocusPolicy(Qt::NoFocus);
  m_pHScrollBar->setFocusPolicy(Qt::NoFocus);
  pGrid->addWidget(m_pSideBar, 0, 0);
  pGrid->addWidget(m_pEditor, 0, 1);
  pGrid->addWidget(m_pVScrollBar, 0, 2);
  pGrid->addWidget(m_pHScrollBar, 1, 1);
  pLayout->addWidget(pFrame, 1);
  setCentralWidget(pCentral);
  setFocusProxy(m_pEditor);

  m_pEditor->SetScrollBars(m_pVScrollBar, m_pHScrollBar);
  // A frequency of 0 stands for no line numbers; any other value switches them on.
  m_pEditor->SetShowLineNumbers(SYSVAR_GetValue(&SysVarTable[PREF_LINE_NUMBER_FREQ]) != 0);
  const QFont Font = GUI_GetFont(FONT_SRC_CODE);
  m_pEditor->setFont(Font);
  m_pEditor->OnFontChanged(Font);
  // Building the window sets this preference to 1, whatever value it held before.
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_EXP_IDNICATORS], 1, false);
  // The side bar draws its rows beside those of the editor and so takes its row height, which can
  // be read only after the font is set. With a row height of 18 the icons are scaled to 13.
  m_pSideBar->RowHeight = std::max(1, m_pEditor->GetRowHeight());
  m_pSideBar->ScaleIcons(m_pSideBar->RowHeight - 5);
  m_pSideBar->Clear();
  m_pSideBar->show();

  // The form's actions in the form's order; the command table gives them their
  // shortcuts and tips by name. The actions of find, go-to, include files, expand all,
  // cut and paste belong to the find and edit commands, which connect them.
  struct FORM_ACTION {
    // One entry of the action table. A null sIcon means no icon, and a null pSlot means that the
    // action gets no connection in the loop below. IsEnabled is only the state the action starts
    // with.
    const char* sName;
    const char* sText;
    const char* sIcon;
    bool IsEnabled;
    bool IsCheckable;
    void (CSourceWindow::*pSlot)();
  };
  static const FORM_ACTION s_aActions[] = {
      {"actionSrcShowPC", "Go To &PC", "arrow-pc.png", true, false, nullptr},
      {"actionSrcBreakOnChange", "Break on &Change", "watchpoint-16.png", true, false,
       &CSourceWindow::OnActionBreakOnChangeTriggered},
      {"actionSrcOpenIncludeFile", "Open Incl&ude File", "document-attribute-h.png", true, false, nullptr},
      {"actionSrcShowLine", "Go To &Line...", nullptr, true, false, nullptr},
      {"actionSrcFindNext", "Find Ne&xt", "document-search-result.png", true, false, nullptr},
      {"actionSrcFindNextUnderCursor", "Find Ne&xt", "document-search-result.png", true, false, nullptr},
      {"actionSrcFindPrev", "Find Pre&vious", "document-search-result.png", true, false, nullptr},
      {"actionSrcShowNextDocument", "Show Ne&xt Document", "document-search-result.png", true, false,
       &CSourceWindow::OnActionShowNextDocumentTriggered},
      {"actionSrcSetNextStmnt", "Set Ne&xt Statement", "set-next-statement.png", false, false,
       &CSourceWindow::OnActionSetNextStmntTriggered},
      {"actionSrcSetNextPC", "Set Ne&xt PC", "set-next-statement.png", false, false,
       &CSourceWindow::OnActionSetNextPCTriggered},
      {"actionSrcRunToCursor", "&Run To Cursor", "arrow-cursor.png", false, false,
       &CSourceWindow::OnActionRunToCursorTriggered},
      {"actionSrcExpandLine", "E&xpand Line", nullptr, false, false, &CSourceWindow::OnActionExpandLineTriggered},
      {"actionSrcCollapseLine", "C&ollapse Line", nullptr, false, false, &CSourceWindow::OnActionCollapseLineTriggered},
      {"actionSrcExpandAllLines", "E&xpand All", "toggle-small-expand-all.png", false, false, nullptr},
      {"actionSrcCollapseAllLines", "C&ollapse All", "toggle-small-all.png", false, false, nullptr},
      {"actionSrcShowPrevObsvPoint", "Previous O&bservation Point", nullptr, false, false,
       &CSourceWindow::SelectPrevObsvPoint},
      {"actionSrcShowNextObsvPoint", "Next O&bservation Point", nullptr, false, false,
       &CSourceWindow::SelectNextObsvPoint},
      {"actionSrcShowCodeProfile", "&Execution Counters", nullptr, false, true,
       &CSourceWindow::OnActionShowCodeProfileTriggered},
      {"actionSrcShowInstEncodings", "&Instruction Encodings", nullptr, false, true,
       &CSourceWindow::OnActionShowInstEncodingsTriggered},
      {"actionSrcLockHeaderBar", "Loc&k Header Bar", nullptr, false, true,
       &CSourceWindow::OnActionLockHeaderBarTriggered},
      {"actionSrcResetCodeProfile", "&Reset Execution Counters", nullptr, false, false, nullptr},
      {"actionSrcGotoHeaderFile", "Go To &Header File", "document-attribute-h.png", true, false, nullptr},
      {"actionSrcCut", "Cut", "Cut.png", true, false, nullptr},
      {"actionSrcPaste", "Paste", "Paste.png", true, false, nullptr},
      {"actionSrcSelectAll", "Select All", nullptr, true, false, nullptr},
  };
  for (const FORM_ACTION& Desc : s_aActions) {
    auto* pAction = new QAction(QString::fromLatin1(Desc.sText), this);
    pAction->setObjectName(QString::fromLatin1(Desc.sName));
    if (Desc.sIcon != nullptr) pAction->setIcon(GUI_GetIcon(QString::fromLatin1(Desc.sIcon)));
    pAction->setEnabled(Desc.IsEnabled);
    pAction->setCheckable(Desc.IsCheckable);
    // Cut and paste act on the source text only while the window has the focus.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Bracketed as CWindow::Connect brackets a slot, so that the console reports a
    // command's error (Break.OnChange's).
    if (Desc.pSlot != nullptr) {
      // Qt calls the slots of one signal in the order of their connection, so these three lines
      // must stay in this order for the command to run between the two base class calls.
      connect(pAction, &QAction::triggered, this, &CWindow::OnActionTriggered);
      connect(pAction, &QAction::triggered, this, Desc.pSlot);
      connect(pAction, &QAction::triggered, this, &CWindow::OnActionPerformed);
    }
    m_aActions << pAction;
  }
  for (const char* sName : {"actionSrcCut", "actionSrcPaste"}) {
    // GetAction is used without a null check here and below, so a name that is changed in the
    // table has to be changed here too.
    GetAction(QString::fromLatin1(sName))->setIconVisibleInMenu(false);
  }
  connect(GetAction(QStringLiteral("actionSrcResetCodeProfile")), &QAction::triggered, this,
          &CSourceWindow::ResetExecCounters);
  OnGuiInitComplete();
}

// A linear search by object name; null when no action has that name.
QAction* CSourceWindow::GetAction(const QString& sObjectName) const {
  for (QAction* pAction : m_aActions) {
    if (pAction->objectName() == sObjectName) return pAction;
  }
  return nullptr;
}

void CSourceWindow::ConnectSignals() {
  // Qt::UniqueConnection makes a repeated connect do nothing, so calling this method again doesn't
  // deliver a signal twice.
  CWindow::ConnectSignals();
  connect(m_pVScrollBar, &QScrollBar::valueChanged, m_pEditor, &CSourceEditor::OnVScrollBarValueChanged,
          Qt::UniqueConnection);
  connect(m_pHScrollBar, &QScrollBar::valueChanged, m_pEditor, &CSourceEditor::OnHScrollBarValueChanged,
          Qt::UniqueConnection);
  connect(m_pVScrollBar, &QScrollBar::valueChanged, this, &CSourceWindow::OnVerticalScrollbarValueChanged,
          Qt::UniqueConnection);
  connect(m_pVScrollBar, &QScrollBar::rangeChanged, this, &CSourceWindow::OnVerticalScrollbarRangeChanged,
          Qt::UniqueConnection);
  connect(m_pEditor, &CSourceEditor::CursorPositionChanged, this, &CSourceWindow::OnCursorPositionChanged,
          Qt::UniqueConnection);
  connect(m_pEditor, &CSourceEditor::CursorMoved, this, &CSourceWindow::OnEditorCursorMoved, Qt::UniqueConnection);
  connect(m_pEditor, &CSourceEditor::LineExpansionStateToggled, this, &CSourceWindow::OnLineExpansionStateToggled,
          Qt::UniqueConnection);
  connect(m_pEditor, &CSourceEditor::LineExpansionRequested, this, &CSourceWindow::OnLineExpansionRequested,
          Qt::UniqueConnection);
  connect(m_pEditor, &CSourceEditor::DocumentStateChanged, this, &CSourceWindow::OnDocumentStateChanged,
          Qt::UniqueConnection);
  // Connected after OnDocumentStateChanged, so the document's entry in m_OpenDocs already holds
  // the new state when this one is delivered.
  connect(m_pEditor, &CSourceEditor::DocumentStateChanged, this, &CSourceWindow::DocumentStateChanged,
          Qt::UniqueConnection);
  connect(m_pEditor, &CSourceEditor::DocumentEdited, this, &CSourceWindow::OnDocumentEdited, Qt::UniqueConnection);
  connect(m_pTabWidget, &QTabWidget::tabCloseRequested, this, &CSourceWindow::OnTabCloseRequested,
          Qt::UniqueConnection);
  connect(m_pTabWidget, &QTabWidget::currentChanged, this, &CSourceWindow::OnTabIndexChanged, Qt::UniqueConnection);
  connect(m_pTabWidget->tabBar(), &QTabBar::tabMoved, this, &CSourceWindow::OnTabMoved, Qt::UniqueConnection);
  connect(m_pTabBarDropDownButton, &QToolButton::pressed, this, &CSourceWindow::OnTabBarArrowButtonPressed,
          Qt::UniqueConnection);
  connect(m_pSideBar, &CSideBar::MouseClicked, this, &CSourceWindow::OnSidebarClicked, Qt::UniqueConnection);
  connect(m_pEditor, &CSourceEditor::TextSelectionChanged, this, &CSourceWindow::OnTextSelectionChanged,
          Qt::UniqueConnection);
  // QComboBox emits activated when the user picks an entry and not when code changes the list, so
  // filling or clearing the boxes does not navigate.
  connect(m_pComboScope, &QComboBox::activated, this, &CSourceWindow::OnComboBoxScopeIndexChanged,
          Qt::UniqueConnection);
  connect(m_pComboSymbols, &QComboBox::activated, this, &CSourceWindow::OnComboBoxSymbolsIndexChanged,
          Qt::UniqueConnection);
  connect(m_pHeaderBarUpdateTimer, &QTimer::timeout, this, &CSourceWindow::OnHeaderBarUpdateTimerTimeout,
          Qt::UniqueConnection);
  connect(m_pTooltipDelayTimer, &QTimer::timeout, this, &CSourceWindow::OnTooltipDelayTimerTimeout,
          Qt::UniqueConnection);
  // Events of the editor, its canvas, the tab bar and the window itself all pass through this
  // window's event filter, which has to tell them apart by the object it is given.
  m_pEditor->installEventFilter(this);
  m_pEditor->GetCanvas()->installEventFilter(this);
  m_pTabWidget->tabBar()->installEventFilter(this);
  installEventFilter(this);
}

// ---------------------------------------------------------------------------------------
// Documents

U32 CSourceWindow::GetFileNo(const QString& sFilePathOrName) { return CSourceEditor::GetFileNo(sFilePathOrName); }

// Loads the document if needed, then gives it a tab or brings its tab to the front, depending on
// Mode. SliderPos -1 and CursorPos (0, 0) mean "not given" and leave the positions the document
// already has. A document loaded earlier without a tab gets one here without being read again.
void CSourceWindow::Open(const QString& sFilePath, int Mode, int SliderPos, QPoint CursorPos) {
  if (sFilePath.isEmpty()) {
    return;
  }
  const U32 FileNo = GetFileNo(sFilePath);
  SRC_DOCUMENT Doc = GetFileByNo(FileNo);
  if (Doc.sFilePath.isEmpty()) {
    // A document that is not loaded may still be known to the source files window. Its entry is
    // taken over with its stored positions; if there is none, a new one is made from the path.
    Doc = CSourceFilesWindow::FindDocument(ELFWRAP_GetSrcFileId(sFilePath));
  }
  if (Doc.sFilePath.isEmpty()) {
    Doc = SRC_DOCUMENT(sFilePath);
  }
  // Has to be set before LoadDocumentText, which files the encoding under this number.
  Doc.FileNo = FileNo;
  if (Doc.TabIndex < 0 || !m_OpenDocs.contains(FileNo)) {
    if (!m_OpenDocs.contains(FileNo)) {
      // An entry taken from the source files window may carry a tab index, which says nothing
      // about the tabs of this window.
      Doc.TabIndex = -1;
      if (SliderPos != -1) Doc.SliderPos = SliderPos;
      if (CursorPos != QPoint(0, 0)) Doc.CursorPos = CursorPos;
      m_OpenDocs.insert(FileNo, Doc);
      // Ties the path to its number for as long as the document is loaded; Close and CloseAll undo
      // it.
      SRC_DOCUMENT::KeepLoadedNo(Doc.sFilePath, FileNo);
      LoadDocumentText(m_OpenDocs[FileNo]);
    }
    if (Mode != DOC_OPEN_NO_TAB) {
      const SRC_DOCUMENT& Stored = m_OpenDocs[FileNo];
      emit ContentChanged();
      auto* pPage = new QWidget(m_pTabWidget);
      // The object name of the page holds the path. RenumberTabs, GetFile and OnTabIndexChanged
      // find the document of a tab through it, so it must not be used for anything else.
      pPage->setObjectName(Stored.sFilePath);
      if (Mode == DOC_OPEN_APPEND) {
        m_pTabWidget->addTab(pPage, Stored.sFileName);
        RenumberTabs();
      } else {
        // Inserting at the front moves the current tab from 0 to 1, or makes the new tab current
        // if it is the first. Signals are held back so that neither change activates a document
        // before the tabs are renumbered; the activation follows explicitly below.
        const bool Blocked = m_pTabWidget->blockSignals(true);
        m_pTabWidget->insertTab(0, pPage, Stored.sFileName);
        m_pTabWidget->blockSignals(Blocked);
        RenumberTabs();
        m_pTabWidget->setFixedHeight(m_pTabWidget->tabBar()->tabRect(0).height());
        // For the very first tab the index is 0 already, so setCurrentIndex would emit nothing and
        // the handler is called directly. Otherwise setCurrentIndex(0) emits currentChanged, which
        // leads to the same handler.
        if (m_pTabWidget->currentIndex() == 0) {
          OnTabIndexChanged(0);
        } else {
          m_pTabWidget->setCurrentIndex(0);
        }
      }
      m_pTabWidget->setFixedHeight(m_pTabWidget->tabBar()->tabRect(0).height());
    }
  } else if (Mode == DOC_OPEN_FRONT) {
    if (m_pTabWidget->currentIndex() != Doc.TabIndex) {
      // The tab exists, so switching to it is enough. If it is current but its document isn't the
      // active one, no signal would come, and the branch below calls the handler itself.
      m_pTabWidget->setCurrentIndex(Doc.TabIndex);
    } else if (m_ActiveFileNo != FileNo) {
      OnTabIndexChanged(Doc.TabIndex);
    }
    UpdateSidebar();
  }
}

// Doc.FileNo must be set by the caller. The text is kept with LF line ends in memory, whatever the
// file uses; LineEndMode and m_Encodings remember the original form for SaveDocument. A missing
// file keeps its entry with FileExists false, which is how ReopenResolvedDocuments finds it later.
void CSourceWindow::LoadDocumentText(SRC_DOCUMENT& Doc) {
  if (!QFileInfo(Doc.sFilePath).isFile()) {
    Doc.FileExists = false;
    Doc.sText.clear();
    Doc.LineOffsets.clear();
    return;
  }
  Doc.FileExists = true;
  const QByteArray Bytes = FILE_ReadBytes(Doc.sFilePath, -1);
  // Taken from the raw bytes, before decoding and line-end conversion, so that a change of either
  // in the file changes the hash too.
  Doc.ContentHash = qHash(Bytes);
  DOC_ENCODINGS Encoding = DOC_ENC_PLAIN;
  const QString sText = SRCWIN_DecodeFile(Bytes, &Encoding);
  m_Encodings.insert(Doc.FileNo, Encoding);
  Doc.LineEndMode = SRCWIN_DetectLineEnding(sText);
  // The offsets below refer to this converted text, so both must always be set together.
  Doc.sText = SRCWIN_ConvertLineEndings(sText, 1);
  Doc.LineOffsets = TEXT_GetLineOffsets(Doc.sText);
}

void CSourceWindow::OnTabIndexChanged(int Index) {
  // Disabled updates double as a guard against re-entry: an index change raised while a document
  // is being shown is dropped here.
  if (!m_pTabWidget->updatesEnabled() || Index < 0 || Index >= m_pTabWidget->count()) {
    return;
  }
  const U32 FileNo = GetFileNo(m_pTabWidget->widget(Index)->objectName());
  // Tabs can change their index without a change of document, for instance when another tab is
  // removed; then nothing has to be shown again.
  if (FileNo == m_ActiveFileNo) {
    return;
  }
  m_pEditor->setUpdatesEnabled(false);
  m_pSideBar->setUpdatesEnabled(false);
  m_pTabWidget->setUpdatesEnabled(false);
  // The editor still shows the old document at this point, so this is the last chance to keep its
  // scroll and caret positions for when its tab is chosen again.
  if (m_OpenDocs.contains(m_ActiveFileNo)) {
    SRC_DOCUMENT& Old = m_OpenDocs[m_ActiveFileNo];
    Old.SliderPos = m_pVScrollBar->value();
    Old.CursorPos = m_pEditor->GetCursorTextPos();
  }
  m_ActiveFileNo = FileNo;
  // UpdateDocTabBar may call SwapWithFirstTab, which leaves the updates of the tab widget switched
  // on. They are therefore turned on for this step and off again for the steps that follow.
  m_pTabWidget->setUpdatesEnabled(true);
  UpdateDocTabBar();
  m_pTabWidget->setUpdatesEnabled(false);
  ShowActiveDocument();
  InitHeaderBar(FileNo);
  UpdateFileActions(true);
  UpdateSidebar();
  UpdateCodeProfile();
  m_pEditor->setUpdatesEnabled(true);
  m_pSideBar->setUpdatesEnabled(true);
  m_pTabWidget->setUpdatesEnabled(true);
  emit StatusTextChanged();
}

void CSourceWindow::ShowActiveDocument() {
  if (!m_OpenDocs.contains(m_ActiveFileNo)) {
    return;
  }
  SRC_DOCUMENT& Doc = m_OpenDocs[m_ActiveFileNo];
  m_pEditor->ClearSelection();
  if (!Doc.sText.isEmpty()) {
    m_pEditor->SetSrcDocument(true);
    m_pEditor->SetDocument(Doc.sText, Doc.sFilePath);
  } else {
    m_pEditor->SetSrcDocument(false);
    m_pEditor->SetDocument(QStringLiteral("File not found:\n\n") + Doc.sFilePath +
                               QStringLiteral("\n\nPlease use the source files window to locate the file manually"),
                           QString());
    m_pVScrollBar->setValue(0);
  }
  // This is the number that the query set in the constructor reports for a document with a tab.
  Doc.NumLines = m_pEditor->GetRowCount();
  m_pEditor->ClearHighlights(QColor());
  // A one-time request: the flag is cleared even if the program counter lies in another file. The
  // position reached is stored in Doc, because setting Doc.SliderPos further down would otherwise
  // scroll back to the old place.
  if (m_ScrollToPcOnShow) {
    m_ScrollToPcOnShow = false;
    if (m_PcLoc.File == m_ActiveFileNo && m_PcLoc.IsValid()) {
      ScrollToPc(true);
      Doc.SliderPos = m_pVScrollBar->value();
    }
  }
  if (m_CursorToPcOnShow) {
    // Also a one-time request. Only the stored position is changed here; the caret follows when it
    // is set from Doc just below.
    m_CursorToPcOnShow = false;
    if (m_PcLoc.File == m_ActiveFileNo && m_PcLoc.IsValid()) {
      Doc.CursorPos = GetPcTextPos();
    }
  }
  m_pEditor->SetCursorTextPos(Doc.CursorPos);
  // Set after the caret, so that the stored scroll position holds even if placing the caret moved
  // the view.
  m_pVScrollBar->setValue(Doc.SliderPos);
  if (!IsRunning()) {
    HighlightCallSites();
    HighlightPcLine();
  }
  if (m_AutoExpandPcLine) {
    ExpandPcLine();
  }
}

void CSourceWindow::Close(const QString& sFilePathOrName) {
  // A copy, because the entry is removed below while its path and tab index are still needed. The
  // argument may itself belong to that entry, as in CloseAllButThis, so it must not be read after
  // the removal.
  const SRC_DOCUMENT Doc = GetFile(sFilePathOrName);
  if (Doc.sFilePath.isEmpty()) {
    return;
  }
  const U32 FileNo = GetFileNo(Doc.sFilePath);
  if (FileNo == m_ActiveFileNo) {
    m_pEditor->CloseDocument(FileNo);
    m_pEditor->Clear();
    // Set before the tab goes. Removing the current tab makes another one current, and
    // OnTabIndexChanged would otherwise store positions of the emptied editor under the closed
    // document.
    m_ActiveFileNo = ~0u;
  }
  m_OpenDocs.remove(FileNo);
  SRC_DOCUMENT::ForgetLoadedNo(Doc.sFilePath);
  if (Doc.TabIndex >= 0 && Doc.TabIndex < m_pTabWidget->count()) {
    QWidget* pPage = m_pTabWidget->widget(Doc.TabIndex);
    m_pTabWidget->removeTab(Doc.TabIndex);
    // removeTab takes the page out of the widget but doesn't delete it.
    delete pPage;
    RenumberTabs();
  }
  // With the last tab gone the window returns to its empty state, which also drops documents that
  // were loaded without a tab.
  if (m_pTabWidget->count() == 0) {
    CloseAll();
  }
  emit ContentChanged();
}

void CSourceWindow::CloseAll() {
  m_pEditor->Clear();
  // With signals held back, removing the tabs one by one doesn't activate each neighbour in turn.
  const bool Blocked = m_pTabWidget->blockSignals(true);
  while (m_pTabWidget->count() > 0) {
    QWidget* pPage = m_pTabWidget->widget(0);
    m_pTabWidget->removeTab(0);
    delete pPage;
  }
  m_pTabWidget->blockSignals(Blocked);
  m_pSideBar->Clear();
  m_pComboScope->clear();
  m_pComboSymbols->clear();
  // The value ~0u stands for "no active document". The saved marks in m_SavedFiles are left alone
  // here; ResetFileSaveStates clears them.
  m_ActiveFileNo = ~0u;
  m_OpenDocs.clear();
  SRC_DOCUMENT::ForgetLoadedNos();
  emit ContentChanged();
  emit StatusTextChanged();
}

void CSourceWindow::Clear() { CloseAll(); }

void CSourceWindow::CloseAllButThis() {
  const QString sName = GetActiveFile().sFileName;
  // Goes by tabs, so a document loaded without one stays loaded. The tabs are looked up anew in
  // each round because Close renumbers them.
  while (m_pTabWidget->count() > 1) {
    const int Victim = GetFile(0).sFileName == sName ? 1 : 0;
    Close(GetFile(Victim).sFilePath);
  }
}

void CSourceWindow::CloseAllUneditedDocuments() {
  // The paths are collected first, since closing a document shifts the tabs behind it.
  QStringList aPaths;
  for (int i = 0; i < m_pTabWidget->count(); ++i) {
    const SRC_DOCUMENT& Doc = GetFile(i);
    if (!Doc.HasUnsavedChanges) aPaths << Doc.sFilePath;
  }
  for (const QString& sPath : aPaths) Close(sPath);
}

// Returns 0 when the document was closed without saving, because it had no edits or the answer was
// No, and 1 when it was saved first or isn't loaded at all. The value 2 means that it stays open,
// after Cancel or after a failed save.
int CSourceWindow::NotifyUserClose(const QString& sFilePathOrName) {
  const SRC_DOCUMENT Doc = GetFile(sFilePathOrName);
  if (Doc.sFilePath.isEmpty()) {
    return 1;
  }
  int Answer = 0;
  if (Doc.HasUnsavedChanges) {
    Answer = AskSaveDocuments(Doc.sFileName + QStringLiteral(" is modified. Save changes?"));
    if (Answer == 2) return 2;
    if (Answer == 1 && !SaveDocument(GetFileNo(Doc.sFilePath))) return 2;
  }
  Close(Doc.sFilePath);
  return Answer;
}

int CSourceWindow::NotifyUserCloseAll() {
  // Includes edited documents without a tab, since CloseAll would drop those as well.
  const QStringList aNames = GetDocsWithUnsavedChangesFileNames();
  int Answer = 0;
  if (!aNames.isEmpty()) {
    Answer = AskSaveDocuments(QStringLiteral("The following documents are modified:\n\n") + aNames.join('\n') +
                              QStringLiteral("\n\nSave all changes before closing?"));
    if (Answer == 2) return 2;
    if (Answer == 1 && !SaveAll()) return 2;  // a document that could not be written keeps its edits
  }
  CloseAll();
  return Answer;
}

int CSourceWindow::NotifyUserCloseAllButThis() {
  QStringList aNames = GetDocsWithUnsavedChangesFileNames();
  // The active document stays open, so its name is left out of the question.
  aNames.removeAll(GetActiveFile().sFileName);
  int Answer = 0;
  if (!aNames.isEmpty()) {
    Answer = AskSaveDocuments(QStringLiteral("The following documents are modified:\n\n") + aNames.join('\n') +
                              QStringLiteral("\n\nSave all changes before closing?"));
    if (Answer == 2) return 2;
    if (Answer == 1 && !SaveAll()) return 2;
  }
  CloseAllButThis();
  return Answer;
}

// Writes a document back with its line ends and encoding. A file that cannot be written
// is reported and stays unsaved.
bool CSourceWindow::SaveDocument(U32 FileNo) {
  if (!m_OpenDocs.contains(FileNo)) {
    return false;
  }
  SRC_DOCUMENT& Doc = m_OpenDocs[FileNo];
  QString sText;
  // The latest text is taken from the first place that has it: the editor for the shown document,
  // its edit buffer for a document edited before and now hidden, and the loaded text for one
  // without edits.
  if (FileNo == m_pEditor->GetShownFileNo() && m_pEditor->GetFilePath() == Doc.sFilePath) {
    sText = m_pEditor->GetDocText();
  } else if (m_pEditor->HasEditBuffer(FileNo)) {
    sText = m_pEditor->GetEditedDocText(Doc.sFilePath);
  } else {
    sText = Doc.sText;
  }
  int Mode = Doc.LineEndMode;
  // Only mixed line ends need a question. A uniform document is written with the line ends it was
  // read with.
  if (Mode == 3) {
    Mode = AskLineEnding(this);
  }
  sText = SRCWIN_ConvertLineEndings(sText, Mode);
  // Written beside the file and renamed over it, so that a failed write keeps the old file.
  const QByteArray Bytes = SRCWIN_EncodeFile(sText, m_Encodings.value(FileNo, DOC_ENC_PLAIN));
  QString sError;
  if (!FILE_WriteFileSafely(Doc.sFilePath, Bytes, &sError)) {
    LogError(QStringLiteral("Could not save ") + Doc.sFilePath + QStringLiteral(": ") + sError);
    return false;
  }
  // A chosen format becomes the document's own, so the next save doesn't ask. Mode 3, the entry
  // "None", is not stored, the document stays mixed, and the question comes again.
  if (Mode >= 0 && Mode <= 2) {
    Doc.LineEndMode = Mode;
  }
  // Marks the file as saved since the last ResetFileSaveStates. HasModifiedDocument and
  // IsDocumentModified rely on this mark, which outlasts the unsaved edits it came from.
  m_SavedFiles.insert(FileNo, 1);
  m_pEditor->MarkDocumentSaved(FileNo);
  return true;
}

// True when every document with unsaved edits was written.
bool CSourceWindow::SaveAll() {
  QList<U32> aFileNos = m_OpenDocs.keys();
  // Sorted, so that the documents are saved in a fixed order. A failed save doesn't stop the loop,
  // and the remaining documents are still written.
  std::sort(aFileNos.begin(), aFileNos.end());
  bool IsAllSaved = true;
  for (U32 FileNo : aFileNos) {
    if (m_OpenDocs.value(FileNo).HasUnsavedChanges && !SaveDocument(FileNo)) IsAllSaved = false;
  }
  return IsAllSaved;
}

void CSourceWindow::Save(const QString& sFileNameOrPath) {
  const SRC_DOCUMENT& Doc = GetFile(sFileNameOrPath);
  if (!Doc.sFilePath.isEmpty()) SaveDocument(GetFileNo(Doc.sFilePath));
}

bool CSourceWindow::HasDocumentWithUnsavedChanges(bool LimitToSrcDocs) {
  for (const SRC_DOCUMENT& Doc : std::as_const(m_OpenDocs)) {
    // Looks at edits not yet written. HasModifiedDocument below answers a different question:
    // which files were saved from this window since the marks were last reset.
    if (Doc.HasUnsavedChanges &&
        (!LimitToSrcDocs || FILE_MatchesPatterns(Doc.sFilePath, QString::fromLatin1(kSrcPatterns)))) {
      return true;
    }
  }
  return false;
}

bool CSourceWindow::HasModifiedDocument(bool LimitToSrcDocs) {
  // Without the limit, marks of documents that have since been closed count too. With it, only
  // documents that are still loaded are examined.
  if (!LimitToSrcDocs) return !m_SavedFiles.isEmpty();
  for (auto it = m_OpenDocs.cbegin(); it != m_OpenDocs.cend(); ++it) {
    if (m_SavedFiles.contains(it.key()) && FILE_MatchesPatterns(it->sFilePath, QString::fromLatin1(kSrcPatterns))) {
      return true;
    }
  }
  return false;
}

void CSourceWindow::ResetFileSaveStates() {
  m_SavedFiles.clear();
  m_pEditor->GetCanvas()->update();
  UpdateSidebar();
  UpdateActions();
}

QStringList CSourceWindow::GetDocsWithUnsavedChangesFileNames() {
  QStringList aNames;
  for (const SRC_DOCUMENT& Doc : std::as_const(m_OpenDocs)) {
    if (Doc.HasUnsavedChanges) aNames << Doc.sFileName;
  }
  // Sorted because the message boxes list these names and the order of the container means nothing
  // to the user.
  aNames.sort();
  return aNames;
}

void CSourceWindow::OnDocumentStateChanged(U32 FileNo, bool HasUnsavedChanges) {
  if (!m_OpenDocs.contains(FileNo)) {
    return;
  }
  m_OpenDocs[FileNo].HasUnsavedChanges = HasUnsavedChanges;
  UpdateSidebar();
  UpdateActions();  // an edit moves the caret and the selection without a cursor signal
  UpdateDocTabBar();
}

QStringList CSourceWindow::GetDocTextLines(const QString& sFilePath, bool IncludeInlineAsmCode,
                                           QList<int>* pRowLines) {
  const QStringList aLines = GetDocText(sFilePath, false).split(QLatin1Char('\n'));
  const U32 FileNo = GetFileNo(sFilePath);
  const int TabWidth = static_cast<int>(SYSVAR_GetValue(&SysVarTable[PREF_TAB_SPACING]));
  QStringList aOut;
  if (pRowLines) pRowLines->clear();
  for (int i = 0; i < aLines.size(); ++i) {
    aOut << TEXT_ExpandTabs(aLines.at(i), TabWidth);
    const CSrcLoc Loc{FileNo, static_cast<U32>(i + 1), 0, 0};
    if (m_pEditor->IsLineExpanded(Loc)) {
      if (IncludeInlineAsmCode) {
        aOut << m_pEditor->GetSrcLocInstTexts(Loc);
      } else {
        // Without the instruction texts, empty rows take their place, one per address, so that row
        // numbers still agree with the editor.
        for (int k = 0; k < CSourceEditor::GetSrcLocAddrs(Loc).size(); ++k) aOut << QString();
      }
    }
    if (pRowLines) {
      while (pRowLines->size() < aOut.size()) pRowLines->append(i + 1);
    }
  }
  return aOut;
}

// Each path the finder resolves here is reported back to OnSrcFileLocated, which does not
// start over while this runs.
void CSourceWindow::ReopenResolvedDocuments() {
  if (m_IsReopeningDocuments) {
    return;
  }
  // Puts the flag back when the method is left, by whichever path.
  const QScopedValueRollback<bool> Reopening(m_IsReopeningDocuments, true);
  QStringList aMissing;
  // Collected before anything is closed, because Close and Open change m_OpenDocs and would break
  // a loop over it.
  for (const SRC_DOCUMENT& Doc : std::as_const(m_OpenDocs)) {
    if (!Doc.FileExists) aMissing << Doc.sFilePath;
  }
  for (const QString& sPath : aMissing) {
    const QString sResolved = CFileFinder::GetInstance()->ResolvePath(sPath);
    if (!sResolved.isEmpty() && QFileInfo(sResolved).isFile()) {
      Close(sPath);
      Open(sResolved, DOC_OPEN_FRONT, -1, QPoint(0, 0));
    }
  }
}

// Neither argument is needed: every report leads to a new look at all documents whose file is
// missing.
void CSourceWindow::OnSrcFileLocated(const QString&, const QString&) { ReopenResolvedDocuments(); }

void CSourceWindow::SaveState() {
  // The positions of the active document live in the editor and the scroll bar; its entry is
  // brought up to date before it is copied.
  if (m_OpenDocs.contains(m_ActiveFileNo)) {
    SRC_DOCUMENT& Doc = m_OpenDocs[m_ActiveFileNo];
    Doc.CursorPos = m_pEditor->GetCursorTextPos();
    Doc.SliderPos = m_pVScrollBar->value();
  }
  m_SavedTabIndex = m_pTabWidget->currentIndex();
  m_SavedState.clear();
  for (int i = 0; i < m_pTabWidget->count(); ++i) {
    const SRC_DOCUMENT& Doc = GetFile(i);
    if (Doc.sFilePath.isEmpty()) continue;
    // The record holds the number, the names and the positions but no text, so restoring reads the
    // files from disk again. Documents without a tab are not recorded.
    SRC_DOCUMENT Saved;
    Saved.FileNo = Doc.FileNo;
    Saved.sFilePath = Doc.sFilePath;
    Saved.sFileName = Doc.sFileName;
    Saved.SliderPos = Doc.SliderPos;
    Saved.CursorPos = Doc.CursorPos;
    m_SavedState << Saved;
  }
}

// Reopens the recorded tabs. The editor's edit buffers are kept, so that unsaved edits
// come back with their documents.
void CSourceWindow::RestoreState() {
  // Emptied without closing the shown document's edit buffer (which Clear would do).
  m_pEditor->SetDocument(QString(), QString());
  const bool Blocked = m_pTabWidget->blockSignals(true);
  while (m_pTabWidget->count() > 0) {
    QWidget* pPage = m_pTabWidget->widget(0);
    m_pTabWidget->removeTab(0);
    delete pPage;
  }
  m_pTabWidget->blockSignals(Blocked);
  m_ActiveFileNo = ~0u;
  m_OpenDocs.clear();
  // The reopened documents keep their numbers, and with them their edit buffers.
  SRC_DOCUMENT::ForgetLoadedNos();
  for (const SRC_DOCUMENT& Saved : std::as_const(m_SavedState)) SRC_DOCUMENT::KeepLoadedNo(Saved.sFilePath, Saved.FileNo);
  // Each document is opened in front of the others, so the list is walked backwards. For tabs A,
  // B, C the calls open C, then B, then A, which gives the old order again.
  for (int i = m_SavedState.size() - 1; i >= 0; --i) {
    const SRC_DOCUMENT& Saved = m_SavedState.at(i);
    Open(Saved.sFilePath, DOC_OPEN_FRONT, Saved.SliderPos, Saved.CursorPos);
  }
  SetCurrentTab(m_SavedTabIndex);
  for (auto it = m_OpenDocs.begin(); it != m_OpenDocs.end(); ++it) {
    // The entries were made anew from the files, so whether a document has unsaved edits is asked
    // of the editor, whose buffers survived. The tab texts then get their asterisks back.
    it->HasUnsavedChanges = m_pEditor->IsDocumentModified(it.key());
  }
  UpdateDocTabBarTexts();
}

// Because the entries are dropped and opened again, this reads every document with a tab from
// disk, while unsaved edits stay in the editor's buffers.
void CSourceWindow::Refresh() {
  SaveState();
  RestoreState();
}

void CSourceWindow::OnProgramFileOpened(const QString& sFilePath) {
  // Saves made before this point no longer count as modifications, whichever program is opened.
  ResetFileSaveStates();
  // Opening the same program again keeps the tabs but reads their files anew. For another program
  // the documents without edits are closed.
  if (sFilePath == LastProgramPath()) {
    SaveState();
    RestoreState();
  } else {
    // Documents with unsaved edits stay open, so that their edits are not lost.
    QStringList aClose;
    for (const SRC_DOCUMENT& Doc : std::as_const(m_OpenDocs)) {
      if (!Doc.HasUnsavedChanges) aClose << Doc.sFilePath;
    }
    for (const QString& sPath : aClose) Close(sPath);
  }
  LastProgramPath() = sFilePath;
}

// ---------------------------------------------------------------------------------------
// Tabs

void CSourceWindow::SetCurrentTab(int Index) { m_pTabWidget->setCurrentIndex(Index); }

void CSourceWindow::RenumberTabs() {
  // Documents without a tab must end up with -1, so all are reset before the tabs hand out their
  // positions. To be called after every change to the number or order of tabs, as GetFile callers
  // such as Close remove a tab by this index.
  for (auto it = m_OpenDocs.begin(); it != m_OpenDocs.end(); ++it) it->TabIndex = -1;
  for (int i = 0; i < m_pTabWidget->count(); ++i) {
    const QString sPath = m_pTabWidget->widget(i)->objectName();
    const U32 FileNo = GetFileNo(sPath);
    if (m_OpenDocs.contains(FileNo)) m_OpenDocs[FileNo].TabIndex = i;
    m_pTabWidget->setTabToolTip(i, sPath);
  }
}

void CSourceWindow::OnTabMoved() { RenumberTabs(); }

// Exchanges two tabs without activating anything. With tabs A, B, C, D and Index 2, C is removed
// first and then A, which leaves B, D; C goes in at 0 and A at 2, giving C, B, A, D. The higher
// index has to go first, or removing tab 0 would shift it.
void CSourceWindow::SwapWithFirstTab(int Index) {
  if (Index <= 0 || Index >= m_pTabWidget->count()) return;
  m_pTabWidget->setUpdatesEnabled(false);
  const bool Blocked = m_pTabWidget->blockSignals(true);
  QWidget* pFirst = m_pTabWidget->widget(0);
  QWidget* pOther = m_pTabWidget->widget(Index);
  const QString sFirst = m_pTabWidget->tabText(0), sOther = m_pTabWidget->tabText(Index);
  m_pTabWidget->removeTab(Index);
  m_pTabWidget->removeTab(0);
  m_pTabWidget->insertTab(0, pOther, sOther);
  m_pTabWidget->insertTab(Index, pFirst, sFirst);
  // The moved tab is made current while signals are held back. The only caller here passes the
  // current tab, so the active document stays the same.
  m_pTabWidget->setCurrentIndex(0);
  m_pTabWidget->blockSignals(Blocked);
  m_pTabWidget->setUpdatesEnabled(true);
  RenumberTabs();
}

void CSourceWindow::UpdateDocTabBar() {
  if (m_pTabWidget->count() == 0) return;
  const int Current = m_pTabWidget->currentIndex();
  const QRect Rect = m_pTabWidget->tabBar()->tabRect(Current);
  // The scroll buttons of the bar have no width, so a tab beyond the edge couldn't be reached by
  // scrolling. With a widget 400 wide and a button 20 wide the limit is 375, and a current tab
  // that ends at 380 changes places with the first.
  if (Current > 0 && Rect.right() > m_pTabWidget->width() - m_pTabBarDropDownButton->width() - 5) {
    SwapWithFirstTab(Current);
  }
  // A press on the close button of a tab that was not current closes that tab.
  if (QApplication::mouseButtons() & Qt::LeftButton) {
    QTabBar* pTabBar = m_pTabWidget->tabBar();
    // Counted downwards, so that closing a tab doesn't shift those still to be looked at.
    for (int i = pTabBar->count() - 1; i >= 0; --i) {
      QWidget* pClose = pTabBar->tabButton(i, QTabBar::RightSide);
      if (pClose != nullptr && pClose->isVisible() && pClose->rect().contains(pClose->mapFromGlobal(QCursor::pos()))) {
        OnTabCloseRequested(i);
      }
    }
  }
  UpdateDocTabBarHighlights();
  UpdateDocTabBarTexts();
}

// The current tab stands out in the selection colour, bold, while the window has the
// focus; its close button is then white, and red under the mouse.
void CSourceWindow::UpdateDocTabBarHighlights() {
  static const QString s_sCommon = QStringLiteral(
      "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button {subcontrol-position:right}");
  static const QString s_sTabs = QStringLiteral(
      "QTabBar::tab {margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}QTabBar::tab "
      "{padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}");
  static const QString s_sCloseHover = QStringLiteral(
      "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}");
  QTabBar* pTabBar = m_pTabWidget->tabBar();
  QString sSheet;
  QPalette Palette = pTabBar->palette();
  if (HasFocus() && m_pTabWidget->count() > 0) {
    QFont Bold = m_pTabWidget->font();
    Bold.setWeight(QFont::Bold);
    // Reserves room for the bold text, which is wider than the normal one the tab was laid out
    // for. A text 80 wide gives a minimum of 106.
    const int MinWidth = QFontMetrics(Bold).horizontalAdvance(m_pTabWidget->tabText(m_pTabWidget->currentIndex())) + 26;
    sSheet = s_sCommon +
             QStringLiteral("QTabBar::close-button:selected {image: url(:/Resources/Icons/titlebar-close-icon-white.png); "
                            "icon-size:10px}QTabBar::close-button:!selected {image: "
                            "url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}") +
             s_sCloseHover + s_sTabs +
             QStringLiteral("QTabBar::tab:selected {font-weight: bold; color: palette(highlighted-text); "
                            "background-color: palette(highlight)}"
                            "QTabBar::tab:selected {min-width:%1px}QTabBar::scroller {width: 0px}")
                 .arg(MinWidth);
    for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      Palette.setColor(Group, QPalette::Base, Palette.color(Group, QPalette::Highlight));
    }
  } else {
    sSheet = s_sCommon +
             QStringLiteral("QTabBar::close-button {image: url(:/Resources/Icons/titlebar-close-icon.png); "
                            "icon-size:10px}") +
             s_sCloseHover + s_sTabs + QStringLiteral("QTabBar::scroller {width: 0px}");
    Palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
  }
  // Setting a style sheet makes Qt style the widget again, so it is done only when the sheet
  // differs. The palette is set afterwards in either case.
  if (m_pTabWidget->styleSheet() != sSheet) m_pTabWidget->setStyleSheet(sSheet);
  pTabBar->setPalette(Palette);
}

void CSourceWindow::UpdateDocTabBarTexts() {
  for (int i = 0; i < m_pTabWidget->count(); ++i) {
    const SRC_DOCUMENT& Doc = GetFile(i);
    QString sText = m_pTabWidget->tabText(i);
    // The asterisk marks unsaved edits: "main.c" becomes "main.c*" and back. The text is touched
    // only if the mark and the state disagree.
    if (sText.contains(QLatin1Char('*')) != Doc.HasUnsavedChanges) {
      sText.remove(QLatin1Char('*'));
      if (Doc.HasUnsavedChanges) sText += QLatin1Char('*');
      m_pTabWidget->setTabText(i, sText);
    }
  }
}

void CSourceWindow::OnTabCloseRequested(int Index) {
  if (Index < 0 || Index >= m_pTabWidget->count()) return;
  // Closing goes through the command with the path as its argument; no tab is removed directly
  // here.
  ACTION_Perform(ID_TAB_FILE_CLOSE, m_pTabWidget->widget(Index)->objectName());
}

void CSourceWindow::OnTabBarArrowButtonPressed() {
  QMenu Menu(m_pTabWidget);
  for (int i = 0; i < m_pTabWidget->count(); ++i) {
    QAction* pAction = Menu.addAction(m_pTabWidget->tabText(i));
    pAction->setData(i);
  }
  // Lines up the right edges of the menu and the button. For a button at 300 that is 20 wide and a
  // menu 120 wide, the menu starts at 200.
  const QPoint Pos(m_pTabBarDropDownButton->x() + m_pTabBarDropDownButton->sizeHint().width() - Menu.sizeHint().width(),
                   m_pTabBarDropDownButton->geometry().bottom() + 1);
  // The menu blocks until an entry is chosen, or returns null when it is dismissed. Each entry
  // carries its tab number as data.
  if (QAction* pChosen = Menu.exec(m_pTabBarDropDownButton->parentWidget()->mapToGlobal(Pos))) {
    SetCurrentTab(pChosen->data().toInt());
  }
  // The menu opens on the press, before the button sees a release, so the pressed look is taken
  // back by hand.
  m_pTabBarDropDownButton->setDown(false);
}

void CSourceWindow::OnActionShowNextDocumentTriggered() {
  const int Count = m_pTabWidget->count();
  // Wraps around: from tab 2 of 3 the next is (2 + 1) % 3 = 0. The check of Count also keeps the
  // division from being by zero.
  if (Count > 0) SetCurrentTab((m_pTabWidget->currentIndex() + 1) % Count);
}

namespace {
QString FindCounterpart(const QString& sActive, const char* sPatterns) {
  const int Dot = sActive.lastIndexOf(QLatin1Char('.'));
  if (Dot < 0) return QString();
  const QString sBase = sActive.left(Dot + 1);
  for (const QString& sPattern : QString::fromLatin1(sPatterns).split(QLatin1Char(' '))) {
    // Drops the "*." of the pattern and puts the rest behind the base name, dot included:
    // "main.cpp" with "*.h" gives "main.h". The patterns are tried from left to right and the
    // first file known to the source files window wins.
    const QString sName = sBase + sPattern.mid(2);
    const SRC_DOCUMENT& Doc = CSourceFilesWindow::FindDocument(ELFWRAP_GetSrcFileId(sName));
    if (!Doc.sFilePath.isEmpty()) return Doc.sFilePath;
  }
  return QString();
}
}  // namespace

QString CSourceWindow::GetHeaderFilePath() { return FindCounterpart(GetActiveFile().sFileName, "*.h *.hpp *.hh *.H *.hxx"); }
QString CSourceWindow::GetImplFilePath() { return FindCounterpart(GetActiveFile().sFileName, "*.c *.cpp *.cc *.C *.cxx"); }

// ---------------------------------------------------------------------------------------
// Navigation

int CSourceWindow::GetViewRowsHalf() const {
  // At least 1, because the row height is a divisor. The number of rows is rounded up, so a view
  // 405 high with rows of 20 has 21 rows and the result is 10.
  const int h = std::max(1, m_pEditor->GetRowHeight());
  const int Rows = (m_pEditor->GetViewRect().height() + h - 1) / h;
  return Rows / 2;
}

void CSourceWindow::AddObsvPoint(QPoint TextPos) {
  const EDITOR_ROW& Row = m_pEditor->GetRow(TextPos.y());
  OBSV_POINT Point;
  // Negative values are raised to 0 before the casts, as they would turn into huge unsigned
  // numbers.
  Point.Loc = CSrcLoc{m_ActiveFileNo, static_cast<U32>(std::max(0, Row.DocLine)),
                      static_cast<U32>(std::max(0, TextPos.x())), 0};
  Point.HScroll = m_pHScrollBar->value();
  Point.VScroll = m_pVScrollBar->value();
  // A point on the same line of the same file as the last one is not added again, so moving within
  // a line leaves one entry. In either case the position moves to the end of the list.
  if (m_ObsvPoints.isEmpty() || m_ObsvPoints.last().Loc.File != Point.Loc.File ||
      m_ObsvPoints.last().Loc.Line != Point.Loc.Line) {
    m_ObsvPoints.append(Point);
  }
  m_ObsvPointPos = static_cast<I32>(m_ObsvPoints.size()) - 1;
}

void CSourceWindow::ShowObsvPoint(const OBSV_POINT& Point) {
  // The history is not extended, or stepping through it would add new points. The scroll values
  // come after it, because selecting the location may itself scroll.
  SelectSrcLoc(Point.Loc, 0, true, false);
  m_pHScrollBar->setValue(Point.HScroll);
  m_pVScrollBar->setValue(Point.VScroll);
}

void CSourceWindow::SelectNextObsvPoint() {
  // The size is signed, so for an empty list the bound is -1 and nothing is shown.
  if (m_ObsvPointPos < m_ObsvPoints.size() - 1) ShowObsvPoint(m_ObsvPoints.at(++m_ObsvPointPos));
}

void CSourceWindow::SelectPrevObsvPoint() {
  if (m_ObsvPointPos > 0 && m_ObsvPointPos < m_ObsvPoints.size()) ShowObsvPoint(m_ObsvPoints.at(--m_ObsvPointPos));
}

void CSourceWindow::SelectSrcLoc(CSrcLoc Loc, int CharCnt, bool SetFocus, bool UpdateCursorHistory) {
  if (!Loc.IsValid()) return;
  if (SetFocus) m_pEditor->setFocus();
  // The location has to be in the shown document before the editor can turn it into a text
  // position, so opening comes before the calls below.
  Open(ELFWRAP_GetSrcFilePath(Loc.File), DOC_OPEN_FRONT, -1, QPoint(0, 0));
  const QPoint RowPos = m_pEditor->GetTextPos(CSrcLoc{Loc.File, Loc.Line, 0, 0});
  m_pEditor->EnsureRowVisible(RowPos.y(), GetViewRowsHalf());
  const QPoint TextPos = m_pEditor->GetTextPos(Loc);
  if (UpdateCursorHistory) AddObsvPoint(QPoint(static_cast<int>(Loc.Column), static_cast<int>(Loc.Line) - 1));
  m_pEditor->SelectText(TextPos, CharCnt);
  UpdateSidebar();
}

void CSourceWindow::SelectText(const QString&, QPoint TextPos, int Len, bool CenterInEditor) {
  // Without its file the editor shows a notice in place of the document, and there is nothing to
  // select. The path argument isn't used: the text is that of the active document, which is why
  // SelectTextIn opens the file first.
  if (!GetActiveFile().FileExists) return;
  m_pEditor->SelectText(TextPos, Len);
  EnsureTextLineVisible(TextPos.y(), CenterInEditor);
  m_pEditor->EnsureColVisible(TextPos.x(), 10);
  OnCursorPositionChanged();
}

void CSourceWindow::SelectTextIn(const QString& sFilePath, QPoint TextPos, int Len) {
  Open(sFilePath, DOC_OPEN_FRONT);
  SelectText(sFilePath, TextPos, Len, true);
}

bool CSourceWindow::ResolveSrcLineColumn(CSrcLoc& Loc, const QString& sSymbolName) {
  // Called for its effect: it has the document loaded, without a tab if need be, so that the
  // line's text can be read below.
  Loc.GetDocumentLines(true);
  const qsizetype i = Loc.GetLineText().indexOf(sSymbolName);
  if (i < 0) return false;
  // A given column is lowered by one, so 5 becomes 4; for column 0 the place of the symbol's first
  // occurrence is used. If the line doesn't contain the symbol, Loc is left unchanged.
  Loc.Column = Loc.Column != 0 ? Loc.Column - 1 : static_cast<U32>(i);
  return true;
}

// ---------------------------------------------------------------------------------------
// Queries

namespace {
// Stands for "no such document" wherever a reference has to be returned. It is one shared object,
// reset on every call, so anything written to it is lost at the next miss. Callers recognise it by
// its empty sFilePath.
SRC_DOCUMENT& EmptyDoc() {
  static SRC_DOCUMENT s_Empty;
  s_Empty = SRC_DOCUMENT();
  s_Empty.FileNo = ~0u;
  return s_Empty;
}
}  // namespace

SRC_DOCUMENT& CSourceWindow::GetActiveFile() { return GetFileByNo(m_ActiveFileNo); }

SRC_DOCUMENT& CSourceWindow::GetFile(const QString& sFilePathOrName) {
  if (sFilePathOrName.isEmpty()) return EmptyDoc();
  SRC_DOCUMENT& Doc = GetFileByNo(GetFileNo(sFilePathOrName));
  if (!Doc.sFilePath.isEmpty()) return Doc;
  // A bare file name names the loaded document of that name.
  if (!sFilePathOrName.contains(QLatin1Char('/')) && !sFilePathOrName.contains(QLatin1Char('\\'))) {
    // Tried only after the lookup by number failed and only for names without a slash or
    // backslash, so a full path never matches another file of the same name.
    for (auto it = m_OpenDocs.begin(); it != m_OpenDocs.end(); ++it) {
      if (it->sFileName == sFilePathOrName) return *it;
    }
  }
  return EmptyDoc();
}

SRC_DOCUMENT& CSourceWindow::GetFile(int TabNumber) {
  if (TabNumber < 0 || TabNumber >= m_pTabWidget->count()) return EmptyDoc();
  return GetFileByNo(GetFileNo(m_pTabWidget->widget(TabNumber)->objectName()));
}

// The result refers to the entry inside m_OpenDocs and must not be used after that document is
// closed; callers that close it take a copy first.
SRC_DOCUMENT& CSourceWindow::GetFileByNo(U32 FileNo) {
  auto it = m_OpenDocs.find(FileNo);
  return it != m_OpenDocs.end() ? *it : EmptyDoc();
}

QList<SRC_DOCUMENT> CSourceWindow::GetOpenDocs() {
  QList<SRC_DOCUMENT> aDocs;
  // In tab order and as copies. Documents loaded without a tab are missing here, while
  // GetFilePaths includes them.
  for (int i = 0; i < m_pTabWidget->count(); ++i) aDocs << GetFile(i);
  return aDocs;
}

QStringList CSourceWindow::GetFilePaths() {
  QStringList aPaths;
  for (const SRC_DOCUMENT& Doc : std::as_const(m_OpenDocs)) aPaths << Doc.sFilePath;
  aPaths.sort();
  return aPaths;
}

// Means "has a tab": a document loaded without one has the index -1 and doesn't count as open.
bool CSourceWindow::IsOpen(const QString& sFilePathOrName) { return GetFile(sFilePathOrName).TabIndex != -1; }

bool CSourceWindow::IsDocumentModified(U32 FileNo) {
  return m_SavedFiles.value(FileNo) == 1 || GetFileByNo(FileNo).HasUnsavedChanges;
}

QString CSourceWindow::GetDocText(const QString& sFilePathOrName, bool RequireDocOpen) {
  const SRC_DOCUMENT& Doc = GetFile(sFilePathOrName);
  const QString sPath = Doc.sFilePath.isEmpty() ? sFilePathOrName : Doc.sFilePath;
  // Edits come first, then the loaded text, and the file on disk only if the document need not be
  // open. The text from disk is given LF line ends too, so callers can split each result in the
  // same way.
  if (m_pEditor->HasEditBuffer(GetFileNo(sPath))) return m_pEditor->GetEditedDocText(sPath);
  if (!Doc.sFilePath.isEmpty()) return Doc.sText;
  if (!RequireDocOpen) return TEXT_ConvertLineEndings(FILE_ReadTextFile(sPath), LE_LF);
  return QString();
}

QString CSourceWindow::GetActiveDocTextLine(CSrcLoc Loc) {
  if (Loc.File != m_pEditor->GetShownFileNo()) return QString();
  return m_pEditor->GetRow(m_pEditor->GetTextPos(CSrcLoc{Loc.File, Loc.Line, 0, 0}).y()).Text.toString();
}

// The text of a line of a loaded document; the end of the text ends the last line.
QString CSourceWindow::GetFileTextLine(CSrcLoc Loc) {
  const SRC_DOCUMENT& Doc = GetFileByNo(Loc.File);
  if (Doc.sFilePath.isEmpty() || Loc.Line == 0) return QString();
  const qsizetype L = Loc.Line;
  if (L > Doc.LineOffsets.size()) return QString();
  const qsizetype Start = Doc.LineOffsets.at(L - 1) + 1;
  const qsizetype End = L < Doc.LineOffsets.size() ? Doc.LineOffsets.at(L) : Doc.sText.size();
  return Start < End ? Doc.sText.mid(Start, End - Start) : QString();
}

QString CSourceWindow::GetSelectedTextOrWordUnderCursor() {
  const QString sSel = m_pEditor->GetSelectedText();
  return sSel.isEmpty() ? m_pEditor->GetTextAtCursor(0) : sSel;
}

QString CSourceWindow::GetFileNameUnderCursor() { return m_pEditor->GetTextAtCursor(2); }

QString CSourceWindow::GetCursorInfoStr(CURSOR_INFO Info) {
  return QStringLiteral("Ln %1  Ch %2").arg(Info.Line + 1).arg(Info.Column + 1);
}

// The cursor position in the shown document; nothing without one.
QString CSourceWindow::GetStatusText() {
  if (!m_OpenDocs.contains(m_ActiveFileNo)) {
    return QString();
  }
  const QPoint Pos = m_pEditor->GetCursorTextPos();
  CURSOR_INFO Info;
  Info.Document = static_cast<I32>(m_ActiveFileNo);
  Info.Column = std::max(0, Pos.x());
  const EDITOR_ROW& Row = m_pEditor->GetRow(Pos.y());
  Info.Line = Row.DocLine > 0 ? Row.DocLine - 1 : std::max(0, Pos.y());
  return GetCursorInfoStr(Info);
}

QPoint CSourceWindow::GetCursorTextPos() { return m_pEditor->GetCursorTextPos(); }

// Clearing a selection is the operation that CancelOperation carries out, so there is something to
// cancel only while text is selected.
bool CSourceWindow::IsEscapeKeyOpActive() { return m_pEditor->HasSelection(); }

void CSourceWindow::CancelOperation() {
  m_pEditor->ClearSelection();
  m_pEditor->GetCanvas()->update();
}

void CSourceWindow::RemoveCursor() {
  m_pEditor->SetCursorTextPos(QPoint(-1, -1));
  // The stored position is marked too, as ShowActiveDocument sets the caret from it.
  if (m_OpenDocs.contains(m_ActiveFileNo)) m_OpenDocs[m_ActiveFileNo].CursorPos.setX(-1);
}

// Breakpoints follow lines inserted or removed: those at or below the edited line move
// by the count. The edited line is that of the caret's row less the count, counted in
// document lines, so that instruction rows of expanded lines between and a removal at
// the end of the document (whose rows are gone) give the line the edit began at.
void CSourceWindow::OnDocumentEdited(EDIT_EVENT Event) {
  if (Event.Kind == 1 || Event.Kind == 2) {
    const EDITOR_ROW& Caret = m_pEditor->GetRow(Event.Line + Event.Count);
    const int Line = std::max(1, Caret.DocLine) - Event.Count;
    if (Line > 0) {
      BREAK_ShiftBreakpointLines(CSrcLoc{m_pEditor->GetShownFileNo(), static_cast<U32>(Line), 0, 0}, Event.Count);
    }
  }
  Repaint();
}


#include "moc_SourceWindow.cpp"
