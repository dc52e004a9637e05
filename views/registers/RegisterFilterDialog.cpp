// The register group filter dialog.
#include "views/registers/RegisterFilterDialog.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSpacerItem>

#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/TableModel.h"
#include "views/registers/RegisterProxyModel.h"
#include "views/registers/RegistersDataModel.h"

namespace {

// List entries store the codes of KindCode (or 1 for a separator) under the same role number that
// gives the RIT_ kind on a model index, so a value read from an entry must not be compared with
// the RIT_ constants.
constexpr int ROLE_KIND_CODE = REG_ROLE_KIND;
constexpr int ROLE_NAME = ITEM_ROLE_FULL_NAME;

// The entry kind of an item kind: 2 CPU group, 3 peripherals item, 4
// peripheral group, 5 peripheral, 0 none (1 is a separator).
int KindCode(int Kind) {
  switch (Kind) {
    case RIT_CPU_GROUP: return 2;
    case RIT_PERIPH_ROOT: return 3;
    case RIT_PERIPH_GROUP: return 4;
    case RIT_PERIPHERAL: return 5;
    default: return 0;
  }
}

// The invalid index, which stands for the model's root, gives 0, as does a kind without an entry
// such as RIT_CPU_ROOT. IsWalkedInto accepts 0 so that the walks pass through both to the groups
// below them.
int KindCodeOf(const QModelIndex& Index) {
  return Index.isValid() ? KindCode(Index.data(REG_ROLE_KIND).toInt()) : 0;
}

// Whether the entries below an item of the kind code can hold entries.
bool IsWalkedInto(int Code) { return Code == 0 || Code == 3 || Code == 4; }

}  // namespace

CRegisterFilterDialog::CRegisterFilterDialog(QWidget* pParent, Qt::WindowFlags Flags) : QDialog(pParent, Flags) {
  setObjectName(QStringLiteral("RegisterFilterDialog"));
  setWindowTitle(QStringLiteral("Display Registers"));
  resize(314, 364);
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  auto* pLabel = new QLabel(QStringLiteral("Select registers to display:"), this);
  pLabel->setObjectName(QStringLiteral("label"));
  pGrid->addWidget(pLabel, 0, 0);
  m_pList = new QListWidget(this);
  m_pList->setObjectName(QStringLiteral("listWidget"));
  m_pList->setSelectionMode(QAbstractItemView::NoSelection);
  m_pList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pList->setWrapping(true);
  m_pList->setResizeMode(QListView::Adjust);
  // A starting cell size; LoadFromProxy replaces it with one measured from the texts.
  m_pList->setGridSize(QSize(70, 15));
  pGrid->addWidget(m_pList, 1, 0, 1, 2);
  pGrid->addItem(new QSpacerItem(20, 6), 2, 0, 1, 2);
  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  pButtons->setObjectName(QStringLiteral("buttonBox"));
  pGrid->addWidget(pButtons, 3, 1);
  connect(pButtons, &QDialogButtonBox::accepted, this, &CRegisterFilterDialog::accept);
  connect(pButtons, &QDialogButtonBox::rejected, this, &CRegisterFilterDialog::reject);
  ACTION_LinkWidgetActions(this);
  // itemChanged is also emitted when code sets a check state, so code that changes entries sets
  // m_IsSuppressed first to keep OnItemChanged from running again.
  connect(m_pList, &QListWidget::itemChanged, this, &CRegisterFilterDialog::OnItemChanged);
}

CRegisterFilterDialog::~CRegisterFilterDialog() = default;

// The entries are built from the source model, not from the proxy: an item that the filter hides
// now still needs an entry so that it can be checked again.
const QAbstractItemModel* CRegisterFilterDialog::Model() const {
  return m_pProxy ? m_pProxy->sourceModel() : nullptr;
}

// Null for an item without an entry. The keys are plain, not persistent, model indexes, so lookups
// hold only while the source model keeps the structure it had in LoadFromProxy.
QListWidgetItem* CRegisterFilterDialog::EntryOf(const QModelIndex& Index) const {
  const auto it = m_RowMap.constFind(Index);
  return it == m_RowMap.constEnd() ? nullptr : m_pList->item(it.value());
}

// The line takes up a list row, so m_Row must advance with it or the rows in m_RowMap would no
// longer match the list. It gets no map entry, and without flags it is passed over wherever
// checkable entries are set.
void CRegisterFilterDialog::AddSeparator() {
  auto* pEntry = new QListWidgetItem(m_pList);
  pEntry->setFlags(Qt::NoItemFlags);
  pEntry->setData(ROLE_KIND_CODE, 1);
  auto* pLine = new QFrame(m_pList);
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  m_pList->setItemWidget(pEntry, pLine);
  ++m_Row;
}

// Adds the item's entry, then those below it, in tree order. Below the peripherals item, a group
// puts a line before itself, and a lone peripheral that directly follows a group gets one too.
// Children "group A, peripheral B" thus give: line, A, A's peripherals, line, B.
void CRegisterFilterDialog::AddEntries(const QModelIndex& Index) {
  const QAbstractItemModel* pModel = Model();
  const int Code = KindCodeOf(Index);
  if (Code == 4) {
    AddSeparator();
  }
  if (Code != 0) {
    auto* pEntry = new QListWidgetItem(Index.data(Qt::DisplayRole).toString(), m_pList);
    pEntry->setData(ROLE_NAME, Index.data(ITEM_ROLE_FULL_NAME));
    pEntry->setData(ROLE_KIND_CODE, Code);
    pEntry->setIcon(Index.data(Qt::DecorationRole).value<QIcon>());
    pEntry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    pEntry->setCheckState(Qt::Checked);
    // Constructing an entry with the list as parent appends it, so m_Row is the row it has just
    // taken.
    m_RowMap.insert(Index, m_Row++);
  }
  if (!IsWalkedInto(Code)) {
    return;
  }
  const int n = pModel->rowCount(Index);
  for (int r = 0; r < n; ++r) {
    const QModelIndex Child = pModel->index(r, 0, Index);
    if (Code == 3) {
      const int ChildCode = KindCodeOf(Child);
      if (m_PrevKind == 4 && ChildCode == 5) {
        AddSeparator();
      }
      // Set before the recursion and only for direct children of the peripherals item, so the
      // peripherals inside a group do not overwrite it.
      m_PrevKind = ChildCode;
    }
    AddEntries(Child);
  }
}

// Rebuilds the list with everything checked, unchecks what the proxy's list names, then derives
// the states of the entries above. Signals stay suppressed throughout, since each change would
// otherwise spread through OnItemChanged while the map is incomplete.
void CRegisterFilterDialog::LoadFromProxy(CRegisterProxyModel* pProxy) {
  m_pProxy = pProxy;
  m_IsSuppressed = true;
  m_Row = 0;
  m_PrevKind = -1;
  m_RowMap.clear();
  m_pList->clear();
  if (!Model()) {
    m_IsSuppressed = false;
    return;
  }
  AddEntries(QModelIndex());
  const QFontMetrics Metrics(m_pList->font());
  QSize Widest(0, 0);
  for (int r = 0; r < m_pList->count(); ++r) {
    const QRect Box = Metrics.boundingRect(m_pList->item(r)->text());
    Widest = Widest.expandedTo(Box.size());
  }
  // One cell size serves all entries: a widest text of 100 pixels and a tallest of 14 give cells
  // of 156 by 18.
  m_pList->setGridSize(QSize(Widest.width() + 56, Widest.height() + 4));
  const QStringList Filtered = m_pProxy->GetFilteredItems();
  if (!Filtered.isEmpty()) {
    for (auto it = m_RowMap.constBegin(); it != m_RowMap.constEnd(); ++it) {
      if (Filtered.contains(m_pList->item(it.value())->data(ROLE_NAME).toString())) {
        // The filter list names only the highest hidden items, so the state has to be spread to
        // the entries below. This changes no map entry, so the iterator stays valid.
        SetStateBelow(it.key(), Qt::Unchecked);
      }
    }
  }
  m_IsSuppressed = false;
  RecomputeUp(QModelIndex());
}

// Sets the entry of the item and the entries of all items below it.
void CRegisterFilterDialog::SetStateBelow(const QModelIndex& Index, Qt::CheckState State) {
  // The former value is put back rather than false, because LoadFromProxy calls this with signals
  // already suppressed.
  const bool WasSuppressed = m_IsSuppressed;
  m_IsSuppressed = true;
  QListWidgetItem* pEntry = EntryOf(Index);
  if (pEntry && (pEntry->flags() & Qt::ItemIsUserCheckable)) {
    pEntry->setCheckState(State);
  }
  m_IsSuppressed = WasSuppressed;
  if (!IsWalkedInto(KindCodeOf(Index))) {
    return;
  }
  const QAbstractItemModel* pModel = Model();
  for (int r = 0; r < pModel->rowCount(Index); ++r) {
    SetStateBelow(pModel->index(r, 0, Index), State);
  }
}

// Works from the bottom up: an entry without child entries keeps its own state, and one above
// takes the state its children share, else partly checked. Checked, unchecked, checked gives
// partly checked at the second child, and the third, differing from that, leaves it so.
Qt::CheckState CRegisterFilterDialog::RecomputeUp(const QModelIndex& Index) {
  QListWidgetItem* pEntry = Index.isValid() ? EntryOf(Index) : nullptr;
  Qt::CheckState State = pEntry ? pEntry->checkState() : Qt::Checked;
  const QAbstractItemModel* pModel = Model();
  const int n = pModel ? pModel->rowCount(Index) : 0;
  for (int r = 0; r < n; ++r) {
    const QModelIndex Child = pModel->index(r, 0, Index);
    if (!EntryOf(Child)) {
      continue;
    }
    const Qt::CheckState ChildState = RecomputeUp(Child);
    if (r == 0) {
      State = ChildState;
    } else if (State != ChildState) {
      State = Qt::PartiallyChecked;
    }
  }
  if (pEntry) {
    const bool WasSuppressed = m_IsSuppressed;
    m_IsSuppressed = true;
    pEntry->setCheckState(State);
    m_IsSuppressed = WasSuppressed;
  }
  return State;
}

// Handles a change by the user: finds the item by a linear search of the map for the row, spreads
// the state downwards, then recomputes every parent from the root. The order matters, as the
// parents' states are derived from the children's.
void CRegisterFilterDialog::OnItemChanged(QListWidgetItem* pItem) {
  if (m_IsSuppressed || !pItem || !(pItem->flags() & Qt::ItemIsUserCheckable)) {
    return;
  }
  const int Row = m_pList->row(pItem);
  const QModelIndex Index = m_RowMap.key(Row);
  if (!Index.isValid()) {
    return;
  }
  SetStateBelow(Index, pItem->checkState() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked);
  RecomputeUp(QModelIndex());
}

// Sets each checkable entry directly; as all end up equal, no parent needs recomputing.
void CRegisterFilterDialog::OnActionSelectAllTriggered() {
  m_IsSuppressed = true;
  for (int r = 0; r < m_pList->count(); ++r) {
    if (m_pList->item(r)->flags() & Qt::ItemIsUserCheckable) m_pList->item(r)->setCheckState(Qt::Checked);
  }
  m_IsSuppressed = false;
}

void CRegisterFilterDialog::OnActionUnselectAllTriggered() {
  m_IsSuppressed = true;
  for (int r = 0; r < m_pList->count(); ++r) {
    if (m_pList->item(r)->flags() & Qt::ItemIsUserCheckable) m_pList->item(r)->setCheckState(Qt::Unchecked);
  }
  m_IsSuppressed = false;
}

void CRegisterFilterDialog::contextMenuEvent(QContextMenuEvent* pEvent) {
  QMenu Menu(this);
  connect(Menu.addAction(QStringLiteral("&Select All")), &QAction::triggered, this,
          &CRegisterFilterDialog::OnActionSelectAllTriggered);
  connect(Menu.addAction(QStringLiteral("&Unselect All")), &QAction::triggered, this,
          &CRegisterFilterDialog::OnActionUnselectAllTriggered);
  Menu.exec(pEvent->globalPos());
}

// Stops at an unchecked entry, because the proxy hides the whole subtree with it, and at a checked
// one, because nothing below it is unchecked. Only partly checked entries and items without an
// entry are walked into. This relies on RecomputeUp having kept the parents right. With one of two
// peripherals unchecked the list gets that name; with both unchecked, just the group's.
void CRegisterFilterDialog::CollectFiltered(const QModelIndex& Index, QStringList& Out) const {
  const QListWidgetItem* pEntry = Index.isValid() ? EntryOf(Index) : nullptr;
  if (pEntry && pEntry->checkState() == Qt::Unchecked) {
    Out << pEntry->data(ROLE_NAME).toString();
    return;
  }
  if (pEntry && pEntry->checkState() == Qt::Checked) {
    return;
  }
  const QAbstractItemModel* pModel = Model();
  for (int r = 0; r < pModel->rowCount(Index); ++r) {
    CollectFiltered(pModel->index(r, 0, Index), Out);
  }
}

// With everything checked the list is empty, which makes the proxy show all rows again.
void CRegisterFilterDialog::accept() {
  if (m_pProxy && Model()) {
    QStringList Filtered;
    CollectFiltered(QModelIndex(), Filtered);
    m_pProxy->SetFilteredItems(Filtered);
  }
  QDialog::accept();
}

#include "moc_RegisterFilterDialog.cpp"
