#include "target/ItemWalk.h"

#include <algorithm>
#include <thread>

#include "base/AddrRanges.h"
#include "base/OrderedTasks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"

namespace {

// A stretch of one range that a worker walks: long ranges are cut into
// segments, runs of short ones make tasks of at least a segment's size. A segment other than the first
// of its range starts where an item likely starts; whether the walk before it
// really stops there is checked when the texts are used.
struct SEGMENT {
  U64 From;
  U64 To;
  bool IsFirst;  // of its range
};

// What a worker made of a task: the texts of its segments one after the other.
struct TASK_TEXTS {
  struct ITEM {
    U64 Addr;
    U32 Offset;
    U32 Len;
  };
  std::string Bytes;
  std::vector<ITEM> aItems;
  std::vector<size_t> aSegmentEnds;  // items up to the end of each segment
  std::vector<U64> aStops;           // the address each segment's walk stopped at
  std::vector<char> aBroken;         // a step of 0 ended the walk of the range there
  bool NeedsCaller = false;          // made again on the calling thread
};

// Walks [From, To) from From, calling OnItem for each item; the address it
// stopped at. *pBroken when a step of 0 (or past the top) ended the walk.
template <typename ON_ITEM>
U64 Walk(U64 From, U64 To, const CORE_ITEM_STEP_FUNC& pfStep, ON_ITEM&& OnItem, bool* pBroken) {
  *pBroken = false;
  U64 a = From;
  while (a < To) {
    OnItem(a);
    const U64 Next = a + pfStep(a);
    if (Next <= a) {
      *pBroken = true;
      break;
    }
    a = Next;
  }
  return a;
}

// The first address at or after Addr (within a few steps) where an item of the
// program starts; End where none starts before End, else Addr itself.
U64 LikelyItemStart(U64 Addr, U64 End, U32 Align) {
  U64 a = Addr;
  for (U32 n = 0; a < End && n < 32; a = UTIL_StepAddr(a, Align, End), ++n) {
    if (CORE_GetDataItemSize(a) != 0 || CORE_IsInstAddress(a)) {
      return a;
    }
  }
  return a < End ? Addr : End;
}

std::vector<SEGMENT> CutIntoSegments(const std::vector<std::pair<U64, U64>>& Ranges, U32 Align, U64 SegmentBytes) {
  std::vector<SEGMENT> aSegments;
  for (const auto& r : Ranges) {
    const U64 Start = r.first - r.first % Align;
    const U64 End = r.second;
    if (Start >= End) {
      continue;
    }
    U64 From = Start;
    while (End - From > 2 * SegmentBytes) {
      const U64 Cut = LikelyItemStart(From + SegmentBytes, End, Align);
      if (Cut >= End) {
        break;
      }
      aSegments.push_back({From, Cut, From == Start});
      From = Cut;
    }
    aSegments.push_back({From, End, From == Start});
  }
  return aSegments;
}

}  // namespace

U32 CORE_GetWalkThreads() { return std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u); }

void CORE_WalkItems(const std::vector<std::pair<U64, U64>>& Ranges, U32 Align, const CORE_ITEM_STEP_FUNC& pfStep,
                    const CORE_ITEM_TEXT_FUNC& pfText, const CORE_ITEM_USE_FUNC& pfUse, U32 NumThreads,
                    U64 MinParallelBytes, U64 SegmentBytes) {
  Align = std::max<U32>(Align, 1);
  SegmentBytes = std::max<U64>(SegmentBytes, Align);
  std::string sText;
  bool Broken = false;
  auto UseHere = [&](U64 a) {
    pfText(a, &sText);
    pfUse(a, sText.data(), sText.size());
  };
  U64 Bytes = 0;
  for (const auto& r : Ranges) {
    Bytes += r.second > r.first ? r.second - r.first : 0;
  }
  if (NumThreads <= 1 || Bytes < MinParallelBytes) {
    for (const auto& r : Ranges) {
      Walk(r.first - r.first % Align, r.second, pfStep, UseHere, &Broken);
    }
    return;
  }
  const std::vector<SEGMENT> aSegments = CutIntoSegments(Ranges, Align, SegmentBytes);
  const std::vector<std::pair<size_t, size_t>> aTasks =
      TASKS_CutBySize(aSegments.size(), SegmentBytes, [&](size_t s) { return aSegments[s].To - aSegments[s].From; });
  // A task's texts wait in the slot of its number modulo MaxAhead: the task
  // that used the slot before has been used by then. The slots keep their
  // memory from task to task.
  const size_t MaxAhead = 4 * static_cast<size_t>(NumThreads) + 4;
  std::vector<TASK_TEXTS> aSlots(std::min(MaxAhead, aTasks.size()));
  auto Work = [&](size_t i) {
    thread_local std::string t_Text;
    TASK_TEXTS& t = aSlots[i % MaxAhead];
    t.Bytes.clear();
    t.aItems.clear();
    t.aSegmentEnds.clear();
    t.aStops.clear();
    t.aBroken.clear();
    COREHOST_ReadProgramBytesOnly(true);
    for (size_t s = aTasks[i].first; s < aTasks[i].second; ++s) {
      bool IsBroken = false;
      const U64 Stop = Walk(aSegments[s].From, aSegments[s].To, pfStep, [&](U64 a) {
        pfText(a, &t_Text);
        t.aItems.push_back({a, static_cast<U32>(t.Bytes.size()), static_cast<U32>(t_Text.size())});
        t.Bytes += t_Text;
      }, &IsBroken);
      t.aSegmentEnds.push_back(t.aItems.size());
      t.aStops.push_back(Stop);
      t.aBroken.push_back(IsBroken ? 1 : 0);
    }
    t.NeedsCaller = COREHOST_GetNumMissedReads() != 0;
    COREHOST_ReadProgramBytesOnly(false);
  };
  U64 Expected = 0;  // where the walk of the current range goes on
  bool IsRangeBroken = false;
  auto Use = [&](size_t i) {
    const TASK_TEXTS& t = aSlots[i % MaxAhead];
    size_t Item = 0;
    for (size_t s = aTasks[i].first; s < aTasks[i].second; ++s) {
      const SEGMENT& Seg = aSegments[s];
      const size_t k = s - aTasks[i].first;
      if (Seg.IsFirst) {
        Expected = Seg.From;
        IsRangeBroken = false;
      }
      if (!IsRangeBroken) {
        if (t.NeedsCaller || Expected != Seg.From) {
          Expected = Walk(Expected, Seg.To, pfStep, UseHere, &IsRangeBroken);
        } else {
          for (size_t n = Item; n < t.aSegmentEnds[k]; ++n) {
            const TASK_TEXTS::ITEM& It = t.aItems[n];
            pfUse(It.Addr, t.Bytes.data() + It.Offset, It.Len);
          }
          Expected = t.aStops[k];
          IsRangeBroken = t.aBroken[k] != 0;
        }
      }
      Item = t.aSegmentEnds[k];
    }
  };
  TASKS_RunInOrder(aTasks.size(), NumThreads, MaxAhead, Work, Use);
}
