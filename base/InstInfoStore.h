#pragma once
// Per-address store of the target core layer's 24-byte instruction
// information records, one per 2-byte step of the address space. The store
// treats a record as opaque bytes and only reads its second 32-bit field,
// the instruction length (0: no information).
//
// Two forms: flat (addresses of at most 4 bytes: 65,536 pages of 32,768
// records by address bits 31..16; a wider address is neither stored nor
// found) and paged (wider addresses: a paged array slot of pointers to record
// blocks, item = address / 2).

#include "base/Types.h"

#include <cstddef>

constexpr size_t STORE_INST_INFO_SIZE = 24;

struct STORE_INST_INFO_OPS {
  void (*pfInit)();
  void (*pfFree)();
  void (*pfClear)();
  // 0 (flat) or the record's length (paged) when stored, -1 otherwise.
  int (*pfPut)(U64 Addr, const void* pRecord);
  // The record's length (copied into pOut); -1 without output or store, -2
  // when nothing is stored at the address.
  int (*pfGet)(void* pOut, U64 Addr);
};

// Chooses the form for an address width in bytes, installs its operations
// and initialises it; the store selected before is freed first. The core
// layer calls it when a core starts.
void STORE_SelectInstInfoStore(U32 AddrWidth);
// The operations in use (all null before the first selection).
const STORE_INST_INFO_OPS& STORE_GetInstInfoStore();
// True when the form in use takes records for different addresses from
// several threads at once (the flat form); gets and clearing stay single.
bool STORE_IsPutConcurrent();
// The paged form's slot, PAGEDARR_NO_SLOT when none.
U8 STORE_GetInstInfoSlot();
