#pragma once
// The one tooltip window of the application: a title line, an optional block
// of text and an optional two-column table of names and values. A show
// request is served after a delay; a shown tip moves only when the mouse has
// moved at least 3 pixels; a watchdog hides it when the mouse has left the
// application.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "base/Types.h"

class CTimer;

class CToolTip : public QWidget {
  Q_OBJECT
public:
  static CToolTip* GetInstance();

  void Clear();
  void SetText(const QString& sText);
  void SetLines(const QStringList& Names, const QStringList& Values);
  void ShowAt(const QPoint& GlobalPos, int DelayMs);
  void Dismiss();
  void DismissOnGesture(int Ms);

  QString GetTitleText() const;
  QString GetBodyText() const;
  const QStringList& GetNames() const { return m_Names; }
  const QStringList& GetValues() const { return m_Values; }
  QSize ComputeSize();
  // The top-left corner for a tip of this size requested at that position on
  // a screen of that geometry.
  static QPoint ComputePlacement(const QPoint& Pos, const QSize& Size, const QRect& Screen);

  QSize sizeHint() const override;

  // Public state read and written by callers.
  QString Title;
  I64 NotBefore = 0;  // ms since the epoch before which no tip is shown
  bool IsRequestPending = false;
  bool IsShowRequested = false;
  QPoint RequestPos;
  QPoint LastPos;

  CTimer* GetShowTimer() const { return m_pShowTimer; }
  CTimer* GetWatchdogTimer() const { return m_pWatchdogTimer; }

protected:
  void paintEvent(QPaintEvent* e) override;

private slots:
  void OnShowTimerTimeout();
  void OnWatchdogTimerTimeout();

private:
  CToolTip();
  void UpdateMetrics();
  QSize TextBlockSize(const QString& sText) const;
  int TitleBandHeight() const;
  int BodyBandHeight() const;
  void ClearRequest();

  CTimer* m_pShowTimer;
  CTimer* m_pWatchdogTimer;
  QSize m_Size{-1, -1};
  int m_NameWidth = 0;
  int m_ValueWidth = 0;
  int m_LineSpacing = 0;
  QStringList m_Names;
  QStringList m_Values;
  QString m_sText;
};
