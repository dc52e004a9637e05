/*
 * Searches source documents for a text and keeps the search dialog placed relative to the main
 * window. The option members hold the state: the widgets write to them through the slots, and
 * ApplyOptionsToWidgets writes them back to the widgets. A search builds one expression and takes
 * the path list of the chosen scope. It then either steps to a single match, which MatchFound
 * sends to the source window, or lists the matches of the whole scope in the results window.
 * FINDDLG_RunFindInFiles shows the order needed: path lists and scope first, then the find text,
 * then the search.
 */
#include "views/source/FindReplaceDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include "gui/DockWindow.h"
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "base/MessageCatalog.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "views/source/FindPattern.h"
#include "views/source/FindResultsWindow.h"
#include "views/source/SourceWindow.h"

namespace {

// Set by GetInstance and cleared by the destructor, so a call after the dialog's end builds a new
// one instead of using a dead pointer.
CFindReplaceDialog* g_pFindReplaceDialog = nullptr;

// Loading and saving share this group path, so both ends stay in step.
const QStringList& FindDialogSettingsGroup() {
  static const QStringList s_Group{QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")};
  return s_Group;
}

// Command numbers that the Next and Prev buttons hand to the action registry; they have to agree
// with the numbers registered there.
enum : int {
  ID_SRC_FIND_NEXT = 259,
  ID_SRC_FIND_PREV = 261,
};

// The anchor points of a rectangle: top-left, top-right, bottom-right, bottom-left, centre.
std::array<QPoint, 5> AnchorPoints(const QRect& r) {
  // The position in this array is what m_Anchor stores and what the settings keep, so a new order
  // would misread saved placements.
  return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.center()};
}

QPixmap ExpanderPixmap(bool IsOpen) {
  return QPixmap(IsOpen ? QStringLiteral(":/Resources/Icons/toggle.png")
                        : QStringLiteral(":/Resources/Icons/toggle-expand.png"));
}

}  // namespace

// Creates the dialog on first use as a child of the main window, so Qt deletes it together with
// that window.
CFindReplaceDialog* CFindReplaceDialog::GetInstance() {
  if (g_pFindReplaceDialog == nullptr) {
    g_pFindReplaceDialog = new CFindReplaceDialog(GUI_GetMainWindow());
  }
  return g_pFindReplaceDialog;
}

// Returns null when no dialog has been built yet, for callers that must not create one.
CFindReplaceDialog* CFindReplaceDialog::GetExisting() { return g_pFindReplaceDialog; }

// The order matters: the form has to exist before anything uses its widgets, and the signals are
// connected before the settings load, so filling the history already runs the slots. LoadSettings
// allows for that by reading the find text after the history. The last two calls then bring the
// widgets in line with the loaded members.
CFindReplaceDialog::CFindReplaceDialog(QWidget* pParent) : CDialog(pParent) {
  SetupForm();
  InitDialog();
  ConnectSignals();
  LoadSettings();
  m_DocumentIndex = -1;
  m_SearchPos = QPoint(0, 0);
  ApplyOptionsToWidgets();
  UpdateSectionToggles();
}

// Settings are saved here because the history is read from the combo box. The child widgets still
// exist at this point; the QWidget base destructor deletes them later.
CFindReplaceDialog::~CFindReplaceDialog() {
  SaveSettings();
  if (g_pFindReplaceDialog == this) {
    g_pFindReplaceDialog = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Form

void CFindReplaceDialog::SetupForm() {
  setObjectName(QStringLiteral("FindReplaceDialog"));
  resize(322, 417);
  auto* pLayout = new QVBoxLayout(this);
  m_pTabWidget = new QTabWidget(this);
  m_pTabWidget->setObjectName(QStringLiteral("tabWidget"));
  m_pTabWidget->setDocumentMode(true);
  m_pTabWidget->setFocusPolicy(Qt::NoFocus);
  m_pTabWidget->setUsesScrollButtons(false);
  auto* pTabFind = new QWidget();
  pTabFind->setObjectName(QStringLiteral("tabFind"));
  auto* pTabReplace = new QWidget();
  pTabReplace->setObjectName(QStringLiteral("tabReplace"));
  m_pTabWidget->addTab(pTabFind, QStringLiteral("Find"));
  m_pTabWidget->addTab(pTabReplace, QStringLiteral("Replace"));
  pLayout->addWidget(m_pTabWidget);

  auto* pFindLayout = new QVBoxLayout(pTabFind);
  auto* pLabelFindWhat = new QLabel(QStringLiteral("Find what:"), pTabFind);
  pLabelFindWhat->setObjectName(QStringLiteral("labelFindWhat"));
  m_pComboBoxFindWhat = new QComboBox(pTabFind);
  m_pComboBoxFindWhat->setObjectName(QStringLiteral("comboBoxFindWhat"));
  m_pComboBoxFindWhat->setEditable(true);
  // Qt must not add typed text to the list by itself; AddToHistory does that after a search.
  m_pComboBoxFindWhat->setInsertPolicy(QComboBox::NoInsert);
  auto* pLabelLookIn = new QLabel(QStringLiteral("Look in:"), pTabFind);
  pLabelLookIn->setObjectName(QStringLiteral("labelLookIn"));
  m_pComboBoxLookIn = new QComboBox(pTabFind);
  m_pComboBoxLookIn->setObjectName(QStringLiteral("comboBoxLookIn"));
  // An item's position is the value kept in m_LookIn, tested in GetScopePaths and saved in the
  // settings, so the order cannot change on its own.
  m_pComboBoxLookIn->addItems(
      {QStringLiteral("Current Document"), QStringLiteral("All Open Documents"), QStringLiteral("Current Project")});
  pFindLayout->addWidget(pLabelFindWhat);
  pFindLayout->addWidget(m_pComboBoxFindWhat);
  pFindLayout->addWidget(pLabelLookIn);
  pFindLayout->addWidget(m_pComboBoxLookIn);

  // A section with an expander label, a title and a frame of check boxes.
  const auto AddSection = [&](const char* sExpander, const char* sLabel, const char* sTitle, const char* sFrame,
                              QLabel** ppExpander, QLabel** ppLabel, QFrame** ppFrame) {
    auto* pRow = new QHBoxLayout();
    *ppExpander = new QLabel(pTabFind);
    (*ppExpander)->setObjectName(QLatin1String(sExpander));
    *ppLabel = new QLabel(QLatin1String(sTitle), pTabFind);
    (*ppLabel)->setObjectName(QLatin1String(sLabel));
    pRow->addWidget(*ppExpander);
    pRow->addWidget(*ppLabel, 1);
    pFindLayout->addLayout(pRow);
    *ppFrame = new QFrame(pTabFind);
    (*ppFrame)->setObjectName(QLatin1String(sFrame));
    // Installs the layout on the frame, which owns it from then on. AddCheckBox reaches it through
    // layout() and would use a null pointer without it.
    new QVBoxLayout(*ppFrame);
    pFindLayout->addWidget(*ppFrame);
  };
  const auto AddCheckBox = [](QFrame* pFrame, const char* sName, const char* sText) {
    auto* pBox = new QCheckBox(QLatin1String(sText), pFrame);
    pBox->setObjectName(QLatin1String(sName));
    pFrame->layout()->addWidget(pBox);
    return pBox;
  };
  // Each section must be added before its check boxes, since AddSection creates the frame they are
  // put in.
  AddSection("buttonFindOptions", "labelFindOptions", "Find Options", "frameFindOptions", &m_pButtonFindOptions,
             &m_pLabelFindOptions, &m_pFrameFindOptions);
  m_pCheckBoxMatchCase = AddCheckBox(m_pFrameFindOptions, "checkBoxMatchCase", "Match Case");
  m_pCheckBoxMatchWholeWord = AddCheckBox(m_pFrameFindOptions, "checkBoxMatchWholeWord", "Match Whole Word");
  m_pCheckBoxSearchAsmCode = AddCheckBox(m_pFrameFindOptions, "checkBoxSearchAsmCode", "Search Inline Asembly Code");
  m_pCheckBoxUseRegexp = AddCheckBox(m_pFrameFindOptions, "checkBoxUseRegexp", "Use Regular Expressions");
  AddSection("buttonResultOptions", "labelResultOptions", "Result Options", "frameResultOptions",
             &m_pButtonResultOptions, &m_pLabelResultOptions, &m_pFrameResultOptions);
  m_pCheckBoxShowFilePaths = AddCheckBox(m_pFrameResultOptions, "checkBoxShowFilePaths", "Show Filepaths");
  m_pCheckBoxShowFilePaths->setChecked(true);

  auto* pFrameButtons = new QFrame(pTabFind);
  pFrameButtons->setObjectName(QStringLiteral("frameButtons"));
  auto* pGrid = new QGridLayout(pFrameButtons);
  m_pButtonFindPrev = new QPushButton(QStringLiteral("Find &Prev"), pFrameButtons);
  m_pButtonFindPrev->setObjectName(QStringLiteral("buttonFindPrev"));
  // With auto-default on, a button that gets the focus would take over as default button from Find
  // All.
  m_pButtonFindPrev->setAutoDefault(false);
  m_pButtonFindNext = new QPushButton(QStringLiteral("Find &Next"), pFrameButtons);
  m_pButtonFindNext->setObjectName(QStringLiteral("buttonFindNext"));
  m_pButtonFindNext->setAutoDefault(false);
  m_pButtonFindNext->setToolTip(QStringLiteral("Next match (F3)"));
  // The "&" in the button's text has already set an Alt shortcut, which this replaces. Setting the
  // text again later would drop F3.
  m_pButtonFindNext->setShortcut(QKeySequence(QStringLiteral("F3")));
  m_pButtonFindAll = new QPushButton(QStringLiteral("Find &All"), pFrameButtons);
  m_pButtonFindAll->setObjectName(QStringLiteral("buttonFindAll"));
  m_pButtonFindAll->setDefault(true);
  m_pButtonFindAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  m_pButtonClose = new QPushButton(QStringLiteral("&Close"), pFrameButtons);
  m_pButtonClose->setObjectName(QStringLiteral("buttonClose"));
  m_pButtonClose->setAutoDefault(false);
  // The stretching empty cell in column 0 pushes the buttons to the right edge.
  pGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
  pGrid->addWidget(m_pButtonFindPrev, 0, 1);
  pGrid->addWidget(m_pButtonFindNext, 0, 2);
  pGrid->addWidget(m_pButtonFindAll, 0, 3);
  pGrid->addWidget(m_pButtonClose, 1, 3);
  pFindLayout->addWidget(pFrameButtons);
  // Takes up spare height below the buttons, so the rows above stay together at the top.
  pFindLayout->addStretch(1);

  // Each call puts its second widget right after its first, so the chain has to be built from
  // front to back.
  QWidget::setTabOrder(m_pComboBoxFindWhat, m_pComboBoxLookIn);
  QWidget::setTabOrder(m_pComboBoxLookIn, m_pButtonFindPrev);
  QWidget::setTabOrder(m_pButtonFindPrev, m_pButtonFindNext);
  QWidget::setTabOrder(m_pButtonFindNext, m_pButtonFindAll);
  QWidget::setTabOrder(m_pButtonFindAll, m_pButtonClose);
  QWidget::setTabOrder(m_pButtonClose, m_pCheckBoxMatchCase);
  QWidget::setTabOrder(m_pCheckBoxMatchCase, m_pCheckBoxMatchWholeWord);
  QWidget::setTabOrder(m_pCheckBoxMatchWholeWord, m_pCheckBoxSearchAsmCode);
  QWidget::setTabOrder(m_pCheckBoxSearchAsmCode, m_pCheckBoxUseRegexp);
  QWidget::setTabOrder(m_pCheckBoxUseRegexp, m_pCheckBoxShowFilePaths);
}

// Does the setup that needs the finished form but no settings. The size timer must be created
// here, before ConnectSignals connects it and UpdateSectionToggles starts it.
void CFindReplaceDialog::InitDialog() {
  GUI_SetupTableView(this);
  setWindowTitle(QStringLiteral("Find In Files"));
  setFocusProxy(m_pComboBoxFindWhat);
  m_pSizeUpdateTimer = new QTimer(this);
  m_pSizeUpdateTimer->setInterval(30);
  // Starting a running single-shot timer restarts it, so several changes within 30 ms lead to one
  // resize.
  m_pSizeUpdateTimer->setSingleShot(true);
  // Takes the Replace page, added second, off the tab bar. The page widget is not deleted by this,
  // but the user is left with the Find page.
  m_pTabWidget->removeTab(1);
  ACTION_LinkWidgetActions(this);
  EqualizeButtonWidths();
  // Texts that differ in case can be different searches, and the completer of a combo box ignores
  // case by default: typing "foo" could offer an earlier "Foo".
  if (QCompleter* pCompleter = m_pComboBoxFindWhat->completer()) {
    pCompleter->setCaseSensitivity(Qt::CaseSensitive);
  }
}

// Needs two passes, since the widest button is known only after all four were measured. It sets a
// minimum, so the layout may still make the buttons wider.
void CFindReplaceDialog::EqualizeButtonWidths() {
  int Width = 0;
  for (QPushButton* pButton : {m_pButtonFindPrev, m_pButtonFindNext, m_pButtonFindAll, m_pButtonClose}) {
    Width = std::max(Width, pButton->sizeHint().width());
  }
  for (QPushButton* pButton : {m_pButtonFindPrev, m_pButtonFindNext, m_pButtonFindAll, m_pButtonClose}) {
    pButton->setMinimumWidth(Width);
  }
}

// Connects the widgets to the slots that copy their state into the option members, and installs
// the event filters for what signals do not report: clicks on labels, the Return key and moves of
// the main window.
void CFindReplaceDialog::ConnectSignals() {
  connect(m_pSizeUpdateTimer, &QTimer::timeout, this, &CFindReplaceDialog::OnSizeUpdateTimerTimeout);
  // Typing and picking a history entry arrive as different signals. Both lead to the same slot,
  // which reads the current text and needs no argument.
  connect(m_pComboBoxFindWhat, &QComboBox::editTextChanged, this, &CFindReplaceDialog::OnComboboxFindWhatTextChanged);
  connect(m_pComboBoxFindWhat, &QComboBox::currentIndexChanged, this,
          &CFindReplaceDialog::OnComboboxFindWhatTextChanged);
  connect(m_pComboBoxLookIn, &QComboBox::currentIndexChanged, this, &CFindReplaceDialog::OnComboboxLookInTextChanged);
  connect(m_pCheckBoxMatchWholeWord, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxMatchWholeWordStateChanged);
  connect(m_pCheckBoxMatchCase, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxMatchCaseStateChanged);
  connect(m_pCheckBoxSearchAsmCode, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxSearchAsmCodeStateChanged);
  connect(m_pCheckBoxUseRegexp, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxUseRegexpStateChanged);
  connect(m_pCheckBoxShowFilePaths, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged);
  connect(m_pButtonFindNext, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindNextClicked);
  connect(m_pButtonFindPrev, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindPrevClicked);
  connect(m_pButtonFindAll, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindAllClicked);
  connect(m_pButtonClose, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonCloseClicked);
  // A match found by Find reaches the editor through this connection, as path, position and
  // length.
  connect(this, &CFindReplaceDialog::MatchFound, CSourceWindow::GetInstance(), &CSourceWindow::SelectTextIn);
  // The expanders are plain labels without a clicked signal, so eventFilter watches for the mouse
  // press.
  m_pButtonFindOptions->installEventFilter(this);
  m_pButtonResultOptions->installEventFilter(this);
  m_pComboBoxFindWhat->installEventFilter(this);
  // In an editable combo box the keys go to the inner line edit, and a filter sees just the events
  // of the object it is installed on.
  m_pComboBoxFindWhat->lineEdit()->installEventFilter(this);
  // Lets the dialog follow when the main window moves; see eventFilter.
  if (QWidget* pMain = GUI_GetMainWindow()) pMain->installEventFilter(this);
}

// Brings the expander icons and the frames in line with the two visibility flags. Code that
// changes a flag has to call this afterwards.
void CFindReplaceDialog::UpdateSectionToggles() {
  m_pButtonFindOptions->setPixmap(ExpanderPixmap(m_FindOptionsVisible));
  m_pButtonResultOptions->setPixmap(ExpanderPixmap(m_ResultOptionsVisible));
  m_pFrameFindOptions->setVisible(m_FindOptionsVisible);
  m_pFrameResultOptions->setVisible(m_ResultOptionsVisible);
  // The dialog is as high as its open sections need once the layout has taken the change.
  m_pSizeUpdateTimer->start();
}

// ---------------------------------------------------------------------------------------
// Settings

void CFindReplaceDialog::LoadSettings() {
  const QStringList& g = FindDialogSettingsGroup();
  QStringList aHistory = GetSettingValue(g, QStringLiteral("SearchHistory")).toStringList();
  // Keeps the first of equal entries. New searches are inserted at the top, so the more recent
  // place in the list survives.
  aHistory.removeDuplicates();
  // The first item added to an empty combo box becomes current, and the connected slot then writes
  // it to m_sFindText. The saved find text must therefore be read after this line, or the newest
  // history entry would replace it.
  m_pComboBoxFindWhat->addItems(aHistory);
  m_pComboBoxFindWhat->setMinimumWidth(50);
  m_FindOptionsVisible = GetSettingValue(g, QStringLiteral("FindOptionsVisible"), false).toBool();
  m_ResultOptionsVisible = GetSettingValue(g, QStringLiteral("ResultOptionsVisible"), false).toBool();
  m_MatchWholeWord = GetSettingValue(g, QStringLiteral("MatchWholeWordChecked"), false).toBool();
  m_SearchInlineAsm = GetSettingValue(g, QStringLiteral("SearchInlineAsmCode"), false).toBool();
  m_MatchCase = GetSettingValue(g, QStringLiteral("MatchCaseChecked"), false).toBool();
  m_UseRegexp = GetSettingValue(g, QStringLiteral("UseRegexpChecked"), false).toBool();
  m_ShowFilePaths = GetSettingValue(g, QStringLiteral("ShowFilePaths"), true).toBool();
  m_sFindText = GetSettingValue(g, QStringLiteral("FindWhatText"), QString()).toString();
  m_AnchorOffset = GetSettingValue(g, QStringLiteral("AnchorOffset"), QPointF(0, 0)).toPointF();
  // m_Anchor indexes the five anchor points without a further check, so a stored value out of
  // range is forced into it: 7 becomes 4.
  m_Anchor = std::clamp(GetSettingValue(g, QStringLiteral("Anchor"), 0).toInt(), 0, 4);
  // The look-in list has three entries, 0 to 2.
  m_LookIn = std::clamp(GetSettingValue(g, QStringLiteral("LookInText"), 0).toInt(), 0, 2);
}

// Writes the same keys that LoadSettings reads. The history comes from the combo box in display
// order, which holds the loaded entries as well as those added since.
void CFindReplaceDialog::SaveSettings() {
  const QStringList& g = FindDialogSettingsGroup();
  QStringList aHistory;
  for (int i = 0; i < m_pComboBoxFindWhat->count(); ++i) aHistory << m_pComboBoxFindWhat->itemText(i);
  SetSettingValue(g, QStringLiteral("SearchHistory"), aHistory);
  SetSettingValue(g, QStringLiteral("FindOptionsVisible"), m_FindOptionsVisible);
  SetSettingValue(g, QStringLiteral("ResultOptionsVisible"), m_ResultOptionsVisible);
  SetSettingValue(g, QStringLiteral("MatchWholeWordChecked"), m_MatchWholeWord);
  SetSettingValue(g, QStringLiteral("SearchInlineAsmCode"), m_SearchInlineAsm);
  SetSettingValue(g, QStringLiteral("MatchCaseChecked"), m_MatchCase);
  SetSettingValue(g, QStringLiteral("UseRegexpChecked"), m_UseRegexp);
  SetSettingValue(g, QStringLiteral("ShowFilePaths"), m_ShowFilePaths);
  SetSettingValue(g, QStringLiteral("FindWhatText"), m_sFindText);
  SetSettingValue(g, QStringLiteral("AnchorOffset"), m_AnchorOffset);
  SetSettingValue(g, QStringLiteral("Anchor"), m_Anchor);
  SetSettingValue(g, QStringLiteral("LookInText"), m_LookIn);
}

QStringList CFindReplaceDialog::GetHistory() const {
  QStringList aItems;
  for (int i = 0; i < m_pComboBoxFindWhat->count(); ++i) aItems << m_pComboBoxFindWhat->itemText(i);
  return aItems;
}

// Copies the option members to the widgets. A widget that changes fires its slot, which writes the
// same value back to the member, so the round trip does no harm.
void CFindReplaceDialog::ApplyOptionsToWidgets() {
  m_pCheckBoxMatchCase->setChecked(m_MatchCase);
  m_pCheckBoxMatchWholeWord->setChecked(m_MatchWholeWord);
  m_pCheckBoxSearchAsmCode->setChecked(m_SearchInlineAsm);
  m_pCheckBoxUseRegexp->setChecked(m_UseRegexp);
  m_pCheckBoxShowFilePaths->setChecked(m_ShowFilePaths);
  const QString sText = m_sFindText;  // the edit's signal writes the find text back
  m_pComboBoxFindWhat->lineEdit()->setText(sText);
  m_sFindText = sText;
  m_pComboBoxLookIn->setCurrentIndex(m_LookIn);
}

// Sets member and list together. A number outside 0 to 2 is moved to the nearest valid scope.
void CFindReplaceDialog::SetLookIn(int LookIn) {
  m_LookIn = std::clamp(LookIn, 0, 2);
  m_pComboBoxLookIn->setCurrentIndex(m_LookIn);
}

// Selecting the whole text lets the user type a new search over the old one at once.
void CFindReplaceDialog::FocusFindWhat() {
  m_pComboBoxFindWhat->lineEdit()->setFocus();
  m_pComboBoxFindWhat->lineEdit()->selectAll();
}

// ---------------------------------------------------------------------------------------
// Searching

QRegularExpression CFindReplaceDialog::CreateRegExp() const {
  // Minimal keeps its default of false, so wildcards match as much as they can: "a*b" takes all of
  // "a1b2b". The whole-word option has no effect when wildcards are on.
  FIND_PATTERN_OPTIONS Options;
  Options.UseWildcards = m_UseRegexp;
  Options.WholeWord = m_MatchWholeWord;
  Options.MatchCase = m_MatchCase;
  return FIND_CreatePattern(m_sFindText, Options);
}

// Returns a reference to the list of the current scope, with the current document as the fallback.
// The lists are set from outside and not refreshed here, and a change of m_LookIn means another
// list, so call this again after one.
const QStringList& CFindReplaceDialog::GetScopePaths() const {
  switch (m_LookIn) {
    case FIND_LOOK_IN_OPEN_DOCUMENTS:
      return m_aOpenDocumentPaths;
    case FIND_LOOK_IN_PROJECT:
      return m_aProjectPaths;
    default:
      return m_aCurrentDocumentPaths;
  }
}

// Looks for one match from Pos on, where x is the column and y the row. On success Pos becomes the
// start of the match and its length is returned; on 0 Pos is unchanged. Forward, a match starting
// exactly at the column counts; backward, it has to start before the column. Matches are searched
// row by row, so none can span two rows.
int CFindReplaceDialog::FindInDocument(const QRegularExpression& Rx, const QString& sPath, QPoint& Pos, bool Backward,
                                       bool WithAsm) {
  const QStringList aRows = CSourceWindow::GetInstance()->GetDocTextLines(sPath, WithAsm);
  if (aRows.isEmpty() || sPath.isEmpty()) return 0;
  // A row beyond the end, for example after the document became shorter, is moved to the last row.
  int Row = std::clamp(Pos.y(), 0, static_cast<int>(aRows.size()) - 1);
  int Col = Pos.x();
  while (Row >= 0 && Row < aRows.size()) {
    const QString& sRow = aRows.at(Row);
    if (!Backward) {
      // A column of -1, which a backward search uses for "whole row", must not be passed on as an
      // offset, because Qt counts negative offsets from the end of the text.
      const QRegularExpressionMatch m = Rx.match(sRow, std::max(0, Col));
      if (m.hasMatch() && Col <= sRow.size()) {
        Pos = QPoint(static_cast<int>(m.capturedStart()), Row);
        return static_cast<int>(m.capturedLength());
      }
      // The start column applies to the first row alone; the following rows are searched from
      // their beginning.
      ++Row;
      Col = 0;
    } else {
      // The last match that starts before the column (-1: the whole row).
      int Best = -1;
      int BestLen = 0;
      for (qsizetype From = 0; From <= sRow.size();) {
        // Expressions match from left to right, so the row is scanned from its start and the last
        // hit before the column is kept. For "ab" in "ab ab ab" with column 6, the hits at 0 and 3
        // are taken, the one at 6 ends the loop, and 3 is the result.
        const QRegularExpressionMatch m = Rx.match(sRow, From);
        if (!m.hasMatch()) break;
        if (Col >= 0 && m.capturedStart() >= Col) break;
        Best = static_cast<int>(m.capturedStart());
        BestLen = static_cast<int>(m.capturedLength());
        // Going on one character after the start, not after the end, also finds overlapping
        // matches: "aa" in "aaa" starts at 0 and at 1.
        From = m.capturedStart() + 1;
      }
      if (Best >= 0) {
        Pos = QPoint(Best, Row);
        return BestLen;
      }
      // Moves to the row above with column -1, so that whole row is searched. Above row 0 the
      // outer loop ends.
      --Row;
      Col = -1;
    }
  }
  return 0;
}

// Steps to the next document of the scope and puts the search position at the end where the search
// direction begins. After the last document it wraps to the first, and an index of -1 leads to
// document 0. An empty scope changes nothing.
void CFindReplaceDialog::SelectNextDocument() {
  const QStringList& aPaths = GetScopePaths();
  if (aPaths.isEmpty()) return;
  m_DocumentIndex = (m_DocumentIndex + 1) % static_cast<int>(aPaths.size());
  if (!m_Backward) {
    m_SearchPos = QPoint(0, 0);
  } else {
    const int Rows = static_cast<int>(
        CSourceWindow::GetInstance()->GetDocTextLines(aPaths.at(m_DocumentIndex), m_SearchInlineAsm).size());
    // Column -1 on the last row makes the backward search take in that whole row. The maximum
    // keeps the row at 0 for a document without rows.
    m_SearchPos = QPoint(-1, std::max(0, Rows - 1));
  }
}

// Searches from the current document and position through the scope and returns the length of the
// first match, or 0. On success m_DocumentIndex and m_SearchPos describe the match, which is what
// Find passes on.
int CFindReplaceDialog::FindInScope(const QRegularExpression& Rx) {
  const QStringList& aPaths = GetScopePaths();
  const int n = static_cast<int>(aPaths.size());
  if (n == 0) return 0;
  // The index may be unset or belong to a longer list of another scope. Going through -1 selects
  // document 0 and also replaces the search position.
  if (m_DocumentIndex < 0 || m_DocumentIndex >= n) {
    m_DocumentIndex = -1;
    SelectNextDocument();
  }
  // Makes one pass more than there are documents. The first pass covers just the part of the
  // current document beyond the position, so the extra one comes back to it from its edge. With a
  // single document, this is how a match on the other side of the position is found.
  for (int Try = 0; Try <= n; ++Try) {
    const int Len = FindInDocument(Rx, aPaths.at(m_DocumentIndex), m_SearchPos, m_Backward, m_SearchInlineAsm);
    if (Len > 0) return Len;
    SelectNextDocument();
  }
  return 0;
}

// Searches for one match from a given document and position. An empty sText repeats the last
// search text, and nothing happens when there is none. A path outside the scope leaves the
// document index as it was.
void CFindReplaceDialog::Find(const QString& sText, const QString& sPath, QPoint Position) {
  if (!sText.isEmpty()) m_sFindText = sText;
  if (m_sFindText.isEmpty()) return;
  const int Index = static_cast<int>(GetScopePaths().indexOf(sPath));
  if (Index >= 0) m_DocumentIndex = Index;
  m_SearchPos = Position;
  const int Len = FindInScope(CreateRegExp());
  if (Len > 0) {
    // The index is valid here, because FindInScope returns a length above 0 just for a document it
    // has searched.
    emit MatchFound(GetScopePaths().at(m_DocumentIndex), m_SearchPos, Len);
  } else {
    CStatusBar::GetInstance()->SetStatusMessage(QString::fromLatin1(MSG_Format(MSG_NO_OCCURRENCE, nullptr, 0))
                                                    .arg(m_sFindText));
  }
  // The text is remembered whether or not it was found.
  AddToHistory(m_sFindText);
}

// Puts a search text at the top of the list, unless it is empty or m_aHistory already has it.
void CFindReplaceDialog::AddToHistory(const QString& sText) {
  if (sText.isEmpty() || m_aHistory.contains(sText)) return;
  m_aHistory << sText;
  // Inserting at the top can change the current index, which fires the text slot. The guard stops
  // that slot from overwriting m_sFindText, the very string that Find and FindAll pass in as
  // sText.
  m_HistoryGuard = true;
  m_pComboBoxFindWhat->insertItem(0, sText);
  m_HistoryGuard = false;
}

// Reports the matches of each row to the results window and returns their number. A row with two
// matches yields two results.
int CFindReplaceDialog::FindInLines(const QRegularExpression& Rx, const QString& sPath, const QStringList& aRows,
                                    const QList<int>& aRowLines) {
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  int Count = 0;
  for (int Row = 0; Row < aRows.size(); ++Row) {
    const QString& sRow = aRows.at(Row);
    for (qsizetype From = 0; From <= sRow.size();) {
      const QRegularExpressionMatch m = Rx.match(sRow, From);
      if (!m.hasMatch()) break;
      // Rows and document lines differ when extra rows are shown, so the line comes from
      // aRowLines. A row without an entry there counts as line Row + 1, rows being counted from 0
      // and lines from 1.
      pResults->AddResult(sPath, QPoint(static_cast<int>(m.capturedStart()), Row),
                          static_cast<int>(m.capturedLength()), sRow, aRowLines.value(Row, Row + 1));
      ++Count;
      // Starting one past the match's start counts overlaps, so "aa" in "aaaa" gives three
      // results, and it also gets the loop past an empty match.
      From = m.capturedStart() + 1;
    }
  }
  return Count;
}

// Lists the matches of the given documents and returns their number. Without inline assembly it
// tries the document's text in one piece first, which avoids building rows for documents without a
// match. The row search at the end of the loop handles what that shorter way cannot.
int CFindReplaceDialog::FindInDocuments(const QRegularExpression& Rx, const QStringList& aPaths) {
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  CSourceEditor* pEditor = pSource->GetEditor();
  const int TabWidth = static_cast<int>(SYSVAR_GetValue(&SysVarTable[PREF_TAB_SPACING]));
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  int Count = 0;
  QList<int> aRowLines;
  QList<FIND_RESULT> aFound;
  for (const QString& sPath : aPaths) {
    if (sPath.isEmpty()) continue;
    // Without inline assembly the rows are the text's lines with tabs expanded, so the
    // expanded text shows at once whether the document has a match.
    if (!m_SearchInlineAsm) {
      QString sText = pSource->GetDocText(sPath, false);
      // Match columns have to fit the displayed rows, so tabs are expanded before the search and
      // not after it.
      if (sText.contains(QLatin1Char('\t'))) sText = TEXT_ExpandTabs(sText, TabWidth);
      if (!Rx.match(sText).hasMatch()) continue;
      // No expanded line: one row per line, and the matches are found in the text itself.
      const U32 FileNo = pSource->GetFileNo(sPath);
      // The last line has no line end of its own, so a text with two line ends has three lines.
      const int Lines = static_cast<int>(sText.count(QLatin1Char('\n'))) + 1;
      bool HasInstRows = false;
      // Lines are numbered from 1. The first expanded line ends the loop, since a single one is
      // enough to make row numbers differ from line numbers.
      for (int Line = 1; Line <= Lines && !HasInstRows; ++Line) {
        HasInstRows = pEditor->IsLineExpanded(CSrcLoc{FileNo, static_cast<U32>(Line), 0, 0});
      }
      // FindInText gives up when a match crosses a line end, and the document then goes to the row
      // search below. Results go to the window only after it succeeded, so a partial list is not
      // shown and no match is listed twice.
      if (!HasInstRows && FindInText(Rx, sPath, sText, &aFound)) {
        for (const FIND_RESULT& r : std::as_const(aFound)) {
          pResults->AddResult(r.sFilePath, r.Pos, r.MatchLen, r.sRowText, r.DocLine);
        }
        Count += static_cast<int>(aFound.size());
        continue;
      }
    }
    const QStringList aRows = pSource->GetDocTextLines(sPath, m_SearchInlineAsm, &aRowLines);
    Count += FindInLines(Rx, sPath, aRows, aRowLines);
  }
  return Count;
}

bool CFindReplaceDialog::FindInText(const QRegularExpression& Rx, const QString& sPath, const QString& sText,
                                    QList<FIND_RESULT>* paFound) {
  paFound->clear();
  int Line = 0;
  qsizetype LineStart = 0;
  qsizetype LineEnd = sText.indexOf(QLatin1Char('\n'));
  // A text or last line without a line end runs to the end of the text.
  if (LineEnd < 0) LineEnd = sText.size();
  for (qsizetype From = 0; From <= sText.size();) {
    const QRegularExpressionMatch m = Rx.match(sText, From);
    if (!m.hasMatch()) break;
    const qsizetype Start = m.capturedStart();
    // Match starts come in rising order, so the line bounds just move forward and the text is not
    // scanned from the top for each match. The loop steps over lines without a match.
    while (Start > LineEnd) {
      ++Line;
      LineStart = LineEnd + 1;
      LineEnd = sText.indexOf(QLatin1Char('\n'), LineStart);
      if (LineEnd < 0) LineEnd = sText.size();
    }
    if (m.capturedEnd() > LineEnd) return false;  // across a line end: rows decide
    FIND_RESULT r;
    r.sFilePath = sPath;
    r.sRowText = sText.mid(LineStart, LineEnd - LineStart);
    r.Pos = QPoint(static_cast<int>(Start - LineStart), Line);
    r.MatchLen = static_cast<int>(m.capturedLength());
    r.DocLine = Line + 1;
    paFound->append(r);
    From = Start + 1;
  }
  return true;
}

// The scope name is taken from the list entry at m_LookIn, so the summary uses the same words as
// the dialog.
QString CFindReplaceDialog::GetSummaryText() const {
  QString s = QStringLiteral("Find all '") + m_sFindText + QLatin1Char('\'');
  if (m_MatchCase) s += QStringLiteral(", Match Case");
  if (m_MatchWholeWord) s += QStringLiteral(", Whole Word");
  if (m_SearchInlineAsm) s += QStringLiteral(", Include Inline Assembly Code");
  if (m_UseRegexp) s += QStringLiteral(", Use Regexp");
  if (m_ShowFilePaths) s += QStringLiteral(", Show filepaths");
  return s + QStringLiteral(", ") + m_pComboBoxLookIn->itemText(m_LookIn);
}

// Runs the search over the whole scope and fills the results window with a summary line, the
// results and the total. An empty find text returns before Clear, so earlier results stay.
void CFindReplaceDialog::FindAll() {
  if (m_sFindText.isEmpty()) return;
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  pResults->SetShowFilePaths(m_ShowFilePaths);
  pResults->Clear();
  // The trip through the local 8-bit encoding replaces characters which that encoding lacks; where
  // it is UTF-8, normal text comes out unchanged.
  pResults->AppendLine(QString::fromLocal8Bit(GetSummaryText().toLocal8Bit()));
  // The results window may have no dock, in which case there is nothing to bring to the front.
  if (CDockWindow* pDock = pResults->GetDock()) {
    pDock->show();
    pDock->raise();
  }
  pResults->setFocus();
  // Puts the step-by-step search back to the start of the scope; SelectNextDocument turns -1 into
  // document 0. The listing below goes through the paths itself and does not use this position.
  m_DocumentIndex = -1;
  m_SearchPos = QPoint(0, 0);
  ApplyOptionsToWidgets();
  SelectNextDocument();
  const int Count = FindInDocuments(CreateRegExp(), GetScopePaths());
  // Flushing comes before the total is appended, so that the total stands below the results.
  pResults->FlushResults();
  pResults->AppendLine(QStringLiteral("Matching Lines: ") + QString::number(Count));
  AddToHistory(m_sFindText);
}

// ---------------------------------------------------------------------------------------
// Placement

void CFindReplaceDialog::SaveAnchor() {
  // Stores the dialog's place as the nearest pair of like points on both windows, plus the
  // distance as a fraction of the main window's size. The width and height are divisors below, so
  // a main window without an area is left out.
  QWidget* pMain = parentWidget();
  if (pMain == nullptr || pMain->width() <= 0 || pMain->height() <= 0) return;
  const QRect MainRect = pMain->rect();
  // The dialog's frame, title bar included, is converted to the main window's coordinates, so both
  // sets of points can be subtracted.
  const QRect Frame(pMain->mapFromGlobal(frameGeometry().topLeft()), frameGeometry().size());
  const std::array<QPoint, 5> aMain = AnchorPoints(MainRect);
  const std::array<QPoint, 5> aOwn = AnchorPoints(Frame);
  int Best = 0;
  for (int i = 1; i < 5; ++i) {
    // In a main window of 1000 x 800, a frame of 322 x 417 at (600, 100) has its top-right corner
    // 78 + 100 = 178 from the window's, less than any other pair, so the anchor is 1. On equal
    // distances the lower index stays.
    if ((aOwn[i] - aMain[i]).manhattanLength() < (aOwn[Best] - aMain[Best]).manhattanLength()) Best = i;
  }
  m_Anchor = Best;
  const QPoint d = aOwn[Best] - aMain[Best];
  // For that example the offset is (-78 / 1000, 100 / 800), or (-0.078, 0.125).
  m_AnchorOffset = QPointF(double(d.x()) / pMain->width(), double(d.y()) / pMain->height());
}

// Reverses SaveAnchor for the main window's present size and returns the frame's top-left corner
// on the screen. With anchor 1, offset (-0.078, 0.125) and a window of 2000 x 800, x is 1999 - 156
// - 321 = 1522 and y is 100, so the dialog stays near the right edge.
QPoint CFindReplaceDialog::GetAnchoredPos() const {
  QWidget* pMain = parentWidget();
  if (pMain == nullptr) return pos();
  const std::array<QPoint, 5> aMain = AnchorPoints(pMain->rect());
  const QRect Frame(QPoint(0, 0), frameGeometry().size());
  const std::array<QPoint, 5> aOwn = AnchorPoints(Frame);
  const QPointF p = QPointF(aMain[m_Anchor]) +
                    QPointF(m_AnchorOffset.x() * pMain->width(), m_AnchorOffset.y() * pMain->height()) -
                    QPointF(aOwn[m_Anchor]);
  return pMain->mapToGlobal(p.toPoint());
}

void CFindReplaceDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  if (QWidget* pMain = parentWidget()) {
    // Anchor 0 with a zero offset is also the default of the settings, so it is taken as "no place
    // saved" and the dialog is centred on the main window.
    if (!m_AnchorOffset.isNull() || m_Anchor != 0) {
      move(GetAnchoredPos());
    } else {
      move(pMain->mapToGlobal(pMain->rect().center()) - QPoint(width() / 2, height() / 2));
    }
  }
  FocusFindWhat();
  m_pComboBoxFindWhat->setMinimumWidth(40);
  m_pSizeUpdateTimer->start();
}

void CFindReplaceDialog::moveEvent(QMoveEvent* pEvent) {
  CDialog::moveEvent(pEvent);
  // Moves in the first second after the recorded time of showing can come from the placement
  // itself and are not stored as the user's choice.
  if (isVisible() && QDateTime::currentMSecsSinceEpoch() - m_LastShown > 1000) SaveAnchor();
}

// Handles the expander clicks, the Return key and moves of the main window. Returning true ends
// the event here; the rest goes on to the base class.
bool CFindReplaceDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
  const QEvent::Type Type = pEvent->type();
  if ((pWatched == m_pButtonFindOptions || pWatched == m_pButtonResultOptions) && Type == QEvent::MouseButtonPress) {
    if (pWatched == m_pButtonFindOptions) {
      OnButtonFindOptionsClicked();
    } else {
      OnButtonResultOptionsClicked();
    }
    return true;
  }
  if ((pWatched == m_pComboBoxFindWhat || pWatched == m_pComboBoxFindWhat->lineEdit() ||
       pWatched == m_pButtonFindOptions || pWatched == m_pButtonResultOptions) &&
      Type == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent*>(pEvent)->key();
    // Both the main and the keypad key start the search. Consuming the event keeps the same key
    // press from reaching the combo box as well.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      FindAllAndClose();
      return true;
    }
  }
  // The dialog keeps its anchored place while the main window is moved.
  if (pWatched == parentWidget() && Type == QEvent::Move && isVisible()) {
    const QPoint p = GetAnchoredPos();
    QWidget* pMain = parentWidget();
    const QRect MainRect(pMain->mapToGlobal(QPoint(0, 0)), pMain->size());
    // A dialog anchored fully outside the main window, for example beside it, stays where it is.
    if (QRect(p, size()).intersects(MainRect)) move(p);
  }
  return CDialog::eventFilter(pWatched, pEvent);
}

// ---------------------------------------------------------------------------------------
// Widget reactions

void CFindReplaceDialog::OnComboboxFindWhatTextChanged() {
  // During an insert by AddToHistory the text change does not come from the user and is ignored.
  if (!m_HistoryGuard) m_sFindText = m_pComboBoxFindWhat->currentText();
}

void CFindReplaceDialog::OnComboboxFindWhatReturnPressed() { FindAllAndClose(); }

void CFindReplaceDialog::OnComboboxLookInTextChanged() { m_LookIn = m_pComboBoxLookIn->currentIndex(); }

void CFindReplaceDialog::OnCheckboxMatchWholeWordStateChanged() {
  m_MatchWholeWord = m_pCheckBoxMatchWholeWord->isChecked();
}

void CFindReplaceDialog::OnCheckboxMatchCaseStateChanged() { m_MatchCase = m_pCheckBoxMatchCase->isChecked(); }

void CFindReplaceDialog::OnCheckboxSearchAsmCodeStateChanged() {
  m_SearchInlineAsm = m_pCheckBoxSearchAsmCode->isChecked();
}

void CFindReplaceDialog::OnCheckboxUseRegexpStateChanged() { m_UseRegexp = m_pCheckBoxUseRegexp->isChecked(); }

void CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged() {
  m_ShowFilePaths = m_pCheckBoxShowFilePaths->isChecked();
}

void CFindReplaceDialog::OnButtonFindOptionsClicked() {
  m_FindOptionsVisible = !m_FindOptionsVisible;
  UpdateSectionToggles();
}

void CFindReplaceDialog::OnButtonResultOptionsClicked() {
  m_ResultOptionsVisible = !m_ResultOptionsVisible;
  UpdateSectionToggles();
}

// Next and Prev go through the action registry instead of calling Find here, so the buttons run
// the same commands as any other trigger of these ids.
void CFindReplaceDialog::OnButtonFindNextClicked() { ACTION_PerformWithArgs(ID_SRC_FIND_NEXT, {}); }

void CFindReplaceDialog::OnButtonFindPrevClicked() { ACTION_PerformWithArgs(ID_SRC_FIND_PREV, {}); }

void CFindReplaceDialog::OnButtonFindAllClicked() { FindAllAndClose(); }

// The busy cursor is set on a stack that Qt keeps, so each set needs its restore. The place is
// saved explicitly because moveEvent skips moves made soon after showing.
void CFindReplaceDialog::FindAllAndClose() {
  QApplication::setOverrideCursor(Qt::BusyCursor);
  FindAll();
  QApplication::restoreOverrideCursor();
  SaveAnchor();
  close();
}

void CFindReplaceDialog::OnButtonCloseClicked() {
  SaveAnchor();
  close();
}

// Fits the dialog's height to its open sections and keeps its width.
void CFindReplaceDialog::OnSizeUpdateTimerTimeout() {
  // A section shown or hidden reaches the dialog's layout through requests that each
  // nested layout posts to the next, one turn of the event loop apart, and on a busy
  // machine the timer can run in between: the dialog's layout takes the page's new size
  // here, so that the height fits the open sections.
  m_pTabWidget->updateGeometry();
  layout()->activate();
  // The height of 10 is less than the layout allows, so Qt raises it to the layout's minimum, the
  // smallest height that fits. This makes the dialog shrink as well as grow.
  resize(width(), 10);
  setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------
// The Find.TextInFiles command's body

void FINDDLG_RunFindInFiles(const QString& sFindWhat, const QStringList& aProjectPaths) {
  // Hands the dialog the current paths before anything else, since it keeps its own copies of the
  // scope lists. With a text the search runs at once and the dialog is not shown by this call;
  // without one the dialog opens with the last text selected.
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  pDialog->SetOpenDocumentPaths(pSource->GetFilePaths());
  QStringList aProject = aProjectPaths;
  // A path listed twice would be searched twice and its matches counted twice.
  aProject.removeDuplicates();
  pDialog->SetProjectPaths(aProject);
  pDialog->SetCurrentDocumentPath(pSource->GetActiveFile().sFilePath);
  pDialog->SetLookIn(FIND_LOOK_IN_PROJECT);
  if (!sFindWhat.isEmpty()) pDialog->SetFindText(sFindWhat);
  // Must follow the setters above, so that the widgets show the new text and FocusFindWhat selects
  // it.
  pDialog->ApplyOptionsToWidgets();
  pDialog->FocusFindWhat();
  if (!sFindWhat.isEmpty()) {
    pDialog->FindAll();
  } else {
    // Recorded before show, so that moveEvent already sees the new time when showing moves the
    // dialog.
    pDialog->SetLastShownTime(QDateTime::currentMSecsSinceEpoch());
    pDialog->show();
  }
}

#include "moc_FindReplaceDialog.cpp"
