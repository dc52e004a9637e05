#pragma once
// The class of the main window's toolbars. Closing goes through the command
// system, and the position is carried from one session to the next in an
// "OpenToolbar" line of the user file.

#include <QString>
#include <QToolBar>

#include "base/Types.h"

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
