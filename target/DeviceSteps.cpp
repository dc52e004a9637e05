// Instruction and source-level steps.
#include "target/Device.h"

bool CDevice::ExecuteStepJob(DEVICE_JOB* j, I32* pResult) {
  (void)j;
  (void)pResult;
  return false;
}

void CDevice::CompleteSrcStepOnHiddenBP(U64 PC) {
  (void)PC;
  HandleHalt_Step4_Halted();
}
