#pragma once
// The walk over every DIE of the debug information at load time, which sorts
// interesting DIEs into the per-file lists and attaches members, base
// classes and locals to their owners; source lines and macros.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

#include <vector>

int ELF_WalkUnitDies(ELF_FILE* pFile, Dwarf_Die UnitDie);

// The walk of a compile unit in two halves, for programs with many units.
// A worker thread walks the unit through a libdwarf handle of its own and
// notes, for every entry, what the entry's own bytes decide, keeping no DIE;
// the loading thread then merges the units in order, reading through the
// file's handle only the entries it may keep or must ask the DIE layer
// about (what depends on entries met before), so the tables come out
// exactly as the single walk above builds them.
struct ELF_WALK_ENTRY {
  U32 Offset;
  U32 Parent;
  U32 Func;         // offset of the enclosing function, 0 for none
  U16 Tag;
  U32 Flags;        // what the worker decided, and what it leaves to the merge
};
struct ELF_UNIT_WALK {
  std::vector<ELF_WALK_ENTRY> Entries;
  // In entry order: the name index key of each entry it enters.
  std::vector<U64> NameHashes;
  // In entry order: the own name of each global variable and function, or
  // variable that may be one (ELF_FILE::FuncNames).
  std::vector<U32> OwnNames;
  // In entry order: the facts of the functions and inlined copies that have
  // any (ELF_ReadFuncFacts), and the pairs of their range lists.
  std::vector<ELF_FUNC_FACTS> Facts;
  std::vector<U64> RangePairs;
  U32 MaxDepth = 0;
  bool Ok = false;  // walked without a libdwarf error (else the unit is walked again alone)
};
// Worker side: walks the children of Unit (a compile unit of the worker's
// own handle Dbg over pFile's image, which it only reads); AddrSize is the
// address size of the unit's header.
void ELF_PreWalkUnit(const ELF_FILE* pFile, Dwarf_Debug Dbg, Dwarf_Die Unit, U16 AddrSize, ELF_UNIT_WALK* pOut);
// The same walk read straight from the bytes of the unit whose header lies
// at HeaderOffset of .debug_info (CUnitScanner), asking libdwarf only about
// entries in forms it does not read; the same result as ELF_PreWalkUnit.
// False when the scanner does not take the unit: ELF_PreWalkUnit walks it.
bool ELF_ScanUnit(const ELF_FILE* pFile, Dwarf_Debug Dbg, Dwarf_Die Unit, U64 HeaderOffset, ELF_UNIT_WALK* pOut);
// Loading thread: merges a unit walked ahead (the same result as
// ELF_WalkUnitDies).
int ELF_MergeUnitWalk(ELF_FILE* pFile, Dwarf_Die UnitDie, ELF_UNIT_WALK& Walk);
// Empties a walk.
void ELF_FreeUnitWalk(ELF_UNIT_WALK& Walk);
int ELF_ReadUnitLines(ELF_FILE* pFile, Dwarf_Die UnitDie, U32 UnitIndex);
int ELF_ReadMacros(ELF_FILE* pFile);
// 2 for C++, 1 for C, 0 unknown.
int ELF_GetUnitLanguage(Dwarf_Die UnitDie);
int ELF_LanguageOfCode(U64 DwLang);

U32 ELF_GetNumFuncs(const ELF_FILE* pFile);
Dwarf_Die ELF_GetFuncDie(const ELF_FILE* pFile, U32 N);
Dwarf_Die ELF_GetInlineDie(const ELF_FILE* pFile, U32 N);
Dwarf_Die ELF_GetMemberDie(ELF_FILE* pFile, Dwarf_Die Die, U32 N);
Dwarf_Die ELF_GetBaseClassDie(ELF_FILE* pFile, Dwarf_Die Die, U32 N);
Dwarf_Die ELF_GetLocalDie(ELF_FILE* pFile, U64 FuncKey, U32 N);
U32 ELF_GetNumMembers(ELF_FILE* pFile, Dwarf_Die Die);
U32 ELF_GetNumBaseClasses(ELF_FILE* pFile, Dwarf_Die Die);
U32 ELF_GetNumLocals(ELF_FILE* pFile, U64 FuncKey);
