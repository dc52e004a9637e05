// Target memory and register access of the device on the emulated target:
// every transfer size, unaligned reads, a download through write-multiple,
// registers through the core support plug-in with the PC aligned, and the
// halt flag on a running target.
#include <ostream>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DeviceTestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/ElfReader.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/DeviceMemAccess.h"
#include "target/ProbeLock.h"
#include "target/SymbolLookup.h"

using namespace DeviceTest;

namespace {

struct TARGET_CASE {
  const char* sCore;
  const char* sDevice;
  int TargetIF;
  I32 CoreId;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const TARGET_CASE& c, std::ostream* pOs) {
  *pOs << "{" << (c.sCore ? c.sCore : "-") << ", " << (c.sDevice ? c.sDevice : "-") << ", " << c.TargetIF
       << ", " << c.CoreId << "}";
}

const TARGET_CASE s_aTargets[] = {
    {"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, static_cast<I32>(VEZOVUZE_CORE_CORTEX_M3)},
    {"rv32", "FE310-G000", VEZOVUZE_TIF_JTAG, static_cast<I32>(VEZOVUZE_CORE_RV32)},
};

// Hears register and write-multiple results too.
class CAccessRecorder : public CRecorder {
public:
  std::vector<U32> aRegIdx;
  std::vector<U64> aRegValues;
  std::vector<U8> aRegStatus;
  // The value read for a probe index (all ones when it was not read).
  U64 RegValue(U32 Idx) const {
    for (size_t i = 0; i < aRegIdx.size(); ++i) {
      if (aRegIdx[i] == Idx) return aRegValues[i];
    }
    return ~0ull;
  }
  void OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus) override {
    aRegIdx.assign(paIdx, paIdx + Cnt);
    aRegValues.assign(paValues, paValues + Cnt);
    aRegStatus.assign(paStatus, paStatus + Cnt);
    Events.push_back({"ReadRegsDone", Cnt, 0});
  }
  void OnDeviceReadRegsFailed(U32 Cnt, U32*) override { Events.push_back({"ReadRegsFailed", Cnt, 0}); }
  void OnDeviceReadSysRegDone(const char* sReg, U64 Value) override { Events.push_back({std::string("SysReg ") + sReg, Value, 0}); }
  void OnDeviceReadSysRegFailed(const char* sReg) override { Events.push_back({std::string("SysRegFailed ") + sReg, 0, 0}); }
  void OnDeviceWriteRegsDone(U32, U32*, U64*) override { Events.push_back({"WriteRegsDone", 0, 0}); }
  void OnDeviceWriteRegsFailed(U32, U32*, U64*) override { Events.push_back({"WriteRegsFailed", 0, 0}); }
  void OnDeviceWriteMemMultipleDone(U32 Cnt, U64*, U8*) override { Events.push_back({"WriteMultipleDone", Cnt, 0}); }
  void OnDeviceWriteMemMultipleFailed(U32 Cnt, U64*, U8*) override {
    Events.push_back({"WriteMultipleFailed", Cnt, 0});
  }
};

class DeviceMemAccess : public ::testing::TestWithParam<TARGET_CASE> {
protected:
  void SetUp() override {
    m_pDevice = CDevice::GetInstance();
    DEVEVT_SetDataManager(&m_Rec);  // register reads go to the data manager alone
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    const QByteArray Path = TestSupport::ProgramPath("basic", GetParam().sCore, "O0", 4).toUtf8();
    m_pFile = ELFWRAP_Open(QString::fromUtf8(Path)) == 0 ? ELF_GetLastOpenedFile() : nullptr;
    ASSERT_NE(m_pFile, nullptr);
    ASSERT_EQ(m_pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, GetParam().sDevice), 0);
    ASSERT_EQ(m_pDevice->SetConfigParamAsync(DCP_TARGET_IF, GetParam().TargetIF), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("SetConfigParamDone") == 1; }));
    ASSERT_EQ(COREHOST_Init(GetParam().CoreId), 0);
    Connect();
  }
  void TearDown() override {
    if (m_pDevice->IsConnected()) {
      m_pDevice->DisconnectAsync();
      EXPECT_TRUE(PumpUntil([&] { return !m_pDevice->IsConnected(); }));
    }
    m_pDevice->CancelAllJobs();
    PumpFor(20);
    COREHOST_Deinit();
    DEVEVT_SetDataManager(nullptr);
    ELFWRAP_Close();
  }

  // Connects, downloads the loadable segments as one write of several
  // ranges in a download bracket, and resets halted.
  void Connect() {
    ASSERT_EQ(m_pDevice->ConnectAsync(CM_DOWNLOAD_RESET), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ConnectDone") + m_Rec.Count("ConnectFailed") > 0; }));
    ASSERT_TRUE(m_pDevice->IsConnected());
    std::vector<U64> aRanges;
    std::vector<U8> aData;
    for (U32 i = 0; i < ELF_GetNumSegments(m_pFile); ++i) {
      const U64 Size = ELF_GetSegmentFileSize(m_pFile, i);
      if (ELF_GetSegmentType(m_pFile, i) == 1 && Size) {
        const U64 Start = ELF_GetSegmentPhysAddr(m_pFile, i);
        aRanges.insert(aRanges.end(), {Start, Start + Size});
        aData.insert(aData.end(), ELF_GetSegmentData(m_pFile, i), ELF_GetSegmentData(m_pFile, i) + Size);
      }
    }
    const U32 Cnt = static_cast<U32>(aRanges.size() / 2);
    ASSERT_EQ(m_pDevice->WriteMemMultipleAsync(Cnt, aRanges.data(), static_cast<U32>(aData.size()), aData.data(), 0,
                                               MAF_PRE_SESSION | MAF_FLASH_DL, nullptr),
              0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("WriteMultipleDone") + m_Rec.Count("WriteMultipleFailed") > 0; }));
    ASSERT_EQ(m_Rec.Count("WriteMultipleDone"), 1);
    ASSERT_EQ(m_pDevice->ResetAsync(RM_RESET_HALT), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ResetDone") > 0; }));
    m_pDevice->SetSessionStarted();
    m_Rec.Clear();
  }

  bool Write(U64 Addr, const std::vector<U8>& aBytes, U32 Flags = 0) {
    const int Before = m_Rec.Count("WriteMemDone") + m_Rec.Count("WriteMemFailed");
    if (m_pDevice->WriteMemAsync(Addr, static_cast<U32>(aBytes.size()), aBytes.data(), 0, AW_ANY, Flags, nullptr) != 0 ||
        !PumpUntil([&] { return m_Rec.Count("WriteMemDone") + m_Rec.Count("WriteMemFailed") > Before; })) {
      return false;
    }
    return m_Rec.Events.back().What == "WriteMemDone";
  }
  std::vector<U8> Read(U64 Addr, U32 NumBytes, int* pResult = nullptr, U32 Flags = 0) {
    std::vector<U8> aData(NumBytes, 0xEE);
    std::vector<U8> aStatus(NumBytes, 0xEE);
    const int r = DEVICE_ReadMem(m_pDevice, Addr, nullptr, NumBytes, 0, AW_ANY, Flags, aData.data(), aStatus.data());
    if (pResult) {
      *pResult = r;
    }
    for (U32 i = 0; i < NumBytes; ++i) {
      EXPECT_EQ(aStatus[i], i < static_cast<U32>(std::max(r, 0)) ? 0 : 1) << i;
    }
    return aData;
  }
  // Scratch RAM a little above the program's counter (the target does not run meanwhile).
  U64 RamAddr() const {
    const U64 Counter = TARGET_FindSymbolAddr("g_counter");
    return Counter == ~0ull ? Counter : (Counter & ~0xFull) + 0x400;
  }

  CDevice* m_pDevice = nullptr;
  ELF_FILE* m_pFile = nullptr;
  CAccessRecorder m_Rec;
};

TEST_P(DeviceMemAccess, EverySizeAlignedAndUnaligned) {
  const U64 Base = RamAddr();
  ASSERT_NE(Base, ~0ull);
  // Sized transfers (1, 2, 4, 8 aligned), block transfers (3, 5, 16, unaligned 2 and 4).
  struct CASE {
    U32 Offset;
    U32 Size;
  };
  const CASE aCases[] = {{0, 1}, {2, 2}, {4, 4}, {8, 8}, {1, 3}, {3, 5}, {0, 16}, {1, 2}, {3, 4}, {5, 8}};
  U8 Seed = 0x10;
  for (const CASE& c : aCases) {
    std::vector<U8> aBytes(c.Size);
    for (U8& b : aBytes) {
      b = Seed++;
    }
    ASSERT_TRUE(Write(Base + c.Offset, aBytes)) << c.Offset << "+" << c.Size;
    int r = 0;
    EXPECT_EQ(Read(Base + c.Offset, c.Size, &r), aBytes) << c.Offset << "+" << c.Size;
    EXPECT_EQ(r, static_cast<int>(c.Size));
  }
  // A word read sees the bytes in the target's (little-endian) order.
  ASSERT_TRUE(Write(Base, {0x44, 0x33, 0x22, 0x11}));
  U32 Word = 0;
  const std::vector<U8> aWord = Read(Base, 4);
  memcpy(&Word, aWord.data(), 4);
  EXPECT_EQ(Word, 0x11223344u);

  // Refusals: 0 bytes, a range past the top of the 32-bit space, unmapped memory.
  int r = 0;
  U8 b = 0;
  EXPECT_EQ(DEVICE_ReadMem(m_pDevice, Base, nullptr, 0, 0, AW_ANY, 0, &b, nullptr), -1);
  Read(0xFFFFFFFEull, 4, &r);
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(Write(0xFFFFFFFEull, {1, 2, 3, 4}));
}

// A read that runs off the end of RAM gives the bytes that exist, with the
// status of the rest set; the chunks (and with MAF_ITEM_RETRY the single
// items) tried over the rest add nothing.
TEST_P(DeviceMemAccess, PartialReadsByChunksAndItems) {
  const bool IsArm = GetParam().TargetIF == VEZOVUZE_TIF_SWD;
  const U64 RamEnd = IsArm ? 0x20010000ull : 0x80004000ull;
  struct CASE {
    U32 ChunkSize;
    U32 Flags;
    int Expected;
  };
  const CASE aCases[] = {{0, 0, 8}, {4, 0, 8}, {16, 0, 8}, {16, MAF_ITEM_RETRY, 8}, {3, 0, 8}, {3, MAF_ITEM_RETRY, 8}};
  for (const CASE& c : aCases) {
    std::vector<U8> aData(16, 0xEE);
    std::vector<U8> aStatus(16, 0xEE);
    const int r = DEVICE_ReadMem(m_pDevice, RamEnd - 8, nullptr, 16, c.ChunkSize, AW_ANY, c.Flags, aData.data(),
                                 aStatus.data());
    EXPECT_EQ(r, c.Expected) << c.ChunkSize << " " << c.Flags;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(aStatus[i], i < c.Expected ? 0 : 1) << c.ChunkSize << " " << c.Flags << " byte " << i;
    }
  }
}

TEST_P(DeviceMemAccess, RegistersThroughThePluginWithThePCAligned) {
  const I32 PCIdx = CORE_GetPCTriloIndex();
  ASSERT_GE(PCIdx, 0);
  const U32 NumRegs = CORE_GetNumRegs();
  ASSERT_EQ(m_pDevice->ReadRegsAsync(NumRegs), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ReadRegsDone") + m_Rec.Count("ReadRegsFailed") > 0; }));
  ASSERT_EQ(m_Rec.Count("ReadRegsDone"), 1);
  const U32 Idx = static_cast<U32>(PCIdx);
  const U64 PC = m_Rec.RegValue(Idx);
  EXPECT_EQ(PC, TARGET_FindSymbolAddr(CORE_GetCoreInfo().CoreId == static_cast<I32>(VEZOVUZE_CORE_RV32) ? "_start"
                                                                                                   : "Reset_Handler"));
  EXPECT_EQ(std::count(m_Rec.aRegStatus.begin(), m_Rec.aRegStatus.end(), 0), static_cast<long>(m_Rec.aRegStatus.size()));

  // An odd PC is written as given (or aligned by the core) and read back aligned.
  const U64 Odd = PC + 1;
  ASSERT_EQ(m_pDevice->WriteRegsAsync(&Idx, &Odd), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("WriteRegsDone") + m_Rec.Count("WriteRegsFailed") > 0; }));
  EXPECT_EQ(m_Rec.Count("WriteRegsDone"), 1);
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->ReadRegsAsync(NumRegs), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ReadRegsDone") > 0; }));
  EXPECT_EQ(m_Rec.RegValue(Idx), PC);

  // A general register written and read back.
  const U32 R1 = static_cast<U32>(CORE_GetTriloRegIndex(1));
  const U64 Value = 0x12345678;
  ASSERT_EQ(m_pDevice->WriteRegsAsync(&R1, &Value), 0);
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->ReadRegsAsync(NumRegs), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ReadRegsDone") > 0; }));
  EXPECT_EQ(m_Rec.RegValue(R1), Value);
  EXPECT_EQ(m_pDevice->ReadRegsAsync(0), -1);

  // System registers by name: a known one is read, an unknown one fails.
  const bool IsArm = GetParam().TargetIF == VEZOVUZE_TIF_SWD;
  const std::string Name = IsArm ? "CONTROL" : "misa";
  ASSERT_EQ(m_pDevice->ReadSysRegAsync(Name.c_str()), 0);
  ASSERT_EQ(m_pDevice->ReadSysRegAsync("NoSuchRegister"), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("SysRegFailed NoSuchRegister") > 0; }));
  ASSERT_EQ(m_Rec.Count("SysReg " + Name), 1);
  if (!IsArm) {
    EXPECT_NE(m_Rec.Last("SysReg " + Name)->a & (1u << 12), 0u);  // the M extension
  }
}

TEST_P(DeviceMemAccess, HaltFlagOnARunningTarget) {
  const U64 Counter = TARGET_FindSymbolAddr("g_counter");
  ASSERT_NE(Counter, ~0ull);
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ResumeDone") > 0; }));
  // Without background memory access a running target refuses plain reads...
  const U8 Cap = m_pDevice->GetCapability(DEVICE_CAP_BMA);
  m_pDevice->SetCapability(DEVICE_CAP_BMA, 0);
  int r = -1;
  Read(Counter, 4, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(DEVICE_GetDefaultMemAccessFlags(), 0x1Bu);
  // ...but one with the halt flag halts, reads and lets it run again.
  Read(Counter, 4, &r, MAF_HALT);
  EXPECT_EQ(r, 4);
  {
    CProbeLock Probe;
    EXPECT_EQ(VEZOVUZE_IsHalted(), 0);
  }
  m_pDevice->SetCapability(DEVICE_CAP_BMA, Cap);
  EXPECT_FALSE(m_pDevice->IsHaltedPublished());
  m_pDevice->HaltAsync();
  PumpUntil([&] { return m_Rec.Count("HaltDone") > 0; });
}

INSTANTIATE_TEST_SUITE_P(Cores, DeviceMemAccess, ::testing::ValuesIn(s_aTargets),
                         [](const ::testing::TestParamInfo<TARGET_CASE>& i) { return std::string(i.param.sCore); });

}  // namespace
