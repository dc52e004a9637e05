/*
 * Wraps malloc and free, reporting a failed allocation to the log and then to the registered
 * notice.
 */
#include "base/XmlAlloc.h"

#include <cstdio>
#include <cstdlib>

#include "base/Log.h"

namespace {
void (*s_pfNotice)(const char*, const char*) = nullptr;
}

void MXML_SetFailureNotice(void (*pfNotice)(const char* sTitle, const char* sText)) { s_pfNotice = pfNotice; }

void* MXML_Alloc(U32 NumBytes) {
  // malloc may answer null for zero bytes, which would be reported as a failure.
  void* p = malloc(NumBytes != 0 ? NumBytes : 1);
  if (p == nullptr) {
    char acText[64];
    snprintf(acText, sizeof(acText), "Failed to allocate 0x%.8X bytes of memory!", NumBytes);
    WriteLogMessage(acText, MSG_FLAG_ERROR | MSG_FLAG_ALL_SINKS);
    if (s_pfNotice != nullptr) {
      s_pfNotice("Error", acText);
    }
  }
  return p;
}

void MXML_Free(void* p) { free(p); }
