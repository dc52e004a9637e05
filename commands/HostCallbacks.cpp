/*
 * Three-way comparisons over untyped pointers, and two callbacks that answer with an I32 status.
 * The comparisons keep no state; the progress callback forwards to a sink held in one file-wide
 * pointer, which may be null.
 */
#include "commands/HostCallbacks.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QString>

namespace {

void (*g_pfSetProgress)(int) = nullptr;

template <typename T>
I32 CompareUnsigned(const void* pKey, const void* pItem) {
  const T Key = *static_cast<const T*>(pKey);
  const T Item = *static_cast<const T*>(pItem);
  // Compares instead of subtracting, because the difference of unsigned keys such as 0 and
  // 0xFFFFFFFF does not fit the signed result.
  return Key == Item ? 0 : (Key < Item ? -1 : 1);
}

}  // namespace

I32 CDASM::CompareNames(const void* pA, const void* pB) {
  const auto* a = static_cast<const U8*>(pA);
  const auto* b = static_cast<const U8*>(pB);
  for (;; a++, b++) {
    if (*a != *b) {
      return *a < *b ? -1 : 1;
    }
    // The bytes are equal here, so one zero test ends both names.
    if (*a == 0) {
      return 0;
    }
  }
}

I32 CDASM::CompareU64(const void* pKey, const void* pItem) { return CompareUnsigned<U64>(pKey, pItem); }
I32 CDASM::CompareU32(const void* pKey, const void* pItem) { return CompareUnsigned<U32>(pKey, pItem); }

I32 SNAPSHOT_HostLogError(const char* sText) {
  if (sText == nullptr || *sText == 0) {
    return -1;
  }
  return LogError(QString::fromUtf8(sText));
}

void SNAPSHOT_SetProgressSink(void (*pfSetProgress)(int)) { g_pfSetProgress = pfSetProgress; }

I32 SNAPSHOT_HostSetProgress(I32 Value) {
  if (g_pfSetProgress != nullptr) {
    g_pfSetProgress(Value);
  }
  // Runs without a sink too; event handlers may therefore run inside this call.
  QCoreApplication::processEvents();
  return 0;
}
