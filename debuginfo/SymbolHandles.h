#pragma once
// Symbol handles: one 64-bit handle for every ELF symbol and cached DIE of an
// open program file, and the queries that answer by handle; per-DIE facts
// (names, sizes, code ranges, file names, constants, bit fields).

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

#include <functional>

class CDwarfAttr;

constexpr U64 ELF_HANDLE_TAG = 0xB23ull << 52;
constexpr U64 ELF_HANDLE_TAG_MASK = 0xFFFull << 52;
constexpr U64 ELF_HANDLE_ELF_SYM = 1ull << 51;

// Handles
bool ELF_IsValidHandle(ELF_SYM_HANDLE Handle);
bool ELF_IsElfSymHandle(ELF_SYM_HANDLE Handle);
ELF_FILE* ELF_GetHandleFile(ELF_SYM_HANDLE Handle);
ELF_SYM_HANDLE ELF_GetDieHandle(const ELF_FILE* pFile, Dwarf_Die Die);
Dwarf_Die ELF_GetSymDie(ELF_SYM_HANDLE Handle);

// Queries by handle
U32 ELF_GetSymTag(ELF_SYM_HANDLE Handle);
const char* ELF_GetSymName(ELF_SYM_HANDLE Handle);
// The name of a listed function or global variable (whose tag is never a
// compile unit's) as the load noted it, when its entry is loaded: read
// without libdwarf, so that any thread may ask while another reads through
// the file's handle. Null for every other symbol (ELF_GetSymName answers),
// and for a file not ready.
const char* ELF_GetNotedSymName(ELF_SYM_HANDLE Handle);
U64 ELF_GetSymValue(ELF_SYM_HANDLE Handle);
U64 ELF_GetSymSize(ELF_SYM_HANDLE Handle);
U32 ELF_GetSymRanges(ELF_SYM_HANDLE Handle, U32 Max, U64* paPairs);
I64 ELF_GetSymSectionIndex(ELF_SYM_HANDLE Handle);
U32 ELF_GetSymBinding(ELF_SYM_HANDLE Handle);
ELF_SYM_HANDLE ELF_GetSymParent(ELF_SYM_HANDLE Handle);

enum ELF_NAV_STEPS {
  ELF_NavParent,
  ELF_NavDefinition,
  ELF_NavSpecification,
  ELF_NavAbstractOrigin,
  ELF_NavObjectPointer,
  ELF_NavResolvedType,
  ELF_NavMember,
  ELF_NavBaseClass,
  ELF_NavLocal,
};
ELF_SYM_HANDLE ELF_GetRelatedSym(int Step, ELF_SYM_HANDLE Handle, U32 N);
ELF_SYM_HANDLE ELF_NavigateSym(int Step, ELF_SYM_HANDLE Handle);
U32 ELF_GetSymScopes(ELF_FILE* pFile, Dwarf_Die Die, ELF_SYM_HANDLE* paOut);
// The function or inlined instance that an inlined instance was inlined into:
// the nearest enclosing subprogram or inlined instance among its parent DIEs
// (not the scopes of its abstract origin); 0 for anything else.
ELF_SYM_HANDLE ELF_GetInlineCaller(ELF_SYM_HANDLE Handle);

// The facts a function or inlined copy kept at load (debuginfo/FuncFacts.h);
// null for other handles.
const ELF_FUNC_FACTS* ELF_GetSymFuncFacts(ELF_SYM_HANDLE Handle);
// The {start, end} pair of a function whose own low and high pc were kept
// at load: the one range ELF_GetSymRanges answers. False for other handles.
bool ELF_GetKeptSymRange(ELF_SYM_HANDLE Handle, U64* pPair);
// ELF_IsDeclaration of the handle's DIE.
bool ELF_IsSymDeclaration(ELF_SYM_HANDLE Handle);

// Facts of a DIE
const char* ELF_GetDieName(ELF_FILE* pFile, Dwarf_Die Die);
U64 ELF_GetDieSize(ELF_FILE* pFile, Dwarf_Die Die);
U64 ELF_GetDieOwnSize(ELF_FILE* pFile, Dwarf_Die Die);
U64 ELF_GetDieByteSize(ELF_FILE* pFile, Dwarf_Die Die);
int ELF_GetDieLowHigh(ELF_FILE* pFile, Dwarf_Die Die, U64* pLowHigh);
// The {low, high} pair of a DW_AT_low_pc and a DW_AT_high_pc attribute
// (high as an address or as the size from low); false when low is not below high.
bool ELF_LowHighOfAttrs(ELF_FILE* pFile, const CDwarfAttr& LowAttr, const CDwarfAttr& HighAttr, U64* pLowHigh);
U32 ELF_GetDieRanges(ELF_FILE* pFile, Dwarf_Die Die, U32 Max, U64* paPairs);
// The {start, end} pairs of a DIE's range list attribute Attr (DW_AT_ranges),
// read through the DIE's own handle Dbg: the number of pairs, of which at
// most Max are written. Base answers the unit's base address (~0 for none)
// for lists before DWARF 5. With pFile libdwarf's errors are reported;
// without (a worker thread) they only set *pFailed.
U32 ELF_ReadRangeList(ELF_FILE* pFile, Dwarf_Debug Dbg, Dwarf_Die Die, const CDwarfAttr& Attr,
                      const std::function<U64()>& Base, U32 Max, U64* paPairs, bool* pFailed);
bool ELF_IsStaticDie(ELF_FILE* pFile, Dwarf_Die Die);
U32 ELF_GetVirtuality(ELF_FILE* pFile, Dwarf_Die Die);
U32 ELF_GetAccessibility(ELF_FILE* pFile, Dwarf_Die Die);
const char* ELF_GetDieFileName(ELF_FILE* pFile, Dwarf_Die Die, U16 Attribute);
U64 ELF_GetDieAttrBlock(ELF_FILE* pFile, Dwarf_Die Die, const U8** ppOut);
U64 ELF_GetBitSize(ELF_FILE* pFile, Dwarf_Die Die);
U64 ELF_GetBitOffset(ELF_FILE* pFile, Dwarf_Die Die);
// The byte offset of a member from a plain constant data member location; -1 when it
// has none (a bit-field placed by bit offset, a location expression, not a member).
I64 ELF_GetMemberOffset(ELF_FILE* pFile, Dwarf_Die Die);
// The file table of a unit as names (index as the line table numbers them).
const std::vector<std::string>* ELF_GetUnitFileNames(ELF_FILE* pFile, Dwarf_Die UnitDie);
bool ELF_IsAbsolutePath(const char* sPath);
