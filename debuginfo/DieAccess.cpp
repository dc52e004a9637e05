/*
 * Turns the offsets of DWARF entries into libdwarf DIEs and reads their attributes. A key, made of
 * an offset and a section flag, leads through a combined offset to a record, which holds the
 * entry's tag, its parent and one-based indexes of its loaded DIE and its extra facts. A DIE
 * stored through its record belongs to the file and is shared, while one that was not stored stays
 * with the caller, who gives it back with ELF_FreeDie. Attribute look-ups start at the entry
 * itself and then follow its links to related entries. Once the file is ready, DieLoadLock guards
 * loads by offset and DieAppendLock guards growth of the DIE and extras tables.
 */
#include "debuginfo/DieAccess.h"

#include "debuginfo/AbbrevAttrs.h"

#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Error holder that frees what libdwarf hands back without reporting it:
// for reads whose failure is an ordinary "not there".
struct QuietErr {
  Dwarf_Debug Dbg;
  Dwarf_Error Err = nullptr;
  explicit QuietErr(Dwarf_Debug d) : Dbg(d) {}
  ~QuietErr() {
    if (Err) dwarf_dealloc_error(Dbg, Err);
  }
  // Lets a call pass &e like a plain Dwarf_Error, so that libdwarf writes straight into Err and
  // the destructor finds it there.
  Dwarf_Error* operator&() { return &Err; }
};

Dwarf_Debug _Dbg(const ELF_FILE* f) { return f ? f->Dbg : nullptr; }

// The cache slot of a key, null when the key has no info record.
ELF_DIE_INFO* _CacheSlot(const ELF_FILE* f, U64 Key) {
  if (!f) return nullptr;
  // Find makes no record, so this look-up leaves the table unchanged even while the file loads,
  // unlike ELF_GetDieInfo.
  U64 c = ELF_CombinedOffset(f, Key);
  return c == ~0ull ? nullptr : f->DieInfos.Find(c);
}

// A record's index of its extra facts. After the load another thread may make
// them while this one reads: the index is published after the record it names.
U32 _ExtrasIndex(const ELF_DIE_INFO* info) {
  // atomic_ref needs a non-const object, hence the cast; the value is just read.
  return std::atomic_ref<U32>(const_cast<U32&>(info->Extras)).load(std::memory_order_acquire);
}

// The extra facts of a record, null when it has none.
const ELF_DIE_EXTRAS* _Extras(const ELF_FILE* f, const ELF_DIE_INFO* info) {
  // The index is one-based, so that 0 can mean none: a record whose Extras is 1 uses DieExtras[0].
  const U32 n = info ? _ExtrasIndex(info) : 0;
  return n ? &f->DieExtras[n - 1] : nullptr;
}

// The extra facts of a record, made when missing: by the load alone while
// the file loads, afterwards under the file's lock. Null when memory runs out.
ELF_DIE_EXTRAS* _NewExtras(ELF_FILE* f, ELF_DIE_INFO* info) {
  auto Make = [&]() -> ELF_DIE_EXTRAS* {
    // Tested again here because another thread may have made the extras between the caller's check
    // and the taking of the lock.
    if (!info->Extras) {
      try {
        const U32 n = static_cast<U32>(f->DieExtras.Append() + 1);
        // The release store pairs with the acquire load in _ExtrasIndex: a reader that sees the
        // index also sees the appended element.
        std::atomic_ref<U32>(info->Extras).store(n, std::memory_order_release);
      } catch (const std::bad_alloc&) {
        ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
        return nullptr;
      }
    }
    return &f->DieExtras[info->Extras - 1];
  };
  if (!f->Ready) return Make();
  std::lock_guard<std::mutex> Lock(f->DieAppendLock);
  return Make();
}

inline ELF_DIE_EXTRAS* _MakeExtras(ELF_FILE* f, ELF_DIE_INFO* info) {
  // The usual case, extras already there, needs no lock.
  const U32 n = _ExtrasIndex(info);
  return n ? &f->DieExtras[n - 1] : _NewExtras(f, info);
}

Dwarf_Die _LoadedDie(const ELF_FILE* f, ELF_DIE_INFO* info) {
  // One-based like Extras: 0 means that no DIE is loaded. The acquire makes the slot, filled
  // before the index was published, visible to this thread.
  const U32 n = std::atomic_ref<U32>(info->DieIndex).load(std::memory_order_acquire);
  return n ? f->CachedDies[n - 1] : nullptr;
}

// Gives a record its DIE unless it has one already: true when d is now the
// record's DIE. The first of two threads that cache the same entry keeps it.
bool _SetLoadedDie(const ELF_FILE* f, ELF_DIE_INFO* info, Dwarf_Die d) {
  std::atomic_ref<U32> Index(info->DieIndex);
  // On false the caller still owns d and has to free it or hand it on.
  if (Index.load(std::memory_order_acquire)) return false;
  // Deferred, so that the lock is taken just when the file is ready and other threads may append;
  // while the file loads it is left alone.
  std::unique_lock<std::mutex> Lock(f->DieAppendLock, std::defer_lock);
  if (f->Ready) Lock.lock();
  size_t n = 0;
  try {
    n = f->CachedDies.Append();
  } catch (const std::bad_alloc&) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return false;
  }
  // The slot is filled before the index is published, since a reader may follow the index as soon
  // as it is set.
  f->CachedDies[n] = d;
  U32 None = 0;
  // Succeeds just when DieIndex is still 0. A thread that comes second clears its own slot, which
  // then stays unused, and leaves the first DIE in place.
  if (Index.compare_exchange_strong(None, static_cast<U32>(n + 1), std::memory_order_acq_rel)) return true;
  f->CachedDies[n] = nullptr;
  return false;
}

// Whether d itself is the DIE the cache holds (a DIE kept for loading on
// first use is not loaded for that).
bool _IsCached(const ELF_FILE* f, Dwarf_Die d) {
  if (!d || !f) return false;
  // The handle is compared and not just the key, because libdwarf can give several DIEs for one
  // entry and the cache holds one of them.
  ELF_DIE_INFO* info = _CacheSlot(f, ELF_GetDieKey(d));
  return info && _LoadedDie(f, info) == d;
}

// Loads a DIE that the cache keeps for loading on first use, once, whichever
// thread asks first. A DIE that cannot be read is reported once and stays
// absent.
Dwarf_Die _LoadKeptDie(const ELF_FILE* f, ELF_DIE_INFO* info, U64 Key) {
  const U64 offset = Key & ELF_DIE_OFFSET_MASK;
  Dwarf_Error e = nullptr;
  int r = DW_DLV_OK;
  {
    // The block ends before the failure is reported, so the reports run without the lock.
    std::lock_guard<std::mutex> lock(f->DieLoadLock);
    // Another thread may have loaded the entry while this one waited for the lock.
    if (Dwarf_Die d = _LoadedDie(f, info)) return d;
    std::atomic_ref<U8> pending(info->LoadOnUse);
    // A cleared mark means that an earlier attempt failed, so the entry is neither read nor
    // reported again.
    if (!pending.load(std::memory_order_relaxed) || !f->Dbg) return nullptr;
    Dwarf_Die d = nullptr;
    r = dwarf_offdie_b(f->Dbg, offset, (Key & ELF_DIE_INFO_FLAG) != 0, &d, &e);
    // The offset is compared as well, so that a DIE which starts elsewhere is not stored under
    // this key.
    if (r == DW_DLV_OK && ELF_GetDieOffset(d) == offset && _SetLoadedDie(f, info, d)) return d;
    if (r == DW_DLV_OK) {
      dwarf_dealloc_die(d);
      r = DW_DLV_NO_ENTRY;
    }
    // Cleared under the lock, so that threads waiting for the same entry give up at the test
    // above.
    pending.store(0, std::memory_order_relaxed);
  }
  ELF_DwarfCheck(f->Dbg, r, &e);
  char detail[96];
  std::snprintf(detail, sizeof detail, "the entry at offset 0x%llx cannot be read",
                static_cast<unsigned long long>(offset));
  ELF_ReportWarning(ELF_ERR_COMP_UNIT, detail);
  return nullptr;
}

}  // namespace

CDwarfAttr& CDwarfAttr::operator=(CDwarfAttr&& o) noexcept {
  // The attribute held so far is freed first, and the source is emptied so that its destructor
  // does not free the one taken over. The self test keeps an object from freeing what it is about
  // to keep.
  if (this != &o) {
    if (m_Attr) dwarf_dealloc_attribute(m_Attr);
    m_Attr = o.m_Attr;
    o.m_Attr = nullptr;
  }
  return *this;
}

CDwarfAttr::~CDwarfAttr() {
  if (m_Attr) dwarf_dealloc_attribute(m_Attr);
}

// Answers 0 for an empty holder or an unreadable form. No form has the code 0, so a caller's
// switch ends in its default branch.
Dwarf_Half CDwarfAttr::Form() const {
  Dwarf_Half form = 0;
  if (m_Attr) {
    Dwarf_Error e = nullptr;
    if (dwarf_whatform(m_Attr, &form, &e) != DW_DLV_OK) {
      if (e) dwarf_dealloc_error(nullptr, e);
      form = 0;
    }
  }
  return form;
}

// ---- Keys and records ----

U64 ELF_GetDieOffset(Dwarf_Die d) {
  // 0 can stand for failure because a unit header lies at offset 0 of the section, so no entry
  // begins there.
  if (!d) return 0;
  Dwarf_Off off = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_dieoffset(d, &off, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(nullptr, e);
    return 0;
  }
  return off;
}

// A null DIE counts as one of .debug_info, so callers that need to tell must test for null
// themselves.
bool ELF_DieIsInfo(Dwarf_Die d) { return !d || dwarf_get_die_infotypes_flag(d) != 0; }

// Offsets of the two sections overlap, so the flag keeps them apart: offset 0x2d gives the plain
// key 0x2d in the type section and 0x2d with ELF_DIE_INFO_FLAG set in .debug_info.
U64 ELF_MakeDieKey(U64 Offset, bool IsInfo) {
  return (Offset & ELF_DIE_OFFSET_MASK) | (IsInfo ? ELF_DIE_INFO_FLAG : 0);
}

U64 ELF_GetDieKey(Dwarf_Die d) { return d ? ELF_MakeDieKey(ELF_GetDieOffset(d), ELF_DieIsInfo(d)) : 0; }

// Lays the type section behind .debug_info in one range of numbers. With a DebugInfoSize of
// 0x1000, offset 0x20 stays 0x20 for an info key and becomes 0x1020 for a type key. A result at or
// beyond CombinedSize is answered as ~0, which callers must test before using it.
U64 ELF_CombinedOffset(const ELF_FILE* f, U64 Key) {
  if (!f) return ~0ull;
  U64 off = Key & ELF_DIE_OFFSET_MASK;
  U64 c = (Key & ELF_DIE_INFO_FLAG) ? off : off + f->DebugInfoSize;
  return c < f->CombinedSize ? c : ~0ull;
}

// The offset of the entry that this one names by DW_AT_specification, 0 for none. ELF_CacheDie
// fills it, so it is known once the entry itself has been cached through there.
U32 ELF_GetDieSpecTarget(const ELF_FILE* f, const ELF_DIE_INFO* pInfo) {
  const ELF_DIE_EXTRAS* x = _Extras(f, pInfo);
  return x ? x->SpecTarget : 0;
}

// The opposite link: the offset of the entry whose DW_AT_specification names this one, 0 for none.
// It is set when that other entry is cached.
U32 ELF_GetDieDefinition(const ELF_FILE* f, const ELF_DIE_INFO* pInfo) {
  const ELF_DIE_EXTRAS* x = _Extras(f, pInfo);
  return x ? x->Definition : 0;
}

ELF_DIE_INFO* ELF_GetDieInfo(ELF_FILE* f, U64 Key) {
  if (!ELF_IsInTable(f)) return nullptr;
  U64 c = ELF_CombinedOffset(f, Key);
  if (c == ~0ull) return nullptr;
  // Records are made while the file loads; the walk gives every entry of every unit
  // one. Afterwards threads look records up without the symbol lock, so the table
  // must not grow under them: an entry the load did not reach (in a unit whose walk
  // a corrupt file cut short) has none.
  if (f->Ready) return f->DieInfos.Find(c);
  try {
    return f->DieInfos.FindOrAdd(c);
  } catch (const std::bad_alloc&) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
}

U16 ELF_GetDieTagByOffset(ELF_FILE* f, U64 Offset, bool IsInfo) {
  // 0xFFFF tells a file that is not in the table from an entry without a record, which gives 0.
  if (!ELF_IsInTable(f)) return 0xFFFF;
  U64 c = ELF_CombinedOffset(f, ELF_MakeDieKey(Offset, IsInfo));
  const ELF_DIE_INFO* info = c == ~0ull ? nullptr : f->DieInfos.Find(c);
  return info ? info->Tag : 0;
}

U16 ELF_GetDieTag(Dwarf_Die d) {
  if (!d) return 0;
  Dwarf_Half tag = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_tag(d, &tag, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(nullptr, e);
    return 0;
  }
  return tag;
}

// A kept entry is loaded here under DieLoadLock. That lock is not recursive, so this must not be
// called while holding it.
Dwarf_Die ELF_GetCachedDie(const ELF_FILE* f, U64 Key) {
  ELF_DIE_INFO* info = _CacheSlot(f, Key);
  if (!info) return nullptr;
  if (Dwarf_Die d = _LoadedDie(f, info)) return d;
  return std::atomic_ref<U8>(info->LoadOnUse).load(std::memory_order_relaxed) ? _LoadKeptDie(f, info, Key) : nullptr;
}

// Asks without loading: a DIE that is merely kept for first use answers false here and true in
// ELF_IsDieKept.
bool ELF_IsDieLoaded(const ELF_FILE* f, U64 Key) {
  ELF_DIE_INFO* info = _CacheSlot(f, Key);
  return info && _LoadedDie(f, info);
}

U16 ELF_GetLoadedDieTag(const ELF_FILE* f, U64 Key) {
  ELF_DIE_INFO* info = _CacheSlot(f, Key);
  return info && _LoadedDie(f, info) ? info->Tag : 0;
}

bool ELF_IsDieKept(const ELF_FILE* f, U64 Key) {
  ELF_DIE_INFO* info = _CacheSlot(f, Key);
  return info && (_LoadedDie(f, info) || std::atomic_ref<U8>(info->LoadOnUse).load(std::memory_order_relaxed));
}

void ELF_KeepDieForUse(ELF_FILE* f, U64 Key) { ELF_KeepWalkedDieForUse(f, _CacheSlot(f, Key)); }

// Marks the entry instead of loading it; ELF_GetCachedDie loads it when first asked. The fields
// are read and written plainly, so no other thread may be using the record meanwhile.
void ELF_KeepWalkedDieForUse(ELF_FILE* f, ELF_DIE_INFO* info) {
  if (!info || info->DieIndex || info->LoadOnUse) return;
  info->LoadOnUse = 1;
  // Counted now, which is why _LoadKeptDie does not count the entry when it loads it.
  ++f->NumCachedDies;
}

// A shortcut for a caller that already has the record. An entry with a specification takes the
// full way, because ELF_CacheDie also links the two entries. 1 means that the file now owns d; on
// 0 it stays with the caller.
int ELF_CacheWalkedDie(ELF_FILE* f, ELF_DIE_INFO* info, Dwarf_Die d, bool HasSpecification) {
  if (HasSpecification) return ELF_CacheDie(f, d);
  if (!d || !info || std::atomic_ref<U8>(info->LoadOnUse).load(std::memory_order_relaxed)) return 0;
  if (!_SetLoadedDie(f, info, d)) return 0;
  std::atomic_ref<U32>(f->NumCachedDies).fetch_add(1, std::memory_order_relaxed);
  info->Tag = ELF_GetDieTag(d);
  return 1;
}

int ELF_CacheDie(ELF_FILE* f, Dwarf_Die d) {
  if (!f || !d) return 0;
  U64 key = ELF_GetDieKey(d);
  U64 c = ELF_CombinedOffset(f, key);
  if (c == ~0ull) return 0;
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, key);
  // A kept entry is refused, since its DIE comes from _LoadKeptDie and it has been counted
  // already.
  if (!info || std::atomic_ref<U8>(info->LoadOnUse).load(std::memory_order_relaxed)) return 0;
  // Two threads may load the same entry at once: the first to store it keeps it.
  if (!_SetLoadedDie(f, info, d)) return 0;
  std::atomic_ref<U32>(f->NumCachedDies).fetch_add(1, std::memory_order_relaxed);
  info->Tag = ELF_GetDieTag(d);
  // Links the two entries both ways. If the entry at 0x200 has a specification of 0x80, the record
  // of 0x80 gets Definition 0x200 and the record of 0x200 gets SpecTarget 0x80. Either half is
  // skipped when its record or extras cannot be had.
  if (ELF_HasOwnAttr(f, d, DW_AT_specification)) {
    CDwarfAttr a = ELF_GetOwnAttr(d, DW_AT_specification);
    bool ok = false;
    U64 target = ELF_AttrValue(f, d, a, &ok);
    if (ok && target != 0) {
      bool isInfo = (key & ELF_DIE_INFO_FLAG) != 0;
      ELF_DIE_INFO* other = ELF_GetDieInfo(f, ELF_MakeDieKey(target, isInfo));
      if (ELF_DIE_EXTRAS* x = other ? _MakeExtras(f, other) : nullptr) x->Definition = static_cast<U32>(key & ELF_DIE_OFFSET_MASK);
      if (ELF_DIE_EXTRAS* x = _MakeExtras(f, info)) x->SpecTarget = static_cast<U32>(target);
    }
  }
  return 1;
}

// May be called for any DIE that the caller is done with: one held by the cache is left alone,
// since others may still use it.
void ELF_FreeDie(ELF_FILE* f, Dwarf_Die d) {
  if (d && !_IsCached(f, d)) dwarf_dealloc_die(d);
}

// The DIE is not cached and belongs to the caller. A failure at a nonzero offset is not reported;
// pNotFound tells an absent entry from a read error. Offset 0 depends on the unit header read
// last, and its failure does raise an error.
Dwarf_Die ELF_LoadDieAt(ELF_FILE* f, U64 Offset, bool IsInfo, bool* pNotFound) {
  if (pNotFound) *pNotFound = false;
  if (!f || !f->Dbg) return nullptr;
  Dwarf_Die d = nullptr;
  Dwarf_Error e = nullptr;
  std::lock_guard<std::mutex> lock(f->DieLoadLock);
  if (Offset == 0) {
    // First DIE of the current unit.
    int r = dwarf_siblingof_b(f->Dbg, nullptr, IsInfo, &d, &e);
    if (r != DW_DLV_OK) {
      if (e) dwarf_dealloc_error(f->Dbg, e);
      ELF_RaiseDwarfError(ELF_DW_NO_CURRENT_UNIT, "dwarf_siblingof_b");
      return nullptr;
    }
    return d;
  }
  int r = dwarf_offdie_b(f->Dbg, Offset, IsInfo, &d, &e);
  if (r != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(f->Dbg, e);
    if (pNotFound) *pNotFound = r == DW_DLV_NO_ENTRY;
    return nullptr;
  }
  return d;
}

// The DIE belongs to the cache and must not be freed by the caller. Repeated calls give the same
// handle, which is what lets other methods compare DIEs by pointer to detect an entry that refers
// to itself.
Dwarf_Die ELF_FindDie(ELF_FILE* f, U64 Offset, bool IsInfo) {
  if (Offset == 0 || !f) return nullptr;
  U64 key = ELF_MakeDieKey(Offset, IsInfo);
  if (Dwarf_Die d = ELF_GetCachedDie(f, key)) return d;
  // Turned away before libdwarf is asked: an offset outside the sections could not be cached
  // anyway.
  if (ELF_CombinedOffset(f, key) == ~0ull) return nullptr;
  Dwarf_Die d = ELF_LoadDieAt(f, Offset, IsInfo, nullptr);
  if (!d) return nullptr;
  if (ELF_GetDieOffset(d) != Offset || !ELF_CacheDie(f, d)) {
    dwarf_dealloc_die(d);
    return ELF_GetCachedDie(f, key);  // another thread may have cached it meanwhile
  }
  return d;
}

// The child is a new DIE that the caller frees or caches. Its parent is noted on the way, because
// DWARF entries hold no link upwards and ELF_GetParentDie and ELF_FindEnclosing rely on this note.
Dwarf_Die ELF_GetFirstChild(ELF_FILE* f, Dwarf_Die d) {
  if (!f || !d) return nullptr;
  Dwarf_Die c = nullptr;
  QuietErr e(f->Dbg);
  if (dwarf_child(d, &c, &e) != DW_DLV_OK) return nullptr;
  if (ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_GetDieKey(c))) {
    info->ParentOffset = static_cast<U32>(ELF_GetDieOffset(d));
  }
  return c;
}

Dwarf_Die ELF_NextSiblingFree(ELF_FILE* f, Dwarf_Die d, bool IsInfo) {
  if (!f || !d) return nullptr;
  Dwarf_Die s = nullptr;
  QuietErr e(f->Dbg);
  // The order matters: the sibling and the parent are read while d is still valid, then d is
  // freed. d is given up even when there is no sibling, so the caller must not use it afterwards
  // unless the cache holds it.
  int r = dwarf_siblingof_b(f->Dbg, d, IsInfo, &s, &e);
  ELF_DIE_INFO* mine = ELF_GetDieInfo(f, ELF_GetDieKey(d));
  U32 parent = mine ? mine->ParentOffset : 0;
  ELF_FreeDie(f, d);
  if (r != DW_DLV_OK) return nullptr;
  if (ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_GetDieKey(s))) info->ParentOffset = parent;
  return s;
}

// Steps to the next unit of one section. It answers -1 both at the end and on an error, and 0 when
// a header was read, even if the unit's DIE could not be had and is null.
int ELF_NextUnit(ELF_FILE* f, bool IsInfo, U64* pUnitOffset, Dwarf_Die* pUnitDie) {
  if (!f || !f->Dbg) return -1;
  Dwarf_Unsigned hdrLen = 0, typeOff = 0, next = 0;
  Dwarf_Half version = 0, addrSize = 0, lenSize = 0, extSize = 0, unitType = 0;
  Dwarf_Off abbrev = 0;
  Dwarf_Sig8 sig;
  Dwarf_Error e = nullptr;
  // The two sections are walked independently, so each has its own position.
  U64& cur = IsInfo ? f->CurUnitOffset : f->CurTypeUnitOffset;
  int r = dwarf_next_cu_header_d(f->Dbg, IsInfo, &hdrLen, &version, &abbrev, &addrSize, &lenSize, &extSize, &sig,
                                 &typeOff, &next, &unitType, &e);
  if (r != DW_DLV_OK) {
    ELF_DwarfCheck(f->Dbg, r, &e);
    return -1;
  }
  // ~0 means that no header has been read yet. If the first header gives 0x150 as next, the first
  // call answers offset 0 and the second 0x150.
  U64 thisOffset = cur == ~0ull ? 0 : cur;
  cur = next;  // where the following unit begins
  // In .debug_info the unit type has to say that this is a type unit; in the type section a type
  // offset is enough.
  if (typeOff != 0 && (!IsInfo || unitType == DW_UT_type || unitType == DW_UT_split_type)) {
    // A type unit: its signature names the type DIE at the type offset.
    U64 key = 0;
    std::memcpy(&key, sig.signature, sizeof(key));
    // The type offset counts from the start of the unit: 0x1d in a unit at 0x400 names the entry
    // at 0x41d. ELF_GetAttrDie looks signatures up here, so a type unit must have been walked
    // before a reference to it can be followed.
    f->TypeSignatures[key] = ELF_MakeDieKey(thisOffset + typeOff, IsInfo);
  }
  // Keeps the highest version among the units of .debug_info.
  if (IsInfo && version > f->DwarfVersion) f->DwarfVersion = version;
  if (addrSize) f->AddrSize = addrSize;
  Dwarf_Die d = nullptr;
  // With a null DIE libdwarf gives the first entry of the unit whose header was just read, so this
  // has to follow the header call.
  if (dwarf_siblingof_b(f->Dbg, nullptr, IsInfo, &d, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(f->Dbg, e);
    d = nullptr;
  }
  *pUnitOffset = thisOffset;
  *pUnitDie = d;
  return 0;
}

Dwarf_Die ELF_GetParentDie(ELF_FILE* f, Dwarf_Die d) {
  ELF_DIE_INFO* info = d ? ELF_GetDieInfo(f, ELF_GetDieKey(d)) : nullptr;
  // 0 means that no parent was noted, as for a unit's top entry or an entry that no walk has
  // reached.
  if (!info || !info->ParentOffset) return nullptr;
  return ELF_FindDie(f, info->ParentOffset, ELF_DieIsInfo(d));
}

Dwarf_Die ELF_GetUnitDie(ELF_FILE* f, Dwarf_Die d) {
  if (!f || !d) return nullptr;
  Dwarf_Off off = 0;
  QuietErr e(f->Dbg);
  if (dwarf_CU_dieoffset_given_die(d, &off, &e) == DW_DLV_OK) {
    if (Dwarf_Die u = ELF_FindDie(f, off, ELF_DieIsInfo(d))) return u;
  }
  // When libdwarf cannot name the unit's entry, the noted parents are climbed to a compile unit
  // instead.
  U64 u = ELF_FindEnclosingTag(f, d, DW_TAG_compile_unit);
  return u ? ELF_FindDie(f, u, ELF_DieIsInfo(d)) : nullptr;
}

// The low address of the compile unit around d, ~0 when there is none; 0 is a possible address and
// so cannot mean failure.
U64 ELF_GetUnitBase(ELF_FILE* f, Dwarf_Die d) {
  if (!d) return ~0ull;
  U16 tag = ELF_GetDieTag(d);
  if (tag == DW_TAG_member) return ~0ull;
  if (tag != DW_TAG_compile_unit) {
    Dwarf_Die u = ELF_GetUnitDie(f, d);
    // A unit's top entry with another tag, such as a type unit, finds itself here; without the
    // test the recursion would not end.
    if (!u || u == d) return ~0ull;
    return ELF_GetUnitBase(f, u);
  }
  Dwarf_Addr low = 0;
  QuietErr e(f ? f->Dbg : nullptr);
  if (dwarf_lowpc(d, &low, &e) != DW_DLV_OK) return ~0ull;
  return low;
}

U16 ELF_GetUnitVersion(Dwarf_Die d) {
  Dwarf_Half v = 0, os = 0;
  if (!d || dwarf_get_version_of_die(d, &v, &os) != DW_DLV_OK) return 0;
  return v;
}

// Tests the entry itself, then searches its parents, its specification and its abstract origin, in
// that order, and answers the offset of the first match or 0.
U64 ELF_FindEnclosing(ELF_FILE* f, U64 Offset, bool IsInfo, U32 Depth, U32 Count, const U16* paTags) {
  // Damaged links can form a circle, which the tests against Offset catch just for an entry naming
  // itself; the depth ends longer ones.
  if (Depth >= 1000) {
    ELF_ReportWarning(ELF_ERR_RECURSION);
    return 0;
  }
  if (!Offset || !f) return 0;
  U16 tag = ELF_GetDieTagByOffset(f, Offset, IsInfo);
  for (U32 i = 0; i < Count; ++i) {
    if (paTags[i] == tag) return Offset;
  }
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_MakeDieKey(Offset, IsInfo));
  if (!info) return 0;
  if (info->ParentOffset && info->ParentOffset != Offset) {
    if (U64 r = ELF_FindEnclosing(f, info->ParentOffset, IsInfo, Depth + 1, Count, paTags)) return r;
  }
  // A function defined outside its class has the unit as parent, while the declaration it
  // specifies lies in the class. Following that link finds the class when the parents do not.
  const U32 SpecTarget = ELF_GetDieSpecTarget(f, info);
  if (SpecTarget && SpecTarget != Offset) {
    if (U64 r = ELF_FindEnclosing(f, SpecTarget, IsInfo, Depth + 1, Count, paTags)) return r;
  }
  Dwarf_Die d = ELF_GetCachedDie(f, ELF_MakeDieKey(Offset, IsInfo));
  if (d && ELF_HasOwnAttr(d, DW_AT_abstract_origin)) {
    bool ok = false;
    U64 o = ELF_GetDieAttrUnsigned(f, d, DW_AT_abstract_origin, &ok);
    if (ok && o && o != Offset) return ELF_FindEnclosing(f, o, IsInfo, Depth + 1, Count, paTags);
  }
  return 0;
}

U64 ELF_FindEnclosingTag(ELF_FILE* f, Dwarf_Die d, U16 Tag) {
  if (!d) return 0;
  U64 off = ELF_GetDieOffset(d);
  // The DIE's own tag is tested first and the search then starts at its parent, so links of d
  // itself to a specification or origin are not followed here.
  if (ELF_GetDieTag(d) == Tag) return off;
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_GetDieKey(d));
  if (!info || !info->ParentOffset) return 0;
  return ELF_FindEnclosing(f, info->ParentOffset, ELF_DieIsInfo(d), 0, 1, &Tag);
}

bool ELF_IsInFunction(ELF_FILE* f, Dwarf_Die d) {
  if (!d) return false;
  static const U16 kTags[] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
  U16 tag = ELF_GetDieTag(d);
  if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine) return true;
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_GetDieKey(d));
  if (!info || !info->ParentOffset) return false;
  return ELF_FindEnclosing(f, info->ParentOffset, ELF_DieIsInfo(d), 0, 2, kTags) != 0;
}

// ---- Attributes ----

bool ELF_HasOwnAttr(Dwarf_Die d, U16 Code) {
  if (!d) return false;
  Dwarf_Bool has = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_hasattr(d, Code, &has, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(nullptr, e);
    return false;
  }
  return has != 0;
}

namespace {

// libdwarf's name of an attribute code ("DW_AT_count"), null for an unknown code.
const char* _AttrName(U16 Code) {
  const char* sName = nullptr;
  return dwarf_get_AT_name(Code, &sName) == DW_DLV_OK ? sName : nullptr;
}

// Error 29 for an attribute of the DIE that is listed but cannot be read, with
// the attribute's and the DIE's names unless another context is pending.
void _RaiseAttrError(Dwarf_Die d, U16 Code, const char* sFunction) {
  if (!ELF_HasErrorContext()) ELF_SetErrorContext(_AttrName(Code), ELF_GetOwnName(d));
  ELF_RaiseDwarfError(ELF_DW_ATTR_NOT_FOUND, sFunction);
}

}  // namespace

// An absent and an unreadable attribute both give an empty holder; a caller that must tell them
// apart asks ELF_HasOwnAttr first, as ELF_GetAttr does.
CDwarfAttr ELF_GetOwnAttr(Dwarf_Die d, U16 Code) {
  if (!d) return CDwarfAttr();
  Dwarf_Attribute a = nullptr;
  Dwarf_Error e = nullptr;
  int r = dwarf_attr(d, Code, &a, &e);
  if (r != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(nullptr, e);
    return CDwarfAttr();
  }
  return CDwarfAttr(a);
}

CDwarfAttr ELF_GetAttr(ELF_FILE* f, Dwarf_Die d, U16 Code, U32 Depth) {
  // Depth grows with each abstract origin followed, so a circle of origins ends after a few steps.
  if (!d || Depth > 5) return CDwarfAttr();
  if (ELF_HasOwnAttr(f, d, Code)) {
    CDwarfAttr a = ELF_GetOwnAttr(d, Code);
    if (!a) _RaiseAttrError(d, Code, "dwarf_attr_create");
    return a;
  }
  // These attributes describe the entry itself and are not inherited. The test also ends the
  // recursion: the look-ups below ask for them through this same method.
  if (Code == DW_AT_abstract_origin || Code == DW_AT_declaration || Code == DW_AT_specification ||
      Code == DW_AT_extension) {
    return CDwarfAttr();
  }
  if (ELF_GetDieTag(d) == DW_TAG_namespace) {
    U64 off = ELF_GetDieOffset(d);
    // A namespace may be continued by further entries that point back by DW_AT_extension; the
    // first one that names d supplies the attribute.
    for (U64 k : f->NamespaceExts) {
      Dwarf_Die ext = ELF_GetCachedDie(f, k);
      bool ok = false;
      // ok comes last because the call before it sets it; an unreadable link must not match by its
      // value of 0.
      if (ext && ext != d && ELF_GetDieAttrUnsigned(f, ext, DW_AT_extension, &ok) == off && ok) {
        return ELF_GetOwnAttr(ext, Code);
      }
    }
    return CDwarfAttr();
  }
  Dwarf_Die spec = ELF_GetSpecification(f, d);
  // One step only: the specification's own attributes count, not what it would inherit. An
  // abstract origin is searched with all its links.
  if (spec && spec != d && ELF_HasOwnAttr(spec, Code)) return ELF_GetOwnAttr(spec, Code);
  Dwarf_Die origin = ELF_GetAttrDie(f, d, DW_AT_abstract_origin);
  if (origin && origin != d) {
    CDwarfAttr a = ELF_GetAttr(f, origin, Code, Depth + 1);
    if (a) return a;
  }
  // Last resort for a declaration: the attribute may be given at the definition alone.
  Dwarf_Die def = ELF_GetDefinition(f, d);
  if (def && def != d && ELF_HasOwnAttr(def, Code)) return ELF_GetOwnAttr(def, Code);
  return CDwarfAttr();
}

U64 ELF_AttrValue(ELF_FILE* f, Dwarf_Die, const CDwarfAttr& A, bool* pOk) {
  *pOk = false;
  if (!A) return 0;
  Dwarf_Debug dbg = _Dbg(f);
  Dwarf_Half form = A.Form();
  QuietErr e(dbg);
  switch (form) {
    case DW_FORM_addr:
    case DW_FORM_addrx:
    case DW_FORM_addrx1:
    case DW_FORM_addrx2:
    case DW_FORM_addrx3:
    case DW_FORM_addrx4:
    case DW_FORM_GNU_addr_index: {
      Dwarf_Addr v = 0;
      if (dwarf_formaddr(A.Get(), &v, &e) != DW_DLV_OK) return 0;
      *pOk = true;
      return v;
    }
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    case DW_FORM_udata:
    case DW_FORM_sdata:
    case DW_FORM_implicit_const:
    case DW_FORM_sec_offset: {
      Dwarf_Unsigned v = 0;
      // The signed form skips the unsigned read, so that a negative value arrives sign-extended:
      // -1 becomes 0xFFFFFFFFFFFFFFFF and is -1 again when cast to I64.
      if (form != DW_FORM_sdata && dwarf_formudata(A.Get(), &v, &e) == DW_DLV_OK) {
        *pOk = true;
        return v;
      }
      Dwarf_Signed s = 0;
      if (form != DW_FORM_sec_offset && dwarf_formsdata(A.Get(), &s, &e) == DW_DLV_OK) {
        *pOk = true;
        return static_cast<U64>(s);
      }
      Dwarf_Off o = 0;
      if (form == DW_FORM_sec_offset && dwarf_global_formref(A.Get(), &o, &e) == DW_DLV_OK) {
        *pOk = true;
        return o;
      }
      return 0;
    }
    case DW_FORM_flag:
    case DW_FORM_flag_present: {
      Dwarf_Bool b = 0;
      if (dwarf_formflag(A.Get(), &b, &e) != DW_DLV_OK) return 0;
      *pOk = true;
      return b ? 1 : 0;
    }
    case DW_FORM_ref_addr:
    case DW_FORM_ref1:
    case DW_FORM_ref2:
    case DW_FORM_ref4:
    case DW_FORM_ref8:
    case DW_FORM_ref_udata: {
      Dwarf_Off o = 0;
      // Gives an offset from the start of the section, also for forms that count from the unit: a
      // ref4 of 0x30 in a unit at 0x400 gives 0x430. Callers can therefore build a key from it.
      if (dwarf_global_formref(A.Get(), &o, &e) != DW_DLV_OK) return 0;
      *pOk = true;
      return o;
    }
    default:
      // Strings, blocks and signatures have no number here. ELF_GetAttrDie handles signatures
      // before it comes this far.
      ELF_RaiseDwarfError(ELF_DW_INVALID_ARG, "dwarf_global_formref");
      return 0;
  }
}

U64 ELF_GetDieAttrUnsigned(ELF_FILE* f, Dwarf_Die d, U16 Code, bool* pFound) {
  bool ok = false;
  U64 v = 0;
  if (d) {
    CDwarfAttr a = ELF_GetAttr(f, d, Code);
    if (a) v = ELF_AttrValue(f, d, a, &ok);
  }
  if (pFound) *pFound = ok;
  return ok ? v : 0;
}

I64 ELF_GetAttrSigned(ELF_FILE* f, Dwarf_Die d, U16 Code, bool* pFound) {
  if (pFound) *pFound = false;
  CDwarfAttr a = d ? ELF_GetAttr(f, d, Code) : CDwarfAttr();
  if (!a) return 0;
  Dwarf_Signed s = 0;
  QuietErr e(_Dbg(f));
  // Signed reading comes first, so a data1 byte of 0xFF is -1 here, while ELF_GetAttrBound gives
  // 255 for it.
  if (dwarf_formsdata(a.Get(), &s, &e) == DW_DLV_OK) {
    if (pFound) *pFound = true;
    return s;
  }
  bool ok = false;
  U64 v = ELF_AttrValue(f, d, a, &ok);
  if (pFound) *pFound = ok;
  return static_cast<I64>(v);
}

// For bounds and the like, where a plain data form is meant unsigned: an upper bound stored as the
// byte 0xFF is 255 and not -1. Just the sdata form is read as signed from the start.
I64 ELF_GetAttrBound(ELF_FILE* f, Dwarf_Die d, U16 Code, bool* pFound) {
  if (pFound) *pFound = false;
  CDwarfAttr a = d ? ELF_GetAttr(f, d, Code) : CDwarfAttr();
  if (!a) return 0;
  QuietErr e(_Dbg(f));
  Dwarf_Half form = a.Form();
  if (form == DW_FORM_sdata) {
    Dwarf_Signed s = 0;
    if (dwarf_formsdata(a.Get(), &s, &e) == DW_DLV_OK) {
      if (pFound) *pFound = true;
      return s;
    }
    return 0;
  }
  bool ok = false;
  U64 v = ELF_AttrValue(f, d, a, &ok);
  if (!ok) {
    // The error is raised even if the signed read below then succeeds.
    _RaiseAttrError(d, Code, "dwarf_attrval_unsigned");
    Dwarf_Signed s = 0;
    if (dwarf_formsdata(a.Get(), &s, &e) == DW_DLV_OK) {
      if (pFound) *pFound = true;
      return s;
    }
    return 0;
  }
  if (pFound) *pFound = true;
  return static_cast<I64>(v);
}

Dwarf_Die ELF_GetAttrDie(ELF_FILE* f, Dwarf_Die d, U16 Code) {
  if (!f || !d) return nullptr;
  CDwarfAttr a = ELF_GetAttr(f, d, Code);
  if (!a) return nullptr;
  if (a.Form() == DW_FORM_ref_sig8) {
    // A type unit by its 8-byte signature, as the unit headers named them.
    Dwarf_Sig8 sig;
    QuietErr e(f->Dbg);
    if (dwarf_formsig8(a.Get(), &sig, &e) != DW_DLV_OK) return nullptr;
    U64 key = 0;
    // Copied the same way as in ELF_NextUnit, so that both sides form equal keys whatever the byte
    // order.
    std::memcpy(&key, sig.signature, sizeof(key));
    auto it = f->TypeSignatures.find(key);
    if (it == f->TypeSignatures.end()) return nullptr;
    return ELF_FindDie(f, it->second & ELF_DIE_OFFSET_MASK, (it->second & ELF_DIE_INFO_FLAG) != 0);
  }
  bool ok = false;
  U64 off = ELF_AttrValue(f, d, a, &ok);
  if (!ok || off == 0) return nullptr;
  Dwarf_Die r = ELF_FindDie(f, off, ELF_DieIsInfo(d));
  // A reference to the entry itself counts as none, which keeps callers from following it in a
  // circle.
  return r == d ? nullptr : r;
}

bool ELF_GetOwnFlag(Dwarf_Die d, U16 Code) {
  if (!ELF_HasOwnAttr(d, Code)) return false;
  CDwarfAttr a = ELF_GetOwnAttr(d, Code);
  Dwarf_Bool b = 0;
  Dwarf_Error e = nullptr;
  // The flag may have been written in a numeric form, which dwarf_formflag refuses; then a nonzero
  // number counts as set.
  if (dwarf_formflag(a.Get(), &b, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(nullptr, e);
    Dwarf_Unsigned v = 0;
    if (dwarf_formudata(a.Get(), &v, &e) != DW_DLV_OK) {
      if (e) dwarf_dealloc_error(nullptr, e);
      return false;
    }
    return v != 0;
  }
  return b != 0;
}

// The string belongs to libdwarf and must not be freed by the caller. Unlike ELF_GetAttrString,
// this looks at the entry alone and not at the ones it is linked to.
const char* ELF_GetOwnName(Dwarf_Die d) {
  if (!d) return nullptr;
  char* name = nullptr;
  Dwarf_Error e = nullptr;
  int r = dwarf_diename(d, &name, &e);
  if (r != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(nullptr, e);
    return nullptr;
  }
  return name;
}

const char* ELF_GetAttrString(ELF_FILE* f, Dwarf_Die d, U16 Code) {
  CDwarfAttr a = d ? ELF_GetAttr(f, d, Code) : CDwarfAttr();
  if (!a) return nullptr;
  char* s = nullptr;
  QuietErr e(_Dbg(f));
  if (dwarf_formstring(a.Get(), &s, &e) != DW_DLV_OK) return nullptr;
  return s;
}

// ---- Declarations ----

bool ELF_IsDeclaration(ELF_FILE* f, Dwarf_Die d) {
  if (!d) return false;
  // The presence of the attribute decides, not its value. An entry that a definition names as its
  // specification counts too.
  if (ELF_HasOwnAttr(d, DW_AT_declaration)) return true;
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_GetDieKey(d));
  return ELF_GetDieDefinition(f, info) != 0;
}

U32 ELF_GetUnitOrdinalOfKey(const ELF_FILE* f, U64 Key) {
  if (!f || !(Key & ELF_DIE_INFO_FLAG)) return ~0u;
  const std::vector<U64>& v = f->CompUnitOffsets;
  // Needs CompUnitOffsets in ascending order. With units at 0, 0x150 and 0x400, offset 0x200 stops
  // at the third, so the answer is ordinal 1. Keys of the type section, or before the first unit,
  // give ~0.
  const auto it = std::upper_bound(v.begin(), v.end(), Key & ELF_DIE_OFFSET_MASK);
  return it == v.begin() ? ~0u : static_cast<U32>(it - v.begin() - 1);
}

bool ELF_HasDefinitionLink(const ELF_FILE* f, U64 Key) {
  const ELF_DIE_INFO* info = _CacheSlot(f, Key);
  return ELF_GetDieDefinition(f, info) != 0;
}

U32 ELF_HashName(const char* s) {
  U32 h = 5381;
  // The cast to signed char makes bytes above 0x7F negative on every platform, so a name hashes
  // alike everywhere; the sum wraps at 32 bits. "a" gives 33 * 5381 + 97 = 177670.
  for (; *s; ++s) h = 33 * h + static_cast<U32>(static_cast<I32>(static_cast<signed char>(*s)));
  return h;
}

// Bit 0x80 of Mode takes the declaration flag from the entry itself; otherwise a nonzero low byte
// asks for the hash a declaration would have. So 0 seeks a definition and 1 a declaration of the
// same name and tag.
U64 ELF_GetDieNameHash(Dwarf_Die d, U32 Mode) {
  const char* name = ELF_GetOwnName(d);
  if (!name) return 0;
  const U16 tag = d ? ELF_GetDieTag(d) : 0xFFFF;
  return ELF_NameHashKey(name, tag, (Mode & 0x80) ? ELF_GetOwnFlag(d, DW_AT_declaration) : (Mode & 0xFF) != 0);
}

U64 ELF_NameHashKey(const char* sName, U16 Tag, bool Declaration) {
  const U64 h = ELF_HashName(sName);
  // The name's hash has 32 bits, so the 64-bit sum cannot wrap and is at least 685193. That leaves
  // 0 free to mean an entry without a name.
  return 961 * h + 31 * U64{Tag} + (Declaration ? 1 : 0) + 685193;
}

Dwarf_Die ELF_FindByNameHash(ELF_FILE* f, Dwarf_Die d) {
  if (!f || !f->NameIndex || !d) return nullptr;
  U64 h = ELF_GetDieNameHash(d, 0);
  if (!h) return nullptr;
  U64 key = HASH_Find(*f->NameIndex, h);
  return key ? ELF_GetCachedDie(f, key) : nullptr;
}

// Null for an entry that is not a declaration. The link noted by ELF_CacheDie goes before the name
// index, which serves when no link is known or its entry cannot be loaded.
Dwarf_Die ELF_GetDefinition(ELF_FILE* f, Dwarf_Die d) {
  if (!ELF_IsDeclaration(f, d)) return nullptr;
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_GetDieKey(d));
  U64 off = ELF_GetDieOffset(d);
  if (const U32 Definition = ELF_GetDieDefinition(f, info)) {
    // May answer d itself, so callers compare the result with d before going on.
    if (Definition == off) return d;
    if (Dwarf_Die r = ELF_FindDie(f, Definition, ELF_DieIsInfo(d))) return r;
  }
  return ELF_FindByNameHash(f, d);
}

// The counterpart of ELF_GetDefinition, again with the noted link before the name index. It can
// also answer d itself.
Dwarf_Die ELF_GetSpecification(ELF_FILE* f, Dwarf_Die d) {
  if (!d || !f) return nullptr;
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_GetDieKey(d));
  U64 off = ELF_GetDieOffset(d);
  if (const U32 SpecTarget = ELF_GetDieSpecTarget(f, info)) {
    if (SpecTarget == off) return d;
    if (Dwarf_Die r = ELF_FindDie(f, SpecTarget, ELF_DieIsInfo(d))) return r;
  }
  if (!f->NameIndex) return nullptr;
  U64 h = ELF_GetDieNameHash(d, 1);
  U64 key = h ? HASH_Find(*f->NameIndex, h) : 0;
  return key ? ELF_GetCachedDie(f, key) : nullptr;
}

ELF_DIE_LIST ELF_GetDieList(const ELF_FILE* f, U64 Key, int Kind) {
  // A look-up never changes the table, so that threads may read the lists at once.
  const ELF_DIE_INFO* info = ELF_IsInTable(f) ? _CacheSlot(f, Key) : nullptr;
  const ELF_DIE_EXTRAS* x = _Extras(f, info);
  if (!x || Kind < DIE_LIST_LOCALS || Kind > DIE_LIST_BASES) return {};
  const U32 n = x->Lists[static_cast<size_t>(Kind)];
  if (n == 0 || n > f->DieListRuns.size()) return {};
  const ELF_DIE_LIST_RUN& r = f->DieListRuns[n - 1];
  // The view points into DieListKeys, so it is valid just until a key is appended to any list.
  return {f->DieListKeys.data() + r.First, r.Count};
}

// Answers the one-based number of the owner's list, made empty when missing, or 0 when it cannot
// be made. The number stays valid when the list is moved, so it can be kept for later appends.
U32 ELF_MakeDieList(ELF_FILE* f, U64 OwnerKey, int Kind) {
  if (Kind < DIE_LIST_LOCALS || Kind > DIE_LIST_BASES) return 0;
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, OwnerKey);
  ELF_DIE_EXTRAS* x = info ? _MakeExtras(f, info) : nullptr;
  if (!x) return 0;
  U32& slot = x->Lists[static_cast<size_t>(Kind)];
  if (!slot && f->DieListKeys.size() < ~0u) {
    f->DieListRuns.push_back({static_cast<U32>(f->DieListKeys.size()), 0});
    slot = static_cast<U32>(f->DieListRuns.size());
    // The new run starts at the end of the keys, so it is now the one that can grow in place.
    f->LastDieList = slot;
  }
  return slot;
}

void ELF_AppendToDieListNumber(ELF_FILE* f, U32 List, U64 Key) {
  std::vector<U64>& Keys = f->DieListKeys;
  if (List == 0 || List > f->DieListRuns.size() || Keys.size() >= ~0u) return;
  ELF_DIE_LIST_RUN& r = f->DieListRuns[List - 1];
  // All lists share one vector, and just the last one can grow in place. With A at 0 to 2 and B at
  // 3 to 4, appending to A copies it to 5 to 7, puts the key at 8 and makes its Count 4.
  if (List != f->LastDieList) {
    // Moved to the end, where it can grow; its old place stays unused.
    const U32 First = static_cast<U32>(Keys.size());
    Keys.resize(Keys.size() + r.Count);
    // The iterators are taken after the resize, which may have moved the vector's storage.
    std::copy_n(Keys.begin() + r.First, r.Count, Keys.begin() + First);
    r.First = First;
    f->LastDieList = List;
  }
  Keys.push_back(Key);
  ++r.Count;
}

void ELF_AppendToDieList(ELF_FILE* f, U64 OwnerKey, int Kind, U64 Key) {
  // If no list can be made, its number is 0 and the append does nothing.
  ELF_AppendToDieListNumber(f, ELF_MakeDieList(f, OwnerKey, Kind), Key);
}
