#pragma once
// The memory map: named memory segments from a memory-map file or from
// Target.AddMemorySegment, kept in one list ordered by start address (larger size first
// among equal starts), with their names in a list of their own. A plain module over
// process-wide data, GUI thread only.

#include <QString>

#include "base/Types.h"

enum REGION_TYPES : U8 { REGION_SEGMENT = 0, REGION_SECTION = 1, REGION_SYMBOL = 2, REGION_ANY = 4 };

struct MEMORY_REGION {
  U64 Start;
  U64 Size;         // never 0
  U64 DisplayAddr;
  I32 NameIndex;    // segments: index in the segment name list
  I32 MergedNameIndex;
  I32 ListPos;
  I32 Access;       // segments: 1 read-only, 2 read/write, 4 write-only, 0 not given
  U8 Kind;          // REGION_TYPES
  U8 Level;
  U8 DepthBelow;
  U8 GapMarker;
};

// Drops the regions of a kind (segments with their names); 0.
int MEMMAP_Clear(int Kind);
// Copies a region into the list of its kind (a segment keeps a copy of its name, an
// empty one when absent); -1 for a size of 0 or an unknown kind (logged).
int MEMMAP_AddRegion(const MEMORY_REGION* pRegion, const char* sName);
// Reads the MemorySegment elements (start, size, access, name) below the root of a
// memory-map file, adds each, sorts the segments, merges segments of equal start and
// size and rebuilds; the number of segments added, -1 without a path.
int MEMMAP_LoadFile(const char* sPath);
// Sorts the segments by start and renumbers every list after regions were added.
void MEMMAP_RebuildRegions();
int MEMMAP_GetRegionCount(int Kind);
// 0 with the region at an index of a kind's list, -1 past the end or for another kind.
int MEMMAP_GetRegion(int Kind, int Index, MEMORY_REGION* pOut);
// The name of a segment ("" when it has none).
QString MEMMAP_GetSegmentName(const MEMORY_REGION& Region);
