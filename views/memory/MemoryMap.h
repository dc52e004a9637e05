#pragma once
// The memory map: the address regions that the memory-usage window draws.
// Named memory segments come from memory-map files, Target.AddMemorySegment
// and the memory-map editor; sections and symbols come from the open program
// file. One list per kind of region, kept in order of start address (larger
// size first among equal starts); derived from the lists: each region's
// nesting level within its kind, a display axis without the gaps between
// top-level regions, each region's list position and the overall bounds.
// A plain module over process-wide data, GUI thread only.

#include <QString>

#include "base/Log.h"
#include "base/Types.h"

class QPainter;
class QRect;
struct ELF_FILE;
struct MXML_NODE;

enum REGION_TYPES : U8 { REGION_SEGMENT = 0, REGION_SECTION = 1, REGION_SYMBOL = 2, REGION_ANY = 4 };

// Orders of a region list: by start, by end, by display address; ties put
// the larger region first.
enum REGION_ORDERS { REGION_ORDER_START = 0, REGION_ORDER_END = 1, REGION_ORDER_DISPLAY = 2 };

struct MEMORY_REGION {
  U64 Start;
  U64 Size;         // never 0
  U64 DisplayAddr;  // start less the gaps cut out before it
  I32 NameIndex;    // segments: index in the segment name list; sections, symbols: their number
  I32 MergedNameIndex;  // name index of a duplicate merged into this region; 0 when none
  I32 ListPos;
  I32 Access;       // segments: 1 read-only, 2 read/write, 4 write-only, 0 not given
  U8 Kind;          // REGION_TYPES
  U8 Level;         // nesting level within its kind, 0 = top
  U8 DepthBelow;    // levels of its kind nested inside it
  U8 GapMarker;     // 1: a gap was cut out of the display axis just before it
};

struct MEMMAP_SUMMARY {
  U64 LowestStart;        // all ones when there are no regions
  U64 HighestStart;
  U64 HighestDisplayEnd;  // display address plus size
  I32 NumRegions;
};

// Drops everything, then empty lists and the log as the error sink; 0.
int MEMMAP_Reset();
// Drops every region and name, forgets the program file and the error sink.
void MEMMAP_Free();
// Drops the regions of a kind (segments with their names); derived values
// stay stale until the next recomputation. 0.
int MEMMAP_Clear(int Kind);
// Adds the segments of a memory-map file, then sorts, merges duplicates and
// recomputes; the number of segments added, -1 without a path.
int MEMMAP_LoadFile(const char* sPath);
// One segment element into a region and its name; -1 when an attribute is missing.
int MEMMAP_ParseSegment(const MXML_NODE* pNode, MEMORY_REGION* pRegion, QString* psName);
// "ReadOnly" 1, "WriteOnly" 4, "Read/Write" 2 (any case), other texts 0; -1 without arguments.
int MEMMAP_ParseAccess(const char* sText, I32* pCode);
// Copies a region into the list of its kind; a segment keeps a copy of its
// name. -1 for a size of 0 or an unknown kind (reported).
int MEMMAP_AddRegion(const MEMORY_REGION* pRegion, const char* sName);
// Sections and symbols of a program file (the lists of both kinds are
// expected empty), then recomputes everything derived. 0.
int MEMMAP_BuildFromProgram(ELF_FILE* pFile);
int MEMMAP_AddElfSections();
int MEMMAP_AddElfSymbols();
// Neighbours of equal start and size in a list sorted by start collapse into the last of them.
void MEMMAP_RemoveDuplicates(int Kind);
void MEMMAP_ComputeLevels();
void MEMMAP_CompressGaps();
void MEMMAP_RenumberRegions();
void MEMMAP_UpdateSummary();
// After segments were added one by one: sorts them and recomputes (no merging).
void MEMMAP_RebuildRegions();

int MEMMAP_GetRegionCount(int Kind);
// The region at an index of a kind's list (kind 4: symbols, then sections,
// then segments); -1 for another kind or an index past the end.
int MEMMAP_GetRegion(int Kind, int Index, MEMORY_REGION* pOut);
// The same region as a value; an empty record where MEMMAP_GetRegion fails.
MEMORY_REGION MEMMAP_RegionAt(int Kind, int Index);
// The index of the last region whose key (start, end or display address) is
// not above Key, 0 when Key is below all; -1 for an empty list or an unknown
// kind or order. Kind 4 asks symbols, sections, then segments.
int MEMMAP_FindRegion(int Kind, int Order, U64 Key);
// Regions of a level near the region at Index: itself, the deeper ones inside
// it, or the shallower ones before it. The first Max go to paIndexes; the number found.
int MEMMAP_FindRegionsAtLevel(int Kind, int Index, int Level, int Max, int* paIndexes);
// A region's name; -1 when a section or symbol has none or the kind is another.
int MEMMAP_GetRegionName(const MEMORY_REGION& Region, QString* psName);
// The name of a section of the program file, while that file is still open.
const char* MEMMAP_GetSectionName(int Section);
// The name of a segment ("" when it has none).
QString MEMMAP_GetSegmentName(const MEMORY_REGION& Region);
const MEMMAP_SUMMARY& MEMMAP_GetSummary();
int MEMMAP_GetDeepestLevel(int Kind);

// A region rectangle of the memory-usage window: gray at alpha 80, outlined in
// the selection colour when asked. Nothing for an empty rectangle.
void GUI_DrawTranslucentRect(QPainter* pPainter, const QRect& Rect, bool IsOutlined);
