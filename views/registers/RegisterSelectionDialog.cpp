// The register selection dialog of the debug snapshots.
#include "views/registers/RegisterSelectionDialog.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/ActionRegistry.h"
#include "gui/FilterBar.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "views/registers/RegisterWindow.h"
#include "views/registers/RegistersDataModel.h"

namespace {

// The tree of the selection dialog that exists (one at a time).
QPointer<CTreeView>& DialogTree() {
  // RowColor is a plain function that is handed no dialog, so it finds the tree here. The QPointer
  // turns null by itself when the tree is destroyed.
  static QPointer<CTreeView> s_pTree;
  return s_pTree;
}

// Bounds the recursion of WalkTree: depths 0 to 99 are visited.
constexpr int MAX_WALK_DEPTH = 100;

bool IsGroup(const REG_ITEM* p) { return p && (p->Kind == RIT_CPU_GROUP || p->Kind == RIT_REG_GROUP); }

// A register under a CPU group or register folder read by its probe index.
bool IsProbeIndexedCoreReg(const REG_ITEM* p) {
  // An Index of -1, the default of an item, means it has no probe index. The item must not be
  // null, but its parent may be.
  return p->Kind == RIT_REGISTER && IsGroup(p->pParent) && REG_IsCoreReg(p) && p->Index >= 0;
}

// The selection colours on the current row of the dialog's tree, else the plain ones.
QVariant RowColor(const QModelIndex& Index, bool Background) {
  CTreeView* pTree = DialogTree();
  if (!pTree) {
    return QVariant();
  }
  const QModelIndex Current = pTree->currentIndex();
  const bool IsActive = pTree->hasFocus();
  // Row and parent are compared instead of the whole index, so every column of the current row
  // gets the selection colours.
  if (Current.isValid() && Current.row() == Index.row() && Current.parent() == Index.parent()) {
    return Background ? GUI_GetSelectionColor(IsActive) : GUI_GetSelectionTextColor(IsActive);
  }
  return Background ? GUI_GetBaseColor() : GUI_GetTextColor(true);
}

// Calls f for each index below Parent (column Col) in tree order; f returns
// whether to walk into the index's children.
void WalkTree(const QAbstractItemModel* pModel, const QModelIndex& Parent, int Col, int Depth,
              const std::function<bool(const QModelIndex&)>& f) {
  if (Depth >= MAX_WALK_DEPTH) {
    return;
  }
  // Children are looked up under column 0, while Index may lie in another column when Col is not
  // 0, so the parent is moved to column 0 first.
  const QModelIndex Parent0 = Parent.isValid() ? Parent.siblingAtColumn(0) : Parent;
  for (int r = 0; r < pModel->rowCount(Parent0); ++r) {
    const QModelIndex Index = pModel->index(r, Col, Parent0);
    if (f(Index)) {
      WalkTree(pModel, Index, Col, Depth + 1, f);
    }
  }
}

}  // namespace

CRegisterSelectionDialog::CRegisterSelectionDialog(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  setObjectName(QStringLiteral("RegisterSelectionDialog"));
  setWindowTitle(QStringLiteral("Select Registers"));
  resize(693, 623);
  auto* pOuter = new QVBoxLayout(this);
  pOuter->setObjectName(QStringLiteral("verticalLayout_2"));
  pOuter->setContentsMargins(8, 8, 8, 8);
  auto* pFrame = new QFrame(this);
  pFrame->setObjectName(QStringLiteral("frame"));
  pFrame->setFrameShape(QFrame::StyledPanel);
  pFrame->setFrameShadow(QFrame::Sunken);
  auto* pInner = new QVBoxLayout(pFrame);
  pInner->setObjectName(QStringLiteral("verticalLayout"));
  pInner->setSpacing(0);
  pInner->setContentsMargins(0, 0, 0, 0);
  m_pHeader = new CFilterHeaderView(pFrame);
  m_pHeader->setObjectName(QStringLiteral("filterHeader"));
  m_pHeader->setFocusPolicy(Qt::StrongFocus);
  pInner->addWidget(m_pHeader);
  pOuter->addWidget(pFrame);
  m_pButtonBox = new QDialogButtonBox(this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pOuter->addWidget(m_pButtonBox);
  ACTION_LinkWidgetActions(this);

  m_pTree = new CTreeView(m_pHeader, false);
  m_pHeader->SetView(m_pTree);
  // The dialog shows the model of register window 0 and has none of its own, so check marks set
  // here change the same items that the window uses.
  if (CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0)) {
    m_pTree->setModel(pWindow->GetRegModel());
  }
  m_pTree->setSortingEnabled(false);
  m_pTree->header()->setObjectName(objectName());
  // The header has sections only once a model is set. The swap shows column 1, which carries the
  // check boxes, before column 0 with the names.
  if (m_pTree->model()) {
    m_pTree->setColumnHidden(2, true);
    m_pTree->setColumnHidden(1, false);
    m_pTree->header()->swapSections(0, 1);
    m_pTree->setCurrentIndex(m_pTree->indexAt(QPoint(0, 0)));
  }
  m_pHeader->OnDataModelReset();
  m_pHeader->setFocusProxy(m_pTree->viewport());

  m_pButtonBox->clear();
  m_pButtonBox->addButton(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  // OK is the default button, as in every dialog; Save, added first, would take its place.
  m_pButtonBox->addButton(QDialogButtonBox::Ok)->setDefault(true);
  m_pButtonBox->addButton(QDialogButtonBox::Cancel);
  // Each button has its own slot, so that m_PressedButton can tell Save from OK, which both accept
  // the dialog.
  connect(m_pButtonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
          &CRegisterSelectionDialog::OnButtonSaveToProjectClicked);
  connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CRegisterSelectionDialog::OnButtonOkClicked);
  connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CRegisterSelectionDialog::OnButtonCancelClicked);
  m_PressedButton = -1;
  DialogTree() = m_pTree;
}

CRegisterSelectionDialog::~CRegisterSelectionDialog() {
  // Clears the pointer only while it is still this dialog's tree, so a dialog created later keeps
  // its own.
  if (DialogTree() == m_pTree) {
    DialogTree() = nullptr;
  }
}

// Fetches the window's model anew at each call and moves the tree over when it has changed, for
// instance when the window did not exist yet at construction. Null without register window 0.
CRegistersDataModel* CRegisterSelectionDialog::Model() {
  CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
  CRegistersDataModel* pModel = pWindow ? pWindow->GetRegModel() : nullptr;
  if (pModel && m_pTree->model() != pModel) {
    m_pTree->setModel(pModel);
    m_pTree->setColumnHidden(2, true);
    m_pTree->setColumnHidden(1, false);
    // Swapping twice would undo the order, so the sections are swapped only while column 0 still
    // stands first.
    if (m_pTree->header()->visualIndex(0) == 0) {
      m_pTree->header()->swapSections(0, 1);
    }
    m_pHeader->OnDataModelReset();
  }
  return pModel;
}

// Runs f with the model in selection mode and then restores the former mode, so it works whether
// the dialog is shown or not. Without a model f is not called, and the getters built on it return
// empty lists.
void CRegisterSelectionDialog::Walk(const std::function<void(CRegistersDataModel*)>& f) {
  CRegistersDataModel* pModel = Model();
  if (!pModel) {
    return;
  }
  const bool WasSelecting = pModel->IsSelectionMode();
  pModel->SetSelectionMode(true);
  f(pModel);
  pModel->SetSelectionMode(WasSelecting);
}

// ---- Walks ----

QStringList CRegisterSelectionDialog::GetSelectedRegisters() {
  // Collects the highest checked items: a checked item gives its name and stands for all below it,
  // a partly checked one is walked into, an unchecked one is skipped. The walk runs over column 1,
  // where the check state is, and takes the name from column 0.
  QStringList Out;
  Walk([&Out](CRegistersDataModel* pModel) {
    WalkTree(pModel, QModelIndex(), 1, 0, [&Out](const QModelIndex& Index) {
      const int State = Index.data(Qt::CheckStateRole).toInt();
      if (State == Qt::Checked) {
        Out << Index.siblingAtColumn(0).data(ITEM_ROLE_FULL_NAME).toString();
        return false;
      }
      return State == Qt::PartiallyChecked;
    });
  });
  return Out;
}

// Only adds check marks, so a caller that wants exactly these names must call UncheckAll first, as
// reject does. Names not found in the tree are ignored.
void CRegisterSelectionDialog::SetSelectedRegisters(const QStringList& Names) {
  QStringList Left = Names;
  Walk([&Left](CRegistersDataModel* pModel) {
    WalkTree(pModel, QModelIndex(), 0, 0, [&Left, pModel](const QModelIndex& Index) {
      if (Left.isEmpty()) {
        return false;
      }
      const QString sName = Index.data(ITEM_ROLE_FULL_NAME).toString();
      if (Left.contains(sName)) {
        pModel->setData(Index.siblingAtColumn(1), Qt::Checked, Qt::CheckStateRole);
        // The first item in tree order takes the name, along with its duplicates in the list; a
        // later item with the same full name is not checked for it. Once the list is empty the
        // walk goes no deeper.
        Left.removeAll(sName);
        return false;
      }
      const REG_ITEM* p = REG_ItemOf(Index);
      // Registers end the descent, so the name of a bit field is not found.
      return p && p->Kind != RIT_REGISTER;
    });
  });
}

void CRegisterSelectionDialog::UncheckAll() {
  Walk([](CRegistersDataModel* pModel) {
    // Sets the top rows alone and relies on the model to carry the state to the items below.
    for (int r = 0; r < pModel->rowCount(); ++r) {
      pModel->setData(pModel->index(r, 1), Qt::Unchecked, Qt::CheckStateRole);
    }
  });
}

// Adds to what is checked already. Groups are walked through and registers end the descent, so
// their fields are not visited.
void CRegisterSelectionDialog::SelectCoreRegisters() {
  Walk([](CRegistersDataModel* pModel) {
    WalkTree(pModel, QModelIndex(), 0, 0, [pModel](const QModelIndex& Index) {
      const REG_ITEM* p = REG_ItemOf(Index);
      if (!p || p->Kind == RIT_REGISTER) {
        if (p && IsProbeIndexedCoreReg(p)) {
          pModel->setData(Index.siblingAtColumn(1), Qt::Checked, Qt::CheckStateRole);
        }
        return false;
      }
      return true;
    });
  });
}

// Reads the items' Selected flags instead of the check states. The indexes come in tree order and
// are not made unique: an index that two selected registers share appears twice.
QList<U32> CRegisterSelectionDialog::GetSelectedCoreRegIdxs() {
  QList<U32> Out;
  Walk([&Out](CRegistersDataModel* pModel) {
    WalkTree(pModel, QModelIndex(), 0, 0, [&Out](const QModelIndex& Index) {
      const REG_ITEM* p = REG_ItemOf(Index);
      if (!p || p->Kind == RIT_REGISTER) {
        if (p && p->Selected && IsProbeIndexedCoreReg(p)) {
          Out << static_cast<U32>(p->Index);
        }
        return false;
      }
      return true;
    });
  });
  return Out;
}

QAddrRanges CRegisterSelectionDialog::GetSelectedMemRegRanges() {
  QAddrRanges Out;
  Walk([&Out](CRegistersDataModel* pModel) {
    WalkTree(pModel, QModelIndex(), 0, 0, [&Out, pModel](const QModelIndex& Index) {
      const REG_ITEM* p = REG_ItemOf(Index);
      if (!p || p->Kind == RIT_REGISTER) {
        bool HasAddr = false;
        // HasAddr stays false unless the register is selected, is memory-mapped and has an
        // address, so the others add no range.
        const U64 Addr = p && p->Selected && REG_IsMemoryMapped(p) ? pModel->GetItemAddress(p, &HasAddr) : 0;
        if (HasAddr) {
          // The item's size is in bits: 32 gives 4 bytes, 12 gives 1, and less than 8 gives 0,
          // with the range still added.
          U64 Size = p->Size < 8 ? 0 : p->Size / 8;
          // When the end passes the top of the 64-bit space the size becomes 0: an address 4 below
          // the top with 4 bytes sums to 0, which is less than the address.
          Out.append(CAddrRange{Addr, Addr + Size < Addr ? 0 : Size});
        }
        return false;
      }
      return true;
    });
  });
  return Out;
}

// ---- Showing and hiding ----

void CRegisterSelectionDialog::showEvent(QShowEvent* pEvent) {
  // The register window's view shares the model, so its painting is stopped while the dialog has
  // the model in selection mode with its own colours. hideEvent undoes all three; the two must
  // stay paired.
  CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
  CRegistersDataModel* pModel = Model();
  if (pWindow && pWindow->GetView()) {
    pWindow->GetView()->setUpdatesEnabled(false);
  }
  if (pModel) {
    pModel->SetColorCallback(RowColor);
    pModel->SetSelectionMode(true);
  }
  GUI_CenterOnParent(this);
  m_pTree->ExpandToLevel();
  const int w = m_pTree->viewport()->width();
  QHeaderView* pHeader = m_pTree->header();
  // The shares add up to the whole width, column 2 being hidden: 700 pixels give 70, 210, 140 and
  // 280.
  pHeader->resizeSection(1, static_cast<int>(0.1 * w));
  pHeader->resizeSection(0, static_cast<int>(0.3 * w));
  pHeader->resizeSection(3, static_cast<int>(0.2 * w));
  pHeader->resizeSection(4, static_cast<int>(0.4 * w));
  // Taken anew at each showing, as the state that reject returns to.
  m_SavedSelection = GetSelectedRegisters();
  if (pModel) {
    pModel->SetSelectionMode(true);
  }
  CDialog::showEvent(pEvent);
}

void CRegisterSelectionDialog::hideEvent(QHideEvent* pEvent) {
  // Colours and mode are reset before updates are turned back on, so that the window does not
  // paint itself in the dialog's state.
  CRegisterWindow* pWindow = CRegisterWindow::GetInstance(0);
  if (CRegistersDataModel* pModel = pWindow ? pWindow->GetRegModel() : nullptr) {
    pModel->SetColorCallback(nullptr);
    pModel->SetSelectionMode(false);
  }
  if (pWindow && pWindow->GetView()) {
    pWindow->GetView()->setUpdatesEnabled(true);
  }
  CDialog::hideEvent(pEvent);
}

// ---- Buttons and menu ----

void CRegisterSelectionDialog::OnButtonSaveToProjectClicked() {
  m_PressedButton = QDialogButtonBox::Save;
  accept();
}

void CRegisterSelectionDialog::OnButtonOkClicked() {
  m_PressedButton = QDialogButtonBox::Ok;
  accept();
}

void CRegisterSelectionDialog::OnButtonCancelClicked() {
  m_PressedButton = QDialogButtonBox::Cancel;
  reject();
}

// Check marks go into the shared model at once, so cancelling has to put the old ones back.
// Everything is unchecked first because SetSelectedRegisters does not remove marks.
void CRegisterSelectionDialog::reject() {
  UncheckAll();
  SetSelectedRegisters(m_SavedSelection);
  CDialog::reject();
}

// Calling Model first makes sure that the tree, which does the checking here, shows the model
// being switched. The mode is restored afterwards, as in Walk.
void CRegisterSelectionDialog::SetTopLevelChecked(bool Checked) {
  CRegistersDataModel* pModel = Model();
  if (!pModel) {
    return;
  }
  const bool WasSelecting = pModel->IsSelectionMode();
  pModel->SetSelectionMode(true);
  m_pTree->SetTopLevelChecked(Checked);
  pModel->SetSelectionMode(WasSelecting);
}

void CRegisterSelectionDialog::OnActionSelectAllTriggered() { SetTopLevelChecked(true); }

void CRegisterSelectionDialog::OnActionUnselectAllTriggered() { SetTopLevelChecked(false); }

void CRegisterSelectionDialog::contextMenuEvent(QContextMenuEvent* pEvent) {
  QMenu Menu(this);
  connect(Menu.addAction(QStringLiteral("&Select All")), &QAction::triggered, this,
          &CRegisterSelectionDialog::OnActionSelectAllTriggered);
  connect(Menu.addAction(QStringLiteral("&Unselect All")), &QAction::triggered, this,
          &CRegisterSelectionDialog::OnActionUnselectAllTriggered);
  Menu.exec(pEvent->globalPos());
}

#include "moc_RegisterSelectionDialog.cpp"
