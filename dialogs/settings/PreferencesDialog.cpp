/*
 * Shows the preferences as a tree of pages beside a stack of editors, both generated from one
 * static table. A page's index in that table is its ID, its position in the stack and the value
 * stored as the most recent page, so these must stay aligned. The constructor copies the table
 * into records, builds the widgets, hands each page its lists and connects the signals. Selecting
 * a tree item then leads through GetPageID to the stacked page and the title bar. The stored page
 * is read in the constructor, selected when the dialog is shown, and written back by the
 * destructor.
 */
#include "dialogs/settings/PreferencesDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "dialogs/settings/SysVarsEditor.h"
#include "gui/ColorFontBox.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

// The group names are the tree's heading texts and also what GetPageID compares with, so the
// displayed text and the lookup must change together.
const char* const kGroupGeneral = "General";
const char* const kGroupAppearance = "Appearance";
const QStringList kSettingsGroup{QStringLiteral("AppData"), QStringLiteral("PreferencesDialog")};
const char* const kRecentPageKey = "RecentPageID";

// One row of the page table. The two group rows have a null icon and empty lists; the icons of
// their headings are given in FillTree.
struct PAGE_DESC {
  const char* sTitle;
  const char* sIcon;
  QList<I32> aSysVars;
  QList<I32> aColorRoles;
  QList<I32> aFontRoles;
};

// The pages in the order of the stacked widget; a page's ID is its index.
const QList<PAGE_DESC>& PageDescs() {
  // Built on the first call and kept for the rest of the program, so references into it stay
  // valid. Inserting a row shifts every later ID, and with it the ID ranges, the tree orders and
  // the meaning of a stored page number.
  static const QList<PAGE_DESC> s_aPages = {
      {kGroupGeneral, nullptr, {}, {}, {}},
      {"Application",
       "application-frame.png",
       {PREF_START_WITH_MOST_RECENT_PROJ, PREF_SHOW_PROJECT_WARNINGS_DIALOG, PREF_SHOW_PROGBAR_WHILE_RUNNING,
        PREF_DIALOG_SHOW_DNSA, PREF_RESET_DIALOG_DNSA, PREF_SHOW_TOOLTIPS, PREF_HEX_BLOCK_SEPARATOR,
        PREF_DEC_BLOCK_SEPARATOR, PREF_BIN_BLOCK_SEPARATOR},
       {},
       {}},
      {"Callgraph Window", "window-call-graph.png", {PREF_CG_GROUP_BY_ROOT_FUNCS}, {}, {}},
      {"Callstack Window",
       "window-call-stack.png",
       {PREF_CALLSTACK_LAYOUT, PREF_CALLSTACK_DEPTH_LIMIT, PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES,
        PREF_CALLSTACK_PARAM_TYPES},
       {},
       {}},
      {"Console Window", "window-console.png", {PREF_SHOW_TIMESTAMPS_CONSOLE}, {}, {}},
      {"Data Graph Window", "window-symbol-trace.png", {PREF_DATA_GRAPH_DATA_LIMIT}, {}, {}},
      {"Disassembly Window",
       "window-disassembly.png",
       {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_BP_BAR_ASM, PREF_SHOW_EXEC_COUNTERS_ASM,
        PREF_SHOW_ENCODINGS_ASM},
       {},
       {}},
      {"Functions Window", "window-functions.png", {PREF_PREFIX_FUNC_CLASS_NAMES}, {}, {}},
      {"Instruction Trace Window",
       "window-instruction-trace.png",
       {PREF_SHOW_ENCODINGS_ITRACE, PREF_TIMESTAMP_FORMAT},
       {},
       {}},
      {"Power Graph Window", "window-power-graph.png", {PREF_MAX_POWER_SAMPLES}, {}, {}},
      {"Source Viewer",
       "window-source-files.png",
       {PREF_SHOW_BP_BAR_SRC, PREF_SHOW_EXP_IDNICATORS, PREF_SHOW_EXEC_COUNTERS_SRC, PREF_SHOW_ENCODINGS_SRC,
        PREF_LOCK_HEADER_BAR, PREF_INDENT_INLINE_ASSEMBLY, PREF_RESTRICT_SRC_EDIT, PREF_LINE_NUMBER_FREQ,
        PREF_TAB_SPACING},
       {},
       {}},
      {"Table Windows",
       "layout-header-3.png",
       {PREF_SHOW_CHAR_TEXT, PREF_SHOW_SHORT_TEXT, PREF_SHOW_INT_TEXT, PREF_SHOW_CHAR_PTR_TEXT,
        PREF_SHOW_SHORT_PTR_TEXT, PREF_SHOW_INT_PTR_TEXT, PREF_FILTER_BARS_DISABLED, PREF_MAX_SYMBOL_MEMBERS,
        PREF_HIDE_MEMBER_FUNCS, PREF_RESIZE_COL_ON_EXPAND, PREF_RESIZE_COL_ON_COLLAPSE},
       {},
       {}},
      {"Terminal Window",
       "terminal.png",
       {PREF_TERMINAL_NO_CONTROL_CHARS, PREF_TERMINAL_CLEAR_ON_RESET, PREF_TERMINAL_DATA_LIMIT,
        PREF_TERMINAL_ZERO_TERM_INPUT, PREF_TERMINAL_ECHO_INPUT, PREF_TERMINAL_EOL_FORMAT},
       {},
       {}},
      {"Timeline Window", "window-timeline.png", {PREF_TIMESTAMP_FORMAT, PREF_TIMELINE_TOOLTIPS}, {}, {}},
      {kGroupAppearance, nullptr, {}, {}, {}},
      {"Application",
       "application-frame.png",
       {},
       {COLOR_SELECTION_HIGHLIGHT, COLOR_SELECTION_HIGHLIGHT_TEXT, COLOR_PC_BACKTRACE, COLOR_LOGGING_ERROR,
        COLOR_LOGGING_WARNING, COLOR_LOGGING_SCRIPT, COLOR_LOGGING_INFO, COLOR_LOGGING_TRILO,
        COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_EXEC_PROFILE_BAD_INSTR},
       {FONT_APP, FONT_APP_MONO}},
      {"Disassembly Window",
       "window-disassembly.png",
       {},
       {COLOR_SYNTAX_IMMEDIATE, COLOR_SYNTAX_LABEL, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_REGISTER, COLOR_ASM_BACKG,
        COLOR_ASM_LABEL_BACKG},
       {FONT_ASM_CODE, FONT_EXEC_CNT_ASM}},
      {"Source Viewer",
       "window-source-files.png",
       {},
       {COLOR_SELECTION_SRC_VIEWER, COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE, COLOR_PC_ACTIVE,
        COLOR_PC_INACTIVE, COLOR_SYNTAX_KEYWORD, COLOR_SYNTAX_DIRECTIVE, COLOR_SYNTAX_STRING, COLOR_SYNTAX_COMMENT,
        COLOR_SYNTAX_TEXT},
       {FONT_SRC_CODE, FONT_LINE_NUMBERS, FONT_EXEC_CNT_SRC}},
      {"Table Windows",
       "layout-header-3.png",
       {},
       {COLOR_CHANGE_LEVEL_1_BG, COLOR_CHANGE_LEVEL_2_BG, COLOR_CHANGE_LEVEL_3_BG, COLOR_CHANGE_LEVEL_1_FG,
        COLOR_CHANGE_LEVEL_2_FG, COLOR_CHANGE_LEVEL_3_FG, COLOR_TABLE_GRID_LINES, COLOR_PROGRESS_BAR_PROGRESS,
        COLOR_PROGRESS_BAR_REMAINING, COLOR_TABLE_FILTER_MATCH},
       {FONT_ITEM_NAME, FONT_ITEM_VALUE}},
  };
  return s_aPages;
}

// The tree's order of the pages under each group ("Callstack" before "Callgraph").
const QList<int> kGeneralTreeOrder = {1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// IDs 0 and 14 are the groups themselves and appear in neither list. A new page must be entered in
// one of these lists to be reachable from the tree.
const QList<int> kAppearanceTreeOrder = {15, 16, 17, 18};

// The ranges decide which kind of widget a page gets and which group it is looked up in. They are
// written out as numbers, so they have to follow the table by hand.
bool IsGeneralPage(int PageID) { return PageID >= 1 && PageID <= 13; }
bool IsAppearancePage(int PageID) { return PageID >= 15 && PageID <= 18; }

QIcon PageIcon(const char* sFile) { return GUI_GetIcon(QString::fromLatin1(sFile)); }

// Constructing the layout with a parent installs it on that widget, so pParent must not have a
// layout yet.
QVBoxLayout* NewColumn(QWidget* pParent, int Spacing, const QMargins& Margins) {
  auto* pLayout = new QVBoxLayout(pParent);
  pLayout->setSpacing(Spacing);
  pLayout->setContentsMargins(Margins);
  return pLayout;
}

// The editor is created empty. SetupPages later finds it by its type and gives it the page's list
// of variables.
QWidget* NewGeneralPage() {
  auto* pPage = new QWidget();
  NewColumn(pPage, 7, QMargins(3, 0, 3, 3))->addWidget(new CSysVarsEditor(pPage));
  return pPage;
}

// Both boxes are created empty as well and are filled by SetupPages with the font and color roles
// of the page.
QWidget* NewAppearancePage() {
  auto* pPage = new QWidget();
  auto* pFrame = new QFrame(pPage);
  pFrame->setObjectName(QStringLiteral("frameAppearance"));
  NewColumn(pPage, 0, QMargins())->addWidget(pFrame);
  QVBoxLayout* pColumn = NewColumn(pFrame, 7, QMargins(8, 11, 4, 11));
  auto* pFonts = new CFontBox(pFrame);
  pFonts->setFlat(true);
  pFonts->setTitle(QStringLiteral("Fonts"));
  auto* pColors = new CColorBox(pFrame);
  pColors->setFlat(true);
  pColors->setTitle(QStringLiteral("Colors"));
  pColumn->addWidget(pFonts);
  pColumn->addWidget(pColors);
  // The expanding spacer takes up the leftover height, so the two boxes stay at the top of the
  // page.
  pColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  return pPage;
}

}  // namespace

// The order is binding: SetupPages reads the records made by InitPages, and the signals and
// expandAll need the tree it builds. RestoreRecentPage merely remembers an ID; the selection
// follows in showEvent.
CPreferencesDialog::CPreferencesDialog(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  InitPages();
  SetupPages();
  ConnectSignals();
  m_pTree->expandAll();
  RestoreRecentPage();
}

// The stack can still be asked for its index here, because QWidget deletes the child widgets
// later, in its own destructor.
CPreferencesDialog::~CPreferencesDialog() { SaveRecentPage(); }

// Copies the table into the dialog's own records and makes the index i the PageID. The list is
// cleared first, so a second call would not double the pages.
void CPreferencesDialog::InitPages() {
  m_aPages.clear();
  const QList<PAGE_DESC>& Descs = PageDescs();
  for (int i = 0; i < Descs.size(); ++i) {
    m_aPages.append({QString::fromLatin1(Descs[i].sTitle), i, Descs[i].aSysVars, Descs[i].aColorRoles,
                     Descs[i].aFontRoles});
  }
}

void CPreferencesDialog::SetupPages() {
  BuildForm();
  GUI_SetupTableView(this);
  ACTION_LinkWidgetActions(this);
  // The tree has no frame of its own, so the surrounding frame takes over the tree's base color
  // and the two look like one surface.
  QPalette Palette = m_pTreeFrame->palette();
  Palette.setColor(QPalette::All, QPalette::Window, m_pTree->palette().color(QPalette::Base));
  m_pTreeFrame->setPalette(Palette);
  // Record i goes with stacked page i, whatever the widgets on the page are called.
  for (int i = 0; i < m_pStack->count() && i < m_aPages.size(); ++i) {
    const PREFERENCE_PAGE& Page = m_aPages[i];
    QWidget* pPage = m_pStack->widget(i);
    for (CSysVarsEditor* pEditor : pPage->findChildren<CSysVarsEditor*>()) {
      // Of the descriptive columns just the preference text stays visible beside the value, which
      // stretches over the remaining width.
      pEditor->setColumnHidden(CSysVarsEditor::COL_NAME, true);
      pEditor->setColumnHidden(CSysVarsEditor::COL_DESCRIPTION, true);
      pEditor->setColumnHidden(CSysVarsEditor::COL_PREFERENCE, false);
      pEditor->horizontalHeader()->setSectionResizeMode(CSysVarsEditor::COL_VALUE, QHeaderView::Stretch);
      pEditor->horizontalHeader()->setVisible(false);
      pEditor->SetSysVarList(Page.aSysVars);
    }
    for (CFontBox* pBox : pPage->findChildren<CFontBox*>()) {
      pBox->FillFontRoles(Page.aFontRoles);
    }
    for (CColorBox* pBox : pPage->findChildren<CColorBox*>()) {
      pBox->FillColorRoles(Page.aColorRoles);
    }
  }
  // Focus given to the dialog itself is passed on to the button box; showEvent moves it to the
  // tree explicitly.
  setFocusProxy(m_pButtonBox);
}

// Puts the tree side and the page side into a splitter above the Close button. FillTree and the
// tab order come last because they need widgets created by the two Build functions.
void CPreferencesDialog::BuildForm() {
  setObjectName(QStringLiteral("PreferencesDialog"));
  setWindowTitle(QStringLiteral("Preferences"));
  setWindowModality(Qt::ApplicationModal);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/user--pencil.png")));
  // A starting size only, since showEvent computes the final one from the font.
  resize(749, 427);
  QVBoxLayout* pLayout = NewColumn(this, 7, QMargins(9, 10, 9, 7));
  m_pSplitter = new QSplitter(Qt::Horizontal, this);
  m_pSplitter->setObjectName(QStringLiteral("splitter"));
  m_pSplitter->addWidget(BuildTreeSide());
  m_pSplitter->addWidget(BuildPageSide());
  pLayout->addWidget(m_pSplitter);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pLayout->addWidget(m_pButtonBox);
  FillTree();
  m_pStack->setCurrentIndex(PREF_PAGE_TIMELINE);
  // The frame that NewAppearancePage creates is the page's one direct QFrame child, so findChild
  // needs no name. The index must denote an appearance page, as a group page holds no frame.
  QWidget* pFirstAppearance = m_pStack->widget(PREF_PAGE_APPEARANCE_APPLICATION)->findChild<QFrame*>();
  setTabOrder(pFirstAppearance, m_pButtonBox);
  // Continues the chain begun above, so Tab leads from the appearance frame to the button box and
  // on to the tree.
  setTabOrder(m_pButtonBox, m_pTree);
}

// The frame is created without a parent; the splitter takes ownership when BuildForm adds it.
QWidget* CPreferencesDialog::BuildTreeSide() {
  m_pTreeFrame = new QFrame();
  m_pTreeFrame->setObjectName(QStringLiteral("frameTree"));
  m_pTreeFrame->setFrameShape(QFrame::StyledPanel);
  m_pTreeFrame->setFrameShadow(QFrame::Sunken);
  // Needed for the palette color set in SetupPages to be painted over the whole frame.
  m_pTreeFrame->setAutoFillBackground(true);
  m_pTree = new QTreeWidget(m_pTreeFrame);
  m_pTree->setObjectName(QStringLiteral("treeWidget"));
  m_pTree->setMinimumWidth(210);
  m_pTree->setFrameShape(QFrame::NoFrame);
  m_pTree->setIconSize(QSize(24, 24));
  m_pTree->setTextElideMode(Qt::ElideRight);
  m_pTree->setHeaderLabel(QStringLiteral("Preferences"));
  m_pTree->header()->setVisible(false);
  NewColumn(m_pTreeFrame, 0, QMargins())->addWidget(m_pTree);
  return m_pTreeFrame;
}

// Builds the title bar and below it the stack, which gets the stretch and so all spare height. The
// splitter becomes the owner of the returned panel.
QWidget* CPreferencesDialog::BuildPageSide() {
  auto* pPanel = new QFrame();
  pPanel->setObjectName(QStringLiteral("framePages"));
  pPanel->setFrameShape(QFrame::Panel);
  pPanel->setFrameShadow(QFrame::Sunken);
  QVBoxLayout* pColumn = NewColumn(pPanel, 0, QMargins());

  auto* pTitleBar = new QFrame(pPanel);
  pTitleBar->setObjectName(QStringLiteral("frameTitle"));
  pTitleBar->setAutoFillBackground(true);
  auto* pTitleRow = new QHBoxLayout(pTitleBar);
  pTitleRow->setSpacing(7);
  pTitleRow->setContentsMargins(25, 15, 11, 18);
  m_pTitlePixmap = new QLabel(pTitleBar);
  m_pTitlePixmap->setObjectName(QStringLiteral("labelTitlePixmap"));
  m_pTitlePixmap->setPixmap(GUI_GetIcon(QStringLiteral("gear.png")).pixmap(16, 16));
  // This text and the one of the second title label are placeholders until UpdateTitle runs for a
  // selected page.
  m_pTitle1 = new QLabel(QString::fromLatin1(kGroupGeneral), pTitleBar);
  m_pTitle1->setObjectName(QStringLiteral("labelTitle1"));
  m_pTitleSeparator = new QLabel(QStringLiteral("->"), pTitleBar);
  m_pTitleSeparator->setObjectName(QStringLiteral("labelTitleSeparator"));
  m_pTitleSeparator->setFont(QFont(QStringLiteral("Courier")));
  m_pTitle2 = new QLabel(QStringLiteral("Source Viewer"), pTitleBar);
  m_pTitle2->setObjectName(QStringLiteral("labelTitle2"));
  pTitleRow->addWidget(m_pTitlePixmap);
  pTitleRow->addWidget(m_pTitle1);
  pTitleRow->addWidget(m_pTitleSeparator);
  pTitleRow->addWidget(m_pTitle2);
  pTitleRow->addStretch(1);
  pColumn->addWidget(pTitleBar);

  m_pStack = new QStackedWidget(pPanel);
  m_pStack->setObjectName(QStringLiteral("stackedWidget"));
  m_pStack->setFrameShape(QFrame::NoFrame);
  // Pages are added in ascending ID order, which is what makes the stack index equal to the page
  // ID. IDs outside both ranges, such as 0 and 14, get a plain empty widget to keep the numbering
  // intact.
  for (int i = 0; i < PREF_PAGE_COUNT; ++i) {
    QWidget* pPage = IsGeneralPage(i) ? NewGeneralPage() : IsAppearancePage(i) ? NewAppearancePage() : new QWidget();
    pPage->setObjectName(QStringLiteral("page%1").arg(i));
    m_pStack->addWidget(pPage);
  }
  pColumn->addWidget(m_pStack, 1);
  return pPanel;
}

// Adds the two headings as top-level items and the pages as their children. No ID is stored in an
// item; GetPageID works it out again from the texts, so item texts must equal the table's titles.
void CPreferencesDialog::FillTree() {
  const auto AddGroup = [this](const char* sTitle, const char* sIcon, const QList<int>& aOrder) {
    auto* pGroup = new QTreeWidgetItem(m_pTree, {QString::fromLatin1(sTitle)});
    pGroup->setIcon(0, PageIcon(sIcon));
    for (const int PageID : aOrder) {
      auto* pItem = new QTreeWidgetItem(pGroup, {QString::fromLatin1(PageDescs()[PageID].sTitle)});
      pItem->setIcon(0, PageIcon(PageDescs()[PageID].sIcon));
    }
  };
  AddGroup(kGroupGeneral, "gear.png", kGeneralTreeOrder);
  AddGroup(kGroupAppearance, "eye.png", kAppearanceTreeOrder);
}

void CPreferencesDialog::ConnectSignals() {
  // The dialog filters its own events, which is how eventFilter gets to see the font change.
  installEventFilter(this);
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CPreferencesDialog::OnButtonCloseClicked);
  // Close has the reject role in a QDialogButtonBox, so this is the signal the button triggers.
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CPreferencesDialog::OnButtonCloseClicked);
  connect(m_pTree, &QTreeWidget::currentItemChanged, this, &CPreferencesDialog::OnCurrentTreeItemChanged);
}

// A stored value of -1 (all bits set, also what a missing value reads as) means the
// first page.
void CPreferencesDialog::RestoreRecentPage() {
  // The unsigned conversion turns -1 into 0xFFFFFFFF, which the test below looks for. Other values
  // are kept unchecked; FindPageItem sorts out numbers that are no page.
  m_RecentPageID = GetSettingValue(kSettingsGroup, QLatin1String(kRecentPageKey), -1).toUInt();
  if (m_RecentPageID == 0xFFFFFFFFu) {
    m_RecentPageID = PREF_PAGE_GENERAL_APPLICATION;
  }
}

// Stores the index of the stacked page, which is the page ID that RestoreRecentPage reads back.
void CPreferencesDialog::SaveRecentPage() {
  SetSettingValue(kSettingsGroup, QLatin1String(kRecentPageKey), m_pStack->currentIndex());
}

// Finds the tree item by asking GetPageID for each item in turn. The answer is null for group IDs
// and for numbers outside the table.
QTreeWidgetItem* CPreferencesDialog::FindPageItem(I32 PageID) const {
  // Has to come before the search: headings answer -1 in GetPageID, so looking for -1 would
  // otherwise return the "General" heading.
  if (!IsGeneralPage(PageID) && !IsAppearancePage(PageID)) {
    return nullptr;
  }
  for (QTreeWidgetItemIterator It(m_pTree); *It != nullptr; ++It) {
    if (GetPageID(*It) == PageID) {
      return *It;
    }
  }
  return nullptr;
}

// Identifies a page by group and title together, because titles repeat. "Application" under
// "Appearance" passes over page 1, which lies in the other range, and matches page 15. Null and
// top-level items give -1.
I32 CPreferencesDialog::GetPageID(const QTreeWidgetItem* pItem) const {
  const QTreeWidgetItem* pParent = pItem != nullptr ? pItem->parent() : nullptr;
  if (pParent == nullptr) {
    return -1;
  }
  const QString sGroup = pParent->text(0);
  const QString sTitle = pItem->text(0);
  for (const PREFERENCE_PAGE& Page : m_aPages) {
    const bool IsInGroup = sGroup == QLatin1String(kGroupGeneral)      ? IsGeneralPage(Page.PageID)
                           : sGroup == QLatin1String(kGroupAppearance) ? IsAppearancePage(Page.PageID)
                                                                        : false;
    if (IsInGroup && Page.sTitle == sTitle) {
      return Page.PageID;
    }
  }
  return -1;
}

QStringList CPreferencesDialog::GetTitleTexts() const {
  return {m_pTitle1->text(), m_pTitleSeparator->text(), m_pTitle2->text()};
}

void CPreferencesDialog::OnCurrentTreeItemChanged(QTreeWidgetItem* pItem, QTreeWidgetItem* pPrevious) {
  Q_UNUSED(pPrevious);
  // The tree reports a null item when nothing is current any more; the page on display is then
  // kept.
  if (pItem == nullptr) {
    return;
  }
  const I32 PageID = GetPageID(pItem);
  // Selecting a heading gives -1, so the page and title shown before stay in place.
  if (PageID >= 0) {
    m_pStack->setCurrentIndex(PageID);
    UpdateTitle(pItem);
  }
}

// Expects an item below a heading: the parent's text becomes the first part of the title and the
// item's own text the second, as in General -> Console Window.
void CPreferencesDialog::UpdateTitle(QTreeWidgetItem* pItem) {
  m_pTitle1->setText(pItem->parent() != nullptr ? pItem->parent()->text(0) : QString());
  m_pTitle2->setText(pItem->text(0));
  m_pTitleSeparator->show();
  m_pTitlePixmap->setPixmap(pItem->icon(0).pixmap(16, 16));
  m_pTitlePixmap->hide();
}

// QDialog answers the close event by rejecting, which also ends a running exec().
void CPreferencesDialog::OnButtonCloseClicked() { close(); }

// Setting the application font rebuilds every widget's metrics; the dialog closes
// rather than show its pages half laid out in the old font.
bool CPreferencesDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The event is passed on to the base class afterwards even when it closes the dialog, so other
  // handling of it still takes place.
  if (pWatched == this && pEvent->type() == QEvent::ApplicationFontChange) {
    close();
  }
  return CDialog::eventFilter(pWatched, pEvent);
}

// Measures the widest page title in the application font. The twelve added zeros reserve room
// beside the text that grows with the font, and showEvent derives both splitter widths from the
// result.
int CPreferencesDialog::GetTitleWidth() const {
  int Width = 0;
  for (const PREFERENCE_PAGE& Page : m_aPages) {
    Width = qMax(Width, GUI_GetTextWidth(FONT_APP, Page.sTitle + QStringLiteral("000000000000")));
  }
  return Width;
}

// Selects the remembered page and fits the dialog to the current font before it appears, which is
// why the base class is called last.
void CPreferencesDialog::showEvent(QShowEvent* pEvent) {
  if (QTreeWidgetItem* pItem = FindPageItem(static_cast<I32>(m_RecentPageID))) {
    // Making the item current emits currentItemChanged, and that slot switches the stack and the
    // title; no page is set directly here.
    m_pTree->setCurrentItem(pItem);
  }
  m_pTree->setFocus();
  const int TitleWidth = GetTitleWidth();
  const int PageWidth = static_cast<int>(TitleWidth * 2.2);
  // A title width of 200 gives a page width of 440 and a dialog width of 740. With a line height
  // of 16 the dialog is 450 high.
  resize(TitleWidth + PageWidth + 100, 20 * GUI_GetLineHeight(FONT_APP) + 130);
  // Set after the resize so that the splitter divides its new width. The two numbers match the
  // widths used in the sum above.
  m_pSplitter->setSizes({TitleWidth, PageWidth});
  // Centering relies on the size set above, so it has to stay behind the resize.
  GUI_CenterOnParent(this);
  CDialog::showEvent(pEvent);
}

// Blocks until the dialog is closed. The dialog lives on the stack, so its destructor stores the
// page last shown before this function returns.
void PREFS_ShowDialog(QWidget* pParent, int PageID) {
  CPreferencesDialog Dialog(pParent);
  if (QTreeWidgetItem* pItem = Dialog.FindPageItem(PageID)) {
    Dialog.GetTree()->setCurrentItem(pItem);
  }
  Dialog.exec();
}

#include "moc_PreferencesDialog.cpp"
