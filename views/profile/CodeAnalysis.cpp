// Disassembly text cache and decoding of ranges through the core layer.
#include "views/profile/CodeAnalysis.h"

#include <QHash>

#include "base/Log.h"
#include "debuginfo/LineQueries.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"

namespace {

constexpr U64 kMaxRange = 100000000;
constexpr U64 kMaxStartDistance = 10000;

QHash<U64, QString>& TextCache() {
  static QHash<U64, QString> s_Cache;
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
  if (DisasmAnchorAddress > Addr && DisasmAnchorAddress - Addr < Len) {
    Len = static_cast<U32>(DisasmAnchorAddress - Addr);
  }
  return Len;
}

// The plug-in's text with its first tab widened to the mnemonic field.
QString WidenMnemonic(const char* s) {
  QString sText = QString::fromLatin1(s);
  const qsizetype Tab = sText.indexOf(QLatin1Char('\t'));
  if (Tab >= 0) {
    const qsizetype Field = static_cast<qsizetype>(CORE_GetStaticInfo().MaxMnemonicLen) + 1;
    sText.replace(Tab, 1, QString(std::max<qsizetype>(Field - Tab, 1), QLatin1Char(' ')));
  }
  return sText;
}

void CacheText(U64 Addr) {
  QHash<U64, QString>& Cache = TextCache();
  if (Cache.contains(Addr)) {
    return;
  }
  char ac[512] = {};
  const int n = CORE_DisassembleInst(Addr, ac, sizeof(ac));
  Cache.insert(Addr, n > 0 ? WidenMnemonic(ac) : QString());
}

}  // namespace

int ANALYSIS_DisasmRange(U64 Start, U64 End, U32 MaxCnt, U64* paAddrs) {
  if (Start >= End) {
    return -1;
  }
  if (End - Start >= kMaxRange) {
    LogWarning(QStringLiteral("Size of function @ 0x%1 exceeds limit for disassembly analysis")
                   .arg(Start, 0, 16));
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
  int Done = 0;
  for (const auto& r : Ranges) {
    if (ANALYSIS_DisasmRange(r.first, r.second, 0, nullptr) == 0) {
      ++Done;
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
  return TextCache().value(Addr);
}

bool ANALYSIS_HasDisasmText(U64 Addr) { return TextCache().contains(Addr); }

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
  TextCache().clear();
}

U64 ANALYSIS_GetExecCount(U64) { return 0; }
U64 ANALYSIS_GetFetchCount(U64, U64) { return 0; }
U64 ANALYSIS_GetNotExecCount(U64, U64) { return 0; }
U64 ANALYSIS_GetTotalFetchCount() { return 0; }
QRgb ANALYSIS_GetCoverageColor(U64, U64) { return qRgb(0, 0, 0); }
