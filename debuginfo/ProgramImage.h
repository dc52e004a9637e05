#pragma once
// What the symbol database needs of the core layer's program image: the
// loadable segments of the program, their lowest run address (code below it
// counts as discarded), the core's minimum instruction alignment, the data
// item (mapping symbol) at an address and the core's text of its name, and
// register names. A built-in stand-in answers until the core layer installs
// its own provider.

#include <QString>
#include <QStringList>

#include "base/Types.h"

// One loadable segment handed to the image (40 bytes).
struct PROGIMG_SEGMENT {
  U64 LoadAddr;
  U64 RunAddr;
  U64 Size;
  I32 Machine;
  I32 Class;
  const U8* pData;
};

struct PROGIMG_DATA_ITEM {
  U64 Address;
  QString Name;
};

struct PROGIMG_PROVIDER {
  // Takes the segments with a non-zero size; Count -1 reports a failed
  // allocation. The segments' bytes last only for the call unless they lie in
  // an open program file's image (ELF_IsInOpenImage): those may be read in
  // place until the file closes (ELF_AddImageCloseHook).
  void (*InitProgramImage)(int Count, const PROGIMG_SEGMENT* paSegments);
  void (*FreeProgramImage)();
  U64 (*GetLowestRunAddr)();      // all ones for an empty image
  U32 (*GetMinInstAlignment)();   // 1 or more
  bool (*HasCoreDescription)();   // the core layer takes the program file
  // Called before the program file is opened (the core's instruction alignment).
  void (*PrepareProgramFile)(const QString& sPath);
  bool (*AcceptProgramFile)(const QString& sPath);
  // The data item governing an address; false when none.
  bool (*FindDataItem)(U64 Address, PROGIMG_DATA_ITEM* pOut);
  // The register index of a DWARF register number, -1 when unknown.
  int (*MapDwarfRegister)(U32 DwarfReg);
  // Names of a register (name first, alternative name second).
  QStringList (*GetRegNames)(int RegIndex);
  // A data item's mapping-symbol name as the core renders it ("data", "thumb",
  // "code", ...; at most 63 characters); empty when the core has no text for it.
  QString (*GetMappingSymbolText)(const QString& sName);
};

// Installs a provider (null restores the stand-in); the provider must outlive its use.
void PROGIMG_SetProvider(const PROGIMG_PROVIDER* pProvider);
const PROGIMG_PROVIDER& PROGIMG_Get();

// Undoes what the stand-in's PrepareProgramFile changed (the reader's
// instruction alignment); the symbol database calls it when the program closes.
void PROGIMG_RestoreStandInState();

// The stand-in's own image: the number of its segments, for tests and the
// benchmark. The stand-in keeps their addresses, not their bytes: nothing
// asks it for them.
int PROGIMG_GetNumSegments();
