#include "debuginfo/SrcLoc.h"

void SRCLOC_RegisterMetaTypes() {
  qRegisterMetaType<CSrcLoc>("CSrcLoc");
  UTIL_RegisterAddrRangeTypes();
}
