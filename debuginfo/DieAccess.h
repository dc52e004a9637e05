#pragma once
// The reader's layer over libdwarf's debugging-information entries (DIEs):
// 64-bit DIE keys, the DIE cache and per-DIE info records, attribute reads
// with inheritance, references and the name index.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

constexpr U64 ELF_DIE_INFO_FLAG = 1ull << 48;
constexpr U64 ELF_DIE_OFFSET_MASK = (1ull << 48) - 1;

// Keys and records
U64 ELF_GetDieKey(Dwarf_Die Die);
U64 ELF_MakeDieKey(U64 Offset, bool IsInfo);
U64 ELF_GetDieOffset(Dwarf_Die Die);
bool ELF_DieIsInfo(Dwarf_Die Die);
U64 ELF_CombinedOffset(const ELF_FILE* pFile, U64 Key);   // ~0 when out of range
ELF_DIE_INFO* ELF_GetDieInfo(ELF_FILE* pFile, U64 Key);
// The offsets a record links to: its DW_AT_specification's, and for a
// declaration its definition's; 0 for none.
U32 ELF_GetDieSpecTarget(const ELF_FILE* pFile, const ELF_DIE_INFO* pInfo);
U32 ELF_GetDieDefinition(const ELF_FILE* pFile, const ELF_DIE_INFO* pInfo);
U16 ELF_GetDieTagByOffset(ELF_FILE* pFile, U64 Offset, bool IsInfo);
U16 ELF_GetDieTag(Dwarf_Die Die);
// The cached DIE of a key; a DIE kept for loading on first use is loaded
// here (under the file's DieLoadLock, from any thread).
Dwarf_Die ELF_GetCachedDie(const ELF_FILE* pFile, U64 Key);
// Whether the cache keeps the DIE of a key, loaded or not, without loading it.
bool ELF_IsDieKept(const ELF_FILE* pFile, U64 Key);
// Whether the cache holds the DIE of a key loaded.
bool ELF_IsDieLoaded(const ELF_FILE* pFile, U64 Key);
// The tag that the record of a loaded DIE keeps; 0 for a DIE that is not loaded.
U16 ELF_GetLoadedDieTag(const ELF_FILE* pFile, U64 Key);
// Keeps the DIE of a key in the cache without loading it now: the first
// ELF_GetCachedDie of the key loads it. It counts as cached from here on.
void ELF_KeepDieForUse(ELF_FILE* pFile, U64 Key);
int ELF_CacheDie(ELF_FILE* pFile, Dwarf_Die Die);
// The same two for the merge of a walked unit, which has the entry's record
// at hand and knows whether it has a DW_AT_specification of its own (only
// then does caching link it to the entry it specifies).
void ELF_KeepWalkedDieForUse(ELF_FILE* pFile, ELF_DIE_INFO* pInfo);
int ELF_CacheWalkedDie(ELF_FILE* pFile, ELF_DIE_INFO* pInfo, Dwarf_Die Die, bool HasSpecification);
Dwarf_Die ELF_FindDie(ELF_FILE* pFile, U64 Offset, bool IsInfo);
void ELF_FreeDie(ELF_FILE* pFile, Dwarf_Die Die);

// Navigation
Dwarf_Die ELF_LoadDieAt(ELF_FILE* pFile, U64 Offset, bool IsInfo, bool* pNotFound);
Dwarf_Die ELF_GetFirstChild(ELF_FILE* pFile, Dwarf_Die Die);
Dwarf_Die ELF_NextSiblingFree(ELF_FILE* pFile, Dwarf_Die Die, bool IsInfo);
// Steps libdwarf to the next unit; answers 0 with the unit's offset, version
// and DIE (owned by the caller), -1 at the end or on failure.
int ELF_NextUnit(ELF_FILE* pFile, bool IsInfo, U64* pUnitOffset, Dwarf_Die* pUnitDie);
Dwarf_Die ELF_GetParentDie(ELF_FILE* pFile, Dwarf_Die Die);
Dwarf_Die ELF_GetUnitDie(ELF_FILE* pFile, Dwarf_Die Die);
// The index in CompUnits of the compile unit that an entry of .debug_info
// in a compile unit lies in; ~0 when there is none.
U32 ELF_GetUnitOrdinalOfKey(const ELF_FILE* pFile, U64 Key);
U64 ELF_GetUnitBase(ELF_FILE* pFile, Dwarf_Die Die);
U16 ELF_GetUnitVersion(Dwarf_Die Die);
U64 ELF_FindEnclosing(ELF_FILE* pFile, U64 Offset, bool IsInfo, U32 Depth, U32 Count, const U16* paTags);
U64 ELF_FindEnclosingTag(ELF_FILE* pFile, Dwarf_Die Die, U16 Tag);
bool ELF_IsInFunction(ELF_FILE* pFile, Dwarf_Die Die);

// Attributes. An attribute handed out is owned by the caller (CDwarfAttr).
class CDwarfAttr {
 public:
  CDwarfAttr() = default;
  explicit CDwarfAttr(Dwarf_Attribute a) : m_Attr(a) {}
  CDwarfAttr(CDwarfAttr&& o) noexcept : m_Attr(o.m_Attr) { o.m_Attr = nullptr; }
  CDwarfAttr& operator=(CDwarfAttr&& o) noexcept;
  CDwarfAttr(const CDwarfAttr&) = delete;
  CDwarfAttr& operator=(const CDwarfAttr&) = delete;
  ~CDwarfAttr();
  Dwarf_Attribute Get() const { return m_Attr; }
  explicit operator bool() const { return m_Attr != nullptr; }
  Dwarf_Half Form() const;

 private:
  Dwarf_Attribute m_Attr = nullptr;
};

bool ELF_HasOwnAttr(Dwarf_Die Die, U16 Code);
CDwarfAttr ELF_GetOwnAttr(Dwarf_Die Die, U16 Code);
CDwarfAttr ELF_GetAttr(ELF_FILE* pFile, Dwarf_Die Die, U16 Code, U32 Depth = 0);
// Integer value of an attribute by its form; pOk false when it cannot be read.
U64 ELF_AttrValue(ELF_FILE* pFile, Dwarf_Die Die, const CDwarfAttr& Attr, bool* pOk);
U64 ELF_GetDieAttrUnsigned(ELF_FILE* pFile, Dwarf_Die Die, U16 Code, bool* pFound);
I64 ELF_GetAttrSigned(ELF_FILE* pFile, Dwarf_Die Die, U16 Code, bool* pFound);
Dwarf_Die ELF_GetAttrDie(ELF_FILE* pFile, Dwarf_Die Die, U16 Code);
I64 ELF_GetAttrBound(ELF_FILE* pFile, Dwarf_Die Die, U16 Code, bool* pFound);
bool ELF_GetOwnFlag(Dwarf_Die Die, U16 Code);
const char* ELF_GetOwnName(Dwarf_Die Die);
const char* ELF_GetAttrString(ELF_FILE* pFile, Dwarf_Die Die, U16 Code);

// Declarations and definitions
bool ELF_IsDeclaration(ELF_FILE* pFile, Dwarf_Die Die);
// Whether another entry points at the entry of Key through its
// DW_AT_specification (which makes it a declaration); looks the record up
// without making one.
bool ELF_HasDefinitionLink(const ELF_FILE* pFile, U64 Key);
Dwarf_Die ELF_GetDefinition(ELF_FILE* pFile, Dwarf_Die Die);
Dwarf_Die ELF_GetSpecification(ELF_FILE* pFile, Dwarf_Die Die);
U64 ELF_GetDieNameHash(Dwarf_Die Die, U32 Mode);
// The name-index key of a name with a tag and a declaration flag.
U64 ELF_NameHashKey(const char* sName, U16 Tag, bool Declaration);
Dwarf_Die ELF_FindByNameHash(ELF_FILE* pFile, Dwarf_Die Die);
U32 ELF_HashName(const char* sName);

// Per-DIE lists (members, locals, base classes)
enum ELF_DIE_LIST_KINDS { DIE_LIST_LOCALS, DIE_LIST_MEMBERS, DIE_LIST_BASES };
// The keys of one list, none when Count is 0.
struct ELF_DIE_LIST {
  const U64* Keys = nullptr;
  U32 Count = 0;
};
ELF_DIE_LIST ELF_GetDieList(const ELF_FILE* pFile, U64 Key, int Kind);
// Appends Key to a list of the entry OwnerKey, made when missing.
void ELF_AppendToDieList(ELF_FILE* pFile, U64 OwnerKey, int Kind, U64 Key);
// The same in two steps, for many keys of one list: its number (of
// ELF_DIE_LIST_SET), made when missing (0 when it cannot be), then each key.
U32 ELF_MakeDieList(ELF_FILE* pFile, U64 OwnerKey, int Kind);
void ELF_AppendToDieListNumber(ELF_FILE* pFile, U32 List, U64 Key);
