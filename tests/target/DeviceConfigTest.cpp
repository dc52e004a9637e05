// The connection configuration: parameters by id, the settings document
// written from the record and read back, and the small identification texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "DeviceTestSupport.h"
#include "base/SysVars.h"
#include "target/ConnectionConfig.h"
#include "target/ProbeInfo.h"

using namespace DeviceTest;

namespace {

// Changes the device's configuration through posted jobs, then compares the live record with the
// settings document generated from it. In the DeviceConfig tests a setter or Configure() posts the
// job and Wait() blocks until it has run and its events are pumped; only then do Doc() and
// GetConfig() show the result. The DeviceIdentification tests work without the fixture, so the one
// that alters capabilities and a system variable puts usable values back itself.
class DeviceConfig : public ::testing::Test {
protected:
  // The device is one object for the whole test program: other tests leave
  // their configuration behind (a device name, the speed a connection
  // measured). Each test starts from the default record and hands the
  // configuration it found back at its end.
  void SetUp() override {
    m_pDevice = CDevice::GetInstance();
    // Lets events left over from earlier tests be handled before the configuration is saved.
    PumpFor(10);
    m_sFoundDoc = Doc();
    Configure(m_sDefaultDoc);
  }
  void TearDown() override {
    Configure(m_sFoundDoc);
    PumpFor(10);
  }
  // Runs a job on the device thread and waits for it.
  void Wait(I32 rc) {
    // A failed ASSERT returns from Wait() only; the calling test is marked as failed but carries
    // on.
    ASSERT_EQ(rc, 0);
    // Setters and ConfigureAsync() use different job types and Wait() isn't told which was posted,
    // so it waits for both; a type with nothing queued must also return 0 or more.
    EXPECT_GE(m_pDevice->WaitForJobOfType(JT_SET_CONFIG_PARAM, true, -1), 0);
    EXPECT_GE(m_pDevice->WaitForJobOfType(JT_CONFIGURE, true, -1), 0);
    PumpFor(5);
  }
  void Configure(const std::string& sDoc) { Wait(m_pDevice->ConfigureAsync(sDoc.c_str())); }
  std::string Doc() const { return m_pDevice->GetConfigString(); }

  CDevice* m_pDevice = nullptr;
  const std::string m_sDefaultDoc = DefaultDoc();
  std::string m_sFoundDoc;

  static std::string DefaultDoc() {
    // The formatter gets no buffer size, so the buffer must have the full DEV_CONFIG_TEXT_SIZE.
    char acDoc[DEV_CONFIG_TEXT_SIZE] = {};
    DEVICE_FormatConfigString(&DEVICE_GetDefaultConfig(), acDoc);
    return acDoc;
  }
};

TEST_F(DeviceConfig, DefaultDocument) {
  const std::string sDoc = m_sDefaultDoc;
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test.
  EXPECT_EQ(sDoc.rfind("<TriloSettings>", 0), 0u) << sDoc;
  for (const char* sPart : {"<HostInterface>", "<ConnectMode>0x1</ConnectMode>", "<USBSerialNo>0x0</USBSerialNo>",
                            "<TargetDevice>", "<CoreIndex>0x0</CoreIndex>", "<TargetInterface>",
                            "<Speed>Automatic</Speed>", "<UseMaxSpeed>0x1</UseMaxSpeed>"}) {
    EXPECT_NE(sDoc.find(sPart), std::string::npos) << sPart << "\n" << sDoc;
  }
  // Elements in their order, one per line, nested ones indented with tabs.
  EXPECT_LT(sDoc.find("<HostInterface>"), sDoc.find("<TargetDevice>"));
  EXPECT_LT(sDoc.find("<TargetDevice>"), sDoc.find("<TargetInterface>"));
  // Two tabs, because ConnectMode sits inside HostInterface, which sits inside TriloSettings.
  EXPECT_NE(sDoc.find("\n\t\t<ConnectMode>"), std::string::npos);
}

TEST_F(DeviceConfig, DocumentRoundTrips) {
  Wait(m_pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "STM32F103C8"));
  Wait(m_pDevice->SetConfigParamAsync(DCP_HOST_IF, 2));
  Wait(m_pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, "10.1.2.3"));
  Wait(m_pDevice->SetConfigParamAsync(DCP_TARGET_IF, 1));
  Wait(m_pDevice->SetConfigParamAsync(DCP_SPEED, 4000000));
  Wait(m_pDevice->SetConfigParamAsync(DCP_DR_PRE, 3));
  Wait(m_pDevice->SetConfigParamAsync(DCP_IR_PRE, 9));
  Wait(m_pDevice->SetConfigParamAsync(DCP_MULTIPLE_TARGETS, 1));
  Wait(m_pDevice->SetConfigParamAsync(DCP_USB_SERIAL_NO, 769000001));
  Wait(m_pDevice->SetConfigParamAsync(DCP_USE_SERIAL_NO, 1));
  const std::string sDoc = Doc();
  // The document gives the speed in thousands: 4000000 in the record is written as 4000 and
  // multiplied back on reading.
  EXPECT_NE(sDoc.find("<Speed>4000</Speed>"), std::string::npos) << sDoc;
  EXPECT_NE(sDoc.find("<DeviceName>STM32F103C8</DeviceName>"), std::string::npos) << sDoc;
  EXPECT_NE(sDoc.find("<USBSerialNo>0x2DD60241</USBSerialNo>"), std::string::npos) << sDoc;

  // Going through the defaults first proves that the values checked below come from the document
  // and weren't simply left in the record.
  Configure(m_sDefaultDoc);
  EXPECT_EQ(Doc(), m_sDefaultDoc);
  Configure(sDoc);
  EXPECT_EQ(Doc(), sDoc);
  const DEV_CONFIG& c = m_pDevice->GetConfig();
  EXPECT_EQ(c.HostIF, 2);
  EXPECT_STREQ(c.acHostName, "10.1.2.3");
  EXPECT_EQ(c.Speed, 4000000u);
  // The default is 1; choosing a fixed speed switched it off, and the document carries that too.
  EXPECT_EQ(c.UseMaxSpeed, 0);
  EXPECT_EQ(c.DRPre, 3u);
  EXPECT_EQ(c.IRPre, 9u);
  // The index isn't set by the test: it is found from the device name, which the probe library
  // knows.
  EXPECT_GE(c.DeviceIndex, 0);
}

TEST_F(DeviceConfig, AdaptiveSpeedAndQuotedNames) {
  // Speed 0 asks for the maximum speed, not for a clock of zero.
  Wait(m_pDevice->SetConfigParamAsync(DCP_SPEED, 0));
  EXPECT_EQ(m_pDevice->GetConfig().UseMaxSpeed, 1);
  EXPECT_EQ(m_pDevice->GetConfig().UseAdaptive, 0);
  Wait(m_pDevice->SetConfigParamAsync(DCP_USE_ADAPTIVE, 1));
  EXPECT_EQ(m_pDevice->GetConfig().Speed, 0xFFFFu);
  Wait(m_pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "My Board"));
  const std::string sDoc = Doc();
  // 65535 divided by 1000 is cut to 65. Read back alone that would give 65000, so the record can
  // only return to 0xFFFF through UseAdaptive.
  EXPECT_NE(sDoc.find("<Speed>65</Speed>"), std::string::npos) << sDoc;
  EXPECT_NE(sDoc.find("<UseAdaptive>0x1</UseAdaptive>"), std::string::npos) << sDoc;
  // A name with a space is written in quotes, unlike STM32F103C8 above, and the quotes are removed
  // again on reading.
  EXPECT_NE(sDoc.find("<DeviceName>\"My Board\"</DeviceName>"), std::string::npos) << sDoc;
  Configure(m_sDefaultDoc);
  Configure(sDoc);
  EXPECT_EQ(m_pDevice->GetConfig().Speed, 0xFFFFu);
  EXPECT_STREQ(m_pDevice->GetConfig().acDeviceName, "My Board");
  EXPECT_EQ(m_pDevice->GetConfig().DeviceIndex, -1);  // not a device the probe knows
}

// A device name the probe library does not know, alone or in a settings document,
// leaves the core name of the device before it empty.
TEST_F(DeviceConfig, AnUnknownDeviceNameClearsTheCoreName) {
  const struct {
    const char* sRoute;
    std::function<void(const std::string&)> SetName;
  } aRoutes[] = {
      {"name", [&](const std::string& s) { Wait(m_pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, s.c_str())); }},
      {"document",
       [&](const std::string& s) { Configure("<TriloSettings><DeviceName>" + s + "</DeviceName></TriloSettings>"); }},
  };
  for (const auto& r : aRoutes) {
    r.SetName("LM3S6965");
    // The core name must be filled first, or finding it empty after the unknown name would prove
    // nothing.
    ASSERT_STRNE(m_pDevice->GetCoreName(), "") << r.sRoute;
    r.SetName("NoSuchDevice123");
    EXPECT_EQ(m_pDevice->GetConfig().DeviceIndex, -1) << r.sRoute;
    EXPECT_STREQ(m_pDevice->GetConfig().acDeviceName, "NoSuchDevice123") << r.sRoute;
    EXPECT_STREQ(m_pDevice->GetCoreName(), "") << r.sRoute;
  }
}

TEST_F(DeviceConfig, MissingAndOddValuesTakeTheirDefaults) {
  Configure("<TriloSettings><DRPre>010</DRPre><HostName>h</HostName></TriloSettings>");
  // The reference is to the device's own record, so it also shows the effect of the second
  // Configure() below.
  const DEV_CONFIG& c = m_pDevice->GetConfig();
  EXPECT_EQ(c.DRPre, 8u);      // octal
  EXPECT_EQ(c.HostIF, 1);      // USB without ConnectMode
  EXPECT_EQ(c.TargetIF, 1);    // SWD without TargetIF
  EXPECT_STREQ(c.acHostName, "h");
  Configure("not a document");
  EXPECT_EQ(c.DRPre, 0u);
  EXPECT_STREQ(c.acHostName, "h");  // a missing host name is refused and kept
}

TEST_F(DeviceConfig, UnknownIdsAreRefused) {
  CRecorder Rec;
  // Posted by hand, with the id in aParam[0] and the value in aParam[1]. The post itself succeeds;
  // the refusal arrives as an event.
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_CONFIG_PARAM);
  Job.aParam[0] = 23;
  Job.aParam[1] = 1;
  ASSERT_EQ(m_pDevice->PostJob(&Job), 0);
  struct CFailed : CDeviceEventListener {
    int Id = -1;
    void OnDeviceSetConfigParamFailed(int ParamID, int) override { Id = ParamID; }
  } Failed;
  ASSERT_TRUE(PumpUntil([&] { return Failed.Id == 23; }));
  // The configuration-changed event follows every good change.
  struct CChanged : CDeviceEventListener {
    int Id = -1;
    int Value = 0;
    void OnDeviceConfigParamChanged(int ParamID, int v) override { Id = ParamID; Value = v; }
  } Changed;
  Wait(m_pDevice->SetConfigParamAsync(DCP_CORE_INDEX, 2));
  ASSERT_TRUE(PumpUntil([&] { return Changed.Id == DCP_CORE_INDEX; }));
  EXPECT_EQ(Changed.Value, 2);
}

TEST(DeviceIdentification, LibraryVersionTexts) {
  struct Case {
    int Version;
    const char* Text;
  } kCases[] = {{60000, "6.00"}, {62101, "6.21a"}, {60800, "6.08"}, {61226, "6.12z"}, {71000, "7.10"}};
  for (const Case& c : kCases) {
    char acBuf[8];
    DEVICE_FormatLibVersion(c.Version, acBuf, sizeof(acBuf));
    EXPECT_STREQ(acBuf, c.Text);
  }
  EXPECT_STREQ(DEVICE_GetProbeCommandName(8), "device");
  // A command without a name gives an empty text, not a null pointer.
  EXPECT_STREQ(DEVICE_GetProbeCommandName(11), "");
}

// Background memory access is capability byte 0; the SWO byte beside it
// does not count.
TEST(DeviceIdentification, BackgroundMemoryAccessCapability) {
  CDevice* pDevice = CDevice::GetInstance();
  SYSVAR* pAllow = &SysVarTable[VAR_ALLOW_BMA_EMULATION];
  const U64 Allowed = SYSVAR_GetValue(pAllow);
  pDevice->SetCapability(DEVICE_CAP_SWO, 1);
  pDevice->SetCapability(DEVICE_CAP_BMA, 0);
  EXPECT_FALSE(pDevice->HasBMACapability());
  pDevice->SetCapability(DEVICE_CAP_BMA, 1);
  pDevice->SetCapability(DEVICE_CAP_SWO, 0);
  EXPECT_TRUE(pDevice->HasBMACapability());
  // With the value 2 the answer depends on the system variable: refused at 0, granted at 1.
  pDevice->SetCapability(DEVICE_CAP_BMA, 2);
  SYSVAR_SetValue(pAllow, 0, false);
  EXPECT_FALSE(pDevice->HasBMACapability());
  SYSVAR_SetValue(pAllow, 1, false);
  EXPECT_TRUE(pDevice->HasBMACapability());
  SYSVAR_SetValue(pAllow, Allowed, false);
  // Sets each capability to 1 whatever it was before, so later tests find them all present.
  for (int i = 0; i < DEVICE_NUM_CAPS; ++i) pDevice->SetCapability(i, 1);
}

TEST(DeviceIdentification, StateRightAfterStart) {
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected()) GTEST_SKIP();
  EXPECT_EQ(pDevice->GetDebugState(), DEBUG_STATE_NOT_CONNECTED);
  // All bits set stands for "no address"; 0 would be a valid one.
  EXPECT_EQ(pDevice->GetPC(), ~0ull);
  EXPECT_EQ(pDevice->GetFuncStart(), ~0ull);
  // Storing under index 3 has no effect, and reading it back gives an empty text.
  pDevice->SetErrorMsg(3, "ignored");
  EXPECT_STREQ(pDevice->GetErrorMsg(0), "");
  EXPECT_STREQ(pDevice->GetErrorMsg(3), "");
}

}  // namespace
