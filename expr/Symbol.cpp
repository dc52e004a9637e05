/*
 * Builds the symbol objects that watch and locals views show, from a debug-information handle or
 * from a declared name and type, and gives their types, children, expression text and places in
 * memory. A constructor first looks in a cache that is emptied when the program file changes, and
 * fills the object from the debug information only on a miss. Children are made when first asked
 * for and owned by their parent; each points back at it, and expressions and locations are worked
 * out by walking up these links. A location is evaluated in a call frame: the frame resolves
 * register pieces, while members and elements are placed relative to their parent's location or
 * value. A row can also start as pending, with only its identity and child counts, until it is
 * completed.
 */
#include "expr/Symbol.h"

#include <QHash>

#include <cstring>
#include <tuple>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LastFileLookups.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/TypeNames.h"
#include "expr/CallStack.h"
#include "expr/UnwindHost.h"

namespace {

// The first three are DWARF tag numbers. The last is not read from debug information: SetIdentity
// assigns it to symbols of the ELF symbol table.
constexpr int TAG_MEMBER = 0x0d;
constexpr int TAG_TYPEDEF = 0x16;
constexpr int TAG_FUNCTION = 0x2e;
constexpr int TAG_ELF_SYMBOL = 10;

// The cache keys: the whole key, so that two different constructions never
// share an entry.
struct HANDLE_KEY {
  ELF_SYM_HANDLE Handle;
  U64 PC;
  int Index;
  const CSymbol* pParent;
  bool operator==(const HANDLE_KEY& o) const {
    return Handle == o.Handle && PC == o.PC && Index == o.Index && pParent == o.pParent;
  }
};
// Hashes the same four fields that operator== compares, so equal keys get equal hashes. A field
// added to one must be added to the other.
size_t qHash(const HANDLE_KEY& k, size_t Seed = 0) {
  return qHashMulti(Seed, k.Handle, k.PC, k.Index, reinterpret_cast<quintptr>(k.pParent));
}

struct DECL_KEY {
  QString Name;
  QString Type;
  int FileClass;
  QByteArray Loc;
  bool operator==(const DECL_KEY& o) const {
    return Name == o.Name && Type == o.Type && FileClass == o.FileClass && Loc == o.Loc;
  }
};
size_t qHash(const DECL_KEY& k, size_t Seed = 0) { return qHashMulti(Seed, k.Name, k.Type, k.FileClass, k.Loc); }

struct SYMBOL_CACHE {
  QHash<HANDLE_KEY, CSymbol> ByHandle;
  QHash<DECL_KEY, CSymbol> ByDecl;
  // The program file the entries belong to, as computed by SYM_CheckCacheStamp. That function
  // never yields 0 without a file, so its first call just clears an empty cache.
  U64 Stamp = 0;
};

SYMBOL_CACHE& _SymbolCache() {
  static SYMBOL_CACHE s_Cache;
  return s_Cache;
}

// The keys name the parent object by its address and a local by the PC and the stack
// address it was made for: a session that halts again and again makes new keys without
// end. A cache that has grown to this many symbols starts anew.
constexpr qsizetype kMaxCachedSymbols = 1024;

template <class KEY>
void _CacheSymbol(QHash<KEY, CSymbol>& Cache, const KEY& Key, const CSymbol& Sym) {
  // The whole map is dropped before the insertion, so it holds at most kMaxCachedSymbols entries.
  // Iterators into it do not survive this call.
  if (Cache.size() >= kMaxCachedSymbols) Cache.clear();
  Cache.insert(Key, Sym);
}

SYM_REGISTER_HOOKS s_RegHooks{nullptr, nullptr};
U64 s_NextId = 0;

QByteArray _LocBytes(const ELF_SYM_LOC& Loc) {
  ELF_SYM_LOC l{};
  // Only two pieces are taken. Unused ones stay zero, so leftover content in them cannot make two
  // equal locations look different.
  l.NumPieces = Loc.NumPieces > 2 ? 2 : Loc.NumPieces;
  for (U32 i = 0; i < l.NumPieces; ++i) l.Pieces[i] = Loc.Pieces[i];
  // Padding bytes are zero in the copy: compare by value, not by storage.
  QByteArray b(sizeof(ELF_SYM_LOC), 0);
  for (U32 i = 0; i < l.NumPieces; ++i) {
    const ELF_SYM_LOC_PIECE& p = l.Pieces[i];
    // Each piece becomes ten 64-bit words, the second following directly after the first.
    const U64 aWords[] = {p.Kind,  p.Address,     p.Size,         p.Reg,        static_cast<U64>(p.Offset),
                          p.Value, p.InnerKind,   p.InnerAddress, p.InnerReg,   static_cast<U64>(p.InnerOffset)};
    std::memcpy(b.data() + i * sizeof(aWords), aWords, sizeof(aWords));
  }
  // The count is part of the key: a location of one piece must differ from one of two pieces whose
  // second is all zero.
  b.append(static_cast<char>(l.NumPieces));
  return b;
}

int _FileClassOf(ELF_SYM_HANDLE H) {
  ELF_FILE* f = H ? ELF_GetHandleFile(H) : nullptr;
  return f ? ELF_GetFileClass(f) : 0;
}

// Steps from a handle to a type handle, or 0 when the file, the entry or the type is absent.
// Callers pass flag 1 to get from a symbol to its type, and MakeElement passes 0 to go on from a
// pointer or array type to its element type.
ELF_SYM_HANDLE _ResolvedType(ELF_SYM_HANDLE H, int Flag) {
  ELF_FILE* f = ELF_GetHandleFile(H);
  Dwarf_Die d = ELF_GetSymDie(H);
  if (!f || !d) return 0;
  Dwarf_Die t = ELF_ResolveType(f, d, Flag);
  return t ? ELF_GetDieHandle(f, t) : 0;
}

}  // namespace

// Writes the value in little-endian order into n bytes: 0x1234 with n = 4 gives 34 12 00 00. Bytes
// past the eighth stay zero, as the value has no more.
QByteArray SYM_U64Bytes(U64 v, int n) {
  QByteArray b(n, 0);
  for (int i = 0; i < n && i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return b;
}

// ----------------------------------------------------------------------------
// Module functions

U32 CSymbol::NextId() { return static_cast<U32>(s_NextId++); }

// Failed look-ups return a reference to this one shared object, so callers must test IsValid() and
// must not modify it.
const CSymbol& SYM_GetInvalidSymbol() {
  static CSymbol s_Invalid;
  return s_Invalid;
}

void SYM_CheckCacheStamp() {
  // The stamp used while no file is ready. Symbols made during loading or closing are cached under
  // it and are dropped once a ready file gives another stamp.
  U64 Stamp = 0x10000;
  ELF_FILE* pFile = ELF_GetProgramFile();
  if (pFile && !ELF_IsLoading() && !ELF_IsClosing() && ELF_IsInTable(pFile) && ELF_IsFileReady(pFile)) {
    // The address alone would not tell a new file from an old one allocated at the same place, so
    // the class and the file size are mixed in.
    Stamp = (static_cast<U64>(reinterpret_cast<uintptr_t>(pFile)) << 2) ^ static_cast<U64>(ELF_GetFileClass(pFile)) ^
            (pFile->FileSize << 32);
  }
  SYMBOL_CACHE& c = _SymbolCache();
  if (Stamp != c.Stamp) {
    c.Stamp = Stamp;
    c.ByHandle.clear();
    c.ByDecl.clear();
  }
}

int SYM_GetCacheSize() { return static_cast<int>(_SymbolCache().ByHandle.size() + _SymbolCache().ByDecl.size()); }

void SYM_ClearCache() {
  _SymbolCache().ByHandle.clear();
  _SymbolCache().ByDecl.clear();
}

ELF_SYM_HANDLE SYM_FindTypeByName(const QString& sText) {
  const ELF_SYM_LIST l = ELFWRAP_FindSymsByName(sText, false, false, true, false, true);
  return l.isEmpty() ? 0 : l.first();
}

QString SYM_ArrayIndexText(const CTypeInfo& Y, int N) {
  // Turns a flat element number into one index per dimension, at most ten. With dimensions 2 and
  // 3, element 4 gives 4 / 3 = 1 for the first and 4 % 3 = 1 for the second: "[1][1]".
  const U64 D = Y.ArrayInfo.NumDims > 10 ? 10 : Y.ArrayInfo.NumDims;
  if (D == 0) return QString();
  QString s;
  for (U64 j = 0; j < D; ++j) {
    I64 P = 1;
    for (U64 k = j + 1; k < D; ++k) {
      // Dimensions of size 0 are left out of the product, which would otherwise become 0 and lose
      // the stride.
      if (Y.ArrayInfo.Dims[k] != 0) P *= static_cast<I64>(Y.ArrayInfo.Dims[k]);
    }
    const U64 q = static_cast<U64>(static_cast<I64>(N) / (P == 0 ? 1 : P));
    const U64 dj = Y.ArrayInfo.Dims[j];
    // An index in a dimension of size 0 is not reduced, since a remainder by zero is undefined.
    const U64 i = dj ? q % dj : q;
    s += QStringLiteral("[%1]").arg(static_cast<U32>(i));
  }
  return s;
}

QByteArray SYM_GetConstValueBytes(ELF_SYM_HANDLE Handle) {
  // A symbol of the ELF table has no debug-information entry, so it cannot have a constant value.
  if (!Handle || ELF_IsElfSymHandle(Handle)) return QByteArray();
  ELFWRAP_LOCK();
  ELF_FILE* f = ELF_GetHandleFile(Handle);
  Dwarf_Die d = ELF_GetSymDie(Handle);
  if (!f || !d) return QByteArray();
  bool Found = false;
  // The numeric form is tried first and gives eight little-endian bytes. Otherwise the block form
  // is taken with its own length; QByteArray copies it, so the result does not point into the
  // file's data.
  const U64 v = ELF_GetDieAttrUnsigned(f, d, DW_AT_const_value, &Found);
  if (Found) return SYM_U64Bytes(v);
  const U8* p = nullptr;
  const U64 n = ELF_GetDieAttrBlock(f, d, &p);
  return (n && p) ? QByteArray(reinterpret_cast<const char*>(p), static_cast<int>(n)) : QByteArray();
}

QString EXPR_QualifyName(const QString& sName, ELF_SYM_HANDLE Handle) {
  if (!Handle || sName.isEmpty()) return sName;
  // The scope is added only when the name has more than one match; a name with a single match
  // stays short.
  const ELF_SYM_LIST l = ELFWRAP_FindSymsByName(sName, true, true, false, false, false);
  if (l.size() <= 1) return sName;
  return ELFWRAP_GetSymScope(Handle) + QStringLiteral("::") + sName;
}

ELF_SYM_LOC SYM_MakeLoc(U32 Kind, U64 Address, U64 Value, I64 Offset) {
  ELF_SYM_LOC l{};
  l.NumPieces = 1;
  l.Pieces[0].Kind = Kind;
  l.Pieces[0].Address = Address;
  l.Pieces[0].Value = Value;
  l.Pieces[0].Offset = Offset;
  return l;
}

void SYM_SetRegisterHooks(const SYM_REGISTER_HOOKS& Hooks) { s_RegHooks = Hooks; }
const SYM_REGISTER_HOOKS& SYM_GetRegisterHooks() { return s_RegHooks; }

// Gives -1 when there is no core plug-in or when it does not offer the mapping.
int SYM_GetProbeRegIndex(U64 Reg) {
  const CORE_PLUGIN_API* pApi = UNWIND_Target().GetPluginApi();
  if (!pApi || !pApi->pfGetTriloRegIndex) return -1;
  return pApi->pfGetTriloRegIndex(static_cast<uint32_t>(Reg));
}

// ----------------------------------------------------------------------------
// Construction and copying

CSymbol::CSymbol() : SymID(NextId()) {}

CSymbol::CSymbol(ELF_SYM_HANDLE H, U64 PC, int aIndex, const CSymbol* pParentSym) {
  const HANDLE_KEY Key{H, PC, aIndex, pParentSym};
  // This must come before the look-up: the keys hold handles, which mean something else once
  // another program file is open.
  SYM_CheckCacheStamp();
  auto it = _SymbolCache().ByHandle.constFind(Key);
  if (it != _SymbolCache().ByHandle.constEnd()) {
    *this = *it;
    // A hit copies the cached object, ID included. The new object needs an ID of its own, because
    // FindDescendant tells symbols apart by it.
    pParent = pParentSym;
    SymID = NextId();
    return;
  }
  SymID = NextId();
  pParent = pParentSym;
  Index = aIndex;
  const ELF_SYM_HANDLE Typedef = SetIdentity(H, PC);
  if (ELFWRAP_IsElfSymbol(H) || ELF_IsElfSymHandle(H)) {
    // The ELF symbol table gives a size but no type, so the symbol is shown as an unsigned integer
    // of the symbol's size.
    TypeInfo = CTypeInfo(static_cast<int>(FileClass), CTYPE_UINT);
    TypeTag = CTYPE_TAG_BASE;
    ByteSize = ELF_GetSymSize(H);
  } else {
    // For a typedef, SetIdentity has already resolved the type. From here on H and Handle can
    // differ: the type text is read from H, the size and bit-field data from Handle.
    const ELF_SYM_HANDLE T = Typedef ? Typedef : _ResolvedType(H, 1);
    ELF_FILE* f = ELF_GetHandleFile(H);
    Dwarf_Die d = ELF_GetSymDie(H);
    const char* sType = (f && d) ? ELF_GetDieTypeName(f, d) : nullptr;
    TypeInfo = CTypeInfo(static_cast<int>(FileClass), sType ? QString::fromUtf8(sType) : QString());
    TypeTag = T ? static_cast<I32>(ELF_GetSymTag(T)) : 0;
    ByteSize = ELF_GetSymSize(Handle);
    {
      ELFWRAP_LOCK();
      Dwarf_Die hd = ELF_GetSymDie(Handle);
      ELF_FILE* hf = ELF_GetHandleFile(Handle);
      BitOffset = (hf && hd) ? ELF_GetBitOffset(hf, hd) : 0;
      bool Found = false;
      BitSize = (hf && hd) ? ELF_GetDieAttrUnsigned(hf, hd, DW_AT_bit_size, &Found) : 0;
      if (!Found) BitSize = 0;
    }
    // Needs TypeTag, TypeInfo and ByteSize to be set already, because it chooses by the tag and
    // corrects the other two for arrays and enumerations.
    if (T) SetTypeDetails(T);
    // Applies only to a bit field that got no location of its own: its place must then be derived
    // from its bit position.
    if (SymTag == TAG_MEMBER && BitSize != 0 && DataLoc.NumPieces == 0) SetDataBitOffset();
  }
  if (ByteSize == 0) ByteSize = TypeInfo.GetSize();
  Expression.clear();
  // Stored last, so that the cache gets the finished object. It has no children at this point,
  // which keeps the copies small.
  _CacheSymbol(_SymbolCache().ByHandle, Key, *this);
}

// Sets what identifies the symbol: handle, tag, name, location and constant bytes. A typedef is
// replaced by the type it resolves to, which is also returned so that callers need not resolve it
// again; otherwise the result is 0.
ELF_SYM_HANDLE CSymbol::SetIdentity(ELF_SYM_HANDLE H, U64 PC, bool ConstIfNotInMemory) {
  FileClass = static_cast<U32>(_FileClassOf(H));
  if (ELFWRAP_IsElfSymbol(H) || ELF_IsElfSymHandle(H)) {
    Handle = H;
    SymTag = TAG_ELF_SYMBOL;
    Name = QString::fromUtf8(ELF_GetSymName(H));
    // A handle that is no longer valid gives an empty location instead of being asked for one.
    DataLoc = ELF_IsValidHandle(H) ? ELF_GetSymDataLoc(H, PC) : ELF_SYM_LOC{};
    return 0;
  }
  const ELF_SYM_HANDLE T = ELF_GetSymTag(H) == TAG_TYPEDEF ? _ResolvedType(H, 1) : 0;
  Handle = T ? T : H;
  SymTag = static_cast<I32>(ELF_GetSymTag(Handle));
  const char* sName = ELF_GetSymName(Handle);
  Name = sName ? QString::fromUtf8(sName) : QString();
  DataLoc = ELF_GetSymDataLoc(Handle, PC);
  // An object with its place in memory has no constant value besides: the debug
  // information gives one or the other.
  if (!ConstIfNotInMemory || DataLoc.NumPieces == 0 || !ELF_SymLocIsInMemory(DataLoc)) {
    ConstBytes = SYM_GetConstValueBytes(Handle);
  }
  return T;
}

std::unique_ptr<CSymbol> CSymbol::MakePending(ELF_SYM_HANDLE H, int aIndex) {
  auto p = std::make_unique<CSymbol>();
  p->SetPending(H, aIndex);
  return p;
}

// Fills in just enough to list a row. Type text, size, bit-field data and enumerators are left to
// Complete(), which rebuilds the symbol from PendingHandle.
void CSymbol::SetPending(ELF_SYM_HANDLE H, int aIndex) {
  Index = aIndex;
  // The constant value of an object in memory is read when the row is completed.
  const ELF_SYM_HANDLE Typedef = SetIdentity(H, ~0ull, true);
  PendingHandle = H;
  if (ELFWRAP_IsElfSymbol(H) || ELF_IsElfSymHandle(H)) {
    TypeTag = CTYPE_TAG_BASE;
    return;
  }
  // Whether the row has children is asked of every row when the view lays them out:
  // the type's tag and the counts of members and bases are made here already.
  const ELF_SYM_HANDLE T = Typedef ? Typedef : _ResolvedType(H, 1);
  TypeTag = T ? static_cast<I32>(ELF_GetSymTag(T)) : 0;
  // Fails only for an array without dimensions in the debug information. Its count needs the
  // parsed type text, so the row is completed at once.
  if (T && !SetChildCounts(T)) Complete();
}

void CSymbol::Complete() {
  if (!PendingHandle) return;
  // The assignment below overwrites the ID and the row number. Both are put back so that whoever
  // holds the ID still finds the same row.
  const U32 Id = SymID;
  const I32 Row = Index;
  *this = CSymbol(PendingHandle, ~0ull, Row, nullptr);
  SymID = Id;
  Index = Row;
}

CSymbol::CSymbol(const QString& sName, const CTypeInfo& Type, const ELF_SYM_LOC& Loc) {
  // There is no handle here, so the type's text, its file class and the location bytes stand for
  // the declaration. Sym handles of the other constructor use a separate map.
  const DECL_KEY Key{sName, Type.GetText(), Type.FileClass, _LocBytes(Loc)};
  SYM_CheckCacheStamp();
  auto it = _SymbolCache().ByDecl.constFind(Key);
  if (it != _SymbolCache().ByDecl.constEnd()) {
    *this = *it;
    SymID = NextId();
    return;
  }
  SymID = NextId();
  Name = sName;
  TypeInfo = Type;
  FileClass = static_cast<U32>(Type.FileClass);
  // Without a debug-information entry for the declaration, the symbol's own tag is the type's tag
  // as well.
  SymTag = TypeTag = static_cast<I32>(Type.GetTag());
  ByteSize = Type.GetSize();
  DataLoc = Loc;
  Expression = sName;
  // The last declarator decides the children: "int*" has one, and an array has as many as its
  // element count.
  const QString Last = Type.LastDeclarator();
  if (Last == QLatin1String("*") || Last == QLatin1String("&")) {
    NumMembers = 1;
  } else if (Last == QLatin1String("[")) {
    NumMembers = static_cast<I32>(Type.ArrayInfo.ElemCount);
  }
  _CacheSymbol(_SymbolCache().ByDecl, Key, *this);
}

CSymbol::CSymbol(const CSymbol& Other) { *this = Other; }

// Copies the whole subtree. The source may be a child or the owned parent of this object, so
// everything is built in local variables before anything old is released.
CSymbol& CSymbol::operator=(const CSymbol& S) {
  if (this == &S) return *this;
  Name = S.Name;
  Expression = S.Expression;
  Enumerators = S.Enumerators;
  UserData = S.UserData;
  StringBytes = S.StringBytes;
  DataLoc = S.DataLoc;
  ByteSize = S.ByteSize;
  SymTag = S.SymTag;
  TypeTag = S.TypeTag;
  TypeInfo = S.TypeInfo;
  FileClass = S.FileClass;
  BitSize = S.BitSize;
  BitOffset = S.BitOffset;
  NumMembers = S.NumMembers;
  NumBases = S.NumBases;
  ValueBytes = S.ValueBytes;
  ConstBytes = S.ConstBytes;
  PendingHandle = S.PendingHandle;
  Handle = S.Handle;
  Index = S.Index;
  SymID = S.SymID;
  // A copy of the parent: the source may be (part of) the given object itself.
  std::unique_ptr<CSymbol> NewOwned = S.OwnedParent ? std::make_unique<CSymbol>(*S.OwnedParent) : nullptr;
  // This parent is not owned: the copy refers to the same object, which must outlive it.
  const CSymbol* NewParent = S.pParent;
  std::map<int, std::unique_ptr<CSymbol>> NewChildren;
  for (const auto& c : S.Children) {
    auto p = std::make_unique<CSymbol>(*c.second);
    NewChildren.emplace(c.first, std::move(p));
  }
  // From here on the old parent and children are destroyed, and S may be among them, so S must not
  // be read any more.
  OwnedParent = std::move(NewOwned);
  pParent = NewParent;
  Children = std::move(NewChildren);
  // The copied children still point at the source object. Without this they would use a parent
  // that may be gone.
  for (auto& c : Children) c.second->pParent = this;
  return *this;
}

CSymbol::~CSymbol() = default;

void CSymbol::SetDataBitOffset() {
  // A bit field placed by its bit position from the start of the structure
  // (DWARF 5): the storage unit of the member's type that holds the first bit.
  ELFWRAP_LOCK();
  ELF_FILE* f = ELF_GetHandleFile(Handle);
  Dwarf_Die d = ELF_GetSymDie(Handle);
  bool Found = false;
  const U64 Bit = (f && d) ? ELF_GetDieAttrUnsigned(f, d, DW_AT_data_bit_offset, &Found) : 0;
  U64 Unit = TypeInfo.GetSize();
  // Without the attribute, or with a type that is not 1 to 8 bytes long, the symbol stays as it
  // was.
  if (!Found || Unit == 0 || Unit > 8) return;
  // With a 4-byte type, bit 37 and width 3, Start is 37 / 32 * 4 = 4 and BitOffset becomes 37 - 32
  // = 5. With bit 30 and width 5 the field ends at bit 35, past the unit's 32, so Start becomes 30
  // / 8 = 3 and BitOffset 30 - 24 = 6.
  U64 Start = (Bit / (8 * Unit)) * Unit;
  // A field that crosses the unit boundary is read from its first byte.
  if (Bit + BitSize > 8 * (Start + Unit)) Start = Bit / 8;
  ByteSize = Unit;
  BitOffset = Bit - 8 * Start;
  DataLoc = SYM_MakeLoc(SYM_LOC_PARENT_LOC, 0, 0, static_cast<I64>(Start));
}

// Sets only the counts, according to TypeTag, so pending rows can use it without a parsed type.
// The result is false only when the count of an array is not known here.
bool CSymbol::SetChildCounts(ELF_SYM_HANDLE T) {
  ELF_FILE* f = ELF_GetHandleFile(T);
  Dwarf_Die d = ELF_GetSymDie(T);
  switch (TypeTag) {
    case CTYPE_TAG_ARRAY: {
      // Without dimensions in the debug information they come from the type's text.
      const ELF_ARRAY_INFO a = ELF_GetArrayInfo(T);
      if (a.NumDims == 0) return false;
      NumMembers = static_cast<I32>(a.ElemCount);
      return true;
    }
    case CTYPE_TAG_CLASS:
    case CTYPE_TAG_STRUCT: {
      ELFWRAP_LOCK();
      NumMembers = (f && d) ? static_cast<I32>(ELF_GetNumMembers(f, d)) : 0;
      NumBases = (f && d) ? static_cast<I32>(ELF_GetNumBaseClasses(f, d)) : 0;
      return true;
    }
    case CTYPE_TAG_POINTER:
    case CTYPE_TAG_REFERENCE:
      // The one counted child is the object pointed to. GetChild still serves other numbers for a
      // pointer, though not for a reference.
      NumMembers = 1;
      return true;
    case CTYPE_TAG_UNION: {
      ELFWRAP_LOCK();
      NumMembers = (f && d) ? static_cast<I32>(ELF_GetNumMembers(f, d)) : 0;
      return true;
    }
    default:
      return true;
  }
}

namespace {

// Whether an enumeration's underlying type (its DW_AT_type, through typedefs) is an
// unsigned integer type; callers hold the lock.
bool _HasUnsignedUnderlyingType(ELF_FILE* f, Dwarf_Die d) {
  Dwarf_Die t = (f && d) ? ELF_GetAttrDie(f, d, DW_AT_type) : nullptr;
  // For "enum E : uint8_t" the first step reaches the typedef, which has no encoding, and the next
  // its base type, which decides. The limit of eight steps ends the walk if the type links form a
  // loop.
  for (int Depth = 0; t && Depth < 8; ++Depth) {
    bool Found = false;
    const U64 Encoding = ELF_GetDieAttrUnsigned(f, t, DW_AT_encoding, &Found);
    if (Found) return Encoding == DW_ATE_unsigned || Encoding == DW_ATE_unsigned_char;
    t = ELF_GetAttrDie(f, t, DW_AT_type);
  }
  return false;
}

}  // namespace

void CSymbol::SetTypeDetails(ELF_SYM_HANDLE T) {
  ELF_FILE* f = ELF_GetHandleFile(T);
  Dwarf_Die d = ELF_GetSymDie(T);
  switch (TypeTag) {
    case CTYPE_TAG_ARRAY: {
      const ELF_ARRAY_INFO a = ELF_GetArrayInfo(T);
      // Dimensions from the debug information win; without them those parsed from the type's text
      // stay in place and supply the size and count below.
      if (a.NumDims != 0) TypeInfo.ArrayInfo = a;
      ByteSize = TypeInfo.ArrayInfo.TotalSize;
      NumMembers = static_cast<I32>(TypeInfo.ArrayInfo.ElemCount);
      break;
    }
    case CTYPE_TAG_CLASS:
    case CTYPE_TAG_STRUCT:
    case CTYPE_TAG_POINTER:
    case CTYPE_TAG_REFERENCE:
    case CTYPE_TAG_UNION:
      SetChildCounts(T);
      break;
    case CTYPE_TAG_ENUM: {
      // Enumerator values are kept in 64 bits, so a missing size or one above 8 bytes is replaced
      // by the target's default address size.
      if (ByteSize == 0 || ByteSize > 8) ByteSize = UNWIND_Target().GetStaticInfo().DefaultAddrSize;
      U32 n = 0;
      {
        ELFWRAP_LOCK();
        n = (f && d) ? ELF_GetNumMembers(f, d) : 0;
        // An enumeration of an unsigned underlying type ("enum E : unsigned char") holds
        // unsigned values, whatever the core's enumeration type is.
        if (_HasUnsignedUnderlyingType(f, d)) TypeInfo.IsSigned = 0;
      }
      for (U32 i = 0; i < n; ++i) {
        const ELF_SYM_HANDLE m = ELF_GetRelatedSym(ELF_NavMember, T, i);
        const char* sName = m ? ELF_GetSymName(m) : nullptr;
        const QByteArray v = SYM_GetConstValueBytes(m);
        // An enumerator without a name or a constant value cannot be shown for a value and is
        // skipped.
        if (!sName || !*sName || v.isEmpty()) continue;
        U64 Key = 0;
        // Key starts at zero, so a shorter constant is zero-extended and a longer one cut to 8
        // bytes. If two enumerators share a value, the later name replaces the earlier.
        std::memcpy(&Key, v.constData(), std::min<qsizetype>(8, v.size()));
        Enumerators[static_cast<I64>(Key)] = QString::fromUtf8(sName);
      }
      break;
    }
    case TAG_FUNCTION: {
      // The size of a function is the size of its code range, not that of a type.
      const CAddrRange r = ELFWRAP_GetSymAddrRange(Handle);
      ByteSize = r.Size;
      break;
    }
    default:
      break;
  }
}

// ----------------------------------------------------------------------------
// Relations

const CSymbol* CSymbol::GetParent() const {
  // An owned copy set by SetParent takes precedence over the plain pointer. A symbol is never
  // reported as its own parent, which would make the walks upward endless.
  if (OwnedParent) return OwnedParent.get() == this ? nullptr : OwnedParent.get();
  return pParent;
}

// A structure member counts as one even when marked as root. Other symbols count by having a
// parent, unless they are roots.
bool CSymbol::IsMember() const {
  if (SymTag == TAG_MEMBER) return true;
  if (IsRoot()) return false;
  return GetParent() != nullptr;
}

bool CSymbol::CanBeWatched() const { return IsValid() && !IsMember() && !ELFWRAP_IsFunction(Handle); }

bool CSymbol::IsUnderPointer() const {
  if (IsRoot()) return false;
  for (const CSymbol* p = GetParent(); p; p = p->GetParent()) {
    // The tag is tested before the root flag, so a root that is itself a pointer still counts.
    if (p->TypeTag == CTYPE_TAG_POINTER) return true;
    if (p->IsRoot()) return false;
  }
  return false;
}

const CSymbol* CSymbol::GetRoot() const {
  const CSymbol* p = this;
  // The step limit ends the walk should the parent links ever form a loop.
  for (int i = 0; i < 10000 && !p->IsRoot() && p->GetParent(); ++i) p = p->GetParent();
  return p;
}

bool CSymbol::IsLocal() const {
  // The root decides: a member or element of a local is local too. The name "this" counts as local
  // even without a handle.
  const CSymbol* r = GetRoot();
  return r->Name == QLatin1String("this") || (r->Handle && ELFWRAP_IsLocalSymbol(r->Handle));
}

// The flag is OR-ed into the integer in UserData, so bits already stored there are kept.
void CSymbol::MarkAsRoot() { UserData = UserData.toInt() | SYM_ROOT_FLAG; }

void CSymbol::SetParent(const CSymbol& Parent) {
  pParent = nullptr;
  // Keeps its own copy, so the caller's object may go away afterwards. An invalid parent detaches
  // the symbol. The expression is dropped because it was built from the old chain.
  OwnedParent = Parent.IsValid() ? std::make_unique<CSymbol>(Parent) : nullptr;
  Expression.clear();
}

void CSymbol::SetName(const QString& sName) {
  Name = sName;
  Expression.clear();
}

// ----------------------------------------------------------------------------
// Children

const CSymbol& CSymbol::GetChild(int N) {
  // The unsigned comparison also rejects negative numbers, as -1 becomes the largest U32. A
  // pointer serves any number, including negative ones, like p[N] in C.
  const bool Served = static_cast<U32>(N) < static_cast<U32>(NumMembers + NumBases) || TypeTag == CTYPE_TAG_POINTER;
  if (!Served) return SYM_GetInvalidSymbol();
  auto it = Children.find(N);
  if (it != Children.end()) return *it->second;
  CSymbol Child;
  switch (TypeTag) {
    case CTYPE_TAG_ARRAY: Child = MakeElement(N, false); break;
    case CTYPE_TAG_CLASS:
    case CTYPE_TAG_STRUCT: Child = MakeMember(N); break;
    case CTYPE_TAG_POINTER:
    case CTYPE_TAG_REFERENCE: Child = MakeElement(N, true); break;
    case CTYPE_TAG_UNION: Child = MakeUnionMember(N); break;
    default: break;
  }
  // Failures are not stored, so a later call tries again.
  if (!Child.IsValid()) return SYM_GetInvalidSymbol();
  auto p = std::make_unique<CSymbol>(Child);
  // The child is held through a unique_ptr, so references handed out earlier stay valid while
  // further children are added to the map.
  p->pParent = this;
  CSymbol& Ref = *p;
  Children[N] = std::move(p);
  return Ref;
}

CSymbol CSymbol::MakeMember(int N) const {
  // Child numbers run through the members first and then the base classes: with 3 members, child 3
  // is base 0.
  if (N >= NumMembers) return MakeBaseEntry(N - NumMembers);
  const ELF_SYM_HANDLE T = Handle ? _ResolvedType(Handle, 1) : 0;
  const ELF_SYM_HANDLE m = T ? ELF_GetRelatedSym(ELF_NavMember, T, static_cast<U32>(N)) : 0;
  if (!m) return CSymbol();
  return CSymbol(m, ~0ull, N, this);
}

CSymbol CSymbol::MakeUnionMember(int N) const {
  CSymbol c = MakeMember(N);
  // Members of a union all start where the union does. Base entries, numbered after the members,
  // keep their own location.
  if (N < NumMembers && c.IsValid()) c.DataLoc = SYM_MakeLoc(SYM_LOC_PARENT_LOC);
  return c;
}

CSymbol CSymbol::MakeBaseEntry(int B) const {
  const ELF_SYM_HANDLE T = Handle ? _ResolvedType(Handle, 1) : 0;
  ELF_SYM_HANDLE b = 0;
  {
    ELFWRAP_LOCK();
    b = T ? ELF_GetRelatedSym(ELF_NavBaseClass, T, static_cast<U32>(B)) : 0;
  }
  if (!b) return CSymbol();
  CSymbol c(b, ~0ull, B + NumMembers, this);
  // BuildExpression recognises this exact text to leave the level out of expressions; change both
  // together.
  c.Name = QStringLiteral("<inherited members>");
  c.Expression.clear();
  return c;
}

CSymbol CSymbol::MakeElement(int N, bool IsPointer) const {
  CSymbol c;
  if (!Children.empty()) {
    // Elements share their type, so an existing one serves as the template and spares the type
    // look-up. What belongs to one element alone is replaced at the end.
    c = *Children.begin()->second;
    c.Children.clear();
    c.SymID = NextId();
  } else {
    const ELF_SYM_HANDLE T = Handle ? _ResolvedType(Handle, 1) : 0;
    ELF_SYM_HANDLE E = T ? _ResolvedType(T, 0) : 0;
    if (!E) E = SYM_FindTypeByName(TypeInfo.GetBaseName());
    // Without a resolved type the base name is enough only for a single declarator: for "int*" it
    // names the element, but for "int**" it would give int instead of int*. Such cases are built
    // from the declared type text.
    if (!E || (!IsPointer && !T) || (IsPointer && !T && TypeInfo.Declarators.size() > 1)) {
      c = CSymbol(QString(), TypeInfo.GetElementType(), ELF_SYM_LOC{});
    } else {
      c = CSymbol(E, ~0ull, N, this);
    }
  }
  // A type entry names no declaration: the element type is the declared one.
  const QString& sText = TypeInfo.GetText();
  // An array's text is cut at its first bracket: "int[2][3]" gives "int". Children are therefore
  // single elements numbered across all dimensions, not rows.
  const CTypeInfo ElemType = IsPointer ? TypeInfo.GetElementType()
                                       : CTypeInfo(TypeInfo.FileClass, sText.left(sText.indexOf(QLatin1Char('['))).trimmed());
  if (c.TypeInfo.GetText().isEmpty() || (c.Handle && ELF_GetSymTag(c.Handle) != TAG_MEMBER && !ElemType.GetText().isEmpty())) {
    // The declared text names a signed char "char": the element keeps the sign it had.
    const bool IsSignedChar = c.TypeInfo.GetValueKind() == CTYPE_CHAR && c.TypeInfo.IsSigned;
    c.TypeInfo = ElemType;
    if (IsSignedChar && c.TypeInfo.GetValueKind() == CTYPE_CHAR) c.TypeInfo.IsSigned = 1;
  }
  // The size must be settled before the location below, which multiplies it by the element number.
  if (c.ByteSize == 0) {
    c.ByteSize = (!IsPointer && TypeInfo.ArrayInfo.ElemSize) ? TypeInfo.ArrayInfo.ElemSize : ElemType.GetSize();
  }
  c.Index = N;
  // For a pointer the offset counts from the address it holds, for an array from the array's own
  // place. Element 3 of a 4-byte type lies at offset 12.
  c.DataLoc = SYM_MakeLoc(IsPointer ? SYM_LOC_PARENT_VALUE : SYM_LOC_PARENT_LOC, 0, 0,
                          static_cast<I64>(N) * static_cast<I64>(c.ByteSize));
  c.Name = IsPointer ? QStringLiteral("[%1]").arg(N) : SYM_ArrayIndexText(TypeInfo, N);
  c.Expression.clear();
  // A template element may carry its own value that was already read; it must not appear as the
  // value of this one.
  c.ValueBytes.clear();
  c.StringBytes.clear();
  return c;
}

const CSymbol& CSymbol::FindMember(const QString& sPath) {
  if (sPath.isEmpty()) return SYM_GetInvalidSymbol();
  const ELF_SYM_HANDLE T = Handle ? _ResolvedType(Handle, 1) : 0;
  if (!T) return SYM_GetInvalidSymbol();
  U32 aPath[10];
  // The path holds at most ten child numbers; ~0 marks the unused places and ends the walk below.
  for (U32& p : aPath) p = ~0u;
  const QByteArray s = sPath.toLatin1();
  if (!ELF_FindMemberByName(T, s.constData(), 10, aPath, 0)) return SYM_GetInvalidSymbol();
  CSymbol* pCur = this;
  for (int i = 0; i < 10 && aPath[i] != ~0u; ++i) {
    const CSymbol& c = pCur->GetChild(static_cast<int>(aPath[i]));
    if (!c.IsValid()) return SYM_GetInvalidSymbol();
    // The child is owned by this tree and is only const through GetChild's return type. The walk
    // needs it writable because GetChild may add children.
    pCur = const_cast<CSymbol*>(&c);
  }
  return pCur == this ? SYM_GetInvalidSymbol() : *pCur;
}

const CSymbol& CSymbol::FindDescendant(U64 Id) {
  // Direct children are compared before going deeper. Only children made so far are searched; none
  // are created.
  for (auto& c : Children) {
    if (c.second->SymID == Id) return *c.second;
  }
  for (auto& c : Children) {
    const CSymbol& r = c.second->FindDescendant(Id);
    if (r.IsValid()) return r;
  }
  return SYM_GetInvalidSymbol();
}

// ----------------------------------------------------------------------------
// Names

QString CSymbol::GetName() const {
  if (!Name.isEmpty()) return Name;
  return QStringLiteral("<<anonymous>_%1>").arg(GetAnonymousIndex());
}

U32 CSymbol::GetAnonymousIndex() const {
  const CSymbol* p = GetParent();
  // Counts the unnamed siblings before this one; a sibling that has not been made counts as
  // unnamed. Roots, symbols without a parent and first children get 0.
  if (IsRoot() || !p || Index <= 0) return 0;
  U32 n = 0;
  for (int i = 0; i < Index; ++i) {
    auto it = p->Children.find(i);
    if (it == p->Children.end() || it->second->Name.isEmpty()) ++n;
  }
  return n;
}

QString CSymbol::GetExpression() {
  // Built once and kept. SetName and SetParent clear it because its text depends on the name and
  // the chain above.
  if (Expression.isEmpty()) Expression = BuildExpression(0);
  return Expression;
}

QString CSymbol::BuildExpression(int d) const {
  const QString X = GetName();
  const CSymbol* Q = IsRoot() ? nullptr : GetParent();
  // The level for a base class is skipped, so an inherited member reads as a member of the derived
  // object.
  if (Q && Q->Name == QLatin1String("<inherited members>")) Q = Q->IsRoot() ? nullptr : Q->GetParent();
  // Limits the recursion: beyond 20 levels the name alone is returned.
  if (d > 20) return X;
  if (!Q) return EXPR_QualifyName(X, Handle);
  const CSymbol* G = Q->IsRoot() ? nullptr : Q->GetParent();
  // For member x of the structure p points to, Q is the element "[0]" and G is p. The element step
  // is left out, giving "p->x".
  if (G && G->TypeTag == CTYPE_TAG_POINTER) return G->BuildExpression(d + 1) + QStringLiteral("->") + X;
  if (G && G->TypeTag == CTYPE_TAG_REFERENCE) return G->BuildExpression(d + 1) + QStringLiteral(".") + X;
  // An element's name already carries its brackets, so it follows without a separator: "arr" and
  // "[2]" give "arr[2]".
  if ((Q->TypeTag == CTYPE_TAG_POINTER || Q->TypeTag == CTYPE_TAG_REFERENCE || Q->TypeTag == CTYPE_TAG_ARRAY) &&
      X.contains(QLatin1Char('['))) {
    return Q->BuildExpression(d + 1) + X;
  }
  if (Q->TypeTag == CTYPE_TAG_POINTER) return Q->BuildExpression(d + 1) + QStringLiteral("->") + X;
  return Q->BuildExpression(d + 1) + QStringLiteral(".") + X;
}

// ----------------------------------------------------------------------------
// Locations

int SYM_FindPieceAt(const ELF_SYM_LOC& L, I64* pOffset) {
  // On success the offset is rewritten to count from the piece found. With two pieces of 4 bytes,
  // offset 6 gives piece 1 and offset 2, while offset 8 gives -1 and leaves the offset unchanged.
  if (*pOffset < 0) return -1;
  U64 Start = 0;
  for (U32 i = 0; i < L.NumPieces && i < 2; ++i) {
    const U64 Size = L.Pieces[i].Size;
    if (static_cast<U64>(*pOffset) >= Start && static_cast<U64>(*pOffset) < Start + Size) {
      *pOffset -= static_cast<I64>(Start);
      return static_cast<int>(i);
    }
    Start += Size;
  }
  return -1;
}

int CSymbol::GetFrameIndex() const {
  if (!IsLocal()) return -1;
  const ELF_SYM_HANDLE F = ELFWRAP_GetParentFunc(GetRoot()->Handle);
  if (!F) return -1;
  CCallStack* pStack = CCallStack::GetInstance();
  const int Sel = pStack->GetSelectedIndex();
  // The selected frame is preferred, so in a recursive function the user sees the locals of the
  // chosen call.
  if (Sel != -1 && Sel < pStack->GetNumFrames()) {
    CCallFrame* pFrame = pStack->GetFrame(Sel, 0);
    if (pFrame && pFrame->Func == F) return Sel;
  }
  U64 PC = 0;
  // The current PC can answer 0 even when the stack holds no frames yet, so callers must compare
  // the result with GetNumFrames() before fetching the frame.
  if (UNWIND_Target().GetCurrentPC(&PC) && ELFWRAP_GetFuncAtAddr(PC, true) == F) return 0;
  return pStack->FindFrameOfFunc(F);
}

bool CSymbol::IsOptimizedOut() const {
  const CSymbol* r = GetRoot();
  if (IsUnderPointer() || !r->Handle || !r->IsLocal() || r->Name == QLatin1String("this") || r->HasConstValue() ||
      SymTag == TAG_ELF_SYMBOL || ELFWRAP_IsFunction(Handle) || GetDataLoc().NumPieces != 0) {
    return false;
  }
  const int n = r->GetFrameIndex();
  // Without an active frame of its function the local is merely out of scope, which is not the
  // same as optimized out.
  if (n < 0) return false;
  CCallStack* pStack = CCallStack::GetInstance();
  U64 PC = 0;
  if (n < pStack->GetNumFrames()) {
    const CCallFrame* pFrame = pStack->GetFrame(n, 0);
    if (!pFrame || pFrame->PCState != VS_KNOWN) return false;
    PC = pFrame->PC;
  } else if (n != 0 || !UNWIND_Target().GetCurrentPC(&PC)) {
    return false;
  }
  // Within the function, a local of a block is in scope only in the block's code.
  static const U32 kBlock = 0x0B;  // DW_TAG_lexical_block
  for (const ELF_SYM_HANDLE Block : ELFWRAP_FilterSymsByTag(ELFWRAP_GetEnclosingDies(r->Handle), 1, &kBlock)) {
    const CAddrRange Range = ELFWRAP_GetSymAddrRange(Block);
    // The start is compared first, so the subtraction cannot wrap, and no end address is formed
    // that could overflow. One enclosing block that does not hold the PC, or has no range, is
    // enough for false.
    if (Range.Start == ~0ull || PC < Range.Start || PC - Range.Start >= Range.Size) return false;
  }
  return true;
}

ELF_SYM_LOC CSymbol::GetDataLoc() const {
  if (Handle && ELFWRAP_IsFunction(Handle)) {
    const CAddrRange r = ELFWRAP_GetSymAddrRange(Handle);
    return r.Start == ~0ull ? ELF_SYM_LOC{} : SYM_MakeLoc(SYM_LOC_MEMORY, r.Start);
  }
  CCallStack* pStack = CCallStack::GetInstance();
  // A local is evaluated in the frame of its own function when the stack has it. Everything else
  // uses frame 0, or the invalid frame when there is no stack, where fixed memory addresses still
  // work.
  if (IsLocal()) {
    const int n = GetFrameIndex();
    if (n >= 0 && n < pStack->GetNumFrames()) {
      if (CCallFrame* pFrame = pStack->GetFrame(n, 0)) return EvalLocInFrame(*pFrame);
    }
  }
  if (pStack->GetNumFrames() > 0) {
    if (CCallFrame* pFrame = pStack->GetFrame(0, 0)) return EvalLocInFrame(*pFrame);
  }
  return EvalLocInFrame(CCallFrame::Invalid());
}

ELF_SYM_LOC CSymbol::EvalLocInFrame(const CCallFrame& R) const {
  // The stored location is the fallback. A local may live in different places along its function,
  // so the one for this frame's PC replaces it if there is one.
  ELF_SYM_LOC L = DataLoc;
  if (Handle && IsLocal()) {
    const ELF_SYM_LOC L2 = ELFWRAP_GetSymDataLoc(Handle, R.PC);
    // Only a frame of the halted target can have an unsure frame base: without one (no
    // connection, another program opened) the location simply cannot be given.
    if (L2.NumPieces && L2.Pieces[0].Kind == 11 && R.FrameBaseState != VS_KNOWN && R.PCState == VS_KNOWN) {
      LogWarning(QStringLiteral("Data location of local symbol %1 depends on unsure frame base pointer").arg(GetName()));
    }
    if (L2.NumPieces) L = L2;
  }
  // Pieces that need the frame's registers are evaluated in it.
  bool NeedsFrame = false;
  for (U32 i = 0; i < L.NumPieces && i < 2; ++i) {
    // Constant values, memory addresses and parent-relative pieces do not depend on registers and
    // skip the frame.
    const U32 k = L.Pieces[i].Kind;
    NeedsFrame |= k != SYM_LOC_VALUE && k != SYM_LOC_MEMORY && k != SYM_LOC_MEMORY_OFFSET &&
                  k != SYM_LOC_PARENT_VALUE && k != SYM_LOC_PARENT_LOC;
  }
  if (NeedsFrame) {
    L = R.GetRegister(L);
    // Nothing the frame could compute (an entry value of a register the frame does not
    // keep): no location, as outside the variable's ranges, rather than a piece that no
    // read can answer.
    bool Any = false;
    for (U32 i = 0; i < L.NumPieces && i < 2; ++i) Any |= L.Pieces[i].Kind != LK_NONE;
    if (!Any) return ELF_SYM_LOC{};
  }
  if (L.NumPieces == 0) return L;
  ELF_SYM_LOC_PIECE& p = L.Pieces[0];
  const CSymbol* pPar = GetParent();
  if (p.Kind == SYM_LOC_PARENT_LOC) {
    if (!pPar) return L;
    // The parent is evaluated in the same frame, not in one chosen anew, so a member and its
    // parent always refer to the same call.
    ELF_SYM_LOC M = pPar->EvalLocInFrame(R);
    I64 Offset = p.Offset;
    if (M.NumPieces > 1) {
      // A parent spread over pieces (registers, memory, values): the member
      // lives in the piece that holds its first byte; none holds it, no data.
      const int i = SYM_FindPieceAt(M, &Offset);
      if (i < 0) return ELF_SYM_LOC{};
      const ELF_SYM_LOC_PIECE Piece = M.Pieces[i];
      M = ELF_SYM_LOC{};
      M.NumPieces = 1;
      M.Pieces[0] = Piece;
    }
    // Without a location for the parent there is none for the member either.
    if (M.NumPieces != 1) return M;
    ELF_SYM_LOC_PIECE& m = M.Pieces[0];
    // The kind decides which field carries the place: some pieces move by their address, others by
    // their offset.
    if (m.Kind == 2 || m.Kind == 3) {
      m.Address += static_cast<U64>(Offset);
    } else if (m.Kind == 5 || m.Kind == 6 || m.Kind == 10 || m.Kind == 11) {
      m.Offset += Offset;
    } else if (Offset != 0) {
      return ELF_SYM_LOC{};  // a part of a register or value piece other than its start
    }
    return M;
  }
  if (p.Kind == SYM_LOC_PARENT_VALUE) {
    bool Ok = false;
    const U64 v = pPar ? pPar->GetValueUnsigned(&Ok, false) : 0;
    // A pointer that is null or cannot be read gives no location, so nothing near address 0 is
    // taken for its target.
    if (!pPar || !Ok || v == 0) return ELF_SYM_LOC{};
    p.Kind = SYM_LOC_MEMORY;
    // With a pointer value of 0x20000100 and offset 12 the element is at 0x2000010C. The offset is
    // cleared afterwards because the address now includes it.
    p.Address = v + static_cast<U64>(p.Offset);
    p.Reg = 0;
    p.Offset = 0;
  }
  return L;
}

U64 CSymbol::GetAddress() const {
  if (Handle && ELFWRAP_IsFunction(Handle)) return ELFWRAP_GetSymAddr(Handle, false);
  const ELF_SYM_LOC L = GetDataLoc();
  if (L.NumPieces && ELF_SymLocIsInMemory(L)) return L.Pieces[0].Address;
  // All ones means that the symbol has no address, for instance because it lives in a register.
  return ~0ull;
}

U64 CSymbol::GetTargetAddr() const {
  // Gives the address of the data to show: a pointer's value, or the own address of an array or a
  // one-byte object. Other types and unreadable pointers give ~0.
  if (TypeTag == CTYPE_TAG_POINTER) {
    bool Ok = false;
    const U64 v = GetValueUnsigned(&Ok, true);
    return Ok ? v : ~0ull;
  }
  if (TypeTag == CTYPE_TAG_ARRAY || ByteSize == 1) return GetAddress();
  return ~0ull;
}

int CSymbol::GetLocOffset() const {
  // Reads the stored location as it is, without evaluating it in a frame. Locations of several
  // pieces or other kinds give 0.
  if (DataLoc.NumPieces == 1) {
    const U32 k = DataLoc.Pieces[0].Kind;
    if (k == 3 || k == 5 || k == 6) return static_cast<I32>(DataLoc.Pieces[0].Offset);
  }
  return 0;
}
