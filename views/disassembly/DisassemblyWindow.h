#pragma once
// The disassembly window: the program's instructions and data around any
// address as a scrolling list of lines, each instruction or data item
// preceded by its label and source lines. The lines live in one
// address-sorted store, decoded one address range at a time through the code
// analysis and filled above and below the view by a work timer; the window
// paints them itself on a plain text view, with addresses, encodings,
// coloured instruction text and the side bar. GUI thread only.

#include <QList>
#include <QRect>
#include <QSet>
#include <QString>

#include <vector>

#include "base/Types.h"
#include "gui/Window.h"

class CSideBar;
class CTimer;
class QAction;
class QContextMenuEvent;
class QFrame;
class QKeyEvent;
class QPainter;
class QPlainTextEdit;
class QScrollBar;
class QWheelEvent;

// The process-wide current-address word: a decoded item never spans it.
extern U64& DASM_CurrentAddr;
// The address rounded down to the core's instruction alignment; ~0 stays ~0.
U64 DASM_AlignDown(U64 Addr);

struct DASM_LINE {
  QString Text;       // label or source text; " " for an instruction or data line
  U32 TextColor = 0;  // 40 or less: a theme colour index; else 0xAARRGGBB
  U32 Background = 0; // the same; 0 the default background
  U64 Addr = ~0ull;
};

struct DASM_EXPORT_REQUEST;

struct DASM_BLOCK {
  U64 Start = 0;
  U64 Size = 0;
  std::vector<DASM_LINE> Lines;
};

class CDisassemblyWindow : public CWindow {
  Q_OBJECT

public:
  static CDisassemblyWindow* GetInstance(QWidget* pParent = nullptr);
  ~CDisassemblyWindow() override;

  void GotoAddress(U64 Addr, bool FromFunctionStart);
  void Reload();
  I32 FindLineByAddr(U64 Addr) const;
  I32 GetGroupHead(I32 Line) const;
  I32 FindAnnotationAbove(I32 Line) const;
  bool IsAnnotationLine(I32 Line) const;
  I32 GetVisibleRowCount() const;
  void ShowProgramEntryPoint();
  // Completes a request with the window's defaults (the visible addresses,
  // the selected line's function) and runs the export dialog modally on it:
  // the dialog's result (1 accepted), the request as the user left it.
  int ShowExportDialog(DASM_EXPORT_REQUEST* pRequest);
  void CheckCoreState();

  // Navigation and run control.
  void SelectLine(I32 Line, bool Emit, bool EnsureVisible);
  void EnsureLineVisible(I32 Line);
  void ShowAddress(U64 Addr, bool Emit, bool Force, bool Readjust);
  void GotoPC(U64 PC);
  void StepIntoInstruction();
  void StepOverInstruction();
  // What a side-bar click does at a code address: sets the breakpoint where there is
  // none, enables or disables an instruction of a source breakpoint, else clears the
  // breakpoint; the right button changes nothing.
  static void ToggleBreakpointAt(U64 Addr, int Button);
  // The address of a line: an instruction's own, a label or source line's that of its
  // instruction; -1 outside the store.
  U64 GetLineAddr(I32 Line) const;
  U64 GetSelectedAddr() const;
  // Rows and scrolling as the keys and the scroll bar move them.
  void ScrollRows(I32 Delta);
  void SetTopRow(I32 Top);

  // Painting.
  int PaintLine(QPainter* pPainter, QRect& Rect, U64 Addr, bool Plain, bool ShowEncodings, bool AlignComment);
  QString GetSelectedText() const;
  QString GetInstCopyText(U64 Addr) const;
  void SetTextSelection(QPoint Anchor, QPoint End);

  // The line store and the view, for the tests and the export.
  static const DASM_BLOCK& GetLineStore();
  I32 GetTopRow() const { return m_TopRow; }
  I32 GetSelectedRow() const { return m_SelectedRow; }
  void SetSelectedRow(I32 Row) { m_SelectedRow = Row; }
  int GetTextColumn() const { return m_TextColumn; }
  CSideBar* GetSideBar() const { return m_pSideBar; }
  QPlainTextEdit* GetTextView() const { return m_pTextEditor; }
  QScrollBar* GetScrollBar() const { return m_pScrollBar; }
  CTimer* GetWorkTimer() const { return m_pWorkTimer; }
  QAction* GetActionShowSource() const { return m_pActionShowSource; }
  QAction* GetActionShowLabels() const { return m_pActionShowLabels; }
  U64 m_PcLineAddr = ~0ull;

signals:
  void ResetExecCounters();

public slots:
  void Clear() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  bool IsEmpty() override;
  void Repaint() override;
  void SetFont(int FontID, QFont& Font) override;
  void SetColor(int ColorID, QColor& Color) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void SetActive(bool Active) override;
  bool OnPaint(QWidget* pWidget) override;
  void OnSizeChanged(int w, int h) override;
  void OnContentChanged() override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnPluginLoaded(const QString& sFilePath, int Type) override;
  void OnPluginUnloaded(const QString& sFilePath, int Type) override;
  void OnPluginReconfigured(const QString& sFilePath, int Type) override;
  void OnProgramFileOpened(const QString& sFilePath) override;
  void UpdateSidebar();
  void ScheduleRepaintAll();
  void OnWorkTimerTimeout();
  void OnDisassArangeDone(U64 StartAddr, U64 EndAddr);
  void OnDisassArangeFailed(U64 StartAddr, U64 EndAddr);
  void OnVertScrollbarActionTriggered(int Action);
  void OnHorizScrollbarActionTriggered(int Action);
  void OnMouseWheelScrolled(QWheelEvent* pEvent);
  void OnPageKeyPressed(QKeyEvent* pEvent);
  void Update(U64 NewPC, U8 StatusPC) override;
  void OnDocStateChanged() override;
  void UpdateActions();
  void OnEditorClicked(QPoint Pos, int Button);
  void OnEditorDoubleClicked(QPoint Pos, int Button);
  bool OnKeyPressed(QKeyEvent* pEvent);
  void OnArrowKeyPressed(QKeyEvent* pEvent);
  void OnHomeEndKeyPressed(QKeyEvent* pEvent);
  void OnSidebarClicked(int Row, int Button);
  void OnActionShowPCTriggered();
  void OnActionSetNextPCTriggered();
  void OnActionRunToCursorTriggered();
  void OnActionGotoAddressTriggered();
  void OnActionShowSourceTriggered();
  void OnActionShowLabelsTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionShowCodeProfileTriggered();
  void OnActionExportTriggered();
  void OnEditorMouseMoved(QPoint Pos, Qt::MouseButtons Buttons);
  void OnContextMenuRequested(QPoint EditorPos) override;
  void OnSideBarContextMenuRequested(QPoint SidebarPos);
  void OnFocusChanged(bool HasFocus) override;
  void OnVisibilityChanged(bool Visible) override;
  void OnBacktraceSelectionChanged(I64 InstIdx) override;
  void OnGuiInitComplete() override;

public:
  void ShowContextMenu(QPoint Pos) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  bool IsEscapeKeyOpActive() override;
  void CancelOperation() override;
  // The value tooltip of a register or symbol; true when one was scheduled.
  bool ShowSymbolTooltip(QPoint Pos, const QString& sName, bool WithEncodings, int DelayMs);
  // The value tooltip of the operand under the mouse in an instruction line that another
  // window painted with PaintLine at LineX, CharWidth pixels a character; sText is the
  // instruction's text. Without an operand there the tooltip goes.
  void ShowTooltipDelayed(QPoint Pos, int LineX, int CharWidth, bool WithEncodings, const QString& sText);
  // The "Disassembly Location" dialog, run modally: the text entered, empty when cancelled.
  QString RunGotoDialog();
  QString GetLastGotoInput() const { return m_sLastInput; }
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;
  void OnDeviceConfigParamChanged(int ParamID, int Value) override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;

  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceSetBPsDone(U32 Cnt, U64* paAddrs) override;
  void OnDeviceClearBPsDone(U32 Cnt, U64* paAddrs) override;

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;

private:
  explicit CDisassemblyWindow(QWidget* pParent);
  void SetupForm();
  void ConnectNavigation();
  void ConnectActions();
  QPoint CellAt(QPoint Pos) const;
  int GetInstTextColumn(bool WithEncodings) const;
  void ShowHoverTooltip(QPoint Pos, Qt::MouseButtons Buttons);
  I32 LineAtY(int y) const;
  bool IsInView(I32 Line) const;
  void StartSelectionFromPC();
  bool WithAnnotations() const;
  QList<DASM_LINE> GetAnnotationLines(U64 Addr) const;
  DASM_BLOCK BuildBlock(U64 Start, U64 End, bool WithAnnotations) const;
  static DASM_BLOCK MergeBlocks(DASM_BLOCK First, DASM_BLOCK Second);
  void DecodeRange(U64 Start, U64 End);
  void ClampTop();
  void UpdateVertRange();
  void UpdateHorizRange();
  void UpdateTextColumn();
  void StartWorkTimer();
  void ScheduleRepaintLine(I32 Line);
  bool IsTargetStopped() const;
  QColor GetDefaultBackground();
  QColor GetLineBackground(I32 Line);
  QColor GetLineTextColor(I32 Line);
  void PaintBackgrounds(QPainter& p);
  void PaintRows(QPainter& p, bool Selected);
  QRect GetSelectionRect() const;
  bool HasTextSelection() const { return m_SelAnchor != m_SelEnd; }

  QFrame* m_pFrame = nullptr;
  CSideBar* m_pSideBar = nullptr;
  QPlainTextEdit* m_pTextEditor = nullptr;
  QScrollBar* m_pScrollBar = nullptr;
  QFrame* m_pFrameHorizScrollBar = nullptr;
  QScrollBar* m_pScrollBarH = nullptr;
  QAction* m_pActionGotoPC = nullptr;
  QAction* m_pActionGotoAddress = nullptr;
  QAction* m_pActionSetNextPC = nullptr;
  QAction* m_pActionRunToCursor = nullptr;
  QAction* m_pActionShowSource = nullptr;
  QAction* m_pActionShowCodeProfile = nullptr;
  QAction* m_pActionResetCodeProfile = nullptr;
  QAction* m_pActionExport = nullptr;
  QAction* m_pActionShowLabels = nullptr;
  QAction* m_pActionShowInstEncodings = nullptr;

  CTimer* m_pWorkTimer = nullptr;
  QString m_sLastInput = QStringLiteral("0");
  QSet<I32> m_RepaintRows;
  I32 m_TopRow = 0;
  I32 m_ContentWidth = 0;
  I32 m_SelectedRow = -100;
  I32 m_TextColumn = 0;
  I32 m_LastCoreState = -1;
  I32 m_DecodeMode = 0;
  I32 m_LineHeight = 0;
  U64 m_PendingSelection = ~0ull;
  U64 m_SavedTopAddr = ~0ull;
  I32 m_CharWidth = 0;
  QPoint m_SelAnchor{0, 0};
  QPoint m_SelEnd{0, 0};
  QColor m_DefaultBackground;
  int m_NumCallSites = 0;
  int m_HorizMax = -1;
};
