#pragma once
// Index steps 7 to 11 of the open: inline expansions, the functions list,
// the function interval tree, the functions of each source file and the
// files' code ranges; and the functions whose code holds an address.

#include <functional>
#include <vector>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"
#include "debuginfo/SymbolDatabase.h"

// The inline index: the copies of each inlined function (no line map
// needed), then the call lines at the copies' mapped addresses in two
// halves: as locations of the addresses (needs the line map's first half,
// ELFWRAP_BuildLineLocations), then the addresses as those of the call lines
// (needs the whole line map).
void ELFWRAP_BuildInlineInstances();
void ELFWRAP_MapInlineCallLocations();
void ELFWRAP_MapInlineCallAddrs();
void ELFWRAP_BuildFuncList();
void ELFWRAP_BuildFuncTree();
void ELFWRAP_BuildFileFuncs();
void ELFWRAP_BuildFileRanges();
// Functions and inlined instances whose code holds the address, in the order
// the tree visit finds them; the single handle 0 when none.
ELF_SYM_LIST ELFWRAP_FindFuncsAtAddr(U64 Address);
// Orders the intervals the tree visit found at one address as
// ELFWRAP_FindFuncsAtAddr answers them: outer functions first, then the visit order.
void ELFWRAP_OrderFuncsFound(std::vector<FUNC_INTERVAL>& Found);
U64 ELFWRAP_GetFileCodeSize(U32 FileId);

// The centered interval tree over [start, inclusive end] intervals.
std::unique_ptr<FUNC_TREE_NODE> FUNCTREE_Build(std::vector<FUNC_INTERVAL> Intervals, int DepthLimit = 16,
                                               size_t SplitThreshold = 64);
void FUNCTREE_Collect(const FUNC_TREE_NODE* pNode, U64 Address, std::vector<FUNC_INTERVAL>& Out);
// Every interval of a tree, each once (the node's own before its subtrees'); their number.
void FUNCTREE_ForEach(const FUNC_TREE_NODE* pNode, const std::function<void(const FUNC_INTERVAL&)>& Fn);
size_t FUNCTREE_Count(const FUNC_TREE_NODE* pNode);
