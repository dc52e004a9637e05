// The core support plug-in host and the core layer: the library for a core
// id, loading our ARM and RISC-V plug-ins, refusing broken libraries with
// their messages, and the instruction side over a program image.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DeviceTestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SymbolDatabase.h"
#include "platform/TestElf.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "base/InstInfoStore.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/ItemWalk.h"
#include "target/RegCache.h"

namespace {

using DeviceTest::CLogCapture;

constexpr I32 CORE_ID_CM3 = 0x030000FF;
constexpr I32 CORE_ID_CM4 = 0x0E0000FF;
constexpr I32 CORE_ID_RV32 = 0x130000FF;
constexpr I32 CORE_ID_RV64 = 0x134000FF;

class CoreHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    COREHOST_SetProjectPluginPath(QString());
  }
  void TearDown() override {
    COREHOST_Deinit();
    COREHOST_SetProjectPluginPath(QString());
    CORE_FreeProgramImage();
  }
  // An instruction-information record put into the store by hand.
  static void Put(U64 Addr, U32 Len, U32 Flags) {
    INST_INFO Info{};
    Info.Length = Len;
    Info.Flags = Flags;
    STORE_GetInstInfoStore().pfPut(Addr, &Info);
  }
  static QString TestPlugin(const char* sName) {
    return QStringLiteral(TAVRO_TEST_PLUGIN_DIR "/") + QLatin1String(sName) + QStringLiteral(".so");
  }
};

TEST_F(CoreHostTest, DefaultLibraryByCoreId) {
  struct CASE {
    I32 CoreId;
    const char* sName;  // null: none
  };
  const CASE aCases[] = {{0x13000001, "CoralinRISCV"}, {0x0E000001, "CoralinARM"}, {0x10000001, nullptr},
                         {0x02FFFFFF, nullptr},        {0x15000000, nullptr},     {0x03000000, "CoralinARM"}};
  for (const CASE& c : aCases) {
    char ac[COREHOST_MAX_PATH + 1];
    const int r = COREHOST_GetDefaultPluginPath(c.CoreId, ac);
    if (!c.sName) {
      EXPECT_EQ(r, -1) << std::hex << c.CoreId;
      continue;
    }
    ASSERT_EQ(r, 0) << std::hex << c.CoreId;
    EXPECT_TRUE(QString::fromUtf8(ac).endsWith(QStringLiteral("/Plugins/Core/") + QLatin1String(c.sName) + ".so")) << ac;
    EXPECT_EQ(std::string(ac).find("//"), std::string::npos) << ac;
  }
}

TEST_F(CoreHostTest, LoadsArmAndRiscvPluginsAndReconfiguresTheSameFamily) {
  ASSERT_EQ(COREHOST_Init(CORE_ID_CM3), 0);
  EXPECT_TRUE(COREHOST_IsLoaded());
  EXPECT_TRUE(CORE_IsInitialized());
  EXPECT_TRUE(QString::fromUtf8(COREHOST_GetPluginPath()).endsWith("CoralinARM.so"));
  ASSERT_NE(CORE_GetPluginApi(), nullptr);
  EXPECT_EQ(CORE_CheckStaticInfo(), 0);
  EXPECT_EQ(CORE_GetPCTriloIndex(), static_cast<I32>(VEZOVUZE_ARM_REG_PC));
  EXPECT_EQ(CORE_GetCoreRegNo(VEZOVUZE_ARM_REG_PC), static_cast<I32>(CORE_GetPCRegNo()));
  EXPECT_TRUE(REGCACHE_IsEnabled());
  EXPECT_EQ(REGCACHE_GetNumRegs(), CORE_GetStaticInfo().MaxTriloRegIndex + 1);
  // Base types through the plug-in.
  EXPECT_EQ(CORE_GetBaseTypeSize(1, BASE_TYPE_INT), 4u);

  // A second core of the same family reconfigures the loaded plug-in.
  EXPECT_EQ(COREHOST_Init(CORE_ID_CM4), 2);
  EXPECT_EQ(COREHOST_GetCoreId(), CORE_ID_CM4);
  EXPECT_TRUE(CORE_IsInitialized());

  // Another family: the ARM plug-in goes, the RISC-V one comes.
  ASSERT_EQ(COREHOST_Init(CORE_ID_RV32), 0);
  EXPECT_TRUE(QString::fromUtf8(COREHOST_GetPluginPath()).endsWith("CoralinRISCV.so"));
  EXPECT_EQ(CORE_GetPCTriloIndex(), static_cast<I32>(VEZOVUZE_RV_REG_PC));

  EXPECT_EQ(COREHOST_Deinit(), 0);
  EXPECT_FALSE(COREHOST_IsLoaded());
  EXPECT_FALSE(CORE_IsInitialized());
  EXPECT_EQ(CORE_GetPluginApi(), nullptr);
  EXPECT_EQ(CORE_GetStaticInfo().InstAlign, 2u);  // the defaults again
  EXPECT_EQ(CORE_GetStaticInfo().MaxInstLen, 1u);
}

TEST_F(CoreHostTest, RefusesBrokenLibrariesWithTheirMessages) {
  struct CASE {
    const char* sLib;
    const char* sMessage;
  };
  const CASE aCases[] = {
      {"TestCoreNoGetName", "Invalid target core support plugin: required function 'CORE_PLUGIN_GetName' not found."},
      {"TestCoreRegSize", "Warning: register sizes > 64 bit are not yet supported"},
      {"TestCorePcIndex", "Invalid PC register index"},
      {"TestCoreInit", "Target core support plugin initialization failed: plugin API function 'Init' returned error code 7"},
  };
  for (const CASE& c : aCases) {
    CLogCapture Log;
    COREHOST_SetProjectPluginPath(TestPlugin(c.sLib));
    EXPECT_EQ(COREHOST_Init(CORE_ID_CM3), -1) << c.sLib;
    EXPECT_TRUE(Log.Has(c.sMessage)) << c.sLib;
    EXPECT_FALSE(COREHOST_IsLoaded());
    EXPECT_FALSE(CORE_IsInitialized());
    EXPECT_EQ(CORE_GetPluginApi(), nullptr);
  }
  // (The log capitalises the first letter of a message.)
  // The sound build of the same source loads.
  COREHOST_SetProjectPluginPath(TestPlugin("TestCoreSound"));
  EXPECT_EQ(COREHOST_Init(CORE_ID_CM3), 0);
  EXPECT_EQ(CORE_GetStaticInfo().NumRegs, 4u);

  // A missing file and an unknown core are refused before loading.
  CLogCapture Log;
  COREHOST_SetProjectPluginPath(TestPlugin("NoSuchPlugin"));
  EXPECT_EQ(COREHOST_Init(CORE_ID_CM3), -1);
  EXPECT_TRUE(Log.Has("Project Warning: target core support plugin not found at"));
  EXPECT_FALSE(COREHOST_IsLoaded());
  COREHOST_SetProjectPluginPath(QString());
  EXPECT_EQ(COREHOST_Init(0), -1);
  EXPECT_TRUE(Log.Has("Project Warning: unknown target device specified."));
  EXPECT_EQ(COREHOST_Init(0x10000001), -1);
  EXPECT_TRUE(Log.Has("Project Warning: target core support plugin not specified and could not determine default."));
}

TEST_F(CoreHostTest, StaticInfoChecks) {
  CLogCapture Log;
  CORE_SetLogFunc(COREHOST_Log);
  CORE_STATIC_INFO s{};
  s.InstAlign = 2; s.MinInstLen = 2; s.MaxInstLen = 4; s.MaxMnemonicLen = 8; s.NumRegs = 17; s.RegSize = 4;
  s.PCRegSize = 4; s.SPRegSize = 4; s.SPRegIndex = 13; s.PCRegIndex = 15; s.MaxUnwindRegIndex = 16;
  EXPECT_EQ(CORE_CheckStaticInfo(s), 0);
  struct CASE {
    void (*pfBreak)(CORE_STATIC_INFO&);
    const char* sMessage;
  };
  const CASE aCases[] = {
      {[](CORE_STATIC_INFO& i) { i.MinInstLen = 0; }, "Invalid minimum instruction length."},
      {[](CORE_STATIC_INFO& i) { i.MinInstLen = 8; }, "Invalid minimum instruction length."},
      {[](CORE_STATIC_INFO& i) { i.MaxMnemonicLen = 0; }, "Invalid maximum mnemonic length"},
      {[](CORE_STATIC_INFO& i) { i.InstAlign = 0; }, "Invalid instruction alignment"},
      {[](CORE_STATIC_INFO& i) { i.RegSize = 0; }, "Invalid register size"},
      {[](CORE_STATIC_INFO& i) { i.SPRegSize = 16; }, "Error: SP register is larger than 64 bit."},
      {[](CORE_STATIC_INFO& i) { i.SPRegIndex = 17; }, "Invalid SP register index"},
      {[](CORE_STATIC_INFO& i) { i.MaxUnwindRegIndex = 17; }, "Invalid maximum unwindable register index"},
  };
  for (const CASE& c : aCases) {
    CORE_STATIC_INFO Broken = s;
    c.pfBreak(Broken);
    EXPECT_EQ(CORE_CheckStaticInfo(Broken), -1) << c.sMessage;
    EXPECT_TRUE(Log.Has(c.sMessage)) << c.sMessage;
  }
  CORE_SetLogFunc(nullptr);
}

TEST_F(CoreHostTest, MemoryCallbackRefusesZeroBytesAndReadsTheImage) {
  CLogCapture Log;
  U8 ac[4] = {};
  EXPECT_EQ(COREHOST_ReadMemory(0x1000, 0, ac), -1);
  EXPECT_TRUE(Log.Has("Invalid target memory read request of size 0"));
  const U8 aBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const CORE_IMAGE_SEGMENT Seg{0x1000, 0x1000, 8, 40, 1, aBytes};
  ASSERT_EQ(CORE_InitProgramImage(1, &Seg), 0);
  EXPECT_EQ(COREHOST_ReadMemory(0x1004, 4, ac), 0);
  EXPECT_EQ(ac[0], 5);
  // Not connected: what the image does not hold cannot be read.
  EXPECT_EQ(COREHOST_ReadMemory(0x2000, 4, ac), -1);
}

// The instruction side over the program image of a built test program.
TEST_F(CoreHostTest, InstructionsOfTheProgramImage) {
  const QString Path = TestSupport::ProgramPath("basic", "cm3", "O0", 4);
  TestElf Elf = TestElf::Load(Path);
  ASSERT_TRUE(Elf.ok);
  std::vector<CORE_IMAGE_SEGMENT> aSegs;
  for (const auto& s : Elf.segments) {
    aSegs.push_back({s.addr, s.addr, s.bytes.size(), 40, 1, s.bytes.data()});
  }
  ASSERT_EQ(CORE_InitProgramImage(static_cast<U32>(aSegs.size()), aSegs.data()), 0);
  ASSERT_EQ(COREHOST_Init(CORE_ID_CM3), 0);

  const U64 Main = Elf.Addr("main") & ~1ull;
  INST_INFO Info{};
  ASSERT_GE(CORE_GetInstInfo(Main, &Info), 0);
  EXPECT_TRUE(Info.Length == 2 || Info.Length == 4);
  EXPECT_EQ(CORE_GetInstLength(Main), Info.Length);
  char ac[512] = {};
  EXPECT_EQ(CORE_DisassembleInst(Main, ac, sizeof(ac)), static_cast<int>(Info.Length));
  EXPECT_GT(strlen(ac), 0u);
  EXPECT_GT(CORE_GetInstEncodingText(Main, ac), 0);

  // Nothing at an address outside the image: length 0, never a crash.
  EXPECT_EQ(CORE_GetInstLength(0x1FFFFFF0), 0u);
  EXPECT_LT(CORE_GetInstInfo(0x1FFFFFF0, &Info), 0);
  EXPECT_EQ(Info.Length, 0u);
  EXPECT_FALSE(CORE_IsInstAddress(0x1FFFFFF0));

  // Analysis fills the store: the range is aligned down and then known.
  EXPECT_FALSE(CORE_IsInstAddress(Main));
  EXPECT_GT(Core::AnalyzeAdd(Main + 1, Main + 16, aSegs[0].pData), 0u);
  EXPECT_TRUE(CORE_IsInstAddress(Main));
  U64 Next = 0;
  ASSERT_EQ(CORE_GetNextInstAddr(Main, &Next), 0);
  EXPECT_EQ(Next, Main + CORE_GetInstLength(Main));
  EXPECT_EQ(CORE_GetInstSize(Main), CORE_GetInstLength(Main));
  EXPECT_EQ(CORE_GetInstSize(~0ull), 0u);
  // An address one past the end of a segment still belongs to it.
  EXPECT_EQ(CORE_GetAddressSize(aSegs[0].LinkAddr + aSegs[0].Size), 4u);
  EXPECT_EQ(CORE_GetMachineAt(aSegs[0].LinkAddr + aSegs[0].Size), 40u);
  // Values in the program's byte order.
  U64 v = 0;
  ASSERT_EQ(CORE_ReadProgramImageValue(aSegs[0].LinkAddr, 4, &v), 0);
  U32 Raw = 0;
  memcpy(&Raw, aSegs[0].pData, 4);
  EXPECT_EQ(v, Raw);
  EXPECT_EQ(CORE_ReadProgramImageValue(aSegs[0].LinkAddr, 3, &v), -1);
  EXPECT_TRUE(CORE_AddrDiffers(Main, Main + 2, true));
  EXPECT_FALSE(CORE_AddrDiffers(Main, Main + 1, true));
}

std::vector<std::string>& LayerLog() {
  static std::vector<std::string> s_Lines;
  return s_Lines;
}
int CaptureLayerLog(const char* sText, int32_t) {
  LayerLog().push_back(sText);
  return 0;
}
bool LayerLogHas(const std::string& s) {
  return std::find(LayerLog().begin(), LayerLog().end(), s) != LayerLog().end();
}

// Warnings of the layer go to the log file only: the layer's log function is watched here.
TEST_F(CoreHostTest, AnalysisRefusesBadRanges) {
  const U8 b[4] = {};
  LayerLog().clear();
  CORE_SetLogFunc(CaptureLayerLog);
  EXPECT_EQ(Core::AnalyzeAdd(0x1000, 0x1010, b), 0u);
  EXPECT_TRUE(LayerLogHas("Failed to analyze instruction byte stream: module not initialized"));
  ASSERT_EQ(COREHOST_Init(CORE_ID_CM3), 0);
  CORE_SetLogFunc(CaptureLayerLog);
  EXPECT_EQ(Core::AnalyzeAdd(0x1010, 0x1000, b), 0u);
  EXPECT_TRUE(LayerLogHas("Invalid address range input to function Core::AnalyzeAdd"));
  // Past the end of the 32-bit space (0x100000000, exclusive): refused whole, nothing stored.
  const std::pair<U64, U64> aOutside[] = {
      {0xFFFFFFF0ull, 0x100000002ull}, {0x100000000ull, 0x100000010ull}, {0xFFFFFFF0ull, ~0ull}};
  for (const auto& [Start, End] : aOutside) {
    LayerLog().clear();
    EXPECT_EQ(Core::AnalyzeAdd(Start, End, b), 0u) << std::hex << Start << "-" << End;
    EXPECT_TRUE(LayerLogHas("Cannot add to instruction cache outside 32-bit address range")) << std::hex << Start;
    EXPECT_FALSE(CORE_IsInstAddress(0xFFFFFFF0ull));
  }
  EXPECT_EQ(Core::AnalyzeAdd(0x1000, 0x1010, nullptr), 0u);
  CORE_SetLogFunc(COREHOST_Log);
}

// Code whose last byte is the last of the 32-bit space is analysed: Thumb code in
// [0xFFFFFFF0, 0x100000000) (nop, nop, push, add, bl, b, nop; objdump's lengths), its last
// instruction found at 0xFFFFFFFE with nothing after it, also with an instruction at 0.
TEST_F(CoreHostTest, AnalysisTakesCodeEndingAtTheEndOfThe32BitSpace) {
  const U8 aCode[16] = {0x00, 0xBF, 0x00, 0xBF, 0x80, 0xB5, 0x00, 0xAF,
                        0xFF, 0xF7, 0xE6, 0xFF, 0xFE, 0xE7, 0x00, 0xBF};
  const U8 aLow[2] = {0x00, 0xBF};
  const CORE_IMAGE_SEGMENT aSegs[] = {{0, 0, sizeof(aLow), 40, 1, aLow},
                                      {0xFFFFFFF0ull, 0xFFFFFFF0ull, sizeof(aCode), 40, 1, aCode}};
  ASSERT_EQ(CORE_InitProgramImage(2, aSegs), 0);
  ASSERT_EQ(COREHOST_Init(CORE_ID_CM3), 0);
  LayerLog().clear();
  CORE_SetLogFunc(CaptureLayerLog);
  EXPECT_EQ(Core::AnalyzeAdd(0, 2, aLow), 2u);
  EXPECT_EQ(Core::AnalyzeAdd(0xFFFFFFF0ull, 0x100000000ull, aCode), 16u);
  EXPECT_TRUE(LayerLog().empty());
  CORE_SetLogFunc(COREHOST_Log);
  std::string Lengths;
  for (U64 a = 0xFFFFFFF0ull; a < 0x100000000ull; a += 2) {
    Lengths += std::to_string(CORE_IsInstAddress(a) ? CORE_GetInstLength(a) : 0);
  }
  EXPECT_EQ(Lengths, "22224022");
  EXPECT_EQ(CORE_GetInstSize(0xFFFFFFFEull), 2u);
  EXPECT_EQ(CORE_GetInstSize(0xFFFFFFFAull), 2u);  // the second half of the bl
  U64 Next = 0;
  ASSERT_EQ(CORE_GetNextInstAddr(0xFFFFFFFAull, &Next), 0);
  EXPECT_EQ(Next, 0xFFFFFFFCull);
  EXPECT_EQ(CORE_GetNextInstAddr(0xFFFFFFFEull, &Next), -1);
  EXPECT_FALSE(CORE_IsInstAddress(0x100000000ull));
  EXPECT_TRUE(CORE_IsStraightLine(0xFFFFFFF0ull, 0xFFFFFFFCull));
  EXPECT_FALSE(CORE_IsStraightLine(0xFFFFFFF0ull, 0x100000000ull));  // the b at 0xFFFFFFFC
}

}  // namespace

namespace {

// Data items from the mapping symbols of a program file, and the analysis
// of its code sections.
TEST_F(CoreHostTest, DataItemsAndAnalysisOfAProgramFile) {
  const QByteArray Path = TestSupport::ProgramPath("basic", "cm3", "O0", 4).toUtf8();
  ELF_FILE* pFile = ELF_Open(Path.constData(), false);
  ASSERT_NE(pFile, nullptr);
  ELF_SetProgramFile(pFile);
  ASSERT_EQ(CORE_InitProgramImageFromElf(pFile), 0);
  ASSERT_EQ(COREHOST_Init(CORE_ID_CM3), 0);
  EXPECT_GT(CORE_GetNumDataItems(), 0u);

  // The first data item in a code section: the vector table at 0 is one.
  U64 DataAddr = ~0ull;
  for (U32 n = 0; n < ELF_GetSymCount(pFile) && DataAddr == ~0ull; ++n) {
    const char* s = ELF_GetElfSymName(pFile, n);
    const U64 v = ELF_GetElfSymValue(pFile, n);
    if (s && strcmp(s, "$d") == 0 && v > 0 && v < 0x20000000) {
      DataAddr = v;  // a literal pool inside the code
    }
  }
  ASSERT_NE(DataAddr, ~0ull);
  EXPECT_GE(CORE_FindDataItem(DataAddr), 0);
  EXPECT_EQ(CORE_GetDataItemSize(DataAddr), 4u);
  char* sName = nullptr;
  U64 Start = 0;
  U64 End = 0;
  ASSERT_EQ(CORE_GetMappingRegion(DataAddr, &sName, &Start, &End), 0);
  EXPECT_STREQ(sName, "$d");
  EXPECT_EQ(Start, DataAddr);
  EXPECT_GT(End, DataAddr);
  // The last unit before the next mapping symbol is shorter.
  if ((End - DataAddr) % 4 != 0) {
    EXPECT_EQ(CORE_GetDataItemSize(End - (End - DataAddr) % 4), (End - DataAddr) % 4);
  }
  char ac[512] = {};
  EXPECT_GT(CORE_DisassembleInst(DataAddr, ac, sizeof(ac)), 0);
  EXPECT_EQ(std::string(ac).rfind(".word", 0), 0u) << ac;
  EXPECT_EQ(CORE_GetItemSizeAt(DataAddr), 4u);

  // Analysis: code becomes known instruction addresses, data does not.
  EXPECT_GT(CORE_AnalyzeProgram(), 0u);
  EXPECT_FALSE(CORE_IsInstAddress(DataAddr));
  U64 First = 0;
  ASSERT_EQ(CORE_GetFirstCodeAddr(&First), 0);
  EXPECT_EQ(First, 0u);  // the vector table
  // Symbols: mapping symbols and local labels are never returned.
  U64 SymStart = 0;
  U64 SymEnd = 0;
  const I64 n = CORE_FindSymbol(DataAddr, true, 16, &sName, &SymStart, &SymEnd);
  if (n >= 0) {
    EXPECT_NE(sName[0], '$');
  }

  // The vector table's reset entry names the reset handler (a Thumb pointer).
  U64 Pointer = 0;
  ASSERT_GE(CORE_FindSymbolByPointer(4, true, 16, &sName, &Pointer, &SymEnd), 0);
  EXPECT_STREQ(sName, "Reset_Handler");
  EXPECT_EQ(Pointer & 1, 1u);
  // Inside a data item of the code the plug-in learns the symbol the stored pointer names.
  const CORE_DEBUGGER_API& Host = COREHOST_GetDebuggerApi();
  char* sByPointer = nullptr;
  const I64 ByPointer = CORE_FindSymbolByPointer(DataAddr, true, 16, &sByPointer, &Pointer, &SymEnd);
  EXPECT_EQ(Host.pfGetSymbolAt(DataAddr, &sName, &SymStart, &SymEnd), ByPointer < 0 ? -1 : ByPointer);
  if (ByPointer >= 0) {
    EXPECT_STREQ(sName, sByPointer);
  }

  // The core layer as the symbol database's program image.
  CORE_InstallProgramImageProvider();
  const PROGIMG_PROVIDER& Img = PROGIMG_Get();
  EXPECT_TRUE(Img.HasCoreDescription());
  EXPECT_EQ(Img.GetMinInstAlignment(), 2u);
  EXPECT_EQ(Img.GetLowestRunAddr(), 0u);
  PROGIMG_DATA_ITEM Item;
  ASSERT_TRUE(Img.FindDataItem(DataAddr + 2, &Item));
  EXPECT_EQ(Item.Address, DataAddr);
  EXPECT_EQ(Item.Name, QStringLiteral("$d"));
  // The plug-in's names of mapping symbols; none for another name.
  EXPECT_EQ(Img.GetMappingSymbolText(QStringLiteral("$d.pool")), QStringLiteral("data"));
  EXPECT_EQ(Img.GetMappingSymbolText(QStringLiteral("$t")), QStringLiteral("thumb"));
  EXPECT_EQ(Img.GetMappingSymbolText(QStringLiteral("main")), QString());
  EXPECT_TRUE(Img.AcceptProgramFile(QString::fromUtf8(Path)));
  PROGIMG_SetProvider(nullptr);

  ELF_SetProgramFile(nullptr);
  COREHOST_Deinit();
  ELF_Close(pFile);
}

// The core layer's image reads the open program's segments in place, as the
// main window opens a program: the segments' bytes stay the program's when
// the file then closes, by a failed reload or a close, and are read in place
// again after the next open. The freed file image's memory is refilled
// before the bytes are compared, so that bytes read from it would differ.
TEST_F(CoreHostTest, ImageReadsTheOpenProgramInPlaceAndKeepsItsBytesWhenTheFileCloses) {
  CORE_InstallProgramImageProvider();
  const QString Path = TestSupport::ProgramPath("basic", "cm3", "O0", 4);
  struct SEGMENT {
    U64 LoadAddr, LinkAddr;
    std::vector<U8> aBytes;
    bool operator==(const SEGMENT&) const = default;
  };
  auto Segments = [] {
    std::vector<SEGMENT> a;
    CORE_IMAGE_SEGMENT s{};
    for (U32 i = 0; CORE_GetProgramImageSegment(i, &s) == 0; ++i) {
      a.push_back({s.LoadAddr, s.LinkAddr, std::vector<U8>(s.pData, s.pData + s.Size)});
      EXPECT_EQ(CORE_GetProgramImageData(s.LinkAddr, static_cast<U32>(s.Size)), s.pData);
    }
    return a;
  };
  auto ReadInPlace = [] {
    CORE_IMAGE_SEGMENT s{};
    bool InPlace = CORE_GetNumProgramImageSegments() > 0;
    for (U32 i = 0; CORE_GetProgramImageSegment(i, &s) == 0; ++i) InPlace = InPlace && ELF_IsInOpenImage(s.pData, s.Size);
    return InPlace;
  };
  auto RefillFreedMemory = [](U64 Bytes) {
    std::vector<std::vector<U8>> a;
    for (int i = 0; i < 8; ++i) a.emplace_back(Bytes, 0xA5);
    return a;
  };
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  const U64 FileSize = ELF_GetProgramFile()->FileSize;
  const std::vector<SEGMENT> Open = Segments();
  ASSERT_FALSE(Open.empty());
  EXPECT_TRUE(ReadInPlace());
  EXPECT_NE(ELFWRAP_Open(Path + QStringLiteral(".missing")), 0);
  {
    const auto Fill = RefillFreedMemory(FileSize);
    EXPECT_EQ(Segments(), Open);
    EXPECT_FALSE(ReadInPlace());
  }
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  EXPECT_EQ(Segments(), Open);
  EXPECT_TRUE(ReadInPlace());
  ELFWRAP_Close();
  {
    const auto Fill = RefillFreedMemory(FileSize);
    EXPECT_EQ(Segments(), Open);
  }
  PROGIMG_SetProvider(nullptr);
}

// The open hands the program's code back to the system: the image reads the
// chunks a reader asks for again from the file that was read, and the rest
// stays out of memory. A file that closes leaves its code to the image in
// full; where the file was changed in place, the bytes are not had, the reads
// fail and the image empties rather than answer other bytes or zeros.
TEST_F(CoreHostTest, ProgramCodeIsReadAgainWhenAskedForAndKeptWhenTheFileCloses) {
  CORE_InstallProgramImageProvider();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("gen.elf"));
  ASSERT_TRUE(QFile::copy(TestSupport::ProgramsDir() + QStringLiteral("/gen-cm3-O0-dwarf5-100.elf"), Path));
  const TestElf Elf = TestElf::Load(Path);
  ASSERT_TRUE(Elf.ok);
  ASSERT_FALSE(Elf.segments.empty());
  const std::vector<U8>& Code = Elf.segments[0].bytes;
  const U64 CodeAddr = Elf.segments[0].addr;
  ASSERT_GT(Code.size(), 256u << 10);
  auto Read = [](U64 Addr, U32 Len) {
    std::vector<U8> a(Len);
    return CORE_ReadProgramImage(Addr, Len, a.data()) == static_cast<int>(Len) ? a : std::vector<U8>{};
  };
  auto FileBytes = [&](U64 Offset, U32 Len) { return std::vector<U8>(Code.begin() + Offset, Code.begin() + Offset + Len); };

  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  const U8* pImage = ELF_GetSegmentImage(ELF_GetProgramFile(), 0);
  ASSERT_NE(pImage, nullptr);
  const size_t NumPages = (Code.size() + 4095) / 4096;
  const size_t AtOpen = TestSupport::ResidentPages(pImage, Code.size());
  EXPECT_LT(AtOpen, NumPages / 4);
  const U64 Middle = Code.size() / 2;
  EXPECT_EQ(Read(CodeAddr + Middle, 64), FileBytes(Middle, 64));
  EXPECT_LE(TestSupport::ResidentPages(pImage, Code.size()), AtOpen + 2 * (64 << 10) / 4096);
  ELFWRAP_Close();
  EXPECT_EQ(Read(CodeAddr, static_cast<U32>(Code.size())), Code);

  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  {
    QFile InPlace(Path);
    ASSERT_TRUE(InPlace.open(QIODevice::ReadWrite));
    InPlace.write(QByteArray(static_cast<int>(InPlace.size()), '\xAA'));
  }
  struct timespec Times[2] = {{0, UTIME_NOW}, {time(nullptr) + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.toUtf8().constData(), Times, 0), 0);
  EXPECT_TRUE(Read(CodeAddr + Middle, 64).empty());
  ELFWRAP_Close();
  EXPECT_EQ(CORE_GetNumProgramImageSegments(), 0u);
  EXPECT_TRUE(Read(CodeAddr, 64).empty());
  PROGIMG_SetProvider(nullptr);
}

// Large programs are analysed on several threads; the store must end up as
// the analysis on one thread leaves it. A walk over the program's items on
// several threads hands over the texts one thread makes, in the same order.
// Tasks and segments of 64 bytes give the small test programs many tasks; the last
// program's code (with literal pools) ends at the end of the 32-bit address space.
TEST_F(CoreHostTest, AnalysisAndItemWalkOnSeveralThreadsGiveWhatOneThreadGives) {
  const struct {
    const char* sProgram;
    const char* sCore;
    I32 CoreId;
    const char* sFile = nullptr;  // in the programs' folder, in place of the O2 build of the program
    U64 InstBytes = 0;            // the lengths of objdump's instructions, where given
  } aCases[] = {{"flow", "cm3", CORE_ID_CM3},
                {"basic", "cm4", CORE_ID_CM4},
                {"flow", "rv32", CORE_ID_RV32},
                {"flow", "rv32", CORE_ID_RV64},  // 64-bit addresses: the paged store, filled by one thread
                {"at4g", "cm3", CORE_ID_CM3, "/at4g/at4g-cm3-O0-dwarf5.elf", 172}};
  for (const auto& c : aCases) {
    const QByteArray Path = (c.sFile ? TestSupport::ProgramsDir() + QLatin1String(c.sFile)
                                     : TestSupport::ProgramPath(c.sProgram, c.sCore, "O2", 4))
                                .toUtf8();
    ELF_FILE* pFile = ELF_Open(Path.constData(), false);
    ASSERT_NE(pFile, nullptr) << Path.constData();
    ELF_SetProgramFile(pFile);
    ASSERT_EQ(CORE_InitProgramImageFromElf(pFile), 0);
    ASSERT_EQ(COREHOST_Init(c.CoreId), 0);
    const STORE_INST_INFO_OPS& Store = STORE_GetInstInfoStore();
    // Every code address's answer: the stored record's bytes or the store's refusal.
    auto Contents = [&] {
      std::string s;
      for (U32 n = 0; n < ELF_GetNumSections(pFile); ++n) {
        if (!(ELF_GetSectionFlags(pFile, n) & 0x4)) {
          continue;
        }
        const U64 Start = ELF_GetSectionAddr(pFile, n);
        for (U64 a = Start; a < Start + ELF_GetSectionSize(pFile, n); a += 2) {
          char ab[STORE_INST_INFO_SIZE] = {};
          const int r = Store.pfGet(ab, a);
          s += std::to_string(r) + (r > 0 ? std::string(ab, sizeof(ab)) : std::string()) + ';';
        }
      }
      return s;
    };
    CORE_SetAnalysisThreads(1, 0);
    Store.pfClear();
    const U64 OneSum = CORE_AnalyzeProgram();
    const std::string One = Contents();
    for (U32 Threads : {2u, 5u}) {
      CORE_SetAnalysisThreads(Threads, 64);
      Store.pfClear();
      EXPECT_EQ(CORE_AnalyzeProgram(), OneSum) << Path.constData() << " " << Threads;
      EXPECT_TRUE(Contents() == One) << Path.constData() << " " << Threads;
    }
    CORE_SetAnalysisThreads(0, 0);
    EXPECT_GT(OneSum, 0u);
    EXPECT_TRUE(c.InstBytes == 0 || OneSum == c.InstBytes) << Path.constData() << " " << OneSum;

    // The code sections, and short ranges, one from an odd address.
    std::vector<std::pair<U64, U64>> Ranges;
    for (U32 n = 0; n < ELF_GetNumSections(pFile); ++n) {
      if (ELF_GetSectionFlags(pFile, n) & 0x4) {
        const U64 Start = ELF_GetSectionAddr(pFile, n);
        Ranges.emplace_back(Start, Start + ELF_GetSectionSize(pFile, n));
        Ranges.emplace_back(Start + 11, Start + 50);
        Ranges.emplace_back(Start + 50, Start + 90);
      }
    }
    auto Walk = [&](const CORE_ITEM_STEP_FUNC& pfStep, U32 Threads) {
      std::string s;
      CORE_WalkItems(
          Ranges, CORE_GetInstAlign(), pfStep,
          [](U64 a, std::string* psText) {
            char ac[512] = {};
            psText->assign(CORE_DisassembleInst(a, ac, sizeof(ac)) >= 0 ? ac : "-");
          },
          [&](U64 a, const char* sText, size_t Len) { s += std::to_string(a) + ' ' + std::string(sText, Len) + ';'; },
          Threads, 0, 64);
      return s;
    };
    // Item by item; by 6 bytes, which meets few of the segment starts guessed
    // from the store; and with steps of 0 that end ranges early.
    const CORE_ITEM_STEP_FUNC aSteps[] = {
        [](U64 a) { return std::max<U32>(CORE_GetItemSizeAt(a), 2); },
        [](U64) { return 6u; },
        [](U64 a) { return a % 194 == 0 ? 0u : std::max<U32>(CORE_GetItemSizeAt(a), 2); },
    };
    for (size_t k = 0; k < std::size(aSteps); ++k) {
      const std::string OneWalk = Walk(aSteps[k], 1);
      EXPECT_GT(OneWalk.size(), 500u) << Path.constData() << " step " << k;
      for (U32 Threads : {2u, 5u}) {
        EXPECT_TRUE(Walk(aSteps[k], Threads) == OneWalk) << Path.constData() << " step " << k << " " << Threads;
      }
    }
    ELF_SetProgramFile(nullptr);
    COREHOST_Deinit();
    CORE_FreeProgramImage();
    ELF_Close(pFile);
  }
}

}  // namespace

namespace {

// Queries over the instruction-information store, filled by hand under a
// core with alignment 2 and instruction lengths 2 to 4 (the small test plug-in).
TEST_F(CoreHostTest, NextInstructionSizesAndStraightLines) {
  COREHOST_SetProjectPluginPath(TestPlugin("TestCoreSound"));
  ASSERT_EQ(COREHOST_Init(CORE_ID_CM3), 0);
  ASSERT_NE(STORE_GetInstInfoStore().pfPut, nullptr);
  const U64 A = 0x1000;
  Put(A, 2, 0);
  Put(A + 6, 2, 0);
  // Only the next two aligned addresses are tried (maximum length 4).
  U64 Next = 0;
  EXPECT_EQ(CORE_GetNextInstAddr(A, &Next), -1);
  Put(A + 4, 2, INST_FLAG_TRANSFER | INST_FLAG_CALL);
  ASSERT_EQ(CORE_GetNextInstAddr(A, &Next), 0);
  EXPECT_EQ(Next, A + 4);
  EXPECT_EQ(CORE_GetNextInstAddr(A + 1, &Next), 0);
  EXPECT_EQ(Next, A + 4);
  // Sizes: a known instruction its length; elsewhere the distance to the next one.
  EXPECT_TRUE(CORE_IsInstAddress(A));
  EXPECT_EQ(CORE_GetInstSize(A), 2u);
  EXPECT_EQ(CORE_GetInstSize(A + 2), 2u);
  EXPECT_EQ(CORE_GetInstSize(0x3000), 2u);  // nothing near: the minimum length
  // A call is straight-line code for a step over; a branch that may be taken is not.
  EXPECT_TRUE(CORE_IsStraightLine(A, A + 8));
  Put(A + 6, 2, INST_FLAG_MAY_BRANCH);
  EXPECT_TRUE(CORE_IsStraightLine(A + 1, A + 6));
  EXPECT_FALSE(CORE_IsStraightLine(A + 1, A + 7));
  Put(A + 6, 2, INST_FLAG_TRANSFER);
  EXPECT_FALSE(CORE_IsStraightLine(A, A + 8));
  // The store is emptied when the core goes.
  COREHOST_Deinit();
  EXPECT_FALSE(CORE_IsInstAddress(A));
}

// At the top of a 64-bit address space (the RV64 core, the store filled by hand): the
// instruction after the last but one's second half, and straight-line code up to the last
// address, whatever the code at the bottom of the address space is.
TEST_F(CoreHostTest, NextInstructionAndStraightLinesAtTheTopOfTheAddressSpace) {
  ASSERT_EQ(COREHOST_Init(CORE_ID_RV64), 0);
  ASSERT_NE(STORE_GetInstInfoStore().pfPut, nullptr);
  const U64 Last = ~0ull;
  Put(Last - 5, 4, INST_FLAG_TRANSFER | INST_FLAG_CALL);
  Put(Last - 1, 2, 0);
  Put(2, 2, INST_FLAG_MAY_BRANCH);
  U64 Next = 0;
  ASSERT_EQ(CORE_GetNextInstAddr(Last - 3, &Next), 0);
  EXPECT_EQ(Next, Last - 1);
  EXPECT_TRUE(CORE_IsStraightLine(Last - 5, Last));
}

}  // namespace

namespace {

QString s_AskedTitle;
QString AnswerTestPlugin(const QString& sTitle, const QString&) {
  s_AskedTitle = sTitle;
  return QStringLiteral(TAVRO_TEST_PLUGIN_DIR "/TestCoreSound.so");
}

// A missing default library: the user is asked only when that is allowed,
// and the chosen path becomes the project's.
TEST_F(CoreHostTest, MissingDefaultLibraryAsksTheUser) {
  s_AskedTitle.clear();
  COREHOST_SetPluginsDir(QStringLiteral("/nonexistent"));
  COREHOST_SetAskPathFunc(AnswerTestPlugin);
  {
    CLogCapture Log;
    EXPECT_EQ(COREHOST_Init(CORE_ID_CM3, false), -1);
    EXPECT_TRUE(Log.Has("Project Warning: target core support plugin not found at /nonexistent/Core/CoralinARM.so"));
    EXPECT_TRUE(s_AskedTitle.isEmpty());
  }
  EXPECT_EQ(COREHOST_Init(CORE_ID_CM3, true), 0);
  EXPECT_EQ(s_AskedTitle, QStringLiteral("Project Warning"));
  EXPECT_TRUE(COREHOST_GetProjectPluginPath().endsWith("TestCoreSound.so"));
  COREHOST_SetAskPathFunc(nullptr);
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
}

}  // namespace
