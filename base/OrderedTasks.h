#pragma once
// Work cut into tasks that worker threads do in any order while the calling
// thread uses their results in task order, as one thread would have made them.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "base/Types.h"

// Runs pfWork(i) for every task on NumThreads worker threads and pfUse(i) on the
// calling thread for task 0, 1, 2 ... each as soon as its work is done. The
// workers start a task only while it is fewer than MaxAhead tasks past the last
// one used, which bounds the results waiting. What pfWork writes for task i is
// seen by pfUse(i).
void TASKS_RunInOrder(size_t NumTasks, U32 NumThreads, size_t MaxAhead, const std::function<void(size_t)>& pfWork,
                      const std::function<void(size_t)>& pfUse);

// Cuts NumItems items into runs [First, End) that hold at least MinBytes each
// by pfSizeOf (the last run may hold less; every run holds items of some size
// as long as there are any).
std::vector<std::pair<size_t, size_t>> TASKS_CutBySize(size_t NumItems, U64 MinBytes,
                                                       const std::function<U64(size_t)>& pfSizeOf);
