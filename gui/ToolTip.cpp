/*
 * Runs one tooltip window from a single request and two timers. Callers fill in the contents and
 * call ShowAt, which notes the position and starts the show timer; its timeout sizes, places and
 * shows the window. Hiding takes the same path: Dismiss and the watchdog empty the contents and
 * start that timer with no delay. IsRequestPending and IsShowRequested together tell the timeout
 * what to do: both set means show, just the first means hide, neither means idle.
 */
#include "gui/ToolTip.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>

#include "base/TextUtils.h"
#include "base/Timer.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {
constexpr int kOffsetX = 12;
constexpr int kOffsetY = 17;
constexpr int kInset = 6;

QString FirstSentence(const QString& s) {
  const int i = static_cast<int>(s.indexOf('.'));
  return i < 0 ? s : s.left(i);
}

bool IsUnderMouse(QWidget* w) { return w && w->underMouse(); }
}  // namespace

CToolTip* CToolTip::GetInstance() {
  static CToolTip* p = new CToolTip();  // kept until the process ends
  return p;
}

CToolTip::CToolTip() : QWidget(nullptr, Qt::ToolTip) {
  m_pShowTimer = new CTimer(this);
  m_pShowTimer->setSingleShot(true);
  m_pShowTimer->setInterval(0);
  connect(m_pShowTimer, &QTimer::timeout, this, &CToolTip::OnShowTimerTimeout);
  m_pWatchdogTimer = new CTimer(this);
  m_pWatchdogTimer->setInterval(500);
  connect(m_pWatchdogTimer, &QTimer::timeout, this, &CToolTip::OnWatchdogTimerTimeout);
  ClearRequest();
  UpdateMetrics();
}

void CToolTip::ClearRequest() {
  IsRequestPending = false;
  IsShowRequested = false;
  RequestPos = QPoint(0, 0);
}

// Leaves a hide request behind but starts no timer: Dismiss and the watchdog start it themselves,
// and ShowAt turns the request into a show.
void CToolTip::Clear() {
  Title.clear();
  m_sText.clear();
  m_Names.clear();
  m_Values.clear();
  m_Size = QSize(-1, -1);
  m_NameWidth = 0;
  m_ValueWidth = 0;
  m_LineSpacing = 0;
  LastPos = QPoint(0, 0);
  IsRequestPending = true;
  IsShowRequested = false;
  RequestPos = QPoint(0, 0);
}

void CToolTip::SetText(const QString& sText) { m_sText = TEXT_WrapWords(sText).join('\n'); }

void CToolTip::SetLines(const QStringList& Names, const QStringList& Values) {
  m_Names = Names;
  m_Values.clear();
  // Keeps both lists equally long, as paintEvent indexes m_Values by the row in m_Names: three
  // names and one value add two empty strings.
  for (int i = 0; i < Names.size(); ++i) m_Values << (i < Values.size() ? Values[i] : QString());
}

void CToolTip::ShowAt(const QPoint& GlobalPos, int DelayMs) {
  if (SYSVAR_GetValue(&SysVarTable[PREF_SHOW_TOOLTIPS]) == 0) return;
  if (QDateTime::currentMSecsSinceEpoch() < NotBefore) return;
  // A LastPos of (0, 0) means no tip has been placed since the last Clear. From (100, 100), a move
  // to (102, 99) is ignored and one to (103, 100) goes on.
  if (LastPos != QPoint(0, 0) && qMax(qAbs(GlobalPos.x() - LastPos.x()), qAbs(GlobalPos.y() - LastPos.y())) <= 2) {
    return;
  }
  const bool WasShowPending = IsRequestPending && IsShowRequested;
  IsRequestPending = true;
  IsShowRequested = true;
  RequestPos = GlobalPos;
  // The running timer is not restarted, so steady mouse movement updates the position without
  // putting the tip off.
  if (WasShowPending) return;
  m_pShowTimer->setInterval(isVisible() ? 200 : DelayMs);
  m_pShowTimer->start();
  m_pWatchdogTimer->start();
}

void CToolTip::Dismiss() {
  if (IsRequestPending && !IsShowRequested) return;
  Clear();
  m_pShowTimer->setInterval(0);
  m_pShowTimer->start();
}

void CToolTip::DismissOnGesture(int Ms) {
  Dismiss();
  NotBefore = QDateTime::currentMSecsSinceEpoch() + Ms;
}

// A short text joins the title line: "Step" with "Runs one line." gives "Step - Runs one line", 20
// characters. GetBodyText repeats the test with the same limit, so the sentence is not shown
// twice.
QString CToolTip::GetTitleText() const {
  if (!m_sText.isEmpty()) {
    const QString s = Title + " - " + FirstSentence(m_sText);
    if (s.size() < 50) return s;
  }
  return Title;
}

QString CToolTip::GetBodyText() const {
  if (!m_sText.isEmpty() && (Title + " - " + FirstSentence(m_sText)).size() < 50) return QString();
  return m_sText;
}

void CToolTip::UpdateMetrics() {
  setFont(GUI_GetFont(FONT_APP));
  const QFontMetrics fm(font());
  m_LineSpacing = fm.lineSpacing();
  m_NameWidth = 0;
  m_ValueWidth = 0;
  for (const QString& s : m_Names) m_NameWidth = qMax(m_NameWidth, fm.horizontalAdvance(s));
  for (const QString& s : m_Values) m_ValueWidth = qMax(m_ValueWidth, fm.horizontalAdvance(s));
}

QSize CToolTip::TextBlockSize(const QString& sText) const {
  if (sText.isEmpty()) return QSize(0, 0);
  const QFontMetrics fm(font());
  const QStringList Lines = sText.split('\n');
  QRect Union;
  for (const QString& s : Lines) Union = Union.united(fm.boundingRect(s));
  return QSize(Union.width(), static_cast<int>(Lines.size()) * m_LineSpacing);
}

int CToolTip::TitleBandHeight() const {
  const QString s = GetTitleText();
  return s.isEmpty() ? 0 : TextBlockSize(s).height() + 7;
}

int CToolTip::BodyBandHeight() const {
  const QString s = GetBodyText();
  return s.isEmpty() ? 0 : TextBlockSize(s).height() + 6;
}

QSize CToolTip::ComputeSize() {
  // TextBlockSize multiplies by m_LineSpacing, which Clear sets to 0, so the metrics have to come
  // first.
  UpdateMetrics();
  const int W = QFontMetrics(font()).horizontalAdvance(QChar('W'));
  int Width = qMax(TextBlockSize(GetTitleText()).width(), TextBlockSize(GetBodyText()).width());
  Width = qMax(Width, W + m_NameWidth + m_ValueWidth);
  const int Rows = static_cast<int>(m_Names.size());
  // One title line and two rows at a spacing of 15 give 22 + 0 + 34 = 56 pixels. paintEvent stacks
  // the same bands, so the two have to change together.
  const int Height = TitleBandHeight() + BodyBandHeight() + (Rows > 0 ? Rows * m_LineSpacing + 4 : 1);
  m_Size = QSize(Width + 12, Height);
  return m_Size;
}

QSize CToolTip::sizeHint() const { return m_Size; }

QPoint CToolTip::ComputePlacement(const QPoint& Pos, const QSize& Size, const QRect& Screen) {
  QRect r(Pos + QPoint(kOffsetX, kOffsetY), Size);
  if (!Screen.contains(r)) {
    // Flips the tip to the other side of the mouse. On a 1920 by 1080 screen, a 100 by 40 tip
    // requested at (1900, 1070) moves from (1912, 1087) to (1788, 1030), ending 12 pixels left of
    // the mouse and just above it.
    if (r.right() > Screen.right()) r.moveLeft(r.left() - (Size.width() + 2 * kOffsetX));
    if (r.bottom() > Screen.bottom()) r.moveTop(r.top() - (Size.height() + kOffsetY));
  }
  return r.topLeft();
}

void CToolTip::OnShowTimerTimeout() {
  if (!IsRequestPending) return;
  if (IsShowRequested) {
    LastPos = RequestPos;
    const QSize s = ComputeSize();
    setFixedSize(s);
    QScreen* pScreen = QGuiApplication::primaryScreen();
    const QRect Screen = pScreen ? pScreen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    move(ComputePlacement(RequestPos, s, Screen));
    // Calling show on a visible window draws nothing new, so changed contents need a repaint.
    if (isVisible()) {
      repaint();
    } else {
      show();
    }
  } else {
    hide();
    Clear();
    m_pWatchdogTimer->stop();
  }
  // Clear leaves IsRequestPending set, so the return to idle has to come last.
  ClearRequest();
}

void CToolTip::OnWatchdogTimerTimeout() {
  // Checked every 500 ms from ShowAt until the tip is hidden. A mouse over none of these widgets
  // also cancels a show still waiting, since Clear replaces that request by a hide.
  if (IsUnderMouse(QApplication::activeWindow()) || IsUnderMouse(QApplication::focusWidget()) ||
      IsUnderMouse(GUI_GetMainWindow()) || (IsRequestPending && !IsShowRequested)) {
    return;
  }
  Clear();
  m_pShowTimer->setInterval(0);
  m_pShowTimer->start();
}

void CToolTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& Pal = QApplication::palette();
  const QColor Back = Pal.color(QPalette::ToolTipBase);
  QColor Text = Pal.color(QPalette::ToolTipText);
  // Palette colours closer than 0.2 in lightness, say 0.95 and 0.8, would be hard to read.
  if (qAbs(Back.lightnessF() - Text.lightnessF()) < 0.2f) Text = GUI_GetTextColor(true);
  p.fillRect(rect(), Back);
  p.setPen(Text);

  const int TitleH = TitleBandHeight();
  const int BodyH = BodyBandHeight();
  if (BodyH > 0) {
    const QRect Band(0, TitleH, width(), BodyH);
    p.fillRect(Band, Back);
    p.drawText(Band.adjusted(kInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GetBodyText());
  }
  if (TitleH > 0) {
    const QRect Band(0, 0, width(), TitleH);
    p.fillRect(Band, Back);
    if (!m_Names.isEmpty()) {
      p.setPen(GUI_ShiftColor(Text, 170));
      p.drawLine(Band.left(), Band.bottom(), Band.right(), Band.bottom());
      p.setPen(Text);
    }
    p.drawText(Band.adjusted(kInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GetTitleText());
  }
  const int W = QFontMetrics(font()).horizontalAdvance(QChar('W'));
  int y = TitleH + BodyH;
  for (int i = 0; i < m_Names.size(); ++i, y += m_LineSpacing) {
    p.drawText(QRect(kInset, y, m_NameWidth, m_LineSpacing), Qt::AlignLeft | Qt::AlignVCenter, m_Names[i]);
    p.drawText(QRect(kInset + m_NameWidth + W, y, m_ValueWidth + W, m_LineSpacing), Qt::AlignLeft | Qt::AlignVCenter,
               m_Values[i]);
  }
}

#include "moc_ToolTip.cpp"
