/*
 * Shows symbols as a tree of rows and keeps their values in step with the target. The model owns
 * the top-level symbols, and an index carries a plain pointer to its symbol; members are made by
 * their parent symbol when the view asks for them. Reads are asynchronous: RequestItemData marks a
 * row pending and posts a read, and the window's answer handlers match the result to rows by place
 * and size, store the bytes and mark the row current. A pointer is read before the members below
 * it, whose places depend on its value. Edits run the other way: text is parsed into bytes and
 * posted as a write.
 */
#include "views/symbols/SymbolsWindow.h"

#include <QAction>
#include <QTreeView>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include "base/AddrRanges.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/CommandText.h"
#include "base/Log.h"
#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"
#include "commands/WindowItemActionIds.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/ExprEval.h"
#include "gui/GuiUtil.h"
#include "gui/InputDialog.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "gui/WindowDevice.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceMemAccess.h"
#include "views/memory/MemWinServices.h"

namespace {

using namespace BreakCommandIds;
using namespace ShowCommandIds;
using namespace WatchCommandIds;
using namespace WindowItemCommandIds;

constexpr int FORM_WIDTH = 220;
constexpr int FORM_HEIGHT = 175;
// Bytes read for a text. The same limit bounds the memory answers OnDeviceReadMemDone accepts and
// the text ParseValueText makes for a pointer, so the three stay in step: 31 bytes of text and the
// terminator.
constexpr U32 MAX_STRING_READ = 32;

// References are treated like pointers when the tree is built: the object referred to is child 0.
bool IsPointerTag(int Tag) { return Tag == CTYPE_TAG_POINTER || Tag == CTYPE_TAG_REFERENCE; }

struct SYM_FORM_ACTION {
  const char* sName;
  const char* sText;
  const char* sToolTip;
  const char* sShortcut;
  bool Checkable;
  const char* sIcon;
};

// SetupView stores the action made from entry i through apActions[i] and loops over this table's
// size, so a new entry needs its pointer at the same position there. Entry 0 also gets a status
// tip of its own.
const SYM_FORM_ACTION aSymFormActions[] = {
    {"actionSymRemove", "&Remove", "Remove Selected Item", "Shift+R", false, ":/Resources/Icons/cross-script.png"},
    {"actionSymAutoMode", "&Auto Mode", "Auto Mode", "Shift+A", true, nullptr},
    {"actionSymShowMemberFuncs", "&Member Functions", "Show C++ Class Member Functions", nullptr, true, nullptr},
};

// Indexed by the SYMCOL_ numbers, like the flags below. headerData falls back to these names where
// the window gives no title for a column.
const char* const aSymHeaders[SYMCOL_COUNT] = {"Name", "Value", "Location", "Size", "Refresh", "Type", "Access", "Scope"};
const U8 aSymColumnFlags[SYMCOL_COUNT] = {0x01, 0x04, 0x08, 0x10, 0x10, 0x02, 0x02, 0x01};

}  // namespace

// The UTF-8 temporaries live until the end of the full expression, so both pointers hold for the
// duration of the call.
bool UTIL_IsSameNameOrDefault(const QString& a, const QString& b) {
  return MEMWIN_IsSameNameOrDefault(a.toUtf8().constData(), b.toUtf8().constData());
}

// An answer from the device carries the location and no request number, so this comparison is what
// ties it to a row. DiffersFrom uses it too, to tell whether a variable still lies at the same
// place. Two locations without pieces count as the same.
bool SYMWIN_IsSameLoc(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.NumPieces != b.NumPieces) return false;
  for (U32 i = 0; i < a.NumPieces && i < 2; ++i) {
    const ELF_SYM_LOC_PIECE& p = a.Pieces[i];
    const ELF_SYM_LOC_PIECE& q = b.Pieces[i];
    if (p.Kind != q.Kind || p.Address != q.Address || p.Size != q.Size || p.Reg != q.Reg || p.Offset != q.Offset ||
        p.Value != q.Value || p.InnerKind != q.InnerKind || p.InnerAddress != q.InnerAddress ||
        p.InnerReg != q.InnerReg || p.InnerOffset != q.InnerOffset) {
      return false;
    }
  }
  return true;
}

// The arguments are set first because ACTION_IsEnabled takes just the id: an enabled state that
// depends on the arguments can be worked out only once they are in place.
I64 SYMWIN_PerformCommand(int Id, const QStringList& Args) {
  ACTION_SetArgs(Id, Args);
  if (QAction* pAction = ACTION_GetQAction(Id)) pAction->setEnabled(ACTION_IsEnabled(Id));
  return ACTION_PerformWithArgs(Id, Args);
}

// Whole milliseconds, then the microseconds left over, padded to three digits: 12345678 ns gives
// "12:345 ms" and 5000 ns gives "0:005 ms".
QString SYMWIN_FormatElapsed(I64 Nanoseconds) {
  return QString::asprintf("%d:%03d ms", static_cast<int>(Nanoseconds / 1000000),
                           static_cast<int>((Nanoseconds / 1000) % 1000));
}

// ---------------------------------------------------------------------------------------
// Data model

CSymbolsDataModel::CSymbolsDataModel(CSymbolsWindow* pWindow) : CTableModel(pWindow), SymWindow(pWindow) {
  setObjectName(QStringLiteral("SymbolsDataModel"));
}

CSymbolsDataModel::~CSymbolsDataModel() = default;

// Completes a pending symbol on the way, so code that must stay cheap for many rows reads
// internalPointer() itself, as hasChildren and data do. Gives null for an invalid index and for
// the entry row. The index must belong to this model; a view index goes through MapToSource first.
CSymbol* CSymbolsDataModel::SymbolOf(const QModelIndex& Index) {
  CSymbol* pSym = Index.isValid() ? static_cast<CSymbol*>(Index.internalPointer()) : nullptr;
  if (pSym) pSym->Complete();
  return pSym;
}

// The model stays the owner. The pointer must not be kept across a call that removes the row or
// replaces the list.
CSymbol* CSymbolsDataModel::GetTopLevelSymbol(int Row) const {
  if (Row < 0 || Row >= GetNumSymbols()) return nullptr;
  Symbols[size_t(Row)]->Complete();
  return Symbols[size_t(Row)].get();
}

// A pending row that already knows its name is not completed for it, so listing or searching names
// stays cheap. Only a pending row with an empty name has to be completed here.
QString CSymbolsDataModel::GetTopLevelName(int Row) const {
  if (Row < 0 || Row >= GetNumSymbols()) return QString();
  const CSymbol& Sym = *Symbols[size_t(Row)];
  return Sym.IsPending() && Sym.Name.isEmpty() ? GetTopLevelSymbol(Row)->GetName() : Sym.GetName();
}

void CSymbolsDataModel::ClearValues() {
  // A row not yet completed holds no values.
  for (const auto& p : Symbols) {
    if (!p->IsPending()) p->ClearValues();
  }
}

// Returns copies and completes each pending row to make them, which can be slow for a long list.
// Where names are enough, GetTopLevelName avoids that.
QSymbolList CSymbolsDataModel::GetSymbols() const {
  QSymbolList l;
  l.reserve(GetNumSymbols());
  for (const auto& p : Symbols) {
    p->Complete();
    l.append(*p);
  }
  return l;
}

// The entry row is the top-level row just past the last symbol, row 3 when there are three
// symbols, and exists only with WF_NEW_ITEM_ROW set.
bool CSymbolsDataModel::IsEntryRow(const QModelIndex& Index) const {
  // The row number first: sorting asks this of every row.
  return Index.isValid() && Index.row() == GetNumSymbols() && !Index.parent().isValid() && SymWindow &&
         SymWindow->TestFlag(WF_NEW_ITEM_ROW);
}

// Picks the symbol whose children are shown below a row. For a pointer to a struct this is the
// struct, so its members hang directly below the pointer; for a pointer to an int, which has no
// children, it is the pointer itself and the int is its one child row. index, rowCount and parent
// all depend on this same rule and must change together.
CSymbol* CSymbolsDataModel::ChildSource(CSymbol* pSym) {
  if (pSym && IsPointerTag(pSym->TypeTag)) {
    auto& Target = const_cast<CSymbol&>(pSym->GetChild(0));
    if (Target.IsValid() && Target.GetNumChildren() > 0) return &Target;
  }
  return pSym;
}

QModelIndex CSymbolsDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column < 0 || Column >= SYMCOL_COUNT) return QModelIndex();
  if (!Parent.isValid()) {
    if (Row < GetNumSymbols()) return createIndex(Row, Column, Symbols[size_t(Row)].get());
    if (Row == GetNumSymbols() && SymWindow && SymWindow->TestFlag(WF_NEW_ITEM_ROW)) {
      // The null pointer marks the entry row: SymbolOf then gives null, and code that needs a
      // symbol skips the row.
      return createIndex(Row, Column, nullptr);
    }
    return QModelIndex();
  }
  CSymbol* pParent = SymbolOf(Parent);
  if (!pParent || pParent->GetNumChildren() <= 0) return QModelIndex();
  // Children are made here, and the view asks only below the rows it expands.
  CSymbol* pSource = ChildSource(pParent);
  if (Row >= pSource->GetNumChildren()) return QModelIndex();
  const CSymbol& Child = pSource->GetChild(Row);
  if (!Child.IsValid()) return QModelIndex();
  return createIndex(Row, Column, const_cast<CSymbol*>(&Child));
}

QModelIndex CSymbolsDataModel::parent(const QModelIndex& Index) const {
  // A row not yet completed is a top-level row: its parent is known without completing it.
  const CSymbol* pSym = Index.isValid() ? static_cast<const CSymbol*>(Index.internalPointer()) : nullptr;
  if (!pSym || !pSym->pParent || pSym->IsRoot()) return QModelIndex();
  const CSymbol* pParent = pSym->pParent;
  // The target object of a pointer is no row of its own: its members hang below the pointer.
  if (pParent->pParent && IsPointerTag(pParent->pParent->TypeTag) && !pParent->IsRoot()) {
    // With p pointing to a struct that has member x, the parent of x is the struct *p, whose own
    // parent is p. The struct has no row, so the step goes on to p. This undoes the skip made in
    // ChildSource.
    pParent = pParent->pParent;
  }
  if (!pParent->pParent || pParent->IsRoot()) {
    int Row = pParent->Index;
    // The stored Index is tried first and checked against the list. If it does not lead back to
    // the same symbol, the list is searched, and a symbol found nowhere in it gives no parent.
    if (Row < 0 || Row >= GetNumSymbols() || Symbols[size_t(Row)].get() != pParent) {
      Row = -1;
      for (size_t i = 0; i < Symbols.size(); ++i) {
        if (Symbols[i].get() == pParent) Row = static_cast<int>(i);
      }
      if (Row < 0) return QModelIndex();
    }
    return createIndex(Row, 0, const_cast<CSymbol*>(pParent));
  }
  return createIndex(pParent->Index, 0, const_cast<CSymbol*>(pParent));
}

int CSymbolsDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) {
    return GetNumSymbols() + ((SymWindow && SymWindow->TestFlag(WF_NEW_ITEM_ROW)) ? 1 : 0);
  }
  // Children hang below column 0 alone, as Qt's views expect. hasChildren applies the same test,
  // and the two must agree or the view would draw a branch mark with nothing behind it.
  if (Parent.column() != 0) return 0;
  CSymbol* pSym = SymbolOf(Parent);
  if (!pSym || pSym->GetNumChildren() <= 0) return 0;
  return ChildSource(pSym)->GetNumChildren();
}

int CSymbolsDataModel::columnCount(const QModelIndex&) const { return SYMCOL_COUNT; }

bool CSymbolsDataModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return true;
  // Asked of every row as the view lays them out: a row not yet completed knows its
  // count of children.
  const auto* pSym = static_cast<const CSymbol*>(Parent.internalPointer());
  return pSym && Parent.column() == 0 && pSym->GetNumChildren() > 0;
}

QString CSymbolsDataModel::GetColumnText(const QModelIndex& Index, CSymbol* pSym) const {
  if (!pSym || !pSym->IsValid()) return QString();
  switch (Index.column()) {
    case SYMCOL_NAME: return pSym->GetName();
    case SYMCOL_VALUE: {
      const int Format = SymWindow ? static_cast<int>(SymWindow->GetItemDisplayFormat(Index)) : 0;
      return pSym->GetValueText(Format, pSym->IsShownAsString());
    }
    case SYMCOL_LOCATION: return pSym->GetLocationText(true);
    case SYMCOL_SIZE: return pSym->GetSizeText(false);
    case SYMCOL_TYPE: return pSym->GetTypeName();
    case SYMCOL_ACCESS: return pSym->GetAccessText();
    case SYMCOL_SCOPE: return pSym->GetScopeText();
    default: return QString();
  }
}

QVariant CSymbolsDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return QVariant();
  // Sorting reads every row's name, and measuring a column every row's text: a row not
  // yet completed gives its name, scope and access texts (from its handle) as it is, and
  // is completed for anything else.
  auto* pSym = static_cast<CSymbol*>(Index.internalPointer());
  switch (Role) {
    case Qt::DisplayRole: {
      const int Col = Index.column();
      // Pending rows are passed on as they are for these three columns; any other column goes
      // through SymbolOf, which completes the row.
      const bool Known = pSym && pSym->IsPending() && !pSym->Name.isEmpty() &&
                         (Col == SYMCOL_NAME || Col == SYMCOL_SCOPE || Col == SYMCOL_ACCESS);
      return GetColumnText(Index, Known ? pSym : SymbolOf(Index));
    }
    case Qt::DecorationRole: {
      if (Index.column() != 0) return QVariant();
      if (IsEntryRow(Index)) {
        const QVariant Bg = CTableModel::data(Index, Qt::BackgroundRole);
        // The icon is chosen by the background it is drawn on: above half lightness the normal
        // one, otherwise the bright one. A background that is no colour counts as light.
        const bool Light = !Bg.canConvert<QColor>() || Bg.value<QColor>().lightnessF() > 0.5;
        return GUI_GetIcon(Light ? QStringLiteral("control-000-small.png") : QStringLiteral("control-000-small-bright.png"));
      }
      const CDevice* pDevice = CDevice::GetInstance();
      // Tested before SymbolOf, so that painting the name column completes no rows while there are
      // no watchpoints.
      if (pDevice->WpListCount() == 0) return QVariant();
      pSym = SymbolOf(Index);
      if (pSym && pSym->IsValid()) {
        const U64 Addr = pSym->GetAddress();
        if (Addr != ~0ull) {
          static WP s_aWPs[256];
          const int n = pDevice->GetWatchpoints(s_aWPs);
          for (int i = 0; i < n && i < 256; ++i) {
            // The start address has to match exactly: for a variable at 0x2000, a watchpoint at
            // 0x2001 shows no icon on its row.
            if (s_aWPs[i].Addr == Addr && s_aWPs[i].State == 1) {
              return GUI_GetIcon(QStringLiteral("watchpoint-small.png"));
            }
          }
        }
      }
      return QVariant();
    }
    case ITEM_ROLE_VALUE: {
      pSym = SymbolOf(Index);
      if (!pSym) return QVariant();
      switch (Index.column()) {
        case SYMCOL_NAME:
        case SYMCOL_VALUE: {
          // A value that cannot be had is given as all ones, so the role yields a number here
          // whether or not the symbol has been read.
          bool Ok = false;
          const U64 v = pSym->GetValueUnsigned(&Ok, true);
          return static_cast<qulonglong>(Ok ? v : ~0ull);
        }
        case SYMCOL_LOCATION: return static_cast<qulonglong>(pSym->GetAddress());
        case SYMCOL_SIZE: return static_cast<qulonglong>(pSym->ByteSize);
        default: return QVariant();
      }
    }
    case ITEM_ROLE_SORT_FIRST: return true;
    case ITEM_ROLE_NEW_ITEM_ROW: return IsEntryRow(Index);
    case ITEM_ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    case ITEM_ROLE_FULL_NAME:
      pSym = SymbolOf(Index);
      // The name column gives the whole expression and not just the row's short name, which for a
      // member says nothing about its parents.
      if (Index.column() == 0) return pSym ? pSym->GetExpression() : QString();
      return GetColumnText(Index, pSym);
    case ITEM_ROLE_BRANCH_PIXMAP:
      pSym = SymbolOf(Index);
      // A function, or a pointer to one (whose one child is the function it points to).
      if (pSym && pSym->IsValid() && pSym->Handle &&
          (ELFWRAP_IsFunction(pSym->Handle) || ELFWRAP_IsFunctionType(pSym->Handle)) &&
          (IsPointerTag(pSym->TypeTag) ? pSym->GetChild(0) : *pSym).GetNumChildren() == 0) {
        return GUI_GetPixmap(QStringLiteral("function-single.png"), true);
      }
      return QVariant();
    default: return CTableModel::data(Index, Role);
  }
}

QVariant CSymbolsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < SYMCOL_COUNT) {
    const QString sTitle = SymWindow ? SymWindow->GetColumnTitle(Section) : QString();
    return sTitle.isEmpty() ? QString::fromLatin1(aSymHeaders[Section]) : sTitle;
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

// The state is kept on the column 0 cell and stands for the whole row. Becoming current is what
// announces the row as changed, so the new bytes must be stored in the symbol before this is
// called with SRS_CURRENT.
void CSymbolsDataModel::SetReadState(const QModelIndex& Index, int State) {
  const QModelIndex Cell = Index.siblingAtColumn(0);
  CTableModel::setData(Cell, State, ITEM_ROLE_READ_STATE);
  if (State == SRS_CURRENT) EmitDataChanged(Cell, Index.siblingAtColumn(SYMCOL_COUNT - 1));
}

QString CSymbolsDataModel::ZoneOf(const QModelIndex& Index) const {
  return data(Index.siblingAtColumn(0), ITEM_ROLE_MEM_ZONE).toString();
}

// Nearest pointer first, the outermost last. The row itself is not in the list, even when it is a
// pointer.
QModelIndexList CSymbolsDataModel::GetPointerAncestors(const QModelIndex& Index) const {
  QModelIndexList l;
  for (QModelIndex p = Index.parent(); p.isValid(); p = p.parent()) {
    const CSymbol* pSym = SymbolOf(p);
    if (pSym && IsPointerTag(pSym->TypeTag)) l << p;
  }
  return l;
}

// Posts at most one read for a row, or marks the row current when there is nothing to read. The
// answer comes back later through the window's OnDeviceRead handlers. While a connected target
// runs, nothing is asked for without WF_LIVE_ACCESS.
void CSymbolsDataModel::RequestItemData(const QModelIndex& Index) {
  if (!Index.isValid() || !SymWindow) return;
  const IWindowDevice& Device = WINDOW_GetDevice();
  if (!SymWindow->TestFlag(WF_LIVE_ACCESS) && Device.IsConnected() && !Device.IsHalted()) return;
  const QModelIndex Cell = Index.siblingAtColumn(0);
  CSymbol* pSym = SymbolOf(Cell);
  if (!pSym || !pSym->IsValid()) return;
  // A member reached through a pointer is read only once the pointer's value is current.
  const QModelIndexList Ancestors = GetPointerAncestors(Cell);
  for (const QModelIndex& a : Ancestors) {
    // The row's own state is left untouched, so it can be asked for again once the pointer's
    // answer has arrived.
    if (GetReadState(a) == SRS_PENDING) return;
  }
  for (const QModelIndex& a : Ancestors) {
    if (GetReadState(a) == SRS_STALE) {
      // The call repeats this walk for the pointer, so the outermost stale one is read first. For
      // a->b->x with a and b stale, asking for x asks for b, which asks for a, and only a is
      // posted. OnSymDataLocRead then carries on downwards with RequestChildData.
      RequestItemData(a);
      return;
    }
  }
  const ELF_SYM_LOC Loc = pSym->GetDataLoc();
  // Without a place there is nothing to read. The old bytes go, and the row is marked current so
  // that it does not count as waiting for a value.
  if (Loc.NumPieces == 0) {
    pSym->ValueBytes.clear();
    pSym->StringBytes.clear();
    SetReadState(Cell, SRS_CURRENT);
    return;
  }
  const QByteArray Zone = ZoneOf(Cell).toUtf8();
  const char* sZone = Zone.isEmpty() ? nullptr : Zone.constData();
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  switch (pSym->TypeTag) {
    // A struct, class or union has no single value to fetch; its members are rows of their own and
    // ask for themselves.
    case CTYPE_TAG_STRUCT:
    case CTYPE_TAG_CLASS:
    case CTYPE_TAG_UNION: SetReadState(Cell, SRS_CURRENT); return;
    case CTYPE_TAG_ARRAY:
      if (pSym->IsShownAsString() && pSym->GetAddress() != ~0ull) {
        SetReadState(Cell, SRS_PENDING);
        ++NumReadsPosted;
        // An array of 100 bytes is read for 32, one of 10 for 10. OnDeviceReadMemDone works out
        // the same number to recognise the answer, so the two must change together.
        const U32 n = static_cast<U32>(std::min<U64>(pSym->ByteSize, MAX_STRING_READ));
        pData->ReadMemAsync(SymWindow, pSym->GetAddress(), n, sZone, 0,
                            static_cast<I8>(GUI_Pref(VAR_ACCESS_WIDTH) & 0xFF), DEVICE_GetMemAccessFlags(false));
      } else {
        SetReadState(Cell, SRS_CURRENT);
      }
      return;
    default: break;
  }
  // Single values have 1 to 8 bytes, the range OnSymDataLocRead accepts. Anything else, and a
  // function, which has no data to show, is settled without a read.
  if (pSym->ByteSize == 0 || pSym->ByteSize > 8 || (pSym->Handle && ELFWRAP_IsFunction(pSym->Handle))) {
    SetReadState(Cell, SRS_CURRENT);
    return;
  }
  // Marked before the read is posted: were the answer to come during the call, marking afterwards
  // would put a finished row back to pending.
  SetReadState(Cell, SRS_PENDING);
  ++NumReadsPosted;
  pData->ReadSymDataAsync(SymWindow, &Loc, static_cast<U32>(pSym->ByteSize), DEVICE_GetMemAccessFlags(false), sZone);
}

void CSymbolsDataModel::RequestChildData(const QModelIndex& Index) {
  if (!SymWindow || !data(Index.siblingAtColumn(0), ITEM_ROLE_EXPANDED).toBool()) return;
  QModelIndexList TopAncestors;
  if (SymWindow->GetView()) {
    // The pointers above the topmost row in view may have scrolled out of sight, yet the rows in
    // view get their places from them. Such a child is therefore asked for below even when
    // IsItemStale says no.
    const QModelIndex Top = SymWindow->MapToSource(SymWindow->GetView()->indexAt(QPoint(0, 0)));
    TopAncestors = GetPointerAncestors(Top);
  }
  const int n = rowCount(Index.siblingAtColumn(0));
  for (int r = 0; r < n; ++r) {
    const QModelIndex c = index(r, 0, Index.siblingAtColumn(0));
    if (!SymbolOf(c)) continue;
    if (SymWindow->IsItemStale(c) || TopAncestors.contains(c)) RequestItemData(c);
  }
}

void CSymbolsDataModel::Clear() {
  BeginResetModel();
  Symbols.clear();
  endResetModel();
  CTableModel::Clear();
}

// Takes a copy, without the value bytes, so the new row starts unread. Row may equal the number of
// symbols, which appends; an invalid symbol or a row beyond that is refused.
bool CSymbolsDataModel::InsertSymbol(const CSymbol& Symbol, int Row) {
  if (!Symbol.IsValid() || Row < 0 || Row > GetNumSymbols()) return false;
  CSymbolPtr p(new CSymbol(Symbol));
  p->ValueBytes.clear();
  beginInsertRows(QModelIndex(), Row, Row);
  Symbols.insert(Symbols.begin() + Row, std::move(p));
  // Renumbered before endInsertRows, because views may ask for parents from then on and parent()
  // uses Index as the row.
  for (int i = Row; i < GetNumSymbols(); ++i) Symbols[size_t(i)]->Index = i;
  endInsertRows();
  return true;
}

// Done as a full model reset, which costs the views their expanded rows and selection.
// RemoveSymbol wraps the call in BackupState and RestoreState for that reason.
void CSymbolsDataModel::RemoveTopLevelRow(int Row) {
  if (Row < 0 || Row >= GetNumSymbols()) return;
  BeginResetModel();
  Symbols.erase(Symbols.begin() + Row);
  for (int i = 0; i < GetNumSymbols(); ++i) Symbols[size_t(i)]->Index = i;
  endResetModel();
}

// To is the place in the finished list: moving 0 to 2 in A B C gives B C A. No model signal is
// sent from here; telling the views is left to the caller.
void CSymbolsDataModel::MoveSymbol(int From, int To) {
  if (From == To || From < 0 || To < 0 || From >= GetNumSymbols() || To >= GetNumSymbols()) return;
  auto p = std::move(Symbols[size_t(From)]);
  Symbols.erase(Symbols.begin() + From);
  Symbols.insert(Symbols.begin() + To, std::move(p));
  for (int i = 0; i < GetNumSymbols(); ++i) Symbols[size_t(i)]->Index = i;
}

// With Replace the rows are made anew from copies. Without it the rows, their children and the
// indexes pointing at them stay and just take over the bytes, which makes sense only for a list
// that DiffersFrom has found to be the same.
void CSymbolsDataModel::SetSymbols(const QSymbolList& List, bool Replace) {
  if (Replace) {
    BeginResetModel();
    Symbols.clear();
    Symbols.reserve(size_t(List.size()));
    for (int i = 0; i < List.size(); ++i) {
      CSymbolPtr p(new CSymbol(List[i]));
      p->Index = i;
      Symbols.push_back(std::move(p));
    }
    endResetModel();
    // The read states described the old rows. Left in place, a new row could pass for one already
    // read.
    ClearCaches(ITEM_ROLE_READ_STATE + 1);
    return;
  }
  for (int i = 0; i < List.size() && i < GetNumSymbols(); ++i) {
    CSymbol& Mine = *GetTopLevelSymbol(i);
    const CSymbol& Theirs = List[i];
    // A constant carries its value in ConstBytes and has no bytes read from the target, so those
    // stand in when ValueBytes is empty.
    Mine.SetValueBytes(Theirs.ValueBytes.isEmpty() ? Theirs.ConstBytes : Theirs.ValueBytes);
    // The text was made from the bytes read already: taken over as it is.
    if (!Theirs.StringBytes.isEmpty()) Mine.StringBytes = Theirs.StringBytes;
  }
}

// Takes the symbols over without copying or completing them, so pending rows stay pending until
// someone needs them. This is the cheap way to fill a long list.
void CSymbolsDataModel::TakeSymbols(std::vector<CSymbolPtr> List) {
  BeginResetModel();
  Symbols = std::move(List);
  for (size_t i = 0; i < Symbols.size(); ++i) Symbols[i]->Index = static_cast<I32>(i);
  endResetModel();
  ClearCaches(ITEM_ROLE_READ_STATE + 1);
}

bool CSymbolsDataModel::DiffersFrom(const QSymbolList& List) const {
  if (List.size() != GetNumSymbols()) return true;
  // Another frame's variables may lie at the same frame-relative places: a row is the same
  // only for the same variable at the same place.
  for (int i = 0; i < List.size(); ++i) {
    const CSymbol& Mine = *GetTopLevelSymbol(i);
    if (List[i].Handle != Mine.Handle || List[i].GetName() != Mine.GetName()) return true;
    if (!SYMWIN_IsSameLoc(List[i].GetDataLoc(), Mine.GetDataLoc())) return true;
  }
  return false;
}

// Top-level rows are searched first, completing just those with a matching id; then the
// descendants of the completed ones. A member below a row still pending is not found. Gives null
// if there is no match.
CSymbol* CSymbolsDataModel::FindSymbol(U64 SymID) const {
  for (const auto& p : Symbols) {
    if (p->SymID != SymID) continue;
    p->Complete();
    if (p->IsValid()) return p.get();
  }
  for (const auto& p : Symbols) {
    if (p->IsPending()) continue;  // no children yet
    const CSymbol& d = p->FindDescendant(SymID);
    if (d.IsValid()) return const_cast<CSymbol*>(&d);
  }
  return nullptr;
}

// Turns typed text into the bytes to write; an empty result means the text was refused. pIsString
// tells the caller where they go: true for text at the target address, false for the symbol's own
// value.
QByteArray CSymbolsDataModel::ParseValueText(const CSymbol& Symbol, const QString& sText, bool* pIsString,
                                             int Format) {
  if (pIsString) *pIsString = false;
  if (sText.isEmpty()) return QByteArray();
  if (Symbol.BitSize != 0) {
    bool Ok = false;
    const U64 Current = Symbol.GetValueUnsigned(&Ok, false);
    const I64 v = TEXT_ParseInteger(sText, 0, &Ok);
    if (!Ok) return QByteArray();
    // A shift by 64 is undefined in C++, so a field of 64 bits gets its mask separately.
    const U64 Mask = Symbol.BitSize >= 64 ? ~0ull : ((1ull << Symbol.BitSize) - 1);
    // The neighbouring bits are kept from the current value. With 3 bits at offset 4, a current
    // 0xFF and the input 2, the field is cleared to 0x8F and becomes 0xAF. Input too large for the
    // field loses its upper bits: 9 is stored as 1.
    const U64 Merged = (Current & ~(Mask << Symbol.BitOffset)) | ((static_cast<U64>(v) & Mask) << Symbol.BitOffset);
    return SYM_U64Bytes(Merged, 8);
  }
  int Base = TEXT_GetNumberBase(sText);
  // The base comes from the text itself if it states one, then from the row's display format,
  // whose number serves as the base, and last from the type: 16 for a pointer, 10 otherwise.
  if (Base == 0) Base = Format;
  if (Base == 0) Base = Symbol.TypeTag == CTYPE_TAG_POINTER ? 16 : 10;
  int Code = Symbol.TypeInfo.BaseCode;
  // Pointers, references and types without a base code are parsed as an unsigned integer of their
  // size, with 4 bytes assumed for any size other than 1, 2 or 8.
  if (Symbol.TypeTag == CTYPE_TAG_POINTER || Symbol.TypeTag == CTYPE_TAG_REFERENCE || Code <= 0) {
    Code = Symbol.ByteSize == 8 ? BT_ULONGLONG : Symbol.ByteSize == 2 ? BT_USHORT : Symbol.ByteSize == 1 ? BT_UCHAR : BT_UINT;
  }
  QByteArray Bytes =
      (Symbol.TypeTag == CTYPE_TAG_ARRAY) ? QByteArray() : TEXT_ParseTypedValue(sText, Symbol.FileClass, Code, Base);
  if (!Bytes.isEmpty() && Symbol.ByteSize > 0 && Bytes.size() != static_cast<int>(Symbol.ByteSize)) {
    Bytes = Bytes.left(static_cast<int>(Symbol.ByteSize));
  }
  // Text is tried after the number, so on a char pointer a number changes the pointer itself,
  // while input that is no number replaces the characters it points to. Arrays skip the number
  // step. One pair of enclosing quotes is dropped.
  if (Bytes.isEmpty() && Symbol.IsShownAsString()) {
    QString s = sText;
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) s = s.mid(1, s.size() - 2);
    Bytes = s.toUtf8();
    // The text with its terminator must fit the target: the array's size, or the bytes
    // read for a pointer's text.
    const int Limit = Symbol.TypeTag == CTYPE_TAG_ARRAY ? static_cast<int>(Symbol.ByteSize)
                                                        : static_cast<int>(MAX_STRING_READ);
    if (Limit <= 0) return QByteArray();
    // One byte is kept free for the terminator, so a char[8] takes at most 7 bytes of text.
    if (Bytes.size() > Limit - 1) Bytes.truncate(Limit - 1);
    Bytes.append('\0');
    if (pIsString) *pIsString = true;
  }
  return Bytes;
}

// True means the edit was passed on: to the add command, to the rename, or as a posted write. The
// symbol's stored bytes are not touched here, so a new value shows once it has been read back.
bool CSymbolsDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole) return CTableModel::setData(Index, Value, Role);
  if (!Index.isValid() || !SymWindow) return false;
  const QString sText = Value.toString();
  if (IsEntryRow(Index)) {
    if (sText.trimmed().isEmpty()) return false;
    SYMWIN_PerformCommand(ID_WINDOW_ADD, {SymWindow->GetName(), sText.trimmed()});
    return true;
  }
  if (Index.column() == SYMCOL_NAME) {
    SymWindow->RenameItem(Index, sText);
    return true;
  }
  if (Index.column() != SYMCOL_VALUE) return false;
  CSymbol* pSym = SymbolOf(Index);
  if (!pSym) return false;
  bool IsString = false;
  const int Format = data(Index.siblingAtColumn(0), ITEM_ROLE_DISPLAY_FORMAT).toInt();
  QByteArray Bytes = ParseValueText(*pSym, sText, &IsString, Format);
  if (Bytes.isEmpty()) {
    LogWarning(QStringLiteral("\"%1\" is no value of type %2; nothing was written.").arg(sText, pSym->GetTypeName()));
    return false;
  }
  const QByteArray Zone = ZoneOf(Index).toUtf8();
  const char* sZone = Zone.isEmpty() ? nullptr : Zone.constData();
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  if (IsString) {
    // For an array this is its own place, for a pointer the place it points to. A null result is
    // not possible here: all ones stands for no address.
    const U64 Addr = pSym->GetTargetAddr();
    if (Addr == ~0ull) return false;
    return pData->WriteMemAsync(Addr, static_cast<U32>(Bytes.size()), reinterpret_cast<const U8*>(Bytes.constData()), 0,
                                static_cast<I8>(GUI_Pref(VAR_ACCESS_WIDTH) & 0xFF), DEVICE_GetMemAccessFlags(false),
                                sZone) == 0;
  }
  // An unchanged value is not written again, so leaving the editor without a change does not touch
  // the target.
  if (Bytes == pSym->CurrentBytes()) return false;
  const int Offset = pSym->GetLocOffset();
  if (Offset != 0) {
    // The value shown is the register's content plus this offset, added in OnSymDataLocRead, so it
    // is taken off again before writing. With offset 8 and the register at 0x1000 the row shows
    // 0x1008; entering 0x1010 writes 0x1008. The cast through I64 keeps a negative offset right.
    U64 v = 0;
    memcpy(&v, Bytes.constData(), static_cast<size_t>(std::min<int>(Bytes.size(), 8)));
    Bytes = SYM_U64Bytes(v - static_cast<U64>(static_cast<I64>(Offset)), 8);
  }
  if (pSym->ByteSize == 0) return false;
  ELF_SYM_LOC Loc = pSym->GetDataLoc();
  return pData->WriteSymDataAsync(&Loc, static_cast<U32>(pSym->ByteSize), sZone, DEVICE_GetMemAccessFlags(false),
                                  reinterpret_cast<U8*>(Bytes.data())) == 0;
}

// ---------------------------------------------------------------------------------------
// Proxy

bool CSymbolsDataProxyModel::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  if (SourceParent.isValid()) {
    const CSymbol* pParent = CSymbolsDataModel::SymbolOf(SourceParent);
    if (GUI_Pref(PREF_HIDE_MEMBER_FUNCS) != 0 && pParent && sourceModel()) {
      // Hides what lies below a function as well as function rows themselves. Top-level functions
      // stay, since this branch looks at rows with a parent.
      if (pParent->Handle && ELFWRAP_IsFunction(pParent->Handle)) return false;
      const QModelIndex Row = sourceModel()->index(SourceRow, 0, SourceParent);
      const CSymbol* pRow = CSymbolsDataModel::SymbolOf(Row);
      if (pRow && pRow->Handle && ELFWRAP_IsFunction(pRow->Handle)) return false;
    }
    // Zero or less means no limit. The source row is counted, so with a limit of 10 rows 0 to 9
    // can show, and member functions hidden above still use up their places.
    if (SourceRow >= GUI_Pref(PREF_MAX_SYMBOL_MEMBERS) && GUI_Pref(PREF_MAX_SYMBOL_MEMBERS) > 0) return false;
  }
  return CSortFilter::filterAcceptsRow(SourceRow, SourceParent);
}

// ---------------------------------------------------------------------------------------
// Window

CSymbolsWindow::CSymbolsWindow(QWidget* pParent, const QString& sName, WINDOW_FLAGS Flags,
                               const SYMBOLS_MODEL_FACTORY& Factory)
    : CModelViewWindow(pParent, sName) {
  // Bit becomes 0 once the top bit is shifted out. Without that test a set top bit would keep the
  // loop running for ever, since 0 is not above Flags.
  for (U32 Bit = 1; Bit != 0 && Bit <= Flags; Bit <<= 1) {
    if (Flags & Bit) SetFlag(Bit, true);
  }
  auto* pView = new CTreeView(this, true);
  SetView(pView, true);
  SymModel = Factory ? Factory(this) : new CSymbolsDataModel(this);
  SetDataModel(SymModel, new CSymbolsDataProxyModel(pView, SymModel));
  // Needs the view and the model in place, as it sets up columns, and creates the actions, so the
  // connections have to come after it.
  SetupView();
  connect(actionSymRemove, &QAction::triggered, this, &CSymbolsWindow::OnActionRemoveTriggered);
  connect(actionSymShowMemberFuncs, &QAction::triggered, this, &CSymbolsWindow::OnActionShowMemberFuncsToggled);
  Clear();
}

CSymbolsWindow::~CSymbolsWindow() {
  // Hidden while the view and its models still stand.
  hide();
}

void CSymbolsWindow::SetupView() {
  setObjectName(QStringLiteral("SymbolsWindow"));
  resize(FORM_WIDTH, FORM_HEIGHT);
  setMinimumSize(FORM_WIDTH, 0);
  QAction** apActions[] = {&actionSymRemove, &actionSymAutoMode, &actionSymShowMemberFuncs};
  for (size_t i = 0; i < std::size(aSymFormActions); ++i) {
    const SYM_FORM_ACTION& a = aSymFormActions[i];
    auto* pAction = new QAction(this);
    pAction->setObjectName(QLatin1String(a.sName));
    pAction->setText(QLatin1String(a.sText));
    pAction->setToolTip(QLatin1String(a.sToolTip));
    pAction->setStatusTip(i == 0 ? QStringLiteral("Remove Symbol from Watched Data") : QLatin1String(a.sToolTip));
    pAction->setCheckable(a.Checkable);
    // The shortcut acts while the focus is in this window or a child of it, so several symbol
    // windows can each have Shift+R without making it ambiguous.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (a.sShortcut) pAction->setShortcut(QKeySequence(QLatin1String(a.sShortcut)));
    if (a.sIcon) pAction->setIcon(QIcon(QLatin1String(a.sIcon)));
    *apActions[i] = pAction;
  }
  ACTION_LinkWidgetActions(this);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  for (int c = 0; c < SYMCOL_COUNT; ++c) SetColumnFlags(c, aSymColumnFlags[c]);
  SetColumnEditable(SYMCOL_VALUE, true);
  MenuExcludedColumns[SYMCOL_REFRESH] = true;
  ShowColumn(SYMCOL_REFRESH, false, false);
  // Access starts hidden and is shown by SetSrcLanguage when the program is C++.
  ShowColumn(SYMCOL_ACCESS, false, false);
  addAction(actionSymShowMemberFuncs);
  addAction(actionExpandAll);
  addAction(actionCollapseAll);
  for (int Id : {ID_BP_CLEAR_WP, ID_BP_SET_WP, ID_BP_EDIT_DIALOG_WP}) {
    if (QAction* pAction = ACTION_GetQAction(Id)) addAction(pAction);
  }
}

// Completes rows until it meets one with children. An empty list counts as flat.
bool CSymbolsWindow::IsFlat() {
  for (int r = 0; r < SymModel->GetNumSymbols(); ++r) {
    if (SymModel->GetTopLevelSymbol(r)->GetNumChildren() > 0) return false;
  }
  return true;
}

void CSymbolsWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
    case PREF_MAX_SYMBOL_MEMBERS:
      // The limit is applied by the proxy's filter, so the rows have to be filtered again; the
      // symbols themselves do not change.
      if (ProxyModel) ProxyModel->invalidate();
      break;
    case PREF_HIDE_MEMBER_FUNCS:
      if (ProxyModel) ProxyModel->invalidate();
      UpdateActionStates();
      break;
    // Turns the question about large arrays back on after the check box in OnItemAboutToExpand has
    // switched it off.
    case PREF_RESET_DIALOG_DNSA: SYSVAR_SetValue(&SysVarTable[PREF_ASK_MAX_SYMBOL_MEMBERS], 1, true); break;
    case PREF_SHOW_CHAR_TEXT:
    case PREF_SHOW_SHORT_TEXT:
    case PREF_SHOW_INT_TEXT:
    case PREF_SHOW_CHAR_PTR_TEXT:
    case PREF_SHOW_SHORT_PTR_TEXT:
    // These settings bear on which values are shown as text, so the refresh runs at once instead
    // of waiting for the timer.
    case PREF_SHOW_INT_PTR_TEXT: OnUpdateTimerTimeout(); break;
    default: break;
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

void CSymbolsWindow::SetSrcLanguage(ELF_SRC_LANG Lang) {
  ShowColumn(SYMCOL_ACCESS, Lang == ELF_SRC_LANG_CPP, false);
  RepaintView();
  Sort(-1, -1);
}

// The bytes live in the symbols, the previous value, change level and read state in the model's
// caches. They go together, so that no state outlives the value it describes.
void CSymbolsWindow::Invalidate() {
  SymModel->ClearValues();
  SymModel->ClearCaches(ITEM_ROLE_PREV_VALUE + 1);
  SymModel->ClearCaches(ITEM_ROLE_CHANGE_LEVEL + 1);
  SymModel->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  Repaint();
}

// The row's own format comes first, then the window's, then the type's: hex for arrays, pointers
// and references, decimal for the rest. A row without a symbol is left to the base class.
U8 CSymbolsWindow::GetItemDisplayFormat(const QModelIndex& Index) {
  const CSymbol* pSym = CSymbolsDataModel::SymbolOf(Index);
  if (!pSym) return CModelViewWindow::GetItemDisplayFormat(Index);
  const QVariant Own = SymModel->data(Index.siblingAtColumn(0), ITEM_ROLE_DISPLAY_FORMAT);
  if (Own.isValid() && Own.toInt() != DISPLAY_FORMAT_DEFAULT) return static_cast<U8>(Own.toInt());
  if (m_DisplayFormat != DISPLAY_FORMAT_DEFAULT) return static_cast<U8>(m_DisplayFormat);
  const int Tag = pSym->TypeTag;
  return (Tag == CTYPE_TAG_ARRAY || IsPointerTag(Tag)) ? DISPLAY_FORMAT_HEX : DISPLAY_FORMAT_DEC;
}

// While the window accepts no updates no row counts as stale, so a refresh asks the target for
// nothing.
bool CSymbolsWindow::IsItemStale(const QModelIndex& Index) {
  return IsAcceptingUpdates() && CModelViewWindow::IsItemStale(Index);
}

// The current row is tried first, so it wins when several rows have the same expression. Beyond it
// just the rows due for refresh are searched; GetIndexOf goes through all top-level names.
QModelIndex CSymbolsWindow::FindItem(const QString& sText, Qt::CaseSensitivity Case) {
  QModelIndexList l;
  const QModelIndex Current = MapToSource(GetCurrentIndex(0));
  if (Current.isValid()) l << Current;
  l << GetRefreshItems(0);
  for (const QModelIndex& i : l) {
    CSymbol* pSym = CSymbolsDataModel::SymbolOf(i);
    if (pSym && pSym->GetExpression().compare(sText, Case) == 0) return i.siblingAtColumn(0);
  }
  return QModelIndex();
}

// The rows an answer may belong to. The pointers above the first refreshed row are included
// because RequestItemData may have read one of them on that row's behalf.
QModelIndexList CSymbolsWindow::GetAnswerCandidates() {
  QModelIndexList l = GetRefreshItems(0);
  if (!l.isEmpty()) l << SymModel->GetPointerAncestors(l.first());
  return l;
}

// ---- Rows ----

CSymbol CSymbolsWindow::MakeSymbolFromName(const QString& sName, int Row) const {
  // The evaluation serves to find the symbol handle; the row's symbol is then built from it at the
  // current PC, or with all ones when the PC cannot be had. An expression that yields no handle
  // gets a placeholder with the same name and no location.
  const CSymbol r = EXPR_Evaluate(sName);
  if (r.Handle) {
    const IWindowDevice& Device = WINDOW_GetDevice();
    return CSymbol(r.Handle, Device.GetPCStatus() ? ~0ull : Device.GetPC(), Row, nullptr);
  }
  return CSymbol(sName, CTypeInfo(0, QStringLiteral("<outofscope>")), ELF_SYM_LOC{});
}

bool CSymbolsWindow::AddSymbol(const QString& sName) {
  AddSymbol(MakeSymbolFromName(sName, SymModel->GetNumSymbols()));
  return true;
}

void CSymbolsWindow::AddSymbol(const CSymbol& Symbol) { InsertSymbol(Symbol, SymModel->GetNumSymbols()); }

void CSymbolsWindow::SetSymbols(const QSymbolList& Symbols) {
  RepaintView();
  SymModel->SetSymbols(Symbols, true);
  RefreshStaleItems();
  emit ContentChanged();
}

void CSymbolsWindow::TakeSymbols(std::vector<CSymbolPtr> Symbols) {
  RepaintView();
  SymModel->TakeSymbols(std::move(Symbols));
  RefreshStaleItems();
  emit ContentChanged();
}

void CSymbolsWindow::SetSymbols(const QStringList& Names) {
  QSymbolList l;
  for (int i = 0; i < Names.size(); ++i) l << MakeSymbolFromName(Names[i], i);
  SetSymbols(l);
}

bool CSymbolsWindow::InsertSymbol(const QString& sName, int) { return AddSymbol(sName); }

bool CSymbolsWindow::InsertSymbol(const CSymbol& Symbol, int Row) {
  RepaintView();
  const bool Done = SymModel->InsertSymbol(Symbol, Row);
  emit ContentChanged();
  return Done;
}

// Member rows cannot be removed: for them the list stays as it is. Index must not be used again
// after the call, since the model is reset.
void CSymbolsWindow::RemoveSymbol(const QModelIndex& Index, bool KeepItemAttribs) {
  if (!Index.isValid()) return;
  // Done first, while Index still refers to the row.
  if (!KeepItemAttribs) ClearItemAttribs(Index.siblingAtColumn(0), true, true);
  BackupState(0);
  if (!Index.parent().isValid()) SymModel->RemoveTopLevelRow(Index.row());
  RestoreState(0);
  emit ContentChanged();
}

// Removes the first row with this name and stops, as the rows after it have moved by then.
void CSymbolsWindow::RemoveSymbol(const QString& sName, bool KeepItemAttribs) {
  for (int r = 0; r < SymModel->GetNumSymbols(); ++r) {
    if (SymModel->GetTopLevelName(r) == sName) {
      RemoveSymbol(SymModel->index(r, 0), KeepItemAttribs);
      return;
    }
  }
}

// Returns true if the rows were replaced. With the same variables at the same places just the
// bytes are taken over, so the tree keeps its shape without a backup and restore.
bool CSymbolsWindow::UpdateSymbols(const QSymbolList& Symbols) {
  if (!SymModel->DiffersFrom(Symbols)) {
    SymModel->SetSymbols(Symbols, false);
    return false;
  }
  BackupState(0);
  SymModel->SetSymbols(Symbols, true);
  RestoreState(0);
  return true;
}

CSymbol* CSymbolsWindow::GetSymbol(const QModelIndex& Index) { return CSymbolsDataModel::SymbolOf(Index); }

CSymbol* CSymbolsWindow::GetSymbol(U64 SymID) { return SymModel->FindSymbol(SymID); }

QSymbolList CSymbolsWindow::GetSymbols() const { return SymModel ? SymModel->GetSymbols() : QSymbolList(); }

QStringList CSymbolsWindow::GetSymbolNames() const {
  QStringList l;
  for (int r = 0; r < SymModel->GetNumSymbols(); ++r) l << SymModel->GetTopLevelName(r);
  return l;
}

QModelIndex CSymbolsWindow::GetIndexOf(const QString& sName, Qt::CaseSensitivity Case) const {
  for (int r = 0; r < SymModel->GetNumSymbols(); ++r) {
    if (SymModel->GetTopLevelName(r).compare(sName, Case) == 0) return SymModel->index(r, 0);
  }
  return QModelIndex();
}

// ---- Updates ----

bool CSymbolsWindow::IsAcceptingUpdates() {
  if (!IsActive() && !TestFlag(WF_LIVE_ACCESS)) return false;
  const IWindowDevice& Device = WINDOW_GetDevice();
  if (Device.IsConnected() && !CDevice::GetInstance()->IsSessionStarted()) return false;
  if (TestFlag(WF_LIVE_ACCESS)) return true;
  return !Device.IsConnected() || Device.IsHalted();
}

void CSymbolsWindow::WritePendingMemberLimit() {
  if (PendingMemberLimit == 0) return;
  ACTION_EditPreference(PREF_MAX_SYMBOL_MEMBERS, PendingMemberLimit, true, true);
  PendingMemberLimit = 0;
}

void CSymbolsWindow::OnUpdateTimerTimeout() {
  WritePendingMemberLimit();
  if (IsAcceptingUpdates()) {
    RefreshStaleItems();
    return;
  }
  const IWindowDevice& Device = WINDOW_GetDevice();
  // Tried again later when something other than a running target stood in the way, such as an
  // inactive window. While the target runs the timer is not restarted from here.
  if (!Device.IsConnected() || Device.IsHalted()) UpdateTimer->start();
}

// Serves good and failed reads alike; a failure has null data, which empties the value and still
// makes the row current, so the row does not stay pending. All matching rows take the answer, so a
// variable listed twice is filled in both places.
void CSymbolsWindow::OnSymDataLocRead(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone, const U8* paData) {
  if (NumBytes < 1 || NumBytes > 8 || !IsAcceptingUpdates()) return;
  const QString Zone = sZone ? QString::fromUtf8(sZone) : QString();
  for (const QModelIndex& c : GetAnswerCandidates()) {
    CSymbol* pSym = CSymbolsDataModel::SymbolOf(c);
    if (!pSym || SymModel->GetReadState(c) == SRS_CURRENT || pSym->ByteSize != NumBytes) continue;
    const ELF_SYM_LOC Mine = pSym->GetDataLoc();
    if (!SYMWIN_IsSameLoc(Mine, Loc) || !UTIL_IsSameNameOrDefault(SymModel->data(c, ITEM_ROLE_MEM_ZONE).toString(), Zone)) {
      continue;
    }
    QByteArray v = paData ? QByteArray(reinterpret_cast<const char*>(paData), static_cast<int>(NumBytes)) : QByteArray();
    const int Offset = pSym->GetLocOffset();
    // Such a symbol's value is an address relative to a register, and what was read is the
    // register alone. setData takes the same offset off again.
    if (!v.isEmpty() && Offset != 0 && Mine.NumPieces == 1 && Mine.Pieces[0].Kind == SYM_LOC_REGISTER_OFFSET) {
      UTIL_AddToBytes(v, static_cast<U64>(static_cast<I64>(Offset)), static_cast<int>(NumBytes));
    }
    const bool Changed = pSym->SetValueBytes(v);
    SymModel->SetReadState(c, SRS_CURRENT);
    if (pSym->TypeTag == CTYPE_TAG_POINTER) {
      bool Ok = false;
      const U64 Target = pSym->GetValueUnsigned(&Ok, false);
      // The text is fetched again if the pointer has moved or no text is held yet. A null pointer
      // is not followed.
      if (pSym->IsShownAsString() && (Changed || pSym->StringBytes.isEmpty()) && Ok && Target != 0) {
        CDeviceDataManager::GetInstance()->ReadMemAsync(this, Target, MAX_STRING_READ, sZone, 0,
                                                        static_cast<I8>(GUI_Pref(VAR_ACCESS_WIDTH) & 0xFF),
                                                        DEVICE_GetMemAccessFlags(false));
      }
      // The members lie wherever the pointer now points, so their values are out of date. Marking
      // them stale has to come before RequestChildData, which picks the children to read by that
      // state.
      SetItemData(c, ITEM_ROLE_READ_STATE, SRS_STALE, true, false);
      SymModel->RequestChildData(c);
    }
  }
}

void CSymbolsWindow::OnDeviceReadLocDone(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone, const U8* paData) {
  OnSymDataLocRead(Loc, NumBytes, sZone, paData);
}

void CSymbolsWindow::OnDeviceReadLocFailed(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone) {
  OnSymDataLocRead(Loc, NumBytes, sZone, nullptr);
}

// An answer is matched by the address the text starts at. A pointer must also have its value in,
// since that address comes from it; an array must have asked for just this many bytes.
void CSymbolsWindow::OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData, U8* paStatus) {
  if (!IsAcceptingUpdates() || NumBytes > MAX_STRING_READ || sZone != nullptr) return;
  for (const QModelIndex& c : GetAnswerCandidates()) {
    CSymbol* pSym = CSymbolsDataModel::SymbolOf(c);
    if (!pSym || !pSym->IsShownAsString() || pSym->GetTargetAddr() != Addr) continue;
    if (pSym->TypeTag == CTYPE_TAG_POINTER) {
      if (SymModel->GetReadState(c) != SRS_CURRENT) continue;
    } else if (NumBytes != std::min<U64>(pSym->ByteSize, MAX_STRING_READ)) {
      continue;
    }
    QByteArray Bytes(reinterpret_cast<const char*>(paData), static_cast<int>(NumBytes));
    for (U32 i = 0; paStatus && i < NumBytes; ++i) {
      // One byte that could not be read discards the whole text, so no partly wrong text is shown.
      if (paStatus[i] != 0) {
        Bytes.clear();
        break;
      }
    }
    pSym->SetStringBytes(Bytes);
    SymModel->SetReadState(c, SRS_CURRENT);
  }
}

void CSymbolsWindow::OnDeviceWPStateChanged() {
  Repaint();
  UpdateActionStates();
}

// ---- Display format, actions, clicks ----

void CSymbolsWindow::OnGuiInitComplete() {
  if (QAction* pAction = ACTION_GetQAction(309)) addAction(pAction);
}

void CSymbolsWindow::OnDisplayFormatChanged(int Format) {
  m_DisplayFormat = Format;
  UpdateActionStates();
  RepaintView();
}

void CSymbolsWindow::UpdateActionStates() {
  actionSymRemove->setVisible(!IsEmpty());
  actionSymRemove->setEnabled(!IsEmpty());
  // These actions are shared with the rest of the program, so they are hidden only while this
  // window has the focus.
  if (HasFocus()) {
    for (int Id : {ID_BP_SET, ID_BP_CLEAR}) {
      if (QAction* pAction = ACTION_GetQAction(Id)) pAction->setVisible(false);
    }
  }
  const bool Cpp = ELFWRAP_IsProgramOpen() && ELFWRAP_State().ProgramSrcLang == ELF_SRC_LANG_CPP;
  actionSymShowMemberFuncs->setVisible(Cpp);
  actionSymShowMemberFuncs->setEnabled(Cpp);
  // The action says show and the preference says hide, so the sense is reversed here and again in
  // OnActionShowMemberFuncsToggled.
  actionSymShowMemberFuncs->setChecked(GUI_Pref(PREF_HIDE_MEMBER_FUNCS) == 0);
  OnDocStateChanged();
}

void CSymbolsWindow::OnItemClicked(const QModelIndex& Index) {
  UpdateActionStates();
  // Arguments left from an earlier selection would make the watch commands act on that symbol.
  // They are cleared before the index is tested, so a click beside the rows drops them too.
  ACTION_ClearArgs(ID_WATCH_ADD);
  ACTION_ClearArgs(ID_WATCH_QUICK);
  if (!Index.isValid()) return;
  if (const CSymbol* pSym = CSymbolsDataModel::SymbolOf(Index)) {
    emit InstSelected(~0ull);
    emit SymbolSelected(pSym->SymID);
  } else {
    // The entry row has no symbol; id 0 reports that nothing is selected.
    emit SymbolSelected(0);
  }
}

void CSymbolsWindow::OnItemActivated(const QModelIndex& Index) {
  // Value cells and editable cells are left out, because activating those belongs to editing and
  // should not jump to the source.
  if (Index.isValid() && Index.column() != SYMCOL_VALUE && !(SymModel->flags(Index) & Qt::ItemIsEditable)) {
    ACTION_Trigger(ID_SHOW_SOURCE);
  }
}

void CSymbolsWindow::OnActionRemoveTriggered() {
  const QModelIndex Current = MapToSource(GetCurrentIndex(0));
  const CSymbol* pSym = CSymbolsDataModel::SymbolOf(Current);
  if (pSym && !pSym->GetName().isEmpty()) SYMWIN_PerformCommand(ID_WINDOW_REMOVE, {GetName(), pSym->GetName()});
}

void CSymbolsWindow::OnActionShowMemberFuncsToggled() {
  ACTION_EditPreference(PREF_HIDE_MEMBER_FUNCS, actionSymShowMemberFuncs->isChecked() ? 0 : 1, false, true);
}

// Before a large array opens, the user may be asked how many elements to show. With a limit of 200
// an array of 1000 elements asks and one of 200 does not. Setting Continue to false keeps the row
// closed.
void CSymbolsWindow::OnItemAboutToExpand(const QModelIndex& Index, bool& Continue) {
  const QModelIndex Source = MapToSource(Index).siblingAtColumn(0);
  const CSymbol* pSym = CSymbolsDataModel::SymbolOf(Source);
  const I64 Limit = GUI_Pref(PREF_MAX_SYMBOL_MEMBERS);
  if (pSym && pSym->TypeTag == CTYPE_TAG_ARRAY && GUI_Pref(PREF_ASK_MAX_SYMBOL_MEMBERS) != 0 && ArrayCntPopupAllowed &&
      static_cast<I64>(pSym->GetTypeInfo().ArrayInfo.ElemCount) > Limit) {
    CInputDialog Dialog(this);
    Dialog.Mode = 1;
    Dialog.SetTitle(QStringLiteral("Display ") + pSym->GetName().left(50));
    if (Dialog.groupBox) {
      Dialog.groupBox->setTitle(QStringLiteral("Number of elements:"));
      Dialog.groupBox->show();
    }
    if (Dialog.lineEdit) Dialog.lineEdit->setText(QString::number(pSym->GetTypeInfo().ArrayInfo.ElemCount));
    if (Dialog.checkBox) {
      Dialog.checkBox->setText(QStringLiteral("Do not show again"));
      Dialog.checkBox->setVisible(GUI_Pref(PREF_DIALOG_SHOW_DNSA) != 0);
    }
    const int Result = Dialog.exec();
    // The check box counts whatever button closed the dialog, so a cancelled expansion can switch
    // the question off as well.
    if (Dialog.checkBox && Dialog.checkBox->isChecked()) {
      SYSVAR_SetValue(&SysVarTable[PREF_ASK_MAX_SYMBOL_MEMBERS], 0, true);
    }
    if (Result != 1) {
      Continue = false;
    } else if (Dialog.GetNumber() != Limit) {
      // Kept for the timer, which writes it through WritePendingMemberLimit. Changing this
      // preference makes SetPreference invalidate the proxy, which must not happen while the view
      // is in the middle of expanding a row. Zero means nothing is waiting.
      PendingMemberLimit = static_cast<U32>(Dialog.GetNumber());
      UpdateTimer->start();
    }
  }
  SetItemData(Source, ITEM_ROLE_EXPANDED, 1, false, true);
}

void CSymbolsWindow::AddItemCommands(QMenu* pMenu, std::initializer_list<int> Ids, std::initializer_list<int> ShowIds) {
  QAction* pClear = ACTION_GetQAction(ID_BP_CLEAR_WP);
  QAction* pSet = ACTION_GetQAction(ID_BP_SET_WP);
  // Clear and Set share one place in the menu: Clear if its action is visible at the moment,
  // otherwise Set.
  if (pClear && pClear->isVisible()) {
    pMenu->addAction(pClear);
  } else if (pSet) {
    pMenu->addAction(pSet);
  }
  for (int Id : Ids) {
    if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
  }
  pMenu->addSeparator();
  for (int Id : ShowIds) {
    if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
  }
}

void CSymbolsWindow::AddViewCommands(QMenu* pMenu, QPoint TablePos, bool HasCurrentItem) {
  AddDisplayMenus(TablePos, pMenu, HasCurrentItem);
  // Separators follow only if something is above them, so a menu without display entries does not
  // begin with a line.
  if (!pMenu->isEmpty()) pMenu->addSeparator();
  AddExpandCollapseActions(pMenu);
  if (!pMenu->isEmpty()) pMenu->addSeparator();
}

// Builds the drag and leaves starting it to the caller. From the name column it carries the full
// expression, which still means something outside the tree; from other columns, or if there is no
// expression, the text shown.
QDrag* CSymbolsWindow::CreateDrag(const QModelIndex& Index) {
  if (!View || !Index.isValid()) return nullptr;
  const QModelIndex Source = MapToSource(Index);
  CSymbol* pSym = CSymbolsDataModel::SymbolOf(Source);
  QString sText = (Source.column() == 0 && pSym) ? pSym->GetExpression() : QString();
  if (sText.isEmpty()) sText = Source.data(Qt::DisplayRole).toString();
  const QRect Item = View->visualRect(Index);
  const QFont Font = Index.data(Qt::FontRole).canConvert<QFont>() ? Index.data(Qt::FontRole).value<QFont>() : font();
  const QIcon Icon = Index.data(Qt::DecorationRole).value<QIcon>();
  const QPixmap IconPixmap = Icon.isNull() ? QPixmap() : Icon.pixmap(16, 16);
  const QFontMetrics Metrics(Font);
  const int IconWidth = IconPixmap.isNull() ? 0 : IconPixmap.width() + 6;
  // Six pixels of margin on either side of the text, plus the icon and a gap of 6. A text 100
  // pixels wide with a 16-pixel icon gives 100 + 12 + 22 = 134.
  QPixmap Label(Metrics.horizontalAdvance(sText) + 12 + IconWidth, Item.height() + 1);
  Label.fill(GUI_GetBaseColor());
  {
    // The painter has a block of its own so that it is finished with the pixmap before the drag
    // takes it.
    QPainter p(&Label);
    p.setPen(GUI_GetTextColor(true));
    p.drawRect(Label.rect().adjusted(0, 0, -1, -1));
    if (!IconPixmap.isNull()) p.drawPixmap(0, 0, IconPixmap);
    p.setFont(Font);
    p.drawText(QRect(IconWidth + 6, 1, Label.width() - IconWidth - 7, Label.height() - 2), Qt::AlignVCenter, sText);
  }
  auto* pMime = new QMimeData;
  pMime->setText(sText);
  auto* pDrag = new QDrag(View);
  pDrag->setMimeData(pMime);
  pDrag->setPixmap(Label);
  // Places the label under the mouse just where the cell was when pressed, so it seems to lift off
  // the row.
  pDrag->setHotSpot(PressPos - Item.topLeft());
  return pDrag;
}

#include "moc_SymbolsWindow.cpp"
