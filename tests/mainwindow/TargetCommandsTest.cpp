// The Target commands of single registers and memory values, typed into the console
// of the main window, on the emulated LM3S6965.

#include "CommandFixture.h"

#include "mainwindow/TargetAccess.h"
#include "target/MemCache.h"

namespace {

using namespace CommandTest;

constexpr U64 RAM = 0x20000000;

class TargetCommandsTest : public CommandFixture {};

TEST_F(TargetCommandsTest, WritesCutTheValueToTheWidthAndReadsTakeHexAddresses) {
  ASSERT_TRUE(Connect()) << m_Log.m_aTexts.join('|').toStdString();
  Run("Target.WriteU32 20000000 0xFFFFFFFF");
  Run("Target.WriteU32 0x20000004 0xFFFFFFFF");
  struct {
    const char* sLine;
    U64 Addr;
    U32 Expected;
  } aCases[] = {
      {"Target.WriteU16 20000000 0x12345", RAM, 0xFFFF2345},  // cut to 16 bits
      {"Target.WriteU8 20000004 010", RAM + 4, 0xFFFFFF08},     // octal value
      {"Target.WriteU32 0x20000008 305419896", RAM + 8, 0x12345678},
      {"Target.WriteU64 2000000c 0x1122334455667788", RAM + 12, 0x55667788},
  };
  for (const auto& c : aCases) {
    const QStringList Lines = Run(c.sLine);
    WaitForDevice();
    EXPECT_EQ(ReadU32(c.Addr), c.Expected) << c.sLine << " " << Lines.join('|').toStdString();
  }
  EXPECT_EQ(ReadU32(RAM + 16), 0x11223344u);
  // The address is hexadecimal even without "0x".
  Run("Target.ReadU32 100");
  EXPECT_EQ(Result("Target.ReadU32"), I64(ReadU32(0x100)));
  Run("Target.ReadU16 2000000a");
  EXPECT_EQ(Result("Target.ReadU16"), 0x1234);
  Run("Target.ReadU64 0x2000000c");
  EXPECT_EQ(Result("Target.ReadU64"), I64(0x1122334455667788));
  Run("Target.ReadU8 20000004");
  EXPECT_EQ(Result("Target.ReadU8"), 8);
}

TEST_F(TargetCommandsTest, RefusalsNameTheTextThatFailed) {
  struct {
    const char* sLine;
    const char* sError;
  } aDisconnected[] = {
      {"Target.WriteU32 20000000 1", "Target.WriteU32 (20000000, 1): Not connected"},
      {"Target.SetReg R0 1", "Target.SetReg (\"R0\", 1): Not connected"},
      {"Target.WriteU32 20000000", "Wrong parameter count"},
  };
  for (const auto& c : aDisconnected) {
    const QStringList Lines = Run(c.sLine);
    EXPECT_TRUE(Lines.join('|').contains(c.sError)) << c.sLine << ": " << Lines.join('|').toStdString();
  }
  ASSERT_TRUE(Connect());
  struct {
    const char* sLine;
    const char* sError;
  } aConnected[] = {
      {"Target.WriteU16 2000000g 1", "Invalid parameter: 2000000g"},
      {"Target.WriteU16 20000000 1x", "Invalid parameter: 1x"},
      {"Target.SetReg R3 zz", "Not a number: zz"},
      {"Target.ReadU32 xyz", "Invalid parameter"},
  };
  for (const auto& c : aConnected) {
    const QStringList Lines = Run(c.sLine);
    EXPECT_TRUE(Lines.join('|').contains(c.sError)) << c.sLine << ": " << Lines.join('|').toStdString();
  }
}

TEST_F(TargetCommandsTest, DisconnectedReadsComeFromTheMemoryCache) {
  const U32 Value = 0xCAFEF00D;
  // What a loaded snapshot leaves in the cache.
  ASSERT_GE(MEMCACHE_Write(nullptr, RAM + 0x100, 4, reinterpret_cast<const U8*>(&Value), nullptr), 0);
  Run("Target.ReadU32 20000100");
  EXPECT_EQ(Result("Target.ReadU32"), I64(Value));
  const QStringList Lines = Run("Target.ReadU32 20000200");
  EXPECT_TRUE(Lines.join('|').contains("Could not read target memory")) << Lines.join('|').toStdString();
  EXPECT_EQ(Result("Target.ReadU32"), -1);
}

TEST_F(TargetCommandsTest, EchoFlagSuppressesTheEchoOfASuccessfulRead) {
  ASSERT_TRUE(Connect());
  EXPECT_EQ(Run("Target.ReadU32 20000000 1").join('|'), QString());
  EXPECT_EQ(Run("Target.ReadU32 20000000 0").size(), 1);
}

TEST_F(TargetCommandsTest, RegistersByNameInAnyCase) {
  ASSERT_TRUE(Connect());
  Run("Target.SetReg r3 0x1234");
  WaitForDevice();
  Run("Target.GetReg R3");
  EXPECT_EQ(Result("Target.GetReg"), 0x1234);
  U64 Value = 0;
  ASSERT_EQ(MAINWIN_ReadRegister(QStringLiteral("r3"), &Value), 0);
  EXPECT_EQ(Value, 0x1234u);
  // A name the core does not know is asked of the probe as a system register.
  const QStringList Lines = Run("Target.GetReg NOSUCHREG");
  EXPECT_TRUE(Lines.join('|').contains("Invalid parameter")) << Lines.join('|').toStdString();
  // Register.Addr of a name without an address: -1 and no error.
  EXPECT_FALSE(Run("Register.Addr R3").join('|').contains("error"));
  EXPECT_EQ(Result("Register.Addr"), -1);
}

// A register description that lists a peripheral's registers out of address order, with
// a reserved word between them: Register.Addr answers the address of the register listed
// first, and says nothing about the peripheral's several ranges.
TEST_F(TargetCommandsTest, RegisterAddrAnswersTheFirstListedRegisterQuietly) {
  const QString sSvd = m_Dir.filePath(QStringLiteral("scrambled.svd"));
  QFile File(sSvd);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(R"(<?xml version="1.0"?><device><name>T</name><size>32</size><peripherals>
<peripheral><name>SCRAMBLED</name><baseAddress>0x40001000</baseAddress><registers>
  <register><name>STATUS</name><size>32</size><addressOffset>8</addressOffset></register>
  <register><name>CTRL</name><size>32</size><addressOffset>0</addressOffset></register>
</registers></peripheral></peripherals></device>)");
  File.close();
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(IsQuiet(Run("Project.AddSvdFile \"" + sSvd + "\"").join('|')));
  const struct {
    const char* sName;
    I64 Addr;
  } aCases[] = {{"SCRAMBLED", 0x40001008}, {"scrambled", 0x40001008}, {"CTRL", 0x40001000}, {"NOSUCH", -1}};
  for (const auto& c : aCases) {
    const QString sLines = Run(QStringLiteral("Register.Addr ") + QLatin1String(c.sName)).join('|');
    EXPECT_EQ(Result("Register.Addr"), c.Addr) << c.sName;
    EXPECT_FALSE(sLines.contains("multiple address ranges")) << c.sName << ": " << sLines.toStdString();
    EXPECT_FALSE(sLines.contains("rror")) << c.sName << ": " << sLines.toStdString();
  }
}

TEST_F(TargetCommandsTest, RegistersNeedAHaltedTargetAndMemoryUsesBackgroundAccess) {
  ASSERT_TRUE(Connect());
  // A branch to itself in RAM, run from there.
  Run("Target.WriteU16 20000000 0xE7FE");
  Run("Target.SetReg PC 0x20000000");
  WaitForDevice();
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->ContinueAsync(GO_USER);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHaltedPublished(); }));
  QStringList Lines = Run("Target.GetReg R0");
  EXPECT_TRUE(Lines.join('|').contains("Program is running")) << Lines.join('|').toStdString();
  // The emulated probe reads memory while the target runs.
  Run("Target.ReadU16 20000000");
  EXPECT_EQ(Result("Target.ReadU16"), 0xE7FE);
  pDevice->HaltAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHaltedPublished(); }));
}

}  // namespace
