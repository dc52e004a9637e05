// Disassembly text cache and decoding of ranges through the core layer.
#include "views/profile/CodeAnalysis.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "debuginfo/LineQueries.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/ItemWalk.h"
#include "views/profile/CounterQueries.h"

namespace {

constexpr U64 kMaxRange = 100000000;
constexpr U64 kMaxStartDistance = 10000;

// The texts by address, kept as the plug-in's Latin-1 bytes in large blocks that
// never move, and found by open addressing with linear probing over one flat
// array of slots. Large exports fill it with hundreds of thousands of texts, where
// a heap block per text and a node per entry cost most of the time. Texts are never
// removed one by one, only all at once.
class CTextCache {
public:
  // The text of an address; false when none is kept.
  bool Find(U64 Addr, QLatin1StringView* psText) const {
    if (m_Slots.empty()) {
      return false;
    }
    for (size_t i = Home(Addr);; i = (i + 1) & (m_Slots.size() - 1)) {
      const SLOT& s = m_Slots[i];
      if (!s.Used) {
        return false;
      }
      if (s.Addr == Addr) {
        if (psText) {
          *psText = QLatin1StringView(m_Blocks[s.Pos / kBlockSize].get() + s.Pos % kBlockSize, s.Size);
        }
        return true;
      }
    }
  }
  // Keeps the first text of an address.
  void Insert(U64 Addr, const char* sText, size_t Size) {
    if ((m_Count + 1) * 4 > m_Slots.size() * 3) {
      Grow();
    }
    size_t i = Home(Addr);
    for (; m_Slots[i].Used; i = (i + 1) & (m_Slots.size() - 1)) {
      if (m_Slots[i].Addr == Addr) {
        return;
      }
    }
    Size = std::min<size_t>(Size, 0xFFFF);
    if (m_Blocks.empty() || m_Free + Size > kBlockSize) {
      m_Blocks.push_back(std::unique_ptr<char[]>(new char[kBlockSize]));  // filled as texts come
      m_Free = 0;
    }
    std::memcpy(m_Blocks.back().get() + m_Free, sText, Size);
    m_Slots[i] = {Addr, static_cast<U32>((m_Blocks.size() - 1) * kBlockSize + m_Free), static_cast<U16>(Size), 1};
    m_Free += Size;
    ++m_Count;
  }
  // Room for Count texts in all, so that the table is not rebuilt while they come in.
  void Reserve(size_t Count) {
    size_t Size = m_Slots.empty() ? 4096 : m_Slots.size();
    while ((Count + 1) * 4 > Size * 3) {
      Size *= 2;
    }
    if (Size > m_Slots.size()) {
      Rehash(Size);
    }
  }
  void Clear() {
    m_Slots = std::vector<SLOT>();
    m_Blocks.clear();
    m_Free = 0;
    m_Count = 0;
  }

private:
  static constexpr size_t kBlockSize = 1 << 20;
  struct SLOT {
    U64 Addr;
    U32 Pos;  // block number * block size + offset
    U16 Size;
    U16 Used;
  };
  size_t Home(U64 Addr) const {
    return static_cast<size_t>(((Addr >> 1) * 0x9E3779B97F4A7C15ull) >> 20) & (m_Slots.size() - 1);
  }
  void Grow() { Rehash(m_Slots.empty() ? 4096 : 2 * m_Slots.size()); }
  void Rehash(size_t Size) {
    std::vector<SLOT> Old = std::move(m_Slots);
    m_Slots.assign(Size, SLOT{0, 0, 0, 0});
    for (const SLOT& s : Old) {
      if (s.Used) {
        size_t i = Home(s.Addr);
        while (m_Slots[i].Used) {
          i = (i + 1) & (m_Slots.size() - 1);
        }
        m_Slots[i] = s;
      }
    }
  }
  std::vector<SLOT> m_Slots;
  std::vector<std::unique_ptr<char[]>> m_Blocks;
  size_t m_Free = 0;
  size_t m_Count = 0;
};

CTextCache& TextCache() {
  static CTextCache s_Cache;
  return s_Cache;
}

// The size of the item at Addr as a decode steps over it: a data unit, an
// instruction, or the minimum instruction length; cut at the address the
// disassembly window anchors to.
U32 StepSize(U64 Addr) {
  const CORE_STATIC_INFO& si = CORE_GetStaticInfo();
  U32 Len = CORE_GetDataItemSize(Addr);
  if (Len == 0) {
    Len = CORE_GetInstLength(Addr);
  }
  if (Len == 0) {
    Len = si.MinInstLen ? si.MinInstLen : 1;
  }
  return CORE_CutAtDisasmAnchor(Addr, Len);
}

// Instruction counts by their exact range, and by their exact list of ranges.
struct INST_COUNT_CACHES {
  std::map<std::pair<U64, U64>, U64> ByRange;
  std::map<std::vector<U64>, U64> ByList;
};

INST_COUNT_CACHES& InstCounts() {
  static INST_COUNT_CACHES s_Caches;
  return s_Caches;
}

}  // namespace

U32 ANALYSIS_GetInstAlignment() {
  const U32 Align = CORE_GetInstAlign();
  return Align > 1 ? Align : 2;
}

void ANALYSIS_MakeDisasmText(U64 Addr, std::string* psOut) {
  char ac[512] = {};
  psOut->clear();
  if (CORE_DisassembleInst(Addr, ac, sizeof(ac)) <= 0) {
    return;
  }
  const char* pTab = std::strchr(ac, '\t');
  if (!pTab) {
    psOut->assign(ac);
    return;
  }
  const size_t Tab = static_cast<size_t>(pTab - ac);
  const size_t Field = static_cast<size_t>(CORE_GetStaticInfo().MaxMnemonicLen) + 1;
  psOut->assign(ac, Tab);
  psOut->append(Field > Tab + 1 ? Field - Tab : 1, ' ');
  // The operands end at the next tab: one blank sets off what follows them (a
  // comment, a target's symbol).
  const char* pRest = pTab + 1;
  const char* pNext = std::strchr(pRest, '\t');
  if (!pNext) {
    psOut->append(pRest);
    return;
  }
  psOut->append(pRest, static_cast<size_t>(pNext - pRest));
  psOut->push_back(' ');
  psOut->append(pNext + 1);
}

namespace {

// Decodes the item at the address into the cache.
void CacheText(U64 Addr) {
  CTextCache& Cache = TextCache();
  if (Cache.Find(Addr, nullptr)) {
    return;
  }
  static std::string s_Text;  // kept for its capacity
  ANALYSIS_MakeDisasmText(Addr, &s_Text);
  Cache.Insert(Addr, s_Text.data(), s_Text.size());
}

}  // namespace

bool ANALYSIS_IsWithinDisasmLimit(U64 Start, U64 End) {
  if (End > Start && End - Start >= kMaxRange) {
    LogWarning(QStringLiteral("Size of function @ 0x%1 exceeds limit for disassembly analysis")
                   .arg(Start, 0, 16));
    return false;
  }
  return true;
}

int ANALYSIS_DisasmRange(U64 Start, U64 End, U32 MaxCnt, U64* paAddrs) {
  if (Start >= End || !ANALYSIS_IsWithinDisasmLimit(Start, End)) {
    return -1;
  }
  const U32 Align = std::max<U32>(CORE_GetInstAlign(), 1);
  U64 a = Start - Start % Align;
  U32 n = 0;
  while (a < End) {
    CacheText(a);
    if (paAddrs && n < MaxCnt) {
      paAddrs[n] = a;
    }
    ++n;
    const U64 Next = a + StepSize(a);
    if (Next <= a) {
      break;
    }
    a = Next;
  }
  return 0;
}

int ANALYSIS_DisasmRanges(const QList<QPair<U64, U64>>& Ranges) {
  // Many ranges, or a large program's worth, are decoded on several threads.
  constexpr U64 kParallelBytes = 64 * 1024;
  std::vector<std::pair<U64, U64>> Valid;
  U64 Bytes = 0;
  int Done = 0;
  for (const auto& r : Ranges) {
    if (r.first >= r.second) {
      continue;
    }
    if (!ANALYSIS_IsWithinDisasmLimit(r.first, r.second)) {
      continue;
    }
    Valid.emplace_back(r.first, r.second);
    Bytes += r.second - r.first;
    ++Done;
  }
  const U32 NumThreads = CORE_GetWalkThreads();
  if (NumThreads > 1 && Bytes >= kParallelBytes) {
    // Texts made on worker threads go into the cache in address order, so that
    // it holds what one thread would have put there; the cache makes room for
    // them all while the workers start.
    CTextCache& Cache = TextCache();
    bool IsReserved = false;
    CORE_WalkItems(Valid, CORE_GetInstAlign(), StepSize, ANALYSIS_MakeDisasmText,
                   [&](U64 Addr, const char* sText, size_t Len) {
                     if (!IsReserved) {
                       Cache.Reserve(Bytes / 2);
                       IsReserved = true;
                     }
                     Cache.Insert(Addr, sText, Len);
                   },
                   NumThreads, kParallelBytes);
  } else {
    for (const auto& r : Valid) {
      ANALYSIS_DisasmRange(r.first, r.second, 0, nullptr);
    }
  }
  return Done;
}

int ANALYSIS_DisasmFunctionAt(U64 Addr) {
  char* sName = nullptr;
  U64 Start = 0;
  U64 End = 0;
  if (CORE_FindSymbol(Addr, false, 2, &sName, &Start, &End) < 0 || End <= Start) {
    return -1;
  }
  return ANALYSIS_DisasmRange(Start & ~1ull, End, 0, nullptr);
}

U32 ANALYSIS_GetInstSize(U64 Addr) {
  if (Addr == ~0ull) {
    return 0;
  }
  CacheText(Addr);
  return StepSize(Addr);
}

QString ANALYSIS_GetDisasmText(U64 Addr) {
  if (Addr == ~0ull) {
    return QString();
  }
  QLatin1StringView sText;
  return TextCache().Find(Addr, &sText) && !sText.isEmpty() ? sText.toString() : QString();
}

QLatin1StringView ANALYSIS_GetDisasmTextView(U64 Addr) {
  QLatin1StringView sText;
  if (Addr == ~0ull || !TextCache().Find(Addr, &sText)) {
    return QLatin1StringView();
  }
  return sText;
}

bool ANALYSIS_HasDisasmText(U64 Addr) { return TextCache().Find(Addr, nullptr); }

U64 ANALYSIS_FindDisasmStart(U64 Addr, bool* pFound) {
  if (pFound) {
    *pFound = false;
  }
  if (Addr == ~0ull || !CORE_GetProgramImageData(Addr, 1)) {
    return Addr;
  }
  U64 Best = ~0ull;
  const U64 LineStart = ELFWRAP_GetPrevMappedAddr(Addr + 1);
  if (LineStart != ~0ull && LineStart <= Addr && Addr - LineStart <= kMaxStartDistance) {
    Best = LineStart;
  }
  char* sName = nullptr;
  U64 FuncStart = 0;
  U64 FuncEnd = 0;
  if (CORE_FindSymbol(Addr, false, 2, &sName, &FuncStart, &FuncEnd) >= 0) {
    FuncStart &= ~1ull;
    if (FuncStart <= Addr && Addr - FuncStart <= kMaxStartDistance && (Best == ~0ull || FuncStart > Best)) {
      Best = FuncStart;
    }
  }
  if (Best == ~0ull) {
    return Addr;
  }
  if (pFound) {
    *pFound = true;
  }
  return Best;
}

void ANALYSIS_ClearCaches() {
  TextCache().Clear();
  InstCounts() = INST_COUNT_CACHES();
  ANALYSIS_ClearCounterCaches();
  ANALYSIS_ClearCodeLayouts();
}

U64 ANALYSIS_GetInstCount(U64 Start, U64 End) {
  if (End < Start) {
    return 0;
  }
  if (End - Start >= kMaxRange) {
    LogWarning(QStringLiteral("Size of function @ ") + QString::number(Start, 16).toUpper() +
               QStringLiteral(" exceeds limit for instruction count analysis"));
    return 0;
  }
  auto& Cache = InstCounts().ByRange;
  const auto Key = std::make_pair(Start, End);
  const auto it = Cache.find(Key);
  if (it != Cache.end()) {
    return it->second;
  }
  U64 Count = 0;
  if (Start != ~0ull) {
    const U32 Align = ANALYSIS_GetInstAlignment();
    for (U64 a = Start - Start % Align; a < End; a = UTIL_StepAddr(a, Align, End)) {
      Count += CORE_IsInstAddress(a) ? 1 : 0;
    }
  }
  Cache.emplace(Key, Count);
  return Count;
}

U64 ANALYSIS_GetInstCountOfRanges(const QList<QPair<U64, U64>>& Ranges) {
  std::vector<U64> Key;
  Key.reserve(static_cast<size_t>(Ranges.size()) * 2);
  for (const auto& r : Ranges) {
    Key.push_back(r.first);
    Key.push_back(r.second);
  }
  auto& Cache = InstCounts().ByList;
  const auto it = Cache.find(Key);
  if (it != Cache.end()) {
    return it->second;
  }
  U64 Sum = 0;
  for (const auto& r : Ranges) {
    Sum += ANALYSIS_GetInstCount(r.first, r.second);
  }
  Cache.emplace(std::move(Key), Sum);
  return Sum;
}

U32 UTIL_HashAddressRanges(const QList<CAddrRange>& Ranges) {
  U32 h = 23;
  for (const CAddrRange& r : Ranges) {
    const U64 End = r.Start + r.Size < r.Start ? ~0ull : r.Start + r.Size;
    h = (h * 31 + static_cast<U32>(r.Start)) * 31 + static_cast<U32>(End);
  }
  return h;
}

