/*
 * Serves the register tree to Qt views as an item model and answers name lookups on it.
 * SetSvdFiles fills m_Tables, Link then sets each item's parent pointer and row, and
 * BuildNameIndex enters the names, all inside one model reset. Indexes and the name index carry
 * raw pointers to items owned by m_Tables, so both go stale when the tables are emptied. A view's
 * data() call fans out to the text, address, value and check-state helpers, which work from the
 * item alone or from the item and its index. Check boxes act on one of two per-register flags,
 * chosen by m_IsSelectionMode.
 */
#include "views/registers/RegistersDataModel.h"

#include "base/NumberFormat.h"
#include "base/TextUtils.h"
#include "gui/ModelViewWindow.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "gui/WindowDevice.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "views/registers/SvdReader.h"

#include <QIcon>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <functional>

namespace {

constexpr int MAX_FLAG_FIELDS = 10;
constexpr int MAX_MODE_TEXT = 64;

// Containers show a register count or the CPU mode in the value column instead of a value. A kind
// not listed here is treated as a register or field candidate by GetValueText.
bool IsContainer(const REG_ITEM* p) {
  switch (p->Kind) {
    case RIT_CPU_ROOT:
    case RIT_CPU_GROUP:
    case RIT_REG_GROUP:
    case RIT_PERIPH_ROOT:
    case RIT_PERIPH_GROUP:
    case RIT_PERIPHERAL: return true;
    default: return false;
  }
}

QString ModeText() {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  uint32_t Mode = 0;
  char ac[MAX_MODE_TEXT + 1] = {};
  // The order matters: each pointer is tested before it is called, and the mode must be fetched
  // before its name can be asked for. A nonzero result from either call gives an empty text. The
  // buffer is zeroed and one byte longer than the length passed on, so a name of up to
  // MAX_MODE_TEXT characters stays terminated.
  if (!pApi || !pApi->pfGetCpuMode || !pApi->pfGetCpuModeName || pApi->pfGetCpuMode(&Mode) != 0 ||
      pApi->pfGetCpuModeName(Mode, ac, MAX_MODE_TEXT) != 0) {
    return QString();
  }
  return QString::fromUtf8(ac);
}

QString ReadActionText(I32 Action) {
  switch (Action) {
    case RA_SET: return QStringLiteral("set");
    case RA_CLEAR: return QStringLiteral("clear");
    case RA_MODIFY: return QStringLiteral("modify");
    case RA_MODIFY_EXTERNAL: return QStringLiteral("modifyExternal");
    default: return QStringLiteral("None");
  }
}

// Twice the target's address size in bytes (4 while no core tells it).
int AddrDigits() {
  const U32 n = CORE_GetStaticInfo().AddrSize;
  return static_cast<int>(n == 0 ? 8 : 2 * n);
}

// Gives 2 for address sizes above 4 bytes and 1 otherwise, so an address size of 0 counts as the
// smaller case. The result is passed to TEXT_FormatTypedValue as its context.
int TypeContext() { return CORE_GetStaticInfo().AddrSize > 4 ? 2 : 1; }

bool IsPrintable(U64 c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

REG_ITEM* REG_ItemOf(const QModelIndex& Index) {
  return Index.isValid() ? static_cast<REG_ITEM*>(Index.internalPointer()) : nullptr;
}

// Handles one level only: a field whose direct parent is not a register gives null, so callers
// must test the result.
const REG_ITEM* REG_RegisterOf(const REG_ITEM* p) {
  if (p->Kind == RIT_REGISTER) {
    return p;
  }
  return (p->Kind == RIT_FIELD && p->pParent && p->pParent->Kind == RIT_REGISTER) ? p->pParent : nullptr;
}

// Climbs over nested register groups until another kind of parent is met; the register is memory
// mapped if that parent is a peripheral. PERIPHERAL > GROUP > GROUP > REGISTER is therefore
// mapped, while a register below a CPU group is not. Parent pointers come from Link, so this gives
// no useful answer before it has run.
bool REG_IsMemoryMapped(const REG_ITEM* pReg) {
  const REG_ITEM* p = pReg->pParent;
  while (p && p->Kind == RIT_REG_GROUP) {
    p = p->pParent;
  }
  return p && p->Kind == RIT_PERIPHERAL;
}

// Together with REG_IsMemoryMapped and REG_IsCoreReg this puts a register in exactly one of three
// classes. The peripheral parent takes precedence: a mapped register that also has an id is still
// not a named system register.
bool REG_IsNamedSysReg(const REG_ITEM* pReg) { return !pReg->Id().isEmpty() && !REG_IsMemoryMapped(pReg); }

bool REG_IsCoreReg(const REG_ITEM* pReg) { return pReg->Id().isEmpty() && !REG_IsMemoryMapped(pReg); }

CRegistersDataModel::CRegistersDataModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {}

CRegistersDataModel::~CRegistersDataModel() = default;

// ---- Item model ----

const std::vector<std::unique_ptr<REG_ITEM>>& CRegistersDataModel::ChildrenOf(const QModelIndex& Parent) const {
  // An invalid index stands for the invisible root, whose children are the top items.
  return Parent.isValid() ? ItemOf(Parent)->Children : m_Tables.TopItems;
}

QModelIndex CRegistersDataModel::index(int Row, int Col, const QModelIndex& Parent) const {
  // Rejects parents of another model, because their internal pointer would be cast to a REG_ITEM
  // in ChildrenOf.
  if (Row < 0 || Col < 0 || Col >= REG_NUM_COLUMNS || (Parent.isValid() && Parent.model() != this)) {
    return QModelIndex();
  }
  const auto& Children = ChildrenOf(Parent);
  if (static_cast<size_t>(Row) >= Children.size()) {
    return QModelIndex();
  }
  // The index carries the bare item pointer, which stays usable until the tables are emptied in a
  // model reset.
  return createIndex(Row, Col, Children[static_cast<size_t>(Row)].get());
}

QModelIndex CRegistersDataModel::parent(const QModelIndex& Index) const {
  if (!Index.isValid()) {
    return QModelIndex();
  }
  REG_ITEM* p = ItemOf(Index)->pParent;
  // Parents are reported in column 0, which matches rowCount, where only column 0 has children.
  // The stored Row saves a search among the siblings and must equal the item's position in its
  // parent's list.
  return p ? createIndex(p->Row, 0, p) : QModelIndex();
}

int CRegistersDataModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.column() > 0) {
    return 0;
  }
  return static_cast<int>(ChildrenOf(Parent).size());
}

int CRegistersDataModel::columnCount(const QModelIndex&) const { return REG_NUM_COLUMNS; }

bool CRegistersDataModel::hasChildren(const QModelIndex& Parent) const { return rowCount(Parent) > 0; }

// Builds the index from the stored Row without searching, so the item must belong to this model
// and be linked. Null gives an invalid index, which lets GetModelIndex pass on a failed lookup
// unchecked.
QModelIndex CRegistersDataModel::IndexOf(const REG_ITEM* pItem, int Col) const {
  return pItem ? createIndex(pItem->Row, Col, const_cast<REG_ITEM*>(pItem)) : QModelIndex();
}

QVariant CRegistersDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal && Section >= 0 && Section < REG_NUM_COLUMNS) {
    static const char* const s_apTitles[] = {"Name", "Auto", "Value", "Address", "Description"};
    // In selection mode the boxes of this column show the Selected flag instead of AutoUpdate, so
    // the title would not fit.
    if (Section == 1 && m_IsSelectionMode) {
      return QString();
    }
    return QString::fromLatin1(s_apTitles[Section]);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

QVariant CRegistersDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) {
    return CTableModel::data(Index, Role);
  }
  const REG_ITEM* p = ItemOf(Index);
  const int Col = Index.column();
  switch (Role) {
    case Qt::DisplayRole:
      switch (Col) {
        case 0: return GetDisplayName(p);
        case 2: return GetValueText(p, Index);
        case 3: {
          bool IsValid = false;
          const U64 Addr = GetItemAddress(p, &IsValid);
          return IsValid ? TEXT_FormatHex(Addr, AddrDigits())
                         : QString();
        }
        case 4: return p->Description;
        default: return QVariant();
      }
    case Qt::DecorationRole: {
      if (Col != 0) {
        return QVariant();
      }
      QString sIcon;
      switch (p->Kind) {
        case RIT_CPU_ROOT: sIcon = QStringLiteral("cpu2.png"); break;
        case RIT_CPU_GROUP:
          // The CPU mode item is a CPU group by kind but shows the current mode as its value; it
          // gets no icon.
          if (!p->IsCpuModeItem) {
            sIcon = QStringLiteral("cpu2.png");
          }
          break;
        case RIT_REG_GROUP:
        case RIT_PERIPH_GROUP: sIcon = QStringLiteral("folder-small-horizontal.png"); break;
        case RIT_FIELD: sIcon = QStringLiteral("flag-small.png"); break;
        case RIT_PERIPH_ROOT:
        case RIT_PERIPHERAL: sIcon = QStringLiteral("memory2.png"); break;
        default: break;
      }
      return sIcon.isEmpty() ? QVariant() : QVariant(GUI_GetIcon(sIcon));
    }
    case Qt::ToolTipRole:
      if (Col == 1 && HasCheckBox(p)) {
        return QStringLiteral("Check to update SFR while CPU is running");
      }
      if (p->Kind == RIT_REGISTER || p->Kind == RIT_FIELD || p->Kind == RIT_PERIPHERAL) {
        // Asking for this role has side effects: it fills the shared tooltip object and may read
        // the target synchronously.
        return GetTooltipText(p);
      }
      return QString();
    case Qt::FontRole:
      if (Col == 2 && p->Kind != RIT_REGISTER && p->Kind != RIT_FIELD) {
        return GUI_GetFont(FONT_ITEM_NAME);
      }
      return CTableModel::data(Index, Role);
    case Qt::CheckStateRole:
      return (Col == 1 && HasCheckBox(p)) ? QVariant(CheckState(p)) : QVariant();
    // An unknown value and a container both give 0 here, whereas REG_ROLE_ADDRESS gives an invalid
    // variant when there is no address.
    case ITEM_ROLE_VALUE: {
      bool IsValid = false;
      const U64 v = (p->Kind == RIT_REGISTER || p->Kind == RIT_FIELD) ? ReadItemValue(p, &IsValid) : 0;
      return static_cast<qulonglong>(IsValid ? v : 0);
    }
    case ITEM_ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    case REG_ROLE_KIND: return p->Kind;
    case ITEM_ROLE_FULL_NAME: return GetFullName(p);
    case REG_ROLE_ADDRESS: {
      bool IsValid = false;
      const U64 Addr = GetItemAddress(p, &IsValid);
      return IsValid ? QVariant(static_cast<qulonglong>(Addr)) : QVariant();
    }
    case ITEM_ROLE_DIMMED: return IsInaccessible(Index);
    default: return CTableModel::data(Index, Role);
  }
}

bool CRegistersDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid()) {
    return false;
  }
  if (Role == Qt::CheckStateRole) {
    if (Index.column() != 1 || !HasCheckBox(ItemOf(Index))) {
      return false;
    }
    // Only a full check sets the flags; a partially checked value clears them like an unchecked
    // one.
    SetChecked(Index, Value.toInt() == Qt::Checked);
    return true;
  }
  if (Role == Qt::EditRole) {
    return WriteItemValue(Index, Value);
  }
  return CTableModel::setData(Index, Value, Role);
}

Qt::ItemFlags CRegistersDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CTableModel::flags(Index);
  if (!Index.isValid()) {
    return f;
  }
  const REG_ITEM* p = ItemOf(Index);
  // Editing needs all of these at once: the value column, write access, a register or field, and a
  // value that can be accessed now. IsInaccessible comes last, so it is asked only for items that
  // could be edited at all.
  if (Index.column() == 2 && (p->Access == AT_READ_WRITE || p->Access == AT_WRITE_ONLY) &&
      (p->Kind == RIT_REGISTER || p->Kind == RIT_FIELD) && !IsInaccessible(Index)) {
    f |= Qt::ItemIsEditable;
  }
  if (Index.column() == 1 && HasCheckBox(p)) {
    f |= Qt::ItemIsUserCheckable;
  }
  return f;
}

// ---- Loading ----

void CRegistersDataModel::Empty() {
  // Sends no model signals, so callers must bracket it with a model reset. The name index holds
  // pointers into the tables and has to be emptied along with them.
  m_Tables.Clear();
  m_Names.Reset(0);
  m_Files.clear();
}

void CRegistersDataModel::Clear() {
  BeginResetModel();
  Empty();
  endResetModel();
  ClearCaches(0);
}

void CRegistersDataModel::SetSvdFiles(const QStringList& Files) {
  BeginResetModel();
  const QSet<QString> Old(m_Files.begin(), m_Files.end());
  const QSet<QString> New(Files.begin(), Files.end());
  if (New.contains(Old)) {
    for (const QString& s : Files) {
      if (!Old.contains(s)) {
        SvdReadFile(&m_Tables, s, true);
      }
    }
  } else {
    // The register size is set by the caller before loading and belongs to the core, not to the
    // files, so it is carried over the emptying of the tables.
    const U64 CoreBits = m_Tables.CoreRegBits;
    Empty();
    m_Tables.CoreRegBits = CoreBits;
    for (const QString& s : Files) {
      SvdReadFile(&m_Tables, s, false);
    }
  }
  // Linking and indexing cover the whole tree again even when files were only added, since new
  // items can shift rows and enlarge register counts. Both must finish before endResetModel, after
  // which views ask for rows and parents.
  Link();
  BuildNameIndex();
  m_Files = Files;
  endResetModel();
}

namespace {

// Sets parent, row and register count for a subtree and returns that count. A register counts as 1
// whatever lies below it: a group with three registers of eight fields each gets 3. The recursion
// still enters registers, because their fields need parent and row too.
int LinkChildren(REG_ITEM* p) {
  int n = p->Kind == RIT_REGISTER ? 1 : 0;
  for (size_t i = 0; i < p->Children.size(); i++) {
    REG_ITEM* c = p->Children[i].get();
    c->pParent = p;
    c->Row = static_cast<U16>(i);
    const int m = LinkChildren(c);
    if (p->Kind != RIT_REGISTER) {
      n += m;
    }
  }
  p->NumRegisters = n;
  return n;
}

}  // namespace

void CRegistersDataModel::Link() {
  for (size_t i = 0; i < m_Tables.TopItems.size(); i++) {
    REG_ITEM* p = m_Tables.TopItems[i].get();
    p->Row = static_cast<U16>(i);
    p->pParent = nullptr;
    LinkChildren(p);
  }
}

namespace {

// A name as the index keeps it: parts in parentheses removed, trimmed.
QStringView IndexedName(const QString& sText, QString* pBuffer) {
  // The returned view points into pBuffer or into sText, so both must outlive it. "R13 (SP)" is
  // kept as "R13". EnterName and FindItem both go through here, which keeps stored and searched
  // names in the same form.
  if (sText.contains(QLatin1Char('(')) || sText.contains(QLatin1Char(')'))) {
    *pBuffer = TEXT_RemoveDelimited(sText, QStringLiteral("()"));
    return QStringView(*pBuffer).trimmed();
  }
  return QStringView(sText).trimmed();
}

// Calls f with the text in lower case; ASCII texts are lowered without allocating.
template <typename F>
auto WithLowerCase(QStringView s, F f) {
  // Up to 256 characters stay on the stack. The first non-ASCII character abandons the loop and
  // lowers the whole text through QString instead. In both cases the view passed to f is valid
  // only during the call.
  QVarLengthArray<char16_t, 256> Lower(s.size());
  for (qsizetype i = 0; i < s.size(); i++) {
    const char16_t c = s.utf16()[i];
    if (c >= 0x80) {
      return f(QStringView(s.toString().toLower()));
    }
    Lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + ('a' - 'A')) : c;
  }
  return f(QStringView(Lower.constData(), s.size()));
}

}  // namespace

void CRegistersDataModel::EnterName(const QString& sText, REG_ITEM* pItem) {
  QString sBuffer;
  const QStringView s = IndexedName(sText, &sBuffer);
  // Missing aliases, ids and display names arrive here as empty texts and are dropped, so
  // BuildNameIndex need not test them.
  if (s.isEmpty()) {
    return;
  }
  // The first item entered under a name keeps it.
  WithLowerCase(s, [&](QStringView sLower) { m_Names.Enter(sLower, pItem); });
  m_Names.Enter(s, pItem);
}

void CRegistersDataModel::BuildNameIndex() {
  // Each name of an item that is not a field (plain, full, and for registers display,
  // alias and id), each also in lower case: the index is sized once for all of them.
  size_t NumNames = 0;
  // Counts characters without building any string. For the register CPU.Core.R13 the full length
  // is 3 + 1 + 4 + 1 + 3 = 12, so it adds 4 names and 2 * (3 + 12) = 30 characters, plus twice
  // each nonempty display name, alias and id. Names are counted before parentheses are removed or
  // duplicates dropped. The rules must be kept in step with Walk below.
  size_t NumChars = 0;
  std::function<void(const REG_ITEM*, qsizetype)> Count = [&](const REG_ITEM* p, qsizetype ParentFullLength) {
    const qsizetype FullLength = (ParentFullLength > 0 ? ParentFullLength + 1 : 0) + GetDisplayName(p).size();
    for (const auto& c : p->Children) {
      Count(c.get(), FullLength);
    }
    if (p->Kind == RIT_FIELD) {
      return;
    }
    NumNames += 4;
    NumChars += 2 * static_cast<size_t>(p->Name.size() + FullLength);
    if (p->Kind == RIT_REGISTER) {
      for (const QString* ps : {&p->DisplayName(), &p->AliasName(), &p->Id()}) {
        NumNames += ps->isEmpty() ? 0 : 2;
        NumChars += 2 * static_cast<size_t>(ps->size());
      }
    }
  };
  for (const auto& p : m_Tables.TopItems) {
    Count(p.get(), 0);
  }
  m_Names.Reset(NumNames, NumChars);
  std::function<void(REG_ITEM*, const QString&)> Walk = [&](REG_ITEM* p, const QString& sParentFull) {
    if (p->Kind == RIT_FIELD && p->Children.empty()) {
      return;  // fields have no names of their own in the index
    }
    const QString sFull = sParentFull.isEmpty() ? GetDisplayName(p) : sParentFull + QLatin1Char('.') + GetDisplayName(p);
    // Children are entered before their parent. As the first item under a name keeps it, a
    // register named like the group around it wins the plain name, and the group is still reached
    // by its full name.
    for (const auto& c : p->Children) {
      Walk(c.get(), sFull);
    }
    if (p->Kind == RIT_FIELD) {
      return;
    }
    EnterName(p->Name, p);
    EnterName(sFull, p);
    if (p->Kind == RIT_REGISTER) {
      EnterName(p->DisplayName(), p);
      EnterName(p->AliasName(), p);
      EnterName(p->Id(), p);
    }
  };
  for (const auto& p : m_Tables.TopItems) {
    Walk(p.get(), QString());
  }
}

bool CRegistersDataModel::HasCpuSvdFile(const QString& sFileName) const {
  if (sFileName.isEmpty()) {
    return std::any_of(m_Tables.Files.cbegin(), m_Tables.Files.cend(), [](int k) { return k == 0; });
  }
  // The table maps lower-cased file names to 0 for CPU files and 1 for peripheral files. The
  // default of -1 matches neither, so an unknown file is false here and in HasPeripheralSvdFile.
  return m_Tables.Files.value(sFileName.toLower(), -1) == 0;
}

bool CRegistersDataModel::HasPeripheralSvdFile(const QString& sFileName) const {
  if (sFileName.isEmpty()) {
    return std::any_of(m_Tables.Files.cbegin(), m_Tables.Files.cend(), [](int k) { return k == 1; });
  }
  return m_Tables.Files.value(sFileName.toLower(), -1) == 1;
}

// ---- Lookups ----

REG_ITEM* CRegistersDataModel::FindItem(const QString& sName, Qt::CaseSensitivity Case) const {
  QString sBuffer;
  // The search text is stripped just as the stored names were, so "R13 (SP)" and "R13" find the
  // same item. A text that is empty after that finds nothing.
  const QStringView s = IndexedName(sName, &sBuffer);
  if (s.isEmpty()) {
    return nullptr;
  }
  if (Case == Qt::CaseSensitive) {
    return m_Names.Find(s);
  }
  return WithLowerCase(s, [this](QStringView sLower) { return m_Names.Find(sLower); });
}

REG_ITEM* CRegistersDataModel::FindRegister(const QString& sName, Qt::CaseSensitivity Case) const {
  REG_ITEM* p = FindItem(sName, Case);
  // Checks the kind after the lookup and does not search on: when a container holds the name, the
  // result is null.
  return (p && p->Kind == RIT_REGISTER) ? p : nullptr;
}

QModelIndex CRegistersDataModel::GetModelIndex(const QString& sName, Qt::CaseSensitivity Case) const {
  return IndexOf(FindItem(sName, Case));
}

QStringList CRegistersDataModel::GetRegNames(U32 TriloRegIdx) const {
  QStringList Out;
  // The table is keyed by signed indexes; without this test 0xFFFFFFFF would turn into the key -1.
  if (TriloRegIdx > 0x7FFFFFFFu) {
    return Out;
  }
  const REG_ITEM* p = m_Tables.CoreRegs.value(static_cast<I32>(TriloRegIdx), nullptr);
  if (p) {
    if (!p->Name.isEmpty()) {
      Out.append(p->Name);
    }
    if (!p->AliasName().isEmpty()) {
      Out.append(p->AliasName());
    }
  }
  return Out;
}

// Without Recursive, only CPU groups and register groups give their direct registers; roots and
// peripherals give an empty list. With it, the whole subtree is collected in tree order. The
// search stops at a register, so nothing below one is added.
QList<REG_ITEM*> CRegistersDataModel::GetRegisters(REG_ITEM* pItem, bool Recursive) const {
  QList<REG_ITEM*> Out;
  if (!pItem) {
    return Out;
  }
  if (pItem->Kind == RIT_REGISTER) {
    Out.append(pItem);
    return Out;
  }
  const bool IsGroup = pItem->Kind == RIT_CPU_GROUP || pItem->Kind == RIT_REG_GROUP;
  if (!IsGroup && !Recursive) {
    return Out;
  }
  for (const auto& c : pItem->Children) {
    if (c->Kind == RIT_REGISTER) {
      Out.append(c.get());
    } else if (Recursive) {
      Out += GetRegisters(c.get(), true);
    }
  }
  return Out;
}

QString CRegistersDataModel::GetDisplayName(const REG_ITEM* pItem) {
  return (pItem->Kind == RIT_REGISTER && !pItem->DisplayName().isEmpty()) ? pItem->DisplayName() : pItem->Name;
}

QString CRegistersDataModel::GetFullName(const REG_ITEM* pItem) {
  // Must join the parts as BuildNameIndex does, with dots between display names from the top item
  // down, or a full name obtained here could no longer be found by FindItem.
  QString s = GetDisplayName(pItem);
  for (const REG_ITEM* p = pItem->pParent; p; p = p->pParent) {
    s = GetDisplayName(p) + QLatin1Char('.') + s;
  }
  return s;
}

// ---- Texts ----

int CRegistersDataModel::DisplayRadix(const REG_ITEM* pItem, const QModelIndex& Index) const {
  // Radix 0 means that no format was chosen. Fields share one format for the whole model, while
  // other items take the window's format for their index. The fallbacks are binary for fields,
  // decimal for floating-point items without children, and hexadecimal for the rest.
  int Radix = 0;
  if (pItem->Kind == RIT_FIELD) {
    Radix = m_FieldDisplayFormat;
  } else if (GetWindow() && Index.isValid()) {
    Radix = GetWindow()->GetItemDisplayFormat(Index);
  }
  if (Radix != 0) {
    return Radix;
  }
  if (pItem->Kind == RIT_FIELD) {
    return 2;
  }
  const bool IsFloat = pItem->BaseType == BT_FLOAT || pItem->BaseType == BT_DOUBLE;
  return (IsFloat && pItem->Children.empty()) ? 10 : 16;
}

QString CRegistersDataModel::FormatValue(const REG_ITEM* pItem, U64 Value, int Radix, int Digits) const {
  QString s = TEXT_FormatTypedValue(&Value, TypeContext(), pItem->BaseType, Radix, Digits, false, false);
  // For floating-point types an empty result is returned as it is, because their raw bits printed
  // as an integer would pass for a value.
  if (!s.isEmpty() || pItem->BaseType == BT_FLOAT || pItem->BaseType == BT_DOUBLE) {
    return s;
  }
  // No core tells the type's size: the bits as an unsigned number.
  switch (Radix) {
    case 2: return TEXT_FormatBinary(Value, Digits, false);
    case 16: return TEXT_FormatHex(Value, Digits);
    default: return QString::number(Value);
  }
}

// Writes one letter per named one-bit field, upper case when set: with N set and Z clear the text
// is "Nz". Letters follow the order of the children, not the bit positions. An eleventh such field
// gives up the whole text rather than cutting it short. Mask is already at the field's place in
// the register, so no shift is needed.
QString CRegistersDataModel::FlagText(const REG_ITEM* pReg, U64 Value) const {
  QString s;
  int n = 0;
  for (const auto& f : pReg->Children) {
    if (f->Kind != RIT_FIELD || f->BitWidth != 1 || f->Name.isEmpty()) {
      continue;
    }
    if (++n > MAX_FLAG_FIELDS) {
      return QString();
    }
    const QChar c = f->Name.at(0);
    s += (Value & f->Mask) ? c.toUpper() : c.toLower();
  }
  return s;
}

QString CRegistersDataModel::GetValueText(const REG_ITEM* p, const QModelIndex& Index) const {
  const bool IsConnected = WINDOW_GetDevice().IsConnected();
  if (IsContainer(p)) {
    if (p->Kind == RIT_CPU_GROUP && p->IsCpuModeItem) {
      return ModeText();
    }
    return QString::number(p->NumRegisters) + QStringLiteral(" Registers");
  }
  if (p->Kind != RIT_REGISTER && p->Kind != RIT_FIELD) {
    return QString();
  }
  const QString sUnknown = IsConnected ? QStringLiteral("--------") : QString();
  // Items whose read has a side effect show no value here, even when a cached one exists. Dashes
  // stand for an unknown value while connected; without a connection the cell is empty.
  if (p->ReadAction != RA_NONE) {
    return sUnknown;
  }
  bool IsValid = false;
  const U64 Value = ReadItemValue(p, &IsValid);
  if (!IsValid) {
    return sUnknown;
  }
  if (p->Kind == RIT_FIELD) {
    const auto it = p->EnumValues.constFind(Value);
    if (it != p->EnumValues.constEnd() && !it->Name.isEmpty()) {
      return it->Name;
    }
  }
  const int Radix = DisplayRadix(p, Index);
  const U64 Bits = p->Kind == RIT_REGISTER ? p->Size : p->BitWidth;
  // Hexadecimal digits are rounded up, so a 5-bit field gets (5 + 3) / 4 = 2 digits. Binary shows
  // one digit per bit, and other radixes pass 0.
  const int Digits = Radix == 16 ? static_cast<int>((Bits + 3) / 4) : (Radix == 2 ? static_cast<int>(Bits) : 0);
  QString s = FormatValue(p, Value, Radix, Digits);
  if (p->Kind == RIT_REGISTER && REG_IsCoreReg(p)) {
    const QString sFlags = FlagText(p, Value);
    if (!sFlags.isEmpty()) {
      s += QStringLiteral(" (") + sFlags + QLatin1Char(')');
    }
  }
  return s;
}

QString CRegistersDataModel::GetTooltipText(const REG_ITEM* p) const {
  // The tooltip object is shared by the application, so the contents left by the previous item are
  // cleared first. The content goes into that object; the returned title is just what the tooltip
  // role hands back.
  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Clear();
  pTip->Title = GetDisplayName(p);
  pTip->SetText(p->Description);
  QStringList Labels;
  QStringList Values;
  const int AddrLen = AddrDigits();
  bool HasAddr = false;
  const U64 Addr = GetItemAddress(p, &HasAddr);
  // Tries the cached value first and falls back to a synchronous read of the whole register. A
  // field is then cut out of it: register value 0x1234 with mask 0x0F00 and bit offset 8 gives
  // 0x2.
  auto Value = [this](const REG_ITEM* pItem, U64* pValue) {
    bool IsValid = false;
    *pValue = ReadItemValue(pItem, &IsValid);
    if (IsValid) {
      return true;
    }
    const REG_ITEM* pReg = REG_RegisterOf(pItem);
    U64 RegValue = 0;
    if (!pReg || !ReadItemValueSync(pReg, &RegValue)) {
      return false;
    }
    *pValue = pItem == pReg ? RegValue : (RegValue & pItem->Mask) >> pItem->BitOffset;
    return true;
  };
  if (p->Kind == RIT_REGISTER) {
    if (p->ReadAction != RA_NONE) {
      Labels << QStringLiteral("read side effect");
      Values << ReadActionText(p->ReadAction);
    }
    U64 v = 0;
    bool IsKnown = false;
    // A register with a read side effect is taken from the cache only. Going through the Value
    // helper could read the target and trigger that effect merely because the mouse rests on the
    // row.
    if (p->ReadAction != RA_NONE) {
      v = ReadItemValue(p, &IsKnown);
    } else {
      IsKnown = Value(p, &v);
    }
    if (IsKnown) {
      const int Digits = static_cast<int>(p->Size / 4);
      Labels << QStringLiteral("Dec") << QStringLiteral("Hex");
      Values << FormatValue(p, v, 10, Digits).trimmed() << FormatValue(p, v, 16, Digits).trimmed();
      // The text line needs the entire value to be one printable character: 0x41 shows "A", while
      // 0x4142 shows no text.
      if (v >= 1 && v <= 254 && IsPrintable(v)) {
        Labels << QStringLiteral("Text");
        Values << QString(QChar(static_cast<char16_t>(v)));
      }
    }
    if (HasAddr) {
      Labels << QStringLiteral("Address");
      Values << TEXT_FormatHex(Addr, AddrLen);
    }
  } else if (p->Kind == RIT_FIELD) {
    U64 v = 0;
    if (p->ReadAction != RA_NONE) {
      Labels << QStringLiteral("read side effect");
      Values << ReadActionText(p->ReadAction);
    } else if (Value(p, &v)) {
      const auto it = p->EnumValues.constFind(v);
      const U64 AllOnes = REG_MakeMask(p->BitWidth, 0);
      // An enumerated value shows its number with the description. Other values above 1 are listed
      // in three radixes, and 0 and 1 as a plain number, since they look the same in each.
      if (it != p->EnumValues.constEnd()) {
        Labels << QStringLiteral("value");
        Values << TEXT_FormatUInt64(v, true) + QStringLiteral(" (") + it->Description + QLatin1Char(')');
      } else if (v > 1) {
        U64 Raw = v;
        const int Digits = p->BitWidth / 8;
        Labels << QStringLiteral("hex") << QStringLiteral("dec") << QStringLiteral("bin");
        Values << TEXT_FormatTypedValue(&Raw, TypeContext(), BT_ULONGLONG, 16, Digits, false, false)
               << TEXT_FormatTypedValue(&Raw, TypeContext(), BT_ULONGLONG, 10, Digits, false, false)
               << TEXT_FormatBinary(v, p->BitWidth, false);
        // Tests the lowest byte only, and leaves out a field with every bit set: a 6-bit field
        // holding 0x3F would otherwise be shown as "?".
        if (v != AllOnes && IsPrintable(v & 0xFF)) {
          Labels << QStringLiteral("ascii");
          Values << QString(QChar(static_cast<char16_t>(v & 0xFF)));
        }
      } else {
        Labels << QStringLiteral("value");
        Values << QString::number(v);
      }
    }
  } else if (p->Kind == RIT_PERIPHERAL) {
    Labels << QStringLiteral("Address");
    Values << TEXT_FormatHex(p->BaseAddress, AddrLen);
  }
  if (!Labels.isEmpty()) {
    pTip->SetLines(Labels, Values);
  }
  return pTip->Title;
}

// ---- Check boxes ----

bool CRegistersDataModel::HasCheckBox(const REG_ITEM* p) const {
  // Selection mode offers a box on everything but fields, CPU registers included. Otherwise boxes
  // control updating while the CPU runs and are limited to the peripheral side of the tree.
  if (m_IsSelectionMode) {
    return p->Kind != RIT_FIELD;
  }
  switch (p->Kind) {
    case RIT_PERIPH_ROOT:
    case RIT_PERIPHERAL: return true;
    case RIT_REGISTER: return REG_IsMemoryMapped(p);
    case RIT_FIELD: return p->pParent && p->pParent->Kind == RIT_REGISTER && REG_IsMemoryMapped(p->pParent);
    default: return false;
  }
}

// Only registers store a state. A field reports that of its parent, and a container combines its
// children on every call: all checked gives checked, a mix gives partially checked. The loop ends
// as soon as the mix is certain. A container without children is unchecked.
int CRegistersDataModel::CheckState(const REG_ITEM* p) const {
  if (p->Kind == RIT_REGISTER) {
    return (m_IsSelectionMode ? p->Selected : p->AutoUpdate) ? Qt::Checked : Qt::Unchecked;
  }
  if (p->Kind == RIT_FIELD) {
    return p->pParent ? CheckState(p->pParent) : Qt::Unchecked;
  }
  bool AnyChecked = false;
  bool AnyUnchecked = false;
  for (const auto& c : p->Children) {
    switch (CheckState(c.get())) {
      case Qt::PartiallyChecked: return Qt::PartiallyChecked;
      case Qt::Checked: AnyChecked = true; break;
      default: AnyUnchecked = true; break;
    }
    if (AnyChecked && AnyUnchecked) {
      return Qt::PartiallyChecked;
    }
  }
  return AnyChecked ? Qt::Checked : Qt::Unchecked;
}

void CRegistersDataModel::SetChecked(const QModelIndex& Index, bool Checked) {
  // Changes the flags in the subtree first, so that the combined states worked out for the
  // ancestors below already include them.
  SetCheckedTree(ItemOf(Index), Checked);
  // The item and the containers above it, which show the combined state.
  for (const REG_ITEM* q = ItemOf(Index); q; q = q->pParent) {
    const QModelIndex i = IndexOf(q, 1);
    emit dataChanged(i, i);
  }
}

void CRegistersDataModel::SetCheckedTree(REG_ITEM* p, bool Checked) {
  if (p->Kind == RIT_REGISTER) {
    (m_IsSelectionMode ? p->Selected : p->AutoUpdate) = Checked ? 1 : 0;
  }
  if (p->Children.empty()) {
    return;
  }
  const QModelIndex Parent = IndexOf(p);
  // One signal covers the box column of all direct children, and the recursion does the same for
  // each level below. The fields of a register are included because they show its state. The item
  // itself is left to SetChecked.
  emit dataChanged(index(0, 1, Parent), index(static_cast<int>(p->Children.size()) - 1, 1, Parent));
  for (const auto& c : p->Children) {
    SetCheckedTree(c.get(), Checked);
  }
}

#include "moc_RegistersDataModel.cpp"
