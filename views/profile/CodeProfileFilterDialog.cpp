/*
 * Builds the filter dialog in code and switches it between a pattern form and a read-only view of
 * the filters. The constructor creates the widgets first and then gives each tree its own model.
 * SetMode picks page, texts and buttons from kModeTexts and has to run before the dialog is shown,
 * because the stack starts on page 0 whatever m_Mode says. The other setters fill the widgets,
 * showEvent sizes and places the window by mode, and GetFilterResult reads the form back after the
 * dialog has closed.
 */
#include "views/profile/CodeProfileFilterDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/Theme.h"
#include "views/profile/CodeProfileModel.h"

namespace {

// What differs between the modes. Page is an index into m_pStack. A null sGroupTitle marks the
// mode without a pattern form; sLoad and sCoverage are not read then.
struct FILTER_MODE_TEXTS {
  const char* sTitle;
  const char* sIcon;
  int Page;
  const char* sGroupTitle;
  const char* sLoad;
  const char* sCoverage;
};

// Indexed by CP_FILTER_DIALOG_MODES, so the rows must keep the order include, exclude, show.
const FILTER_MODE_TEXTS kModeTexts[] = {
    {"Include Items", "funnel--plus.png", 1, "Include items matching:", "Include in Load", "Include in Code Coverage"},
    {"Exclude Items", "funnel--minus.png", 1, "Exclude items matching:", "Exclude from Load", "Exclude from Code Coverage"},
    {"Code Profile Filters", "funnel--eye.png", 0, nullptr, nullptr, nullptr},
};

// A root with the one row "No filters set".
CP_ITEM MakeNoFiltersItem() {
  CP_ITEM Root;
  Root.Type = CPI_ROOT;
  auto pRow = std::make_unique<CP_ITEM>();
  // An item of this kind is valid without children, whereas a line item would need some.
  pRow->Type = CPI_UNACCOUNTED;
  pRow->Name = QStringLiteral("No filters set");
  Root.Children.push_back(std::move(pRow));
  Root.UpdateChildLinks();
  return Root;
}

bool HasGrandChildren(const CP_ITEM& Item) {
  for (const auto& pChild : Item.Children) {
    if (pChild->HasValidChildren()) return true;
  }
  return false;
}

// Uniform promises the view that all rows have the same height, so that it need not measure each
// one; it must be false where heights can differ.
QTreeView* FilterTree(QWidget* pParent, const char* sName, bool Uniform) {
  auto* p = new QTreeView(pParent);
  p->setObjectName(QLatin1String(sName));
  p->setIndentation(20);
  p->setUniformRowHeights(Uniform);
  p->setHeaderHidden(true);
  return p;
}

QFrame* LabelledFrame(QWidget* pParent, const char* sName, const char* sLabelName, const char* sText, QWidget* pBody) {
  auto* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QLatin1String(sName));
  auto* pLayout = new QVBoxLayout(pFrame);
  pLayout->setContentsMargins(0, 0, 0, 0);
  auto* pLabel = new QLabel(QString::fromLatin1(sText), pFrame);
  pLabel->setObjectName(QLatin1String(sLabelName));
  pLayout->addWidget(pLabel);
  // The body may come without a parent, as the history and both trees do: the frame adopts it and
  // deletes it with itself.
  pBody->setParent(pFrame);
  pLayout->addWidget(pBody);
  return pFrame;
}

}  // namespace

CCodeProfileFilterDialog::CCodeProfileFilterDialog(QWidget* pParent) : CDialog(pParent) {
  // Comes first because the loop below needs both trees to exist.
  SetupForm();
  GUI_SetupTableView(this);
  m_pCovModel = new CCodeProfileDataModel(nullptr);
  m_pLoadModel = new CCodeProfileDataModel(nullptr);
  for (auto [pTree, pModel] : {std::pair{m_pCovTree, m_pCovModel}, std::pair{m_pLoadTree, m_pLoadModel}}) {
    // setModel does not take ownership, so it is the dialog as parent that deletes the model. The
    // delegate is tied to its tree for the same reason.
    pModel->setParent(this);
    pTree->setModel(pModel);
    pTree->setItemDelegate(new QItemDelegate(pTree));
    pTree->header()->hide();
    pTree->setSortingEnabled(false);
    pTree->setFrameShape(QFrame::StyledPanel);
    pTree->setFrameShadow(QFrame::Sunken);
    // Only column 0 stays visible, and as the last section it is stretched over the full width.
    for (int Column = 1; Column < pModel->columnCount(); ++Column) {
      pTree->setColumnHidden(Column, true);
    }
    pTree->header()->setStretchLastSection(true);
  }
}

CCodeProfileFilterDialog::~CCodeProfileFilterDialog() = default;

void CCodeProfileFilterDialog::SetupForm() {
  setObjectName(QStringLiteral("CodeProfileFilterDialog"));
  resize(320, 361);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/document--pencil.png")));
  setWindowTitle(QStringLiteral("Exclude"));
  auto* pMain = new QVBoxLayout(this);
  pMain->setObjectName(QStringLiteral("verticalLayout_3"));
  pMain->setContentsMargins(9, 3, 9, 7);
  m_pStack = new QStackedWidget(this);
  m_pStack->setObjectName(QStringLiteral("stackedWidget"));

  auto* pShow = new QWidget();
  pShow->setObjectName(QStringLiteral("pageShowFilters"));
  auto* pShowLayout = new QVBoxLayout(pShow);
  pShowLayout->setObjectName(QStringLiteral("verticalLayout_8"));
  pShowLayout->setContentsMargins(2, 2, 2, 0);
  auto* pSplitter = new QSplitter(Qt::Vertical, pShow);
  pSplitter->setObjectName(QStringLiteral("splitter"));
  m_pHistory = new QPlainTextEdit();
  m_pHistory->setObjectName(QStringLiteral("textEditFilterHistory"));
  m_pHistory->setReadOnly(true);
  m_pHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pCovTree = FilterTree(nullptr, "treeViewCovFilters", true);
  m_pLoadTree = FilterTree(nullptr, "treeViewLoadFilters", false);
  pSplitter->addWidget(LabelledFrame(pSplitter, "frameFilterHistory", "label", "Command History", m_pHistory));
  pSplitter->addWidget(LabelledFrame(pSplitter, "frameExcludedFromCov", "label_2", "Excluded From Code Coverage", m_pCovTree));
  pSplitter->addWidget(LabelledFrame(pSplitter, "frameExcludedFromLoad", "label_3", "Excluded From Load", m_pLoadTree));
  pShowLayout->addWidget(pSplitter);
  // The order of the pages matters: this one becomes index 0 and the pattern form below index 1,
  // the numbers that kModeTexts uses.
  m_pStack->addWidget(pShow);

  auto* pSet = new QWidget();
  pSet->setObjectName(QStringLiteral("pageSetFilters"));
  auto* pSetLayout = new QVBoxLayout(pSet);
  pSetLayout->setObjectName(QStringLiteral("verticalLayout_7"));
  pSetLayout->setContentsMargins(2, 0, 2, 0);
  m_pGroupFilter = new QGroupBox(QStringLiteral("Exclude functions matching:"), pSet);
  m_pGroupFilter->setObjectName(QStringLiteral("groupBoxFilter"));
  auto* pGroupLayout = new QVBoxLayout(m_pGroupFilter);
  m_pEditFilter = new QLineEdit(m_pGroupFilter);
  m_pEditFilter->setObjectName(QStringLiteral("editBoxFilter"));
  auto* pOptions = new QFrame(m_pGroupFilter);
  pOptions->setObjectName(QStringLiteral("frameOptions"));
  pOptions->setFrameShape(QFrame::NoFrame);
  auto* pOptionsLayout = new QVBoxLayout(pOptions);
  pOptionsLayout->setContentsMargins(0, 0, 0, 0);
  m_pCheckLoad = new QCheckBox(QStringLiteral("Exclude from Load"), pOptions);
  m_pCheckLoad->setObjectName(QStringLiteral("checkBoxLoad"));
  // Both boxes start checked, so a user who only types a pattern filters both statistics.
  m_pCheckLoad->setChecked(true);
  m_pCheckCoverage = new QCheckBox(QStringLiteral("Exclude from Code Coverage"), pOptions);
  m_pCheckCoverage->setObjectName(QStringLiteral("checkBoxCoverage"));
  m_pCheckCoverage->setChecked(true);
  pOptionsLayout->addWidget(m_pCheckLoad);
  pOptionsLayout->addWidget(m_pCheckCoverage);
  pGroupLayout->addWidget(m_pEditFilter);
  pGroupLayout->addWidget(pOptions);
  pSetLayout->addWidget(m_pGroupFilter);
  pSetLayout->addStretch();
  m_pStack->addWidget(pSet);
  pMain->addWidget(m_pStack);

  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  // Connected to the box and not to single buttons, so the connections hold when SetMode replaces
  // the buttons.
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CCodeProfileFilterDialog::accept);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CCodeProfileFilterDialog::reject);
  pMain->addWidget(m_pButtonBox);
}

void CCodeProfileFilterDialog::SetMode(int Mode) {
  // Keeps the table index in range; an unknown mode leaves the dialog as it was.
  if (Mode < CPFD_INCLUDE || Mode > CPFD_SHOW) {
    return;
  }
  m_Mode = Mode;
  const FILTER_MODE_TEXTS& t = kModeTexts[Mode];
  setWindowTitle(QString::fromLatin1(t.sTitle));
  setWindowIcon(GUI_GetIcon(QString::fromLatin1(t.sIcon)));
  m_pStack->setCurrentIndex(t.Page);
  if (t.sGroupTitle) {
    m_pGroupFilter->setTitle(QString::fromLatin1(t.sGroupTitle));
    m_pCheckLoad->setText(QString::fromLatin1(t.sLoad));
    m_pCheckCoverage->setText(QString::fromLatin1(t.sCoverage));
    m_pButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  } else {
    // Close has the reject role, so it ends the dialog through rejected() like Cancel does.
    m_pButtonBox->setStandardButtons(QDialogButtonBox::Close);
  }
}

void CCodeProfileFilterDialog::SetFilterText(const QString& sText) { m_pEditFilter->setText(sText); }

// The text and the flags are filled in after Cancel as well, so a caller has to look at Accepted
// before using them. Include is false both when excluding and when only showing filters.
CP_FILTER_RESULT CCodeProfileFilterDialog::GetFilterResult() const {
  CP_FILTER_RESULT r;
  r.Text = m_pEditFilter->text();
  r.Coverage = m_pCheckCoverage->isChecked();
  r.Load = m_pCheckLoad->isChecked();
  r.Include = m_Mode == CPFD_INCLUDE;
  r.Accepted = result() == QDialog::Accepted;
  return r;
}

void CCodeProfileFilterDialog::SetHistory(const QStringList& History) {
  // appendPlainText adds to what is there, so the old history has to go first.
  m_pHistory->clear();
  m_pHistory->appendPlainText(History.isEmpty() ? QStringLiteral("No filter commands executed")
                                                : History.join(QLatin1Char('\n')));
}

void CCodeProfileFilterDialog::SetLoadExcludedItems(const CP_ITEM& Item) { SetExcludedItems(m_pLoadTree, m_pLoadModel, Item); }

void CCodeProfileFilterDialog::SetCoverageExcludedItems(const CP_ITEM& Item) {
  SetExcludedItems(m_pCovTree, m_pCovModel, Item);
}

void CCodeProfileFilterDialog::SetExcludedItems(QTreeView* pTree, CCodeProfileDataModel* pModel, const CP_ITEM& Item) {
  // An empty root would leave the tree blank; a single row says instead that there are no filters.
  if (Item.Children.empty()) {
    pModel->SetRootItem(MakeNoFiltersItem());
    pTree->setIndentation(0);
    return;
  }
  pModel->SetRootItem(Item);
  // The indentation is the room for the expand arrows. A list of items with nothing below them
  // needs none and gets 0; as soon as one of them has valid children it is 15 pixels.
  pTree->setIndentation(HasGrandChildren(Item) ? 15 : 0);
}

void CCodeProfileFilterDialog::accept() { CDialog::accept(); }

void CCodeProfileFilterDialog::showEvent(QShowEvent* e) {
  CDialog::showEvent(e);
  if (m_Mode == CPFD_SHOW) {
    resize(65 * GUI_GetTextWidth(FONT_APP, QStringLiteral("0")), 40 * GUI_GetLineHeight(FONT_APP));
  } else {
    resize(minimumSizeHint());
  }
  // Placed only after the resize, so that the position is worked out from the final size.
  GUI_PlaceBesideWidget(this, GUI_GetMainWindow());
  if (m_Mode == CPFD_SHOW) {
    m_pButtonBox->setFocus();
  } else {
    // With a preset pattern selected, typing replaces it as a whole.
    m_pEditFilter->selectAll();
  }
}

void CCodeProfileFilterDialog::contextMenuEvent(QContextMenuEvent* e) {
  for (QTreeView* pTree : {m_pCovTree, m_pLoadTree}) {
    // The event's position is global and has to be mapped into each tree. On the pattern page both
    // trees are invisible, so no menu opens there.
    if (pTree->isVisible() && pTree->rect().contains(pTree->mapFromGlobal(e->globalPos()))) {
      OnContextMenuRequested(pTree);
      return;
    }
  }
}

void CCodeProfileFilterDialog::OnContextMenuRequested(QTreeView* pTree) {
  CPopupMenu Menu(QCursor::pos());
  // Both slots serve both trees; this flag travels in the action's data and tells them which one
  // was clicked.
  const bool IsCoverage = pTree == m_pCovTree;
  Menu.addAction(QStringLiteral("E&xpand All"), this, &CCodeProfileFilterDialog::ExpandAll)->setData(IsCoverage);
  Menu.addAction(QStringLiteral("C&ollapse All"), this, &CCodeProfileFilterDialog::CollapseAll)->setData(IsCoverage);
  MENU_SetCheckIcons(&Menu);
  MENU_Exec(&Menu, QCursor::pos());
}

void CCodeProfileFilterDialog::ExpandAll() {
  // A direct call has no QAction as its sender and then does nothing.
  if (auto* pAction = qobject_cast<QAction*>(sender())) {
    (pAction->data().toBool() ? m_pCovTree : m_pLoadTree)->expandAll();
  }
}

void CCodeProfileFilterDialog::CollapseAll() {
  if (auto* pAction = qobject_cast<QAction*>(sender())) {
    (pAction->data().toBool() ? m_pCovTree : m_pLoadTree)->collapseAll();
  }
}
