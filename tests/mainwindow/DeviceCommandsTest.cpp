// The device and connection setting commands, the Exec commands and the memory-block
// commands typed into the console of the main window, on the emulated LM3S6965.

#include "CommandFixture.h"

#include <QFile>
#include <QFileInfo>

#include "base/SysVars.h"
#include "project/SnapshotFile.h"
#include "views/memory/MemoryMap.h"

namespace {

using namespace CommandTest;

class DeviceCommandsTest : public CommandFixture {
protected:
  QString Do(const QString& sLine) {
    const QString sLines = Run(sLine).join('|');
    WaitForDevice();
    return sLines;
  }
  const DEV_CONFIG& Config() { return CDevice::GetInstance()->GetConfig(); }
};

TEST_F(DeviceCommandsTest, InterfaceSpeedCountsInKilohertzAndRoundsToWholeKilohertz) {
  struct {
    const char* sArg;
    U32 Hz;
  } aCases[] = {{"4000", 4000000}, {"Adaptive", 0xFFFF}, {"Automatic", 0},     {"1500Hz", 1000},
                {"1501Hz", 2000},  {"999Hz", 1000},      {"0x10", 16000},     {"12MHz", 12000000}};
  for (const auto& c : aCases) {
    const QString sLines = Do(QStringLiteral("Project.SetTIFSpeed ") + c.sArg);
    EXPECT_EQ(Config().Speed, c.Hz) << c.sArg << " " << sLines.toStdString();
  }
  // A text that is no speed, and a speed no interface runs at, change nothing.
  for (const char* sBad : {"fast", "\"99999999999999 GHz\"", "\"-4 MHz\""}) {
    EXPECT_TRUE(Do(QStringLiteral("Project.SetTIFSpeed ") + sBad).contains("Invalid number")) << sBad;
    EXPECT_EQ(Config().Speed, 12000000u) << sBad;
  }
}

// A device name the device cannot hold is refused; one the probe library does not know is
// taken, and the console says so at once.
TEST_F(DeviceCommandsTest, DeviceNamesTooLongAreRefusedAndUnknownOnesReported) {
  Do("Project.SetDevice LM3S6965");
  ASSERT_STREQ(Config().acDeviceName, "LM3S6965");
  // The console cuts so long a line, error and all: the command's result tells.
  Do("Project.SetDevice " + QString(10000, QLatin1Char('D')));
  EXPECT_EQ(Result("Project.SetDevice"), -1);
  EXPECT_STREQ(Config().acDeviceName, "LM3S6965");
  EXPECT_TRUE(Do("Project.SetDevice NoSuchDevice123").contains("Target device NoSuchDevice123 is unknown"));
  EXPECT_STREQ(Config().acDeviceName, "NoSuchDevice123");
  EXPECT_FALSE(Do("Project.SetDevice LM3S6965").contains("unknown"));
}

// After a device name the probe library does not know, no core of the device before it is
// left: the header a snapshot is saved with names the device and no CPU.
TEST_F(DeviceCommandsTest, AnUnknownDeviceLeavesNoCoreForASnapshot) {
  Do("Project.SetDevice LM3S6965");
  ASSERT_STRNE(CDevice::GetInstance()->GetCoreName(), "");
  Do("Project.SetDevice NoSuchDevice123");
  EXPECT_STREQ(CDevice::GetInstance()->GetCoreName(), "");
  char acHeader[SNAPSHOT_INFO_SIZE] = {};
  ASSERT_EQ(SNAPSHOT_FormatHeader(sizeof(acHeader), acHeader), 0);
  const QString sHeader = QString::fromUtf8(acHeader);
  EXPECT_TRUE(sHeader.contains(QStringLiteral("Target device: \t NoSuchDevice123\n"))) << sHeader.toStdString();
  EXPECT_TRUE(sHeader.contains(QStringLiteral("CPU model:     \t \n"))) << sHeader.toStdString();
  Do("Project.SetDevice LM3S6965");
}

TEST_F(DeviceCommandsTest, InterfacesScanChainAndBreakpointType) {
  Do("Project.SetTargetIF SWD");
  EXPECT_EQ(Config().TargetIF, 1);
  Do("Project.SetTargetIF 7");
  EXPECT_EQ(Config().TargetIF, 7);
  EXPECT_TRUE(Do("Project.SetTargetIF RS232").contains("Unknown target interface"));
  EXPECT_EQ(Config().TargetIF, 7);
  Do("Project.SetHostIF USB 123456");
  EXPECT_EQ(Config().USBSerialNo, 123456u);
  EXPECT_EQ(Config().UseSerialNo, 1);
  EXPECT_TRUE(Do("Project.SetHostIF USB abc").contains("Invalid parameter: abc"));
  EXPECT_EQ(Config().USBSerialNo, 0u);
  EXPECT_EQ(Config().UseSerialNo, 0);
  EXPECT_TRUE(Do("Project.SetHostIF Pigeon").contains("Unknown host interface"));
  Do("Project.SetHostIF IP probe.local");
  EXPECT_STREQ(Config().acHostName, "probe.local");
  EXPECT_EQ(Config().HostIF, 2);
  Do("Project.SetHostIF USB");
  Do("Project.SetJTAGConfig 1 4");
  EXPECT_EQ(Config().DRPre, 1u);
  EXPECT_EQ(Config().IRPre, 4u);
  EXPECT_EQ(Config().MultipleTargets, 1);
  Do("Project.SetJTAGConfig 0 0");
  EXPECT_EQ(Config().MultipleTargets, 0);
  // Only the variable's three types are stored.
  SYSVAR* pType = &SysVarTable[VAR_BREAKPOINT_TYPE];
  Do("Project.SetBPType BP_TYPE_SOFT");
  EXPECT_EQ(SYSVAR_GetValue(pType), 2u);
  for (const char* sBad : {"3", "-5", "BP_TYPE_Pending", "soft"}) {
    EXPECT_TRUE(Do(QStringLiteral("Project.SetBPType ") + sBad).contains("Invalid parameter")) << sBad;
    EXPECT_EQ(SYSVAR_GetValue(pType), 2u) << sBad;
  }
  Do("Project.SetBPType 0");
}

TEST_F(DeviceCommandsTest, ProbeFilesMustExistOrBeWritable) {
  const QString sMissing = m_Dir.filePath("no/such/dir/probe.log");
  EXPECT_TRUE(Do("Project.SetTriloLogFile " + sMissing).contains("Invalid filename. " + sMissing));
  const QString sLog = m_Dir.filePath("probe.log");
  EXPECT_TRUE(IsQuiet(Do("Project.SetTriloLogFile " + sLog)));
  EXPECT_EQ(QString::fromLocal8Bit(Config().acLogFile), sLog);
  EXPECT_FALSE(QFile::exists(sLog));  // created to test it, and removed again
  EXPECT_TRUE(Do("Project.SetTriloScript " + m_Dir.filePath("none.tscript")).contains("File not found"));
}

TEST_F(DeviceCommandsTest, ExecCommandsAndDeviceSettingsFollowTheConnection) {
  EXPECT_TRUE(Do("Exec.Reset").contains("Not connected"));
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(Do("Exec.Connect").contains("Already connected"));
  // Refused while connected by the command flag.
  EXPECT_TRUE(Do("Project.SetDevice LM3S6965").contains("Command disabled"));
  // The probe's reset alone: no halt and no run that a reset mode adds.
  const U64 NumPosted = CDevice::GetInstance()->GetNumJobsPosted();
  EXPECT_TRUE(IsQuiet(Do("Exec.Reset")));
  EXPECT_GE(CDevice::GetInstance()->GetNumJobsPosted(), NumPosted + 1);
}

// Exec.Download echoes the file that it wrote, its path macros resolved.
TEST_F(DeviceCommandsTest, ExecDownloadEchoesTheFileItWrote) {
  ASSERT_TRUE(OpenEmptyProject(m_Dir.filePath("fw.tdebug")));
  QFile Hex(m_Dir.filePath("fw.hex"));
  ASSERT_TRUE(Hex.open(QIODevice::WriteOnly));
  Hex.write(":020000042000DA\n:048000000102030472\n:00000001FF\n");  // 01 02 03 04 at 0x20008000
  Hex.close();
  ASSERT_TRUE(Connect());
  const QString sLines = Do("Exec.Download (\"$(ProjectDir)/fw.hex\")");
  EXPECT_TRUE(sLines.split('|').contains("Exec.Download (\"" + m_Dir.filePath("fw.hex") + "\");")) << sLines.toStdString();
  EXPECT_EQ(ReadU32(0x20008000), 0x04030201u);
}

// ---------------------------------------------------------------------------------------
// Memory blocks and files

TEST_F(DeviceCommandsTest, FillReadAndSaveMemoryBlocks) {
  EXPECT_TRUE(Do("Target.FillMemory 20000000 16 0xAB").contains("Not connected"));
  ASSERT_TRUE(Connect());
  Do("Target.FillMemory 20000000 16 0x1AB");  // the low byte of the value
  EXPECT_EQ(ReadU32(0x20000000), 0xABABABABu);
  EXPECT_EQ(ReadU32(0x2000000C), 0xABABABABu);
  EXPECT_NE(ReadU32(0x20000010), 0xABABABABu);
  EXPECT_TRUE(Do("Target.FillMemory 20000000 0x100000000 1").contains("Invalid parameter: 0x100000000"));
  EXPECT_TRUE(Do("Target.FillMemory 20000000").contains("Wrong parameter count"));
  // The block read leaves its bytes as the result data.
  EXPECT_TRUE(Do("Target.ReadMemory 20000000 8 1").isEmpty());  // echo suppressed
  EXPECT_EQ(Result("Target.ReadMemory"), 8);
  EXPECT_EQ(ACTION_GetReadMemoryData(), QByteArray(8, char(0xAB)));
  // Saving writes exactly the block.
  const QString sFile = m_Dir.filePath("block.bin");
  Do("Target.SaveMemory " + sFile + " 20000000 12");
  QFile File(sFile);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), QByteArray(12, char(0xAB)));
  File.close();
  // A failed save keeps the old file: an address that cannot be read, a size of 0.
  for (const char* sArgs : {" 0xFFFFFFF0 64", " 20000000 0"}) {
    const QString sLines = Do("Target.SaveMemory " + sFile + sArgs);
    EXPECT_TRUE(sLines.contains("Could not read target memory") || sLines.contains("Out of memory"))
        << sArgs << " " << sLines.toStdString();
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), QByteArray(12, char(0xAB))) << sArgs;
    File.close();
  }
  EXPECT_TRUE(Do("Target.SaveMemory " + m_Dir.filePath("no/dir/x.bin") + " 20000000 4").contains("Invalid filename"));
  EXPECT_TRUE(Do("Target.SaveMemory " + sFile + " 20000000").contains("Wrong parameter count"));
}

// A folder that takes no files (not even the superuser's) is refused at once with
// "Invalid filename": before the block is read, so a block that cannot be read is no
// different, and without leaving a file behind.
TEST_F(DeviceCommandsTest, SaveMemoryIntoAFolderThatTakesNoFilesIsRefusedBeforeTheRead) {
  ASSERT_TRUE(Connect());
  const QString sFile = QStringLiteral("/sys/tavro-block.bin");
  ASSERT_TRUE(QFileInfo(QStringLiteral("/sys")).isDir());
  for (const char* sArgs : {" 20000000 16", " 0xFFFFFFF0 64"}) {
    const QString sLines = Do("Target.SaveMemory " + sFile + sArgs);
    EXPECT_TRUE(sLines.contains("Invalid filename") && sLines.contains(sFile)) << sArgs << " " << sLines.toStdString();
    EXPECT_FALSE(QFile::exists(sFile));
  }
}

TEST_F(DeviceCommandsTest, AccessWidthByteOrderAndPower) {
  Do("Target.SetAccessWidth AW_HALF_WORD");
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_ACCESS_WIDTH]), 2u);
  EXPECT_TRUE(Do("Target.SetAccessWidth wide").contains("Invalid parameter"));
  Do("Target.SetAccessWidth 0");
  EXPECT_TRUE(Do("Target.SetEndianess 0x1").contains("Invalid parameter"));
  Do("Target.PowerOn on");
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TARGET_POWER_ON]), 1u);
  Do("Target.PowerOn off");
  EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TARGET_POWER_ON]), 0u);
  EXPECT_TRUE(Do("Target.PowerOn maybe").contains("Invalid parameter"));
}

TEST_F(DeviceCommandsTest, MemoryMapSegmentsFromCommandsAndFiles) {
  MEMMAP_Clear(REGION_SEGMENT);
  Do("Target.AddMemorySegment RAM 20000000 0x100");  // a value text: decimal
  Do("Target.AddMemorySegment RAM 20000000 0x100");  // added twice, not merged
  EXPECT_TRUE(IsQuiet(Do("Target.AddMemorySegment Empty 0 0")));
  ASSERT_EQ(MEMMAP_GetRegionCount(REGION_SEGMENT), 2);
  MEMORY_REGION Region{};
  ASSERT_EQ(MEMMAP_GetRegion(REGION_SEGMENT, 0, &Region), 0);
  EXPECT_EQ(Region.Start, 20000000u);
  EXPECT_EQ(MEMMAP_GetSegmentName(Region), "RAM");
  EXPECT_TRUE(Do("Target.AddMemorySegment X 0x10 big").contains("Invalid parameter: big"));
  // A file replaces the segments; equal segments merge, one without a name is skipped.
  const QString sFile = m_Dir.filePath("map.xml");
  QFile File(sFile);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("<MemoryMap>\n"
             " <MemorySegment start=\"0x20000000\" size=\"0x10000\" access=\"Read/Write\" name=\"SRAM\"/>\n"
             " <MemorySegment START=\"0x0\" Size=\"0x40000\" access=\"readonly\" name=\"Flash\"/>\n"
             " <MemorySegment start=\"0x0\" size=\"0x40000\" access=\"ReadOnly\" name=\"Flash2\"/>\n"
             " <MemorySegment start=\"0x1000\" size=\"0x10\" access=\"ReadOnly\"/>\n"
             "</MemoryMap>\n");
  File.close();
  EXPECT_TRUE(IsQuiet(Do("Target.LoadMemoryMap " + sFile)));
  ASSERT_EQ(MEMMAP_GetRegionCount(REGION_SEGMENT), 2);
  ASSERT_EQ(MEMMAP_GetRegion(REGION_SEGMENT, 0, &Region), 0);
  EXPECT_EQ(Region.Start, 0u);
  EXPECT_EQ(Region.Access, 1);
  EXPECT_EQ(MEMMAP_GetSegmentName(Region), "Flash2");
  ASSERT_EQ(MEMMAP_GetRegion(REGION_SEGMENT, 1, &Region), 0);
  EXPECT_EQ(MEMMAP_GetSegmentName(Region), "SRAM");
  EXPECT_EQ(Region.Access, 2);
  EXPECT_TRUE(Do("Target.LoadMemoryMap " + m_Dir.filePath("none.xml")).contains("File not found"));
  EXPECT_EQ(MEMMAP_GetRegionCount(REGION_SEGMENT), 2);
  MEMMAP_Clear(REGION_SEGMENT);
}

}  // namespace
