// The unwinder on the real target path: the program on the emulated target
// through the device (connect, download, run to where gdb stopped, the halt
// event), the call stack read through the device's unwind target and the
// data manager, against the frames that gdb showed for the same stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../target/TargetSession.h"
#include "GdbFixtures.h"
#include "expr/CallStack.h"
#include "expr/DeviceUnwindTarget.h"
#include "expr/ReaderUnwindSymbols.h"
#include "expr/UnwindRegTable.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/DeviceDataManager.h"
#include "target/MemCache.h"

using namespace DeviceTest;

namespace {

// A session halted where gdb stopped in a case, with the unwinder reading the
// device through the data manager.
class CUnwindStop {
public:
  ~CUnwindStop() {
    UNWIND_SetTarget(nullptr);
    UNWIND_SetSymbols(nullptr);
    CORE_FreeProgramImage();
    ELF_SetProgramFile(nullptr);
    pDebug.reset();
    Session.Close();
  }
  // Gtest assertions; check HasFatalFailure after the call.
  void Open(const GDB_CASE& c) {
    const bool IsArm = c.Core != QLatin1String("rv32");
    CDeviceDataManager::GetInstance();  // keeps the caches in step with the target

    ASSERT_TRUE(Session.Open(c.Program.toUtf8().constData(), IsArm ? kArmTarget : kRiscvTarget,
                             c.Opt.toUtf8().constData()));
    ASSERT_TRUE(Session.ConnectDownloadReset());
    ASSERT_EQ(CORE_InitProgramImageFromElf(Session.pFile), 0);
    // The stop: the gdb address, as often as it took gdb to get the stack pointer there.
    for (int Hit = 0; Hit < 20 && Session.pDevice->GetSP() != c.StopSP; ++Hit) {
      ASSERT_TRUE(Session.RunTo(c.StopPC));
    }
    ASSERT_EQ(Session.pDevice->GetPC(), c.StopPC);
    ASSERT_EQ(Session.pDevice->GetSP(), c.StopSP);
    ASSERT_TRUE(Session.pDevice->IsHaltedPublished());

    const CORE_STATIC_INFO& Info = CORE_GetStaticInfo();
    const QByteArray Path = TestSupport::ProgramPath(c.Program, c.Core, c.Opt, 5).toUtf8();
    pDebug.reset(ELF_Open(Path.constData(), true));
    ASSERT_NE(pDebug, nullptr);
    // The program as the debugger opens it: its code analysed into instructions.
    ELF_SetProgramFile(pDebug.get());
    ASSERT_EQ(CORE_ResetCoreParams(pDebug.get()), 0);
    ASSERT_GT(CORE_AnalyzeProgram(), 0u);
    pSymbols = std::make_unique<CReaderUnwindSymbols>(pDebug.get(), Info.SPRegIndex, Info.PCRegIndex);
    UNWIND_UseDeviceTarget();
    UNWIND_SetSymbols(pSymbols.get());
    CORE_InitRegTable(50, Info.MaxUnwindRegIndex + 1);
  }
  CTargetSession Session;
  // The program with its debug information, for the symbols of the unwinder.
  std::unique_ptr<ELF_FILE, void (*)(ELF_FILE*)> pDebug{nullptr, ELF_Close};
  std::unique_ptr<CReaderUnwindSymbols> pSymbols;
};

class UnwindOnDevice : public ::testing::TestWithParam<int> {
protected:
  CUnwindStop Stop;
};

// The fixture cases built with DWARF 5 on the two cores the sessions run.
std::vector<int> DeviceCases() {
  std::vector<int> Ids;
  const QList<GDB_CASE> Cases = ReadGdbFixtures();
  for (int i = 0; i < Cases.size(); ++i) {
    if (Cases[i].Dwarf == 5 && (Cases[i].Core == QLatin1String("cm3") || Cases[i].Core == QLatin1String("rv32"))) {
      Ids.push_back(i);
    }
  }
  return Ids;
}

TEST(UnwindOnDeviceCases, EveryCoreHasACase) {
  bool Arm = false, RiscV = false;
  for (int i : DeviceCases()) {
    Arm = Arm || ReadGdbFixtures()[i].Core == QLatin1String("cm3");
    RiscV = RiscV || ReadGdbFixtures()[i].Core == QLatin1String("rv32");
  }
  EXPECT_TRUE(Arm && RiscV);
}

TEST_P(UnwindOnDevice, FramesAgreeWithGdb) {
  const QList<GDB_CASE> Cases = ReadGdbFixtures();
  ASSERT_LT(GetParam(), Cases.size());
  const GDB_CASE& c = Cases[GetParam()];
  SCOPED_TRACE(c.Label().toStdString());
  Stop.Open(c);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(UnwindWholeStack([](const std::function<bool()>& Done) { return PumpUntil(Done); }));
  ExpectFramesAgreeWithGdb(c, CORE_GetStaticInfo().InstAlign);
}

INSTANTIATE_TEST_SUITE_P(GdbFixtures, UnwindOnDevice, ::testing::ValuesIn(DeviceCases()));

}  // namespace

namespace {

bool UnwindToTheEnd() {
  return UnwindWholeStack([](const std::function<bool()>& Done) { return PumpUntil(Done); });
}

// The callstack program (-O0) halted in Leaf, called through a pointer by CallThrough, with
// the stack unwound (gtest assertions; check HasFatalFailure after the call).
void OpenPointerStop(CUnwindStop& Stop) {
  const QList<GDB_CASE> Cases = ReadGdbFixtures();
  auto It = std::find_if(Cases.begin(), Cases.end(), [](const GDB_CASE& c) {
    return c.Name == QLatin1String("pointer") && c.Core == QLatin1String("cm3") && c.Opt == QLatin1String("O0") &&
           c.Dwarf == 5;
  });
  ASSERT_NE(It, Cases.end());
  Stop.Open(*It);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(UnwindToTheEnd());
  ASSERT_GE(CCallStack::GetInstance()->GetNumFrames(), 4);  // Leaf, Twice, CallThrough, main and what called main
}

// A frame that calls keeps its return address in the word below its canonical frame address and its
// caller's frame pointer in the word below that. The unwinder reads the frame pointer ahead with the
// return address; each word must still give what it gives when read alone while its neighbour lies outside
// memory. CallThrough's frame (below Leaf and the inlined Twice) is moved to each edge of the LM3S6965's
// SRAM (0x20000000 to 0x20010000): the frame pointer Leaf saved for it and its two words.
TEST(UnwindOnDeviceEdges, EachSavedWordIsReadForItself) {
  constexpr U64 kSramStart = 0x20000000;
  constexpr U64 kSramEnd = 0x20010000;
  struct EDGE_CASE {
    const char* sWhat;
    U64 CFA;
    int NumFrames;
    U32 StopReason;
  } const aCases[] = {
      // main's frame pointer unreadable: main is found, its frame base is not.
      {"the frame pointer below the SRAM", kSramStart + 4, 4, USR_FRAME_BASE_UNREADABLE},
      {"the return address above the SRAM", kSramEnd + 4, 3, USR_RET_ADDR_UNREADABLE},
  };
  CUnwindStop Stop;
  OpenPointerStop(Stop);
  ASSERT_FALSE(HasFatalFailure());
  CCallStack* cs = CCallStack::GetInstance();
  const CCallFrame Through = *cs->GetFrame(2, 0);
  const U64 MainPC = cs->GetFrame(3, 0)->PC;
  ASSERT_EQ(Through.CFAState, VS_KNOWN);
  ASSERT_EQ(Through.FrameBaseLoc.NumPieces, 1u);
  const U64 Slot = Through.FrameBaseLoc.Pieces[0].Address;  // where Leaf saved CallThrough's frame pointer
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  U64 FP = 0, SavedFP = 0, RetAddr = 0, Outside = 0;
  ASSERT_GE(pData->ReadValue(Slot, 4, 0, &FP), 0);
  ASSERT_GE(pData->ReadValue(Through.CFA - 8, 4, 0, &SavedFP), 0);
  ASSERT_GE(pData->ReadValue(Through.CFA - 4, 4, 0, &RetAddr), 0);
  ASSERT_LT(pData->ReadValue(kSramStart - 4, 4, 0, &Outside), 0);
  ASSERT_LT(pData->ReadValue(kSramEnd, 4, 0, &Outside), 0);
  for (const EDGE_CASE& e : aCases) {
    SCOPED_TRACE(e.sWhat);
    const U64 Moved = FP + (e.CFA - Through.CFA);
    pData->WriteValueAsync(Slot, 4, &Moved, 0);
    for (const auto& [Addr, Value] : {std::pair{e.CFA - 8, SavedFP}, std::pair{e.CFA - 4, RetAddr}}) {
      if (Addr >= kSramStart && Addr < kSramEnd) {
        pData->WriteValueAsync(Addr, 4, &Value, 0);
      }
    }
    CDevice* pDevice = Stop.Session.pDevice;
    ASSERT_TRUE(PumpUntil([&] { return pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }));
    MEMCACHE_InvalidateAll();

    ASSERT_TRUE(UnwindToTheEnd());
    const std::string Text = cs->GetUnwindStopText().toStdString();
    ASSERT_EQ(cs->GetNumFrames(), e.NumFrames) << Text;
    EXPECT_EQ(cs->GetStopReason(), e.StopReason) << Text;
    EXPECT_EQ(cs->GetFrame(2, 0)->CFA, e.CFA);
    if (e.NumFrames > 3) {
      EXPECT_EQ(cs->GetFrame(3, 0)->PC, MainPC);
    }
  }
}

// The user continues while the stack is being unwound: on a target whose memory cannot be
// read while it runs, the unwinder's next read fails at once instead of asking the device
// for a read that can only fail with a warning.
TEST(UnwindOnDeviceEdges, AReadOfTheUnwinderWhileTheTargetRunsFailsWithoutAWarning) {
  CUnwindStop Stop;
  OpenPointerStop(Stop);
  ASSERT_FALSE(HasFatalFailure());
  CDevice* pDevice = Stop.Session.pDevice;
  const CCallFrame Leaf = *CCallStack::GetInstance()->GetFrame(0, 0);
  ASSERT_EQ(Leaf.SPState, VS_KNOWN);
  const U8 Cap = pDevice->GetCapability(DEVICE_CAP_BMA);
  pDevice->SetCapability(DEVICE_CAP_BMA, 0);
  CRecorder Rec;
  ASSERT_EQ(pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return Rec.Count("ResumeDone") > 0 && !pDevice->IsHaltedPublished(); }));
  struct CReadListener : CDeviceEventListener {
    int Failed = 0;
    void OnDeviceReadLocFailed(const ELF_SYM_LOC&, U32, const char*) override { ++Failed; }
  } Listener;
  ELF_SYM_LOC Loc{};
  Loc.NumPieces = 1;
  Loc.Pieces[0].Kind = LK_ADDRESS;
  Loc.Pieces[0].Address = Leaf.SP;
  Loc.Pieces[0].Size = 4;
  UNWIND_Target().ReadSymDataAsync(&Listener, Loc, 4);
  EXPECT_EQ(Listener.Failed, 1);
  PumpFor(100);
  EXPECT_EQ(pDevice->FindQueuedJob(JT_READ_MEM, nullptr), -1);
  for (const std::string& t : Rec.LogTexts) EXPECT_EQ(t.find("while target is running"), std::string::npos) << t;
  pDevice->SetCapability(DEVICE_CAP_BMA, Cap);
  pDevice->HaltAsync();
  PumpUntil([&] { return pDevice->IsHaltedPublished(); });
}

// A corrupt stack that loops: CallThrough's saved return address and frame pointer
// overwritten with Leaf's (its own place and frame pointer) make its caller CallThrough again, at
// the same PC and canonical frame address, and that one's caller the same, without end.
// The unwind ends after CallThrough with a stop text that says so, not with copies of
// it down to the depth limit.
TEST(UnwindOnDeviceEdges, AStackThatLoopsEndsAtTheRepeatedFrame) {
  CUnwindStop Stop;
  OpenPointerStop(Stop);
  ASSERT_FALSE(HasFatalFailure());
  CCallStack* cs = CCallStack::GetInstance();
  const CCallFrame Through = *cs->GetFrame(2, 0);
  ASSERT_EQ(Through.CFAState, VS_KNOWN);
  ASSERT_EQ(Through.FrameBaseLoc.NumPieces, 1u);
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  U64 FP = 0;  // CallThrough's frame pointer, as Leaf saved it
  ASSERT_GE(pData->ReadValue(Through.FrameBaseLoc.Pieces[0].Address, 4, 0, &FP), 0);
  const U64 Ret = cs->GetFrame(0, 0)->RetAddr;  // where Leaf returns to in CallThrough
  pData->WriteValueAsync(Through.CFA - 8, 4, &FP, 0);
  pData->WriteValueAsync(Through.CFA - 4, 4, &Ret, 0);
  CDevice* pDevice = Stop.Session.pDevice;
  ASSERT_TRUE(PumpUntil([&] { return pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }));
  MEMCACHE_InvalidateAll();

  ASSERT_TRUE(UnwindToTheEnd());
  const std::string Text = cs->GetUnwindStopText().toStdString();
  EXPECT_EQ(cs->GetNumFrames(), 3) << Text;
  EXPECT_EQ(cs->GetStopReason(), static_cast<U32>(USR_SAME_FRAME)) << Text;
  EXPECT_EQ(Text, "Top of stack - previous frame identical to this frame (corrupt stack?)");
  EXPECT_EQ(cs->GetFrame(2, 0)->PC, Through.PC);
  EXPECT_EQ(cs->GetFrame(2, 0)->CFA, Through.CFA);
}

}  // namespace
