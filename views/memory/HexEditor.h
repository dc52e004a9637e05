#pragma once
// The memory hex editor: target memory as rows of 1-, 2-, 4- or 8-byte items
// with an address column and a text column, a cursor and a selection moved by
// keys and mouse, in-place editing of items and characters, periodic refresh
// while the target runs and marks on recently changed bytes.
//
// The editor knows nothing of the target, the program or the settings store:
// its owner (the memory window) serves twelve callbacks for reading and
// writing memory, zone names, the log, source and disassembly, settings and
// address texts. Reads answered later arrive through MergeData. GUI thread
// only.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <set>

#include "base/Types.h"
#include "debuginfo/DataFileLoader.h"
#include "views/memory/HexEditorLayout.h"

class CEditOverlay;
class CHexEditor;
class QAction;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPlainTextEdit;
class QScrollBar;
class QTimer;
class QToolBar;
class QWheelEvent;
class QWidget;

// One memory access of the editor.
struct HEXEDIT_REQUEST {
  U64 Addr;
  U64 NumBytes;
  U64 ChunkSize;        // bytes per row at the time of the request
  U8 AccessWidth;       // 0 automatic, else 1, 2, 4 or 8
  U8 IsCacheBypassed;   // the read must not be served from the memory cache
  char sZone[64];       // empty: the default zone
};

// What the owner provides. A null entry switches its feature off.
struct HEXEDIT_CALLBACKS {
  I32 (*ReadMemory)(const HEXEDIT_REQUEST* pReq, U8* paValues, U8* paStatus);
  I32 (*WriteMemory)(const HEXEDIT_REQUEST* pReq, const U8* paValues);
  I32 (*GetZoneNames)(char* pBuffer, I32 BufferSize);
  void (*Log)(const QString& sText, I32 Type);  // 1 info, 2 warning, 4 error
  void (*ShowDisassembly)(U64 Addr);
  void (*ShowSource)(U64 Addr);
  bool (*HasSourceLocation)(U64 Addr);
  void (*SaveSettingList)(const QString& sGroup, const QStringList& aKeys, const QVariantList& aValues);
  void (*LoadSettingList)(const QString& sGroup, const QStringList& aKeys, QVariantList* paValues);
  I32 (*ResolveAddress)(const QString& sText, U64* pAddr, U32* pNumBytes);
  void (*ReadMemoryAsync)(CHexEditor* pEditor, const HEXEDIT_REQUEST* pReq);
  I32 (*ConfirmOverwrite)(const QString& sFileName);
};

struct HEXEDIT_CURSOR {
  U64 Address;  // the byte whose digit the cursor is on
  U64 SubPos;   // 0 the byte's first hex digit, 1 its second
};

struct HEXEDIT_SELECTION {
  U64 Anchor;
  U64 End;
  U64 Size;  // 0: no selection
  U8 IsDragging;
  I32 PressX;
  I32 PressY;
};

// The widgets and actions of the editor's form.
struct HEXEDIT_FORM {
  QWidget* pCentralWidget = nullptr;
  QHBoxLayout* pHLayout = nullptr;
  QPlainTextEdit* pTextEditor = nullptr;
  QScrollBar* pScrollBar = nullptr;
  QToolBar* pToolBar = nullptr;
  QComboBox* pAddrBox = nullptr;
  QComboBox* pRefreshRate = nullptr;
  QAction* pRefreshRateLabel = nullptr;
  QAction* pRefreshRateBox = nullptr;
  QAction* pActionMemoryView1ByteItems = nullptr;
  QAction* pActionMemoryView2ByteItems = nullptr;
  QAction* pActionMemoryView4ByteItems = nullptr;
  QAction* pActionMemoryView8ByteItems = nullptr;
  QAction* pActionMemoryAccess1ByteItems = nullptr;
  QAction* pActionMemoryAccess2ByteItems = nullptr;
  QAction* pActionMemoryAccess4ByteItems = nullptr;
  QAction* pActionMemoryAccess8ByteItems = nullptr;
  QAction* pActionMemoryAccessWidthAuto = nullptr;
  QAction* pActionMemoryFill = nullptr;
  QAction* pActionMemoryLoad = nullptr;
  QAction* pActionMemorySave = nullptr;
  QAction* pActionMemoryGoto = nullptr;
  QAction* pActionMemoryAutoRefresh = nullptr;
  QAction* pActionMemoryShowToolbar = nullptr;
  QAction* pActionMemoryCopy = nullptr;
  QAction* pActionMemoryPaste = nullptr;
  QAction* pActionMemoryCopyText = nullptr;
  QAction* pActionMemoryCopyHex = nullptr;
  QAction* pActionMemoryCopyBinary = nullptr;
  QAction* pActionMemoryCopyIntList = nullptr;
  QAction* pActionMemoryGoBack = nullptr;
  QAction* pActionMemoryShowData = nullptr;
  QAction* pActionMemoryShowDasm = nullptr;
  QAction* pActionMemoryShowSrc = nullptr;
};

// The refresh rates of the toolbar's combo box.
struct HEXEDIT_REFRESH_RATE {
  const char* sText;
  int IntervalMs;
};
constexpr HEXEDIT_REFRESH_RATE HEXEDIT_REFRESH_RATES[] = {{"100 ms", 100}, {"200 ms", 200}, {"500 ms", 500},
                                                          {"1 s", 1000},     {"2 s", 2000},     {"5 s", 5000},
                                                          {"off", 0}};

constexpr int HEXEDIT_MAX_EDITORS = 100;
constexpr int HEXEDIT_ADDR_HISTORY = 10;

class CHexEditor : public QMainWindow {
  Q_OBJECT
public:
  CHexEditor(QWidget* pParent, Qt::WindowFlags Flags, const QString& sObjectName, const HEXEDIT_CALLBACKS& Callbacks);
  ~CHexEditor() override;

  // ---- Owner's operations ----
  static void SetAddressWidth(U8 Width);  // applies to every editor
  static int GetAddressWidth();
  static U64 GetLastAddress();
  void SetPeriodicRefresh(bool On) { m_PeriodicRefresh = On ? 1 : 0; }
  void EnableView(bool Enable);
  // Enables or disables the data view alone; the toolbar and scroll bar stay as they are.
  void EnableDataView(bool Enable);
  bool IsViewActive() const;
  void SetFont(const QFont& Font);
  void SetShowToolbar(bool Show);
  void UpdateInfoText();
  void SetBigEndian(bool IsBigEndian);
  bool IsBigEndian() const { return m_IsBigEndian != 0; }
  // The owner's running state: starts the auto-update timer (when it has an
  // interval) and sets the running flag, or stops it and clears the flag.
  void StartAutoUpdate();
  void StopAutoUpdate();
  bool IsRunning() const { return m_IsRunning != 0; }
  bool IsAutoUpdateActive() const;

  // ---- View and painting ----
  void SetItemSize(int Size);
  int GetItemSize() const { return m_ItemSize; }
  U32 GetBytesPerRow() const;
  int GetHexAreaWidth() const;
  int GetVisibleRowCount() const;
  U32 GetVisibleByteCount() const;
  HEXEDIT_LAYOUT GetLayout() const;
  U64 GetItemValue(U64 Addr, int Size, bool* pValid) const;
  void MarkAllRowsDirty();
  void RepaintAll();
  int GetRowHeight() const { return m_RowHeight; }
  int GetCharWidth() const { return m_CharWidth; }
  int GetLeftMargin() const { return m_LeftMargin; }
  // The text of a row as painted (without its line end).
  QString GetRowText(int Row) const;

  // ---- Navigation ----
  void SetCursorAddress(U64 Addr, U64 SubPos);
  const HEXEDIT_CURSOR& GetCursor() const { return m_Cursor; }
  void SetSelection(U64 Addr, U64 Size);
  void ClearSelection();
  const HEXEDIT_SELECTION& GetSelection() const { return m_Sel; }
  void NormalizeSelection();
  void ScrollRows(I32 n);
  void GoToAddress(U64 Addr, bool SetCursor, bool DoPushHistory);
  void GoToTop();
  void GoToBottom();
  void AddToAddressHistory(const QString& sText);
  U64 GetFirstAddress() const { return m_View.Address; }
  const CMemBlock& GetViewData() const { return m_View; }
  bool IsTextColumn() const { return m_IsTextColumn != 0; }
  // Goes to the address that the address box's text names when it is not a
  // plain hexadecimal number (a symbol or an expression may move).
  void ResolveAddressBoxText();

  // ---- Go to, history and clipboard ----
  // The value of the item under the cursor while that item is in the view data.
  U64 GetCursorItemValue(bool* pValid) const;
  // The text of the Go To dialog; empty when cancelled.
  QString AskGoToText();
  // Pushes a first address on the go-back stack unless it is the top already.
  void PushHistory(U64 Addr);
  const QList<U64>& GetGoBackStack() const { return m_GoBack; }
  const QString& GetLastInputText() const { return m_sLastInputText; }
  void UpdateActionStates();
  // The selection as the view prints it: items, or characters; one line a row.
  QString GetSelectionHexText();
  QString GetSelectionText();
  // The selected bytes (unreadable ones 0); empty without a selection.
  QByteArray ReadSelection();
  // Writes the clipboard's bytes of a content type at the cursor's item.
  void PasteMimeData(const QString& sType);

  // ---- Load, save and fill ----
  // The selection, else from the cursor to the end of the view when the
  // cursor is in it, else the view.
  void GetDefaultRange(U64* pAddr, U64* pNumBytes) const;
  // Reads NumBytes at Addr and writes them to a file; a range not wholly
  // read writes no file.
  void SaveMemory(U64 Addr, U64 NumBytes, const QString& sFileName);
  void WriteDataFile(U64 Addr, const QByteArray& Data, const QString& sFileName);
  // Writes a file's bytes at Addr: at most NumBytes, never more than the file holds.
  void LoadMemory(U64 Addr, U64 NumBytes, const QString& sFileName);

  // ---- Memory access and editing ----
  I32 ReadTargetMemory(U64 Addr, U64 NumBytes, U8* paValues, U8* paStatus);
  I32 WriteTargetMemory(U64 Addr, U64 NumBytes, const U8* paValues);
  void RequestTargetMemory(U64 Addr, U64 NumBytes, U8 Bypass);
  void RefreshView();
  // The visible bytes read again at once, in place of what the view showed: memory that
  // was replaced as a whole (a snapshot loaded) shows without change marks.
  void ReloadView();
  void ReadAndMerge(U64 Addr, U64 NumBytes);
  void MergeData(U64 Addr, U64 NumBytes, const U8* paValues, const U8* paStatus);
  void InvalidateData();
  void MarkChanged(U64 Addr, U64 NumBytes);
  void AgeChangeMarks();
  const std::map<U64, U8>& GetChangeMarks() const { return m_ChangeMarks; }
  void SetAccessWidth(int Width);
  int GetAccessWidth() const { return m_AccessWidth; }
  void SetRefreshInterval(int Ms);
  int GetRefreshInterval() const;  // 0: off
  void ShowRefreshControls(bool Show);
  QString GetMemZone() const;
  void SelectMemZone(const QString& sText);
  void AddMemZoneMenu(QMenu* pMenu);
  void StartItemEdit(U64 Addr, U32 SubPos, const QString& sText);
  void CancelEdit();
  static void CoalescePendingWrites(QMemBlocks& List);
  const QMemBlocks& GetPendingWrites() const { return m_Pending; }

  // ---- Parts of the form (the owner and tests reach them here) ----
  const HEXEDIT_FORM& GetForm() const { return m_Form; }
  CEditOverlay* GetOverlay() const { return m_pOverlay; }
  QWidget* GetViewport() const;
  QMenu* BuildContextMenu();
  // Where a menu not asked for with the mouse opens: after the cursor's hex digit, in
  // the editor's coordinates.
  QPoint GetCursorMenuPos() const;
  int GetSlot() const { return m_Slot; }

public slots:
  bool eventFilter(QObject* pSource, QEvent* pEvent) override;
  bool OnPaint(QWidget* pWidget);
  void OnShow();
  void OnMouseWheelScrolled(QWheelEvent* pEvent);
  void OnMouseButtonPressed(QMouseEvent* pEvent);
  void OnMouseButtonReleased(QMouseEvent* pEvent);
  void OnMouseMoved(QMouseEvent* pEvent);
  bool OnKeyPressed(QKeyEvent* pEvent);
  bool OnKeyReleased(QKeyEvent* pEvent);
  void OnKeyUpPressed(QKeyEvent* pEvent);
  void OnKeyDownPressed(QKeyEvent* pEvent);
  void OnKeyRightPressed(QKeyEvent* pEvent);
  void OnKeyLeftPressed(QKeyEvent* pEvent);
  void OnKeyPageUpPressed(QKeyEvent* pEvent);
  void OnKeyPageDownPressed(QKeyEvent* pEvent);
  void OnHomeKeyPressed(QKeyEvent* pEvent);
  void OnEndKeyPressed(QKeyEvent* pEvent);
  void OnKeyPastePressed(QKeyEvent* pEvent);
  void OnEscapeKeyPressed(QKeyEvent* pEvent);
  void OnKeyOtherPressed(QKeyEvent* pEvent);
  void OnKeyPageUpReleased();
  void OnKeyPageDownReleased();
  void OnAddrBoxEditingFinished();
  void OnComboBoxRefreshRateIndexChanged();
  void OnItemFormatChanged();
  void OnItemEditingFinished();
  void OnSizeChanged(int w, int h);
  void OnScrollbarActionTriggered(int Action);
  void OnActionPasteTriggered();
  void OnActionShowDataTriggered();
  void OnActionShowDasmTriggered();
  void OnActionShowSrcTriggered();
  void OnActionDisplayFormatTriggered();
  void OnActionAccessWidthTriggered();
  void OnActionGotoTriggered();
  void OnActionFillTriggered();
  void OnActionLoadTriggered();
  void OnActionSaveTriggered();
  void OnActionAutoRefreshTriggered();
  void OnActionShowToolbarTriggered();
  void OnActionCopyTriggered();
  void OnActionCopyHexTriggered();
  void OnActionCopyTextTriggered();
  void OnActionCopyBinaryTriggered();
  void OnActionCopyIntListTriggered();
  void OnActionGoBackTriggered();
  void OnAutoUpdateTimerTimeout();
  void OnEditUpdateTimerTimeout();
  void OnAutoScrollSelectionTimerTimeout();
  void OnResizeTimerTimeout();
  void OnScrollbarReleased();
  void OnToolbarChevronClicked();
  void OnContextMenuRequested(int Reason, QPoint WindowPos);
  void OnMemZoneMenuActionTriggered(QAction* pAction);
  void OnDragEnter(QDragEnterEvent* pEvent);
  void OnDragDrop(QDropEvent* pEvent);

private:
  void _SetupForm();
  void _ConnectSignals();
  void _LoadSettings();
  void _SaveSettings();
  void _ApplyBaseAddress(U64 Addr);
  void _RefillAddressBox(const QStringList& aItems);
  bool _ResolveText(const QString& sText, U64* pAddr, U32* pNumBytes);
  void _GoToResolved(const QString& sText);
  QString _SelectionRowsText(bool IsHex);
  void _SetClipboard(class QMimeData* pData, const char* sFormat);
  void _MarkRowDirty(int Row);
  void _UpdateDirtyRows();
  void _ResizeBuffers();
  void _SetViewByteCount(U64 Count);
  // The count of visible bytes from the view's first address that the address space holds.
  U64 _GetReadableViewCount() const;
  void _ShiftViewData(I64 Bytes);
  int _CopyRowData(U64 RowAddr, U32 Length, U8* paValues, U8* paStatus) const;
  void _PaintRow(class QPainter& Painter, int Row, bool IsActive);
  void _SelectionColumns(int Row, bool IsHex, int* pFirst, int* pLast) const;
  class QRect _CellsRect(int Row, int FirstColumn, int LastColumn) const;
  void _CellAt(QPoint Pos, int* pRow, int* pColumn) const;
  void _PageUpDown(bool IsUp);
  void _GoToInternal(U64 Addr);
  void _MoveCursorBy(I64 Delta, U64 SubPos);
  void _TypeTextCharacter(QKeyEvent* pEvent);
  void _UpdateScrollBarValue();
  HEXEDIT_REQUEST _MakeRequest(U64 Addr, U64 NumBytes, U8 Bypass) const;
  void _Log(const QString& sText, I32 Type) const;

  // In the order the editor was specified with.
  HEXEDIT_CALLBACKS m_Callbacks;
  I32 m_PeriodicRefresh = 0;
  std::map<U64, U8> m_ChangeMarks;
  QList<U64> m_GoBack;
  std::set<int> m_DirtyRows;
  QString m_sLastInputText = QStringLiteral("0");
  QTimer* m_pAutoUpdateTimer = nullptr;
  QTimer* m_pEditUpdateTimer = nullptr;
  QTimer* m_pAutoScrollTimer = nullptr;
  QTimer* m_pResizeTimer = nullptr;
  char m_acZone[128] = {};
  I32 m_Slot = -1;
  I32 m_IsBigEndian = 0;
  I32 m_LastKey = 0;
  I32 m_RowHeight = 1;
  I32 m_CharWidth = 1;
  I32 m_LeftMargin = 2;
  U8 m_ItemSize = 1;
  U8 m_AccessWidth = 0;
  U8 m_Bypass = 0;
  I64 m_LastContextMenuTime = 0;
  I32 m_GroupSize = 8;
  U8 m_AddrBoxReady = 1;
  U8 m_IsTextColumn = 0;
  U8 m_IsRunning = 0;

  // The editor's records.
  CMemBlock m_View;     // Data: values, Extra: one state per byte
  QMemBlocks m_Pending; // typed bytes not yet written
  HEXEDIT_SELECTION m_Sel = {};
  HEXEDIT_CURSOR m_Cursor = {};
  HEXEDIT_FORM m_Form;
  CEditOverlay* m_pOverlay = nullptr;  // child of the viewport
  int m_RefreshIndex = 6;
  bool m_IsAddrBoxBusy = false;  // an address-box jump is being handled
};
