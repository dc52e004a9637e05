#pragma once
// The tables of the job types (name, ring, wait time-out, required buffer)
// and the owned parameter buffers of a job record.

#include "target/DeviceTypes.h"

constexpr int DEVICE_NUM_JOB_RINGS = 3;
constexpr U32 DEVICE_JOB_RING_SIZE = 10000;

// The printable name of a job type; "Unknown" outside the table, "Last" for 66.
const char* DEVICE_GetJobName(I32 Type);
// The ring (0 to 2) that holds jobs of a type.
int DEVICE_GetJobQueue(I32 Type);
// Default wait time-out of a job type in milliseconds.
int DEVICE_GetJobTimeout(I32 Type);
// True for the types that never run without buffer 0.
bool DEVICE_JobNeedsBuffer0(I32 Type);
// True for JT_STEP_INST to JT_STEP_OUT.
bool DEVICE_IsStepJob(I32 Type);

// Allocates buffer Index (0 to 3) zero-filled with Length + 1 bytes; 0 or -1.
int DEVICE_AllocJobParam(DEVICE_JOB* pJob, int Index, U32 Length);
// The same, and copies Length bytes of pData when given.
int DEVICE_SetJobParam(DEVICE_JOB* pJob, int Index, U32 Length, const void* pData);
// Frees the four buffers of a record and clears their sizes.
void DEVICE_FreeJobBuffers(DEVICE_JOB* pJob);
// The pending flag, read and cleared as one word across threads.
bool DEVICE_IsJobPending(const DEVICE_JOB* pJob);
void DEVICE_ClearJobPending(DEVICE_JOB* pJob);
// A zeroed record of a type.
DEVICE_JOB DEVICE_MakeJob(I32 Type);
