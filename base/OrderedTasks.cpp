/*
 * Worker threads claim task numbers in ascending order, while the calling thread waits for each
 * number in turn and consumes its result. One mutex guards the counters and done marks, and one
 * condition variable wakes both sides.
 */
#include "base/OrderedTasks.h"

#include <condition_variable>
#include <mutex>
#include <thread>

void TASKS_RunInOrder(size_t NumTasks, U32 NumThreads, size_t MaxAhead, const std::function<void(size_t)>& pfWork,
                      const std::function<void(size_t)>& pfUse) {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<char> aDone(NumTasks, 0);
  size_t NextTask = 0;
  size_t NumUsed = 0;
  auto Work = [&] {
    for (;;) {
      size_t i = 0;
      {
        std::unique_lock<std::mutex> Lock(Mutex);
        // With MaxAhead 2, tasks 0 and 1 may start at once and task 2 waits until pfUse(0) has
        // returned. MaxAhead and NumThreads must be at least 1 if there are tasks, or the waits
        // never end.
        Changed.wait(Lock, [&] { return NextTask >= NumTasks || NextTask < NumUsed + MaxAhead; });
        if (NextTask >= NumTasks) {
          break;
        }
        i = NextTask++;
      }
      // Runs without the lock, so tasks overlap.
      pfWork(i);
      {
        std::lock_guard<std::mutex> Lock(Mutex);
        aDone[i] = 1;
      }
      Changed.notify_all();
    }
  };
  std::vector<std::thread> Workers;
  for (U32 n = 0; n < NumThreads; ++n) {
    Workers.emplace_back(Work);
  }
  for (size_t i = 0; i < NumTasks; ++i) {
    {
      std::unique_lock<std::mutex> Lock(Mutex);
      Changed.wait(Lock, [&] { return aDone[i] != 0; });
    }
    pfUse(i);
    {
      std::lock_guard<std::mutex> Lock(Mutex);
      NumUsed = i + 1;
    }
    Changed.notify_all();
  }
  for (std::thread& w : Workers) {
    w.join();
  }
}

std::vector<std::pair<size_t, size_t>> TASKS_CutBySize(size_t NumItems, U64 MinBytes,
                                                       const std::function<U64(size_t)>& pfSizeOf) {
  std::vector<std::pair<size_t, size_t>> aRuns;
  for (size_t i = 0; i < NumItems;) {
    const size_t First = i;
    U64 Bytes = 0;
    // Items of size 0 never close a run: sizes 0, 0, 5 with MinBytes 0 form one run.
    while (i < NumItems && (Bytes == 0 || Bytes < MinBytes)) {
      Bytes += pfSizeOf(i);
      ++i;
    }
    aRuns.emplace_back(First, i);
  }
  return aRuns;
}
