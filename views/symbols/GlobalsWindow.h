#pragma once
// The Global Data window: every global variable of the program once (one row per
// address, one per constant name), values read only for the rows on screen and not
// while a key repeats; and the globals that a function's source text names, for the
// Local Data window's auto mode.

#include "views/symbols/SymbolsWindow.h"

class CGlobalsWindow : public CSymbolsWindow {
  Q_OBJECT

public:
  // The one instance (made without parent when none exists yet).
  static CGlobalsWindow* GetInstance(QWidget* pParent = nullptr);
  ~CGlobalsWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES State) override;
  void OnProgramFileOpened(const QString& sFilePath) override;

public slots:
  void Init() override;
  bool IsAcceptingUpdates() override;
  // The globals declared in the function's source file whose names its source text uses.
  static ELF_SYM_LIST GetGlobalVars(ELF_SYM_HANDLE hFunc);

private slots:
  void OnContextMenuRequested(QPoint TablePos) override;

private:
  explicit CGlobalsWindow(QWidget* pParent);
};

// The source text of a function: its lines from its declaration (its first line with code
// when it has none) to its last line with code; pFile, when given, gets the number of their file.
QString SYMWIN_GetFunctionText(ELF_SYM_HANDLE hFunc, int* pNumLines, U32* pFile = nullptr);
