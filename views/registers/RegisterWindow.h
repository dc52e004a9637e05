#pragma once
// The Registers window: the tree of CPU and peripheral registers of the
// register model behind the group filter, with values, addresses and
// descriptions; it refreshes the registers marked "Auto" while the target
// runs (through background memory access), follows the selected call frame,
// keeps its group filter and refresh rate in the session file, and is the
// program's register service: names by probe index, data locations and
// address ranges by name, the CPU description file of a core, tooltips.
// Window 0 answers the rest of the program. GUI thread only.

#include <QStringList>

#include <functional>

#include "base/AddrRanges.h"
#include "debuginfo/ElfTypes.h"
#include "gui/ModelViewWindow.h"

class CComboBox;
class CRegisterProxyModel;
class CRegistersDataModel;
class QTimer;

enum REGWIN_USER_SETTINGS : int {
  USER_SETTING_FILTERED_ITEMS = 11,
  USER_SETTING_REFRESH_RATE = 12,
};

class CRegisterWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CRegisterWindow(QWidget* pParent);
  ~CRegisterWindow() override;

  // The Index-th register window of the main window (creation order without
  // a registered list); null when there is none.
  static CRegisterWindow* GetInstance(int Index);
  // The main window registers the query for its list of register windows.
  static void SetWindowListQuery(std::function<QList<CWindow*>()> pfQuery);
  static int GetInstanceCount();
  static bool MatchesWindowLine(const QString& sLine);

  CRegistersDataModel* GetRegModel() const { return m_pModel; }
  CRegisterProxyModel* GetRegProxy() const { return m_pProxy; }
  // False while the window holds no register tree, as after an Init without a selected device.
  bool HasRegisters() const;
  CComboBox* GetRefreshCombo() const { return m_pRefreshCombo; }
  QTimer* GetPeriodicTimer() const { return m_pPeriodicTimer; }
  QAction* GetFilterAction() const { return m_pActionFilter; }
  // The refresh rate in Hz (0: off).
  int GetRefreshRate() const;
  void SetRefreshRate(int Hz);
  void UpdateTitle();
  void ExpandFirstGroup();
  void StartPeriodicRefresh();
  void UpdateAutoColumn();
  void UpdateActions();
  QString GetSelectedFrameText(bool OnlyOuterFrames) const;

  // ---- Window overrides ----
  void Clear() override;
  QString GetDisplayName() override;
  bool IsMatched(const QString& sInput) override;
  void SetName(const QString& sName) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool IsUserSettingKept(int Setting) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;
  void OnDisplayFormatChanged(int Base) override;
  void OnVisibilityChanged(bool IsVisible) override;
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnContentChanged() override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnCallStackUnwinded() override;
  void OnProjectFileOpened(const QString& sFilePath) override;
  void CreateToolBar() override;
  void Init() override;
  void RegisterActions() override;
  void ShowColumn(int Col, bool Show, bool Resize) override;
  QModelIndex GetModelIndex(const QString& sName, Qt::CaseSensitivity Case) override;
  void OnActionRefreshItemTriggered() override;
  void OnActionRefreshAllTriggered() override;
  void OnUpdateTimerTimeout() override;
  void OnItemExpanded(const QModelIndex& Index) override;

  // ---- Device events ----
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) override;
  void OnDeviceReadRegsDone(U32 Cnt, U32* paTriloRegIdxs, U64* paRegVals, U8* paRegStatus) override;
  void OnDeviceReadSysRegDone(const char* sReg, U64 Value) override;
  void OnDeviceReadSysRegFailed(const char* sReg) override;

public slots:
  QStringList GetSvdFiles();
  QString GetDefaultCpuSvdFile();
  QString GetCpuSVDFileForCore(int TriloCoreID);
  QStringList GetRegNames(int TriloRegIdx);
  QAddrRanges GetPeriphRegAranges(const QString& sName, Qt::CaseSensitivity Case = Qt::CaseInsensitive);
  U32 GetTriloRegIdx(const QString& sName, Qt::CaseSensitivity Case = Qt::CaseInsensitive);
  ELF_SYM_LOC GetRegDataLoc(const QString& sName, Qt::CaseSensitivity Case = Qt::CaseInsensitive);
  bool HasCpuSvdFile(const QString& sFileName);
  bool HasCpuSvdFile() { return HasCpuSvdFile(QString()); }
  bool HasPeripheralSvdFile(const QString& sFileName);
  bool HasPeripheralSvdFile() { return HasPeripheralSvdFile(QString()); }
  bool ShowRegisterTooltip(const QString& sRegName, int DelayMS);
  bool ShowRegisterTooltip(const QString& sRegName) { return ShowRegisterTooltip(sRegName, 0); }
  bool UpdateSVDFiles(QStringList& UpdatedSvdFiles);
  // Makes the register's row current and shows it.
  void SelectRegister(const QString& sName);

protected slots:
  void OnPeriodicRefreshTimeout();
  void OnActionFilterDialogTriggered();
  void OnFilterSettingsChanged();

private:
  void ConnectOwnSignals();
  void RefreshSelectedItems();
  QModelIndex CurrentSourceIndex();
  U64 GetCurrentItemAddress(const struct REG_ITEM* pItem, bool* pIsValid) const;

  CRegistersDataModel* m_pModel = nullptr;
  CRegisterProxyModel* m_pProxy = nullptr;
  CComboBox* m_pRefreshCombo = nullptr;
  QTimer* m_pPeriodicTimer = nullptr;
  QAction* m_pActionFilter = nullptr;
  bool m_IsAutoColumnWanted = false;
};
