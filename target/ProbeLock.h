#pragma once
// One lock around every call into the probe library from this side: the
// device thread and the synchronous readers of other threads never interleave
// inside a sequence of probe calls (halt, read, resume).

#include <mutex>

std::recursive_mutex& DEVICE_GetProbeMutex();

class CProbeLock {
public:
  CProbeLock() : m_Guard(DEVICE_GetProbeMutex()) {}

private:
  std::lock_guard<std::recursive_mutex> m_Guard;
};
