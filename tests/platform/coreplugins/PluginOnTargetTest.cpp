// Our core plug-ins on the emulated target of the probe library: register
// reads and writes by probe index and by name, the semihosting halt, the
// result written back, the CPU mode and vector catch.

#include <ostream>
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <string>
#include <thread>

#include "PluginTestHost.h"
#include "platform/ProbeSession.h"
#include "platform/TestElf.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"

using namespace CorePluginTest;

namespace {

struct TARGET_CASE {
  const char* sCore;
  const char* sDevice;
  const char* sPlugin;
  uint32_t CoreId;
  bool Arm;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const TARGET_CASE& c, std::ostream* pOs) {
  *pOs << "{" << (c.sCore ? c.sCore : "-") << ", " << (c.sDevice ? c.sDevice : "-")
       << ", " << (c.sPlugin ? c.sPlugin : "-") << ", " << c.CoreId << "}";
}

class PluginOnTargetTest : public ::testing::TestWithParam<TARGET_CASE> {
 protected:
  void SetUp() override {
    ASSERT_EQ(PROBE_Connect(GetParam().sDevice, GetParam().Arm ? VEZOVUZE_TIF_SWD : VEZOVUZE_TIF_JTAG), "");
    QString Path = TestSupport::ProgramPath("probe", GetParam().sCore, "O0", 4);
    m_Elf = TestElf::Load(Path);
    ASSERT_TRUE(m_Elf.ok);
    ASSERT_TRUE(m_Image.LoadElf(Path.toStdString()));
    ASSERT_EQ(PROBE_Download(m_Elf), "");
    CLoadedPlugin::SetImage(&m_Image);
  }
  void TearDown() override {
    CLoadedPlugin::SetImage(nullptr);
    VEZOVUZE_Close();
  }

  uint32_t PcIndex() const {
    return GetParam().Arm ? uint32_t{VEZOVUZE_ARM_REG_PC} : uint32_t{VEZOVUZE_RV_REG_PC};
  }
  uint32_t Arg0Index() const {
    return GetParam().Arm ? uint32_t{VEZOVUZE_ARM_REG_R0} : uint32_t{VEZOVUZE_RV_REG_X0 + 10};
  }

  TestElf m_Elf;
  CTestImage m_Image;
};

TEST_P(PluginOnTargetTest, SemihostingHaltRegistersAndResult) {
  const TARGET_CASE& c = GetParam();
  CLoadedPlugin Plugin(c.sPlugin, c.CoreId);
  ASSERT_TRUE(Plugin.Ok());
  const CORE_PLUGIN_API& Api = Plugin.Api();

  // Registers by probe index: the PC after reset.
  uint32_t Idx = PcIndex();
  uint64_t Value = 0;
  uint8_t Status = 1;
  ASSERT_EQ(Api.pfReadRegs(1, &Idx, 8, &Value, &Status), 0);
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(Value, VEZOVUZE_ReadReg(Idx));
  EXPECT_NE(Api.pfReadRegs(1, &Idx, 4, &Value, &Status), 0);  // value buffer too small

  // A halt elsewhere is no semihosting request; the one at the semihosting instruction is.
  uint64_t v0 = 0;
  uint64_t v1 = 0;
  EXPECT_EQ(Api.pfClassifySemihostingHalt(Value, &v0, &v1, nullptr), SEMIHOST_HALT_NONE);
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(PROBE_WaitHalted(5000));
  uint64_t PC = VEZOVUZE_ReadReg(Idx);
  ASSERT_EQ(PC, m_Elf.Addr("semihost_break"));
  EXPECT_EQ(Api.pfClassifySemihostingHalt(PC, &v0, &v1, nullptr), SEMIHOST_HALT_REQUEST);
  EXPECT_EQ(v0, 0x18u);
  EXPECT_EQ(Api.pfClassifySemihostingHalt(~0ull, &v0, &v1, nullptr), SEMIHOST_HALT_REQUEST);
  // Resuming steps over the semihosting instruction.
  EXPECT_TRUE(Plugin.InstInfo(PC).Flags & INST_FLAG_SKIP);

  // The result goes back in the first argument register.
  Api.pfOnSemihostingCompleted(1234, 0);
  EXPECT_EQ(VEZOVUZE_ReadReg(Arg0Index()), 1234u);

  // A written PC keeps the alignment of the instruction set.
  uint64_t NewPC = PC + 1;
  ASSERT_EQ(Api.pfWriteRegs(1, &Idx, 8, &NewPC, nullptr), 0);
  EXPECT_EQ(VEZOVUZE_ReadReg(Idx), c.Arm ? PC : PC + 1);
  ASSERT_EQ(Api.pfWriteRegs(1, &Idx, 8, &PC, nullptr), 0);

  // System registers by name.
  uint64_t Sys = 0;
  EXPECT_EQ(Api.pfReadSysReg(c.Arm ? "CONTROL" : "misa", 8, &Sys), 0);
  if (!c.Arm) {
    EXPECT_NE(Sys & (1u << 12), 0u);  // M extension
  }
  EXPECT_NE(Api.pfReadSysReg("NoSuchRegister", 8, &Sys), 0);

  if (c.Arm) {
    uint32_t Mode = 9;
    EXPECT_EQ(Api.pfGetCpuMode(&Mode), 0);
    EXPECT_EQ(Mode, 0u);  // thread mode, privileged
    char acName[64];
    EXPECT_EQ(Api.pfGetCpuModeName(Mode, acName, sizeof(acName)), 0);
    EXPECT_STREQ(acName, "Thread");
  }
}

// Every register of the core's register set file can be read through the plug-in.
TEST_P(PluginOnTargetTest, RegistersOfTheRegisterSetFileAreReadable) {
  const TARGET_CASE& c = GetParam();
  CLoadedPlugin Plugin(c.sPlugin, c.CoreId);
  ASSERT_TRUE(Plugin.Ok());
  char acName[2048] = {};
  ASSERT_EQ(Plugin.Api().pfGetCpuSvdFileName(static_cast<int32_t>(c.CoreId), acName, sizeof(acName)), 0);
  std::string Path = CLoadedPlugin::PluginPath(c.sPlugin);
  QFile File(QString::fromStdString(Path.substr(0, Path.rfind('/') + 1) + acName));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  std::vector<uint32_t> Indexes;
  static const QRegularExpression s_Index("<index>(\\d+)</index>");
  for (auto It = s_Index.globalMatch(QString::fromUtf8(File.readAll())); It.hasNext();) {
    Indexes.push_back(It.next().captured(1).toUInt());
  }
  ASSERT_FALSE(Indexes.empty());
  std::vector<uint64_t> Values(Indexes.size());
  std::vector<uint8_t> Status(Indexes.size(), 1);
  ASSERT_EQ(Plugin.Api().pfReadRegs(static_cast<uint32_t>(Indexes.size()), Indexes.data(),
                                    static_cast<uint32_t>(8 * Indexes.size()), Values.data(), Status.data()),
            0);
  for (size_t i = 0; i < Indexes.size(); ++i) {
    EXPECT_EQ(Status[i], 0) << "probe register index " << Indexes[i];
  }
}

TEST_P(PluginOnTargetTest, VectorCatchSetsTheDebugMonitorBits) {
  const TARGET_CASE& c = GetParam();
  CLoadedPlugin Plugin(c.sPlugin, c.CoreId);
  ASSERT_TRUE(Plugin.Ok());
  if (!c.Arm) {
    EXPECT_EQ(Plugin.Api().pfGetVectorCatchInfo, nullptr);  // RISC-V has no vector catch
    return;
  }
  int Count = Plugin.Api().pfGetVectorCatchInfo(0, nullptr, nullptr);
  ASSERT_GT(Count, 1);
  uint32_t HardFault = 1u << (Count - 1);  // the last entry
  ASSERT_EQ(Plugin.Api().pfSetVectorCatch(HardFault | 1u), 0);
  uint32_t Demcr = 0;
  ASSERT_EQ(VEZOVUZE_ReadU32(0xE000EDFC, &Demcr), 0);
  EXPECT_EQ(Demcr & 0x7F1, (1u << 10) | 1u);
  CORE_VECTOR_CATCH_INFO Info{};
  Plugin.Api().pfGetVectorCatchInfo(0, &Info, nullptr);
  EXPECT_EQ(Info.EnabledMask, HardFault | 1u);
  // A reset that clears the debug monitor register gets the catches back.
  ASSERT_EQ(VEZOVUZE_WriteU32(0xE000EDFC, 0), 0);
  Plugin.Api().pfOnAfterReset(0);
  ASSERT_EQ(VEZOVUZE_ReadU32(0xE000EDFC, &Demcr), 0);
  EXPECT_EQ(Demcr & 0x7F1, (1u << 10) | 1u);
  ASSERT_EQ(Plugin.Api().pfSetVectorCatch(0), 0);
  ASSERT_EQ(VEZOVUZE_ReadU32(0xE000EDFC, &Demcr), 0);
  EXPECT_EQ(Demcr & 0x7F1, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cores, PluginOnTargetTest,
                         ::testing::Values(TARGET_CASE{"cm0", "Cortex-M0", "CoralinARM", VEZOVUZE_CORE_CORTEX_M0, true},
                                           TARGET_CASE{"cm4", "MK66FN2M0XXX18", "CoralinARM", VEZOVUZE_CORE_CORTEX_M4, true},
                                           TARGET_CASE{"rv32", "FE310-G000", "CoralinRISCV", VEZOVUZE_CORE_RV32, false}),
                         [](const ::testing::TestParamInfo<TARGET_CASE>& i) { return std::string(i.param.sCore); });

}  // namespace
