#pragma once
// The Find Results window: the outcome of a find all as read-only text, a header line,
// one line per match ("  main.c(17): <row text>") and the closing count. The user walks
// the matches with Return, F3, Shift+F3, double clicks or the Show.NextResult and
// Show.PrevResult commands; each step emits MatchSelected, which the main window
// connects to the source window's SelectTextIn. A process-wide window. GUI thread only.

#include <QList>
#include <QPoint>
#include <QString>

#include "gui/Window.h"

class QAction;
class QPlainTextEdit;

// One match of a find all.
struct FIND_RESULT {
  QString sFilePath;  // as the scope listed it
  QString sRowText;   // the row that holds the match, tabs expanded
  QPoint Pos;         // x: column of the match's start, y: row in the document's rows
  int MatchLen = 0;
  int DocLine = 0;  // the 1-based document line the row belongs to
};

class CFindResultsWindow : public CWindow {
  Q_OBJECT

public:
  static CFindResultsWindow* GetInstance(QWidget* pParent = nullptr);
  static CFindResultsWindow* GetExisting();
  ~CFindResultsWindow() override;

  QPlainTextEdit* GetTextEditor() const { return m_pTextEditor; }
  const QList<FIND_RESULT>& GetResults() const;
  int GetCurrentResult() const { return m_CurrentResult; }
  QAction* GetActionShow() const { return m_pActionShow; }

  void SetShowFilePaths(bool Show) { m_ShowFilePaths = Show; }
  void AppendLine(QString sText);
  // DocLine -1: the row's own line (row + 1).
  void AddResult(const QString& sFilePath, QPoint Pos, int MatchLen, const QString& sRowText, int DocLine = -1);
  void FlushResults();

  void Clear() override;
  void CancelOperation() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  bool IsEmpty() override;
  bool IsEscapeKeyOpActive() override;
  bool IsBackgrMemAccRequired() override { return false; }
  void SetFont(int FontID, QFont& Font) override;
  bool OnPaint(QWidget* pWidget) override;
  void OnFocusChanged(bool HasFocus) override;
  void OnContextMenuRequested(QPoint WindowPos) override;

signals:
  void MatchSelected(const QString& FilePath, QPoint TextPos, int MatchLen);

public slots:
  void ShowResult();
  void ShowNextResult();
  void ShowPrevResult();
  void OnCursorPositionChanged();
  void OnActionShowTriggered();
  void OnActionShowNextTriggered();
  void OnActionShowPrevTriggered();
  bool OnWindowClicked(QPoint Pos, int Button);
  void OnWindowDoubleClicked(QPoint Pos, int Button);
  void OnEnterKeyPressed();
  void OnEditorTextChanged() {}

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  explicit CFindResultsWindow(QWidget* pParent);
  void SetupForm();
  void ConnectSignals() override;
  void UpdateHighlight();
  void UpdateActionStates();
  void MoveCursorToLine(int Line);
  int GetCursorLine() const;
  int GetLineCount() const;

  QPlainTextEdit* m_pTextEditor = nullptr;
  QAction* m_pActionShow = nullptr;
  QAction* m_pActionShowNext = nullptr;
  QAction* m_pActionShowPrev = nullptr;
  int m_CurrentResult = -1;
  bool m_ShowFilePaths = false;
  bool m_HasFocus = false;
};
