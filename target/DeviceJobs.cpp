/*
 * Looks up the fixed properties of a job type in one table and several switches, and manages the
 * four parameter buffers that a job record owns. A record starts zeroed in DEVICE_MakeJob, gets
 * its buffers through DEVICE_SetJobParam or DEVICE_AllocJobParam, and gives them up in
 * DEVICE_FreeJobBuffers. The zeroed start matters, because a buffer pointer that is not null
 * counts as taken and is refused.
 */
#include "target/DeviceJobs.h"

#include <QString>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace {

// Indexed directly by the job type, so the order must follow the JT_ values and gaps need a
// filler. A forgotten entry would shift the names behind it and leave a null pointer at the end.
const char* const kJobNames[JT_LAST + 1] = {
    "Unknown", "JT_CONNECT", "JT_DISCONNECT", "JT_RESET", "JT_HALT", "JT_CONTINUE", "JT_STEP_INST",
    "JT_STEP_INTO", "JT_STEP_OVER", "JT_STEP_OUT", "Unknown", "JT_RUN_TO", "JT_EXEC_TRILO_CMD", "JT_SET_BP",
    "JT_SET_BPS", "JT_CLEAR_BP", "JT_CLEAR_BPS", "JT_CLEAR_ALL_BPS", "JT_RESET_BPS", "JT_SET_WPS", "JT_CLEAR_WPS",
    "JT_CLEAR_ALL_WPS", "JT_SET_TPS", "JT_CLEAR_TPS", "JT_CLEAR_ALL_TPS", "JT_WRITE_VECTOR_CATCH", "JT_READ_REGS",
    "JT_WRITE_REGS", "JT_READ_SYS_REG", "JT_WRITE_SYS_REG", "JT_END_DOWNLOAD", "JT_READ_MEM", "JT_WRITE_MEM",
    "JT_WRITE_MEM_MULTIPLE", "JT_READ_BYTE", "JT_WRITE_BYTE", "JT_ENABLE_SIMPLE_TRACE", "JT_DISABLE_SIMPLE_TRACE",
    "JT_START_SIMPLE_TRACE", "JT_STOP_SIMPLE_TRACE", "JT_READ_SIMPLE_TRACE", "JT_READ_INST_STATS",
    "JT_FLUSH_STRACE_BUFFER", "JT_START_SWO_TRACE", "JT_STOP_SWO_TRACE", "JT_READ_SWO_TRACE",
    "JT_SWO_GET_COMPAT_SPEEDS", "JT_START_ZYM", "JT_STOP_ZYM", "JT_FLUSH_ZYM", "JT_READ_ZYM", "JT_WRITE_ZYM",
    "JT_START_HSS", "JT_STOP_HSS", "JT_READ_HSS", "JT_START_POWER_TRACE", "JT_STOP_POWER_TRACE",
    "JT_READ_POWER_TRACE", "JT_FLUSH_POWER_TRACE", "JT_CONFIGURE", "JT_SET_CONFIG_PARAM", "JT_GET_DEVICE_INFO",
    "JT_MEASURE_CORE_SPEED", "JT_RESET_EXEC_STATE", "JT_SET_EXEC_STATE", "Unknown", "Last",
};

// Far below the U32 limit, so Length + 1 cannot wrap to 0.
constexpr U32 kMaxParamLength = 1000000000u;

}  // namespace

const char* DEVICE_GetJobName(I32 Type) {
  if (Type < 0 || Type > JT_LAST) {
    return "Unknown";
  }
  return kJobNames[Type];
}

// Whatever the value, the result is a valid ring index: types without a case go to ring 0, values
// above JT_LAST to ring 1.
int DEVICE_GetJobQueue(I32 Type) {
  switch (Type) {
    case JT_ANY_STEP: case JT_READ_REGS: case JT_READ_SYS_REG: case JT_READ_MEM: case JT_READ_SIMPLE_TRACE:
    case JT_READ_INST_STATS: case JT_READ_SWO_TRACE: case JT_FLUSH_ZYM: case JT_READ_ZYM: case JT_WRITE_ZYM:
    case JT_READ_HSS: case JT_READ_POWER_TRACE: case JT_GET_DEVICE_INFO: case JT_ANY:
      return 1;
    case JT_NONE: case JT_MEASURE_CORE_SPEED: case JT_LAST:
      return 2;
    default:
      return Type > JT_LAST ? 1 : 0;
  }
}

int DEVICE_GetJobTimeout(I32 Type) {
  switch (Type) {
    case JT_CONNECT: case JT_END_DOWNLOAD: case JT_WRITE_MEM: case JT_WRITE_MEM_MULTIPLE:
      return 120000;
    case JT_RESET: case JT_EXEC_TRILO_CMD: case JT_CONFIGURE:
      return 60000;
    case JT_READ_REGS: case JT_WRITE_REGS: case JT_READ_MEM: case JT_START_SWO_TRACE: case JT_STOP_SWO_TRACE:
    case JT_START_ZYM: case JT_STOP_ZYM: case JT_FLUSH_ZYM: case JT_START_HSS: case JT_STOP_HSS:
    case JT_START_POWER_TRACE: case JT_STOP_POWER_TRACE:
      return 10000;
    default:
      return 5000;
  }
}

bool DEVICE_JobNeedsBuffer0(I32 Type) {
  switch (Type) {
    case JT_EXEC_TRILO_CMD: case JT_SET_BPS: case JT_CLEAR_BPS: case JT_SET_WPS: case JT_CLEAR_WPS:
    case JT_SET_TPS: case JT_CLEAR_TPS: case JT_READ_REGS: case JT_WRITE_REGS: case JT_READ_SYS_REG:
    case JT_WRITE_SYS_REG: case JT_WRITE_MEM: case JT_WRITE_MEM_MULTIPLE: case JT_READ_SIMPLE_TRACE:
    case JT_READ_INST_STATS: case JT_READ_SWO_TRACE: case JT_SWO_GET_COMPAT_SPEEDS: case JT_READ_ZYM:
    case JT_READ_HSS: case JT_CONFIGURE: case JT_GET_DEVICE_INFO:
      return true;
    default:
      return false;
  }
}

bool DEVICE_IsStepJob(I32 Type) { return Type >= JT_STEP_INST && Type <= JT_STEP_OUT; }

int DEVICE_AllocJobParam(DEVICE_JOB* pJob, int Index, U32 Length) {
  if (!pJob || pJob->Type <= JT_NONE || pJob->Type >= JT_LAST || Index < 0 || Index > 3) {
    return -1;
  }
  // A taken slot is refused rather than replaced, since overwriting the pointer would leak the
  // buffer it owns.
  if (pJob->apBuf[Index]) {
    LogWarning(QString::asprintf("Job %s has unallocated parameter.", DEVICE_GetJobName(pJob->Type)));
    return -1;
  }
  if (Length == 0 || Length > kMaxParamLength) {
    LogError(QString::asprintf("Size limit exceeded for dynamic parameter of job %s.", DEVICE_GetJobName(pJob->Type)));
    return -1;
  }
  // The extra zero byte terminates a string that is passed without its terminator: a name of 3
  // characters gets 4 bytes, and aBufSize then says 4, not 3.
  void* p = std::calloc(static_cast<size_t>(Length) + 1, 1);
  if (!p) {
    return -1;
  }
  pJob->apBuf[Index] = p;
  pJob->aBufSize[Index] = Length + 1;
  return 0;
}

int DEVICE_SetJobParam(DEVICE_JOB* pJob, int Index, U32 Length, const void* pData) {
  if (DEVICE_AllocJobParam(pJob, Index, Length) < 0) {
    return -1;
  }
  // Without pData the buffer stays zero-filled.
  if (pData) {
    std::memcpy(pJob->apBuf[Index], pData, Length);
  }
  return 0;
}

// Clearing the pointers makes a second call harmless, as free accepts null, and lets the slots be
// allocated again.
void DEVICE_FreeJobBuffers(DEVICE_JOB* pJob) {
  for (int i = 0; i < 4; ++i) {
    std::free(pJob->apBuf[i]);
    pJob->apBuf[i] = nullptr;
    pJob->aBufSize[i] = 0;
  }
}

DEVICE_JOB DEVICE_MakeJob(I32 Type) {
  DEVICE_JOB Job;
  std::memset(&Job, 0, sizeof(Job));
  Job.Type = Type;
  return Job;
}
