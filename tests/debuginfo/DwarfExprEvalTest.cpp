// The DWARF expression stack machine on expressions as compilers write them,
// decoded as the reader decodes them (operations with their byte offsets),
// against a frame of known registers and memory.

#include "ReaderTestSupport.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DwarfExprEval.h"
#include "debuginfo/LocationChecks.h"

#include <gtest/gtest.h>

#include <map>

using namespace ReaderTest;

namespace {

// A 32-bit frame: registers r0 to r15 where set, memory as 32-bit words at
// their addresses, a frame base and a CFA, and entry values of r0 and r1.
class CFakeFrame : public IDwarfExprFrame {
public:
  U32 GetAddrSize() override { return 4; }
  bool ReadReg(U64 Reg, U64* pValue) override { return Find(Regs, Reg, pValue); }
  // Only the exact addresses in Memory can be read; an address inside a stored word fails. A
  // narrow read keeps the low bytes, as a little-endian target would: one byte at sp gives 0xA5.
  // The mask is skipped for 8 bytes because shifting a 64-bit value by 64 is undefined.
  bool ReadMem(U64 Address, U32 NumBytes, U64* pValue) override {
    if (!Find(Memory, Address, pValue)) return false;
    if (NumBytes < 8) *pValue &= (1ull << (8 * NumBytes)) - 1;
    return true;
  }
  bool GetFrameBase(U64* pValue) override {
    *pValue = 0x20002000;
    return true;
  }
  bool GetCfa(U64* pValue) override {
    *pValue = 0x20001010;
    return true;
  }
  bool GetEntryValue(U64 Reg, U64* pValue) override { return Find(EntryValues, Reg, pValue); }

  // The gaps matter as much as the values: r5 is missing, so the case that reads it must come out
  // as not available. r13 is the stack pointer of the cases, and sp + 8 = 0x20000ff8 holds the
  // pointer 0x20000444, while sp + 4 has no word and cannot be read.
  std::map<U64, U64> Regs{{0, 0x20000005}, {1, 0x12345615}, {2, 8}, {3, 0x100}, {4, 7}, {7, 0x20}, {13, 0x20000ff0}};
  std::map<U64, U64> Memory{{0x20000ff8, 0x20000444}, {0x20000ff0, 0xA5}, {0x20002000 - 8, 0x99}};
  // Only r1 has an entry value, so asking for that of r0 fails although r0 has a current value.
  // With r1 the result shows which one was used: entry value + 1 is 22, while the current value
  // would give 0x12345616.
  std::map<U64, U64> EntryValues{{1, 21}};

private:
  // A miss returns false and leaves *pValue as it was.
  static bool Find(const std::map<U64, U64>& m, U64 Key, U64* pValue) {
    const auto it = m.find(Key);
    if (it == m.end()) return false;
    *pValue = it->second;
    return true;
  }
};

// IsValue is handed to the evaluator: when false, a number left on the stack without
// DW_OP_stack_value (0x9f) is an address in memory; when true, it is the value itself. Value is
// not compared where Kind is ELF_EXPR_NONE.
struct EXPR_CASE {
  const char* sWhat;
  std::vector<U8> Bytes;
  bool IsValue;
  U32 Kind;
  U64 Value;
};

// Bytes are raw DWARF operations with little-endian operands. The first case pushes r1 + 0 =
// 0x12345615, pushes 0xff, and leaves 0x15 after the AND. In the loop counting down, the branch
// ends at byte 7 and its operand is -6, so it goes back to byte 1, the literal 1 to subtract,
// until the count is 0. The endless skip jumps from byte 3 back to byte 0 and pushes nothing, so a
// full stack cannot end it; the loop after it pushes a 1 each round. The branch into an operand
// lands on byte 6, inside the constant that starts at byte 5.
const EXPR_CASE kCases[] = {
    // Values optimised code computes from live registers.
    {"byte = c & 0xFF", {0x71, 0x00, 0x08, 0xff, 0x1a, 0x9f}, false, ELF_EXPR_VALUE, 0x15},
    {"(c & 0xFF) * 257", {0x71, 0x00, 0x08, 0xff, 0x1a, 0x0a, 0x01, 0x01, 0x1e, 0x9f}, false, ELF_EXPR_VALUE, 0x1515},
    {"r3 + r7 - r2", {0x73, 0x00, 0x77, 0x00, 0x22, 0x72, 0x00, 0x1c, 0x9f}, false, ELF_EXPR_VALUE, 0x118},
    {"r0 + 16", {0x70, 0x00, 0x23, 0x10, 0x9f}, false, ELF_EXPR_VALUE, 0x20000015},
    // Locations in memory: at a computed address, and through a pointer.
    {"memory at *(sp + 8)", {0x7d, 0x08, 0x06}, false, ELF_EXPR_MEMORY, 0x20000444},
    {"memory at 5 - 3", {0x35, 0x33, 0x1c}, false, ELF_EXPR_MEMORY, 2},
    {"memory at fb - 8, read", {0x91, 0x78, 0x06, 0x9f}, false, ELF_EXPR_VALUE, 0x99},
    {"memory at cfa - 4", {0x9c, 0x34, 0x1c}, false, ELF_EXPR_MEMORY, 0x2000100c},
    {"one byte at sp", {0x7d, 0x00, 0x94, 0x01, 0x9f}, false, ELF_EXPR_VALUE, 0xA5},
    {"register r3", {0x53}, false, ELF_EXPR_REGISTER, 3},
    {"register r200", {0x90, 0xc8, 0x01}, false, ELF_EXPR_REGISTER, 200},
    // Arithmetic on the 32-bit generic type: wrapping, signed division and shifts.
    {"-1 + 1", {0x11, 0x7f, 0x31, 0x22, 0x9f}, false, ELF_EXPR_VALUE, 0},
    {"0xffffffff + 1 wraps", {0x0c, 0xff, 0xff, 0xff, 0xff, 0x31, 0x22, 0x9f}, false, ELF_EXPR_VALUE, 0},
    {"0x80000000 shra 4", {0x0c, 0x00, 0x00, 0x00, 0x80, 0x34, 0x26, 0x9f}, false, ELF_EXPR_VALUE, 0xf8000000},
    {"0x80000000 shr 4", {0x0c, 0x00, 0x00, 0x00, 0x80, 0x34, 0x25, 0x9f}, false, ELF_EXPR_VALUE, 0x08000000},
    {"-7 / 2", {0x11, 0x79, 0x32, 0x1b, 0x9f}, false, ELF_EXPR_VALUE, 0xfffffffd},
    {"7 mod 3", {0x37, 0x33, 0x1d, 0x9f}, false, ELF_EXPR_VALUE, 1},
    {"((abs -5 ^ 3) | 8) << 1", {0x11, 0x7b, 0x19, 0x33, 0x27, 0x38, 0x21, 0x31, 0x24, 0x9f}, false, ELF_EXPR_VALUE,
     28},
    {"neg 5, not 0", {0x35, 0x1f, 0x30, 0x20, 0x1a, 0x9f}, false, ELF_EXPR_VALUE, 0xfffffffb},
    {"-1 < 0 signed, 2 > 3, 3 == 3, 3 >= 3, 2 <= 1, 2 != 3",
     {0x11, 0x7f, 0x30, 0x2d, 0x32, 0x33, 0x2b, 0x22, 0x33, 0x33, 0x29, 0x22, 0x33, 0x33, 0x2a, 0x22, 0x32, 0x31, 0x2c,
      0x22, 0x32, 0x33, 0x2e, 0x22, 0x9f},
     false, ELF_EXPR_VALUE, 4},
    // Stack moves.
    {"1 2 3 rot: 3 - (1 - 2)", {0x31, 0x32, 0x33, 0x17, 0x1c, 0x1c, 0x9f}, false, ELF_EXPR_VALUE, 4},
    {"7 8 pick 1, over, swap, drop, dup, plus", {0x37, 0x38, 0x15, 0x01, 0x14, 0x16, 0x13, 0x12, 0x22, 0x9f}, false,
     ELF_EXPR_VALUE, 16},
    // Branches count from the end of the branch operation.
    {"bra not taken", {0x31, 0x30, 0x28, 0x02, 0x00, 0x32, 0x22, 0x9f}, false, ELF_EXPR_VALUE, 3},
    {"bra taken", {0x31, 0x31, 0x28, 0x02, 0x00, 0x32, 0x22, 0x9f}, false, ELF_EXPR_VALUE, 1},
    {"a loop counting 5 down", {0x35, 0x31, 0x1c, 0x12, 0x28, 0xfa, 0xff, 0x9f}, false, ELF_EXPR_VALUE, 0},
    {"skip over a literal to the end", {0x31, 0x2f, 0x01, 0x00, 0x32}, false, ELF_EXPR_MEMORY, 1},
    // Entry values, implicit values and value expressions.
    {"entry value of r1 + 1", {0xa3, 0x01, 0x51, 0x31, 0x22, 0x9f}, false, ELF_EXPR_VALUE, 22},
    {"GNU entry value of r1 & 0xff", {0xf3, 0x01, 0x51, 0x08, 0xff, 0x1a, 0x9f}, false, ELF_EXPR_VALUE, 21},
    {"implicit value of 4 bytes", {0x9e, 0x04, 0x01, 0x02, 0x03, 0x04}, false, ELF_EXPR_VALUE, 0x04030201},
    {"call value r4", {0x74, 0x00}, true, ELF_EXPR_VALUE, 7},
    {"call value 7", {0x37}, true, ELF_EXPR_VALUE, 7},
    // Not available, and never endless.
    {"an endless skip", {0x2f, 0xfd, 0xff}, false, ELF_EXPR_NONE, 0},
    {"a loop that fills the stack", {0x31, 0x2f, 0xfc, 0xff}, false, ELF_EXPR_NONE, 0},
    {"a branch into an operand", {0x31, 0x31, 0x28, 0x01, 0x00, 0x0a, 0x01, 0x01, 0x31, 0x22}, false, ELF_EXPR_NONE, 0},
    {"plus on an empty stack", {0x22}, false, ELF_EXPR_NONE, 0},
    {"division by zero", {0x31, 0x30, 0x1b, 0x9f}, false, ELF_EXPR_NONE, 0},
    {"a register the frame does not give", {0x75, 0x00, 0x9f}, false, ELF_EXPR_NONE, 0},
    {"memory the frame cannot read", {0x7d, 0x04, 0x06, 0x9f}, false, ELF_EXPR_NONE, 0},
    {"an entry value the caller does not give", {0xa3, 0x01, 0x50, 0x9f}, false, ELF_EXPR_NONE, 0},
    {"an entry value of memory", {0xa3, 0x03, 0x70, 0x00, 0x06, 0x9f}, false, ELF_EXPR_NONE, 0},
    {"a register location after a value", {0x31, 0x53}, false, ELF_EXPR_NONE, 0},
    {"stack_value before the end", {0x31, 0x9f, 0x31}, false, ELF_EXPR_NONE, 0},
    {"the object's address", {0x97}, false, ELF_EXPR_NONE, 0},
    {"a typed conversion", {0x31, 0xa8, 0x00, 0x9f}, false, ELF_EXPR_NONE, 0},
};

TEST(DwarfExprEval, ExpressionsOfOptimisedCode) {
  for (const EXPR_CASE& c : kCases) {
    SCOPED_TRACE(c.sWhat);
    // A new capture for each case ties any message to the expression named in the trace.
    MessageCapture cap;
    std::vector<ELF_LOC_OP> Ops;
    // Decoding has to succeed even for the cases that expect no result, which shows that the
    // evaluator turned them down and not the decoder. A failure here ends the whole test, so later
    // cases do not run.
    ASSERT_TRUE(ELF_DecodeLocExpr(c.Bytes.data(), c.Bytes.size(), ELF_EXPR_FORMAT{4, 4, 5}, &Ops));
    // Each case gets its own frame, so nothing carries over from the one before.
    CFakeFrame Frame;
    const ELF_EXPR_RESULT r = ELF_EvalExpr(Ops, c.IsValue, Frame);
    EXPECT_EQ(r.Kind, c.Kind);
    if (c.Kind != ELF_EXPR_NONE) {
      EXPECT_EQ(r.Value, c.Value);
    }
    // An expression that cannot be evaluated is an ordinary outcome, reported through Kind alone;
    // a message on the error channel fails the case, also where ELF_EXPR_NONE is expected.
    for (const auto& m : cap.Messages()) ADD_FAILURE() << m.Code << ": " << m.Text;
  }
}

}  // namespace
