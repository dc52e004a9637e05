#include "expr/DeviceUnwindTarget.h"

#include "debuginfo/DataLocations.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceMemAccess.h"

namespace {

// All ones (of 32 or 64 bits) is no value: what a target that is gone gives.
bool _Known(U64 v, U64* pValue) {
  if (v == ~0ull || v == 0xFFFFFFFFull) {
    return false;
  }
  *pValue = v;
  return true;
}

// Whether the data manager will answer a read of this location: it leaves
// unanswered what it cannot read at all (no pieces, computed pieces, more
// than 8 bytes) and registers while the target runs.
bool _DataManagerAnswers(const ELF_SYM_LOC& Loc, U32 NumBytes) {
  if (NumBytes == 0 || NumBytes > 8 || Loc.NumPieces == 0 || !ELF_SymLocIsDirect(Loc)) {
    return false;
  }
  CDevice* pDevice = CDevice::GetInstance();
  return ELF_SymLocIsValue(Loc) || !pDevice->IsConnected() || pDevice->IsHaltedPublished() ||
         ELF_SymLocIsInMemory(Loc);
}

}  // namespace

bool CDeviceUnwindTarget::IsConnected() { return CDevice::GetInstance()->IsConnected(); }

bool CDeviceUnwindTarget::IsHalted() { return CDevice::GetInstance()->IsHaltedPublished(); }

namespace {

// Without a target the registers are those the register cache holds (a loaded snapshot's),
// never what the target last gave.
bool _CurrentReg(U64 DeviceValue, U32 RegIndex, U64* pValue) {
  if (CDevice::GetInstance()->IsConnected()) return _Known(DeviceValue, pValue);
  U64 v = 0;
  U8 State = 0xFF;
  if (CDeviceDataManager::GetInstance()->ReadRegs(&RegIndex, &v, &State) != 0 || State != 0) return false;
  return _Known(v, pValue);
}

}  // namespace

bool CDeviceUnwindTarget::GetCurrentPC(U64* pValue) {
  return _CurrentReg(CDevice::GetInstance()->GetPC(), CORE_GetStaticInfo().PCRegIndex, pValue);
}

bool CDeviceUnwindTarget::GetCurrentSP(U64* pValue) {
  return _CurrentReg(CDevice::GetInstance()->GetSP(), CORE_GetStaticInfo().SPRegIndex, pValue);
}

void CDeviceUnwindTarget::SetStepOutHint(U64 Address) { CDevice::GetInstance()->SetRetAddrHint(Address); }

const CORE_STATIC_INFO& CDeviceUnwindTarget::GetStaticInfo() { return CORE_GetStaticInfo(); }

bool CDeviceUnwindTarget::IsInstAddress(U64 Address) {
  return IsInProgramImage(Address) && CORE_IsInstAddress(Address);
}

U32 CDeviceUnwindTarget::GetAddressSize(U64 Address) { return CORE_GetAddressSize(Address); }

bool CDeviceUnwindTarget::IsInProgramImage(U64 Address) { return CORE_GetProgramImageData(Address, 1) != nullptr; }

int CDeviceUnwindTarget::ReadSymData(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) {
  U8 ab[8] = {0};
  if (NumBytes == 0 || NumBytes > 8 ||
      CDeviceDataManager::GetInstance()->ReadSymData(&Loc, NumBytes, nullptr, ab) != 0) {
    return -1;
  }
  U64 v = 0;
  for (U32 i = 0; i < NumBytes; ++i) {
    v |= static_cast<U64>(ab[i]) << (8 * i);
  }
  *pValue = v;
  return 0;
}

void CDeviceUnwindTarget::ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC& Loc, U32 NumBytes) {
  // A target resumed while a stack was being unwound: its memory cannot be read while it runs
  // (no background access), and the frames would be those of a stack that has moved on.
  CDevice* pDevice = CDevice::GetInstance();
  if (!_DataManagerAnswers(Loc, NumBytes) || (pDevice->IsConnected() && !pDevice->IsMemoryAccessible())) {
    pListener->OnDeviceReadLocFailed(Loc, NumBytes, nullptr);
    return;
  }
  CDeviceDataManager::GetInstance()->ReadSymDataAsync(pListener, &Loc, NumBytes, DEVICE_GetDefaultMemAccessFlags(),
                                                      nullptr);
}

// The data manager drops its own requests without an answer once their data has come, so a read it is
// asked for itself only fills the memory cache: a later request of the same location finds the bytes
// read or on their way (the same read job that request would have posted). Memory only, and only while
// halted, where the cache holds what the target holds.
void CDeviceUnwindTarget::ReadAheadAsync(const ELF_SYM_LOC& Loc, U32 NumBytes) {
  CDevice* pDevice = CDevice::GetInstance();
  if (NumBytes == 0 || NumBytes > 8 || Loc.NumPieces != 1 || !ELF_SymLocIsDirect(Loc) || !ELF_SymLocIsInMemory(Loc) ||
      !pDevice->IsConnected() || !pDevice->IsHaltedPublished()) {
    return;
  }
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  pData->ReadSymDataAsync(pData, &Loc, NumBytes, DEVICE_GetDefaultMemAccessFlags(), nullptr);
}

const CORE_PLUGIN_API* CDeviceUnwindTarget::GetPluginApi() { return CORE_GetPluginApi(); }

void UNWIND_UseDeviceTarget() {
  static CDeviceUnwindTarget s_Target;
  UNWIND_SetTarget(&s_Target);
}
