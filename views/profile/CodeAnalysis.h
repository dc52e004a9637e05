#pragma once
// Code analysis for the code views: the disassembly text cache kept by
// address, the decoding of address ranges into it, where a decode should
// start so that it meets instruction boundaries, and the execution-count and
// coverage queries of the code profile over the execution counters. GUI thread only.

#include <QList>
#include <QRgb>
#include <QString>

#include <string>

#include "base/AddrRanges.h"
#include "base/Types.h"

// Decodes [Start, End) instruction after instruction (Start aligned down to
// the instruction alignment) into the text cache and writes the addresses of
// the first MaxCnt items into paAddrs. -1 when Start >= End, or with a
// warning when the range is 100,000,000 bytes or more; else 0.
int ANALYSIS_DisasmRange(U64 Start, U64 End, U32 MaxCnt, U64* paAddrs);
// Decodes every {start, end} pair; the number of ranges decoded.
int ANALYSIS_DisasmRanges(const QList<QPair<U64, U64>>& Ranges);
// False, with a warning in the log, for a range [Start, End) of 100,000,000 bytes
// or more, which the decoding above refuses.
bool ANALYSIS_IsWithinDisasmLimit(U64 Start, U64 End);
// Decodes the function that holds the address: 0, or -1 without one.
int ANALYSIS_DisasmFunctionAt(U64 Addr);
// Decodes the one item at the address; its size.
U32 ANALYSIS_GetInstSize(U64 Addr);
// The cached text of the item at the address (the first tab widened so that
// the operands start one column after the longest mnemonic, the second one a
// blank); empty when not cached or for -1.
QString ANALYSIS_GetDisasmText(U64 Addr);
// The same text as Latin-1 bytes, valid until the cache is cleared.
QLatin1StringView ANALYSIS_GetDisasmTextView(U64 Addr);
// The text of the item at the address made afresh, as the cache would keep it
// (Latin-1 bytes; empty when the plug-in has none). Safe on worker threads that
// read only the program's bytes, as the core layer's walks use them.
void ANALYSIS_MakeDisasmText(U64 Addr, std::string* psOut);
bool ANALYSIS_HasDisasmText(U64 Addr);
// The nearer of the start of the address's source-line code and the start of
// its function when within 10,000 bytes below; else the address itself.
U64 ANALYSIS_FindDisasmStart(U64 Addr, bool* pFound = nullptr);
// The instruction alignment of the core (2 while no core has reported one).
U32 ANALYSIS_GetInstAlignment();
// Empties the text cache and the instruction-count caches (another program, a download
// or another core plug-in).
void ANALYSIS_ClearCaches();

// The number of addresses in [Start, End) (Start aligned down to the instruction
// alignment) where an instruction starts; 0 when End < Start, or with a warning for a
// range of 100,000,000 bytes or more. Cached by the exact range.
U64 ANALYSIS_GetInstCount(U64 Start, U64 End);
// The sum over {start, end} pairs, cached by the exact list.
U64 ANALYSIS_GetInstCountOfRanges(const QList<QPair<U64, U64>>& Ranges);
// A 32-bit identity hash of a list of {start, size} ranges.
U32 UTIL_HashAddressRanges(const QList<CAddrRange>& Ranges);

// Code profile queries (CounterQueries.h holds the rest): the execution count of an
// address (fetches minus skips), the fetch and skip sums of a range, the total fetch
// count, and the coverage colour of a range (of the instruction at Start when
// End == Start; opaque black: no colour).
U64 ANALYSIS_GetExecCount(U64 Addr);
U64 ANALYSIS_GetFetchCount(U64 Start, U64 End);
U64 ANALYSIS_GetNotExecCount(U64 Start, U64 End);
U64 ANALYSIS_GetTotalFetchCount();
QRgb ANALYSIS_GetCoverageColor(U64 Start, U64 End);
