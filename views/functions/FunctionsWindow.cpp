/*
 * Feeds a two-level tree of functions and their inlined instances from the symbol database to a
 * window that shows them and runs breakpoint and show commands on the current row. A load builds
 * the rows with little more than names and handles; ranges, locations, instruction counts and
 * class names are read on first use and kept in the row. The rows stay where they were built,
 * because model indexes and parent links point at them: sorting only permutes lists of places
 * beside them. Breakpoint marks also live in the rows, so they are worked out again after a load
 * and whenever the device's breakpoints change.
 */
#include "views/functions/FunctionsWindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMap>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <vector>

#include "base/AddrRanges.h"
#include "base/FilesAndPaths.h"
#include "base/GuiThread.h"
#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/ShowActionIds.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "gui/Menus.h"
#include "gui/SortFilter.h"
#include "gui/TextRanks.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointRecords.h"
#include "views/profile/CodeAnalysis.h"
#include "views/symbols/SymbolsWindow.h"

namespace {

using namespace BreakCommandIds;
using namespace ShowCommandIds;

// The tags are DWARF's numbers for kinds of debug entries, compared with what ELFWRAP_GetSymTag
// returns.
constexpr U32 TAG_CLASS = 0x02;
constexpr U32 TAG_ENUM = 0x04;
constexpr U32 TAG_STRUCT = 0x13;
constexpr U32 TAG_UNION = 0x17;
constexpr U32 TAG_INLINED_SUBROUTINE = 0x1D;
// Numbers of the command records for the window's two own actions; UpdateActionStates changes a
// record only when it holds this window's action.
constexpr int ID_FUNC_SET_BP = 376;
constexpr int ID_FUNC_CLEAR_ALL_BP = 377;
constexpr int LANG_CPP = 2;

const char* const aHeaders[FUNCCOL_COUNT] = {"Name", "Address", "Size", "#Insts", "Class", "Source"};
// One entry per column, in the order of aHeaders. GetOrderKind takes 0x01 as a text column, and
// 0x08 or 0x10 as numbers for Address, Size and #Insts.
const U8 aColumnFlags[FUNCCOL_COUNT] = {0x01, 0x08, 0x10, 0x10, 0x01, 0x01};

// Walks the debug entries around the function and takes the name of the first struct, class, enum
// or union. A function outside any type gives an empty string.
QString ClassNameOf(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  // Class names are those of C++ member functions: a program without C++ units has none.
  if (ELFWRAP_State().ProgramSrcLang != LANG_CPP) return QString();
  for (ELF_SYM_HANDLE s : ELFWRAP_GetEnclosingDies(h)) {
    const U32 Tag = ELFWRAP_GetSymTag(s);
    if (Tag == TAG_STRUCT || Tag == TAG_CLASS || Tag == TAG_ENUM || Tag == TAG_UNION) {
      return ELFWRAP_GetSymName(s, 0);
    }
  }
  return QString();
}

// Puts a level's rows in a new order (for each place, the row that stands there): ByRow
// gives each row's place in List, and each item learns its row.
void PutInOrder(const std::vector<int>& Order, std::vector<I32>* pByRow, QList<FUNC_ITEM>* pList) {
  // The new list is built apart, since each place may still be needed after it would have been
  // overwritten. With *pByRow {2, 0, 1} and Order {1, 2, 0} the result is {0, 1, 2}: row 0 takes
  // the old row 1, which was item 0.
  std::vector<I32> ByRow(Order.size());
  for (size_t k = 0; k < Order.size(); ++k) ByRow[k] = (*pByRow)[size_t(Order[k])];
  *pByRow = std::move(ByRow);
  // Row is the way back from an item to its place. parent() and the persistent indexes rely on it,
  // so it must change together with ByRow.
  for (size_t Row = 0; Row < pByRow->size(); ++Row) (*pList)[(*pByRow)[Row]].Row = I32(Row);
}

// The file name of a source file (after the last slash or backslash of its path); with
// Names, one string per file.
FUNC_ITEM::FILE_NAME FileNameOf(U32 File, FUNC_ITEM::FILE_NAMES* pNames) {
  // HasPath tells a file number without a path from one with a path, so that ReadDetails knows
  // when to try its next source.
  const auto Read = [File] {
    const QString sPath = ELFWRAP_GetSrcFilePath(File);
    return FUNC_ITEM::FILE_NAME{FILE_GetFileName(sPath), !sPath.isEmpty()};
  };
  if (!pNames) return Read();
  auto it = pNames->constFind(File);
  // A file without a path is kept too, so its number is looked up once as well.
  if (it == pNames->constEnd()) it = pNames->insert(File, Read());
  return it.value();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Rows

FUNC_ITEM::FUNC_ITEM(ELF_SYM_HANDLE hSym, const QString* pOwnName) {
  // Reads only what a row needs to exist. For a function that is the name, the handle and the
  // inlined instances; its range waits for ReadRange. An inlined instance gets its range at once,
  // because the range decides whether it becomes a row.
  IsInlined = ELFWRAP_GetSymTag(hSym) == TAG_INLINED_SUBROUTINE;
  if (IsInlined) {
    // An inlined copy without code is no row; its range tells copies apart.
    const CAddrRange Range = ELFWRAP_GetSymAddrRange(hSym);
    // Leaves before Name and Handle are set; the loop below drops such an instance.
    if (Range.Size == 0) return;
    Addr = Range.Start;
    Size = Range.Size;
    IsRangeRead = true;
  }
  // An instance bears the name of the function it was inlined into, not its own, which is why
  // NameText puts "inlined in" before it.
  Name = IsInlined ? ELFWRAP_GetSymName(ELFWRAP_GetParentFunc(hSym), 0)
                   : (pOwnName ? *pOwnName : ELFWRAP_GetSymName(hSym, 0));
  Handle = hSym;
  if (IsInlined) return;
  // The recursion is one level deep: the constructor returns above for an inlined entry, so an
  // instance never collects instances of its own.
  for (ELF_SYM_HANDLE hInst : ELFWRAP_GetInlineInstances(hSym)) {
    FUNC_ITEM Inst(hInst);
    if (Inst.IsEmpty() || Inst.Addr == 0 || Inst.Size == 0) continue;
    bool Taken = false;
    for (const FUNC_ITEM& i : Instances) {
      // Two entries count as one instance when they share the handle or the exact range. Instances
      // at 0x100 with sizes 8 and 12 both stay; two at 0x100 with size 8 become one.
      Taken = Taken || i.Handle == Inst.Handle || (i.Addr == Inst.Addr && i.Size == Inst.Size);
    }
    if (Taken) continue;
    Inst.IsInlined = true;
    Inst.Row = static_cast<I32>(Instances.size());
    Instances << Inst;
  }
  // Set here only. Instances that BuildRows later adds from another function of the same name
  // leave it false, so that ReadDetails still counts this function's own code.
  HasOwnInstances = !Instances.isEmpty();
}

// Written out because pDetails is an owning pointer and needs a deep copy; a new field must be
// added here by hand. pParent is copied as it stands, so the instances of a copied function still
// point at the original row until someone links them anew.
FUNC_ITEM::FUNC_ITEM(const FUNC_ITEM& o)
    : Name(o.Name),
      Addr(o.Addr),
      Size(o.Size),
      Handle(o.Handle),
      Instances(o.Instances),
      pParent(o.pParent),
      InstCount(o.InstCount),
      Row(o.Row),
      HasBreakpoint(o.HasBreakpoint),
      IsInlined(o.IsInlined),
      HasOwnInstances(o.HasOwnInstances),
      IsRangeRead(o.IsRangeRead),
      AreDetailsRead(o.AreDetailsRead),
      IsClassNameRead(o.IsClassNameRead),
      pDetails(o.pDetails ? std::make_unique<FUNC_DETAILS>(*o.pDetails) : nullptr) {}

FUNC_ITEM& FUNC_ITEM::operator=(const FUNC_ITEM& o) {
  // The temporary is an rvalue and goes to the move assignment. Without one, this line would call
  // itself without end.
  if (this != &o) *this = FUNC_ITEM(o);
  return *this;
}

// Rows without texts share one empty record, so callers need no null check and such rows cost no
// allocation.
const FUNC_DETAILS& FUNC_ITEM::Texts() const {
  static const FUNC_DETAILS s_None;
  return pDetails ? *pDetails : s_None;
}

// Creates the record on first write. Call it only with something to store, or the row loses the
// saving of having none.
FUNC_DETAILS& FUNC_ITEM::MutableTexts() {
  if (!pDetails) pDetails = std::make_unique<FUNC_DETAILS>();
  return *pDetails;
}

void FUNC_ITEM::ReadRange() {
  // Instances come with the flag already set by the constructor, so this reads functions only.
  if (IsRangeRead || IsEmpty()) return;
  IsRangeRead = true;
  const CAddrRange Range = ELFWRAP_GetSymAddrRange(Handle);
  Addr = Range.Start;
  Size = Range.Size;
}

// Fills the count, location and source name once. The flag is set before the work, so later calls
// return at once even if nothing was found.
void FUNC_ITEM::ReadDetails(FILE_NAMES* pFileNames) {
  if (AreDetailsRead || IsEmpty()) return;
  AreDetailsRead = true;
  ELFWRAP_LOCK();
  ReadRange();
  // A function inlined elsewhere counts the instructions of its first place.
  if (HasOwnInstances) {
    // first() is the first instance as built, whatever the sort order, because sorting leaves
    // Instances itself alone.
    Instances.first().ReadDetails(pFileNames);
    InstCount = Instances.first().InstCount;
  } else if (APP_IsGuiThread() && ELFWRAP_IsFunction(Handle)) {
    // A range that runs past the top of the address space is cut there: 0xFFFFFFFFFFFFFFF0 plus
    // 0x20 wraps to 0x10, which is below Addr, so End becomes the highest address.
    const U64 End = Addr + Size < Addr ? ~0ull : Addr + Size;
    InstCount = static_cast<I32>(ANALYSIS_GetInstCount(Addr, End));
  }
  // An instance's location is the place of the call it was inlined at; a function's is its own.
  const CSrcLoc Location = IsInlined ? ELFWRAP_GetInlineCallSrcLoc(Handle) : ELFWRAP_GetFuncSrcLoc(Handle);
  // The file of the location, else of the declaration, else the unit's source file name.
  // The paths of file numbers do not change while the program is open.
  FILE_NAME File = FileNameOf(Location.File, pFileNames);
  // Taken before the fallbacks below, which may replace File with a name that doesn't belong to
  // the location's line. GetSourceText joins name and line only when this is true.
  const bool LocationFile = Location.IsValid() && !File.Name.isEmpty();
  if (!File.HasPath) File = FileNameOf(ELFWRAP_GetSymDeclSrcLoc(Handle).File, pFileNames);
  if (!File.HasPath) {
    const QString sText = ELFWRAP_GetSymSrcFileName(Handle);
    // The unit's name is accepted only if it looks like a source or header file; otherwise the
    // name stays empty.
    if (FILE_MatchesPatterns(sText, QStringLiteral("*.h *.c *.hpp *.cpp *.hh *.cc *.H *.C *.hxx *.cxx *.s"))) {
      File.Name = FILE_GetFileName(sText);
    }
  }
  // Leaves pDetails unset for a row with nothing to show, as Texts() then supplies the empty
  // record.
  if (Location.IsEmpty() && File.Name.isEmpty()) return;
  FUNC_DETAILS& d = MutableTexts();
  d.Location = Location;
  d.IsLocationFile = LocationFile;
  d.Source = File.Name;
}

// Kept apart from ReadDetails, so that showing or sorting by a class name doesn't cost the
// location and the instruction count.
void FUNC_ITEM::ReadClassName() {
  if (IsClassNameRead || IsEmpty()) return;
  IsClassNameRead = true;
  QString sClass = ClassNameOf(Handle);
  if (!sClass.isEmpty()) MutableTexts().ClassName = std::move(sClass);
}

// Reads the row and its instances in full. Code that takes a plain row from the model, outside
// data(), depends on this having run.
void FUNC_ITEM::ReadAll(FILE_NAMES* pFileNames) {
  ReadDetails(pFileNames);
  ReadClassName();
  for (FUNC_ITEM& Inst : Instances) Inst.ReadAll(pFileNames);
}

// True if the address lies in the function or in one of its instances. The function's own range
// must have been read before, while the instances have theirs from the start.
bool FUNC_ITEM::ContainsBreakpoint(U64 BpAddr) const {
  // The difference is compared instead of a + n, which could overflow. With a = 0x1000 and n =
  // 0x10, 0x100F is inside and 0x1010 is not; a size of 0 holds no address.
  const auto Inside = [BpAddr](U64 a, U64 n) { return BpAddr >= a && BpAddr - a < n; };
  for (const FUNC_ITEM& i : Instances) {
    if (Inside(i.Addr, i.Size)) return true;
  }
  return Inside(Addr, Size);
}

// Prefers the short file name with line and column, then the location's own text, and last the
// bare file name found by a fallback.
QString FUNC_ITEM::GetSourceText() const {
  const FUNC_DETAILS& d = Texts();
  if (d.IsLocationFile) return CSrcLoc::FormatText(d.Source, d.Location.Line, d.Location.Column);
  return d.Location.IsValid() ? d.Location.ToString() : d.Source;
}

// ---------------------------------------------------------------------------------------
// Model

CFunctionsDataModel::CFunctionsDataModel(CFunctionsWindow* pWindow) : CTableModel(pWindow), FuncWindow(pWindow) {
  setObjectName(QStringLiteral("FunctionsDataModel"));
}

// The index carries the address of its item, so an index is valid only as long as the rows of the
// load it came from; both Clear and LoadFunctions reset the model for that reason.
FUNC_ITEM* CFunctionsDataModel::ItemOf(const QModelIndex& Index) {
  return Index.isValid() ? static_cast<FUNC_ITEM*>(Index.internalPointer()) : nullptr;
}

FUNC_ITEM* CFunctionsDataModel::ReadRow(const QModelIndex& Index) {
  FUNC_ITEM* pItem = ItemOf(Index);
  if (pItem) pItem->ReadAll(&FileNames);
  return pItem;
}

// Completes each row first, which for a large program costs far more than showing the visible
// ones.
const QList<FUNC_ITEM>& CFunctionsDataModel::GetItems() {
  for (FUNC_ITEM& Item : Items) Item.ReadAll(&FileNames);
  return Items;
}

FUNC_ITEM& CFunctionsDataModel::Details(FUNC_ITEM& Item) const {
  Item.ReadDetails(&FileNames);
  return Item;
}

FUNC_ITEM& CFunctionsDataModel::Ranged(FUNC_ITEM& Item) {
  Item.ReadRange();
  return Item;
}

// Turns a visible row into its item: RowItems maps the top level, InstanceRows the instances of
// one function. The const_cast is there because data() fills in an item's details as they are
// asked for.
QModelIndex CFunctionsDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column < 0 || Column >= FUNCCOL_COUNT) return QModelIndex();
  if (!Parent.isValid()) {
    if (size_t(Row) >= RowItems.size()) return QModelIndex();
    return createIndex(Row, Column, const_cast<FUNC_ITEM*>(&Items[RowItems[size_t(Row)]]));
  }
  FUNC_ITEM* pParent = ItemOf(Parent);
  // The tree has two levels, so an item that has a parent itself has no rows below it.
  if (!pParent || pParent->pParent || Row >= pParent->Instances.size()) return QModelIndex();
  // A function without an entry shows its instances as built, so the row is the place in the list.
  const auto it = InstanceRows.constFind(pParent);
  return createIndex(Row, Column, &pParent->Instances[it == InstanceRows.constEnd() ? Row : (*it)[size_t(Row)]]);
}

QModelIndex CFunctionsDataModel::parent(const QModelIndex& Index) const {
  const FUNC_ITEM* pItem = ItemOf(Index);
  if (!pItem || !pItem->pParent) return QModelIndex();
  // Uses the row kept in the parent item instead of searching for it. A parent index is in column
  // 0, the one column rowCount gives children to.
  return createIndex(pItem->pParent->Row, 0, pItem->pParent);
}

int CFunctionsDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return static_cast<int>(RowItems.size());
  const FUNC_ITEM* pItem = ItemOf(Parent);
  return (Parent.column() == 0 && pItem && !pItem->pParent) ? static_cast<int>(pItem->Instances.size()) : 0;
}

int CFunctionsDataModel::columnCount(const QModelIndex&) const { return FUNCCOL_COUNT; }

bool CFunctionsDataModel::hasChildren(const QModelIndex& Parent) const { return rowCount(Parent) > 0; }

// The text shown and also the one sorted by. A C++ member f of class C reads "C::f" with class
// names on, and an instance inlined into it "inlined in:  C::f".
QString CFunctionsDataModel::NameText(FUNC_ITEM& Item) const {
  QString s = Item.Name;
  if (FuncWindow && FuncWindow->GetDisplayClassNames()) {
    Item.ReadClassName();
    if (!Item.GetClassName().isEmpty()) s = Item.GetClassName() + QStringLiteral("::") + s;
  }
  return Item.IsInlined ? QStringLiteral("inlined in") + QStringLiteral(":  ") + s : s;
}

// Reads just what the asked column needs, so the rows the view shows pay for their details and the
// others stay unread.
QVariant CFunctionsDataModel::data(const QModelIndex& Index, int Role) const {
  FUNC_ITEM* pItem = ItemOf(Index);
  if (!pItem) return QVariant();
  switch (Role) {
    case Qt::DisplayRole:
      switch (Index.column()) {
        case FUNCCOL_NAME: return NameText(*pItem);
        case FUNCCOL_ADDRESS:
          // A row without code shows no address, while ITEM_ROLE_VALUE still gives the number.
          return Ranged(*pItem).Size == 0 ? QString() : TEXT_FormatHex(pItem->Addr, BREAK_GetAddrDigits(), false, false);
        case FUNCCOL_SIZE: return TEXT_FormatUInt64(Ranged(*pItem).Size, true);
        case FUNCCOL_INSTS: {
          const I32 n = Details(*pItem).InstCount;
          // A count of zero or less is shown as blank.
          return n > 0 ? TEXT_FormatInt(n, true) : QString();
        }
        case FUNCCOL_CLASS: pItem->ReadClassName(); return pItem->GetClassName();
        case FUNCCOL_SOURCE: return Details(*pItem).GetSourceText();
        default: return QVariant();
      }
    case Qt::DecorationRole:
      if (Index.column() != FUNCCOL_NAME) return QVariant();
      if (pItem->HasBreakpoint) return GUI_GetIcon(QStringLiteral("breakpoint-small.png"));
      if (pItem->IsInlined) return GUI_GetIcon(QStringLiteral("edit-vertical-alignment.png"));
      return QVariant();
    case ITEM_ROLE_VALUE:
      // The unformatted numbers, which FindOrder compares. A new number column must be added here
      // and in GetOrderKind.
      switch (Index.column()) {
        case FUNCCOL_ADDRESS: return static_cast<qulonglong>(Ranged(*pItem).Addr);
        case FUNCCOL_SIZE: return static_cast<qulonglong>(Ranged(*pItem).Size);
        case FUNCCOL_INSTS: return Details(*pItem).InstCount;
        default: return QVariant();
      }
    case ITEM_ROLE_VALUE_2:
      // Two inline instances order by address in the text columns.
      return pItem->IsInlined ? QVariant(static_cast<qulonglong>(pItem->Addr)) : QVariant();
    case ITEM_ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    default: return CTableModel::data(Index, Role);
  }
}

QVariant CFunctionsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < FUNCCOL_COUNT) {
    return QString::fromLatin1(aHeaders[Section]);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

void CFunctionsDataModel::Clear() {
  // InstanceRows is keyed by the addresses of items, so it has to go together with Items.
  BeginResetModel();
  Items.clear();
  RowItems.clear();
  InstanceRows.clear();
  // The swap gives the memory back, which clear() need not do.
  std::vector<U32>().swap(NamePlaces);
  FileNames.clear();
  DropItemKeys();
  endResetModel();
}

// Builds the rows, links them, and sorts them inside one model reset, so that views never see half
// a list.
void CFunctionsDataModel::LoadFunctions() {
  BeginResetModel();
  Items.clear();
  RowItems.clear();
  InstanceRows.clear();
  std::vector<U32>().swap(NamePlaces);
  FileNames.clear();
  DropItemKeys();
  BuildRows();
  RowItems.resize(size_t(Items.size()));
  for (int r = 0; r < Items.size(); ++r) {
    FUNC_ITEM& Item = Items[r];
    // Rows and parent links are set only once the list is complete, because merging in BuildRows
    // still adds instances, and items move as they are put into the list.
    Item.Row = RowItems[size_t(r)] = r;
    Item.pParent = nullptr;
    for (int i = 0; i < Item.Instances.size(); ++i) {
      Item.Instances[i].Row = i;
      Item.Instances[i].pParent = &Item;
    }
  }
  // The new rows come in the order the window sorts by (the window's first sort follows).
  PutRowsInOrder(false);
  endResetModel();
  if (FuncWindow) FuncWindow->Sort(-1, -1);
}

void CFunctionsDataModel::BuildRows() {
  // One hold of the lock for the whole list: the device thread waits once, not once a row.
  ELFWRAP_LOCK();
  const ELF_SYM_LIST Funcs = ELFWRAP_GetFuncs();
  Items.reserve(Funcs.size());
  // The rows in the order of the names where the symbol database has it: the sort by name
  // then finds them in place. A function's row and its merging below stay those of the
  // database's order, which the order keeps among equal names.
  const NAME_ORDER* pOrder = ELFWRAP_GetFuncNameOrder();
  // An order worked out for another number of functions can't be matched to Funcs by place, so the
  // list then comes in the database's order.
  if (pOrder && pOrder->Order.size() != static_cast<size_t>(Funcs.size())) pOrder = nullptr;
  // True as long as the name order's ranks can stand in for comparing the rows' shown names. Once
  // false it stays false, and the places gathered so far are thrown away at the end.
  bool KeepsPlaces = pOrder != nullptr;
  const bool HasNames = pOrder && pOrder->NameTexts.size() == static_cast<size_t>(Funcs.size());
  if (KeepsPlaces) NamePlaces.reserve(Items.capacity());
  // A function with inline instances joins the first row of its name. The rows' first
  // places by name are needed only from the first such function on.
  QHash<QString, int> FirstOfName;
  bool IsMerging = false;
  const qsizetype n = Funcs.size();
  for (qsizetype k = 0; k < n; ++k) {
    // k counts places in the name order, i is the function's place in the database. Names and
    // ranks are asked for by i.
    const qsizetype i = pOrder ? static_cast<qsizetype>(pOrder->Order[static_cast<size_t>(k)]) : k;
    const ELF_SYM_HANDLE h = Funcs[i];
    // Each name is read once here: the reader's name cache would only hold a second copy.
    // The index by name holds the functions' names where the order was worked out with it;
    // a name it does not hold was ordered as none, so that its row's place is read then.
    QString sName = HasNames ? ELFWRAP_GetFuncNameInOrder(*pOrder, static_cast<size_t>(i)) : QString();
    if (sName.isEmpty()) {
      sName = ELFWRAP_GetSymNameText(h);
      // With ready names, one that had to be read here and is not empty was ranked as if it had
      // none, so the ranks no longer fit. If it is still empty the function is skipped below and
      // does no harm.
      KeepsPlaces = KeepsPlaces && (!HasNames || sName.isEmpty());
    }
    // This drops empty names as well, since all_of is true for an empty range.
    if (std::all_of(sName.cbegin(), sName.cend(), [](QChar c) { return c.isSpace(); })) continue;
    FUNC_ITEM Item(h, &sName);
    if (Item.IsEmpty()) continue;
    if (!IsMerging && !Item.Instances.isEmpty()) {
      IsMerging = true;
      // Catches up on the rows added before merging began. The first row of a name is kept, so
      // later ones of that name must not replace it.
      for (int r = 0; r < Items.size(); ++r) {
        if (!FirstOfName.contains(Items[r].Name)) FirstOfName.insert(Items[r].Name, r);
      }
    }
    if (IsMerging) {
      const auto it = FirstOfName.constFind(Item.Name);
      // Only a function with instances is merged; one without gets a row even if its name is
      // taken. If row 0 is "f" and another "f" brings two instances, these go below row 0 and no
      // new row is made.
      if (!Item.Instances.isEmpty() && it != FirstOfName.constEnd()) {
        Items[it.value()].Instances << Item.Instances;
        // No place is stored for a merged function, which keeps NamePlaces in step with Items.
        continue;
      }
      if (it == FirstOfName.constEnd()) FirstOfName.insert(Item.Name, static_cast<int>(Items.size()));
    }
    // An inlined copy as a row of its own shows another text than its name.
    KeepsPlaces = KeepsPlaces && !Item.IsInlined;
    if (KeepsPlaces) NamePlaces.push_back(pOrder->Ranks[static_cast<size_t>(i)]);
    Items << std::move(Item);
  }
  if (!KeepsPlaces) std::vector<U32>().swap(NamePlaces);
}

// Gives the ranks of the top-level rows' texts in row order, or null when the texts themselves
// must be compared. The size check refuses a list that BuildRows gave up.
const std::vector<U32>* CFunctionsDataModel::GetTextPlaces(int Column) const {
  if (Column != FUNCCOL_NAME || NamePlaces.size() != static_cast<size_t>(Items.size())) return nullptr;
  // Class names go in front of the names of C++ member functions only.
  if (FuncWindow && FuncWindow->GetDisplayClassNames()) {
    ELFWRAP_LOCK();
    if (ELFWRAP_State().ProgramSrcLang == LANG_CPP) return nullptr;
  }
  return &NamePlaces;
}

void CFunctionsDataModel::SortOwnRows(int Column, Qt::SortOrder Order) {
  // A column outside the table means no sort column, which shows the rows as built.
  const int Col = Column >= 0 && Column < FUNCCOL_COUNT ? Column : -1;
  // The order asked for again stays as it stands (the rows of a rebuilt list come in it).
  if (Col == OrderColumn && Order == OrderDirection) return;
  OrderColumn = Col;
  OrderDirection = Order;
  PutRowsInOrder(true);
}

// Sorts again by the same column, which SortOwnRows would refuse. It is for a change in what the
// rows show, not in the order asked for.
void CFunctionsDataModel::ResortRows() {
  if (OrderColumn >= 0) PutRowsInOrder(true);
}

FUNC_ORDER_KIND CFunctionsDataModel::GetOrderKind() const {
  if (OrderColumn < 0) return FUNC_ORDER_NONE;
  // By the column's flags, as the window's other tables compare their columns.
  const int Flags = headerData(OrderColumn, Qt::Horizontal, ITEM_ROLE_COLUMN_FLAGS).toInt();
  // These are the three columns for which data() returns a number; flags alone don't make a column
  // numeric.
  const bool HasNumbers = OrderColumn == FUNCCOL_ADDRESS || OrderColumn == FUNCCOL_SIZE || OrderColumn == FUNCCOL_INSTS;
  // Flag 0x01 wins over the number flags. Size with 0x10 compares as a number, Name with 0x01 as
  // text.
  return !(Flags & 0x01) && (Flags & (0x04 | 0x08 | 0x10)) && HasNumbers ? FUNC_ORDER_NUMBER : FUNC_ORDER_TEXT;
}

// Makes one key per row as the rows now stand and has them sorted. An empty result means that
// nothing moves, which lets PutRowsInOrder leave the views alone.
std::vector<int> CFunctionsDataModel::FindOrder(const QList<FUNC_ITEM>& List, const std::vector<I32>& ByRow,
                                                const QModelIndex& Parent) const {
  const size_t n = ByRow.size();
  const FUNC_ORDER_KIND Kind = GetOrderKind();
  std::vector<FUNC_ORDER_KEY> Keys(n);
  // Number columns break ties by the name. The top-level rows' names are ranked where the
  // symbol database ordered them: their texts are not read then.
  const int TextColumn = Kind == FUNC_ORDER_TEXT ? OrderColumn : int(FUNCCOL_NAME);
  const std::vector<U32>* pPlaces = Parent.isValid() || Kind == FUNC_ORDER_NONE ? nullptr : GetTextPlaces(TextColumn);
  CTextRanks Texts(pPlaces || Kind == FUNC_ORDER_NONE ? 0 : n);
  for (size_t Row = 0; Row < n; ++Row) {
    const FUNC_ITEM& Item = List[ByRow[Row]];
    FUNC_ORDER_KEY& Key = Keys[Row];
    // The place in the built list, which is what brings the original order back when no column is
    // sorted by.
    Key.Seq = ByRow[Row];
    if (Kind == FUNC_ORDER_NONE) continue;
    Key.IsInlined = Item.IsInlined;
    // Addresses are compared between two inlined items only, and these have theirs from the
    // constructor, so no range needs reading here.
    Key.Addr = Item.Addr;
    if (Kind == FUNC_ORDER_NUMBER) Key.Value = data(index(int(Row), OrderColumn, Parent), ITEM_ROLE_VALUE).toLongLong();
    if (pPlaces) {
      // The places are kept in row order, so they are looked up by Row and not by ByRow[Row].
      Key.TextRank = int((*pPlaces)[Row]);
    } else {
      Texts.Add(data(index(int(Row), TextColumn, Parent), Qt::DisplayRole).toString());
    }
  }
  if (Kind != FUNC_ORDER_NONE && !pPlaces) {
    const std::vector<int> Ranks = Texts.Ranks();
    for (size_t Row = 0; Row < n; ++Row) Keys[Row].TextRank = Ranks[Row];
  }
  std::vector<int> Order = FUNCORDER_Sort(Keys, Kind, OrderDirection == Qt::AscendingOrder);
  for (size_t k = 0; k < n; ++k) {
    if (Order[k] != int(k)) return Order;
  }
  return {};
}

// Writes out the order as built, 0 to n - 1, for a function that has no entry of its own.
std::vector<I32> CFunctionsDataModel::GetInstanceRows(const FUNC_ITEM& Item) const {
  const auto it = InstanceRows.constFind(&Item);
  if (it != InstanceRows.constEnd()) return *it;
  std::vector<I32> ByRow(size_t(Item.Instances.size()));
  for (size_t i = 0; i < ByRow.size(); ++i) ByRow[i] = I32(i);
  return ByRow;
}

// Works out all new orders first and applies them afterwards, because FindOrder reads the rows
// through index(), which uses the very lists that change. Tell is false inside a model reset,
// where layout signals have no place.
void CFunctionsDataModel::PutRowsInOrder(bool Tell) {
  const std::vector<int> Top = FindOrder(Items, RowItems, QModelIndex());
  std::vector<std::pair<FUNC_ITEM*, std::vector<int>>> Nested;  // a function, its instances' order
  for (size_t r = 0; r < RowItems.size(); ++r) {
    FUNC_ITEM& Item = Items[RowItems[r]];
    // Fewer than two instances can't change places.
    if (Item.Instances.size() < 2) continue;
    std::vector<int> Order = FindOrder(Item.Instances, GetInstanceRows(Item), index(int(r), 0, QModelIndex()));
    if (!Order.empty()) Nested.emplace_back(&Item, std::move(Order));
  }
  if (Top.empty() && Nested.empty()) return;
  // Must be sent before the first change, so that views can save their state while the old rows
  // still stand.
  if (Tell) emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  for (const auto& [pItem, Order] : Nested) {
    std::vector<I32> ByRow = GetInstanceRows(*pItem);
    PutInOrder(Order, &ByRow, &pItem->Instances);
    // Only orders that differ from the built one are stored, as a missing entry already means
    // that.
    const bool IsAsBuilt = std::is_sorted(ByRow.begin(), ByRow.end());
    if (IsAsBuilt) {
      InstanceRows.remove(pItem);
    } else {
      InstanceRows.insert(pItem, std::move(ByRow));
    }
  }
  if (!Top.empty()) {
    PutInOrder(Top, &RowItems, &Items);
    // The name ranks move with the rows; otherwise the next sort by name would give each row the
    // rank of another.
    if (NamePlaces.size() == Top.size()) {
      std::vector<U32> Places(Top.size());
      for (size_t k = 0; k < Top.size(); ++k) Places[k] = NamePlaces[size_t(Top[k])];
      NamePlaces = std::move(Places);
    }
  }
  // The keys kept by index name the rows that stood there.
  DropItemKeys();
  // In a reset no index outlives the change, and endResetModel tells the views.
  if (!Tell) return;
  // The persistent indexes follow their items, which stay where they are.
  FollowItemRows([](const QModelIndex& p) {
    const FUNC_ITEM* pItem = ItemOf(p);
    return pItem ? static_cast<int>(pItem->Row) : -1;
  });
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Clears the marks and sets them again from the device's breakpoints that are in use and on. The
// rows must be loaded, since marks are kept nowhere else.
void CFunctionsDataModel::UpdateBreakpointMarks() {
  // Rows repaint only when a mark was shown or is shown now.
  bool Marked = false;
  for (FUNC_ITEM& Item : Items) {
    Marked = Marked || Item.HasBreakpoint;
    Item.HasBreakpoint = false;
    for (FUNC_ITEM& Inst : Item.Instances) {
      Marked = Marked || Inst.HasBreakpoint;
      Inst.HasBreakpoint = false;
    }
  }
  const CDevice* pDevice = CDevice::GetInstance();
  for (int i = 0; i < DEVICE_MAX_BPS; ++i) {
    const BP* pBp = pDevice->BpListGet(i);
    if (!pBp || !pBp->InUse || pBp->State != BP_STATE_ON) continue;
    const ELF_SYM_HANDLE hFunc = ELFWRAP_GetFuncAtAddr(pBp->Addr, false);
    if (!hFunc) continue;
    bool Found = false;
    for (FUNC_ITEM& Item : Items) {
      if (Item.Handle == hFunc) {
        Item.HasBreakpoint = Found = true;
      }
      for (FUNC_ITEM& Inst : Item.Instances) {
        // A function's own row takes precedence over an instance. A match on an instance marks the
        // function above it too, so the mark shows while the row is collapsed.
        if (!Found && Inst.Handle == hFunc) {
          Inst.HasBreakpoint = Item.HasBreakpoint = Found = true;
        }
      }
      // One breakpoint marks the first matching row only.
      if (Found) break;
    }
    Marked = Marked || Found;
  }
  // Marked also covers marks that have just gone, so the rows repaint when the last breakpoint is
  // cleared.
  if (Marked && !Items.isEmpty()) {
    NotifyDataChanged(index(0, 0), index(static_cast<int>(Items.size()) - 1, FUNCCOL_COUNT - 1));
  }
}

bool CFunctionsDataModel::IsFlat() const {
  for (const FUNC_ITEM& Item : Items) {
    if (!Item.Instances.isEmpty()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Window

CFunctionsWindow::CFunctionsWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Functions"), Flags) {
  Model = new CFunctionsDataModel(this);
  for (const auto& f : {std::pair<WINDOW_FLAGS, bool>{WF_CLEAR_WHEN_HIDDEN, false}, {WF_CLEAR_ON_DISCONNECT, false},
                        {WF_FILTER_BAR_SHOWN, true}}) {
    SetFlag(f.first, f.second);
  }
  auto* pView = new CTreeView(this, true);
  SetView(pView, true);
  SetDataModel(Model, nullptr);
  setObjectName(QStringLiteral("FunctionsWindow"));
  resize(220, 294);
  setWindowIcon(GUI_GetIcon(QStringLiteral("function.png")));
  SetWindowTitle(QStringLiteral("Functions"));
  actionFuncSetBP = new QAction(GUI_GetIcon(QStringLiteral("breakpoint-17.png")), QStringLiteral("&Set Breakpoint"), this);
  actionFuncSetBP->setObjectName(QStringLiteral("actionFuncSetBP"));
  actionFuncSetBP->setToolTip(QStringLiteral("Set Breakpoint"));
  actionFuncClearAllBP =
      new QAction(GUI_GetIcon(QStringLiteral("breakpoint-clear-16.png")), QStringLiteral("&Clear Breakpoint(s)"), this);
  actionFuncClearAllBP->setObjectName(QStringLiteral("actionFuncClearAllBP"));
  actionFuncClearAllBP->setToolTip(QStringLiteral("Clear Breakpoint(s)"));
  for (QAction* pAction : {actionFuncSetBP, actionFuncClearAllBP}) {
    // The shortcut works only while a widget that holds the action has the focus, which is why
    // both actions are added to the window and to the view below.
    pAction->setShortcutContext(Qt::WidgetShortcut);
  }
  ACTION_LinkWidgetActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  for (int Id : {ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_CALL_GRAPH, ID_SHOW_MEMORY_MAP}) {
    // A command without an action is left out.
    if (QAction* pAction = ACTION_GetQAction(Id)) {
      addAction(pAction);
      View->addAction(pAction);
    }
  }
  for (QAction* pAction : {actionFuncSetBP, actionFuncClearAllBP}) {
    addAction(pAction);
    View->addAction(pAction);
  }
  for (int c = 0; c < FUNCCOL_COUNT; ++c) SetColumnFlags(c, aColumnFlags[c]);
  ConnectSignals();
  Clear();
}

// Hides the window while this class is still whole: after the destructor's body, virtual calls
// would reach the base class only.
CFunctionsWindow::~CFunctionsWindow() { hide(); }

void CFunctionsWindow::ConnectSignals() {
  CModelViewWindow::ConnectSignals();
  connect(actionFuncSetBP, &QAction::triggered, this, &CFunctionsWindow::OnActionSetBpTriggered);
  connect(actionFuncClearAllBP, &QAction::triggered, this, &CFunctionsWindow::OnActionClearAllBpTriggered);
}

QString CFunctionsWindow::GetEmptyWindowText(DEBUG_STATES) { return QStringLiteral("No functions"); }

void CFunctionsWindow::Init() {
  // Cleared first, so that a rebuild still waiting in the event loop finds nothing left to do
  // after a direct call.
  IsInitScheduled = false;
  if (!IsOpen()) return;
  QElapsedTimer Timer;
  Timer.start();
  Model->LoadFunctions();
  // The load makes new rows without marks, so the marks have to follow it.
  Model->UpdateBreakpointMarks();
  LastInitNs = Timer.nsecsElapsed();
  qDebug("%s", qPrintable(QStringLiteral("Function window initialized in ") + SYMWIN_FormatElapsed(LastInitNs)));
  emit ContentChanged();
  emit Initialized();
}

// The flag is set before sorting because NameText reads it. The column and direction stay the
// same, so ResortRows is needed to bring the rows into the order of their new texts.
void CFunctionsWindow::SetDisplayClassNames(bool Enabled) {
  const bool Changed = Enabled != DisplayClassNames;
  DisplayClassNames = Enabled;
  Sort(-1, -1);
  if (Changed) Model->ResortRows();
  RepaintView();
}

FUNC_ITEM* CFunctionsWindow::GetFuncInfo(const QModelIndex& Index) { return Model->ReadRow(Index); }

// The map sorts the names without regard to case and holds one per lower-case text: of "Init" and
// "init", the row that comes later is kept.
QStringList CFunctionsWindow::GetFuncNames(bool) {
  QMap<QString, QString> ByLower;
  for (const FUNC_ITEM& Item : Model->GetItems()) {
    const QString& sClass = Item.GetClassName();
    const QString s = sClass.isEmpty() ? Item.Name : sClass + QStringLiteral("::") + Item.Name;
    ByLower.insert(s.toLower(), s);
  }
  return ByLower.values();
}

bool CFunctionsWindow::IsFlat() { return Model->IsFlat(); }

// The class column is of use for C++ only, so for other languages it is hidden and barred from the
// column menu.
void CFunctionsWindow::SetSrcLanguage(ELF_SRC_LANG Lang) {
  const bool Cpp = static_cast<int>(Lang) == LANG_CPP;
  MenuExcludedColumns[FUNCCOL_CLASS] = !Cpp;
  ShowColumn(FUNCCOL_CLASS, Cpp, false);
  ClearCurrentItem();
  Sort(-1, -1);
}

void CFunctionsWindow::SetPreference(int SysVarID, I64 Value) {
  if (SysVarID == PREF_PREFIX_FUNC_CLASS_NAMES) {
    SetDisplayClassNames(Value != 0);
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

void CFunctionsWindow::OnProgramFileOpened(const QString& sFilePath) {
  Clear();
  if (ELFWRAP_IsProgramOpen()) SetSrcLanguage(static_cast<ELF_SRC_LANG>(ELFWRAP_State().ProgramSrcLang));
  CModelViewWindow::OnProgramFileOpened(sFilePath);
}

// The row comes back completely read, so callers may use its address, location and instances
// directly.
FUNC_ITEM* CFunctionsWindow::CurrentItem() { return Model->ReadRow(MapToSource(GetCurrentIndex(0))); }

void CFunctionsWindow::UpdateActionStates() {
  if (const FUNC_ITEM* pItem = CurrentItem()) {
    // Set and Clear exclude each other: a row with code offers the one that fits its mark, and a
    // row without code offers neither.
    const bool Code = pItem->HasCode();
    actionFuncClearAllBP->setVisible(Code && pItem->HasBreakpoint);
    actionFuncClearAllBP->setEnabled(Code && pItem->HasBreakpoint);
    actionFuncSetBP->setVisible(Code && !pItem->HasBreakpoint);
    actionFuncSetBP->setEnabled(Code && !pItem->HasBreakpoint);
    // The commands follow the window's own actions when these hold the command records.
    for (QAction* pAction : {actionFuncSetBP, actionFuncClearAllBP}) {
      const int Id = pAction == actionFuncSetBP ? ID_FUNC_SET_BP : ID_FUNC_CLEAR_ALL_BP;
      if (ACTION_GetQAction(Id) == pAction) ACTION_SetEnabled(Id, pAction->isEnabled());
    }
  }
  if (HasFocus()) {
    for (int Id : {ID_BP_SET, ID_BP_CLEAR}) {
      if (QAction* pAction = ACTION_GetQAction(Id)) pAction->setVisible(false);
    }
  }
  OnDocStateChanged();
}

void CFunctionsWindow::OnDeviceBPStateChanged() {
  Model->UpdateBreakpointMarks();
  UpdateActionStates();
}

void CFunctionsWindow::OnDeviceDisconnectDone() {
  Invalidate();
  // The constructor turns this flag off, so the list outlasts a disconnect unless the flag is set
  // later.
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActionStates();
}

// Gives the show commands the row's address as their argument. It has to run before one of them is
// triggered, or the command would work with the previous row's address.
void CFunctionsWindow::SetShowArgs(const FUNC_ITEM* pItem) {
  if (!pItem) return;
  const QString sAddr = TEXT_FormatHex(pItem->Addr, 0, true, false);
  for (int Id : {ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_CALL_GRAPH, ID_SHOW_MEMORY_MAP}) {
    ACTION_SetArgValues(Id, sAddr);
  }
}

// The base hands over indexes of the data model, already mapped from the view.
void CFunctionsWindow::OnItemClicked(const QModelIndex& Index) {
  UpdateActionStates();
  const FUNC_ITEM* pItem = Model->ReadRow(Index);
  SetShowArgs(pItem);
  // A click that hits no row reports handle 0.
  emit FuncSelected(pItem ? pItem->Handle : 0);
}

void CFunctionsWindow::OnItemActivated(const QModelIndex& Index) {
  const FUNC_ITEM* pItem = Model->ReadRow(Index);
  if (!pItem) return;
  UpdateActionStates();
  SetShowArgs(pItem);
  const CSrcLoc& Location = pItem->GetLocation();
  // A valid location isn't enough: if the source file can't be found, the disassembly is shown
  // instead.
  const bool HasSource = Location.IsValid() && ELFWRAP_SrcFileExists(Location.File);
  ACTION_Trigger(HasSource ? ID_SHOW_SOURCE : ID_SHOW_DISASSEMBLY);
}

void CFunctionsWindow::OnActionShowSourceTriggered() {
  OnItemActivated(MapToSource(GetCurrentIndex(0)));
}

void CFunctionsWindow::OnActionSetBpTriggered() {
  const FUNC_ITEM* pItem = CurrentItem();
  if (!pItem) return;
  const CSrcLoc AtAddr = ELFWRAP_GetAddrSrcLoc(pItem->Addr);
  // The line of the function's first address is preferred; the location from the debug entry
  // serves when that address has none.
  const CSrcLoc Loc = AtAddr.IsValid() ? AtAddr : pItem->GetLocation();
  const QString sAddr = TEXT_FormatHex(pItem->Addr, 0, true, false);
  // An instance is set by address even if Loc is valid. A function goes by source line where there
  // is one, else by address.
  if (pItem->IsInlined) {
    ACTION_Perform(ID_BREAK_SET, sAddr);
  } else if (Loc.IsValid()) {
    ACTION_Perform(ID_BREAK_SET_ON_SRC, Loc.ToDescriptor());
  } else {
    ACTION_Perform(ID_BREAK_SET, sAddr);
  }
}

void CFunctionsWindow::OnActionClearAllBpTriggered() {
  const FUNC_ITEM* pItem = CurrentItem();
  if (!pItem) return;
  const FUNC_ITEM Item = *pItem;  // the commands rebuild the marks
  for (const BP_RECORD& Bp : BREAK_GetBreakpoints(false)) {
    // An address of all ones means the breakpoint has none yet, so it is looked up from the source
    // location. If that fails too, the breakpoint is passed over.
    const U64 Addr = Bp.Addr != ~0ull ? Bp.Addr : ELFWRAP_GetSrcLocAddr(Bp.SrcLoc);
    if (Addr == ~0ull || !Item.ContainsBreakpoint(Addr)) continue;
    // A breakpoint is cleared by the way it was set, by source location or by address; a derived
    // one without a source location is left alone.
    if (Bp.SrcLoc.IsValid()) {
      ACTION_Perform(ID_BREAK_CLEAR_ON_SRC, Bp.GetLocationText());
    } else if (!Bp.IsDerived) {
      ACTION_Perform(ID_BREAK_CLEAR, Bp.GetLocationText());
    }
  }
}

void CFunctionsWindow::OnContextMenuRequested(QPoint TablePos) {
  if (IsEmpty() || !View) return;
  CPopupMenu Menu(this);
  // Must come before the menu is filled, as the actions' visibility decides which of them go in.
  UpdateActionStates();
  if (FUNC_ITEM* pItem = CurrentItem()) {
    SetShowArgs(pItem);
    if (actionFuncSetBP->isVisible()) Menu.addAction(actionFuncSetBP);
    if (actionFuncClearAllBP->isVisible()) Menu.addAction(actionFuncClearAllBP);
    Menu.addSeparator();
    for (int Id : {ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_CALL_GRAPH, ID_SHOW_MEMORY_MAP}) {
      if (QAction* pAction = ACTION_GetQAction(Id)) Menu.addAction(pAction);
    }
  }
  if (SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0) {
    if (!Menu.isEmpty()) Menu.addSeparator();
    Menu.addAction(actionToggleFilterBar);
  }
  if (!Menu.isEmpty()) MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
}

// The main window analyses the program's code again with a new or reconfigured core
// plug-in as it hears of the plug-in, which may be after this window: the rows are rebuilt
// afterwards, so that no instruction count is the old plug-in's.
void CFunctionsWindow::OnPluginLoaded(const QString&, int) { ScheduleInit(); }

void CFunctionsWindow::OnPluginReconfigured(const QString&, int) { ScheduleInit(); }

// Several requests before the next turn of the event loop lead to one rebuild. The timer is bound
// to this window, so it doesn't fire after the window is gone.
void CFunctionsWindow::ScheduleInit() {
  if (IsInitScheduled) return;
  IsInitScheduled = true;
  QTimer::singleShot(0, this, [this] {
    // Init may have run directly in the meantime and cleared the flag; the list is then not built
    // a second time.
    if (IsInitScheduled) Init();
  });
}

#include "moc_FunctionsWindow.cpp"
