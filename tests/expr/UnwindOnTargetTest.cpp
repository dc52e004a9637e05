// The unwinder on the emulated target, against the call stacks that gdb shows
// for the same programs and stops on QEMU (tests/data/expr/gdb_frames.txt,
// recorded by tests/expr/record_gdb_frames.py).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "GdbFixtures.h"
#include "PluginTestHost.h"
#include "debuginfo/DebugInfoLoader.h"
#include "expr/CallStack.h"
#include "expr/ReaderUnwindSymbols.h"
#include "platform/ProbeSession.h"
#include "platform/TestElf.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"

using namespace CorePluginTest;

namespace {

// The emulated target through the probe library, the core plug-in for the
// core description, instruction decoding and its own unwinding.
class CProbeTarget : public IUnwindTarget {
public:
  // Both references are kept, so the plug-in and the ELF image must outlive this object. Info is
  // filled once here, and the PC and SP reads need its register indices.
  CProbeTarget(const CLoadedPlugin& Plugin, const TestElf& Elf) : Api(Plugin.Api()), Elf(Elf) {
    Api.pfGetStaticInfo(&Info, sizeof(Info));
  }
  bool IsConnected() override { return true; }
  // Only a positive answer counts as halted; zero and negative answers both give false.
  bool IsHalted() override { return VEZOVUZE_IsHalted() > 0; }
  bool GetCurrentPC(U64* pValue) override { return ReadReg(this, Info.PCRegIndex, pValue); }
  bool GetCurrentSP(U64* pValue) override { return ReadReg(this, Info.SPRegIndex, pValue); }
  const CORE_STATIC_INFO& GetStaticInfo() override { return Info; }
  // The image check comes first, so the plug-in decodes only addresses inside a loaded segment. A
  // decoded length of 0 also means no instruction.
  bool IsInstAddress(U64 Address) override {
    INST_INFO ii{};
    return IsInProgramImage(Address) && Api.pfGetInstInfo(0, Address, &ii) == 0 && ii.Length != 0;
  }
  // Each segment is a half-open range: one at 0x100 with 0x20 bytes covers 0x100 to 0x11F, and an
  // empty one matches nothing.
  bool IsInProgramImage(U64 Address) override {
    for (const TestElf::Segment& s : Elf.segments) {
      if (Address >= s.addr && Address < s.addr + s.bytes.size()) {
        return true;
      }
    }
    return false;
  }
  // The static callbacks get this object as their context; ReadReg casts it back, ReadMem ignores
  // it.
  int ReadSymData(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) override {
    return UNWIND_ReadLocation(Loc, NumBytes, pValue, ReadReg, ReadMem, this);
  }
  const CORE_PLUGIN_API* GetPluginApi() override { return &Api; }

  // Translates the unwinder's register number into the probe library's index through the plug-in.
  // A register without an index fails, and *pValue is written only on success.
  static bool ReadReg(void* pCtx, U64 Reg, U64* pValue) {
    CProbeTarget* t = static_cast<CProbeTarget*>(pCtx);
    const int Index = t->Api.pfGetTriloRegIndex(static_cast<uint32_t>(Reg));
    if (Index < 0) {
      return false;
    }
    const VZ_U32 Idx = static_cast<VZ_U32>(Index);
    VZ_U64 v = 0;
    // Starts as failed, so a read that leaves the status untouched is not taken for a value.
    VZ_U8 Status = 1;
    if (VEZOVUZE_ReadRegs_64(&Idx, &v, &Status, 1) < 0 || Status != 0) {
      return false;
    }
    *pValue = v;
    return true;
  }
  // All or nothing: one byte with a nonzero status fails the whole read, though pOut may already
  // hold other bytes.
  static bool ReadMem(void*, U64 Address, U32 NumBytes, U8* pOut) {
    std::vector<VZ_U8> Status(NumBytes, 1);
    return VEZOVUZE_ReadMemU8_64(Address, NumBytes, pOut, Status.data()) >= 0 &&
           std::all_of(Status.begin(), Status.end(), [](VZ_U8 s) { return s == 0; });
  }

  const CORE_PLUGIN_API& Api;
  const TestElf& Elf;
  CORE_STATIC_INFO Info{};
};

// Polls every millisecond for up to 10 seconds. A negative answer ends the wait at once and yields
// false, as a timeout does.
bool WaitHalted() {
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < End) {
    if (VEZOVUZE_IsHalted() != 0) {
      return VEZOVUZE_IsHalted() > 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class UnwindOnTargetTest : public ::testing::TestWithParam<int> {};

// The parameter range is built from this constant, not from the fixture file, so FixturesAreThere
// checks that the two agree.
constexpr int NUM_CASES = 22;

TEST(UnwindOnTarget, FixturesAreThere) { EXPECT_EQ(ReadGdbFixtures().size(), NUM_CASES); }

TEST_P(UnwindOnTargetTest, FramesAgreeWithGdb) {
  const QList<GDB_CASE> Cases = ReadGdbFixtures();
  ASSERT_LT(GetParam(), Cases.size());
  const GDB_CASE& c = Cases[GetParam()];
  SCOPED_TRACE(c.Label().toStdString());
  const bool IsArm = c.Core != QLatin1String("rv32");
  const QString Path = TestSupport::ProgramPath(c.Program, c.Core, c.Opt, c.Dwarf);

  // The program on the emulated target, halted where gdb stopped.
  const bool IsM0 = c.Core == QLatin1String("cm0");
  const char* sDevice = !IsArm ? "FE310-G000" : (IsM0 ? "Cortex-M0" : "Cortex-M3");
  ASSERT_EQ(PROBE_Connect(sDevice, IsArm ? VEZOVUZE_TIF_SWD : VEZOVUZE_TIF_JTAG), "");
  const TestElf Elf = TestElf::Load(Path);
  ASSERT_TRUE(Elf.ok);
  ASSERT_EQ(PROBE_Download(Elf), "");
  ASSERT_NE(TRILO_SetBPEx_64(c.StopPC, VEZOVUZE_BP_IMP_ANY), 0);

  CLoadedPlugin Plugin(IsArm ? "CoralinARM" : "CoralinRISCV",
                       !IsArm ? VEZOVUZE_CORE_RV32 : (IsM0 ? VEZOVUZE_CORE_CORTEX_M0 : VEZOVUZE_CORE_CORTEX_M3));
  ASSERT_TRUE(Plugin.Ok());
  CTestImage Image;
  ASSERT_TRUE(Image.LoadElf(Path.toStdString()));
  CLoadedPlugin::SetImage(&Image);
  CProbeTarget Target(Plugin, Elf);
  U64 SP = 0;
  // A breakpoint in a recursive function is hit at several stack depths, so the PC alone does not
  // identify gdb's stop. The target runs on until SP matches too; after 20 hits without a match
  // the assertions below fail.
  for (int Hit = 0; Hit < 20; ++Hit) {
    VEZOVUZE_GoEx(0, 0);
    ASSERT_TRUE(WaitHalted());
    ASSERT_TRUE(Target.GetCurrentSP(&SP));
    if (SP == c.StopSP) {
      break;
    }
  }
  U64 PC = 0;
  ASSERT_TRUE(Target.GetCurrentPC(&PC));
  ASSERT_EQ(PC, c.StopPC);
  ASSERT_EQ(SP, c.StopSP);
  // The plug-in's own unwinding reads the stack through its host.
  const U64 RamBase = IsArm ? 0x20000000 : 0x80000000;
  const U32 RamSize = IsArm ? 0x10000 : 0x4000;
  std::vector<uint8_t> Ram(RamSize);
  ASSERT_TRUE(CProbeTarget::ReadMem(nullptr, RamBase, RamSize, Ram.data()));
  // Copied only now, so that the image holds the stack as it is at the stop.
  Image.AddBytes(RamBase, Ram);

  ELF_FILE* pFile = ELF_Open(Path.toUtf8().constData(), true);
  ASSERT_NE(pFile, nullptr);
  {
    // The inner scope destroys Symbols before ELF_Close, since it was built on pFile. The
    // unwinder's pointers to it and to Target are cleared first.
    CReaderUnwindSymbols Symbols(pFile, Target.Info.SPRegIndex, Target.Info.PCRegIndex);
    UNWIND_SetTarget(&Target);
    UNWIND_SetSymbols(&Symbols);
    // The highest index plus one gives the number of registers: a highest index of 15 needs 16.
    CORE_InitRegTable(50, Target.Info.MaxUnwindRegIndex + 1);
    ASSERT_TRUE(UnwindWholeStack());
    ExpectFramesAgreeWithGdb(c, Target.Info.InstAlign);
    UNWIND_SetTarget(nullptr);
    UNWIND_SetSymbols(nullptr);
  }
  CLoadedPlugin::SetImage(nullptr);
  ELF_Close(pFile);
  VEZOVUZE_Close();
}

INSTANTIATE_TEST_SUITE_P(GdbFixtures, UnwindOnTargetTest, ::testing::Range(0, NUM_CASES));

}  // namespace
