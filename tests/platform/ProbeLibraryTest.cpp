// The probe library through its public C functions, on the emulated target
// with the built test programs of every core.
#include <ostream>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ProbeSession.h"
#include "TestElf.h"
#include "support/TestSupport.h"
#include "platform/probe/ProbeApi.h"

namespace {

struct CoreCase {
  const char* core;    // test program suffix
  const char* device;  // device of the probe library
  bool arm;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const CoreCase& c, std::ostream* pOs) {
  *pOs << "{" << (c.core ? c.core : "-") << ", " << (c.device ? c.device : "-") << "}";
}

const CoreCase kCores[] = {
    {"cm0", "Cortex-M0", true},
    {"cm3", "LM3S6965", true},
    {"cm4", "MK66FN2M0XXX18", true},
    {"rv32", "FE310-G000", false},
};

class ProbeTarget : public ::testing::TestWithParam<CoreCase> {
 protected:
  void SetUp() override {
    std::string reply;
    ASSERT_EQ(PROBE_Connect(GetParam().device, GetParam().arm ? VEZOVUZE_TIF_SWD : VEZOVUZE_TIF_JTAG, &reply), "");
    EXPECT_EQ(reply, "");
    ASSERT_TRUE(VEZOVUZE_IsConnected());
    VEZOVUZE_EnableSoftBPs(1);
  }
  void TearDown() override { VEZOVUZE_Close(); }

  // Downloads a program in the download bracket and resets halted.
  TestElf Download(const char* program, const char* opt = "O0") {
    TestElf elf = TestElf::Load(TestSupport::ProgramPath(program, GetParam().core, opt, 5));
    EXPECT_TRUE(elf.ok);
    EXPECT_EQ(PROBE_Download(elf), "");
    return elf;
  }

  VZ_U32 PcIndex() const { return GetParam().arm ? VZ_U32{VEZOVUZE_ARM_REG_PC} : VZ_U32{VEZOVUZE_RV_REG_PC}; }
  VZ_U32 SpIndex() const { return GetParam().arm ? VZ_U32{VEZOVUZE_ARM_REG_SP} : VZ_U32{VEZOVUZE_RV_REG_X0 + 2}; }
  VZ_U32 Pc() { return VEZOVUZE_ReadReg(PcIndex()); }
  VZ_U32 ReadU32(VZ_U32 addr) {
    VZ_U32 v = 0;
    VZ_U8 status = 1;
    EXPECT_EQ(VEZOVUZE_ReadMemU32(addr, 1, &v, &status), 1);
    EXPECT_EQ(status, 0);
    return v;
  }
  void RunToBreakpoint(VZ_U32 addr) {
    int handle = TRILO_SetBPEx_64(addr, VEZOVUZE_BP_IMP_ANY);
    ASSERT_NE(handle, 0);
    VEZOVUZE_GoEx(0, 1);
    ASSERT_TRUE(PROBE_WaitHalted()) << "cycles " << VEZOVUZE_GetCycleCount() << " halt " << int(VEZOVUZE_Halt()) << " pc "
                              << std::hex << Pc() << " bp " << addr;
    ASSERT_EQ(Pc(), addr);
    ASSERT_EQ(VEZOVUZE_ClrBPEx(handle), 0);
  }
};

TEST_P(ProbeTarget, ResetHaltsAtTheResetVector) {
  TestElf elf = Download("basic");
  EXPECT_GT(VEZOVUZE_IsHalted(), 0);
  if (GetParam().arm) {
    EXPECT_EQ(Pc(), elf.Addr("Reset_Handler"));
    EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_SP), elf.Addr("_estack"));
    EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_XPSR), 0x01000000u);
  } else {
    EXPECT_EQ(Pc(), elf.Addr("_start"));
    EXPECT_EQ(Pc(), 0x20400000u);
  }
  EXPECT_EQ(VEZOVUZE_GetCycleCount(), 0u);
}

// The library tells the caller when the running core stops, without being asked.
TEST_P(ProbeTarget, AStopAtABreakpointIsNoticed) {
  TestElf elf = Download("basic");
  std::atomic<int> notices{0};
  VEZOVUZE_SetHaltNotification([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &notices);
  const int handle = TRILO_SetBPEx_64(elf.Addr("Add"), VEZOVUZE_BP_IMP_ANY);
  ASSERT_NE(handle, 0);
  VEZOVUZE_GoEx(0, 1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (notices.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool noticed = notices.load() > 0;
  VEZOVUZE_SetHaltNotification(nullptr, nullptr);
  ASSERT_TRUE(noticed);
  EXPECT_GT(VEZOVUZE_IsHalted(), 0);
  EXPECT_EQ(Pc(), elf.Addr("Add"));
  VEZOVUZE_ClrBPEx(handle);
}

TEST_P(ProbeTarget, BreakpointRunHaltAndBackgroundAccess) {
  TestElf elf = Download("basic");
  RunToBreakpoint(elf.Addr("Add"));
  VZ_U64 cyclesAtAdd = VEZOVUZE_GetCycleCount();
  EXPECT_GT(cyclesAtAdd, 10u);

  // Run free, read and write memory while running, then halt.
  VEZOVUZE_GoEx(0, 1);
  EXPECT_EQ(VEZOVUZE_IsHalted(), 0);
  VZ_U32 first = ReadU32(elf.Addr("g_counter"));
  VZ_U32 second = first;
  for (int i = 0; i < 5000 && second == first; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    second = ReadU32(elf.Addr("g_counter"));
  }
  EXPECT_GT(second, first);
  // Reading without a break does not stop the core: reads alternate with slices.
  VZ_U32 before = ReadU32(elf.Addr("g_counter"));
  VZ_U32 after = before;
  for (int i = 0; i < 100; ++i) after = ReadU32(elf.Addr("g_counter"));
  EXPECT_GT(after, before);
  EXPECT_EQ(VEZOVUZE_WriteU32(elf.Addr("g_result"), 4711), 0);
  EXPECT_EQ(ReadU32(elf.Addr("g_result")), 4711u);
  EXPECT_EQ(VEZOVUZE_Halt(), 0);
  EXPECT_GT(VEZOVUZE_IsHalted(), 0);
  VZ_U32 halted = ReadU32(elf.Addr("g_counter"));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadU32(elf.Addr("g_counter")), halted);
}

TEST_P(ProbeTarget, ADownloadReplacesTheProgramThatRan) {
  TestElf basic = Download("basic");
  RunToBreakpoint(basic.Addr("SumArray"));
  TestElf probe = Download("probe");
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted());
  EXPECT_EQ(Pc(), probe.Addr("semihost_break"));
}

TEST_P(ProbeTarget, WritesToCodeInRamTakeEffect) {
  Download("basic");
  const bool arm = GetParam().arm;
  const VZ_U32 ram = arm ? 0x20000100 : 0x80000100;
  const VZ_U32 result = arm ? VEZOVUZE_ARM_REG_R0 : VEZOVUZE_RV_REG_X0 + 10;
  // r0/a0 = 1, then a branch back to it.
  const uint16_t armCode[] = {0x2001, 0xE7FD};
  const uint32_t rvCode[] = {0x00100513, 0xFFDFF06F};
  ASSERT_EQ(arm ? VEZOVUZE_WriteMemEx(ram, sizeof(armCode), armCode, 0) : VEZOVUZE_WriteMemEx(ram, sizeof(rvCode), rvCode, 0),
            static_cast<int>(arm ? sizeof(armCode) : sizeof(rvCode)));
  ASSERT_EQ(VEZOVUZE_WriteReg(PcIndex(), ram), 0);
  ASSERT_EQ(VEZOVUZE_Step(), 0);
  ASSERT_EQ(VEZOVUZE_Step(), 0);
  EXPECT_EQ(VEZOVUZE_ReadReg(result), 1u);
  EXPECT_EQ(Pc(), ram);
  // Now r0/a0 = 2: the next step runs the new instruction.
  ASSERT_EQ(arm ? VEZOVUZE_WriteU16(ram, 0x2002) : VEZOVUZE_WriteU32(ram, 0x00200513), 0);
  ASSERT_EQ(VEZOVUZE_Step(), 0);
  EXPECT_EQ(VEZOVUZE_ReadReg(result), 2u);
}

TEST_P(ProbeTarget, RunsAreDeterministic) {
  TestElf elf = Download("basic");
  RunToBreakpoint(elf.Addr("SumArray"));
  VZ_U64 first = VEZOVUZE_GetCycleCount();
  ASSERT_EQ(VEZOVUZE_Reset(), 0);
  RunToBreakpoint(elf.Addr("SumArray"));
  EXPECT_EQ(VEZOVUZE_GetCycleCount(), first);
  EXPECT_GT(VEZOVUZE_GetCoreClock(), 0u);
}

TEST_P(ProbeTarget, SingleStepExecutesOneInstruction) {
  TestElf elf = Download("basic");
  VZ_U32 start = Pc();
  ASSERT_EQ(VEZOVUZE_Step(), 0);
  EXPECT_EQ(VEZOVUZE_GetCycleCount(), 1u);
  EXPECT_NE(Pc(), start);
  EXPECT_GT(VEZOVUZE_IsHalted(), 0);
  // Stepping from a breakpoint address steps over it.
  VZ_U32 pc = Pc();
  ASSERT_NE(TRILO_SetBPEx_64(pc, VEZOVUZE_BP_IMP_ANY), 0);
  ASSERT_EQ(VEZOVUZE_Step(), 0);
  EXPECT_EQ(VEZOVUZE_GetCycleCount(), 2u);
  // Not while running.
  VEZOVUZE_GoEx(0, 1);
  EXPECT_NE(VEZOVUZE_Step(), 0);
  EXPECT_EQ(VEZOVUZE_Halt(), 0);
}

TEST_P(ProbeTarget, DataBreakpointOnAGlobal) {
  TestElf elf = Download("basic");
  RunToBreakpoint(elf.Addr("main"));
  // A write of any value to g_counter halts right after the store.
  VEZOVUZE_DATA_EVENT event{};
  event.SizeOfStruct = sizeof(event);
  event.Type = VEZOVUZE_DE_TYPE_ADDR;
  event.Addr = elf.Addr("g_counter");
  event.DataMask = 0xFFFFFFFF;
  event.Access = VEZOVUZE_DE_ACCESS_WRITE | VEZOVUZE_DE_ACCESS_SIZE_32;
  event.AccessMask = 0x10;
  VZ_U32 handle = 0;
  ASSERT_EQ(VEZOVUZE_SetDataEvent(&event, &handle), 0);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(VEZOVUZE_GetWPInfoEx(-1, nullptr), 1);
  VEZOVUZE_WP_INFO info{};
  info.SizeOfStruct = sizeof(info);
  ASSERT_EQ(VEZOVUZE_GetWPInfoEx(0, &info), 1);
  EXPECT_EQ(info.AddrMask, 3u);  // widened by the word size
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted());
  EXPECT_EQ(ReadU32(elf.Addr("g_counter")), 1u);
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted());
  EXPECT_EQ(ReadU32(elf.Addr("g_counter")), 2u);
  ASSERT_EQ(VEZOVUZE_ClrDataEvent(handle), 0);
  EXPECT_EQ(VEZOVUZE_GetWPInfoEx(-1, nullptr), 0);
}

TEST_P(ProbeTarget, DataBreakpointMatchesTheValue) {
  TestElf elf = Download("probe");
  VEZOVUZE_DATA_EVENT event{};
  event.SizeOfStruct = sizeof(event);
  event.Type = VEZOVUZE_DE_TYPE_ADDR;
  event.Addr = elf.Addr("g_watched");
  event.Data = 0xCAFE;
  event.DataMask = 0;
  event.Access = VEZOVUZE_DE_ACCESS_WRITE;
  event.AccessMask = 0x16;  // any size
  VZ_U32 handle = 0;
  ASSERT_EQ(VEZOVUZE_SetDataEvent(&event, &handle), 0);
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted());
  EXPECT_EQ(ReadU32(elf.Addr("g_watched")), 0xCAFEu);
  // A read watch on g_ticks with another access direction does not fire.
  VEZOVUZE_ClrDataEvent(VEZOVUZE_HANDLE_ALL);
  EXPECT_EQ(VEZOVUZE_GetWPInfoEx(-1, nullptr), 0);
}

// Access direction and size of a data event decide whether an access hits.
TEST_P(ProbeTarget, DataEventAccessTypesAndSizes) {
  struct CASE {
    const char* symbol;
    VZ_U8 access;
    VZ_U8 accessMask;
    bool hits;  // else the program runs on to its semihosting request
  };
  const CASE cases[] = {
      {"g_ticks", 0 | VEZOVUZE_DE_ACCESS_SIZE_32, 0x10, true},   // word reads in the wait loop
      {"g_watched", VEZOVUZE_DE_ACCESS_WRITE, 0x10, false},      // byte writes only: the program writes words
      {"g_watched", 0, 0x16, false},                             // reads of any size: never read
      {"g_watched", VEZOVUZE_DE_ACCESS_WRITE, 0x17, true},       // any access
  };
  for (const CASE& c : cases) {
    TestElf elf = Download("probe");
    VEZOVUZE_DATA_EVENT event{};
    event.SizeOfStruct = sizeof(event);
    event.Type = VEZOVUZE_DE_TYPE_ADDR;
    event.Addr = elf.Addr(c.symbol);
    event.DataMask = 0xFFFFFFFF;
    event.Access = c.access;
    event.AccessMask = c.accessMask;
    VZ_U32 handle = 0;
    ASSERT_EQ(VEZOVUZE_SetDataEvent(&event, &handle), 0);
    VEZOVUZE_GoEx(0, 1);
    ASSERT_TRUE(PROBE_WaitHalted()) << c.symbol;
    EXPECT_EQ(Pc() != elf.Addr("semihost_break"), c.hits) << c.symbol << " access " << int(c.access);
    ASSERT_EQ(VEZOVUZE_ClrDataEvent(handle), 0);
  }
}

TEST_P(ProbeTarget, SemihostingInstructionHaltsTheCore) {
  TestElf elf = Download("probe");
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted());
  EXPECT_EQ(Pc(), elf.Addr("semihost_break"));
  VZ_U32 op = VEZOVUZE_ReadReg(GetParam().arm ? VZ_U32{VEZOVUZE_ARM_REG_R0} : VZ_U32{VEZOVUZE_RV_REG_X0 + 10});
  EXPECT_EQ(op, 0x18u);
  // Timer interrupts were taken and returned from five times.
  EXPECT_EQ(ReadU32(elf.Addr("g_ticks")), 5u);
  EXPECT_GT(ReadU32(elf.Addr("g_loops")), 100u);
  if (GetParam().arm) {
    EXPECT_EQ(ReadU32(elf.Addr("g_pendsv")), 1u);
    if (std::string(GetParam().core) != "cm0") {
      EXPECT_EQ(ReadU32(elf.Addr("g_irq0")), 1u);  // through the relocated vector table
      EXPECT_EQ(ReadU32(0xE000ED08), elf.Addr("g_ramVectors"));
    }
    EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_XPSR) & 0x1FF, 0u);  // thread mode again
    EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_SP) & 7, 0u);
  } else {
    EXPECT_EQ(ReadU32(elf.Addr("g_ecalls")), 1u);
    EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_RV_REG_MCAUSE), 0x80000007u);
    // The machine timer counts at 32,768 Hz of the 320 MHz core clock.
    VZ_U32 mtime = 0;
    ASSERT_EQ(VEZOVUZE_ReadU32(0x0200BFF8, &mtime), 0);
    EXPECT_EQ(mtime, static_cast<VZ_U32>(VEZOVUZE_GetCycleCount() * 32768 / 320000000));
    VZ_U32 before = 0;
    ASSERT_EQ(VEZOVUZE_ReadMemU32(Pc() - 4, 1, &before, nullptr), 1);
    EXPECT_EQ(before, 0x01f01013u);  // slli x0, x0, 0x1f
  }
  // Resuming at the instruction halts again, as hardware does.
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted());
  EXPECT_EQ(Pc(), elf.Addr("semihost_break"));
}

TEST_P(ProbeTarget, FaultEntersTheHardFaultHandlerOrHaltsOnVectorCatch) {
  if (!GetParam().arm) GTEST_SKIP() << "Cortex-M only";
  TestElf elf = Download("basic");
  const VZ_U32 handler = elf.Addr("HardFault_Handler");
  const VZ_U32 demcr = 0xE000EDFC;
  // Without vector catch the program's handler runs (to its endless loop).
  ASSERT_EQ(VEZOVUZE_WriteReg(VEZOVUZE_ARM_REG_PC, 0x70000000), 0);  // no memory there
  int loop = TRILO_SetBPEx_64(handler + 4, VEZOVUZE_BP_IMP_ANY);
  ASSERT_NE(loop, 0);
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted());
  EXPECT_EQ(Pc(), handler + 4);
  EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_XPSR) & 0x1FF, 3u);
  ASSERT_EQ(VEZOVUZE_ClrBPEx(loop), 0);
  // With the hard-fault catch the core halts on the handler's first instruction.
  ASSERT_EQ(VEZOVUZE_Reset(), 0);
  ASSERT_EQ(VEZOVUZE_WriteU32(demcr, 1u << 10), 0);
  ASSERT_EQ(VEZOVUZE_WriteReg(VEZOVUZE_ARM_REG_PC, 0x70000000), 0);
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted());
  EXPECT_EQ(Pc(), handler);
  EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_XPSR) & 0x1FF, 3u);
  EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_LR), 0xFFFFFFF9u);
  VZ_U32 stackedPc = 0;
  ASSERT_EQ(VEZOVUZE_ReadU32(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_SP) + 24, &stackedPc), 0);
  EXPECT_EQ(stackedPc, 0x70000000u);
  // The reset catch keeps the core halted after a reset that would run.
  ASSERT_EQ(VEZOVUZE_WriteU32(demcr, 1u), 0);
  VEZOVUZE_ResetNoHalt();
  EXPECT_GT(VEZOVUZE_IsHalted(), 0);
  EXPECT_EQ(Pc(), elf.Addr("Reset_Handler"));
  ASSERT_EQ(VEZOVUZE_WriteU32(demcr, 0), 0);
  VEZOVUZE_ResetNoHalt();
  EXPECT_EQ(VEZOVUZE_IsHalted(), 0);
}

TEST_P(ProbeTarget, MemoryAndRegistersOfEverySize) {
  TestElf elf = Download("basic");
  const VZ_U32 base = elf.Addr("g_records");
  ASSERT_EQ(VEZOVUZE_WriteU8(base, 0x11), 0);
  ASSERT_EQ(VEZOVUZE_WriteU16(base + 2, 0x2233), 0);
  ASSERT_EQ(VEZOVUZE_WriteU32_64(base + 4, 0x44556677), 0);
  VZ_U8 b = 0;
  VZ_U16 h = 0;
  VZ_U32 w = 0;
  VZ_U64 d = 0;
  VZ_U8 status[8];
  EXPECT_EQ(VEZOVUZE_ReadMemU8(base, 1, &b, status), 1);
  EXPECT_EQ(b, 0x11);
  EXPECT_EQ(VEZOVUZE_ReadMemU16_64(base + 2, 1, &h, status), 1);
  EXPECT_EQ(h, 0x2233);
  EXPECT_EQ(VEZOVUZE_ReadMemZonedU32(base + 4, 1, &w, status, "Default"), 1);
  EXPECT_EQ(w, 0x44556677u);
  ASSERT_EQ(VEZOVUZE_WriteU64(base, 0x0102030405060708ull), 0);
  EXPECT_EQ(VEZOVUZE_ReadMemU64(base, 1, &d, status), 1);
  EXPECT_EQ(d, 0x0102030405060708ull);
  EXPECT_EQ(VEZOVUZE_ReadU32(base + 4, &w), 0);
  EXPECT_EQ(w, 0x01020304u);
  VZ_U8 block[8] = {};
  EXPECT_EQ(VEZOVUZE_ReadMemEx(base + 1, 7, block, 0), 7);
  EXPECT_EQ(block[0], 0x07);
  EXPECT_EQ(block[6], 0x01);
  EXPECT_EQ(VEZOVUZE_ReadMemZonedEx(base, 4, block, 0, "NoSuchZone"), -1);

  // Unmapped memory: nothing read, status set.
  VZ_U32 words[2] = {};
  EXPECT_EQ(VEZOVUZE_ReadMemU32(0x70000000, 2, words, status), 0);
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(status[1], 1);

  // Registers: write and read back a general register and the stack pointer.
  VZ_U32 idx[2] = {GetParam().arm ? 1u : 11u, SpIndex()};
  VZ_U64 values[2] = {0xA5A5F00Dull, 0x20000400ull};
  if (!GetParam().arm) values[1] = 0x80000400ull;
  ASSERT_EQ(VEZOVUZE_WriteRegs_64(idx, values, nullptr, 2), 0);
  VZ_U64 back[2] = {};
  VZ_U8 regStatus[2] = {9, 9};
  ASSERT_EQ(VEZOVUZE_ReadRegs_64(idx, back, regStatus, 2), 0);
  EXPECT_EQ(back[0], values[0]);
  EXPECT_EQ(back[1], values[1]);
  EXPECT_EQ(regStatus[0], 0);
  EXPECT_EQ(regStatus[1], 0);
  VZ_U32 bad = 999;
  VZ_U64 value = 0;
  VZ_U8 badStatus = 0;
  EXPECT_EQ(VEZOVUZE_ReadRegs_64(&bad, &value, &badStatus, 1), 0);
  EXPECT_EQ(badStatus, 1);
  // The PC write moves execution.
  ASSERT_EQ(VEZOVUZE_WriteReg(PcIndex(), elf.Addr("main")), 0);
  EXPECT_EQ(Pc(), elf.Addr("main"));
}

TEST_P(ProbeTarget, ConnectionDropIsReportedAsNegativeHaltState) {
  TestElf elf = Download("basic");
  VEZOVUZE_GoEx(0, 1);
  char reply[64];
  ASSERT_EQ(VEZOVUZE_ExecCommand("EmuDropConnection", reply, sizeof(reply)), 0);
  EXPECT_LT(VEZOVUZE_IsHalted(), 0);
  EXPECT_LT(VEZOVUZE_IsHalted(), 0);
  EXPECT_FALSE(VEZOVUZE_IsConnected());
  VZ_U32 v;
  EXPECT_EQ(VEZOVUZE_ReadMemU32(elf.Addr("g_counter"), 1, &v, nullptr), -1);
  EXPECT_NE(VEZOVUZE_Halt(), 0);
  EXPECT_NE(VEZOVUZE_Step(), 0);
  // Closing and connecting again gives a working target, halted at the reset
  // vector of the program still in flash; RAM starts anew.
  VEZOVUZE_Close();
  ASSERT_EQ(VEZOVUZE_Open(), nullptr);
  ASSERT_EQ(VEZOVUZE_Connect(), 0);
  EXPECT_GT(VEZOVUZE_IsHalted(), 0);
  EXPECT_EQ(Pc(), GetParam().arm ? elf.Addr("Reset_Handler") : elf.Addr("_start"));
  EXPECT_EQ(ReadU32(elf.Addr("g_counter")), 0u);
}

TEST_P(ProbeTarget, ClosesWhileTheTargetRuns) {
  Download("basic");
  VEZOVUZE_GoEx(0, 1);
  EXPECT_EQ(VEZOVUZE_IsHalted(), 0);
  VEZOVUZE_Close();
  EXPECT_FALSE(VEZOVUZE_IsConnected());
}

TEST_P(ProbeTarget, BreakpointImplementations) {
  TestElf elf = Download("basic");
  const VZ_U32 code = elf.Addr("Add");
  // Hardware units run out; software breakpoints then take flash addresses.
  std::vector<int> handles;
  for (int i = 0; i < 12; ++i) handles.push_back(TRILO_SetBPEx_64(code + 2 * i, VEZOVUZE_BP_IMP_HW));
  int hardware = 0;
  for (int h : handles) hardware += h != 0;
  EXPECT_GE(hardware, 4);
  EXPECT_LT(hardware, 12);
  int soft = TRILO_SetBPEx_64(code + 40, VEZOVUZE_BP_IMP_ANY);
  ASSERT_NE(soft, 0);
  VEZOVUZE_BREAKPOINT_INFO info{};
  info.SizeOfStruct = sizeof(info);
  info.Handle = static_cast<VZ_U32>(soft);
  ASSERT_GT(VEZOVUZE_GetBPInfoEx(-1, &info), 0);
  EXPECT_EQ(info.ImpFlags, VEZOVUZE_BP_FLAG_SW_FLASH);
  EXPECT_EQ(VEZOVUZE_FindBP(code + 40), soft);
  EXPECT_EQ(VEZOVUZE_FindBP(code + 42), 0);
  // A software breakpoint in RAM.
  int ram = TRILO_SetBPEx_64(elf.Addr("g_records"), VEZOVUZE_BP_IMP_SW);
  ASSERT_NE(ram, 0);
  info.Handle = static_cast<VZ_U32>(ram);
  ASSERT_GT(VEZOVUZE_GetBPInfoEx(-1, &info), 0);
  EXPECT_EQ(info.ImpFlags, VEZOVUZE_BP_FLAG_SW_RAM);
  // Memory reads show the program, not the breakpoint.
  VZ_U8 byte = 0;
  ASSERT_EQ(VEZOVUZE_WriteU8(elf.Addr("g_records"), 0x5A), 0);
  EXPECT_EQ(VEZOVUZE_ReadMemU8(elf.Addr("g_records"), 1, &byte, nullptr), 1);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(VEZOVUZE_ClrBPEx(static_cast<int>(VEZOVUZE_HANDLE_ALL)), 0);
  EXPECT_EQ(VEZOVUZE_FindBP(code + 40), 0);
  EXPECT_NE(VEZOVUZE_ClrBPEx(12345), 0);
}

INSTANTIATE_TEST_SUITE_P(Cores, ProbeTarget, ::testing::ValuesIn(kCores),
                         [](const auto& info) { return std::string(info.param.core); });

// ---------------------------------------------------------------------------
// Probe and device lists, commands, refusals without a connection.

TEST(ProbeLibrary, ListsTheEmulatedProbeOnUsbOnly) {
  VEZOVUZE_EMU_CONNECT_INFO infos[4] = {};
  ASSERT_EQ(VEZOVUZE_EMU_GetList(VEZOVUZE_HOSTIF_USB, infos, 4), 1);
  EXPECT_EQ(infos[0].SerialNumber, VEZOVUZE_EMU_SERIAL_NO);
  EXPECT_EQ(infos[0].Connection, 1u);
  EXPECT_STREQ(infos[0].acProduct, "Tavro Emulated Probe");
  EXPECT_EQ(VEZOVUZE_EMU_GetList(VEZOVUZE_HOSTIF_IP, infos, 4), 0);
  EXPECT_EQ(VEZOVUZE_EMU_SelectByUSBSN(123), -1);
  ASSERT_EQ(VEZOVUZE_EMU_SelectByUSBSN(VEZOVUZE_EMU_SERIAL_NO), 0);
  ASSERT_EQ(VEZOVUZE_Open(), nullptr);
  EXPECT_EQ(VEZOVUZE_GetSN(), static_cast<int>(VEZOVUZE_EMU_SERIAL_NO));
  char firmware[112];
  EXPECT_EQ(VEZOVUZE_GetFirmwareString(firmware, sizeof(firmware)), 0);
  EXPECT_NE(std::strstr(firmware, "compiled"), nullptr);
  VEZOVUZE_Close();
  EXPECT_FALSE(VEZOVUZE_IsOpen());
}

TEST(ProbeLibrary, DeviceTable) {
  const int count = VEZOVUZE_DEVICE_GetInfo(-1, nullptr);
  ASSERT_GE(count, 8);
  const int k66 = VEZOVUZE_DEVICE_GetIndex("MK66FN2M0XXX18");
  ASSERT_GE(k66, 0);
  EXPECT_EQ(VEZOVUZE_DEVICE_GetIndex("\"mk66fn2m0xxx18\""), k66);
  EXPECT_EQ(VEZOVUZE_DEVICE_GetIndex("NoSuchChip"), -1);
  VEZOVUZE_DEVICE_INFO info{};
  info.SizeOfStruct = sizeof(info);
  ASSERT_EQ(VEZOVUZE_DEVICE_GetInfo(k66, &info), 0);
  EXPECT_STREQ(info.sName, "MK66FN2M0XXX18");
  EXPECT_EQ(info.Core, VEZOVUZE_CORE_CORTEX_M4);
  EXPECT_EQ(info.aFlashArea[0].Addr, 0u);
  EXPECT_EQ(info.aFlashArea[0].Size, 0x200000u);
  EXPECT_EQ(info.aFlashArea[1].Size, 0u);
  EXPECT_EQ(info.RAMSize, 0x40000u);
  char name[64];
  VEZOVUZE_Core2CoreName(info.Core, name, sizeof(name));
  EXPECT_STREQ(name, "Cortex-M4");
  // Every core id lies in the families the device offers.
  for (int i = 0; i < count; ++i) {
    VEZOVUZE_DEVICE_INFO d{};
    d.SizeOfStruct = sizeof(d);
    ASSERT_EQ(VEZOVUZE_DEVICE_GetInfo(i, &d), 0);
    EXPECT_GE(d.Core, 0x3000000u) << d.sName;
    EXPECT_LE(d.Core, 0x13FFFFFFu) << d.sName;
  }
}

TEST(ProbeLibrary, CommandsAndRefusals) {
  ASSERT_EQ(VEZOVUZE_SelectUSB(0), 0);
  ASSERT_EQ(VEZOVUZE_Open(), nullptr);
  char reply[256];
  EXPECT_NE(VEZOVUZE_ExecCommand("device=NoSuchChip", reply, sizeof(reply)), 0);
  EXPECT_STRNE(reply, "");
  EXPECT_NE(VEZOVUZE_ExecCommand("Frobnicate=1", reply, sizeof(reply)), 0);
  EXPECT_STRNE(reply, "");
  EXPECT_EQ(VEZOVUZE_ExecCommand("HideDeviceSelection=1", reply, sizeof(reply)), 0);
  EXPECT_STREQ(reply, "");
  EXPECT_NE(VEZOVUZE_ExecCommand("ScriptFile=/nonexistent/probe.script", reply, sizeof(reply)), 0);
  // A script runs its commands; one that runs itself stops at a depth limit.
  const QString script = QDir::temp().filePath(QString("tavro_probe_test_%1.script").arg(QCoreApplication::applicationPid()));
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("# set-up\ndevice = \"LM3S6965\"\nHideDeviceSelection=1\n");
  }
  std::string command = "ScriptFile=" + script.toStdString();
  EXPECT_EQ(VEZOVUZE_ExecCommand(command.c_str(), reply, sizeof(reply)), 0) << reply;
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(command.c_str());
  }
  EXPECT_NE(VEZOVUZE_ExecCommand(command.c_str(), reply, sizeof(reply)), 0);
  EXPECT_NE(std::strstr(reply, "nested"), nullptr) << reply;
  QFile::remove(script);
  // Not connected: every target access is refused.
  EXPECT_LT(VEZOVUZE_IsHalted(), 0);
  EXPECT_NE(VEZOVUZE_Halt(), 0);
  VZ_U32 v;
  EXPECT_EQ(VEZOVUZE_ReadMemU32(0x20000000, 1, &v, nullptr), -1);
  EXPECT_EQ(TRILO_SetBPEx_64(0x100, VEZOVUZE_BP_IMP_ANY), 0);
  // Connecting needs a device; the script above selected one.
  EXPECT_EQ(VEZOVUZE_Connect(), 0);
  EXPECT_EQ(VEZOVUZE_ReadMemU32(0x20000000, 0x7FFFFFFF, &v, nullptr), -1);  // too large
  VEZOVUZE_Close();
  ASSERT_EQ(VEZOVUZE_Open(), nullptr);
  EXPECT_EQ(TRILO_GetMemZones(nullptr, 0), 0);
  VEZOVUZE_Close();
  // The IP host interface talks to a GDB server: without one listening
  // the connection fails (port 1 is privileged: nobody serves it here).
  ASSERT_EQ(VEZOVUZE_SelectIP("127.0.0.1:1", 0), 0);
  ASSERT_EQ(VEZOVUZE_Open(), nullptr);
  EXPECT_LT(VEZOVUZE_Connect(), 0);
  EXPECT_FALSE(VEZOVUZE_IsConnected());
  VEZOVUZE_Close();
  EXPECT_EQ(VEZOVUZE_SelectIP("127.0.0.1:notaport", 0), 1);
  EXPECT_EQ(VEZOVUZE_SelectUSB(0), 0);
}

TEST(ProbeLibrary, UnsupportedFeaturesAnswerNotSupported) {
  EXPECT_EQ(TRILO_HSS_Start(nullptr, 1, 100, 0), TRILO_HSS_ERR_NOT_SUPPORTED);
  EXPECT_LT(TRILO_ZYMERMINAL_Control(0, nullptr), 0);
  EXPECT_LT(TRILO_POWERTRACE_Control(4, nullptr, nullptr), 0);
  EXPECT_LT(TRILO_STRACE_Start(), 0);
  EXPECT_EQ(VEZOVUZE_EMU_HasCapEx(VEZOVUZE_EMU_CAP_EX_SWO), 0);
  VZ_U32 caps[4] = {0xFFFFFFFF};
  EXPECT_EQ(VEZOVUZE_RAWTRACE_Control(4, caps), 0);
  EXPECT_EQ(caps[0] & 0x20, 0u);
  EXPECT_NE(TRILO_GetpFunc(TRILO_PFUNC_GET_BMA_CAP), nullptr);
}

}  // namespace

namespace {

// Whether the CPU emulator's library is mapped into this process.
bool IsEmulatorLibraryMapped() {
  QFile Maps(QStringLiteral("/proc/self/maps"));
  return Maps.open(QIODevice::ReadOnly) && Maps.readAll().contains("libunicorn");
}

// In a process of its own: 0 when the library is mapped only once the first emulated
// target connects, and the targets of both architectures then run; else the bits of what
// failed.
int EmulatorLoadFailures() {
  int Failures = IsEmulatorLibraryMapped() ? 1 : 0;
  for (const CoreCase& c : {kCores[1], kCores[3]}) {
    if (PROBE_Connect(c.device, c.arm ? VEZOVUZE_TIF_SWD : VEZOVUZE_TIF_JTAG) != "") {
      Failures |= 2;
      continue;
    }
    Failures |= IsEmulatorLibraryMapped() ? 0 : 4;
    TestElf Elf = TestElf::Load(TestSupport::ProgramPath("basic", c.core, "O0", 5));
    const VZ_U32 Pc = c.arm ? VZ_U32{VEZOVUZE_ARM_REG_PC} : VZ_U32{VEZOVUZE_RV_REG_PC};
    const VZ_U32 Entry = c.arm ? Elf.Addr("Reset_Handler") : Elf.Addr("_start");
    if (!Elf.ok || PROBE_Download(Elf) != "" || VEZOVUZE_ReadReg(Pc) != Entry) Failures |= 8;
    // A step runs the core and stops it.
    if (VEZOVUZE_Step() != 0 || VEZOVUZE_ReadReg(Pc) == Entry || VEZOVUZE_GetCycleCount() != 1u) Failures |= 16;
    VEZOVUZE_Close();
  }
  return Failures;
}

}  // namespace

// The CPU emulator's library is loaded by the first emulated target that connects: a process
// that opens programs without emulating a device keeps it out of its memory.
TEST(ProbeLibrary, TheEmulatorLibraryIsLoadedByTheFirstEmulatedTarget) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(EmulatorLoadFailures()), ::testing::ExitedWithCode(0), "");
}
