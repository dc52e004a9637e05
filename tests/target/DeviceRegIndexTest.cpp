// The device's PC and SP register indexes: the core layer's answer once a
// core plug-in is loaded, the core family's standard indexes without one.
#include <gtest/gtest.h>

#include "TargetSession.h"
#include "debuginfo/CallFrameInfo.h"
#include "target/CoreLayer.h"

using namespace DeviceTest;

namespace {

TEST(DeviceRegIndex, WithoutPluginTheCoreFamilyAnswers) {
  ASSERT_FALSE(CORE_IsInitialized());
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->GetCoreId() == 0) {  // no core connected yet: an ARM core is assumed
    EXPECT_EQ(pDevice->GetPCRegIndex(), static_cast<U32>(VEZOVUZE_ARM_REG_PC));
    EXPECT_EQ(pDevice->GetSPRegIndex(), static_cast<U32>(VEZOVUZE_ARM_REG_SP));
  }
}

TEST(DeviceRegIndex, WithAPluginTheCoreLayerAnswers) {
  CTargetSession Session;
  ASSERT_TRUE(Session.Open("basic", kRiscvTarget));
  const I32 PC = CORE_GetPCTriloIndex();
  const I32 SP = CORE_GetTriloRegIndex(CORE_GetSPRegNo());
  ASSERT_GE(PC, 0);
  ASSERT_GE(SP, 0);
  EXPECT_EQ(Session.pDevice->GetPCRegIndex(), static_cast<U32>(PC));
  EXPECT_EQ(Session.pDevice->GetSPRegIndex(), static_cast<U32>(SP));
  EXPECT_EQ(static_cast<U32>(PC), static_cast<U32>(VEZOVUZE_RV_REG_PC));
  // The reader's call-frame rules name the CFA and the return address by the core's numbers.
  EXPECT_EQ(ELF_GetSpRegNumber(), CORE_GetSPRegNo());
  EXPECT_EQ(ELF_GetPcRegNumber(), CORE_GetPCRegNo());
  Session.Close();
}

}  // namespace
