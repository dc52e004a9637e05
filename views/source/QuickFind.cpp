/*
 * Drives an incremental search pop-up over four kinds of candidates: functions, global data,
 * source files and the lines of the active document. The typed text becomes a regular expression
 * in a process-wide state object, and a sort and filter proxy hides the candidates it does not
 * match and ranks the others. The widget, the proxy and the item delegates share that state, so
 * Refresh updates the pattern first, then the candidates, then the cached match positions, and
 * sorts last. A change of selection yields the current match, which feeds the counter and, in text
 * mode, the context list and a live preview in the source window. Accepting a match runs a command
 * or passes the search to the find dialog, while cancelling sends the source window back to where
 * the search began.
 */
#include "views/source/QuickFind.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QSizeGrip>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <numeric>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/TextUtils.h"
#include "base/Util.h"
#include "commands/ActionRegistry.h"
#include "commands/FileActionIds.h"
#include "commands/ShowActionIds.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "target/CoreLayer.h"
#include "views/source/FindPattern.h"
#include "views/source/FindReplaceDialog.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace FileCommandIds;
using namespace ShowCommandIds;

// Command ids as the action registry numbers them. They go to ACTION_GetShortcut and
// ACTION_Perform as plain integers, so the compiler cannot notice a value that disagrees with the
// registry.
enum : int {
  ID_FIND_TEXT = 29,
  ID_FIND_TEXT_IN_FILES = 30,
  ID_FIND_SOURCE_FILE = 31,
  ID_FIND_FUNCTION = 32,
  ID_FIND_GLOBAL_DATA = 33,
  ID_WINDOW_SHOW = 102,
};

// Built on the first call and kept for the life of the process, so callers may hold the returned
// reference.
const QStringList& QuickFindSettingsGroup() {
  static const QStringList s_Group{QStringLiteral("AppData"), QStringLiteral("QuickFind")};
  return s_Group;
}

// The first match of the pattern in the text from a position: its start, -1 none.
int QuickFindMatchAt(const QRegularExpression& Rx, const QString& sText, int From, int* pLen = nullptr) {
  // A start equal to the text's length is allowed, because an expression can still match the empty
  // string there: in "abc" position 3 is searched and position 4 is not. On failure *pLen stays
  // untouched, so callers set it to 0 beforehand.
  if (From < 0 || From > sText.size()) return -1;
  const QRegularExpressionMatch m = Rx.match(sText, From);
  if (!m.hasMatch()) return -1;
  if (pLen) *pLen = static_cast<int>(m.capturedLength());
  return static_cast<int>(m.capturedStart());
}

// Lower-case keys, ordered character by character; equal keys in the reverse of their
// given order.
QList<int> OrderByLowerKeys(const QStringList& aKeys) {
  // Sorts indices instead of the strings, so that a caller can apply one permutation to several
  // parallel lists.
  QList<int> aOrder(aKeys.size());
  std::iota(aOrder.begin(), aOrder.end(), 0);
  QStringList aLower;
  aLower.reserve(aKeys.size());
  for (const QString& s : aKeys) aLower << s.toLower();
  std::sort(aOrder.begin(), aOrder.end(), [&aLower](int a, int b) {
    const int c = QString::compare(aLower.at(a), aLower.at(b), Qt::CaseSensitive);
    // The index decides between equal keys. This makes the order total, so the result does not
    // depend on std::sort being unstable: the keys "b", "A", "a" give the order 2, 1, 0.
    return c != 0 ? c < 0 : a > b;
  });
  return aOrder;
}

// The parent only owns the button; the caller still has to add it to a layout.
QToolButton* MakeToolButton(QWidget* pParent, const char* sName, const char* sIcon, const char* sToolTip,
                            const char* sStatusTip) {
  auto* pButton = new QToolButton(pParent);
  pButton->setObjectName(QLatin1String(sName));
  pButton->setMaximumSize(21, 21);
  pButton->setAutoRaise(true);
  pButton->setIcon(QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sIcon)));
  pButton->setText(QStringLiteral("..."));
  pButton->setToolTip(QLatin1String(sToolTip));
  pButton->setStatusTip(QLatin1String(sStatusTip));
  return pButton;
}

// The layout is installed on the frame, so callers reach it through layout(). They cast it back to
// QHBoxLayout where they need addStretch, which QLayout does not have.
QFrame* MakeRowFrame(QWidget* pParent, const char* sName, const char* sLayout, int Spacing) {
  auto* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QLatin1String(sName));
  pFrame->setFrameShape(QFrame::NoFrame);
  auto* pLayout = new QHBoxLayout(pFrame);
  pLayout->setObjectName(QLatin1String(sLayout));
  pLayout->setSpacing(Spacing);
  pLayout->setContentsMargins(0, 0, 0, 0);
  return pFrame;
}

}  // namespace

// One instance serves the whole process and outlives the pop-ups. The search mode of the last
// pop-up is therefore still set when the next one is constructed.
QUICK_FIND_STATE& QFIND_GetState() {
  static QUICK_FIND_STATE s_State;
  return s_State;
}

// An unknown mode gives a null string, which leaves the pop-up's title at a bare "Find ".
QString QFIND_GetModeName(I32 Mode) {
  switch (Mode) {
    case QF_MODE_FUNCTIONS: return QStringLiteral("Function");
    case QF_MODE_GLOBAL_DATA: return QStringLiteral("Global Data");
    case QF_MODE_SOURCE_FILES: return QStringLiteral("Source File");
    case QF_MODE_TEXT: return QStringLiteral("Text");
    default: return QString();
  }
}

// ---------------------------------------------------------------------------------------
// Ranking

void CCompletionModel::UpdateMatchPositions() {
  // Computes two positions per source row in one pass: the match with the pattern as it is, and
  // the match with case respected. filterAcceptsRow and lessThan only look these up, so this has
  // to run before the proxy is invalidated and sorted.
  const QUICK_FIND_STATE& s = QFIND_GetState();
  const QAbstractItemModel* pSource = sourceModel();
  const int n = pSource != nullptr ? pSource->rowCount() : 0;
  m_aPos = QList<int>(n, -1);
  m_aCsPos = QList<int>(n, INT_MAX);
  if (s.IsPatternEmpty) {
    // With nothing typed, the symbol and file modes list all their candidates (position 0 counts
    // as a match), while text mode lists none.
    if (s.SearchMode != QF_MODE_TEXT) m_aPos.fill(0);
    return;
  }
  const bool IsCaseInsensitive = s.SearchRegExp.patternOptions() & QRegularExpression::CaseInsensitiveOption;
  QRegularExpression CaseSensitive(s.SearchRegExp);
  CaseSensitive.setPatternOptions(s.SearchRegExp.patternOptions() & ~QRegularExpression::CaseInsensitiveOption);
  const auto* pList = qobject_cast<const QStringListModel*>(pSource);
  // The string list is fetched once, which spares the loop a model index and a QVariant per row.
  // Other model types take the slower path through data().
  const QStringList aTexts = pList != nullptr ? pList->stringList() : QStringList();
  for (int r = 0; r < n; ++r) {
    const QString sText = pList != nullptr ? aTexts.at(r) : pSource->index(r, 0).data().toString();
    m_aPos[r] = QuickFindMatchAt(s.SearchRegExp, sText, 0);
    // A row that matches in exact case ranks ahead of one that matches only by ignoring case. For
    // a case-insensitive "main", "Main" gets position 0 but exact position INT_MAX, and "domain"
    // gets 2 and 2, so "domain" is listed first.
    if (m_aPos[r] >= 0 && IsCaseInsensitive && s.SearchMode != QF_MODE_TEXT) {
      const int p = QuickFindMatchAt(CaseSensitive, sText, 0);
      m_aCsPos[r] = p >= 0 ? p : INT_MAX;
    }
  }
}

bool CCompletionModel::filterAcceptsRow(int SourceRow, const QModelIndex&) const {
  // Position 0 is a match at the first column, hence the comparison with >=. A row the cache does
  // not cover counts as not matching.
  return m_aPos.value(SourceRow, -1) >= 0;
}

// Text mode keeps the order of the document, on which OnDataLayoutChanged relies. The other modes
// compare the exact-case position first and the plain position second; rows equal in both keep
// their alphabetical candidate order, as the proxy's sort is stable.
bool CCompletionModel::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  const int l = Left.row();
  const int r = Right.row();
  if (QFIND_GetState().SearchMode == QF_MODE_TEXT) return l < r;
  const int lCs = m_aCsPos.value(l, INT_MAX);
  const int rCs = m_aCsPos.value(r, INT_MAX);
  if (lCs != rCs) return lCs < rCs;
  return m_aPos.value(l, -1) < m_aPos.value(r, -1);
}

// ---------------------------------------------------------------------------------------
// Highlighting

void CQuickFindWidgetItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                         const QModelIndex& Index) const {
  // drawDisplay is not told which index it draws, so the index is noted here for the duration of
  // the base class's paint and cleared afterwards.
  m_PaintedIndex = Index;
  QItemDelegate::paint(pPainter, Option, Index);
  m_PaintedIndex = QModelIndex();
}

QSize CQuickFindWidgetItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // The same size goes to all rows, as both views are set to uniform item sizes.
  // UpdateItemSizeHint keeps it in step with the candidates.
  return QFIND_GetState().ItemSizeHint;
}

void CQuickFindWidgetItemDelegate::drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                               const QRect& Rect, const QString& sText) const {
  // The base class draws the whole text first, then the matched part is painted over it with its
  // own background and colour.
  QItemDelegate::drawDisplay(pPainter, Option, Rect, sText);
  const QUICK_FIND_STATE& s = QFIND_GetState();
  if (s.IsPatternEmpty) return;
  auto* pView = qobject_cast<QAbstractItemView*>(parent());
  if (pView == nullptr) return;
  // An invalid current index has an empty rectangle, which intersects nothing, so no row then
  // counts as current.
  const bool IsCurrent = pView->visualRect(pView->currentIndex()).intersects(Rect);
  int From = 0;
  if (IsMatchList == 0) {
    // The context list shows lines with their indentation restored, and CurrentMatchPos.x()
    // includes that indentation, so the column can be used directly. The surrounding lines mark
    // their first match.
    From = IsCurrent ? s.CurrentMatchPos.x() : 0;
  } else {
    // The current row of the match list keeps its plain selection look, without a mark.
    if (IsCurrent) return;
    const QModelIndex Index = m_PaintedIndex.isValid() ? m_PaintedIndex : pView->indexAt(Rect.center());
    const auto* pProxy = qobject_cast<const QSortFilterProxyModel*>(Index.model());
    // MatchStarts is indexed by candidate, not by visible row, so the index has to be mapped back
    // through the proxy. In text mode this lets two rows of the same line mark different
    // occurrences.
    const int SourceRow = pProxy != nullptr ? pProxy->mapToSource(Index).row() : Index.row();
    From = s.MatchStarts.value(SourceRow, 0);
  }
  int Len = 0;
  const int Start = QuickFindMatchAt(s.SearchRegExp, sText, std::max(0, From), &Len);
  // An expression can match the empty string, which leaves nothing to paint.
  if (Start < 0 || Len <= 0) return;
  const QFontMetrics Metrics = pPainter->fontMetrics();
  const QString sMatch = sText.mid(Start, Len);
  const int Left = Rect.left() + Metrics.horizontalAdvance(sText.left(Start)) + 3;
  // QRect's corner points are inclusive, hence the -1: a match 20 pixels wide with Left at 43
  // covers the pixels 43 to 62.
  const QRect Mark(QPoint(Left, Rect.top()), QPoint(Left + Metrics.horizontalAdvance(sMatch) - 1, Rect.bottom()));
  const bool UseSelection = IsMatchList == 0 && IsCurrent;
  // The painter is used further after this call, so its pen must come back unchanged.
  pPainter->save();
  pPainter->fillRect(Mark, UseSelection ? GUI_GetSelectionColor(true) : GUI_GetBaseColor());
  pPainter->setPen(UseSelection ? GUI_GetSelectionTextColor(true) : GUI_GetColor(COLOR_TABLE_FILTER_MATCH));
  pPainter->drawText(Mark, Qt::AlignLeft | Qt::AlignVCenter, sMatch);
  pPainter->restore();
}

// ---------------------------------------------------------------------------------------
// Construction

CQuickFindWidget::CQuickFindWidget(I32 Mode) {
  QUICK_FIND_STATE& s = QFIND_GetState();
  // The shared state still holds the pattern of the previous pop-up, so it is reset before
  // anything here can read it.
  s.SearchRegExp = QRegularExpression();
  s.IsPatternEmpty = true;
  s.ActiveQuickFind = this;
  SetupForm();
  m_pCandidateModel = new QStringListModel(this);
  // close() schedules the deletion of the widget. Code that runs after a close() must therefore
  // copy what it needs beforehand and must not hand control back to the event loop.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusProxy(m_pLineEdit);
  // Reserves room for a long title, so that the buttons beside it stay in place when the mode
  // changes the text.
  m_pLabelTitle->setMinimumWidth(m_pLabelTitle->fontMetrics().horizontalAdvance(QStringLiteral(" Find Global Data ")));
  UpdateItemSizeHint();
  m_pListWidgetContext->setItemDelegate(new CQuickFindWidgetItemDelegate(m_pListWidgetContext, 0));
  const int Extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Room for nine rows, the current line with four on either side as UpdateContextView fills them,
  // plus a horizontal scroll bar.
  m_pListWidgetContext->setMinimumHeight(Extent + 9 * s.ItemSizeHint.height());
  m_pProxy = new CCompletionModel(this);
  m_pProxy->setSourceModel(m_pCandidateModel);
  // The filter depends on the typed pattern and not on the model's data alone, so Refresh triggers
  // filtering and sorting itself.
  m_pProxy->setDynamicSortFilter(false);
  m_pListView->setItemDelegate(new CQuickFindWidgetItemDelegate(m_pListView, 1));
  m_pListView->MaxRows = 10;
  m_pListView->setModel(m_pProxy);
  m_pListView->setTextElideMode(Qt::ElideNone);
  m_pListView->setMinimumHeight(Extent + 5 * s.ItemSizeHint.height());
  auto* pShowMatches = new QShortcut(QKeySequence(QStringLiteral("Ctrl+1")), this);
  connect(pShowMatches, &QShortcut::activated, m_pButtonShowMatches, &QToolButton::toggle);
  auto* pShowCurrent = new QShortcut(QKeySequence(QStringLiteral("Ctrl+2")), this);
  connect(pShowCurrent, &QShortcut::activated, m_pButtonShowCurrentMatch, &QToolButton::toggle);
  CreateSizeGrips();

  connect(m_pListView, &QAbstractItemView::activated, this, &CQuickFindWidget::OnMatchListItemActivated);
  connect(m_pListWidgetContext, &QAbstractItemView::activated, this, &CQuickFindWidget::OnMatchListItemActivated);
  connect(m_pLineEdit, &QLineEdit::returnPressed, this, &CQuickFindWidget::OnLineEditReturnPressed);
  connect(m_pLineEdit, &QLineEdit::textChanged, this, &CQuickFindWidget::OnLineEditTextChanged);
  // The buttons act on pressed rather than clicked. For the two arrow buttons, which repeat
  // automatically, holding one down keeps stepping through the matches.
  connect(m_pButtonFindFunc, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindFuncPressed);
  connect(m_pButtonFindGlobalData, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindGlobalDataPressed);
  connect(m_pButtonFindSrcFile, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindSrcFilePressed);
  connect(m_pButtonFindText, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindTextPressed);
  connect(m_pButtonFindNext, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindNextPressed);
  connect(m_pButtonFindPrev, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindPrevPressed);
  connect(m_pButtonShowMatches, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonMatchListToggled);
  connect(m_pButtonShowCurrentMatch, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonCurrentMatchToggled);
  for (QToolButton* pButton : {m_pButtonMatchCase, m_pButtonMatchWord, m_pButtonUseRegexp}) {
    connect(pButton, &QToolButton::toggled, this, &CQuickFindWidget::OnSearchSettingChanged);
  }
  connect(m_pButtonSearchInlineAsm, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonSearchInlineAsmToggled);
  connect(m_pProxy, &QAbstractItemModel::layoutChanged, this, &CQuickFindWidget::OnDataLayoutChanged);
  // setModel gives the view a new selection model, so this connection has to come after it.
  connect(m_pListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CQuickFindWidget::OnMatchListSelectionChanged);
  connect(this, &CQuickFindWidget::MatchSelected, CSourceWindow::GetInstance(), &CSourceWindow::SelectTextIn);
  // The widget filters its own events too, which brings its key, show, hide, resize and
  // deactivation events into eventFilter. That handler does nothing until m_IsInitialized is set
  // at the end of the constructor.
  installEventFilter(this);
  m_pLineEdit->installEventFilter(this);

  // SetMode starts by saving the option buttons if the mode left over from the last pop-up is
  // text. They must hold the stored values by then, or their unchecked defaults would overwrite
  // the user's settings.
  RestoreSettings();
  SetMode(Mode);
  // Comes after SetMode, which may itself shrink the widget. A stored or default height of 0 ends
  // up at the layout's minimum.
  resize(m_InitialSize);
  m_IsInitialized = 1;
}

CQuickFindWidget::~CQuickFindWidget() {
  QUICK_FIND_STATE& s = QFIND_GetState();
  // Deletion after close() is deferred, so a newer pop-up may already have registered itself; only
  // the own entry is cleared.
  if (s.ActiveQuickFind == this) s.ActiveQuickFind = nullptr;
  // The child buttons still exist here, because QWidget's destructor deletes them after this body
  // has run.
  SaveSettings(true);
}

// Builds the widget tree without connecting signals. Texts such as "Find Text" and "3 of 3" are
// placeholders which SetMode replaces during construction. GetButton looks the buttons up by the
// object names given here, so renaming one breaks such lookups.
void CQuickFindWidget::SetupForm() {
  setObjectName(QStringLiteral("QuickFindWidget"));
  setWindowTitle(QStringLiteral("Find Function"));
  resize(308, 410);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pFrameDialog = new QFrame(this);
  m_pFrameDialog->setObjectName(QStringLiteral("frameDialog"));
  m_pFrameDialog->setFrameShape(QFrame::Box);
  m_pFrameDialog->setFrameShadow(QFrame::Plain);
  pLayout->addWidget(m_pFrameDialog);
  auto* pDialogLayout = new QVBoxLayout(m_pFrameDialog);
  pDialogLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  pDialogLayout->setSpacing(4);
  pDialogLayout->setContentsMargins(4, 4, 4, 4);

  // Title bar: title, mode buttons, arrows.
  m_pFrameTitleBar = MakeRowFrame(m_pFrameDialog, "frameTitleBar", "horizontalLayout", 12);
  m_pLabelTitle = new QLabel(QStringLiteral("Find Text"), m_pFrameTitleBar);
  m_pLabelTitle->setObjectName(QStringLiteral("labelTitle"));
  m_pLabelTitle->setMargin(1);
  m_pFrameTitleBar->layout()->addWidget(m_pLabelTitle);
  static_cast<QHBoxLayout*>(m_pFrameTitleBar->layout())->addStretch(1);
  QFrame* pModeButtons = MakeRowFrame(m_pFrameTitleBar, "frameModelButtons", "horizontalLayout_6", 4);
  m_pButtonFindText = MakeToolButton(pModeButtons, "buttonFindText", "document-search-text.png",
                                     "Find Text (Ctrl+F)", "Find Text");
  m_pButtonFindFunc = MakeToolButton(pModeButtons, "buttonFindFunc", "document-search-func.png",
                                     "Find Function (Ctrl+M)", "Find Function");
  m_pButtonFindGlobalData = MakeToolButton(pModeButtons, "buttonFindGlobalData", "document-search-symbol.png",
                                           "Find Global Data (Ctrl+J)", "Find Global Data");
  m_pButtonFindSrcFile = MakeToolButton(pModeButtons, "buttonFindSrcFile", "document-search-file.png",
                                        "Find Source File (Ctrl+K)", "Find Source File");
  for (QToolButton* p : {m_pButtonFindText, m_pButtonFindFunc, m_pButtonFindGlobalData, m_pButtonFindSrcFile}) {
    pModeButtons->layout()->addWidget(p);
  }
  m_pFrameTitleBar->layout()->addWidget(pModeButtons);
  QFrame* pArrowButtons = MakeRowFrame(m_pFrameTitleBar, "frameArrowButtons", "horizontalLayout_5", 0);
  m_pButtonFindPrev =
      MakeToolButton(pArrowButtons, "buttonFindPrev", "arrow-left.png", "Previous Match (Shift+F3)", "");
  m_pButtonFindNext = MakeToolButton(pArrowButtons, "buttonFindNext", "arrow-right.png", "Next Match (F3)", "");
  m_pButtonFindPrev->setAutoRepeat(true);
  m_pButtonFindNext->setAutoRepeat(true);
  pArrowButtons->layout()->addWidget(m_pButtonFindPrev);
  pArrowButtons->layout()->addWidget(m_pButtonFindNext);
  m_pFrameTitleBar->layout()->addWidget(pArrowButtons);
  pDialogLayout->addWidget(m_pFrameTitleBar);

  // The line edit with the match count.
  m_pFrameLineEdit = new QFrame(m_pFrameDialog);
  m_pFrameLineEdit->setObjectName(QStringLiteral("frameLineEdit"));
  m_pFrameLineEdit->setFrameShape(QFrame::Box);
  m_pFrameLineEdit->setFrameShadow(QFrame::Plain);
  m_pFrameLineEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QPalette Palette = m_pFrameLineEdit->palette();
  // The frame, the borderless line edit and the count label share this white background, so they
  // look like a single input field.
  for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive}) {
    Palette.setColor(Group, QPalette::WindowText, QColor(143, 143, 143));
    Palette.setColor(Group, QPalette::Button, Qt::white);
    Palette.setColor(Group, QPalette::Base, Qt::white);
    Palette.setColor(Group, QPalette::Window, Qt::white);
  }
  Palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(106, 104, 100));
  m_pFrameLineEdit->setPalette(Palette);
  m_pFrameLineEdit->setAutoFillBackground(true);
  auto* pEditLayout = new QHBoxLayout(m_pFrameLineEdit);
  pEditLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
  pEditLayout->setSpacing(0);
  pEditLayout->setContentsMargins(0, 0, 2, 0);
  m_pLineEdit = new QLineEdit(m_pFrameLineEdit);
  m_pLineEdit->setObjectName(QStringLiteral("lineEdit"));
  m_pLineEdit->setFrame(false);
  m_pLabelMatchInfo = new QLabel(QStringLiteral("3 of 3"), m_pFrameLineEdit);
  m_pLabelMatchInfo->setObjectName(QStringLiteral("labelMatchInfo"));
  m_pLabelMatchInfo->setAutoFillBackground(false);
  m_pLabelMatchInfo->setTextInteractionFlags(Qt::NoTextInteraction);
  m_pLabelMatchInfo->setStyleSheet(
      QStringLiteral("QLabel{padding-left: 4px; padding-right:4px; margin-top:2px; margin-bottom:2px; "
                     "border-radius: 5px; background:palette(button)}"));
  pEditLayout->addWidget(m_pLineEdit);
  pEditLayout->addWidget(m_pLabelMatchInfo);
  pDialogLayout->addWidget(m_pFrameLineEdit);

  // Options row.
  m_pFrameOptions = MakeRowFrame(m_pFrameDialog, "frameOptions", "horizontalLayout_3", 12);
  m_pFrameOptions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  m_pFrameOptions->layout()->setContentsMargins(2, 0, 0, 0);
  m_pLabelMatches = new QLabel(QStringLiteral("Matches"), m_pFrameOptions);
  m_pLabelMatches->setObjectName(QStringLiteral("labelMatches"));
  m_pLabelMatches->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  m_pFrameOptions->layout()->addWidget(m_pLabelMatches);
  static_cast<QHBoxLayout*>(m_pFrameOptions->layout())->addStretch(1);
  QFrame* pOptionButtons = MakeRowFrame(m_pFrameOptions, "frameOptionButtons", "horizontalLayout_7", 4);
  m_pButtonMatchCase =
      MakeToolButton(pOptionButtons, "buttonMatchCase", "match-case.png", "Match Case", "Match Case");
  m_pButtonMatchWord = MakeToolButton(pOptionButtons, "buttonMatchWord", "match-word.png", "Match Whole Word",
                                      "Match Whole Word");
  m_pButtonUseRegexp = MakeToolButton(pOptionButtons, "buttonUseRegexp", "match-regexp.png",
                                      "Use Regular Expressions", "Use Regular Expressions");
  m_pButtonSearchInlineAsm = MakeToolButton(pOptionButtons, "buttonSearchInlineAsm", "match-inline-disassembly.png",
                                            "Search Inline Disassembly", "Search Inline Disassembly");
  for (QToolButton* p : {m_pButtonMatchCase, m_pButtonMatchWord, m_pButtonUseRegexp, m_pButtonSearchInlineAsm}) {
    p->setCheckable(true);
    p->setIconSize(p == m_pButtonSearchInlineAsm ? QSize(16, 16) : QSize(19, 19));
    pOptionButtons->layout()->addWidget(p);
  }
  m_pFrameOptions->layout()->addWidget(pOptionButtons);
  m_pFrameViewButtons = MakeRowFrame(m_pFrameOptions, "frameViewButtons", "horizontalLayout_2", 0);
  m_pButtonShowMatches = MakeToolButton(m_pFrameViewButtons, "buttonShowMatches", "rows.png",
                                        "Show Matches (Ctrl+1)", "Show Matches");
  m_pButtonShowCurrentMatch = MakeToolButton(m_pFrameViewButtons, "buttonShowCurrentMatch", "edit-rule.png",
                                             "Show Current Match (Ctrl+2)", "Show Current Match");
  for (QToolButton* p : {m_pButtonShowMatches, m_pButtonShowCurrentMatch}) {
    p->setCheckable(true);
    p->setFixedSize(21, 21);
    m_pFrameViewButtons->layout()->addWidget(p);
  }
  m_pFrameOptions->layout()->addWidget(m_pFrameViewButtons);
  pDialogLayout->addWidget(m_pFrameOptions);

  // The match list.
  m_pFrameMatchList = new QFrame(m_pFrameDialog);
  m_pFrameMatchList->setObjectName(QStringLiteral("frameMatchList"));
  m_pFrameMatchList->setFrameShape(QFrame::NoFrame);
  m_pFrameMatchList->setFrameShadow(QFrame::Raised);
  QSizePolicy ListPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Against the stretch of 1 for the current match frame, this gives the match list nearly all the
  // spare height when both are visible.
  ListPolicy.setVerticalStretch(100);
  m_pFrameMatchList->setSizePolicy(ListPolicy);
  m_pFrameMatchList->setMinimumSize(0, 0);
  auto* pListLayout = new QVBoxLayout(m_pFrameMatchList);
  pListLayout->setObjectName(QStringLiteral("verticalLayout_4"));
  pListLayout->setSpacing(1);
  pListLayout->setContentsMargins(1, 0, 0, 0);
  m_pListView = new CListView(m_pFrameMatchList);
  m_pListView->setObjectName(QStringLiteral("listView"));
  m_pListView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pListView->setFrameShape(QFrame::NoFrame);
  m_pListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pListView->setUniformItemSizes(true);
  QPalette ListPalette = m_pListView->palette();
  // The keyboard focus usually stays in the line edit, so the list would draw its selection in the
  // inactive colours. Using the same colours in all groups keeps the current match clearly
  // visible.
  for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    ListPalette.setColor(Group, QPalette::Highlight, GUI_GetSelectionColor(true));
    ListPalette.setColor(Group, QPalette::HighlightedText, GUI_GetSelectionTextColor(true));
  }
  m_pListView->setPalette(ListPalette);
  pListLayout->addWidget(m_pListView);
  pDialogLayout->addWidget(m_pFrameMatchList);

  // The current match with its context.
  m_pFrameCurrentMatch = new QFrame(m_pFrameDialog);
  m_pFrameCurrentMatch->setObjectName(QStringLiteral("frameCurrentMatch"));
  m_pFrameCurrentMatch->setFrameShape(QFrame::NoFrame);
  m_pFrameCurrentMatch->setFrameShadow(QFrame::Raised);
  QSizePolicy CurrentPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  CurrentPolicy.setVerticalStretch(1);
  m_pFrameCurrentMatch->setSizePolicy(CurrentPolicy);
  m_pFrameCurrentMatch->setMinimumSize(0, 0);
  auto* pCurrentLayout = new QVBoxLayout(m_pFrameCurrentMatch);
  pCurrentLayout->setObjectName(QStringLiteral("verticalLayout_3"));
  pCurrentLayout->setSpacing(2);
  pCurrentLayout->setContentsMargins(1, 0, 0, 0);
  m_pLabelCurrentMatch = new QLabel(QStringLiteral("Current Match"), m_pFrameCurrentMatch);
  m_pLabelCurrentMatch->setObjectName(QStringLiteral("labelCurrentMatch"));
  m_pLabelCurrentMatch->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  m_pLabelCurrentMatch->setMargin(1);
  m_pListWidgetContext = new QListWidget(m_pFrameCurrentMatch);
  m_pListWidgetContext->setObjectName(QStringLiteral("listWidgetContext"));
  m_pListWidgetContext->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // This list only displays. Without focus, a click on it does not take the keyboard away from the
  // line edit.
  m_pListWidgetContext->setFocusPolicy(Qt::NoFocus);
  m_pListWidgetContext->setFrameShape(QFrame::NoFrame);
  m_pListWidgetContext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pListWidgetContext->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pListWidgetContext->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pListWidgetContext->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pListWidgetContext->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pListWidgetContext->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pListWidgetContext->setUniformItemSizes(true);
  QPalette ContextPalette = m_pListWidgetContext->palette();
  const QColor Inactive = ContextPalette.color(QPalette::Inactive, QPalette::Highlight);
  const QColor InactiveText = ContextPalette.color(QPalette::Inactive, QPalette::HighlightedText);
  // The current line gets the muted inactive selection colour in all groups, so that the match
  // itself, which the delegate paints in the full selection colour, stands out on it.
  for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    ContextPalette.setColor(Group, QPalette::Highlight, Inactive);
    ContextPalette.setColor(Group, QPalette::HighlightedText, InactiveText);
  }
  m_pListWidgetContext->setPalette(ContextPalette);
  pCurrentLayout->addWidget(m_pLabelCurrentMatch);
  pCurrentLayout->addWidget(m_pListWidgetContext);
  pDialogLayout->addWidget(m_pFrameCurrentMatch);

  // Each call places its second widget right behind its first, so the calls must follow the chain
  // from front to back.
  QWidget::setTabOrder(m_pLineEdit, m_pListView);
  QWidget::setTabOrder(m_pListView, m_pButtonFindText);
  QWidget::setTabOrder(m_pButtonFindText, m_pButtonFindFunc);
  QWidget::setTabOrder(m_pButtonFindFunc, m_pButtonFindGlobalData);
  QWidget::setTabOrder(m_pButtonFindGlobalData, m_pButtonFindSrcFile);
  QWidget::setTabOrder(m_pButtonFindSrcFile, m_pButtonFindPrev);
  QWidget::setTabOrder(m_pButtonFindPrev, m_pButtonFindNext);
}

QToolButton* CQuickFindWidget::GetButton(const char* sObjectName) const {
  // Gives null when no button below this widget bears the name.
  return findChild<QToolButton*>(QLatin1String(sObjectName));
}

// Reads through the proxy, so the rows come out filtered and ranked as the list shows them, not in
// candidate order.
QStringList CQuickFindWidget::GetListedRows() const {
  QStringList aRows;
  for (int r = 0; r < m_pProxy->rowCount(); ++r) aRows << m_pProxy->index(r, 0).data().toString();
  return aRows;
}

// ---------------------------------------------------------------------------------------
// Settings

void CQuickFindWidget::RestoreSettings() {
  const QStringList& g = QuickFindSettingsGroup();
  // The option buttons are stored for text mode alone; SetMode forces their states in the other
  // modes. A setChecked that changes a button fires its toggled slot, so restoring can already
  // refresh the search or change the layout.
  if (QFIND_GetState().SearchMode == QF_MODE_TEXT) {
    m_pButtonShowMatches->setChecked(GetSettingValue(g, QStringLiteral("ShowMatches"), false).toBool());
    m_pButtonShowCurrentMatch->setChecked(GetSettingValue(g, QStringLiteral("ShowCurrentMatch"), false).toBool());
    m_pButtonMatchCase->setChecked(GetSettingValue(g, QStringLiteral("MatchCase"), false).toBool());
    m_pButtonMatchWord->setChecked(GetSettingValue(g, QStringLiteral("MatchWord"), false).toBool());
    m_pButtonUseRegexp->setChecked(GetSettingValue(g, QStringLiteral("UseRegexp"), false).toBool());
    m_pButtonSearchInlineAsm->setChecked(GetSettingValue(g, QStringLiteral("SearchInlineAsm"), false).toBool());
  }
  const QPointF Offset = GetSettingValue(g, QStringLiteral("AnchorOffset"), QPointF(0, 0)).toPointF();
  // The offset is a fraction of the owner's size. Limiting it to one owner's length per direction
  // keeps a bad stored value from placing the pop-up far away: 1.7 becomes 1.0.
  m_AnchorOffset = QPointF(std::clamp(Offset.x(), -1.0, 1.0), std::clamp(Offset.y(), -1.0, 1.0));
  m_Anchor = GetSettingValue(g, QStringLiteral("Anchor"), static_cast<int>(PA_TOP_RIGHT)).toInt();
  m_InitialSize = QSize(GetSettingValue(g, QStringLiteral("Width"), 200).toInt(),
                        GetSettingValue(g, QStringLiteral("Height"), 0).toInt());
}

// Tests the mode in the shared state, so a change of mode must call this before it stores the new
// mode. The placement is written on destruction only, after the Hide event has brought the anchor
// up to date.
void CQuickFindWidget::SaveSettings(bool WithPlacement) {
  const QStringList& g = QuickFindSettingsGroup();
  if (QFIND_GetState().SearchMode == QF_MODE_TEXT) {
    SetSettingValue(g, QStringLiteral("ShowMatches"), m_pButtonShowMatches->isChecked());
    SetSettingValue(g, QStringLiteral("ShowCurrentMatch"), m_pButtonShowCurrentMatch->isChecked());
    SetSettingValue(g, QStringLiteral("MatchCase"), m_pButtonMatchCase->isChecked());
    SetSettingValue(g, QStringLiteral("MatchWord"), m_pButtonMatchWord->isChecked());
    SetSettingValue(g, QStringLiteral("UseRegexp"), m_pButtonUseRegexp->isChecked());
    SetSettingValue(g, QStringLiteral("SearchInlineAsm"), m_pButtonSearchInlineAsm->isChecked());
  }
  if (WithPlacement) {
    SetSettingValue(g, QStringLiteral("AnchorOffset"), m_AnchorOffset);
    SetSettingValue(g, QStringLiteral("Anchor"), m_Anchor);
    SetSettingValue(g, QStringLiteral("Width"), width());
    SetSettingValue(g, QStringLiteral("Height"), height());
  }
}

// ---------------------------------------------------------------------------------------
// Modes and candidates

void CQuickFindWidget::SetMode(I32 Mode) {
  // Has to precede the assignment below: it decides by the old mode whether the buttons hold text
  // options worth saving.
  SaveSettings(false);
  QUICK_FIND_STATE& s = QFIND_GetState();
  s.SearchMode = Mode;
  m_pListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Document lines use the source code font, symbol and file names the application font. Both
  // views and their viewports get it, and UpdateItemSizeHint measures with the list's font.
  const QFont Font = GUI_GetFont(Mode == QF_MODE_TEXT ? FONT_SRC_CODE : FONT_APP);
  for (QAbstractItemView* pView : {static_cast<QAbstractItemView*>(m_pListView),
                                   static_cast<QAbstractItemView*>(m_pListWidgetContext)}) {
    pView->setFont(Font);
    pView->viewport()->setFont(Font);
  }
  // This name is the argument of the show window command when the mode's shortcut is pressed a
  // second time. Text mode uses a different command and needs none.
  switch (Mode) {
    case QF_MODE_FUNCTIONS: m_sWindowName = QStringLiteral("Functions"); break;
    case QF_MODE_GLOBAL_DATA: m_sWindowName = QStringLiteral("Global Data"); break;
    case QF_MODE_SOURCE_FILES: m_sWindowName = QStringLiteral("Source Files"); break;
    default: m_sWindowName.clear(); break;
  }
  if (Mode != QF_MODE_TEXT) {
    // The shared state already holds the new mode, so these forced button states are not saved as
    // the user's text options. RestoreSettings below brings the stored ones back on a return to
    // text mode.
    m_pButtonShowMatches->setChecked(true);
    for (QToolButton* p : {m_pButtonShowCurrentMatch, m_pButtonUseRegexp, m_pButtonMatchCase, m_pButtonMatchWord}) {
      p->setChecked(false);
    }
    m_pFrameViewButtons->hide();
    m_pFrameOptions->hide();
    // GetMatchPos and the delegate index these offsets by candidate row. Left in place, offsets of
    // document lines would be applied to symbol or file names.
    s.MatchStarts.clear();
  } else {
    m_pFrameViewButtons->show();
    m_pFrameOptions->show();
  }
  RestoreSettings();
  // The current match is looked up in the new candidates, and the context view reads that match,
  // so this order matters.
  UpdateCandidates();
  UpdateMatchInfo();
  m_CurrentMatch = GetMatchPos(-1);
  s.CurrentMatchPos = m_CurrentMatch;
  EmitCurrentMatch();
  UpdateContextView();
  m_pLabelTitle->setText(QStringLiteral("Find ") + QFIND_GetModeName(Mode));
  // OnDisplayModeChanged adapts the height to the frames that are visible, so each change of
  // visibility is followed by a call.
  m_pFrameCurrentMatch->setVisible(m_pButtonShowCurrentMatch->isChecked());
  OnDisplayModeChanged();
  m_pFrameMatchList->setVisible(m_pButtonShowMatches->isChecked());
  OnDisplayModeChanged();
}

// Keeps m_aSrcFilePaths and m_aSrcFileNames parallel, because OpenSrcFile takes the path at the
// position of the chosen name. For /b/main.c, /a/Util.c and /a/main.c the order becomes /a/main.c,
// /b/main.c, /a/Util.c: names compare without case, and equal names come in reverse of the order
// given.
void CQuickFindWidget::SetSourceFileList(const QStringList& aPaths) {
  QStringList aClean;
  QStringList aNames;
  aClean.reserve(aPaths.size());
  for (const QString& sPath : aPaths) {
    aClean << FILE_CleanPath(sPath);
    aNames << FILE_GetFileName(aClean.last());
  }
  m_aSrcFilePaths.clear();
  QStringList aOrderedNames;
  for (const int i : OrderByLowerKeys(aNames)) {
    m_aSrcFilePaths << aClean.at(i);
    aOrderedNames << aNames.at(i);
  }
  m_aSrcFileNames.clear();
  for (int i = 0; i < aOrderedNames.size(); ++i) {
    const QString& sName = aOrderedNames.at(i);
    // A name equal to a direct neighbour gets its directory appended so that the rows can be told
    // apart. The comparison respects case, so "Main.c" next to "main.c" does not count as shared.
    const bool IsShared = (i > 0 && aOrderedNames.at(i - 1) == sName) ||
                          (i + 1 < aOrderedNames.size() && aOrderedNames.at(i + 1) == sName);
    m_aSrcFileNames << (IsShared ? sName + QLatin1Char(' ') +
                                       TEXT_Parenthesize(FILE_GetDirectory(m_aSrcFilePaths.at(i)))
                                 : sName);
  }
  // The constructor has already run SetMode with an empty file list, so the candidates must be
  // rebuilt once the files are known.
  UpdateCandidates();
}

// Fills m_aSymbols and m_aCandidates in step, so that a candidate's row is also the index of its
// symbol handle; GotoSymbol depends on this. The caller has emptied m_aCandidates.
void CQuickFindWidget::CollectSymbols() {
  const bool IsFunctions = QFIND_GetState().SearchMode == QF_MODE_FUNCTIONS;
  const ELF_SYM_LIST aFuncs = ELFWRAP_GetFuncs();
  const ELF_SYM_LIST aGlobals = ELFWRAP_GetGlobalVars();
  const ELF_SYM_LIST& aList = IsFunctions ? aFuncs : aGlobals;
  // How many functions and global variables bear each name.
  QHash<QString, int> NameCounts;
  QStringList aNames;
  aNames.reserve(aList.size());
  // Both lists are counted whichever one is shown, so a function that shares its name with a
  // variable is also marked with its scope. The names are kept for the shown list only, in its
  // order, which makes them parallel to aList.
  for (const ELF_SYM_LIST* pList : {&aFuncs, &aGlobals}) {
    for (const ELF_SYM_HANDLE h : *pList) {
      const QString sName = ELFWRAP_GetSymName(h, 0);
      ++NameCounts[sName];
      if (pList == &aList) aNames << sName;
    }
  }
  m_aSymbols.clear();
  m_aSymbols.reserve(aList.size());
  for (const int i : OrderByLowerKeys(aNames)) {
    const ELF_SYM_HANDLE h = aList.at(i);
    m_aSymbols << h;
    QString sText = aNames.at(i);
    // A function "count" and a variable "count" give a total of 2, so either is listed with its
    // scope. A symbol without a scope keeps its bare name.
    if (NameCounts.value(sText) > 1) {
      const QString sScope = ELFWRAP_GetSymScope(h);
      if (!sScope.isEmpty()) sText += QLatin1Char(' ') + TEXT_Parenthesize(sScope);
    }
    m_aCandidates << sText;
  }
}

// Makes one candidate row per occurrence, so a line with three matches is listed three times.
// MatchStarts runs parallel to the rows; the indents and match counts run parallel to the document
// lines.
void CQuickFindWidget::CollectDocLines() {
  QUICK_FIND_STATE& s = QFIND_GetState();
  const QStringList aLines =
      CSourceWindow::GetInstance()->GetDocTextLines(GetActiveDocPath(), m_pButtonSearchInlineAsm->isChecked());
  m_aDocLines.clear();
  m_aLineIndents.clear();
  m_aLineMatchCounts.clear();
  s.MatchStarts.clear();
  for (const QString& sLine : aLines) {
    const QString sTrimmed = sLine.trimmed();
    m_aDocLines << sTrimmed;
    m_aLineIndents << static_cast<I32>(std::max<qsizetype>(0, sLine.indexOf(sTrimmed)));
  }
  for (const QString& sLine : std::as_const(m_aDocLines)) {
    int Count = 0;
    if (!s.IsPatternEmpty) {
      for (int From = 0; From <= sLine.size();) {
        const int p = QuickFindMatchAt(s.SearchRegExp, sLine, From);
        if (p < 0) break;
        ++Count;
        // Stores where the search for this occurrence started, not where it was found. For "foo"
        // in "foo bar foo" the entries are 0 and 1, and the second search finds column 8.
        s.MatchStarts << From;
        // Moving on by one character rather than by the match length finds overlapping matches,
        // such as two of "aa" in "aaa", and ensures that the loop ends when a match is empty.
        From = p + 1;
      }
    }
    // A line without a match still takes one row and one entry, which keeps the parallel lists
    // aligned and lets GetMatchPos count rows. The proxy hides such rows.
    if (Count == 0) s.MatchStarts << 0;
    m_aLineMatchCounts << Count;
    for (int k = 0; k < std::max(1, Count); ++k) m_aCandidates << sLine;
  }
}

void CQuickFindWidget::UpdateCandidates() {
  m_aCandidates.clear();
  switch (QFIND_GetState().SearchMode) {
    case QF_MODE_FUNCTIONS:
    case QF_MODE_GLOBAL_DATA: CollectSymbols(); break;
    case QF_MODE_SOURCE_FILES: m_aCandidates = m_aSrcFileNames; break;
    case QF_MODE_TEXT: CollectDocLines(); break;
    default: break;
  }
  // Resets the model behind the proxy. In Refresh the match positions are computed again right
  // after this, as they are cached by row number.
  m_pCandidateModel->setStringList(m_aCandidates);
  UpdateItemSizeHint();
  const int Extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  m_pListWidgetContext->setMinimumHeight(Extent + 9 * QFIND_GetState().ItemSizeHint.height());
}

// Measures a string only if it has more characters than all those before it, which saves time on
// long symbol lists: with lengths 5, 3 and 9 the first and third are measured. Starting from -1
// lets an empty first string count too.
void CQuickFindWidget::UpdateItemSizeHint() {
  const QFontMetrics Metrics(m_pListView->font());
  int Width = 0;
  qsizetype Longest = -1;
  for (const QString& sText : std::as_const(m_aCandidates)) {
    if (sText.size() > Longest) {
      Longest = sText.size();
      Width = std::max(Width, Metrics.horizontalAdvance(sText));
    }
  }
  QFIND_GetState().ItemSizeHint = QSize(Width + 12, Metrics.lineSpacing());
}

// ---------------------------------------------------------------------------------------
// Searching

void CQuickFindWidget::UpdatePattern() {
  // The pattern goes into the shared state, where the proxy and the delegates read it.
  // IsPatternEmpty is taken from the typed text, and they test it before they use the expression.
  QUICK_FIND_STATE& s = QFIND_GetState();
  FIND_PATTERN_OPTIONS Options;
  Options.UseWildcards = m_pButtonUseRegexp->isChecked();
  Options.WholeWord = m_pButtonMatchWord->isChecked();
  Options.MatchCase = m_pButtonMatchCase->isChecked();
  Options.Minimal = true;
  s.SearchRegExp = FIND_CreatePattern(m_pLineEdit->text(), Options);
  s.IsPatternEmpty = m_pLineEdit->text().isEmpty();
}

// The one path by which typed text or a changed option reaches the list. The steps build on one
// another: pattern, candidates, match positions, filter and sort, and then the parts that show the
// current match.
void CQuickFindWidget::Refresh() {
  QUICK_FIND_STATE& s = QFIND_GetState();
  UpdatePattern();
  // In text mode the number of rows depends on the pattern, as there is one per occurrence. Symbol
  // and file candidates do not depend on it and stay as they are.
  if (s.SearchMode == QF_MODE_TEXT) UpdateCandidates();
  m_pProxy->UpdateMatchPositions();
  m_pProxy->invalidate();
  // invalidate() drops the old filter result; the explicit sort on column 0 then applies the
  // ranking of lessThan.
  m_pProxy->sort(0, Qt::AscendingOrder);
  m_CurrentMatch = GetMatchPos(-1);
  s.CurrentMatchPos = m_CurrentMatch;
  EmitCurrentMatch();
  UpdateContextView();
  UpdateMatchInfo();
  // Selects a suitable row in the new result. If this changes the selection,
  // OnMatchListSelectionChanged updates match, preview, counter and context once more.
  OnDataLayoutChanged();
}

// Takes a proxy row, or the current row if Row is negative. In text mode the result is the column
// and line in the document; in the other modes y is the candidate index, which also indexes the
// symbol and file path lists. Without a match x is -1 and the length 0.
QPoint CQuickFindWidget::GetMatchPos(I32 Row, int* pLen) const {
  const QUICK_FIND_STATE& s = QFIND_GetState();
  const QModelIndex ProxyIndex = Row < 0 ? m_pListView->currentIndex() : m_pProxy->index(Row, 0);
  const int Source = ProxyIndex.isValid() ? m_pProxy->mapToSource(ProxyIndex).row() : -1;
  const bool InRange = Source >= 0 && Source < m_aCandidates.size();
  const QString sText = InRange ? m_aCandidates.at(Source) : QString();
  // Starting at the stored offset is what gives repeated rows of one line their different columns.
  const int From = Source >= 0 && Source < s.MatchStarts.size() ? s.MatchStarts.at(Source) : 0;
  int Len = 0;
  int Col = s.IsPatternEmpty ? -1 : QuickFindMatchAt(s.SearchRegExp, sText, From, &Len);
  if (Col < 0) Len = 0;
  if (pLen) *pLen = Len;
  if (s.SearchMode != QF_MODE_TEXT) return QPoint(Col, Source);
  int Line = -1;
  if (Source >= 0) {
    int RowsBefore = 0;
    Line = static_cast<int>(m_aLineMatchCounts.size()) - 1;
    for (int i = 0; i < m_aLineMatchCounts.size(); ++i) {
      RowsBefore += std::max(1, static_cast<int>(m_aLineMatchCounts.at(i)));
      if (Source < RowsBefore) {
        Line = i;
        break;
      }
    }
  }
  // Goes from the trimmed text back to the document's column: a match at 8 in a line indented by 4
  // gives 12. A column of -1 is left alone, so that it still means no match.
  if (Line >= 0 && Line < m_aLineIndents.size() && Col >= 0) Col += m_aLineIndents.at(Line);
  return QPoint(Col, Line);
}

// Row counts in the proxy's rows, and a row outside the list is ignored. Setting the current index
// also fires OnMatchListSelectionChanged, which updates the preview and counter.
void CQuickFindWidget::SetCurrentRow(int Row) {
  const QModelIndex Index = m_pProxy->index(Row, 0);
  if (!Index.isValid()) return;
  m_pListView->setCurrentIndex(Index);
  m_pListView->scrollTo(Index, QAbstractItemView::PositionAtTop);
}

void CQuickFindWidget::OnDataLayoutChanged() {
  // The topmost visible row is the fallback when no better candidate is found below.
  QModelIndex Candidate = m_pListView->indexAt(QPoint(0, 0));
  if (QFIND_GetState().SearchMode == QF_MODE_TEXT) {
    for (int r = 0; r < m_pProxy->rowCount(); ++r) {
      const QPoint p = GetMatchPos(r);
      if (p.y() > m_OriginPos.y() || (p.y() == m_OriginPos.y() && p.x() >= m_OriginPos.x())) {
        if (m_pProxy->index(r, 0).isValid()) Candidate = m_pProxy->index(r, 0);
        break;
      }
    }
    if (Candidate.isValid()) {
      m_pListView->setCurrentIndex(Candidate);
      m_pListView->scrollTo(Candidate, QAbstractItemView::PositionAtTop);
    }
  } else if (Candidate.isValid()) {
    m_pListView->setCurrentIndex(Candidate);
  } else if (m_pProxy->rowCount() > 0) {
    m_pListView->setCurrentIndex(m_pProxy->index(0, 0));  // the view has not laid out its rows yet
  }
}

void CQuickFindWidget::OnMatchListSelectionChanged() {
  // The match must be stored first, as the preview, the delegate and the context view read it.
  m_CurrentMatch = GetMatchPos(-1);
  QFIND_GetState().CurrentMatchPos = m_CurrentMatch;
  EmitCurrentMatch();
  UpdateMatchInfo();
  UpdateContextView();
}

QString CQuickFindWidget::GetActiveDocPath() const {
  return CSourceWindow::GetInstance()->GetActiveFile().sFilePath;
}

void CQuickFindWidget::EmitCurrentMatch() {
  // While the pop-up is hidden, as during construction, the source window's selection must not
  // move. The other modes have no position in the document to show.
  if (!isVisible() || QFIND_GetState().SearchMode != QF_MODE_TEXT) return;
  int Len = 0;
  GetMatchPos(-1, &Len);
  if (Len > 0) {
    emit MatchSelected(GetActiveDocPath(), m_CurrentMatch, Len);
  } else {
    // When nothing matches any more, the source window returns to the origin with an empty
    // selection instead of staying on an earlier match.
    emit MatchSelected(GetActiveDocPath(), m_OriginPos, 0);
  }
}

void CQuickFindWidget::UpdateMatchInfo() {
  const int n = m_pProxy != nullptr ? m_pProxy->rowCount() : 0;
  if (n == 0) {
    m_pLabelMatchInfo->setText(QStringLiteral("No Matches"));
    return;
  }
  const QModelIndex Current = m_pListView->currentIndex();
  // Rows are counted from 1 for display, so 0 stands for no current row, as in "0 of 7".
  const int Row = Current.isValid() ? Current.row() + 1 : 0;
  m_pLabelMatchInfo->setText(QString::number(Row) + QStringLiteral(" of ") + QString::number(n));
}

void CQuickFindWidget::UpdateContextView() {
  if (QFIND_GetState().SearchMode != QF_MODE_TEXT) return;
  m_pListWidgetContext->clear();
  const int Current = m_CurrentMatch.y();
  if (Current < 0) return;
  for (int Line = Current - 4; Line <= Current + 4; ++Line) {
    if (Line >= 0 && Line < m_aDocLines.size()) {
      // The indentation is put back, so that columns in this list equal those of m_CurrentMatch,
      // which the delegate uses to find the match.
      m_pListWidgetContext->addItem(QString(m_aLineIndents.at(Line), QLatin1Char(' ')) + m_aDocLines.at(Line));
    } else {
      m_pListWidgetContext->addItem(QString());
    }
  }
  const int CharWidth = GUI_GetTextWidth(FONT_SRC_CODE, QStringLiteral("0"));
  // Scrolls the start of the match to the middle: column 100 with characters 8 pixels wide in a
  // list 300 wide gives 800 - 150 = 650. The scroll bar limits values below its minimum, so early
  // columns need no special case.
  m_pListWidgetContext->horizontalScrollBar()->setValue(m_CurrentMatch.x() * CharWidth -
                                                        m_pListWidgetContext->width() / 2);
  m_pListWidgetContext->setCurrentRow(4);
}

void CQuickFindWidget::OnDisplayModeChanged() {
  // The layout must first take in which frames are hidden, so pending events are processed before
  // the resize. The height of 0 then falls back to the new minimum. User input is held back
  // meanwhile, so that no key or click arrives halfway through.
  const auto Shrink = [this]() {
    m_pFrameDialog->updateGeometry();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
    resize(width(), 0);
  };
  if (m_pButtonShowMatches->isChecked()) {
    m_pLabelMatches->setText(QStringLiteral("Matches"));
    m_pLabelCurrentMatch->setVisible(true);
    // Lifts the limit that the state with both lists hidden has set; otherwise the match list
    // could not grow.
    setMaximumHeight(QWIDGETSIZE_MAX);
  } else if (m_pButtonShowCurrentMatch->isChecked()) {
    m_pLabelMatches->setText(QStringLiteral("Current Match"));
    m_pLabelCurrentMatch->setVisible(false);
    Shrink();
    setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    m_pLabelMatches->clear();
    Shrink();
    // With both lists hidden there is nothing that could use more height, so the pop-up is fixed
    // at its minimum.
    setMaximumHeight(minimumSizeHint().height());
  }
}

// ---------------------------------------------------------------------------------------
// Slots

void CQuickFindWidget::OnMatchListItemActivated() {
  // A closed pop-up exists until its deferred deletion, and a signal arriving in that time must
  // not activate the match again.
  if (isVisible()) ActivateMatch();
}

void CQuickFindWidget::OnLineEditReturnPressed() { OnMatchListItemActivated(); }

void CQuickFindWidget::OnLineEditTextChanged() {
  // QFIND_OpenPopup sets the text before it shows the pop-up; the refresh in OnShow covers that
  // text.
  if (isVisible()) Refresh();
}

// Also runs when RestoreSettings or SetMode changes a button during construction, so whatever
// Refresh uses must exist before these slots can fire.
void CQuickFindWidget::OnSearchSettingChanged() { Refresh(); }

void CQuickFindWidget::OnButtonSearchInlineAsmToggled() { Refresh(); }

void CQuickFindWidget::OnShow() {
  if (!isVisible()) return;
  // The first refresh with the pop-up visible, and so the first one that sends a preview to the
  // source window.
  Refresh();
  // Selects the preset text, so that typing replaces it.
  m_pLineEdit->selectAll();
  m_pLineEdit->setFocus();
  if (QWidget* pOwner = GetOwner()) MoveInsideParent(pOwner->mapToGlobal(GetAnchoredPos()));
}

// Serves both a click on a mode button and the mode's shortcut; m_IsKeyShortcut tells them apart.
// A different mode is switched to in either case, but for the mode already active a click does
// nothing.
void CQuickFindWidget::ModeButtonPressed(I32 Mode) {
  if (QFIND_GetState().SearchMode != Mode) {
    // Text typed for one kind of candidate is not carried over to the next.
    m_pLineEdit->clear();
    SetMode(Mode);
    return;
  }
  if (!m_IsKeyShortcut) return;
  // The mode's own shortcut again: hand the search to the bigger tool.
  if (Mode != QF_MODE_TEXT) {
    ACTION_Perform(ID_WINDOW_SHOW, m_sWindowName, 1);
    Cancel();
  } else {
    // The text is copied before Cancel closes the pop-up. Cancelling first also puts the source
    // window back at the origin before the next command starts.
    const QString sText = m_pLineEdit->text();
    Cancel();
    ACTION_Perform(ID_FIND_TEXT_IN_FILES, sText);
  }
}

void CQuickFindWidget::OnButtonFindFuncPressed() { ModeButtonPressed(QF_MODE_FUNCTIONS); }
void CQuickFindWidget::OnButtonFindSrcFilePressed() { ModeButtonPressed(QF_MODE_SOURCE_FILES); }
void CQuickFindWidget::OnButtonFindTextPressed() { ModeButtonPressed(QF_MODE_TEXT); }
void CQuickFindWidget::OnButtonFindGlobalDataPressed() { ModeButtonPressed(QF_MODE_GLOBAL_DATA); }

void CQuickFindWidget::OnButtonFindNextPressed() {
  const QModelIndex Current = m_pListView->currentIndex();
  const int n = m_pProxy->rowCount();
  if (!Current.isValid() || n == 0) return;
  // Steps through the visible rows in ranked order and wraps from the last to the first: with 3
  // rows, row 2 is followed by row 0.
  SetCurrentRow(Current.row() < n - 1 ? Current.row() + 1 : 0);
}

void CQuickFindWidget::OnButtonFindPrevPressed() {
  const QModelIndex Current = m_pListView->currentIndex();
  const int n = m_pProxy->rowCount();
  if (!Current.isValid() || n == 0) return;
  // The reverse of the step above: row 0 is followed by the last row, n - 1.
  SetCurrentRow(Current.row() >= 1 ? Current.row() - 1 : n - 1);
}

void CQuickFindWidget::OnButtonMatchListToggled() {
  // The frame's visibility must be set first, because OnDisplayModeChanged shrinks the pop-up to
  // the frames that are still shown.
  m_pFrameMatchList->setVisible(m_pButtonShowMatches->isChecked());
  OnDisplayModeChanged();
}

void CQuickFindWidget::OnButtonCurrentMatchToggled() {
  m_pFrameCurrentMatch->setVisible(m_pButtonShowCurrentMatch->isChecked());
  OnDisplayModeChanged();
}

// ---------------------------------------------------------------------------------------
// Activation

void CQuickFindWidget::ActivateMatch() {
  // Reached by Return, by activating a row and, in text mode, also when the pop-up loses
  // activation.
  switch (QFIND_GetState().SearchMode) {
    case QF_MODE_FUNCTIONS:
    case QF_MODE_GLOBAL_DATA: GotoSymbol(); break;
    case QF_MODE_SOURCE_FILES: OpenSrcFile(); break;
    case QF_MODE_TEXT: AcceptTextMatch(); break;
    default: break;
  }
}

void CQuickFindWidget::GotoSymbol() {
  ELFWRAP_LOCK();
  const int y = m_CurrentMatch.y();
  // In the symbol modes y is the candidate index, which equals the index in m_aSymbols. Without a
  // current row the handle stays 0, and the pop-up just closes.
  const ELF_SYM_HANDLE h = y >= 0 && y < m_aSymbols.size() ? m_aSymbols.at(y) : ELF_SYM_HANDLE(0);
  if (h != 0) {
    const QString sName = ELFWRAP_GetSymName(h, 1);
    // When an ELF symbol's name for the commands differs from the one in the list, the address is
    // used to find it instead of the name.
    if (ELFWRAP_IsElfSymbol(h) && sName != ELFWRAP_GetSymName(h, 0)) {
      GotoSymbolAddr(h);
      return;
    }
    const CSrcLoc Loc = ELFWRAP_GetSymSrcLoc(h);
    // A location counts only if its file is neither 0 nor the all-ones value and its line is not
    // 0.
    const bool HasLoc = Loc.File != 0 && Loc.File != ~0u && Loc.Line != 0;
    if (HasLoc) {
      ACTION_Perform(ID_SHOW_SOURCE, sName);
    } else {
      LogInfo(QStringLiteral("Show.Source (\"") + sName + QStringLiteral("\"): no source info"));
    }
    // A function whose source file cannot be found is shown as disassembly, even if its source
    // location is known.
    if (ELFWRAP_IsFunction(h) && !ELFWRAP_SrcFileExists(Loc.File)) ACTION_Perform(ID_SHOW_DISASSEMBLY, sName);
  }
  close();
}

// The counterpart of GotoSymbol that passes a source location and an address to the commands
// instead of a name. It acts on functions; for other symbols it just closes the pop-up.
void CQuickFindWidget::GotoSymbolAddr(ELF_SYM_HANDLE h) {
  if (ELFWRAP_IsFunction(h)) {
    const U64 Addr = ELFWRAP_GetSymAddrRange(h).Start;
    const CSrcLoc Loc = ELFWRAP_GetAddrSrcLoc(Addr);
    if (Loc.File != 0 && Loc.File != ~0u && Loc.Line != 0) {
      ACTION_Perform(ID_SHOW_SOURCE, Loc.ToString());
    } else {
      LogInfo(QStringLiteral("Show.Source (\"") + ELFWRAP_GetSymName(h, 1) + QStringLiteral("\"): no source info"));
    }
    if (!ELFWRAP_SrcFileExists(Loc.File)) {
      // Two hex digits per address byte, but at least 8: an address size of 8 gives 16 digits, a
      // size of 2 or 0 gives 8.
      const int Digits = 2 * static_cast<int>(std::max<U32>(CORE_GetStaticInfo().AddrSize, 4));
      ACTION_Perform(ID_SHOW_DISASSEMBLY, TEXT_FormatHex(Addr, Digits, true, false));
    }
  }
  close();
}

void CQuickFindWidget::OpenSrcFile() {
  const int y = m_CurrentMatch.y();
  const QString sPath = y >= 0 && y < m_aSrcFilePaths.size() ? m_aSrcFilePaths.at(y) : QString();
  // Without a chosen file the pop-up stays open, so the user can go on typing.
  if (sPath.isEmpty()) return;
  close();
  ACTION_Perform(ID_FILE_OPEN, sPath);
}

void CQuickFindWidget::AcceptTextMatch() {
  // The find dialog takes the typed text with the pop-up's options, so that F3 goes on
  // with the same search.
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  // The setters are called before ApplyOptionsToWidgets, which then brings the dialog's widgets in
  // line with all of them at once.
  pDialog->SetFindText(m_pLineEdit->text());
  pDialog->SetMatchCase(m_pButtonMatchCase->isChecked());
  pDialog->SetMatchWholeWord(m_pButtonMatchWord->isChecked());
  pDialog->SetUseRegexp(m_pButtonUseRegexp->isChecked());
  pDialog->SetLookIn(FIND_LOOK_IN_CURRENT_DOCUMENT);
  pDialog->ApplyOptionsToWidgets();
  pDialog->FocusFindWhat();
  // In contrast to Cancel, no MatchSelected for the origin follows, so the previewed match remains
  // selected in the source window.
  close();
}

void CQuickFindWidget::Cancel() {
  // Path and origin are read while the pop-up is still open. The signal goes out after close(),
  // when EmitCurrentMatch no longer sends previews that could replace the origin; the object is
  // still alive then because its deletion is deferred.
  const QString sPath = GetActiveDocPath();
  const QPoint Origin = m_OriginPos;
  close();
  emit MatchSelected(sPath, Origin, 0);
}

// ---------------------------------------------------------------------------------------
// Keys and events

bool CQuickFindWidget::KeyMatches(QKeyEvent* pEvent, int CommandId) const {
  const QKeySequence Shortcut(ACTION_GetShortcut(CommandId));
  // The test for emptiness protects the access to element 0. A shortcut made of several key
  // strokes is compared by its first one only.
  return !Shortcut.isEmpty() && Shortcut[0] == pEvent->keyCombination();
}

bool CQuickFindWidget::OnLineEditKeyPressed(QKeyEvent* pEvent) {
  const int Key = pEvent->key();
  const bool IsCtrl = pEvent->modifiers() & Qt::ControlModifier;
  if (Key == Qt::Key_Escape) {
    Cancel();
    return true;
  }
  // Keys that move through the list work while the focus stays in the line edit. Home and End go
  // to the list only with Ctrl, since on their own they move the text cursor.
  if (Key == Qt::Key_Up || Key == Qt::Key_Down || Key == Qt::Key_PageUp || Key == Qt::Key_PageDown ||
      (IsCtrl && (Key == Qt::Key_Home || Key == Qt::Key_End))) {
    // The list gets an event of its own, so that accepting or ignoring it does not alter the one
    // being filtered.
    QKeyEvent Copy(pEvent->type(), Key, pEvent->modifiers(), pEvent->text());
    QApplication::sendEvent(m_pListView, &Copy);
    return true;
  }
  return false;
}

bool CQuickFindWidget::OnKeyPressed(QKeyEvent* pEvent) {
  const int Key = pEvent->key();
  if (Key == Qt::Key_Escape) {
    Cancel();
    return true;
  }
  // Up on the first row leads back to the line edit. Without a current row, row() is -1 and this
  // does not apply.
  if (Key == Qt::Key_Up && m_pListView->currentIndex().row() == 0) {
    m_pLineEdit->setFocus();
    return true;
  }
  // Stays null for keys that mean nothing here, and these are then left to the normal handling.
  void (CQuickFindWidget::*pfSlot)() = nullptr;
  if (Key == Qt::Key_F3 && pEvent->modifiers() == Qt::NoModifier) {
    pfSlot = &CQuickFindWidget::OnButtonFindNextPressed;
  } else if (Key == Qt::Key_F3 && pEvent->modifiers() == Qt::ShiftModifier) {
    pfSlot = &CQuickFindWidget::OnButtonFindPrevPressed;
  } else if (KeyMatches(pEvent, ID_FIND_TEXT)) {
    pfSlot = &CQuickFindWidget::OnButtonFindTextPressed;
  } else if (KeyMatches(pEvent, ID_FIND_FUNCTION)) {
    pfSlot = &CQuickFindWidget::OnButtonFindFuncPressed;
  } else if (KeyMatches(pEvent, ID_FIND_SOURCE_FILE)) {
    pfSlot = &CQuickFindWidget::OnButtonFindSrcFilePressed;
  } else if (KeyMatches(pEvent, ID_FIND_GLOBAL_DATA)) {
    pfSlot = &CQuickFindWidget::OnButtonFindGlobalDataPressed;
  }
  if (pfSlot == nullptr) return false;
  // Tells ModeButtonPressed that a key and not the mouse chose the mode, so that the same shortcut
  // pressed twice moves on to the bigger tool.
  m_IsKeyShortcut = 1;
  // The slot can close the pop-up and run commands, during which it may be deleted; the flag is
  // reset only if the object still exists.
  QPointer<CQuickFindWidget> pSelf(this);
  (this->*pfSlot)();
  if (pSelf) m_IsKeyShortcut = 0;
  return true;
}

bool CQuickFindWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The filters are installed before the constructor has finished, so events from that time are
  // left alone.
  if (!m_IsInitialized) return false;
  const QEvent::Type Type = pEvent->type();
  if (pWatched == m_pLineEdit && Type == QEvent::KeyPress) {
    if (OnLineEditKeyPressed(static_cast<QKeyEvent*>(pEvent))) return true;
  } else if (pWatched == m_pGripRight && Type == QEvent::Paint) {
    // The right grip is never drawn, but it still takes the mouse and resizes the pop-up.
    pEvent->ignore();
    return true;
  } else if (pWatched == this) {
    switch (Type) {
      case QEvent::KeyPress:
        if (OnKeyPressed(static_cast<QKeyEvent*>(pEvent))) return true;
        break;
      case QEvent::Resize: PlaceSizeGrips(); break;
      case QEvent::Show: OnShow(); break;
      // Hiding comes before destruction, so the anchor stored here is the one the destructor
      // saves.
      case QEvent::Hide: StoreAnchor(); break;
      case QEvent::WindowDeactivate:
        // Clicking elsewhere keeps a text match, as the source window already shows it. In the
        // other modes it counts as giving up, so that no command runs unasked.
        if (QFIND_GetState().SearchMode == QF_MODE_TEXT) {
          ActivateMatch();
        } else {
          Cancel();
        }
        return true;
      default: break;
    }
  }
  return CDockablePopup::eventFilter(pWatched, pEvent);
}

// ---------------------------------------------------------------------------------------
// Placement

void CQuickFindWidget::CreateSizeGrips() {
  // The grips belong to no layout, so they are placed by hand here and again on each resize.
  m_pGripRight = new QSizeGrip(this);
  m_pGripLeft = new QSizeGrip(this);
  m_pGripRight->resize(m_pGripRight->sizeHint());
  m_pGripLeft->resize(m_pGripLeft->sizeHint());
  m_pGripRight->installEventFilter(this);
  PlaceSizeGrips();
}

void CQuickFindWidget::PlaceSizeGrips() {
  if (m_pGripRight == nullptr) return;
  m_pGripRight->move(width() - m_pGripRight->width(), height() - m_pGripRight->height());
  m_pGripLeft->move(0, height() - m_pGripLeft->height());
  // The dialog frame fills the whole widget and would otherwise cover the grips.
  m_pGripRight->raise();
  m_pGripLeft->raise();
}

// Stores the distance from the nearest anchor as a fraction of the owner's size, so that the
// pop-up keeps its relative place when the owner is resized. At 20 pixels left of an anchor in an
// owner 1000 wide, x is -0.02. GetAnchoredPos reverses this.
void CQuickFindWidget::StoreAnchor() {
  QWidget* pOwner = GetOwner();
  if (pOwner == nullptr) return;
  const QPoint A = GetNearestAnchor(&m_Anchor);
  const QRect Frame = frameGeometry();
  const QRect Own(pOwner->mapFromGlobal(Frame.topLeft()), pOwner->mapFromGlobal(Frame.bottomRight()));
  const QPoint P = GetAnchorPoint(Own, m_Anchor);
  // An owner without width or height keeps the earlier offset, which also avoids a division by
  // zero.
  if (pOwner->width() > 0) m_AnchorOffset.setX(std::min(1.0, double(P.x() - A.x()) / pOwner->width()));
  if (pOwner->height() > 0) m_AnchorOffset.setY(std::min(1.0, double(P.y() - A.y()) / pOwner->height()));
}

// Gives the top left corner in the owner's coordinates, so OnShow still has to map it to the
// screen.
QPoint CQuickFindWidget::GetAnchoredPos() const {
  QWidget* pOwner = GetOwner();
  if (pOwner == nullptr) return QPoint(0, 0);
  const QPoint A = GetAnchorPoint(pOwner->rect(), m_Anchor);
  QPointF Q = QPointF(A) + QPointF(m_AnchorOffset.x() * pOwner->width(), m_AnchorOffset.y() * pOwner->height());
  const QRect Frame = frameGeometry();
  // QRect's right() is left() + width - 1, so this is one less than the frame's size. With an
  // anchor point at x 999, an owner 1000 wide and an offset of -0.02, the right edge goes to 979,
  // and a frame 200 wide starts at 979 - 199 = 780.
  const QPoint FrameSize(Frame.right() - Frame.left(), Frame.bottom() - Frame.top());
  // So far Q is where the pop-up's own anchor point belongs; subtracting that point's distance
  // from the top left corner gives the position to move to. The default case subtracts nothing.
  switch (m_Anchor) {
    case PA_TOP_RIGHT: Q -= QPointF(FrameSize.x(), 0); break;
    case PA_BOTTOM_RIGHT: Q -= QPointF(FrameSize); break;
    case PA_BOTTOM_LEFT: Q -= QPointF(0, FrameSize.y()); break;
    case PA_CENTER: Q -= QPointF(Frame.center() - Frame.topLeft()); break;
    default: break;
  }
  return Q.toPoint();
}

void CQuickFindWidget::OnMouseButtonPressed(QMouseEvent* pEvent) {
  m_DragStartPos = pEvent->globalPosition().toPoint();
  // A drag may start on the title bar or up to 10 pixels around it. geometry() is relative to the
  // bar's parent, so the mouse position is mapped there first.
  m_IsDragging = m_pFrameTitleBar->geometry().adjusted(-10, -10, 10, 10).contains(
      m_pFrameTitleBar->parentWidget()->mapFrom(this, pEvent->position().toPoint()));
  m_DragStartWinPos = pos();
}

void CQuickFindWidget::OnMouseMoved(QMouseEvent* pEvent) {
  // Computed from the positions at the button press and not from the last move, so deviations do
  // not add up: a window at (100, 100) dragged from (500, 200) to (530, 240) goes to (130, 140).
  if (m_IsDragging) MoveInsideParent(m_DragStartWinPos + pEvent->globalPosition().toPoint() - m_DragStartPos);
}

// ---------------------------------------------------------------------------------------
// The Find commands' pop-up

CQuickFindWidget* QFIND_OpenPopup(I32 Mode, const QString& sText, const QStringList& aSrcFilePaths) {
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  // Created without a parent and deleted on close, so the returned pointer is valid only until the
  // pop-up closes.
  auto* pPopup = new CQuickFindWidget(Mode);
  const bool HasDocument = !pSource->GetActiveFile().sFilePath.isEmpty();
  // The pop-up is placed relative to its owner: the editor if a document is open, otherwise the
  // source window itself.
  pPopup->SetOwner(HasDocument ? static_cast<QWidget*>(pSource->GetEditor()) : static_cast<QWidget*>(pSource));
  pPopup->SetSourceFileList(aSrcFilePaths);
  const QPoint Cursor = pSource->GetCursorTextPos();
  // Must be set before show(), whose refresh looks for the first match from here. Negative cursor
  // coordinates are raised to 0, the start of the document.
  pPopup->SetOriginPos(QPoint(std::max(0, Cursor.x()), std::max(0, Cursor.y())));
  pPopup->GetLineEdit()->setText(sText);
  pPopup->show();
  return pPopup;
}

#include "moc_QuickFind.cpp"
