// The unwinder on the real target path: the program on the emulated target
// through the device (connect, download, run to where gdb stopped, the halt
// event), the call stack read through the device's unwind target and the
// data manager, against the frames that gdb showed for the same stop.

#include <gtest/gtest.h>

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

using namespace DeviceTest;

namespace {

class UnwindOnDevice : public ::testing::TestWithParam<int> {
protected:
  void TearDown() override {
    UNWIND_SetTarget(nullptr);
    UNWIND_SetSymbols(nullptr);
    CORE_FreeProgramImage();
    ELF_SetProgramFile(nullptr);
    pDebug.reset();
    Session.Close();
  }
  CTargetSession Session;
  // The program with its debug information, for the symbols of the unwinder.
  std::unique_ptr<ELF_FILE, void (*)(ELF_FILE*)> pDebug{nullptr, ELF_Close};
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
  CReaderUnwindSymbols Symbols(pDebug.get(), Info.SPRegIndex, Info.PCRegIndex);
  UNWIND_UseDeviceTarget();
  UNWIND_SetSymbols(&Symbols);
  CORE_InitRegTable(50, Info.MaxUnwindRegIndex + 1);
  ASSERT_TRUE(UnwindWholeStack([](const std::function<bool()>& Done) { return PumpUntil(Done); }));
  ExpectFramesAgreeWithGdb(c, Info.InstAlign);
  UNWIND_SetSymbols(nullptr);
}

INSTANTIATE_TEST_SUITE_P(GdbFixtures, UnwindOnDevice, ::testing::ValuesIn(DeviceCases()));

}  // namespace
