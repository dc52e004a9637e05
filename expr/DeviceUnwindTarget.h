#pragma once
// The unwinder's view of the real target: the device's published state, the
// core support layer (static description, instructions, program image, the
// loaded plug-in) and the device data manager for location reads, which
// answers from the register and memory caches and reads the target for the
// rest.

#include "expr/UnwindHost.h"

class CDeviceUnwindTarget : public IUnwindTarget {
public:
  bool IsConnected() override;
  bool IsHalted() override;
  bool GetCurrentPC(U64* pValue) override;
  bool GetCurrentSP(U64* pValue) override;
  void SetStepOutHint(U64 Address) override;
  const CORE_STATIC_INFO& GetStaticInfo() override;
  bool IsInstAddress(U64 Address) override;
  U32 GetAddressSize(U64 Address) override;
  bool IsInProgramImage(U64 Address) override;
  int ReadSymData(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) override;
  void ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC& Loc, U32 NumBytes) override;
  void ReadAheadAsync(const ELF_SYM_LOC& Loc, U32 NumBytes) override;
  const CORE_PLUGIN_API* GetPluginApi() override;
};

// Makes the device the unwinder's target (at start-up); the object lives as
// long as the process.
void UNWIND_UseDeviceTarget();
