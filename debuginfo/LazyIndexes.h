#pragma once
// The symbol database's internal operations under the queries: indexes
// built on first use (by name, declaration line and address, macros, scope
// texts), the code range of a symbol, the order of mixed symbol lists, and
// the texts of scopes, names, function locations and registers.
//
// Name indexes are keyed by the name itself: a lookup answers only symbols
// of exactly that name.

#include <QString>

#include <string>
#include <unordered_map>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"
#include "debuginfo/SymbolDatabase.h"

using NAME_INDEX = CNameIndex;

void ELFWRAP_IndexByName(const ELF_SYM_LIST& List, NAME_INDEX& Table);
// The same on a thread of its own; the first lookup in Table waits for it.
// ReadNamesHere: the symbols' names that need the file's one reader handle
// are read on the calling thread, the others on the thread (ELF symbols and
// the names the load noted); else the thread reads them all, which only ELF
// symbols allow. Call with the symbol lock. With pOrder, the thread also puts the order of
// the names of the list's places [OrderFirst, OrderFirst + OrderCount) there
// (CNameIndex::OrderNames); it is read once the index is.
void ELFWRAP_IndexByNameAhead(const ELF_SYM_LIST& List, NAME_INDEX& Table, bool ReadNamesHere,
                              NAME_ORDER* pOrder = nullptr, size_t OrderFirst = 0, size_t OrderCount = 0);
// Waits for every index being built ahead (before their tables are cleared).
void ELFWRAP_AwaitNameIndexes();
void ELFWRAP_IndexByDeclLoc(const ELF_SYM_LIST& List);
void ELFWRAP_IndexByAddr(const ELF_SYM_LIST& List, std::unordered_map<U64, ELF_SYM_HANDLE>& Table);

// The functions of ELFWRAP_GetFuncs in the order of their names (NAME_ORDER), as the open
// worked it out beside the index by name; null where it did not (a single loading thread,
// names of other than ASCII characters).
const NAME_ORDER* ELFWRAP_GetFuncNameOrder();
// The name of the function at Place of ELFWRAP_GetFuncs (NAME_ORDER::NameTexts) as the index
// by name holds it (a function without a name: empty). Call only with NameTexts filled.
QString ELFWRAP_GetFuncNameInOrder(const NAME_ORDER& Order, size_t Place);
ELF_SYM_LIST ELFWRAP_FindSymsByNameHash(const QString& sName);
ELF_SYM_LIST ELFWRAP_FindSymsByDeclLoc(const CSrcLoc& Loc);
ELF_SYM_LIST ELFWRAP_FindSymsAtAddr(U64 Address);
ELF_SYM_LIST ELFWRAP_FindTypesByName(const QString& sName);
// The enumerators of that name, in the order of the type list and of each type's members.
ELF_SYM_LIST ELFWRAP_FindEnumeratorsByName(const QString& sName);
ELF_SYM_LIST ELFWRAP_FindElfSymsByName(const QString& sName);
ELF_SYM_LIST ELFWRAP_FindElfSymsAtAddr(U64 Address);
ELF_SYM_LIST ELFWRAP_FindLocalsByName(const QString& sName);
ELF_SYM_HANDLE ELFWRAP_FindLocalAtAddr(U64 Address);
ELF_SYM_HANDLE ELFWRAP_GetThisSymbol(ELF_SYM_HANDLE Function);
ELF_SYM_HANDLE ELFWRAP_FindEnclosingSym(ELF_SYM_HANDLE Handle, U32 NumTags, const U32* paTags,
                                        std::unordered_map<ELF_SYM_HANDLE, ELF_SYM_HANDLE>& Cache);
ELF_SYM_LIST ELFWRAP_GetSymsDeclaredNear(const CSrcLoc& Loc);
void ELFWRAP_LoadMacros();

CAddrRange ELFWRAP_GetSymRange(ELF_SYM_HANDLE Handle);
// The same for an ELF symbol and for a function whose own range was kept
// at load, read without libdwarf (and so not worth caching); false for
// other symbols.
bool ELFWRAP_GetKeptSymRange(ELF_SYM_HANDLE Handle, CAddrRange* pOut);
// Every piece of a symbol's code, relocated, in the reader's order (the
// function tree and the inline step cover all pieces of inlined code).
QAddrRanges ELFWRAP_GetSymCodePieces(ELF_SYM_HANDLE Handle);
void ELFWRAP_SortSymsByKind(ELF_SYM_LIST& List);
QString ELFWRAP_BuildScopeText(ELF_SYM_HANDLE Handle);
QString ELFWRAP_GetScopeText(ELF_SYM_HANDLE Handle);
bool ELFWRAP_QualifyName(QString& sName, ELF_SYM_HANDLE Handle, int Mode);
QString ELFWRAP_GetSymNameText(ELF_SYM_HANDLE Handle);

enum ELFWRAP_DIE_LOC_KINDS { DIE_LOC_DECLARATION = 0, DIE_LOC_CALL_SITE = 1 };
CSrcLoc ELFWRAP_GetDieSrcLoc(ELF_SYM_HANDLE Handle, int Kind);
CSrcLoc ELFWRAP_DeriveInlineCallSrcLoc(ELF_SYM_HANDLE Handle);
CSrcLoc ELFWRAP_ComputeFuncSrcLoc(ELF_SYM_HANDLE Handle);
// "same as caller", "<undefined>", the register's name or "R<number>".
const char* ELFWRAP_GetRegNameText(U32 DwarfReg, U64 Context);
