#pragma once
// A walk over the items of the program's code (instructions and data units)
// as one thread steps over them, with a text made for each item. Long walks
// make their texts on worker threads and hand them over in address order, so
// that what the caller receives is what one thread would have made.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Types.h"

// The size to step on from an item (0 ends the walk of its range there).
using CORE_ITEM_STEP_FUNC = std::function<U32(U64 Addr)>;
// Makes the text of the item at the address (empty for none). Called on
// worker threads, which read only the program's bytes.
using CORE_ITEM_TEXT_FUNC = std::function<void(U64 Addr, std::string* psText)>;
// Receives the item at the address and its text, on the calling thread.
using CORE_ITEM_USE_FUNC = std::function<void(U64 Addr, const char* sText, size_t Len)>;

// Walks each range {start, end} from its start aligned down to Align: the item
// at a, then at a + pfStep(a), while below the end. pfUse sees the items of
// the ranges in order. Worker threads take the texts when the ranges hold
// MinParallelBytes or more and NumThreads is above 1; a walk whose texts
// needed other bytes than the program's is made again on the calling thread.
// Long ranges are cut into pieces of about SegmentBytes for the workers.
void CORE_WalkItems(const std::vector<std::pair<U64, U64>>& Ranges, U32 Align, const CORE_ITEM_STEP_FUNC& pfStep,
                    const CORE_ITEM_TEXT_FUNC& pfText, const CORE_ITEM_USE_FUNC& pfUse, U32 NumThreads,
                    U64 MinParallelBytes, U64 SegmentBytes = 16 * 1024);

// The worker threads a walk uses by default: the cores, at most 8.
U32 CORE_GetWalkThreads();
