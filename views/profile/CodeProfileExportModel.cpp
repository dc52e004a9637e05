/*
 * Lets the user pick code profile items by check box and copies picked ones into the plain tree
 * that the exports write. The states live in one hash by item key: clicks reach it through setData
 * and SetCheckStateRecursive, other callers through SetSubtreeCheckState, and GetItemCheckState
 * reads it back for data(). CPEXPORT_MakeExportTree does not look at the hash but asks its
 * caller's IsExported about each child.
 */
#include "views/profile/CodeProfileExportModel.h"

namespace {

// An item the selection can name: it has a name and, for lines and the rows of code
// without function or line, something below it.
bool IsSelectable(const CP_ITEM& Item) {
  if (Item.Name.isEmpty() || Item.Type == CPI_NONE) {
    return false;
  }
  const bool NeedsChildren = Item.Type == CPI_LINE || Item.Type == CPI_NO_FUNCTION || Item.Type == CPI_NO_LINE_INFO;
  return !NeedsChildren || Item.HasValidChildren();
}

CPEXPORT_FIGURES FiguresOf(const CP_STATS& s) {
  CPEXPORT_FIGURES f;
  f.InstCount = s.InstCount;
  f.LineCount = s.LineCount;
  f.FetchCount = s.FetchCount;
  f.ExecCount = s.ExecCount;
  f.CoveredInstCount = s.CoveredInstCount;
  f.CoveredLineCount = s.CoveredLineCount;
  f.RunCount = s.RunCount;
  return f;
}

}  // namespace

CCodeProfileExportDataModel::CCodeProfileExportDataModel() : CCodeProfileDataModel(nullptr) {}

QVariant CCodeProfileExportDataModel::data(const QModelIndex& Index, int Role) const {
  if (Role == Qt::CheckStateRole) {
    if (!Index.isValid() || Index.column() != 0) {
      // An empty value means no check box, so the columns after the first show none.
      return QVariant();
    }
    return static_cast<uint>(GetItemCheckState(ItemOrEmpty(Index)));
  }
  return CCodeProfileDataModel::data(Index, Role);
}

bool CCodeProfileExportDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::CheckStateRole) {
    return CCodeProfileDataModel::setData(Index, Value, Role);
  }
  if (flags(Index) & Qt::ItemIsUserCheckable) {
    // The incoming value is not used. The new state follows from the one shown: a partly checked
    // group becomes checked, and only a checked item is cleared.
    const int State = GetItemCheckState(ItemOrEmpty(Index)) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    SetCheckStateRecursive(Index, State);
    // Groups above and rows below change with it: the whole tree repaints.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
  return true;
}

Qt::ItemFlags CCodeProfileExportDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags Flags = CCodeProfileDataModel::flags(Index);
  if (Index.isValid() && Index.column() == 0) {
    Flags |= Qt::ItemIsUserCheckable;
  }
  return Flags;
}

// A stored state other than unchecked wins; otherwise a group takes its state from its children.
// With children at 2, 0 and 0 it reads as 1, with 2, 2 and 2 as 2.
int CCodeProfileExportDataModel::GetItemCheckState(CP_ITEM& Item) const {
  const int Own = CheckStates.value(Item.GetKey(), Qt::Unchecked);
  if (Own != Qt::Unchecked || Item.Children.empty()) {
    return Own;
  }
  // Only the stored states of the direct children count.
  bool AreAllChecked = true;
  bool IsAnySet = false;
  for (const auto& pChild : Item.Children) {
    const int State = CheckStates.value(pChild->GetKey(), Qt::Unchecked);
    AreAllChecked = AreAllChecked && State == Qt::Checked;
    IsAnySet = IsAnySet || State != Qt::Unchecked;
  }
  return AreAllChecked ? Qt::Checked : IsAnySet ? Qt::PartiallyChecked : Qt::Unchecked;
}

void CCodeProfileExportDataModel::SetCheckStateRecursive(const QModelIndex& Index, int State) {
  // The invalid index stands for the root, which has no state to store; its rows still get theirs.
  if (Index.isValid()) {
    CheckStates.insert(ItemOrEmpty(Index).GetKey(), State);
  }
  // The count is read again after each child: a child may build its own rows.
  for (int i = 0; i < rowCount(Index); ++i) {
    const QModelIndex Child = index(i, 0, Index);
    if (Child.isValid()) {
      SetCheckStateRecursive(Child, State);
    }
  }
}

void CCodeProfileExportDataModel::SetSubtreeCheckState(CP_ITEM& Item, int State) {
  if (IsSelectable(Item)) {
    CheckStates.insert(Item.GetKey(), State);
  }
  for (const auto& pChild : Item.Children) {
    // A child that cannot be selected is skipped with everything below it.
    if (IsSelectable(*pChild)) {
      SetSubtreeCheckState(*pChild, State);
    }
  }
}

// Counts stored states, so a group that reads as checked only through its children adds nothing of
// its own.
int CCodeProfileExportDataModel::CountCheckedItems() const {
  int n = 0;
  for (int State : CheckStates) {
    n += State == Qt::Checked || State == Qt::PartiallyChecked;
  }
  return n;
}

CPEXPORT_ITEM CPEXPORT_MakeExportTree(CP_ITEM& Item, const std::function<bool(CP_ITEM&)>& IsExported) {
  CPEXPORT_ITEM Out;
  Out.Roles = CPEXPORT_GetRolesOfKind(Item.Type);
  Out.Text = Item.GetText();
  Out.Figures = FiguresOf(Item.Stats[1]);
  Out.Start = Item.Start;
  Out.SrcLoc = Item.SrcLoc;
  for (const auto& pChild : Item.Children) {
    // A refused item takes its whole subtree with it, even where IsExported would let a descendant
    // through.
    if (IsExported(*pChild)) {
      Out.Children.append(CPEXPORT_MakeExportTree(*pChild, IsExported));
    }
  }
  return Out;
}
