/*
 * Shows a status bar with three panels: status text with a progress bar, the active window's
 * status and the connection information. Most calls only store a text or number in members and
 * start a 50 ms single-shot timer; when it fires, ApplyTexts copies the stored state to the
 * widgets, so a burst of changes reaches them as one update. Progress runs from a start through
 * values to an end, which takes effect at the next timeout. The static callbacks work on the one
 * shared instance and create it if there is none yet.
 */
#include "gui/StatusBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include "base/Timer.h"

namespace {
// The QPointer turns null when the bar is destroyed, for instance by its parent, so the next
// GetInstance creates a new one instead of returning a dangling pointer.
QPointer<CStatusBar>& Instance() {
  static QPointer<CStatusBar> p;
  return p;
}

QFrame* MakePanel(QWidget* pParent, const char* sName, int Left, int Right) {
  auto* f = new QFrame(pParent);
  f->setObjectName(sName);
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(QFrame::Sunken);
  auto* l = new QHBoxLayout(f);
  l->setContentsMargins(Left, 0, Right, 0);
  return f;
}
}  // namespace

// pParent counts only in the call that creates the bar; later calls ignore it.
CStatusBar* CStatusBar::GetInstance(QWidget* pParent) {
  if (!Instance()) Instance() = new CStatusBar(pParent);
  return Instance();
}

CStatusBar::CStatusBar(QWidget* pParent) : QStatusBar(pParent), m_pTimer(new CTimer(this)) {
  m_pTimer->setInterval(50);
  m_pTimer->setSingleShot(true);
  connect(m_pTimer, &QTimer::timeout, this, &CStatusBar::OnTimerTimeout);

  // The form: status and progress, window status, connection information.
  m_pContainer = new QWidget(this);
  m_pContainer->setObjectName("StatusBar");
  m_pContainer->setWindowTitle("StatusBar");
  auto* Row = new QHBoxLayout(m_pContainer);
  Row->setSpacing(2);
  Row->setContentsMargins(0, 0, 0, 0);

  QFrame* pFrameStatus = MakePanel(m_pContainer, "frameStatus", 4, 2);
  // The cast holds because MakePanel gives each panel a QHBoxLayout.
  auto* StatusRow = static_cast<QHBoxLayout*>(pFrameStatus->layout());
  StatusRow->setSpacing(6);
  m_pLabelStatus = new QLabel("Opening Data File...", pFrameStatus);
  m_pLabelStatus->setObjectName("labelStatus");
  StatusRow->addWidget(m_pLabelStatus);
  auto* pFrameProgress = new QFrame(pFrameStatus);
  pFrameProgress->setObjectName("frameProgressBar");
  pFrameProgress->setFrameShape(QFrame::NoFrame);
  auto* ProgressRow = new QHBoxLayout(pFrameProgress);
  ProgressRow->setContentsMargins(0, 2, 0, 3);
  m_pProgressBar = new QProgressBar(pFrameProgress);
  m_pProgressBar->setObjectName("progressBar");
  m_pProgressBar->setValue(100);
  m_pProgressBar->setTextVisible(false);
  m_pProgressBar->setFormat("%p%");
  m_pProgressBar->setStyleSheet("border:0px;background-color:transparent");
  ProgressRow->addWidget(m_pProgressBar);
  StatusRow->addWidget(pFrameProgress);
  Row->addWidget(pFrameStatus, 1);

  QFrame* pFrameCursor = MakePanel(m_pContainer, "frameCursorInfo", 8, 8);
  m_pLabelWindowStatus = new QLabel("Ln 100  Ch 100", pFrameCursor);
  m_pLabelWindowStatus->setObjectName("labelWindowStatus");
  pFrameCursor->layout()->addWidget(m_pLabelWindowStatus);
  Row->addWidget(pFrameCursor);

  m_pFrameConnectionInfo = MakePanel(m_pContainer, "frameConnectionInfo", 8, 8);
  m_pLabelConnectionInfo = new QLabel("Connected", m_pFrameConnectionInfo);
  m_pLabelConnectionInfo->setObjectName("labelConnectionInfo");
  m_pFrameConnectionInfo->layout()->addWidget(m_pLabelConnectionInfo);
  Row->addWidget(m_pFrameConnectionInfo);

  m_pContainer->setMinimumHeight(m_pContainer->fontMetrics().height() + 3);
  // A permanent widget stays visible while QStatusBar shows a temporary message, which would hide
  // a normal one.
  addPermanentWidget(m_pContainer, 1);
  setContentsMargins(0, 0, 0, 0);

  StartTimer();
  connect(this, &QStatusBar::messageChanged, this, &CStatusBar::OnTempStatusMsgChanged);
}

CStatusBar::~CStatusBar() = default;

void CStatusBar::CbStartProgress(int Minimum, int Maximum, const QString& sText) {
  CStatusBar* p = GetInstance(nullptr);
  p->m_sProgressMessage = sText;
  p->m_Minimum = Minimum;
  p->m_Maximum = Maximum;
  p->m_ProgressValue = Minimum;
  p->m_IsCanceled = false;
  p->m_IsProgressActive = true;
  p->m_IsEndRequested = false;
  p->StartTimer();
}

void CStatusBar::CbEndProgress() { GetInstance(nullptr)->EndProgress(); }

void CStatusBar::CbSetProgressValue(int Value) { GetInstance(nullptr)->SetProgressValue(Value); }

bool CStatusBar::IsApplyPending() const { return m_pTimer->isActive(); }

void CStatusBar::StartTimer() {
  // A running timer is not restarted: updates arriving every 10 ms would otherwise push the
  // timeout back each time and nothing would be shown until they stopped.
  if (!m_pTimer->isActive()) m_pTimer->start();
}

void CStatusBar::SetProgressValue(int Value) {
  m_ProgressValue = Value;
  StartTimer();
}

// The value on display, which can lag behind the last SetProgressValue until the timer fires.
int CStatusBar::GetProgressValue() { return m_pProgressBar->value(); }

// A bar 1000 wide with a connection panel of 150 gives 650; a narrow bar can give a negative
// result.
int CStatusBar::GetWindowActionTextWidth() { return width() - m_pFrameConnectionInfo->width() - 200; }

void CStatusBar::StartProgress(int Minimum, int Maximum, bool StartDelayed) {
  m_Minimum = Minimum;
  m_Maximum = Maximum;
  m_ProgressValue = Minimum;
  m_IsCanceled = false;
  m_IsProgressActive = true;
  m_IsEndRequested = false;
  if (StartDelayed) {
    StartTimer();
  } else {
    ApplyTexts();
  }
}

void CStatusBar::StartProgress(int Minimum, int Maximum) { StartProgress(Minimum, Maximum, true); }

// Only requests the end; the bar stays until the timeout. A start before then withdraws the
// request, so back-to-back operations don't make the bar flicker. The cancel flag is cleared at
// once, so WasCanceled must be asked before this call.
void CStatusBar::EndProgress() {
  m_IsCanceled = false;
  m_IsEndRequested = true;
  StartTimer();
}

bool CStatusBar::WasCanceled() { return m_IsCanceled; }

void CStatusBar::SetStatusMessage(const QString& sText) {
  // An unchanged text returns early, so listeners get the signal only for a real change.
  if (sText == m_sStatusText) return;
  m_sStatusText = sText;
  StartTimer();
  emit StatusMessageChanged(sText);
}

void CStatusBar::SetProgressMessage(const QString& sText) {
  m_sProgressMessage = sText;
  StartTimer();
}

void CStatusBar::SetConnectionInfo(const QString& sText) {
  m_sConnectionInfo = sText;
  StartTimer();
}

void CStatusBar::SetActiveWindowStatus(const QString& sText) {
  m_sWindowStatus = sText;
  StartTimer();
}

void CStatusBar::SetFont(const QFont& Font) {
  setFont(Font);
  for (QWidget* w : findChildren<QWidget*>()) w->setFont(Font);
}

void CStatusBar::OnTempStatusMsgChanged(const QString& sText) {
  // clearMessage and showMessage below emit messageChanged again, which re-enters this slot;
  // without the flag it would recurse without end.
  if (m_IsTakingOver) return;
  const QString sMessage = sText;  // may refer to the message that clearMessage empties
  if (!sMessage.isEmpty()) {
    // Drop the standard display's time-out but keep the message current, so
    // that a later empty message is noticed. The panels are permanent widgets
    // and stay visible; the status label shows the text.
    m_IsTakingOver = true;
    clearMessage();
    showMessage(sMessage);
    m_IsTakingOver = false;
  }
  m_sTempMessage = sMessage;
  StartTimer();
}

// Stops nothing by itself; the running operation has to poll WasCanceled.
void CStatusBar::OnButtonCancelClicked() { m_IsCanceled = true; }

void CStatusBar::OnTimerTimeout() {
  if (m_IsEndRequested) {
    m_IsProgressActive = false;
    m_IsEndRequested = false;
  }
  ApplyTexts();
}

void CStatusBar::ApplyTexts() {
  // isVisibleTo ignores whether the window itself is shown; isVisible would report false in a
  // hidden window even when the progress bar is switched on.
  if (m_pProgressBar->isVisibleTo(m_pContainer) != m_IsProgressActive) m_pProgressBar->setVisible(m_IsProgressActive);
  QString sStatus = m_sStatusText;
  // A progress message wins over a temporary message, which wins over the normal status text.
  // Progress without a message falls through to the other two.
  if (m_IsProgressActive && !m_sProgressMessage.isEmpty()) {
    sStatus = m_sProgressMessage;
  } else if (!m_sTempMessage.isEmpty()) {
    sStatus = m_sTempMessage;
  }
  if (m_pLabelStatus->text() != sStatus) m_pLabelStatus->setText(sStatus);
  if (m_pLabelConnectionInfo->text() != m_sConnectionInfo) m_pLabelConnectionInfo->setText(m_sConnectionInfo);
  if (m_pLabelWindowStatus->text() != m_sWindowStatus) {
    m_pLabelWindowStatus->setText(m_sWindowStatus);
    m_pLabelWindowStatus->setMinimumWidth(20);
  }
  // The range goes first because QProgressBar ignores a value outside it: going from 0..100 to
  // 0..500 with value 300, setting the value first would have no effect.
  if (m_pProgressBar->minimum() != m_Minimum || m_pProgressBar->maximum() != m_Maximum) {
    m_pProgressBar->setRange(m_Minimum, m_Maximum);
  }
  if (m_pProgressBar->value() != m_ProgressValue) m_pProgressBar->setValue(m_ProgressValue);
}

#include "moc_StatusBar.cpp"
