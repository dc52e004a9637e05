/*
 * Gives derived windows one wide interface in which most reactions are virtual slots with empty
 * bodies, so a window overrides just the ones that concern it. Control enters through the
 * device-event overrides and through the slots, many of which mirror a signal of the same name and
 * parameters, so that one window's signal can drive another's handler. The base itself holds the
 * state they share: a flag mask, a display format, an update mode and an array of integer settings
 * indexed by setting id. Because the hooks are virtual, a connection made to a base slot still
 * reaches the derived override.
 */
#pragma once
// The base of every debug window and of the main window: its name and former names, the
// common flags, display format, update mode and activity, the common actions (display
// format, Clear, Add, Toolbar), the empty-window panel, the reaction to device events,
// the signals the main window wires between windows and the window's line in the
// per-user session file. GUI thread only.

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "base/NumberFormat.h"
#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "debuginfo/SrcLoc.h"
#include "project/UserFile.h"
#include "target/DeviceEventListener.h"

// Forward declarations are enough because these types appear here just as pointers. CSrcLoc is
// passed by value in signals and slots, so its header has to be included.
class CDockWindow;
class CTimer;
class QAction;
class QActionGroup;
class QContextMenuEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGestureEvent;
class QLabel;
class QMenu;
class QPinchGesture;
class QPushButton;
class QToolBar;

// A plain U32 rather than the enumeration type, so that an OR of several flags can be passed
// without a cast. Each flag must keep a bit of its own.
typedef U32 WINDOW_FLAGS;
enum : U32 {
  WF_FOLLOW_TARGET = 0x0001,
  WF_LIVE_ACCESS = 0x0002,
  WF_CLEAR_WHEN_HIDDEN = 0x0004,
  WF_CLEAR_ON_DISCONNECT = 0x0008,
  WF_CONTENTS_MODIFIABLE = 0x0010,
  WF_CONFIRM_CLEAR = 0x0020,
  WF_RESIZE_ON_EXPAND = 0x0040,
  WF_RESIZE_ON_COLLAPSE = 0x0080,
  WF_FILTER_BAR_SHOWN = 0x0100,
  WF_TOOLBAR_SHOWN = 0x0200,
  WF_IDENTIFY_BY_PREVIOUS_ROW = 0x0800,
  WF_NEW_ITEM_ROW = 0x1000,
};

enum WIN_UPDATE_MODES : I32 {
  WIN_UPDATE_IF_VISIBLE = 0,
  WIN_UPDATE_IF_OPEN = 1,
  WIN_UPDATE_ALWAYS = 2,
};

// The commands that the window framework performs for its own actions.
enum WINDOW_COMMAND_IDS {
  WINDOW_CMD_CLOSE = 103,
  WINDOW_CMD_SET_DISPLAY_FORMAT = 107,
  WINDOW_CMD_CLEAR = 111,
};

// Ids of the user settings that the base window knows.
enum WINDOW_USER_SETTINGS : int {
  USER_SETTING_OPEN_WINDOW = 0,
  // Holds an area code as a number. Qt's own dock areas are 1, 2, 4 and 8, so DOCK_AREA_FLOATING
  // (22 = 16 + 4 + 2) equals none of them, but a bit test against 2 or 4 would match it; compare
  // for equality.
  USER_SETTING_DOCK_AREA = 1,
  USER_SETTING_X = 2,
  USER_SETTING_Y = 3,
  USER_SETTING_W = 4,
  USER_SETTING_H = 5,
  USER_SETTING_FILTER_BAR_SHOWN = 6,
  USER_SETTING_TAB_INDEX = 8,     // the dock's place in its tab group, written for tabbed docks
  USER_SETTING_TAB_IN_FRONT = 9,  // 1 for the tab of its group that is shown
  USER_SETTING_DISPLAY_FORMAT = 13,
  USER_SETTING_TOOLBAR_SHOWN = 18,
};
// Size of m_aUserSettings, so a setting id must lie between 0 and 99. The ids above end at 18 with
// gaps between them; an id added by a derived window must fit the range and not collide with
// these.
constexpr int WINDOW_NUM_USER_SETTINGS = 100;

// The dock-area code of a floating dock.
constexpr int DOCK_AREA_FLOATING = 22;

// QMainWindow has to stay the first base: Qt's meta-object compiler expects the QObject branch
// first under multiple inheritance, and only one base may derive from QObject.
class CWindow : public QMainWindow, public CDeviceEventListener {
  Q_OBJECT

public:
  // Virtual calls made while this constructor runs reach CWindow's own versions, not the overrides
  // of a derived window. Setup that depends on an override has to run after construction.
  CWindow(QWidget* pParent, const QString& sName, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CWindow() override;

  CDockWindow* GetDock() const;
  static bool IsCurrentPC(U64 PC);
  static void AddMenuSeparator(QMenu* pMenu, const QString& sTitle);
  static QString MapFormerName(const QString& sName);
  static CWindow* FindChildWindow(QWidget* pWidget);
  static CWindow* FindEnclosingWindow(QWidget* pWidget);
  // The windows that exist, in creation order.
  static QList<CWindow*> GetAllWindows();

  // User settings (not virtual).
  int ApplyUserSettings(const QString& sLine);
  static QString DockAreaToText(int Area);
  static int TextToDockArea(const QString& sText);

  // Device events, delivered on the GUI thread.
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  // An override in a derived window replaces the base reaction to the event. Call CWindow's
  // version from it if that reaction is still wanted; the same holds for the other device events
  // here.
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceSetBPDone(U64 Addr) override;
  void OnDeviceSetBPFailed(U64 Addr) override;
  void OnDeviceClearBPDone(U64 Addr) override;
  void OnDeviceClearBPFailed(U64 Addr) override;

  // The common actions of the form.
  QAction* GetActionAdd() const { return m_pActionAdd; }
  // The getters return the member pointer itself, which starts as null. A QAction is shared by
  // each menu and toolbar that shows it, so disabling it or changing its text through the pointer
  // shows in all of them.
  QAction* GetActionClear() const { return m_pActionClear; }
  QAction* GetActionShowToolbar() const { return m_pActionShowToolbar; }
  QAction* GetDisplayFormatAction(int Format) const;
  QFrame* GetEmptyWindowPanel() const { return m_pButtonFrame; }
  QLabel* GetEmptyWindowLabel() const { return m_pLabelEmptyWindow; }
  QPushButton* GetEmptyWindowButton() const { return m_pButtonEmptyWindow; }
  QToolBar* GetToolBar() const { return m_pToolBar; }
  WIN_UPDATE_MODES GetUpdateMode() const { return m_UpdateMode; }
  // Neither virtual nor modifying, so a derived window cannot change what it reports, unlike
  // GetUserSettingValue, which can be overridden per setting.
  I32 GetUserSettingStored(int Setting) const;

public slots:
  virtual void ApplyEditFocus() {}
  // Works as a set with RestoreState and ClearStateBackup, all empty here: the base saves nothing,
  // so a window that wants its state back must override them together and agree on the meaning of
  // StateID.
  virtual void BackupState(int StateID) { (void)StateID; }
  virtual void Clear();
  virtual void ClearStateBackup() {}
  virtual void CollapseAll() {}
  virtual void CancelOperation() {}
  virtual void ExpandAll() {}
  // Returns U8 although the format is held as I32 and set as int, so a format must lie between 0
  // and 255 to come back unchanged; -1 would come out as 255.
  virtual U8 GetDisplayFormat();
  virtual QStringList GetAliasNames();
  virtual QString GetName();
  virtual QString GetDisplayName();
  virtual QString GetWindowTitle();
  virtual QString GetClearAllPostfix();
  virtual QString GetEmptyWindowText(DEBUG_STATES State);
  virtual QString GetEmptyWindowButtonText(DEBUG_STATES State);
  virtual QPoint GetContextMenuPos(QContextMenuEvent* pEvent);
  virtual QString GetStatusText();
  virtual WINDOW_FLAGS GetFlags();
  virtual bool HasFocus();
  virtual bool IsMatched(const QString& sInput);
  virtual bool IsContentsModifiable();
  virtual bool IsEnabled();
  virtual bool IsEmpty();
  virtual bool IsOpen();
  // In view: shown and not moved out of its parents' sight (a docked window behind another
  // tab), or in a dialog. The answer is kept until a widget from the window up to its
  // top-level window is shown, hidden, moved, resized or given another parent.
  virtual bool IsVisible();
  // The same answer, computed afresh.
  bool IsInViewNow();
  virtual bool IsObscured();
  virtual bool IsFloating();
  virtual bool IsActive();
  virtual bool IsEscapeKeyOpActive();
  virtual bool IsBackgrMemAccRequired();
  // ActionID is a plain int, so ids from different enumerations can be passed without a cast and
  // must therefore not overlap. An argument left out arrives as an invalid QVariant, which an
  // override can tell from a real 0 with isValid().
  virtual I64 PerformAction(int ActionID, const QVariant& Arg1 = QVariant(), const QVariant& Arg2 = QVariant(),
                            const QVariant& Arg3 = QVariant(), const QVariant& Arg4 = QVariant());
  virtual void Repaint();
  // Default arguments are taken from the static type of the call, so an override should repeat the
  // 0; otherwise the result depends on the pointer type used by the caller.
  virtual void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) { (void)StateID; (void)DoNotRestoreFlags; }
  virtual void SetFont(int FontID, QFont& Font);
  virtual void SetColor(int ColorID, QColor& Color) { (void)ColorID; (void)Color; }
  virtual void SetPreference(int SysVarID, I64 Value) { (void)SysVarID; (void)Value; }
  virtual void SetWindowTitle(const QString& sTitle);
  virtual void ShowContextMenu(QPoint Pos);
  virtual void SetSrcLanguage(ELF_SRC_LANG Lang) { (void)Lang; }
  virtual void SetUpdateMode(WIN_UPDATE_MODES Mode);
  // Differs from QWidget's setEnabled only in case, but is a separate function: a call spelled the
  // Qt way bypasses this one and does not touch m_Enabled. The same trap exists for
  // SetWindowTitle, Repaint and Update.
  virtual void SetEnabled(bool Enabled);
  virtual void SetActive(bool Active);
  virtual void ScrollToTop();
  virtual void ScrollToBottom();
  virtual void ScrollToLeft();
  virtual void ScrollToRight();
  virtual void ScrollBy(int dx, int dy);
  virtual void SetName(const QString& sName);
  virtual void SetFlag(WINDOW_FLAGS Flag, bool Enabled);
  virtual void SetDisplayFormat(int DisplayFormat);
  virtual bool TestFlag(WINDOW_FLAGS Flag);
  // Does nothing here, so a window whose contents depend on the program counter must override it.
  // StatusPC travels with the value and should be considered before NewPC is used.
  virtual void Update(U64 NewPC, U8 StatusPC) { (void)NewPC; (void)StatusPC; }

public:
  // User settings.
  virtual void RestoreUserSettings(USER_FILE_LINES& UserFile);
  // A derived window that adds a setting has to extend several functions consistently: this list,
  // the id-to-name and name-to-id lookups, and the conversions of the value to text and back.
  // Extending the writing side alone would leave a value that cannot be read back.
  virtual QList<int> GetUserSettings();
  virtual int GetUserSetting(const QString& sName);
  virtual QString GetUserSettingName(int Setting);
  virtual QString GetUserSettingValueStr(int Setting);
  virtual int GetUserSettingValue(int Setting, bool Stored);
  virtual int FindUserSettingsLine(USER_FILE_LINES& UserFile);
  virtual QString GetUserSettingsLine(USER_FILE_LINES& OldUserFile);
  virtual bool IsUserSettingKept(int Setting);
  virtual int ParseUserSettingValue(int Setting, const QString& sValue);
  virtual void ClearUserSettings();
  virtual bool SetUserSetting(const QString& sName, const QString& sValue);

public slots:
  virtual bool OnPaint(QWidget* pWidget);
  virtual void OnFocusChanged(bool HasFocus);
  // Same name as the bool overload, so overriding one in a derived class hides the other for calls
  // through that class, and a connect by member pointer must select the overload explicitly. This
  // signature matches QApplication's focusChanged signal.
  virtual void OnFocusChanged(QWidget* pOld, QWidget* pNew);
  // Qt sends move and drop events to a widget only after its drag-enter event was accepted. This
  // body accepts nothing, so a window that takes drops must start by overriding this hook.
  virtual void OnDragEnter(QDragEnterEvent* pEvent) { (void)pEvent; }
  virtual void OnDragLeave(QDragLeaveEvent* pEvent) { (void)pEvent; }
  virtual void OnDragMove(QDragMoveEvent* pEvent) { (void)pEvent; }
  virtual void OnDragDrop(QDropEvent* pEvent) { (void)pEvent; }
  virtual void OnDisplayFormatChanged(int Format);
  virtual void OnSizeChanged(int w, int h) { (void)w; (void)h; }
  virtual void OnFlagChanged(WINDOW_FLAGS Flag, bool Value);
  virtual void OnStateChanged(bool Enabled);
  virtual void OnStatusChanged() {}
  virtual void OnGestureEvent(QGestureEvent* pEvent);
  virtual void OnPinchGestureEvent(QPinchGesture* pEvent) { (void)pEvent; }
  virtual void OnFloatingStateChanged(bool IsFloating) { (void)IsFloating; }
  virtual void OnVisibilityChanged(bool Visible);
  virtual void OnActivationChanged(bool Active) { (void)Active; }
  virtual void OnContextMenuRequested(QPoint Pos) { (void)Pos; }
  virtual void OnTimeReferencesChanged();
  virtual void OnGuiInitComplete() {}
  virtual void OnTimeSelected(I64 TimeNS) { (void)TimeNS; }
  virtual void OnFuncSelected(ELF_SYM_HANDLE ElfHandle) { (void)ElfHandle; }
  virtual void OnSymbolSelected(U64 SymID) { (void)SymID; }
  virtual void OnInstSelected(U64 Addr) { (void)Addr; }
  virtual void OnSrcLocSelected(CSrcLoc Loc, int Type = 0) { (void)Loc; (void)Type; }
  virtual void OnBacktraceSelected(I64 InstIdx) { (void)InstIdx; }
  virtual void OnBacktraceSelectionChanged(I64 InstIdx) { (void)InstIdx; }
  virtual void OnEmptyWindowButtonClicked() {}
  virtual void OnContentChanged();
  virtual void OnActionAddTriggered() {}
  virtual void OnActionClearTriggered();
  virtual void OnActionTriggered();
  virtual void OnActionPerformed();
  virtual void OnActionSetDispFormTriggered();
  virtual void OnActionShowToolbarTriggered();
  // The pointers carry no length or ownership, and Cnt is the only size given. An override that
  // needs the values after it returns should copy them.
  virtual void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) {
    (void)StackPos; (void)Cnt; (void)paValues; (void)paStatus;
  }
  virtual void OnCallStackUnwinded() {}
  virtual void OnSysVarChanged(int VarID, I64 Value) { (void)VarID; (void)Value; }
  virtual void OnPluginLoaded(const QString& sFilePath, int Type) { (void)sFilePath; (void)Type; }
  virtual void OnPluginUnloaded(const QString& sFilePath, int Type) { (void)sFilePath; (void)Type; }
  virtual void OnPluginReconfigured(const QString& sFilePath, int Type) { (void)sFilePath; (void)Type; }
  virtual void OnSessionFileLoaded() {}
  virtual void OnProgramFileOpened(const QString& sFilePath) { (void)sFilePath; }
  virtual void OnProgramFileAboutToDownload(const QString& sFilePath) { (void)sFilePath; }
  virtual void OnProgramFileDownloaded(const QString& sFilePath) { (void)sFilePath; }
  virtual void OnProjectFileOpened(const QString& sFileName) { (void)sFileName; }
  virtual void OnProjectFileClosed(const QString& sFileName) { (void)sFileName; }
  virtual void OnDeactivateTimerTimeout();
  virtual void OnWindowOpened(CWindow* pWindow);
  virtual void OnWindowClosed(CWindow* pWindow);
  virtual void OnOpened() {}
  virtual void OnClosed() {}

public:
  virtual void UpdateContent();
  virtual void AddDisplayAllAsMenu(QPoint Pos, QMenu* pMenu);
  // Takes signal and method as strings, in the form the SIGNAL and SLOT macros produce. A
  // misspelled or changed signature therefore still compiles and fails only at run time, so
  // renaming a slot means searching for its text as well.
  virtual void Connect(QObject* pSender, const char* sSignal, QObject* pReceiver, const char* sMethod);
  virtual void Disconnect(QObject* pSender, const char* sSignal, QObject* pReceiver, const char* sMethod);
  virtual QRect GetTextButtonRect(const QString& sText);
  virtual QRect GetIconButtonRect(const QString& sIconName);
  virtual void UpdateEmptyWindowPanel();
  virtual void UpdateToolBarHeight();
  virtual void ConnectSignals();
  virtual void CreateToolBar();
  virtual void ShowCentralWidget(bool Show);
  virtual void StartDeactivateTimer(int Interval);
  virtual void OnDocStateChanged();

signals:
  void ActionTriggered(QAction* pAction);
  void ActionPerformed(QAction* pAction);
  void ActivationChanged(bool Active);
  void BacktraceSelected(I64 InstIdx);
  void BacktraceSelectionChanged(I64 InstIdx);
  void ContentChanged();
  void DisplayFormatChanged(int Format);
  void FuncSelected(ELF_SYM_HANDLE hFunc);
  void FocusChanged(bool HasFocus);
  // String-based connections compare type names as text: the signature has to be written with
  // WINDOW_FLAGS, since U32 would not match although it is the same type.
  void FlagChanged(WINDOW_FLAGS Flag, bool Value);
  void FloatingStateChanged(bool IsFloating);
  void InstSelected(U64 Addr);
  void SymbolSelected(U64 SymID);
  // The default argument makes Qt register a second form with the location alone, so it can also
  // be connected to slots that take no Type. A queued connection would need CSrcLoc known to the
  // meta-type system; a direct one does not.
  void SrcLocSelected(CSrcLoc Location, int Type = 0);
  void StatusTextChanged();
  void SizeChanged(int w, int h);
  void StateChanged(bool Enabled);
  void TimeReferencesChanged();
  void TimeSelected(I64 TimeNS);
  void VisibilityChanged(bool Visible);

public:
  QSize sizeHint() const override;

protected:
  // Returning true stops the event from reaching the watched object. An override should hand
  // whatever it does not consume to CWindow's version, or the base filtering is lost.
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void mousePressEvent(QMouseEvent* pEvent) override;
  void paintEvent(QPaintEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

  bool m_Enabled = true;
  bool m_Active = false;
  bool m_Focused = false;
  I32 m_DisplayFormat = DISPLAY_FORMAT_DEFAULT;
  // The empty braces zero all 100 entries, so after construction a setting that was never assigned
  // cannot be told from one whose value is 0.
  I32 m_aUserSettings[WINDOW_NUM_USER_SETTINGS] = {};
  QString m_sWindowTitle;
  // Starts as 0x0004 + 0x0008 + 0x0020 = 0x002C, so the toolbar, filter bar and live-access bits
  // are off until set.
  WINDOW_FLAGS m_Flags = WF_CLEAR_WHEN_HIDDEN | WF_CLEAR_ON_DISCONNECT | WF_CONFIRM_CLEAR;
  WIN_UPDATE_MODES m_UpdateMode = WIN_UPDATE_IF_VISIBLE;
  CTimer* m_pDeactivateTimer = nullptr;
  CDockWindow* m_pDock = nullptr;
  QToolBar* m_pToolBar = nullptr;
  // The kept answer of IsVisible (-1: not known) and the widgets whose changes drop it.
  int m_InView = -1;
  QObject* m_pViewWatcher = nullptr;
  // QPointer becomes null when its widget is destroyed, so entries must be checked before use. The
  // list and m_InView belong together: an answer kept after the list is dropped would no longer be
  // refreshed by any change.
  QList<QPointer<QWidget>> m_ViewChain;

private:
  void SetupForm();
  // Docking or floating can put the window under a different top-level widget, so after a change
  // of parent the chain has to be collected again, not just the answer recomputed.
  void WatchViewChain();
  void ForgetViewChain();
  // Private and not virtual; unlike Update it also receives whether the change came from a step.
  // Derived windows hook in at Update instead.
  void UpdateForPC(U64 PC, U8 StatusPC, bool IsStep);
  void ReleaseFixedSize();
  QString OldLineValue(USER_FILE_LINES& OldUserFile, int LineIndex, const QString& sKey);

  QAction* m_pActionFormatAuto = nullptr;
  QAction* m_pActionFormatBinary = nullptr;
  QAction* m_pActionFormatDec = nullptr;
  QAction* m_pActionFormatHex = nullptr;
  QAction* m_pActionFormatChar = nullptr;
  QAction* m_pActionClear = nullptr;
  QAction* m_pActionAdd = nullptr;
  QAction* m_pActionShowToolbar = nullptr;
  // A QActionGroup is exclusive by default, so checking one of its checkable actions unchecks the
  // others. An additional format needs its own action in this group to take part in that.
  QActionGroup* m_pFormatGroup = nullptr;
  QFrame* m_pButtonFrame = nullptr;
  QFrame* m_pFrameLabel = nullptr;
  QFrame* m_pButtonFrameInner = nullptr;
  QLabel* m_pLabelEmptyWindow = nullptr;
  QPushButton* m_pButtonEmptyWindow = nullptr;
};
