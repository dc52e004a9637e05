#pragma once
// A memory window: a dockable window that holds one hex editor (through its
// host, which serves the editor's callbacks and follows the device events) and
// gives the main window the window operations: its name and title, the
// address it shows, fonts, activity and the Escape key.

#include "gui/Window.h"

class CHexEditor;
class CHexEditorHost;

class CMemoryWindow : public CWindow {
  Q_OBJECT

public:
  CMemoryWindow(QWidget* pParent, const QString& sName);
  ~CMemoryWindow() override;

  CHexEditor* GetEditor() const;
  CHexEditorHost* GetHost() const { return m_pHost; }

  // Number of memory windows that exist now.
  static int GetInstanceCount();

  bool IsMatched(const QString& sInput) override;
  QString GetDisplayName() override;
  QString GetWindowTitle() override;
  void SetName(const QString& sName) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetActive(bool Active) override;
  void Repaint() override;
  bool IsEscapeKeyOpActive() override;
  void CancelOperation() override;
  bool IsBackgrMemAccRequired() override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnSessionFileLoaded() override;

  // The user setting "EditorAddress": the first address shown, kept in the session file.
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;

  void OnVisibilityChanged(bool Visible) override;
  // The editor's menu, where the main window opens a window's menu (a floating window);
  // from the keyboard at the editor's cursor.
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void ShowContextMenu(QPoint Pos) override;

private:
  // The editor's title ("Memory 1 @ 20000000") on the window's title bar and its dock.
  void ShowEditorTitle();
  // Follows the target's activity (deactivated while it runs) exactly when the
  // connected probe cannot read memory while the target runs, or may not emulate that.
  void FollowBackgroundAccess();

  CHexEditorHost* m_pHost = nullptr;  // central widget
};
