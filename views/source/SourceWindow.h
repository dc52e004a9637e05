#pragma once
// The source window: every source document the debugger has loaded, one of them shown
// in the source editor beside its side bar, a tab per shown document; opening, closing
// and saving documents with their line ends and encodings; tabs, locations, text
// selection and the navigation history; the document queries of the other windows;
// the execution display (PC line, call sites, side-bar icons, device events); and run
// control from the source text. A process-wide window. GUI thread only.

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "gui/Window.h"
#include "views/source/SourceDocument.h"
#include "views/source/SourceEditor.h"

class CSymbol;

class CSideBar;
class CTimer;
class QAction;
class QComboBox;
class QContextMenuEvent;
class QFrame;
class QMenu;
class QMouseEvent;
class QScrollBar;
class QTabWidget;
class QToolButton;
class QWheelEvent;

enum DOC_OPEN_MODES : int {
  DOC_OPEN_FRONT = 0,
  DOC_OPEN_APPEND = 1,
  DOC_OPEN_NO_TAB = 2,
};

// The cursor record of the status text; column and line from 0.
struct CURSOR_INFO {
  I32 Document = 0;
  I32 Column = 0;
  I32 Line = 0;
};

// One place of the navigation history.
struct OBSV_POINT {
  CSrcLoc Loc;
  I32 HScroll = 0;
  I32 VScroll = 0;
};

// How a document's text was stored on disk, so that it is written back alike.
enum DOC_ENCODINGS : int {
  DOC_ENC_PLAIN = 0,  // UTF-8 without byte-order mark
  DOC_ENC_UTF8_BOM = 1,
  DOC_ENC_UTF16LE = 2,
  DOC_ENC_UTF16BE = 3,
};

// The line-ending mode of a document's text: CR LF (0), LF (1), CR (2) or mixed (3),
// from the first ten line ends; a text without line ends counts as LF.
int SRCWIN_DetectLineEnding(const QString& sText);
// The text with every line end made the mode's (0 CR LF, 1 LF, 2 CR); other modes
// leave it as it is.
QString SRCWIN_ConvertLineEndings(const QString& sText, int Mode);
// The text of a file as the window reads it: its encoding from a byte-order mark.
QString SRCWIN_DecodeFile(const QByteArray& Bytes, DOC_ENCODINGS* pEncoding);
QByteArray SRCWIN_EncodeFile(const QString& sText, DOC_ENCODINGS Encoding);

class CSourceWindow : public CWindow {
  Q_OBJECT

public:
  static CSourceWindow* GetInstance(QWidget* pParent = nullptr);
  // The window when it exists, else null (for the lower layers' hooks).
  static CSourceWindow* GetExisting();
  ~CSourceWindow() override;
  // The window's own IsOpen (of a document) and RestoreState (of the tabs that SaveState
  // kept) stand beside the framework's.
  using CWindow::IsOpen;
  using CWindow::RestoreState;

  CSourceEditor* GetEditor() const { return m_pEditor; }
  // Runs once the pointer has rested on the text; then the hovered word's tooltip is set up.
  CTimer* GetTooltipDelayTimer() const { return m_pTooltipDelayTimer; }
  QTabWidget* GetTabWidget() const { return m_pTabWidget; }
  U32 GetActiveFileNo() const { return m_ActiveFileNo; }
  U64 GetPC() const { return m_PC; }
  const QList<OBSV_POINT>& GetObsvPoints() const { return m_ObsvPoints; }
  I32 GetObsvPointPos() const { return m_ObsvPointPos; }
  QAction* GetAction(const QString& sObjectName) const;
  QComboBox* GetScopeBox() const { return m_pComboScope; }
  QComboBox* GetSymbolsBox() const { return m_pComboSymbols; }
  QFrame* GetHeaderBar() const { return m_pHeaderBar; }
  CSideBar* GetSideBar() const { return m_pSideBar; }
  bool IsContextMenuOpen() const { return m_IsContextMenuOpen; }

  // The line-ending question of a save; tests answer it.
  using LINE_END_QUESTION = int (*)(QWidget* pParent);
  static void SetLineEndQuestion(LINE_END_QUESTION pfAsk);

signals:
  void Initialized();
  void ResetExecCounters();
  void DocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);
  // The address ranges of the shown file for the code profile, under the window's own key.
  void CodeProfileRangesChanged(U32 WindowKey, const QAddrRanges& Ranges);

public slots:
  // ---- Documents ----
  void Open(const QString& sFilePath, int Mode, int SliderPos, QPoint CursorPos);
  void Open(const QString& sFilePath, int Mode, int SliderPos) { Open(sFilePath, Mode, SliderPos, QPoint(0, 0)); }
  void Open(const QString& sFilePath, int Mode) { Open(sFilePath, Mode, -1); }
  void Open(const QString& sFilePath) { Open(sFilePath, DOC_OPEN_FRONT); }
  void Close(const QString& sFilePathOrName);
  void CloseAll();
  void CloseAllButThis();
  void CloseAllUneditedDocuments();
  int NotifyUserClose(const QString& sFilePathOrName);
  int NotifyUserCloseAll();
  int NotifyUserCloseAllButThis();
  void Save(const QString& sFileNameOrPath);
  bool SaveAll();
  bool SaveDocument(U32 FileNo);
  bool HasDocumentWithUnsavedChanges(bool LimitToSrcDocs = false);
  bool HasModifiedDocument(bool LimitToSrcDocs = false);
  // Whether the sources are taken to match the program (Debug.Start sets and clears it).
  void SetSourcesMatchProgram(bool IsMatching) { m_IsSourcesMatchProgram = IsMatching; }
  bool IsSourcesMatchProgram() const { return m_IsSourcesMatchProgram; }
  void SetShowSrcDocModifiedNotifications(bool DoShow) { m_ShowSrcDocModifiedNotifications = DoShow; }
  void ResetFileSaveStates();
  QStringList GetDocsWithUnsavedChangesFileNames();
  // pRowLines, when given, receives each row's 1-based document line (an instruction
  // row's is the line it belongs to).
  QStringList GetDocTextLines(const QString& sFilePath, bool IncludeInlineAsmCode, QList<int>* pRowLines = nullptr);
  void ReopenResolvedDocuments();
  void OnSrcFileLocated(const QString& sOldPath, const QString& sNewPath);
  void SaveState();
  void RestoreState();
  void Refresh();
  void Clear() override;
  void OnTabIndexChanged(int Index);
  void OnDocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);

  // ---- Tabs and navigation ----
  void SetCurrentTab(int Index);
  void UpdateDocTabBar();
  void UpdateDocTabBarHighlights();
  void UpdateDocTabBarTexts();
  void OnTabMoved();
  void OnTabCloseRequested(int Index);
  void OnTabBarArrowButtonPressed();
  void OnActionShowNextDocumentTriggered();
  QString GetHeaderFilePath();
  QString GetImplFilePath();
  void SelectNextObsvPoint();
  void SelectPrevObsvPoint();
  void SelectSrcLoc(CSrcLoc Loc, int CharCnt = 0, bool SetFocus = true, bool UpdateCursorHistory = false);
  void SelectText(const QString& sFilePath, QPoint TextPos, int Len, bool CenterInEditor = false);
  void SelectTextIn(const QString& sFilePath, QPoint TextPos, int Len);
  bool ResolveSrcLineColumn(CSrcLoc& Loc, const QString& sSymbolName);

  // ---- Queries ----
  SRC_DOCUMENT& GetActiveFile();
  SRC_DOCUMENT& GetFile(const QString& sFilePathOrName);
  SRC_DOCUMENT& GetFile(int TabNumber);
  SRC_DOCUMENT& GetFileByNo(U32 FileNo);
  U32 GetFileNo(const QString& sFilePathOrName);
  QList<SRC_DOCUMENT> GetOpenDocs();
  QStringList GetFilePaths();
  U32 GetFileCount() { return static_cast<U32>(m_OpenDocs.size()); }
  bool IsEmpty() override { return m_OpenDocs.isEmpty(); }
  bool IsVisible() override { return true; }
  bool IsOpen(const QString& sFilePathOrName);
  bool IsDocumentModified(U32 FileNo);
  QString GetDocText(const QString& sFilePathOrName, bool RequireDocOpen = false);
  QString GetActiveDocTextLine(CSrcLoc Loc);
  QString GetFileTextLine(CSrcLoc Loc);
  QString GetSelectedTextOrWordUnderCursor();
  QString GetFileNameUnderCursor();
  static QString GetCursorInfoStr(CURSOR_INFO Info);
  QString GetStatusText() override;
  CSrcLoc GetPcLoc() const { return m_PcLoc; }
  QPoint GetPcTextPos();
  QPoint GetCursorTextPos();
  bool IsEscapeKeyOpActive() override;
  void CancelOperation() override;
  void UnselectAll() { CancelOperation(); }
  void RemoveCursor();
  void OnDocumentEdited(EDIT_EVENT Event);
  QString GetName() override { return QStringLiteral("Source"); }

  // ---- Execution display ----
  void Update(U64 NewPC, U8 StatusPC) override;
  void ClearPC();
  void ViewPC();
  void SelectPcLine();
  void EnsurePcVisible(bool CenterInEditor);
  void ScrollToPc(bool CenterInEditor);
  void EnsureTextLineVisible(int DocLine, bool CenterInEditor);
  void HighlightPcLine();
  void HighlightCallSites();
  void ClearHighlights(QColor Color = QColor());
  void ExpandPcLine();
  void SetAutoExpandPcLine(bool Enabled) { m_AutoExpandPcLine = Enabled; }
  void ExpandAll() override;
  void CollapseAll() override { CollapseAll(true); }
  void CollapseAll(bool UpdateHistory);
  void OnActionExpandLineTriggered();
  void OnActionCollapseLineTriggered();
  void ShowProgramEntryPoint();
  void UpdateSidebar();
  void UpdateSidebarRowAddrs();
  void UpdateSidebarIcons();
  void UpdateSidebarProfiles();
  void ClearSidebar();
  void UpdateCodeProfile();
  void Repaint() override;
  void SetActive(bool Active) override;
  void OnVerticalScrollbarValueChanged(int Value);
  void OnVerticalScrollbarRangeChanged();
  void OnDocLineExpansionStateToggled(int DocLine);
  // After an expansion change (Line -1: several lines): the cursor row, else the PC,
  // stays in view; the side bar and the action states follow.
  void OnLineExpansionStateToggled(int Line);
  void OnLineExpansionRequested();
  void OnSidebarClicked(int Row, int Button);
  void OnCursorPositionChanged();
  // Wherever the caret went, the status bar's cursor position and the function box follow.
  void OnEditorCursorMoved();
  void OnProgramFileOpened(const QString& sFilePath) override;
  void OnPluginLoaded(const QString& sFilePath, int Type) override;
  void OnPluginReconfigured(const QString& sFilePath, int Type) override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnBacktraceSelectionChanged(I64 InstIdx) override;

  // ---- Find, go-to and edit commands (SourceWindowFind.cpp) ----
  void OnActionFindNextTriggered();
  void OnActionFindPrevTriggered();
  void OnActionFindNextUnderCursorTriggered();
  void OnActionGotoLineTriggered();
  void OnActionOpenIncludeFileTriggered();
  void OnActionGotoHeaderFileTriggered();
  void OnActionShowPCTriggered();
  void OnActionExpandAllLinesTriggered() { ExpandAll(); }
  void OnActionCollapseAllLinesTriggered() { CollapseAll(true); }
  void OnActionCutTriggered();
  void OnActionPasteTriggered();
  void OnActionSelectAllTriggered();
  void SelectAll();
  void SetFocus();
  void SetCursorTextPos(QPoint TextPos);
  void EnsureTextColVisible(int Col);
  void OnActionLineNumberFreqTriggered(QAction* pAction);
  // The "Line Numbers" submenu of the editor's context menu, owned by the parent.
  QMenu* CreateLineNumberMenu(QWidget* pParent);

  // ---- Run control ----
  void StepIntoAsync();
  void StepOverAsync();
  void StepOutAsync();
  void OnActionRunToCursorTriggered();
  void OnActionSetNextStmntTriggered();
  void OnActionSetNextPCTriggered();
  // Break.OnChange: a data breakpoint that halts when the named symbol is written.
  void OnActionBreakOnChangeTriggered();

  // ---- Header bar (SourceHeaderBar.cpp) ----
  void InitHeaderBar(U32 FileNo);
  void SetHeaderBarSelection(ELF_SYM_HANDLE hSymbol);
  // The function box names the function that holds the cursor's line.
  void SelectCursorFunction();
  void OnComboBoxScopeIndexChanged();
  void OnComboBoxSymbolsIndexChanged();
  void SetHeaderBarLocked(bool Locked);
  void SetHeaderBarVisible(bool Visible);
  void AdjustHeaderBarLeftMargin();
  void OnHeaderBarUpdateTimerTimeout();
  void OnActionLockHeaderBarTriggered();

  // ---- Context menus, pointer routing, action states (SourceWindowMenus.cpp) ----
  void ShowContextMenu(QPoint Pos) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void OnTabBarContextMenuRequested(QPoint Pos);
  void OnSideBarContextMenuRequested(QPoint Pos);
  void OnHeaderBarContextMenuRequested(QPoint Pos);
  void OnContextMenuRequested(QPoint EditorPos) override;
  void OnGuiInitComplete() override;
  void UpdateActions();
  void OnMouseButtonClicked(QObject* pSource, QMouseEvent* pEvent);
  void OnMouseButtonReleased(QObject* pSource, QMouseEvent* pEvent);

  // ---- Pointer, tooltips, drag, side bar, focus (SourceWindowPointer.cpp) ----
  void OnEditorClicked(QPoint Pos, int Button);
  void OnEditorDoubleClicked(QPoint Pos, int Button);
  void OnMouseButtonDoubleClicked(QObject* pSource, QMouseEvent* pEvent);
  void OnMouseMoved(QMouseEvent* pEvent);
  bool OnMouseWheelScrolled(QObject* pSource, QWheelEvent* pEvent);
  void OnTooltipDelayTimerTimeout();
  void ShowTooltipDelayed(QPoint Pos);
  void HideTooltipWhenCursorOutsideEditor();
  void OnTextSelectionChanged();
  void OnTabBarClicked(QPoint Pos, int Button);
  void OnFocusChanged(bool HasFocus) override;
  QPoint GetTextPosAt(QPoint EditorPos);
  QPoint GetWindowPos(QPoint TextPos);

  // ---- Preferences, fonts, colours (SourceWindowSettings.cpp) ----
  void SetPreference(int SysVarID, I64 Value) override;
  void SetFont(int FontID, QFont& Font) override;
  void OnFontChanged();
  void SetColor(int ColorID, QColor& Color) override;
  void OnSizeChanged(int w, int h) override;
  void OnActionShowCodeProfileTriggered();
  void OnActionShowInstEncodingsTriggered();

public:
  // ---- User settings (SourceWindowSettings.cpp) ----
  void RestoreUserSettings(USER_FILE_LINES& UserFile) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  QString GetUserSettingsLine(USER_FILE_LINES& OldUserFile) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;

  // The register tooltip of a register name: the register window's once it exists,
  // until then the core's register set. True when it showed one.
  using REGISTER_TOOLTIP = bool (*)(const QString& sName, int DelayMs);
  static void SetRegisterTooltip(REGISTER_TOOLTIP pfShow);
  static bool ShowRegisterTooltip(const QString& sName, int DelayMs);
  // The value tooltip of a symbol (title and rows), shown at a screen position after
  // the delay.
  static void ShowSymbolTooltip(CSymbol& Symbol, QPoint GlobalPos, int DelayMs);

public:
  // ---- Device events ----
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceSetBPsDone(U32 Cnt, U64* paAddrs) override;
  void OnDeviceClearBPsDone(U32 Cnt, U64* paAddrs) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;

  // Whether a step from the source takes a source line (true) or an instruction.
  bool IsSourceLineStep();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
  explicit CSourceWindow(QWidget* pParent);
  void SetupForm();
  void SetupFindActions();
  void ConnectSignals() override;
  void LoadDocumentText(SRC_DOCUMENT& Doc);
  void ShowActiveDocument();
  void RenumberTabs();
  void SwapWithFirstTab(int Index);
  void LocationDisplay(const CSrcLoc& Loc);
  void ConsiderModifiedNotice();
  void AddObsvPoint(QPoint TextPos);
  void ShowObsvPoint(const OBSV_POINT& Point);
  int GetViewRowsHalf() const;
  bool IsRunning() const;
  QPoint GetPcRowPos();
  void SetupHeaderBar(QWidget* pParent);
  void FillHeaderBox(QComboBox* pBox, const ELF_SYM_LIST& Handles, bool AllowDuplicates);
  void UpdateFileActions(bool WithHeaderSwitch);
  void ShowTooltipFor(const QString& sText, QPoint EditorPos, QPoint GlobalPos, bool CheckOutOfScope);
  CSrcLoc GetSrcLocAt(QPoint EditorPos);
  void RecordObsvPoint(QPoint EditorPos);
  void StoreWordArgs(const QString& sText);
  bool StartDrag(QMouseEvent* pEvent);
  void RunMenu(QMenu* pMenu, const QPoint& GlobalPos);
  void EditPreference(int SysVarID, I64 Value);

  CSourceEditor* m_pEditor = nullptr;
  CSideBar* m_pSideBar = nullptr;
  QTabWidget* m_pTabWidget = nullptr;
  QToolButton* m_pTabBarDropDownButton = nullptr;
  QScrollBar* m_pVScrollBar = nullptr;
  QScrollBar* m_pHScrollBar = nullptr;
  QList<QAction*> m_aActions;
  QWidget* m_pSpacer = nullptr;
  QFrame* m_pHeaderLine = nullptr;
  QFrame* m_pHeaderBar = nullptr;
  QComboBox* m_pComboScope = nullptr;
  QComboBox* m_pComboSymbols = nullptr;
  U32 m_SymbolsBoxFileNo = ~0u;  // the document whose functions comboBoxSymbols lists
  CTimer* m_pHeaderBarUpdateTimer = nullptr;
  CTimer* m_pTooltipDelayTimer = nullptr;
  QPoint m_LastPressPos{0, 0};
  QString m_sDragText;
  bool m_IsDragArmed = false;
  bool m_IsContextMenuOpen = false;

  bool m_ScrollToPcOnShow = false;
  bool m_CursorToPcOnShow = false;
  bool m_AutoExpandPcLine = false;
  QHash<U32, SRC_DOCUMENT> m_OpenDocs;
  QHash<U32, DOC_ENCODINGS> m_Encodings;
  QList<SRC_DOCUMENT> m_SavedState;
  QHash<U32, U8> m_SavedFiles;
  bool m_IsSourcesMatchProgram = true;
  bool m_IsReopeningDocuments = false;
  QHash<U32, U8> m_NotifiedFiles;
  QList<OBSV_POINT> m_ObsvPoints;
  CSrcLoc m_PcLoc;
  U64 m_PC = ~0ull;
  U32 m_ActiveFileNo = ~0u;
  bool m_ShowSrcDocModifiedNotifications = false;
  I32 m_ObsvPointPos = 0;
  I32 m_SavedTabIndex = 0;
};
