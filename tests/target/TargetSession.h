#pragma once
// A debug session for the step and breakpoint tests, on the emulated target
// or on QEMU through its GDB server: the program file opened in the reader
// (and in the symbol database when asked), the core support plug-in loaded,
// the program downloaded and the target reset halted.


#include <QByteArray>
#include <QMutexLocker>

#include <ostream>

#include "DeviceTestSupport.h"
#include "debuginfo/CodeRanges.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LastFileLookups.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SymbolDatabase.h"
#include "platform/probe/ProbeApi.h"
#include "support/QemuServer.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/ProbeInfo.h"
#include "target/SymbolLookup.h"

namespace DeviceTest {

struct CoreTarget {
  const char* Core;
  const char* Device;
  int TargetIF;
  bool Qemu = false;  // QEMU's GDB server on the IP host interface, else the emulated probe
};

// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const CoreTarget& t, std::ostream* pOs) {
  *pOs << "{" << t.Core << ", " << t.Device << ", " << (t.Qemu ? "QEMU" : "emulated") << "}";
}
inline void PrintTo(const CoreTarget* p, std::ostream* pOs) { PrintTo(*p, pOs); }

inline const CoreTarget kArmTarget{"cm3", "LM3S6965", VEZOVUZE_TIF_SWD};
inline const CoreTarget kRiscvTarget{"rv32", "FE310-G000", VEZOVUZE_TIF_JTAG};
inline const CoreTarget kArmQemuTarget{"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, true};
inline const CoreTarget kRiscvQemuTarget{"rv32", "FE310-G000", VEZOVUZE_TIF_JTAG, true};

// Whether one of the texts contains the part.
inline bool HasText(const std::vector<std::string>& Texts, const std::string& Part) {
  for (const auto& t : Texts) {
    if (t.find(Part) != std::string::npos) return true;
  }
  return false;
}

class CTargetSession {
public:
  CDevice* pDevice = CDevice::GetInstance();
  ELF_FILE* pFile = nullptr;
  CRecorder Rec;

  // Loads the core support plug-in, opens the program in the symbol database
  // and configures the device; false on failure.
  bool Open(const char* sProgram, const CoreTarget& t, const char* sOpt = "O0", int Dwarf = 5) {
    m_OnQemu = t.Qemu;
    std::string Error;
    if (t.Qemu && !Qemu.Start(t.Core, Error)) return false;
    pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, t.Device);
    pDevice->SetConfigParamAsync(DCP_TARGET_IF, t.TargetIF);
    pDevice->SetConfigParamAsync(DCP_HOST_IF, t.Qemu ? 2 : 1);
    pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, t.Qemu ? Qemu.Address().c_str() : "");
    if (!PumpUntil([&] { return Rec.Count("SetConfigParamDone") >= 2; })) return false;
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    U32 CoreId = 0;
    if (GetDeviceInfo(t.Device, &CoreId) != 0) return false;
    {
      QMutexLocker Hold(pDevice->GetDeviceMutex());
      m_HasCore = COREHOST_Init(static_cast<I32>(CoreId)) == 0;
      if (!m_HasCore) return false;
      CORE_InstallProgramImageProvider();
      CORE_InstallCodeAnalysisHooks();
      if (ELFWRAP_Open(TestSupport::ProgramPath(sProgram, t.Core, sOpt, Dwarf)) != 0) return false;
      // The instruction facts the steps rely on, as after loading a program.
      CORE_AnalyzeProgram();
    }
    pFile = ELF_GetLastOpenedFile();
    return pFile != nullptr;
  }

  // Connects, downloads the program in the flash bracket and resets halted.
  bool ConnectDownloadReset() {
    if (pDevice->ConnectAsync(CM_DOWNLOAD_RESET) != 0) return false;
    if (!PumpUntil([&] { return Rec.Count("ConnectDone") + Rec.Count("ConnectFailed") > 0; })) return false;
    return pDevice->IsConnected() && Download() && Reset();
  }

  bool Download() {
    constexpr U32 kPtLoad = 1;
    Rec.Clear();
    for (U32 i = 0; i < ELF_GetNumSegments(pFile); ++i) {
      const U64 Size = ELF_GetSegmentFileSize(pFile, i);
      if (ELF_GetSegmentType(pFile, i) != kPtLoad || Size == 0) continue;
      // A GDB server reaches memory only while halted: the write may halt.
      pDevice->WriteMemAsync(ELF_GetSegmentPhysAddr(pFile, i), static_cast<U32>(Size), ELF_GetSegmentData(pFile, i),
                             0, AW_ANY, MAF_PRE_SESSION | MAF_FLASH_DL | (m_OnQemu ? static_cast<U32>(MAF_HALT) : 0u), nullptr);
    }
    pDevice->EndDownloadAsync("program.elf", DL_PROGRAM_FILE);
    return PumpUntil([&] { return Rec.Count("EndDownloadDone") > 0; });
  }

  bool Reset() {
    Rec.Clear();
    pDevice->ResetAsync(RM_RESET_HALT);
    if (!PumpUntil([&] { return Rec.Count("ResetDone") > 0; })) return false;
    pDevice->SetSessionStarted();
    return PumpUntil([&] { return Rec.Count("HaltDone") > 0; });
  }

  // Runs to an address with a hidden breakpoint; true when halted there.
  bool RunTo(U64 Addr) {
    Rec.Clear();
    pDevice->RunToAsync(Addr);
    return PumpUntil([&] { return Rec.Count("HaltDone") > 0; }) && pDevice->GetPC() == Addr;
  }

  static U64 Sym(const char* sName) { return TARGET_FindSymbolAddr(sName); }

  void Close() {
    pDevice->PostSimpleJob(JT_CLEAR_ALL_BPS);
    pDevice->ClearAllWatchpointsAsync();
    if (pDevice->IsConnected()) {
      pDevice->DisconnectAsync();
      PumpUntil([&] { return !pDevice->IsConnected() && Rec.Count("DisconnectDone") > 0; });
    }
    if (m_OnQemu) {
      // Later tests of the process connect to the emulated probe again.
      pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
      pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, "");
      PumpUntil([&] { return pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; });
      m_OnQemu = false;
    }
    pDevice->CancelAllJobs();
    PumpFor(20);
    QMutexLocker Hold(pDevice->GetDeviceMutex());
    ELFWRAP_Close();
    PROGIMG_SetProvider(nullptr);
    ELFWRAP_SetCodeHooks(nullptr);
    if (m_HasCore) {
      COREHOST_Deinit();
      m_HasCore = false;
    }
    pFile = nullptr;
    Qemu.Kill();
  }

  TestSupport::CQemuServer Qemu;

private:
  bool m_HasCore = false;
  bool m_OnQemu = false;
};

}  // namespace DeviceTest
