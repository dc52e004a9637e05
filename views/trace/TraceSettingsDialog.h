#pragma once
// The Trace Settings dialog and its two sub-dialogs (Trace Timing, Trace
// File). None of them writes a setting itself beyond the sub-dialogs' enable
// switches: every setting becomes the script command that sets it, run
// through the console on OK (so it is echoed) or merged into the project on
// Save to Project.

#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "gui/Dialog.h"
#include "target/DeviceEventListener.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QToolButton;

// Which settings become commands.
enum TRACE_CMD_FILTER { TCF_ALL = 0, TCF_CHANGED = 1, TCF_NON_DEFAULT = 2 };

// Whether a value of a system variable counts under the filter.
bool TRACEDLG_SysVarDiffers(int Index, U64 Value, int Filter);
// The Edit.SysVar command for the variable and value; 0, or -1 when it does not count.
int TRACEDLG_MakeSysVarCommand(int Filter, int Index, U64 Value, QString* psOut);
// The text of a delay item: "+2.00 ns", "0.00 ns", "-1.50 ns".
QString TRACEDLG_FormatDelay(int Picoseconds);

class CTraceTimingDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CTraceTimingDialog(QWidget* pParent = nullptr);
  int m_PortWidth;  // 1, 2 or 4: set by the owner before each run
  QStringList GetCommands(int Filter);
  QString GetSummary();
  int GetDelay(int Line);
  int Run();

 protected slots:
  void OnComboBoxDelayValueChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnCheckBoxIdenticalDelaysClicked();
  void OnCheckBoxOverrideTimingsClicked();

 protected:
  void showEvent(QShowEvent* pEvent) override;

 private:
  friend class CTraceSettingsDialog;
  void Load();
  void ApplyRowRules();
  bool m_IsNotShownYet = true;
  QCheckBox* m_pOverride;
  QFrame* m_pFrameTiming;
  QCheckBox* m_pIdentical;
  QFrame* m_apRows[4];
  QComboBox* m_apDelays[4];
  QDialogButtonBox* m_pButtons;
};

class CTraceFileDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CTraceFileDialog(QWidget* pParent = nullptr);
  QStringList GetCommands(int Filter);
  QString GetSummary();
  U64 GetSizeValue();
  int Run();

 protected slots:
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnButtonSelectFileClicked();
  void OnCheckBoxEnableTraceFileClicked();
  void OnEditBoxTextChanged();

 protected:
  void showEvent(QShowEvent* pEvent) override;

 private:
  friend class CTraceSettingsDialog;
  void Load();
  bool IsSizeValid();
  bool IsPathValid();
  QCheckBox* m_pEnable;
  QFrame* m_pFrameSettings;
  QLineEdit* m_pPath;
  QLineEdit* m_pMaxSize;
  QRadioButton* m_pStop;
  QRadioButton* m_pContinue;
  QDialogButtonBox* m_pButtons;
};

class CTraceSettingsDialog : public CDialog, public CDeviceEventListener {
  Q_OBJECT
 public:
  explicit CTraceSettingsDialog(QWidget* pParent = nullptr);
  QStringList GetCommands(int Filter);
  // Loads the widgets from the system variables and runs the dialog modally.
  int Run();
  CTraceTimingDialog* GetTimingDialog() const { return m_pTiming; }
  CTraceFileDialog* GetFileDialog() const { return m_pFile; }

  void OnDeviceGetSWOSpeedsDone(U32 CpuHz, U32 NumItems, U32* paItems) override;
  void OnDeviceMeasureCoreSpeedDone(int Speed) override;

 protected slots:
  void OnComboBoxTracePortWidthIndexChanged();
  void OnComboBoxTraceSourceIndexChanged();
  void OnCheckBoxTimeStampsClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnButtonSaveToProjectClicked();
  void OnButtonTraceTimingClicked();
  void OnButtonTraceFileClicked();
  void OnSpinBoxCPUClockValueChanged();
  void OnEditBoxCPUClockTextChanged();
  void OnActionAutoSelectSWOSpeedTriggered();
  void OnActionAutoSelectCpuSpeedTriggered();

 private:
  void Load();
  void ApplyEnablingRules();
  void SetCpuSpeedKnown(U32 Speed);
  void FillSWOSpeeds(const QList<U32>& aSpeeds);
  void SelectSWOSpeed(U32 Speed);
  int GetPortWidth();
  U64 GetMaxInstCount();
  U64 GetCpuClock();
  U32 GetSWOCpuSpeed();
  U32 GetSWOSpeed();
  CTraceTimingDialog* m_pTiming;
  CTraceFileDialog* m_pFile;
  QComboBox* m_pSource;
  QStackedWidget* m_pPages;
  QCheckBox* m_pTimestamps;
  QGroupBox* m_pGroupCoreClock;
  QLineEdit* m_pCpuClock;
  QComboBox* m_pPortWidth;
  QLineEdit* m_pMaxInstCnt;
  QLineEdit* m_pTraceTiming;
  QLineEdit* m_pTraceFile;
  QCheckBox* m_pTimestampsSWO;
  QCheckBox* m_pAutoCpu;
  CSpinBox* m_pCpuClockSWO;
  QCheckBox* m_pAutoSWO;
  QComboBox* m_pSWOClock;
  QDialogButtonBox* m_pButtons;
};

// Opens the dialog modally (Tools.TraceSettings).
void TRACEDLG_Show(QWidget* pParent);
