/*
 * Declares a single-instance window that joins three flows: data arriving from the target, text
 * typed by the user, and a copy of output kept in a file. Target data and job results arrive
 * through the OnDevice overrides, which carry byte counts and buffers. Typed text comes in through
 * the input line and the event filter, and is announced by TextEntered. The capture flags, the
 * pending-input flag and the log file are members shared by these paths, so a change to one
 * handler can affect the others.
 */
#pragma once
// The Terminal window: the target's text from SWO, the ZYM channel and
// semihosting in one read-only view, an input line whose text answers a
// waiting semihosting input request or goes to the target's ZYM channel,
// the SWO and ZYM capture switches with their device jobs, and the terminal
// log file. One window per process, made on first use. GUI thread only.

#include <QColor>
#include <QFile>
#include <QStringList>

#include <memory>

#include "gui/Window.h"

// Only pointers to these classes appear here, so forward declarations are enough. Code that calls
// through GetView() or GetInputLine() has to include the full Qt headers itself.
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class CTimer;

class CTerminalWindow : public CWindow {
  Q_OBJECT
public:
  // The one terminal window, made on first use (with the parent given then).
  static CTerminalWindow* GetInstance(QWidget* pParent = nullptr);
  // Lets a caller ask about the window first, since GetInstance would create it on first use.
  static bool Exists();
  ~CTerminalWindow() override;

  // Qt calls this only for objects on which the filter was installed. Returning true stops the
  // event there, so the watched object never sees it.
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;

  // Device events.
  void OnDeviceJobPosted(U32 Type) override;
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceRunToSymbolDone(U64 PC) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceStartSWOTraceFailed(U32 CpuHz, U32 SwoHz, U32 PortMask) override;
  // NumRead is signed while NumBytes is unsigned. Test NumRead for a negative value before
  // comparing the two: -1 converted to U32 becomes 4294967295 and would pass for a huge count.
  void OnDeviceReadSWOTraceDone(U32 Port, U32 NumBytes, I32 NumRead, U8* paData) override;
  void OnDeviceStartZYMFailed() override;
  void OnDeviceWriteZYMDone(U32 BuffIdx, U32 NumBytes, U8* paData) override;
  void OnDeviceWriteZYMFailed(U32 BuffIdx, U32 NumBytes, I32 NumWritten, U8* paData) override;
  void OnDeviceReadZYMDone(U32 BuffIdx, U32 NumBytes, I32 NumRead, U8* paData) override;
  void OnDeviceClearAllBPsDone() override;
  void OnDeviceMeasureCoreSpeedDone(int Speed) override;
  void OnDeviceMeasureCoreSpeedFailed() override;
  void OnDeviceAboutToDisconnect() override;

  QPlainTextEdit* GetView() const { return m_pView; }
  QLineEdit* GetInputLine() const { return m_pInput; }
  bool IsInputRequested() const { return m_IsInputRequested; }
  // QFile returns the name it was given whether or not the file is open, so a non-empty path does
  // not prove that logging works.
  QString GetLogFilePath() const { return m_LogFile.fileName(); }

signals:
  void TextEntered(QString Text);

public slots:
  void Clear() override;
  void ClearSelection();
  void CancelOperation() override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void SetFont(int FontID, QFont& Font) override;
  bool IsEmpty() override;
  bool IsBackgrMemAccRequired() override;
  bool IsEscapeKeyOpActive() override;
  // Returns nothing, so the entered text cannot come back through this call.
  void WaitForInput();
  QString GetText() const;
  void AddText(const QString& sText, const QColor& TextColor);
  void AddText(const QString& sText);
  // A string literal selects this overload, because array to pointer is a better match than a
  // conversion to QString.
  void AddText(const char* sText);
  void AddErrorText(const QString& sText);
  void ConfigSemihosting(const QString& sConfig);
  bool IsCapturingSWO() const { return m_IsCapturingSWO; }
  bool IsCapturingZYM() const { return m_IsCapturingZYM; }
  void RestartSWO();
  void RestartZYM();
  void RestartSemihosting();
  void SetSuppressControlCharacters(bool Enabled);
  void SetInputBoxFocus();
  void SetCaptureSWO(bool Enabled);
  void SetCaptureZYM(bool Enabled);
  void SetLogFile(const QString& sFilePath);
  void SendZYM(const QString& sText);

  void OnContextMenuRequested(QPoint WindowPos) override;
  void OnGuiInitComplete() override;
  void OnSessionFileLoaded() override;
  void OnProgramFileOpened(const QString& sFilePath) override;
  void OnProgramFileAboutToDownload(const QString& sFilePath) override;
  void OnProgramFileDownloaded(const QString& sFilePath) override;
  void OnProjectFileOpened(const QString& sFilePath) override;

private slots:
  bool OnInputFieldKeyPressed(QKeyEvent* pEvent);
  void OnActionEnableSWOTriggered();
  void OnActionEnableZYMTriggered();
  void OnActionClearOnResetTriggered();
  void OnActionEchoInputTriggered();
  void OnActionZeroTermInputTriggered();
  void OnUpdateTimerTimeout();
  void OnActionOpenSHSettingsDialogTriggered();
  void OnEndOfLineMenuActionTriggered(QAction* pAction);
  void OnTextEntered(const QString& sText);

protected slots:
  void UpdateActions();

private:
  // Private, so that outside code has to go through GetInstance and cannot make a second window.
  explicit CTerminalWindow(QWidget* pParent);
  void BuildForm();
  QAction* MakeAction(const char* sName, const char* sText, const char* sTip, bool Checkable, int CommandId);
  void SetInputPending(bool IsPending);
  void EndInputRequest();
  void CancelInputRequest();
  void ApplySWO();
  void ApplyZYM();
  void StartSWOOnDemand();
  void StartSWO();
  void StopSWO();
  void StartZYM();
  void StopZYM();
  void StartUpdateTimer();
  void MarkReset();
  bool IsStaleData() const;
  // Takes bytes rather than a QString, so the text encoding is settled before the call.
  void WriteLog(const QByteArray& Bytes);

  // These pointers start as null, so code that may run before they are assigned has to check them.
  QPlainTextEdit* m_pView = nullptr;
  QFrame* m_pInputFrame = nullptr;
  QLabel* m_pArrowLabel = nullptr;
  QLineEdit* m_pInput = nullptr;
  CTimer* m_pUpdateTimer = nullptr;
  QAction* m_pActionEnableSWO = nullptr;
  QAction* m_pActionEnableZYM = nullptr;
  QAction* m_pActionClearOnReset = nullptr;
  QAction* m_pActionZeroTermInput = nullptr;
  QAction* m_pActionEchoInput = nullptr;
  QAction* m_pActionOpenSHSettings = nullptr;

  bool m_IsCapturingSWO = false;
  bool m_IsCapturingZYM = false;
  bool m_IsInputRequested = false;
  bool m_IsGuiInitialized = false;
  U64 m_DataCounter = 0;
  // Starts with all 64 bits set, which leaves 0 usable as a real reset address.
  U64 m_ResetPC = ~0ull;
  I32 m_LastSWOReadCnt = 0;
  I32 m_LastZYMReadCnt = 0;
  QStringList m_History;
  // With an empty history, 0 equals the list's size and is no valid element, so check the range
  // before indexing m_History.
  I32 m_HistoryIndex = 0;
  // Held by value, so destroying the window also closes the file if it is still open.
  QFile m_LogFile;
};
