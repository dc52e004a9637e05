#pragma once
// The Local Data window: the locals of the function of the selected call frame (block
// locals only while the PC is in their block), its object pointer last, and in auto
// mode the globals its source text names. The list is rebuilt only when the frame's PC
// changes; otherwise the rows stay and their stale values are read again. Also the
// parameters of a frame, which the Call Stack window shows.

#include "views/symbols/SymbolsWindow.h"

class CLocalsWindow : public CSymbolsWindow {
  Q_OBJECT

public:
  // The one instance (made without parent when none exists yet).
  static CLocalsWindow* GetInstance(QWidget* pParent = nullptr);
  ~CLocalsWindow() override;

  // The formal parameters of the function of a frame, read when asked: their count,
  // 0 for a prototyped function without parameters, -1 when they are unknown.
  static int GetFrameParameters(int StackPos, bool ReadValues, QSymbolList& Out);
  static QSymbolList GetFrameSymbols(const QSymbolList& Previous, U64 PC, ELF_SYM_HANDLE hFunc, bool AutoMode);
  static QString GetFrameText();
  void UpdateFrame(int StackPos);
  void UpdateTitle();
  bool IsAutoMode() const { return AutoMode; }
  U64 GetLastFramePC() const { return LastFramePC; }

  void Clear() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  void OnDeviceDisconnectDone() override;
  void OnProgramFileOpened(const QString& sFilePath) override;

protected slots:
  void OnCallStackUnwinded() override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnUpdateTimerTimeout() override;
  void OnActionAutoModeTriggered();

private:
  explicit CLocalsWindow(QWidget* pParent);

  U64 LastFramePC = ~0ull;
  bool AutoMode = false;
};
