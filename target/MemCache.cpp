/*
 * Keeps a sparse copy of target memory, with a state byte beside each data byte, in named zones.
 * One class template holds the logic and is instantiated for two page directories; the MEMCACHE_
 * functions at the end forward through TargetMemoryCache to the instantiation selected last. Range
 * operations find their zone by name, then _Walk cuts the range at page borders and hands each
 * piece to a lambda. Lambdas that change states also call _NoteStates, which is what lets
 * _Invalidate reset only the touched stretches.
 */
#include "target/MemCache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// A page's state bytes outside [StatesLo, StatesHi) are all CS_INVALID: only
// that stretch can hold other states, so invalidating the page clears only it
// (a step invalidates the whole cache, whose pages are mostly untouched since
// the last time).
struct MEM_PAGE {
  U8 aData[MEMCACHE_PAGE_SIZE];
  U8 aStates[MEMCACHE_PAGE_SIZE];
  // Lo at the page size and Hi at 0 form the empty stretch; the first min and max in _NoteStates
  // replace both.
  U32 StatesLo = MEMCACHE_PAGE_SIZE;
  U32 StatesHi = 0;
};

std::unique_ptr<MEM_PAGE> _NewPage() {
  // Plain new leaves the two arrays uninitialised, so they are filled below. On a failed
  // allocation the null pointer travels through GetPage to _Walk, which then returns false.
  std::unique_ptr<MEM_PAGE> p(new (std::nothrow) MEM_PAGE);
  if (p) {
    memset(p->aData, 0, sizeof(p->aData));
    memset(p->aStates, CS_INVALID, sizeof(p->aStates));
  }
  return p;
}

constexpr U32 DIR_FANOUT = 0x10000;

// 32-bit directory: one flat table of page pointers by address bits 31..16.
struct FLAT_DIR {
  static constexpr U64 MaxAddr = 0xFFFFFFFFull;
  std::vector<std::unique_ptr<MEM_PAGE>> aPages;

  MEM_PAGE* GetPage(U64 Addr) {
    // The table is sized on first use, so a zone that is created but not touched costs no
    // directory.
    if (aPages.empty()) {
      aPages.resize(DIR_FANOUT);
    }
    // Address 0x20001234 selects entry 0x2000; the low 16 bits, 0x1234, are left to _Walk as the
    // offset in the page.
    std::unique_ptr<MEM_PAGE>& p = aPages[(Addr >> 16) & 0xFFFF];
    if (!p) {
      p = _NewPage();
    }
    return p.get();
  }
};

// 64-bit directory: a root by bits 63..48, inner nodes by bits 47..32, and
// nodes of pages by bits 31..16.
struct TREE_DIR {
  static constexpr U64 MaxAddr = ~0ull;
  struct PAGE_NODE {
    std::unique_ptr<MEM_PAGE> apChild[DIR_FANOUT];
  };
  struct INNER_NODE {
    std::unique_ptr<PAGE_NODE> apChild[DIR_FANOUT];
  };
  struct ROOT_NODE {
    std::unique_ptr<INNER_NODE> apChild[DIR_FANOUT];
  };
  std::unique_ptr<ROOT_NODE> pRoot;

  template <typename T>
  static T* _Get(std::unique_ptr<T>& p) {
    if (!p) {
      // The child pointers of a new node start out null, so no fill is needed. With 8-byte
      // pointers a node takes 512 KiB, and the first touch of a distant address can allocate three
      // of them besides the page.
      p.reset(new (std::nothrow) T);
    }
    return p.get();
  }
  MEM_PAGE* GetPage(U64 Addr) {
    ROOT_NODE* pR = _Get(pRoot);
    // Address 0x120004321 takes root entry 0, inner entry 1 and page entry 0x2000. A node that
    // could not be allocated makes the levels below it null too, and a later call tries again.
    INNER_NODE* pI = pR ? _Get(pR->apChild[Addr >> 48]) : nullptr;
    PAGE_NODE* pP = pI ? _Get(pI->apChild[(Addr >> 32) & 0xFFFF]) : nullptr;
    if (!pP) {
      return nullptr;
    }
    std::unique_ptr<MEM_PAGE>& pPage = pP->apChild[(Addr >> 16) & 0xFFFF];
    if (!pPage) {
      pPage = _NewPage();
    }
    return pPage.get();
  }
};

template <typename DIR>
struct ZONE {
  char acName[MEMCACHE_ZONE_NAME_SIZE] = {};
  DIR Dir;
  // These pointers are borrowed: Dir owns the pages and keeps them until the zone is destroyed, so
  // entries stay valid as long as the zone does.
  std::vector<MEM_PAGE*> apStatePages;  // the pages whose states may be other than CS_INVALID
};

U8 _Merge(U8 a, U8 b) {
  if (a == b) {
    return a;
  }
  // CS_FAILED (1) with CS_PENDING (2) gives CS_PENDING, so a range with one queued byte counts as
  // pending even where another byte has failed.
  return std::max(a, b);
}

template <typename DIR>
class CMemCacheImpl {
 public:
  static void Init(int BigEndian) {
    s_BigEndian = BigEndian == 1;
    s_aZones.clear();
    _CreateZone("");
  }
  static void Free() { s_aZones.clear(); }
  static void InvalidateAll() {
    for (auto& pZone : s_aZones) {
      _Invalidate(*pZone);
    }
  }
  static void InvalidateZone(const char* sZone) {
    if (ZONE<DIR>* pZone = _FindZone(sZone)) {
      _Invalidate(*pZone);
    }
  }
  static int Write(const char* sZone, U64 Addr, U32 NumBytes, const U8* paData, const U8* paStates) {
    if (!paData || NumBytes == 0) {
      return -1;
    }
    // Writing creates an unknown zone, while reading does not. This fails when the zone table is
    // full.
    ZONE<DIR>* pZone = _FindOrCreateZone(sZone);
    if (!pZone) {
      return -1;
    }
    int Done = 0;
    bool Ok = _Walk(*pZone, Addr, NumBytes, [&](MEM_PAGE& Page, U32 Off, U32 Len, U32 Pos) {
      memcpy(Page.aData + Off, paData + Pos, Len);
      // Each change to aStates needs this call; without it a later _Invalidate would skip the
      // bytes and leave old states standing.
      _NoteStates(*pZone, Page, Off, Len);
      if (paStates) {
        memcpy(Page.aStates + Off, paStates + Pos, Len);
      } else {
        memset(Page.aStates + Off, CS_VALID, Len);
      }
      Done += static_cast<int>(Len);
      return true;
    });
    // A walk that stops early still reports the bytes stored before it stopped; -1 means that
    // nothing was stored.
    return (Ok || Done > 0) ? Done : -1;
  }
  static int WriteValue(const char* sZone, U64 Addr, U32 Size, const void* pValue) {
    U8 ac[8];
    // The size test must come first: it keeps 0 away from _RangeFits, where NumBytes - 1 would
    // wrap, and limits the copy to the 8 bytes of ac.
    if (!_IsValueSize(Size) || !pValue || !_RangeFits(Addr, Size)) {
      return -1;
    }
    memcpy(ac, pValue, Size);
    if (s_BigEndian) {
      // On a little-endian host 0x11223344 arrives as 44 33 22 11 and is stored as 11 22 33 44.
      std::reverse(ac, ac + Size);
    }
    return Write(sZone, Addr, Size, ac, nullptr) == static_cast<int>(Size) ? 0 : -1;
  }
  static int SetState(const char* sZone, U64 Addr, U32 NumBytes, U8 State) {
    ZONE<DIR>* pZone = NumBytes ? _FindOrCreateZone(sZone) : nullptr;
    if (!pZone) {
      return 0;
    }
    int Done = 0;
    _Walk(*pZone, Addr, NumBytes, [&](MEM_PAGE& Page, U32 Off, U32 Len, U32) {
      _NoteStates(*pZone, Page, Off, Len);
      // Only states change; the data bytes stay as they were.
      memset(Page.aStates + Off, State, Len);
      Done += static_cast<int>(Len);
      return true;
    });
    return Done;
  }
  static int Read(const char* sZone, U64 Addr, U32 NumBytes, U8* paData, U8* paStates) {
    ZONE<DIR>* pZone = NumBytes ? _FindZone(sZone) : nullptr;
    if (!pZone) {
      return CS_INVALID;
    }
    // -1 means that no byte has been merged yet, so the first state is taken as it is.
    int State = -1;
    bool Ok = _Walk(*pZone, Addr, NumBytes, [&](MEM_PAGE& Page, U32 Off, U32 Len, U32 Pos) {
      if (paData) {
        memcpy(paData + Pos, Page.aData + Off, Len);
      }
      if (paStates) {
        memcpy(paStates + Pos, Page.aStates + Off, Len);
      }
      // Merging goes on after CS_INVALID is reached, and the lambda still returns true, so the
      // remaining pieces are copied out as well.
      State = _MergeRange(State, Page.aStates + Off, Len);
      return true;
    });
    return (!Ok || State < 0) ? CS_INVALID : State;
  }
  static int ReadValue(const char* sZone, U64 Addr, U32 Size, void* pValue) {
    U8 ac[8];
    // Refusing the range here keeps Read from cutting it: a 4-byte value at 0xFFFFFFFE in the
    // 32-bit space would otherwise fill only two bytes of ac.
    if (!_IsValueSize(Size) || !pValue || !_RangeFits(Addr, Size)) {
      return CS_INVALID;
    }
    int State = Read(sZone, Addr, Size, ac, nullptr);
    if (State != CS_VALID) {
      return State;
    }
    if (s_BigEndian) {
      std::reverse(ac, ac + Size);
    }
    memcpy(pValue, ac, Size);
    return CS_VALID;
  }
  static int GetState(const char* sZone, U64 Addr, U32 NumBytes) {
    return Read(sZone, Addr, NumBytes, nullptr, nullptr);
  }
  static int FindState(const char* sZone, U64 Addr, U32 NumBytes, U8 State, U64* pAddr) {
    U64 Found = ~0ull;
    ZONE<DIR>* pZone = NumBytes ? _FindZone(sZone) : nullptr;
    if (pZone) {
      // The result of _Walk is ignored because false also means that the lambda stopped at a
      // match; Found tells the cases apart.
      _Walk(*pZone, Addr, NumBytes, [&](MEM_PAGE& Page, U32 Off, U32 Len, U32 Pos) {
        const U8* p = static_cast<const U8*>(memchr(Page.aStates + Off, State, Len));
        if (p) {
          // For a range from 0x1FFF0 with the match at 0x20005, the second piece has Pos 0x10 and
          // the match lies 5 bytes into it: 0x1FFF0 + 0x10 + 5.
          Found = Addr + Pos + static_cast<U32>(p - (Page.aStates + Off));
          return false;
        }
        return true;
      });
    }
    if (pAddr) {
      *pAddr = Found;
    }
    return Found == ~0ull ? -1 : 0;
  }

 private:
  static bool _IsValueSize(U32 Size) { return Size == 1 || Size == 2 || Size == 4 || Size == 8; }
  // The whole range lies inside the address space.
  static bool _RangeFits(U64 Addr, U32 NumBytes) {
    // Compares lengths minus one, since Addr + NumBytes could wrap at the top of the 64-bit space.
    return Addr <= DIR::MaxAddr && NumBytes - 1 <= DIR::MaxAddr - Addr;
  }
  static int _MergeRange(int State, const U8* paStates, U32 Len) {
    for (U32 i = 0; i < Len; ++i) {
      State = State < 0 ? paStates[i] : _Merge(static_cast<U8>(State), paStates[i]);
      // No defined state is larger than CS_INVALID, so the rest of the piece cannot change the
      // result.
      if (State == CS_INVALID) {
        break;
      }
    }
    return State;
  }
  // Calls f(page, offset in page, length, position in the range) for each
  // piece of the range between 64 KiB borders. A range past the top of the
  // 32-bit space is cut there; one past 2^64 - 1 is refused. False when the
  // range was refused, a page could not be allocated, or f stopped the walk.
  template <typename F>
  static bool _Walk(ZONE<DIR>& Zone, U64 Addr, U32 NumBytes, F f) {
    if (NumBytes == 0 || Addr > DIR::MaxAddr) {
      return false;
    }
    U64 Len = NumBytes;
    if (Len - 1 > DIR::MaxAddr - Addr) {
      if (DIR::MaxAddr == ~0ull) {
        return false;
      }
      // For 4 bytes at 0xFFFFFFFE the distance to the top is 1, so Len becomes 2 and the walk
      // still returns true.
      Len = DIR::MaxAddr - Addr + 1;
    }
    U64 Pos = 0;
    while (Pos < Len) {
      U64 a = Addr + Pos;
      U32 Off = static_cast<U32>(a & (MEMCACHE_PAGE_SIZE - 1));
      // A range of 0x20 bytes from 0x1FFF0 gives two pieces of 0x10 bytes, at offset 0xFFF0 of one
      // page and offset 0 of the next.
      U32 Piece = static_cast<U32>(std::min<U64>(MEMCACHE_PAGE_SIZE - Off, Len - Pos));
      // GetPage allocates on demand, so even a read or a search creates the pages it passes; new
      // ones hold zeros in state CS_INVALID.
      MEM_PAGE* pPage = Zone.Dir.GetPage(a);
      if (!pPage || !f(*pPage, Off, Piece, static_cast<U32>(Pos))) {
        return false;
      }
      Pos += Piece;
    }
    return true;
  }
  // States [Off, Off + Len) of the page are about to change.
  static void _NoteStates(ZONE<DIR>& Zone, MEM_PAGE& Page, U32 Off, U32 Len) {
    // An empty stretch means the page is not listed yet, which keeps it from being listed twice.
    // This relies on Len being above 0, as _Walk ensures.
    if (Page.StatesLo >= Page.StatesHi) {
      Zone.apStatePages.push_back(&Page);
    }
    // One stretch covers all changes: [0x10, 0x14) and [0x100, 0x104) become [0x10, 0x104), and
    // the untouched gap is cleared along with them.
    Page.StatesLo = std::min(Page.StatesLo, Off);
    Page.StatesHi = std::max(Page.StatesHi, Off + Len);
  }
  // Every state byte of every allocated page becomes CS_INVALID: those
  // outside the pages' noted stretches already are.
  static void _Invalidate(ZONE<DIR>& Zone) {
    for (MEM_PAGE* pPage : Zone.apStatePages) {
      memset(pPage->aStates + pPage->StatesLo, CS_INVALID, pPage->StatesHi - pPage->StatesLo);
      // The stretch must be emptied together with the list below, or _NoteStates would take the
      // page as listed and later invalidations would miss it.
      pPage->StatesLo = MEMCACHE_PAGE_SIZE;
      pPage->StatesHi = 0;
    }
    Zone.apStatePages.clear();
  }
  static void _CutName(const char* sZone, char* acOut) {
    // The whole buffer is zeroed because _FindZone compares all of its bytes. Names that agree in
    // their first 127 characters mean the same zone.
    memset(acOut, 0, MEMCACHE_ZONE_NAME_SIZE);
    if (sZone) {
      strncpy(acOut, sZone, MEMCACHE_ZONE_NAME_SIZE - 1);
    }
  }
  static ZONE<DIR>* _FindZone(const char* sZone) {
    char acName[MEMCACHE_ZONE_NAME_SIZE];
    _CutName(sZone, acName);
    for (auto& pZone : s_aZones) {
      if (memcmp(pZone->acName, acName, MEMCACHE_ZONE_NAME_SIZE) == 0) {
        return pZone.get();
      }
    }
    return nullptr;
  }
  static ZONE<DIR>* _CreateZone(const char* sZone) {
    if (s_aZones.size() >= MEMCACHE_MAX_ZONES) {
      return nullptr;
    }
    std::unique_ptr<ZONE<DIR>> pZone(new (std::nothrow) ZONE<DIR>);
    if (!pZone) {
      return nullptr;
    }
    _CutName(sZone, pZone->acName);
    // The table holds pointers to zones, so a ZONE address handed out earlier stays valid when the
    // vector grows.
    s_aZones.push_back(std::move(pZone));
    return s_aZones.back().get();
  }
  static ZONE<DIR>* _FindOrCreateZone(const char* sZone) {
    ZONE<DIR>* pZone = _FindZone(sZone);
    return pZone ? pZone : _CreateZone(sZone);
  }

  static inline bool s_BigEndian = false;
  // Each instantiation has its own zones and byte order, so the 32-bit and 64-bit caches share no
  // contents.
  static inline std::vector<std::unique_ptr<ZONE<DIR>>> s_aZones;
};

template <typename DIR>
constexpr MEMCACHE_OPS _MakeOps() {
  using C = CMemCacheImpl<DIR>;
  // The order must match the fields of MEMCACHE_OPS. Free and InvalidateAll have the same type, so
  // swapping those two would still compile.
  return {C::Init, C::Free,      C::InvalidateAll, C::InvalidateZone, C::Write,     C::WriteValue,
          C::SetState, C::Read, C::ReadValue,     C::GetState,       C::FindState, _Merge};
}

constexpr MEMCACHE_OPS Ops32 = _MakeOps<FLAT_DIR>();
constexpr MEMCACHE_OPS Ops64 = _MakeOps<TREE_DIR>();

MEMCACHE_OPS TargetMemoryCache = Ops32;

}  // namespace

void STORE_SelectMemoryCache(U32 AddrWidth, int BigEndian) {
  TargetMemoryCache = AddrWidth < 5 ? Ops32 : Ops64;
  // Must follow the copy, so that the byte order and the fresh zone table go to the implementation
  // just selected.
  TargetMemoryCache.pfInit(BigEndian);
}

// The reference is to the global table itself, so a caller that keeps it sees later selections
// too.
const MEMCACHE_OPS& STORE_GetMemoryCache() { return TargetMemoryCache; }

void MEMCACHE_Init(int BigEndian) { TargetMemoryCache.pfInit(BigEndian); }
void MEMCACHE_Free() { TargetMemoryCache.pfFree(); }
void MEMCACHE_InvalidateAll() { TargetMemoryCache.pfInvalidateAll(); }
void MEMCACHE_InvalidateZone(const char* sZone) { TargetMemoryCache.pfInvalidateZone(sZone); }
int MEMCACHE_Write(const char* sZone, U64 Addr, U32 NumBytes, const U8* paData, const U8* paStates) {
  return TargetMemoryCache.pfWrite(sZone, Addr, NumBytes, paData, paStates);
}
int MEMCACHE_WriteValue(const char* sZone, U64 Addr, U32 Size, const void* pValue) {
  return TargetMemoryCache.pfWriteValue(sZone, Addr, Size, pValue);
}
int MEMCACHE_SetState(const char* sZone, U64 Addr, U32 NumBytes, U8 State) {
  return TargetMemoryCache.pfSetState(sZone, Addr, NumBytes, State);
}
int MEMCACHE_Read(const char* sZone, U64 Addr, U32 NumBytes, U8* paData, U8* paStates) {
  return TargetMemoryCache.pfRead(sZone, Addr, NumBytes, paData, paStates);
}
int MEMCACHE_ReadValue(const char* sZone, U64 Addr, U32 Size, void* pValue) {
  return TargetMemoryCache.pfReadValue(sZone, Addr, Size, pValue);
}
int MEMCACHE_GetState(const char* sZone, U64 Addr, U32 NumBytes) {
  return TargetMemoryCache.pfGetState(sZone, Addr, NumBytes);
}
int MEMCACHE_FindState(const char* sZone, U64 Addr, U32 NumBytes, U8 State, U64* pAddr) {
  return TargetMemoryCache.pfFindState(sZone, Addr, NumBytes, State, pAddr);
}
U8 MEMCACHE_MergeState(U8 State0, U8 State1) { return TargetMemoryCache.pfMergeState(State0, State1); }
