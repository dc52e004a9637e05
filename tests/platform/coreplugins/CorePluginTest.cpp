// Behaviour of our core support plug-ins through their exported interface:
// flow classification and text of single instructions, bad input, the static
// description as the host checks it, registers, mapping symbols, base types,
// ELF headers, vector catch and the CPU register set files.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <dlfcn.h>

#include <cstring>
#include <algorithm>
#include <set>

#include "PluginTestHost.h"
#include "support/TestSupport.h"

using namespace CorePluginTest;

namespace {

// Core ids given when a plug-in is loaded. The expected results below depend on them: CORE_M4 has
// 96 registers where CORE_M0 and CORE_M3 have 23, and CORE_RV64 has 8-byte addresses where
// CORE_RV32 has 4-byte ones.
const uint32_t CORE_M0 = 0x06000000;
const uint32_t CORE_M3 = 0x03000000;
const uint32_t CORE_M4 = 0x0E000000;
const uint32_t CORE_RV32 = 0x13000000;
const uint32_t CORE_RV64 = 0x13400000;

// One instruction and what the plug-in must report for it. Target is 0 when the instruction alone
// does not give it, as with a branch through a register. SpDelta is the signed change of the stack
// pointer in bytes, negative when the stack grows.
struct INST_CASE {
  uint64_t Addr;
  std::vector<uint8_t> Bytes;
  const char* sText;  // expected text, "" when not checked
  uint32_t Length;
  uint32_t Flags;
  uint64_t Target;
  int32_t SpDelta;
};

// Runs each case against an image of its own, so bytes of one case cannot satisfy another. The
// plug-in is queried for facts and text first, and the results are compared after the image is
// taken away.
void CheckCases(CLoadedPlugin& Plugin, const std::vector<INST_CASE>& Cases) {
  for (const INST_CASE& c : Cases) {
    CTestImage Image;
    Image.AddBytes(c.Addr, c.Bytes);
    // Little-endian 0x12345678 at 0x1000. The LDR case at 0xFF8 reads it: the Thumb PC is 0xFF8 +
    // 4 = 0xFFC, and the offset of 4 leads to 0x1000.
    Image.AddBytes(0x1000, {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0});  // a literal for the loads
    CLoadedPlugin::SetImage(&Image);
    int r = 0;
    INST_INFO Info = Plugin.InstInfo(c.Addr, &r);
    std::string Text = Plugin.Disassemble(c.Addr);
    // The image is local to this pass of the loop, so it must be deregistered before it is
    // destroyed.
    CLoadedPlugin::SetImage(nullptr);
    SCOPED_TRACE(c.sText);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Info.Length, c.Length);
    EXPECT_EQ(Info.Flags, c.Flags) << std::hex << Info.Flags;
    EXPECT_EQ(Info.Target, c.Target) << std::hex << Info.Target;
    EXPECT_EQ(Info.SpDelta, c.SpDelta);
    if (*c.sText) {
      EXPECT_EQ(Text, c.sText);
    }
  }
}

// Flag sets shared by the case tables. An unconditional direct branch is T | B, while a
// conditional one is B | COND without the transfer flag, because execution may also continue with
// the next instruction. CALL and RET are added to T.
const uint32_t T = INST_FLAG_TRANSFER;
const uint32_t B = INST_FLAG_BRANCH | INST_FLAG_TARGET_KNOWN;
const uint32_t CALL = INST_FLAG_CALL;
const uint32_t RET = INST_FLAG_RETURN;
const uint32_t COND = INST_FLAG_MAY_BRANCH | INST_FLAG_CONDITIONAL;

TEST(ArmPluginTest, ClassifiesAndFormatsInstructions) {
  CLoadedPlugin Plugin("CoralinARM", CORE_M4);
  ASSERT_TRUE(Plugin.Ok());
  // Direct Thumb branches count from the instruction address plus 4: BEQ with offset 0 at 0x100
  // goes to 0x104, and 0xE7FE with offset -4 goes back to 0x100. PUSH of two registers gives -8.
  // BLX R3 and TBB carry no known target, since it comes from a register or a table. The two cases
  // without text are a load of PC from the stack, which counts as a return, and a store of LR to
  // it.
  CheckCases(Plugin, {
      {0x100, {0x10, 0xB5}, "PUSH\t{R4, LR}", 2, 0, 0, -8},
      {0x100, {0x10, 0xBD}, "POP\t{R4, PC}", 2, T | RET, 0, 8},
      {0x100, {0x70, 0x47}, "BX\tLR", 2, T | RET, 0, 0},
      {0x100, {0x98, 0x47}, "BLX\tR3", 2, T | CALL, 0, 0},
      {0x100, {0xFE, 0xE7}, "B\t0x00000100", 2, T | B, 0x100, 0},
      {0x100, {0x00, 0xD0}, "BEQ\t0x00000104", 2, B | COND, 0x104, 0},
      {0x100, {0x00, 0xB1}, "CBZ\tR0, 0x00000104", 2, B | COND, 0x104, 0},
      {0x100, {0x00, 0xF0, 0x00, 0xF8}, "BL\t0x00000104", 4, T | B | CALL, 0x104, 0},
      {0xFF8, {0x01, 0x48}, "LDR\tR0, [PC, #4]\t; [0x00001000] = 0x12345678", 2, INST_FLAG_MEM_TARGET, 0x1000, 0},
      {0x100, {0x5D, 0xF8, 0x04, 0xFB}, "", 4, T | RET, 0, 4},
      {0x100, {0x4D, 0xF8, 0x04, 0xED}, "", 4, 0, 0, -4},
      {0x100, {0xDF, 0xE8, 0x00, 0xF0}, "TBB\t[PC, R0]", 4, T, 0, 0},
      {0x100, {0xAB, 0xBE}, "BKPT\t#0xAB", 2, INST_FLAG_SKIP, 0, 0},
      {0x100, {0x00, 0xDF}, "SVC\t#0", 2, INST_FLAG_ENTRY, 0, 0},
      {0x100, {0x00, 0xBF}, "NOP", 2, INST_FLAG_NOP, 0, 0},
      {0x100, {0xC0, 0x46}, "NOP\t; (MOV R8, R8)", 2, INST_FLAG_NOP, 0, 0},
      {0x100, {0x84, 0xB0}, "SUB\tSP, #0x10", 2, 0, 0, -16},
      {0x100, {0x04, 0xB0}, "ADD\tSP, #0x10", 2, 0, 0, 16},
      {0x100, {0x2D, 0xED, 0x02, 0x8B}, "VPUSH\t{D8}", 4, 0, 0, -8},
  });
}

// Instructions of an IT block carry its conditions; the state does not leak
// into instructions decoded afterwards.
TEST(ArmPluginTest, InstructionsOfAnItBlockAreConditional) {
  CLoadedPlugin Plugin("CoralinARM", CORE_M3);
  ASSERT_TRUE(Plugin.Ok());
  CTestImage Image;
  // 0x100: LSL.W R12, R3, LR (its second half looks like a 32-bit prefix); IT HS; ORRHS R12, R12, #2
  Image.AddBytes(0x100, {0x03, 0xFA, 0x0E, 0xFC, 0x28, 0xBF, 0x4C, 0xF0, 0x02, 0x0C});
  // 0x200: ITTE GT; MOVGT R1, R3; BXGT LR; MOVLE R1, R3; MOV R1, R3
  Image.AddBytes(0x200, {0xC6, 0xBF, 0x19, 0x46, 0x70, 0x47, 0x19, 0x46, 0x19, 0x46});
  CLoadedPlugin::SetImage(&Image);
  // The instruction is asked for alone, so its condition has to come from the IT at 0x104, two
  // bytes before it.
  EXPECT_EQ(Plugin.Disassemble(0x106), "ORRHS\tR12, R12, #2");
  EXPECT_EQ(Plugin.InstInfo(0x106).Flags, static_cast<uint32_t>(INST_FLAG_CONDITIONAL));
  EXPECT_EQ(Plugin.Disassemble(0x204), "BXGT\tLR");
  // Inside the block the return may not happen, so it has the COND flags in place of the transfer
  // flag that a plain BX LR has.
  EXPECT_EQ(Plugin.InstInfo(0x204).Flags, static_cast<uint32_t>(INST_FLAG_RETURN | COND));
  EXPECT_EQ(Plugin.Disassemble(0x206), "MOVLE\tR1, R3");
  // ITTE covers three instructions, at 0x202, 0x204 and 0x206. The one at 0x208 has the same bytes
  // as the first and third but lies behind the block, so it carries no condition.
  EXPECT_EQ(Plugin.Disassemble(0x208), "MOV\tR1, R3");
  EXPECT_EQ(Plugin.Disassemble(0x200), "ITTE\tGT");
  EXPECT_EQ(Plugin.InstInfo(0x200).Flags, 0u);  // the IT instruction itself always runs
  EXPECT_EQ(Plugin.InstInfo(0x104).Flags, 0u);
  EXPECT_EQ(Plugin.Disassemble(0x208), "MOV\tR1, R3");  // right after the IT instruction itself
  EXPECT_EQ(Plugin.InstInfo(0x208).Flags, 0u);
  CLoadedPlugin::SetImage(nullptr);
}

TEST(ArmPluginTest, BranchTextNamesTheTargetSymbol) {
  CLoadedPlugin Plugin("CoralinARM", CORE_M3);
  ASSERT_TRUE(Plugin.Ok());
  CTestImage Image;
  ASSERT_TRUE(Image.LoadElf(TestSupport::ProgramPath("basic", "cm3", "O0", 4).toStdString()));
  CLoadedPlugin::SetImage(&Image);
  // Reset_Handler calls main; find the call in the first 0x100 bytes of the handler.
  uint64_t Handler = 0;
  for (const ELF_SYMBOL& s : Image.Symbols()) {
    if (s.Name == "Reset_Handler") {
      // A Thumb function symbol has bit 0 set; the instruction address is the value without it.
      Handler = s.Value & ~1ull;
    }
  }
  ASSERT_NE(Handler, 0u);
  bool Found = false;
  // Steps of 2 reach each halfword without following instruction lengths. The first address
  // reported as a call ends the scan, and its text must name main.
  for (uint64_t a = Handler; a < Handler + 0x100 && !Found; a += 2) {
    INST_INFO Info = Plugin.InstInfo(a);
    if (Info.Flags & INST_FLAG_CALL) {
      std::string Text = Plugin.Disassemble(a);
      EXPECT_NE(Text.find("\t<main>"), std::string::npos) << Text;
      Found = true;
    }
  }
  CLoadedPlugin::SetImage(nullptr);
  // Without this check a scan that met no call would pass with nothing compared.
  EXPECT_TRUE(Found);
}

TEST(RiscvPluginTest, ClassifiesAndFormatsInstructions) {
  CLoadedPlugin Plugin("CoralinRISCV", CORE_RV32);
  ASSERT_TRUE(Plugin.Ok());
  const uint64_t A = 0x20400000;
  // Compressed and 4-byte encodings must give the same text and differ only in length: 0x1141 and
  // 0xFF010113 both lower sp by 16. The link register decides between call and jump: JAL that
  // writes ra is a call, and the same instruction writing x0 is shown as J. JALR through t0 has no
  // known target, so Target is 0.
  CheckCases(Plugin, {
      {A, {0x13, 0x01, 0x01, 0xFF}, "ADDI\tsp, sp, -0x10", 4, 0, 0, -16},
      {A, {0x41, 0x11}, "ADDI\tsp, sp, -0x10", 2, 0, 0, -16},
      {A, {0xEF, 0x00, 0x80, 0x00}, "JAL\t0x20400008", 4, T | B | CALL, A + 8, 0},
      {A, {0xE7, 0x80, 0x02, 0x00}, "JALR\tt0", 4, T | CALL, 0, 0},
      {A, {0x67, 0x80, 0x00, 0x00}, "RET", 4, T | RET, 0, 0},
      {A, {0x82, 0x80}, "RET", 2, T | RET, 0, 0},
      {A, {0x6F, 0x00, 0x00, 0x00}, "J\t0x20400000", 4, T | B, A, 0},
      {A, {0x01, 0xA0}, "J\t0x20400000", 2, T | B, A, 0},
      {A, {0x63, 0x04, 0x05, 0x00}, "BEQZ\ta0, 0x20400008", 4, B | COND, A + 8, 0},
      {A, {0x63, 0x44, 0xB5, 0x00}, "BLT\ta0, a1, 0x20400008", 4, B | COND, A + 8, 0},
      {A, {0x73, 0x00, 0x00, 0x00}, "ECALL", 4, INST_FLAG_ENTRY, 0, 0},
      {A, {0x73, 0x00, 0x10, 0x00}, "EBREAK", 4, INST_FLAG_SKIP, 0, 0},
      {A, {0x02, 0x90}, "EBREAK", 2, INST_FLAG_SKIP, 0, 0},
      {A, {0x73, 0x00, 0x20, 0x30}, "MRET", 4, T | RET, 0, 0},
      {A, {0x13, 0x00, 0x00, 0x00}, "NOP", 4, INST_FLAG_NOP, 0, 0},
      {A, {0x01, 0x00}, "NOP", 2, INST_FLAG_NOP, 0, 0},
      {A, {0x13, 0x05, 0x50, 0x00}, "LI\ta0, 5", 4, 0, 0, 0},
      {A, {0x13, 0x05, 0x04, 0x00}, "MV\ta0, s0", 4, 0, 0, 0},
      {A, {0x73, 0x25, 0x40, 0xF1}, "CSRR\ta0, mhartid", 4, 0, 0, 0},
      {A, {0x73, 0x90, 0x57, 0x30}, "CSRW\tmtvec, a5", 4, 0, 0, 0},
      {A, {0x83, 0x27, 0xC1, 0x00}, "LW\ta5, 0xC(sp)", 4, 0, 0, 0},
      {A, {0x37, 0x55, 0x34, 0x12}, "LUI\ta0, 0x12345", 4, 0, 0, 0},
      {A, {0x2F, 0x25, 0xB6, 0x00}, "AMOADD.W\ta0, a1, (a2)", 4, 0, 0, 0},
      {A, {0x33, 0x05, 0xB5, 0x02}, "MUL\ta0, a0, a1", 4, 0, 0, 0},
  });
}

TEST(RiscvPluginTest, Rv64CoreDecodesRv64Instructions) {
  CLoadedPlugin Plugin("CoralinRISCV", CORE_RV64);
  ASSERT_TRUE(Plugin.Ok());
  // These instructions exist only on 64-bit cores. The LD bytes are the same ones that
  // NoInstructionGivesLengthZero expects a CORE_RV32 plug-in to refuse.
  CheckCases(Plugin, {
      {0x80000000, {0x03, 0x35, 0x81, 0x00}, "LD\ta0, 8(sp)", 4, 0, 0, 0},
      {0x80000000, {0x1B, 0x05, 0x15, 0x00}, "ADDIW\ta0, a0, 1", 4, 0, 0, 0},
      {0x80000000, {0x22, 0xE4}, "SD\ts0, 8(sp)", 2, 0, 0, 0},
  });
}

// An address that holds no instruction: length 0 and a failure, never a crash.
TEST(CorePluginTest, NoInstructionGivesLengthZero) {
  struct BAD_CASE {
    const char* sPlugin;
    uint32_t CoreId;
    std::vector<uint8_t> Bytes;  // at 0x100; empty: nothing readable
  };
  const BAD_CASE Cases[] = {
      {"CoralinARM", CORE_M3, {}},
      {"CoralinARM", CORE_M3, {0x00, 0xF0}},               // first half of a 32-bit instruction only
      {"CoralinRISCV", CORE_RV32, {}},
      {"CoralinRISCV", CORE_RV32, {0x13, 0x05}},            // first half of a 32-bit instruction only
      {"CoralinRISCV", CORE_RV32, {0xFF, 0xFF, 0xFF, 0xFF}}, // a 48-bit or longer encoding
      {"CoralinRISCV", CORE_RV32, {0x03, 0x35, 0x81, 0x00}}, // ld: RV64 only
  };
  for (const BAD_CASE& c : Cases) {
    CLoadedPlugin Plugin(c.sPlugin, c.CoreId);
    ASSERT_TRUE(Plugin.Ok());
    CTestImage Image;
    // With no bytes added the image is still registered, so the read itself fails rather than the
    // lookup of an image.
    if (!c.Bytes.empty()) {
      Image.AddBytes(0x100, c.Bytes);
    }
    CLoadedPlugin::SetImage(&Image);
    int r = 0;
    INST_INFO Info = Plugin.InstInfo(0x100, &r);
    // Starts at a value the check below rejects, so an untouched length cannot pass as a failure.
    int Len = 1;
    std::string Text = Plugin.Disassemble(0x100, &Len);
    // Filled with text beforehand to show that a failing call leaves an empty string and not the
    // old contents.
    char acEnc[512] = "x";
    int EncResult = Plugin.Api().pfGetInstEncodingText(0, 0x100, 0, acEnc, sizeof(acEnc));
    CLoadedPlugin::SetImage(nullptr);
    EXPECT_LT(r, 0);
    EXPECT_EQ(Info.Length, 0u);
    EXPECT_LE(Len, 0);
    EXPECT_EQ(Text, "");
    EXPECT_LT(EncResult, 0);
    EXPECT_STREQ(acEnc, "");
  }
}

TEST(CorePluginTest, EncodingAndDataTexts) {
  CLoadedPlugin Arm("CoralinARM", CORE_M4);
  CTestImage Image;
  // Eleven bytes: a 4-byte instruction at 0x100, a data word at 0x104 and three loose bytes at
  // 0x108. The last readable address is 0x10A.
  Image.AddBytes(0x100, {0x00, 0xF0, 0x3F, 0xF8, 0x00, 0x00, 0x01, 0x20, 0xAB, 0xCD, 0xEF});
  CLoadedPlugin::SetImage(&Image);
  char ac[512];
  EXPECT_EQ(Arm.Api().pfGetInstEncodingText(0, 0x100, 4, ac, sizeof(ac)), 4);
  // A 32-bit Thumb instruction is shown as two halfwords, each read little-endian: 00 F0 3F F8
  // gives F000 F83F. The data word at 0x104 is read as one unit instead and gives 20010000.
  EXPECT_STREQ(ac, "F000 F83F");
  EXPECT_EQ(Arm.Api().pfDisassembleData(0x104, 4, ac, sizeof(ac)), 4);
  EXPECT_STREQ(ac, ".word\t0x20010000");
  EXPECT_EQ(Arm.Api().pfDisassembleData(0x108, 2, ac, sizeof(ac)), 2);
  EXPECT_STREQ(ac, ".hword\t0xCDAB");
  // Sizes 4 and 2 become one little-endian .word or .hword. Size 3 fits neither, so the bytes are
  // listed in memory order.
  EXPECT_EQ(Arm.Api().pfDisassembleData(0x108, 3, ac, sizeof(ac)), 3);
  EXPECT_STREQ(ac, ".byte\t0xAB, 0xCD, 0xEF");
  EXPECT_EQ(Arm.Api().pfGetDataEncodingText(0x104, 4, ac, sizeof(ac)), 4);
  EXPECT_STREQ(ac, "20010000");
  EXPECT_LT(Arm.Api().pfDisassembleData(0x10A, 4, ac, sizeof(ac)), 0);  // runs past the readable bytes
  EXPECT_LT(Arm.Api().pfDisassembleData(0x104, 0, ac, sizeof(ac)), 0);
  char acSmall[4];
  // The result is the number of data bytes covered, not the length of the text, so it stays 4
  // although only three characters and the terminator fit.
  EXPECT_EQ(Arm.Api().pfDisassembleData(0x104, 4, acSmall, sizeof(acSmall)), 4);
  EXPECT_STREQ(acSmall, ".wo");  // cut to the buffer, always terminated
  CLoadedPlugin::SetImage(nullptr);
}

// The static description passes every check of the host, for every core.
TEST(CorePluginTest, StaticInfoPassesTheHostChecks) {
  // Expected facts of one core. SP and PC are indexes into the plug-in's own register table, and
  // TriloSP and TriloPC are the probe indexes those two registers must map to.
  struct CORE_CASE {
    const char* sPlugin;
    uint32_t CoreId;
    uint32_t NumRegs;
    uint32_t SP;
    uint32_t PC;
    int32_t TriloSP;
    int32_t TriloPC;
    uint32_t AddrSize;
  };
  // The two numberings can differ: on RISC-V the PC is register 64 of the table, the last of 65,
  // but has probe index 32. The address size is 8 only for CORE_RV64.
  const CORE_CASE Cases[] = {
      {"CoralinARM", CORE_M0, 23, 13, 15, 13, 15, 4},    {"CoralinARM", CORE_M3, 23, 13, 15, 13, 15, 4},
      {"CoralinARM", CORE_M4, 96, 13, 15, 13, 15, 4},    {"CoralinRISCV", CORE_RV32, 65, 2, 64, 2, 32, 4},
      {"CoralinRISCV", CORE_RV64, 65, 2, 64, 2, 32, 8},
  };
  for (const CORE_CASE& c : Cases) {
    SCOPED_TRACE(c.CoreId);
    CLoadedPlugin Plugin(c.sPlugin, c.CoreId);
    ASSERT_TRUE(Plugin.Ok());
    CORE_STATIC_INFO s;
    // The record is filled with a pattern and not zeros, so a size or index the plug-in forgets to
    // set comes out as a huge value and breaks an upper limit below.
    memset(&s, 0xCC, sizeof(s));
    ASSERT_EQ(Plugin.Api().pfGetStaticInfo(&s, sizeof(s)), 0);
    EXPECT_GE(s.MinInstLen, 1u);
    EXPECT_LE(s.MinInstLen, s.MaxInstLen);
    EXPECT_GT(s.MaxMnemonicLen, 0u);
    EXPECT_GT(s.InstAlign, 0u);
    EXPECT_EQ(s.NumRegs, c.NumRegs);
    EXPECT_GT(s.RegSize, 0u);
    EXPECT_LE(s.RegSize, 8u);
    EXPECT_LE(s.SPRegSize, 8u);
    EXPECT_LE(s.PCRegSize, 8u);
    EXPECT_EQ(s.SPRegIndex, c.SP);
    EXPECT_EQ(s.PCRegIndex, c.PC);
    EXPECT_LT(s.MaxUnwindRegIndex, s.NumRegs);
    EXPECT_EQ(s.AddrSize, c.AddrSize);
    EXPECT_EQ(Plugin.Api().pfGetTriloRegIndex(c.SP), c.TriloSP);
    EXPECT_EQ(Plugin.Api().pfGetTriloRegIndex(c.PC), c.TriloPC);
    // NumRegs is one past the last valid index and must be refused.
    EXPECT_EQ(Plugin.Api().pfGetTriloRegIndex(s.NumRegs), -1);
    // Every probe index is at most the highest one reported, and none is used twice.
    std::set<int> Seen;
    for (uint32_t r = 0; r < s.NumRegs; ++r) {
      int Idx = Plugin.Api().pfGetTriloRegIndex(r);
      // A negative index means that the probe has no such register, so it takes no part in the
      // range and uniqueness checks.
      if (Idx >= 0) {
        EXPECT_LE(static_cast<uint32_t>(Idx), s.MaxTriloRegIndex);
        EXPECT_TRUE(Seen.insert(Idx).second) << Idx;
      }
    }
    EXPECT_EQ(Plugin.Api().pfGetStaticInfo(&s, 40), -1);  // too small a record
  }
}

TEST(CorePluginTest, ApiRequestsWithAWrongSizeAreRefused) {
  for (const char* sName : {"CoralinARM", "CoralinRISCV"}) {
    CLoadedPlugin Plugin(sName, CORE_M3);
    // The entry points are fetched by name from the loaded library, so that the test can pass them
    // sizes and pointers of its own choice.
    auto pfGetApi = reinterpret_cast<CORE_PLUGIN_GET_API_FUNC>(dlsym(Plugin.Handle(), "CORE_PLUGIN_GetAPI"));
    auto pfSetApi = reinterpret_cast<CORE_PLUGIN_SET_API_FUNC>(dlsym(Plugin.Handle(), "CORE_PLUGIN_SetAPI"));
    auto pfName = reinterpret_cast<CORE_PLUGIN_GET_NAME_FUNC>(dlsym(Plugin.Handle(), "CORE_PLUGIN_GetName"));
    auto pfVersion = reinterpret_cast<CORE_PLUGIN_GET_VERSION_FUNC>(dlsym(Plugin.Handle(), "CORE_PLUGIN_GetVersion"));
    ASSERT_TRUE(pfGetApi && pfSetApi && pfName && pfVersion);
    CORE_PLUGIN_API Api{};
    // Any nonzero result is a refusal. Each call has one bad argument only: first the size with a
    // valid record, then a null record with the right size.
    EXPECT_NE(pfGetApi(&Api, 320, CORE_M3), 0);
    EXPECT_NE(pfGetApi(nullptr, CORE_PLUGIN_API_SIZE, CORE_M3), 0);
    CORE_DEBUGGER_API Host{};
    EXPECT_NE(pfSetApi(&Host, 40), 0);
    EXPECT_STREQ(pfName(), sName);
    EXPECT_GT(pfVersion(), 0u);
  }
}

TEST(CorePluginTest, MappingSymbols) {
  // One symbol name and the expected answer. Result 0 means that the name is a mapping symbol, and
  // Kind counts only then.
  struct MAP_CASE {
    const char* sPlugin;
    const char* sName;
    int Result;
    uint8_t Kind;
  };
  // On ARM a suffix has to follow a dot, so $d.pool is accepted and $dx is not. On RISC-V $x may
  // be followed directly by an architecture string. $x is refused on ARM and $t on RISC-V, and a
  // lone $ is no mapping symbol.
  const MAP_CASE Cases[] = {
      {"CoralinARM", "$d", 0, MAPPING_KIND_DATA},    {"CoralinARM", "$d.pool", 0, MAPPING_KIND_DATA},
      {"CoralinARM", "$t", 0, MAPPING_KIND_THUMB},   {"CoralinARM", "$a", 0, MAPPING_KIND_ARM},
      {"CoralinARM", "$x", -1, 0},                   {"CoralinARM", "$", -1, 0},
      {"CoralinARM", "$dx", -1, 0},                  {"CoralinARM", "main", -1, 0},
      {"CoralinRISCV", "$x", 0, MAPPING_KIND_CODE},  {"CoralinRISCV", "$xrv32i2p1_m2p0", 0, MAPPING_KIND_CODE},
      {"CoralinRISCV", "$d", 0, MAPPING_KIND_DATA},  {"CoralinRISCV", "$t", -1, 0},
  };
  for (const MAP_CASE& c : Cases) {
    // Character 7 is the first one after the common "Coralin": 'A' for the ARM plug-in and 'R' for
    // the RISC-V one. It picks a core that fits the plug-in.
    CLoadedPlugin Plugin(c.sPlugin, c.sPlugin[7] == 'A' ? CORE_M3 : CORE_RV32);
    uint8_t Kind = 0;
    char ac[16] = {};
    EXPECT_EQ(Plugin.Api().pfClassifyMappingSymbol(c.sName, &Kind, ac, sizeof(ac)), c.Result) << c.sName;
    if (c.Result == 0) {
      EXPECT_EQ(Kind, c.Kind) << c.sName;
      EXPECT_NE(ac[0], 0);
    }
    char acPrefix[8] = {};
    // Success is nonzero here, unlike pfClassifyMappingSymbol above, which returns 0 for it.
    EXPECT_NE(Plugin.Api().pfGetMappingSymbolPrefix(acPrefix, sizeof(acPrefix)), 0);
    EXPECT_STREQ(acPrefix, "$");
  }
}

TEST(CorePluginTest, BaseTypeSizesOfTheAbi) {
  // One base type code with its expected size in bytes and signedness. FileClass is the ELF class,
  // 1 for 32-bit and 2 for 64-bit files.
  struct TYPE_CASE {
    const char* sPlugin;
    uint32_t FileClass;
    uint32_t Code;
    int Result;
    uint32_t Size;
    uint32_t Signed;
  };
  // The sizes follow the file class and not the loaded core: with CORE_M3 a pointer has 4 bytes in
  // class 1 and 8 in class 2. Plain char is unsigned on ARM, and long double takes 8 bytes there
  // but 16 on RISC-V. BASE_TYPE_OTHER and the code 17 are refused.
  const TYPE_CASE Cases[] = {
      {"CoralinARM", 1, BASE_TYPE_CHAR, 0, 1, 0},        {"CoralinARM", 1, BASE_TYPE_INT, 0, 4, 1},
      {"CoralinARM", 1, BASE_TYPE_LONG, 0, 4, 1},        {"CoralinARM", 1, BASE_TYPE_LONGLONG, 0, 8, 1},
      {"CoralinARM", 1, BASE_TYPE_LONGDOUBLE, 0, 8, 1},  {"CoralinARM", 1, BASE_TYPE_POINTER, 0, 4, 0},
      {"CoralinARM", 2, BASE_TYPE_POINTER, 0, 8, 0},     {"CoralinARM", 1, BASE_TYPE_BOOL, 0, 1, 0},
      {"CoralinARM", 1, BASE_TYPE_OTHER, -1, 0, 0},      {"CoralinARM", 1, 17, -1, 0, 0},
      {"CoralinRISCV", 1, BASE_TYPE_LONGDOUBLE, 0, 16, 1}, {"CoralinRISCV", 2, BASE_TYPE_LONG, 0, 8, 1},
      {"CoralinRISCV", 1, BASE_TYPE_ULONG, 0, 4, 0},     {"CoralinRISCV", 1, BASE_TYPE_ENUM, 0, 4, 1},
  };
  for (const TYPE_CASE& c : Cases) {
    CLoadedPlugin Plugin(c.sPlugin, c.sPlugin[7] == 'A' ? CORE_M3 : CORE_RV32);
    // The plug-in fills an array of four values; the size is read from element 1 and the
    // signedness from element 3.
    uint32_t aOut[4] = {};
    EXPECT_EQ(Plugin.Api().pfGetBaseTypeInfo(c.FileClass, c.Code, aOut), c.Result) << c.Code;
    if (c.Result == 0) {
      EXPECT_EQ(aOut[1], c.Size) << c.sPlugin << " code " << c.Code;
      EXPECT_EQ(aOut[3], c.Signed) << c.sPlugin << " code " << c.Code;
    }
  }
}

TEST(CorePluginTest, ElfHeadersOfTheTestPrograms) {
  CTestImage ArmElf;
  CTestImage RvElf;
  ASSERT_TRUE(ArmElf.LoadElf(TestSupport::ProgramPath("basic", "cm3", "O0", 4).toStdString()));
  ASSERT_TRUE(RvElf.LoadElf(TestSupport::ProgramPath("basic", "rv32", "O0", 4).toStdString()));
  CLoadedPlugin Arm("CoralinARM", CORE_M3);
  CLoadedPlugin Rv("CoralinRISCV", CORE_RV32);
  // 52 bytes is the size of an ELF32 header. Each plug-in must accept the header of its own
  // architecture and refuse the other's.
  EXPECT_EQ(Arm.Api().pfCheckElfHeader(52, ArmElf.Header().data()), 0);
  EXPECT_NE(Arm.Api().pfCheckElfHeader(52, RvElf.Header().data()), 0);
  EXPECT_EQ(Rv.Api().pfCheckElfHeader(52, RvElf.Header().data()), 0);
  EXPECT_NE(Rv.Api().pfCheckElfHeader(52, ArmElf.Header().data()), 0);
  // Both start at -1, so the zeros expected below prove that the call wrote them.
  int32_t Inst = -1;
  int32_t Data = -1;
  EXPECT_EQ(Arm.Api().pfGetElfHeaderInfo(52, ArmElf.Header().data(), &Inst, &Data), 0);
  EXPECT_EQ(Inst, 0);
  EXPECT_EQ(Data, 0);
  std::vector<uint8_t> Big = ArmElf.Header();
  // Byte 5 of an ELF header is the data encoding, where 2 means big-endian. The plug-in reports
  // that as Data = 1, and little-endian as 0.
  Big[5] = 2;
  EXPECT_EQ(Arm.Api().pfGetElfHeaderInfo(52, Big.data(), &Inst, &Data), 0);
  EXPECT_EQ(Data, 1);
  // A full-sized header without the ELF magic, to test the contents apart from the size; the last
  // check does the reverse with a good header cut to 12 bytes.
  const uint8_t Garbage[52] = {1, 2, 3};
  EXPECT_LT(Arm.Api().pfGetElfHeaderInfo(52, Garbage, &Inst, &Data), 0);
  EXPECT_NE(Arm.Api().pfCheckElfHeader(52, Garbage), 0);
  EXPECT_NE(Arm.Api().pfCheckElfHeader(12, ArmElf.Header().data()), 0);
}

TEST(ArmPluginTest, VectorCatchEntriesByProfile) {
  CLoadedPlugin M0("CoralinARM", CORE_M0);
  // The return value is the number of entries, and asking for it needs no record to fill.
  EXPECT_EQ(M0.Api().pfGetVectorCatchInfo(0, nullptr, nullptr), 2);
  CLoadedPlugin M4("CoralinARM", CORE_M4);
  ASSERT_EQ(M4.Api().pfGetVectorCatchInfo(0, nullptr, nullptr), 8);
  CORE_VECTOR_CATCH_INFO Info{};
  // Index 7 is the last of the 8 entries. A valid index still returns the count, so success is 8
  // here and not 0.
  ASSERT_EQ(M4.Api().pfGetVectorCatchInfo(7, &Info, nullptr), 8);
  EXPECT_STREQ(Info.sName, "HARDERR");
  EXPECT_EQ(Info.EnabledMask, 0u);
  EXPECT_LT(M4.Api().pfGetVectorCatchInfo(8, &Info, nullptr), 0);
  // The mask has one bit for each entry, bits 0 to 7, so 0x100 asks for a ninth.
  EXPECT_NE(M4.Api().pfSetVectorCatch(1u << 8), 0);  // no such entry
  // The RISC-V plug-in offers no vector catch at all.
  CLoadedPlugin Rv("CoralinRISCV", CORE_RV32);
  EXPECT_EQ(Rv.Api().pfGetVectorCatchInfo, nullptr);
}

TEST(CorePluginTest, OnlyTheSemihostingInstructionIsASemihostingHalt) {
  CLoadedPlugin Arm("CoralinARM", CORE_M3);
  CLoadedPlugin Rv("CoralinRISCV", CORE_RV32);
  CTestImage Image;
  Image.AddBytes(0x100, {0x00, 0xBF});  // nop
  Image.AddBytes(0x200, {0x13, 0x00, 0x00, 0x00, 0x73, 0x00, 0x10, 0x00, 0x13, 0x00, 0x00, 0x00});  // plain ebreak
  CLoadedPlugin::SetImage(&Image);
  uint64_t v0 = 7;
  uint64_t v1 = 7;
  // The halts at 0x100 and 0x204 are a NOP and an EBREAK between two NOPs. On RISC-V a semihosting
  // call is an EBREAK between two particular shift instructions, so the breakpoint alone must not
  // count.
  EXPECT_EQ(Arm.Api().pfClassifySemihostingHalt(0x100, &v0, &v1, nullptr), SEMIHOST_HALT_NONE);
  EXPECT_EQ(Rv.Api().pfClassifySemihostingHalt(0x204, &v0, &v1, nullptr), SEMIHOST_HALT_NONE);
  // Nothing is readable at 0x2, and the instruction before it would start below address 0. The
  // answer must still be an ordinary "none".
  EXPECT_EQ(Rv.Api().pfClassifySemihostingHalt(0x2, &v0, &v1, nullptr), SEMIHOST_HALT_NONE);
  CLoadedPlugin::SetImage(nullptr);
}

TEST(ArmPluginTest, UnwindingIsLeftToCallFrameInformationOutsideExceptions) {
  CLoadedPlugin Arm("CoralinARM", CORE_M4);
  CORE_UNWIND_INFO Info{};
  // An ordinary code address, not an exception return value. The nonzero result tells the host to
  // unwind by other means, and the all-ones values must survive to show that the plug-in wrote no
  // half-made result.
  Info.PC = 0x100;
  Info.SP = ~0ull;
  Info.ReturnAddr = ~0ull;
  EXPECT_NE(Arm.Api().pfUnwindFrame(nullptr, &Info), 0);
  EXPECT_EQ(Info.SP, ~0ull);
  EXPECT_EQ(Info.ReturnAddr, ~0ull);
}

// A register value set of the core layer over 16 values, as the plug-in reads it.
struct REG_CELL {
  // Writes the fields at fixed offsets: the number of values at 24, the size of one value at 28
  // and the pointer to them at 32. Only the pointer is stored, so the caller's array must have at
  // least 16 values and outlive the cell.
  explicit REG_CELL(uint64_t* pValues) {
    const uint32_t Count = 16;
    const uint32_t Size = 8;
    memcpy(ab + 24, &Count, 4);
    memcpy(ab + 28, &Size, 4);
    memcpy(ab + 32, &pValues, sizeof(pValues));
  }
  // Zeroed before the constructor body runs, so the bytes it does not write stay 0.
  uint8_t ab[56] = {};
};

TEST(ArmPluginTest, OnlyValidExcReturnValuesMarkAnExceptionFrame) {
  CLoadedPlugin Arm("CoralinARM", CORE_M4);
  // Near misses must fail as well as plain addresses. 0x1FFFFFFF9 has a valid value in its low 32
  // bits, so the comparison has to cover the whole 64-bit register.
  const std::pair<uint64_t, bool> Cases[] = {
      {0xFFFFFFE1, true},  {0xFFFFFFE9, true},  {0xFFFFFFED, true},  {0xFFFFFFF1, true},
      {0xFFFFFFF9, true},  {0xFFFFFFFD, true},  {0xFFFFFFFF, false},  // the reset value of LR
      {0xFFFFFFE0, false}, {0xFFFFFFF0, false}, {0xFFFFFFF5, false}, {0xFFFFFFFB, false},
      {0xFFFFFFFE, false}, {0xFFFFFFD9, false}, {0x1FFFFFFF9, false}, {0x1234, false}};
  for (const auto& [Value, IsExcReturn] : Cases) {
    uint64_t aValues[16] = {};
    // Element 15 is the PC. A frame whose PC holds an exception return value is the one the
    // plug-in has to recognise.
    aValues[15] = Value;
    REG_CELL Cell(aValues);
    uint8_t* aCell = Cell.ab;
    char ac[64] = {};
    // A result of 0 means that the plug-in named the frame, which it may do only for an exception
    // frame.
    EXPECT_EQ(Arm.Api().pfGetFrameFunctionText(aCell, ac, sizeof(ac), aCell) == 0, IsExcReturn) << std::hex << Value;
    if (!IsExcReturn) {
      // Left to the call-frame information: no exception frame is made up.
      CORE_UNWIND_INFO Info{};
      Info.PC = Value;
      Info.SP = ~0ull;
      Info.ReturnAddr = ~0ull;
      // The same value must be declined here too, so that the frame text and the unwinding agree
      // on what an exception frame is.
      EXPECT_NE(Arm.Api().pfUnwindFrame(aCell, &Info), 0) << std::hex << Value;
      EXPECT_EQ(Info.ReturnAddr, ~0ull);
    }
  }
}

TEST(ArmPluginTest, ExceptionFrameIsUnwoundFromTheStack) {
  CLoadedPlugin Arm("CoralinARM", CORE_M4);
  // A basic exception frame on the main stack at 0x20000100: R0-R3, R12, LR, PC, xPSR.
  CTestImage Image;
  Image.AddBytes(0x20000100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0x11, 0x11, 0, 0, 0x35, 0x12, 0, 0, 0, 0, 0, 0x01});
  CLoadedPlugin::SetImage(&Image);
  uint64_t aValues[16] = {};
  // The stack pointer has to match the address of the frame in the image, since the plug-in reads
  // the stacked registers from there.
  aValues[13] = 0x20000100;
  aValues[15] = 0xFFFFFFF9;  // return to thread mode, main stack, basic frame
  REG_CELL Cell(aValues);
  uint8_t* aCell = Cell.ab;
  CORE_UNWIND_INFO Info{};
  Info.PC = 0xFFFFFFF9;
  Info.SP = ~0ull;
  Info.ReturnAddr = ~0ull;
  // Zeroed, so an entry whose NumPieces is still 0 afterwards was not filled in by the plug-in.
  CORE_LOCATION aLoc[16] = {};
  Info.pLocations = aLoc;
  EXPECT_EQ(Arm.Api().pfUnwindFrame(aCell, &Info), 0);
  // The stacked PC lies at offset 0x18 and holds 0x1235; bit 0 is dropped from the return address.
  EXPECT_EQ(Info.ReturnAddr, 0x1234u);
  // The basic frame has eight words, so the interrupted code's stack pointer is 0x20000100 + 0x20.
  // Bit 9 of the stacked xPSR is clear, so no alignment word is added.
  EXPECT_EQ(Info.SP, 0x20000120u);
  // The interrupted code's stacked registers are found in the frame; the others are left to the host.
  for (const auto& [Reg, Address] : {std::pair<int, uint64_t>{0, 0x20000100}, {3, 0x2000010C}, {12, 0x20000110},
                                     {14, 0x20000114}}) {
    EXPECT_EQ(aLoc[Reg].NumPieces, 1u) << Reg;
    EXPECT_EQ(aLoc[Reg].aPieces[0].Kind, static_cast<uint32_t>(CORE_LOCATION_IN_MEMORY)) << Reg;
    EXPECT_EQ(aLoc[Reg].aPieces[0].Address, Address) << Reg;
  }
  // R4 is not part of the stacked frame. SP and PC get no location either, as their values are
  // returned in Info.
  EXPECT_EQ(aLoc[4].NumPieces, 0u);
  EXPECT_EQ(aLoc[13].NumPieces, 0u);
  EXPECT_EQ(aLoc[15].NumPieces, 0u);
  char ac[64] = {};
  EXPECT_EQ(Arm.Api().pfGetFrameFunctionText(aCell, ac, sizeof(ac), aCell), 0);
  EXPECT_STREQ(ac, "<exception frame>");
  CLoadedPlugin::SetImage(nullptr);
}

// The CPU register set file of each core lists every core register's probe
// index, and no index beyond the highest one of the core.
TEST(CorePluginTest, RegisterSetFilesMatchTheRegisterTables) {
  const std::pair<const char*, uint32_t> Cases[] = {
      {"CoralinARM", CORE_M0},   {"CoralinARM", CORE_M3},   {"CoralinARM", CORE_M4},
      {"CoralinRISCV", CORE_RV32}, {"CoralinRISCV", CORE_RV64}};
  for (const auto& [sPlugin, CoreId] : Cases) {
    CLoadedPlugin Plugin(sPlugin, CoreId);
    char acName[2048] = {};
    ASSERT_EQ(Plugin.Api().pfGetCpuSvdFileName(static_cast<int32_t>(CoreId), acName, sizeof(acName)), 0);
    std::string Path = CLoadedPlugin::PluginPath(sPlugin);
    // The plug-in returns a name relative to its own directory, so the part of the library path up
    // to the last slash is put in front.
    Path = Path.substr(0, Path.rfind('/') + 1) + acName;
    QFile File(QString::fromStdString(Path));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Path;
    QString Xml = QString::fromUtf8(File.readAll());
    EXPECT_TRUE(Xml.contains("<cpu>"));
    std::set<int> InFile;
    static const QRegularExpression s_Index("<index>(\\d+)</index>");
    // Collects each index element of the file; the set drops duplicates and keeps the numbers in
    // order.
    for (auto It = s_Index.globalMatch(Xml); It.hasNext();) {
      InFile.insert(It.next().captured(1).toInt());
    }
    CORE_STATIC_INFO s{};
    ASSERT_EQ(Plugin.Api().pfGetStaticInfo(&s, sizeof(s)), 0);
    std::set<int> InTable;
    for (uint32_t r = 0; r < s.NumRegs; ++r) {
      // Registers without a probe index are left out, since the file is not required to list them.
      if (Plugin.Api().pfGetTriloRegIndex(r) >= 0) {
        InTable.insert(Plugin.Api().pfGetTriloRegIndex(r));
      }
    }
    // std::includes needs sorted ranges, which std::set provides. The file may list more indexes
    // than the table but must not lack one.
    EXPECT_TRUE(std::includes(InFile.begin(), InFile.end(), InTable.begin(), InTable.end())) << Path;
    // The last element of the sorted set is the highest index in the file, so one comparison
    // covers them all.
    EXPECT_LE(*InFile.rbegin(), static_cast<int>(s.MaxTriloRegIndex)) << Path;
  }
}

}  // namespace
