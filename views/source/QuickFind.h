#pragma once
// The quick find: a small frameless pop-up over the source viewer that searches while
// the user types, in four modes (functions, global data, source files, text of the
// active document). It ranks the matches (CCompletionModel), marks the matched text
// (CQuickFindWidgetItemDelegate), follows the current text match in the source window
// and on Enter goes to the chosen function, variable or file. It remembers where it sat
// over its owner (anchor and offset) and reopens there. One pop-up at a time; it deletes
// itself when it closes. GUI thread only.
//
// Entry point of the Find.Text / Find.Function / Find.GlobalData / Find.SourceFile
// commands: QFIND_OpenPopup below.

#include <QItemDelegate>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRegularExpression>
#include <QSize>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"
#include "gui/DockWindow.h"

class CListView;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMouseEvent;
class QSizeGrip;
class QStringListModel;
class QToolButton;

enum QUICK_FIND_MODES : I32 {
  QF_MODE_FUNCTIONS = 0,
  QF_MODE_GLOBAL_DATA = 1,
  QF_MODE_SOURCE_FILES = 2,
  QF_MODE_TEXT = 3,
};

enum POPUP_ANCHORS : I32 {
  PA_TOP_LEFT = 0,
  PA_TOP_RIGHT = 1,
  PA_BOTTOM_RIGHT = 2,
  PA_BOTTOM_LEFT = 3,
  PA_CENTER = 4,
};

class CQuickFindWidget;

// The search state of the quick find: one set per process that outlives the pop-up; the
// pop-up writes it, its proxy model and delegate read it.
struct QUICK_FIND_STATE {
  I32 SearchMode = QF_MODE_FUNCTIONS;
  QRegularExpression SearchRegExp;
  bool IsPatternEmpty = true;
  QList<I32> MatchStarts;
  QPoint CurrentMatchPos;
  QSize ItemSizeHint{-1, -1};
  CQuickFindWidget* ActiveQuickFind = nullptr;
};
QUICK_FIND_STATE& QFIND_GetState();
QString QFIND_GetModeName(I32 Mode);

// The match list's proxy: keeps the candidates holding a match, best matches first.
class CCompletionModel : public QSortFilterProxyModel {
public:
  explicit CCompletionModel(QObject* pParent) : QSortFilterProxyModel(pParent) {}
  // Recomputes the match positions of every candidate (run before each re-filter).
  void UpdateMatchPositions();

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  QList<int> m_aPos;    // first match of the pattern in each candidate, -1 none
  QList<int> m_aCsPos;  // of its case-sensitive copy (case-insensitive patterns), INT_MAX none
};

class CQuickFindWidgetItemDelegate : public QItemDelegate {
public:
  CQuickFindWidgetItemDelegate(QObject* pParent, I32 IsMatchList) : QItemDelegate(pParent), IsMatchList(IsMatchList) {}
  void paint(QPainter* pPainter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

protected:
  void drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                   const QString& sText) const override;

private:
  I32 IsMatchList;
  mutable QModelIndex m_PaintedIndex;
};

class CQuickFindWidget : public CDockablePopup {
  Q_OBJECT

public:
  explicit CQuickFindWidget(I32 Mode);
  ~CQuickFindWidget() override;

  void SetSourceFileList(const QStringList& aPaths);
  void SetOriginPos(QPoint Pos) { m_OriginPos = Pos; }
  void SetMode(I32 Mode);
  QPoint GetCurrentMatch() const { return m_CurrentMatch; }
  QPoint GetMatchPos(I32 Row, int* pLen = nullptr) const;
  QPoint GetAnchoredPos() const;
  void StoreAnchor();
  I32 GetAnchor() const { return m_Anchor; }
  QPointF GetAnchorOffset() const { return m_AnchorOffset; }
  const QStringList& GetCandidates() const { return m_aCandidates; }
  QStringList GetListedRows() const;

  QLineEdit* GetLineEdit() const { return m_pLineEdit; }
  CListView* GetListView() const { return m_pListView; }
  QListWidget* GetContextView() const { return m_pListWidgetContext; }
  QLabel* GetMatchInfo() const { return m_pLabelMatchInfo; }
  QLabel* GetTitle() const { return m_pLabelTitle; }
  QToolButton* GetButton(const char* sObjectName) const;
  CCompletionModel* GetProxy() const { return m_pProxy; }

signals:
  void MatchSelected(const QString& FilePath, QPoint TextPos, int MatchLen);

public slots:
  bool OnLineEditKeyPressed(QKeyEvent* pEvent);
  bool OnKeyPressed(QKeyEvent* pEvent);
  void OnMouseButtonPressed(QMouseEvent* pEvent);
  void OnMouseMoved(QMouseEvent* pEvent);
  void OnDisplayModeChanged();
  void OnMatchListItemActivated();
  void OnMatchListSelectionChanged();
  void OnDataLayoutChanged();
  void OnLineEditReturnPressed();
  void OnLineEditTextChanged();
  void OnSearchSettingChanged();
  void OnButtonFindFuncPressed();
  void OnButtonFindSrcFilePressed();
  void OnButtonFindTextPressed();
  void OnButtonFindGlobalDataPressed();
  void OnButtonFindNextPressed();
  void OnButtonFindPrevPressed();
  void OnButtonMatchListToggled();
  void OnButtonCurrentMatchToggled();
  void OnButtonSearchInlineAsmToggled();
  void OnShow();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  void SetupForm();
  void CreateSizeGrips();
  void PlaceSizeGrips();
  void UpdatePattern();
  void Refresh();
  void UpdateCandidates();
  void CollectSymbols();
  void CollectDocLines();
  void UpdateItemSizeHint();
  void EmitCurrentMatch();
  void UpdateMatchInfo();
  void UpdateContextView();
  void ModeButtonPressed(I32 Mode);
  void ActivateMatch();
  void GotoSymbol();
  void GotoSymbolAddr(ELF_SYM_HANDLE h);
  void OpenSrcFile();
  void AcceptTextMatch();
  void Cancel();
  void RestoreSettings();
  void SaveSettings(bool WithPlacement);
  void SetCurrentRow(int Row);
  QString GetActiveDocPath() const;
  bool KeyMatches(QKeyEvent* pEvent, int CommandId) const;

  // Form
  QFrame* m_pFrameDialog = nullptr;
  QFrame* m_pFrameTitleBar = nullptr;
  QLabel* m_pLabelTitle = nullptr;
  QToolButton* m_pButtonFindText = nullptr;
  QToolButton* m_pButtonFindFunc = nullptr;
  QToolButton* m_pButtonFindGlobalData = nullptr;
  QToolButton* m_pButtonFindSrcFile = nullptr;
  QToolButton* m_pButtonFindPrev = nullptr;
  QToolButton* m_pButtonFindNext = nullptr;
  QFrame* m_pFrameLineEdit = nullptr;
  QLineEdit* m_pLineEdit = nullptr;
  QLabel* m_pLabelMatchInfo = nullptr;
  QFrame* m_pFrameOptions = nullptr;
  QLabel* m_pLabelMatches = nullptr;
  QToolButton* m_pButtonMatchCase = nullptr;
  QToolButton* m_pButtonMatchWord = nullptr;
  QToolButton* m_pButtonUseRegexp = nullptr;
  QToolButton* m_pButtonSearchInlineAsm = nullptr;
  QFrame* m_pFrameViewButtons = nullptr;
  QToolButton* m_pButtonShowMatches = nullptr;
  QToolButton* m_pButtonShowCurrentMatch = nullptr;
  QFrame* m_pFrameMatchList = nullptr;
  CListView* m_pListView = nullptr;
  QFrame* m_pFrameCurrentMatch = nullptr;
  QLabel* m_pLabelCurrentMatch = nullptr;
  QListWidget* m_pListWidgetContext = nullptr;
  CCompletionModel* m_pProxy = nullptr;

  I32 m_Anchor = PA_TOP_RIGHT;
  U8 m_IsDragging = 0;
  U8 m_IsKeyShortcut = 0;
  U8 m_IsInitialized = 0;
  QSizeGrip* m_pGripRight = nullptr;
  QSizeGrip* m_pGripLeft = nullptr;
  QPointF m_AnchorOffset;
  QPoint m_DragStartPos;
  QPoint m_DragStartWinPos;
  QSize m_InitialSize;
  QPoint m_CurrentMatch{-1, -1};
  QPoint m_OriginPos{0, 0};
  QString m_sWindowName;
  QStringListModel* m_pCandidateModel = nullptr;
  QStringList m_aSrcFilePaths;
  QStringList m_aSrcFileNames;
  QStringList m_aDocLines;
  QList<I32> m_aLineIndents;
  QList<I32> m_aLineMatchCounts;
  QStringList m_aCandidates;
  QList<ELF_SYM_HANDLE> m_aSymbols;
};

// Find.Text (mode 3), Find.Function (0), Find.GlobalData (1), Find.SourceFile (2): a new
// pop-up of the mode owned by the source editor (the source window when no document is
// open), given the project's source files and the editor's cursor as the origin of a
// text search, with the text in its line edit, shown. Returns the pop-up.
CQuickFindWidget* QFIND_OpenPopup(I32 Mode, const QString& sText, const QStringList& aSrcFilePaths);
