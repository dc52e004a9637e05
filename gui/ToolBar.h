#pragma once
// The class of the main window's toolbars. Closing goes through the command
// system, and the position is carried from one session to the next in an
// "OpenToolbar" line of the user file.

#include <QString>
#include <QToolBar>

#include "base/Types.h"

class QMainWindow;

class CToolBar : public QToolBar {
  Q_OBJECT
public:
  explicit CToolBar(QWidget* pParent = nullptr);

  QString GetName() const;
  QString WriteState() const;
  bool ReadState(const QString& sLine);
  void ClearState();

  // Restored state.
  U32 NameHash = 0;
  I32 DockState = 0;  // 0 none, 4 docked, 22 floating
  I32 X = 0;          // column when docked, screen x when floating
  I32 Y = 0;          // row when docked, screen y when floating

  static constexpr I32 DOCK_STATE_NONE = 0;
  static constexpr I32 DOCK_STATE_DOCKED = 4;
  static constexpr I32 DOCK_STATE_FLOATING = 22;

protected:
  void closeEvent(QCloseEvent* e) override;
};

// The toolbars of a main window in the user file. The main window calls these
// when it writes and reads the file.
// Appends one "OpenToolbar" line per toolbar that is not hidden, or, while the
// session-save preference excludes the window layout, the old file's lines.
void TOOLBAR_WriteLines(QMainWindow* pMain, QStringList& Lines, const QStringList& OldLines);
// Clears every toolbar's restored state and offers each non-empty line to every
// toolbar; true when any line matched any toolbar.
bool TOOLBAR_ReadLines(QMainWindow* pMain, const QStringList& Lines);
// Re-arranges the toolbars from their restored states: docked ones by row
// (0 to 9) and column in the top area, those without state hidden, floating
// ones as frameless windows at their positions.
void TOOLBAR_Restore(QMainWindow* pMain);
