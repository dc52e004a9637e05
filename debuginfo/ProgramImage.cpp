/*
 * Answers questions about the program image through a replaceable table of function pointers, and
 * supplies the table in force until another is installed. The built-in functions share one image,
 * filled by _Init and emptied by _Free, and one saved alignment, set by _Prepare and put back by
 * _Release. PROGIMG_RestoreStandInState and PROGIMG_GetNumSegments act on this built-in state
 * whichever provider is installed.
 */
#include "debuginfo/ProgramImage.h"

#include <QByteArray>
#include <QFile>

#include <vector>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"

namespace {

struct IMAGE_SEGMENT {
  U64 LoadAddr;
  U64 RunAddr;
  U64 Size;
};

struct STANDIN_IMAGE {
  std::vector<IMAGE_SEGMENT> Segments;
  U64 LowestRun = ~0ull;
  I32 Machine = 0;
};

STANDIN_IMAGE& Image() {
  static STANDIN_IMAGE s;
  return s;
}

void _Init(int Count, const PROGIMG_SEGMENT* pa) {
  STANDIN_IMAGE& s = Image();
  s = STANDIN_IMAGE{};
  // The image is already reset here, so a failed allocation (Count -1) leaves it empty instead of
  // keeping the previous program's segments.
  if (Count <= 0 || !pa) return;
  for (int i = 0; i < Count; ++i) {
    if (pa[i].Size == 0) continue;
    s.Segments.push_back({pa[i].LoadAddr, pa[i].RunAddr, pa[i].Size});
    if (pa[i].RunAddr < s.LowestRun) s.LowestRun = pa[i].RunAddr;
    s.Machine = pa[i].Machine;
  }
}

void _Free() { Image() = STANDIN_IMAGE{}; }
U64 _LowestRun() { return Image().LowestRun; }

U32 _Alignment() {
  // A reader alignment above 1 wins over the machine's; 0 and 1 fall through, so the result is at
  // least 1.
  const U32 a = ELF_GetInstAlignment();
  if (a > 1) return a;
  // ARM (Thumb) and RISC-V (compressed) code is aligned to two bytes.
  const I32 m = Image().Machine;
  return (m == 40 || m == 243) ? 2 : 1;
}

bool _NoCore() { return false; }

// Without a core description the instruction alignment follows the
// program's machine: Thumb and compressed RISC-V code is aligned to two bytes.
U32 g_SavedAlignment = 0;  // the alignment before _Prepare changed it, 0 when unchanged

void _Release() {
  if (g_SavedAlignment) ELF_SetInstAlignment(g_SavedAlignment);
  g_SavedAlignment = 0;
}

void _Prepare(const QString& sPath) {
  // An earlier file's alignment of 2 would otherwise carry over to a file for another machine.
  _Release();
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray h = f.read(20);
  if (h.size() < 20 || !h.startsWith("\x7F" "ELF")) return;
  const bool Big = h[5] == 2;
  // The machine field lies at offset 18 in the file's byte order: big-endian hex 00 28 and
  // little-endian 28 00 both give 40.
  const U16 Machine = Big ? static_cast<U16>((static_cast<U8>(h[18]) << 8) | static_cast<U8>(h[19]))
                          : static_cast<U16>((static_cast<U8>(h[19]) << 8) | static_cast<U8>(h[18]));
  if ((Machine == 40 || Machine == 243) && ELF_GetInstAlignment() < 2) {
    g_SavedAlignment = ELF_GetInstAlignment();
    ELF_SetInstAlignment(2);
  }
}
bool _Accept(const QString&) { return true; }
bool _NoItem(U64, PROGIMG_DATA_ITEM*) { return false; }
int _NoReg(U32) { return -1; }
QStringList _NoNames(int) { return {}; }
QString _NoText(const QString&) { return {}; }

const PROGIMG_PROVIDER kStandIn = {_Init,   _Free,   _LowestRun, _Alignment, _NoCore, _Prepare,
                                   _Accept, _NoItem, _NoReg,     _NoNames,   _NoText};
const PROGIMG_PROVIDER* g_pProvider = &kStandIn;

}  // namespace

void PROGIMG_RestoreStandInState() { _Release(); }

void PROGIMG_SetProvider(const PROGIMG_PROVIDER* p) { g_pProvider = p ? p : &kStandIn; }
const PROGIMG_PROVIDER& PROGIMG_Get() { return *g_pProvider; }
int PROGIMG_GetNumSegments() { return static_cast<int>(Image().Segments.size()); }
