#pragma once
// The main window's status bar: the status text with a progress bar, the
// active window's status and the connection information. Setters only store
// their value and start a 50 ms single-shot timer; the timer applies all
// stored values at once, so a burst of updates costs one repaint.

#include <QStatusBar>
#include <QString>

class CTimer;
class QFrame;
class QLabel;
class QProgressBar;

class CStatusBar : public QStatusBar {
  Q_OBJECT
public:
  // The singleton, created with that parent on first use.
  static CStatusBar* GetInstance(QWidget* pParent = nullptr);
  ~CStatusBar() override;

  // For code that holds only function pointers.
  static void CbStartProgress(int Minimum, int Maximum, const QString& sText);
  static void CbEndProgress();
  static void CbSetProgressValue(int Value);

  // The shown widgets, for inspection.
  QLabel* GetStatusLabel() const { return m_pLabelStatus; }
  QLabel* GetWindowStatusLabel() const { return m_pLabelWindowStatus; }
  QLabel* GetConnectionLabel() const { return m_pLabelConnectionInfo; }
  QProgressBar* GetProgressBar() const { return m_pProgressBar; }
  // The text shown with the progress bar while a progress is under way; empty otherwise.
  QString GetProgressText() const { return m_IsProgressActive && !m_IsEndRequested ? m_sProgressMessage : QString(); }
  bool IsApplyPending() const;

public slots:
  void SetProgressValue(int Value);
  int GetProgressValue();
  int GetWindowActionTextWidth();
  void StartProgress(int Minimum, int Maximum, bool StartDelayed);
  void StartProgress(int Minimum, int Maximum);
  void EndProgress();
  bool WasCanceled();
  void SetStatusMessage(const QString& sText);
  void SetProgressMessage(const QString& sText);
  void SetConnectionInfo(const QString& sText);
  void SetActiveWindowStatus(const QString& sText);
  void SetFont(const QFont& Font);

signals:
  // A new status text was set (shown with the next update of the bar).
  void StatusMessageChanged(const QString& sText);

private slots:
  void OnTempStatusMsgChanged(const QString& sText);
  void OnButtonCancelClicked();
  void OnTimerTimeout();

private:
  explicit CStatusBar(QWidget* pParent);
  void StartTimer();
  void ApplyTexts();

  CTimer* m_pTimer;
  QWidget* m_pContainer;
  QFrame* m_pFrameConnectionInfo = nullptr;
  QLabel* m_pLabelStatus = nullptr;
  QLabel* m_pLabelWindowStatus = nullptr;
  QLabel* m_pLabelConnectionInfo = nullptr;
  QProgressBar* m_pProgressBar = nullptr;
  int m_ProgressValue = 0;
  int m_Maximum = 0;
  int m_Minimum = 0;
  QString m_sStatusText = "Ready";
  QString m_sProgressMessage;
  QString m_sTempMessage;
  QString m_sConnectionInfo = "Disconnected";
  QString m_sWindowStatus = "Ln 0  Ch 0";
  bool m_IsCanceled = false;
  bool m_IsProgressActive = false;
  bool m_IsEndRequested = false;
  bool m_IsTakingOver = false;
};
