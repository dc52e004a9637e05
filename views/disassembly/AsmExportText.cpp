// The text of the assembler-source export: banner, file and export
// information, then section by section the vector table, the functions with
// their headers, directives, instructions, tables and literal pools, and the
// data objects and items of data sections.

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/AddrRanges.h"
#include "base/Util.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/disassembly/AsmExport.h"

namespace {

// The text grows in c->Text. The three information writers produce its head. PrintSection then
// fills c->Section for one section, writes its title and directive, lets PrintVectorTable take the
// start of the vector section, and passes the rest to PrintCodeSection or PrintDataSection. Code
// is gathered function by function in a buffer first, because the header in front of it needs byte
// counts and an instruction set that are known after the body is written. The context is shared
// state: c->Function, c->Block and c->Inst must describe the current address before the line
// writers read them. Labels go through DefineLabel and ReferenceLabel, so that names without a
// definition can be settled at the end.
constexpr U64 kShfWrite = 0x1;
constexpr const char* kIndent = "    ";
constexpr const char* kStars = "*********************************************************************";

// printf into a std::string through a fixed buffer: a result longer than 2047 characters is cut
// there. Text of open length, such as a function's body, is therefore joined with + and not passed
// as an argument.
std::string Format(const char* sFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* sFormat, ...) {
  char ac[2048];
  va_list Args;
  va_start(Args, sFormat);
  vsnprintf(ac, sizeof(ac), sFormat, Args);
  va_end(Args);
  return ac;
}

// Blanks that line the values of a box up under its name. "Start:" and its value fit a kind of
// five letters, and a longer kind needs its extra letters as blanks: "Section" gives 2, "Object"
// gives 1. The max keeps the unsigned difference from wrapping for a shorter kind.
std::string Gap(const char* sKind) { return std::string(std::max<size_t>(strlen(sKind), 5) - 5, ' '); }

// The title comment of a section, object or data run. Size 0 means that there is no range to show,
// so the box ends right after the title, whatever Closed says. Otherwise Closed adds a closing row
// of stars, which sections get and objects do not.
std::string Box(const char* sKind, const std::string& sName, U64 Start, U64 Size, bool Closed) {
  std::string s = Format("/%s\n*\n*       %s %s\n", kStars, sKind, sName.c_str());
  if (Size == 0) {
    return s + "*/\n";
  }
  const std::string G = Gap(sKind);
  s += Format("*       Start:%s0x%.08X\n*       Size: %s%d\n", G.c_str(), static_cast<U32>(Start), G.c_str(),
              static_cast<int>(Size));
  return s + (Closed ? "*\n" + std::string(kStars) + "*\n*/\n" : "*/\n");
}

std::string Lower(std::string s) {
  for (char& ch : s) {
    ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  }
  return s;
}

// Flag letters of a section, in upper case for the table of exported sections and in lower case
// for the .section directive. Flags 0x6 give "AX" or "ax". The letters M, S, G and T have the same
// case in both forms.
std::string SectionFlags(U64 Flags, bool LowerCase) {
  std::string s;
  if (Flags & 0x2) s += LowerCase ? 'a' : 'A';
  if (Flags & 0x1) s += LowerCase ? 'w' : 'W';
  if (Flags & 0x4) s += LowerCase ? 'x' : 'X';
  if (Flags & 0x10) s += 'M';
  if (Flags & 0x20) s += 'S';
  if (Flags & 0x200) s += 'G';
  if (Flags & 0x400) s += 'T';
  return s.substr(0, 15);
}

// Expands the first tab so that what follows starts at the operand column
// (W - 1 after the mnemonic's start, at least one blank), every further tab
// to one blank.
std::string ExpandTabs(const CDASM_CONTEXT* c, const std::string& s) {
  // With a mnemonic width of 8 the column is 7, so "ldr\tR0" gets four blanks after "ldr", while a
  // mnemonic of seven or more characters gets one. Column - Out.size() is formed only when it is
  // positive, since both are unsigned.
  std::string Out;
  bool First = true;
  for (char ch : s) {
    if (ch != '\t') {
      Out += ch;
      continue;
    }
    if (First) {
      const size_t Column = c->MnemonicWidth - 1;
      Out += std::string(Out.size() < Column ? Column - Out.size() : 1, ' ');
      First = false;
    } else {
      Out += ' ';
    }
  }
  return Out;
}

// The column to which ExpandTabs pads. The functions that cut a text at its operands rely on this
// position, so the text must have passed through ExpandTabs first and must not yet carry the
// line's indent.
size_t OperandColumn(const CDASM_CONTEXT* c) { return c->MnemonicWidth - 1; }

// Register index of a name at the start of a text: R0 to R12, SP, LR, PC; -1 none.
I32 RegisterAt(const char* s) {
  static const char* const s_apNames[] = {"R0", "R1", "R2",  "R3",  "R4",  "R5", "R6", "R7",
                                          "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};
  // Counts down because the comparison looks at a prefix: "R12, ..." also begins with "R1", so the
  // longer names have to be tried first.
  for (I32 i = 15; i >= 0; --i) {
    if (strncasecmp(s, s_apNames[i], strlen(s_apNames[i])) == 0) {
      return i;
    }
  }
  return -1;
}

// The reverse of RegisterAt, with an empty text for an index outside 0 to 15.
const char* RegisterName(I32 i) {
  static const char* const s_apNames[] = {"R0", "R1", "R2",  "R3",  "R4",  "R5", "R6", "R7",
                                          "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};
  return (i >= 0 && i < 16) ? s_apNames[i] : "";
}

// Mnemonic and first-operand register of a line "    mnemonic   Rn, ...".
void ParseLine(const std::string& Line, std::string* psMnemonic, I32* pReg, std::string* psImmediate) {
  // "    movw   R0, #0x1234" gives "movw", 0 and "0x1234". The immediate runs from the first '#'
  // after the operand's start to the end of the line, so a line end or comment stays in it and the
  // caller has to parse it leniently. When the line has no operand, *psImmediate is left as it
  // was, so callers pass a fresh string.
  size_t i = Line.find_first_not_of(' ');
  if (i == std::string::npos) {
    *psMnemonic = {};
    *pReg = -1;
    return;
  }
  const size_t e = Line.find(' ', i);
  *psMnemonic = Lower(Line.substr(i, e == std::string::npos ? std::string::npos : e - i));
  *pReg = -1;
  if (e == std::string::npos) {
    return;
  }
  const size_t r = Line.find_first_not_of(' ', e);
  if (r == std::string::npos) {
    return;
  }
  *pReg = RegisterAt(Line.c_str() + r);
  if (psImmediate) {
    const size_t Hash = Line.find('#', r);
    *psImmediate = Hash == std::string::npos ? std::string() : Line.substr(Hash + 1);
  }
}

void Append(CDASM_CONTEXT* c, std::string* pOut, const std::string& s) {
  (void)c;
  *pOut += s;
}

// ---------------------------------------------------------------------------
// Items of tables, pools and data

// One item of 1, 2 or 4 bytes; false when it cannot be read.
bool PrintItem(CDASM_CONTEXT* c, U64 Addr, U32 Size, I32 Kind, std::string* pOut) {
  // The operand starts as a plain hexadecimal number of the item's width and is replaced by a
  // symbolic text only where one is found. Whatever cannot be named therefore still assembles to
  // the value that was read.
  U64 v = 0;
  if (CDASM::ReadValue(c, Addr, Size, &v) != 0) {
    return false;
  }
  const char* sDirective = Size == 1 ? ".byte\t" : Size == 2 ? ".hword\t" : ".word\t";
  std::string Operand = Size == 1 ? Format("0x%.02X", static_cast<U32>(v))
                        : Size == 2 ? Format("0x%.04X", static_cast<U32>(v))
                                    : Format("0x%.08X", static_cast<U32>(v));
  const CDASM_BLOCK& b = c->Block;
  if (Kind == CDASM_BLOCK_TBB || Kind == CDASM_BLOCK_TBH) {
    // A table-branch entry counts halfwords from the start of the table, which follows the 4-byte
    // branch. With the branch at 0x100 and the table at 0x104, entry 3 leads to 0x10A, and (0x10A
    // - 0x100 - 4) / 2 gives 3 again. Both ends need a label; otherwise the number stays, as it
    // does for an entry of 0.
    const U64 T = b.Start + 2 * v;
    if (T != 0 && T != ~0ull && T != b.Start) {
      const std::string sTarget = CDASM::GetLabelText(c, T);
      const std::string sBranch = CDASM::GetLabelText(c, b.Start - 4);
      if (!sTarget.empty() && !sBranch.empty()) {
        Operand = "(" + sTarget + " - " + sBranch + " - 4) / 2";
      }
    }
  } else if (Kind == CDASM_BLOCK_ADDR_TABLE) {
    // Clears the Thumb bit to find the label of the code: 0x8001 with an alignment of 2 looks up
    // 0x8000. The label stands for the even address, so the bit is put back as " + 1" below and
    // the word keeps its value.
    const U64 Entry = v & ~static_cast<U64>(c->InstAlign - 1);
    const std::string sLabel = CDASM::GetLabelText(c, Entry);
    INST_INFO Info{};
    CORE_GetInstInfoEx(Entry, &Info);
    const bool IsArm = Info.InstSet == INST_SET_ARM;
    // An entry whose Thumb bit does not match the code it names stays a number.
    if (!sLabel.empty() && (IsArm ? v == Entry : v == (Entry | 1))) {
      Operand = sLabel + (IsArm ? "" : " + 1");
    }
  } else if (Size == CORE_GetAddressSize(Addr)) {
    // Only an item as wide as an address can hold a pointer, so narrower items stay numbers. The
    // item's own address goes along with its value to help choose the text.
    const std::string sText = CDASM::GetValueText(c, Addr, v, true);
    if (!sText.empty()) {
      Operand = sText;
    }
  }
  Append(c, pOut, kIndent + ExpandTabs(c, sDirective + Operand) + "\n");
  return true;
}

// Items of the given size from Start, then halves for the rest; the bytes written.
U64 PrintItems(CDASM_CONTEXT* c, U64 Start, U64 End, U32 Size, I32 Kind, std::string* pOut) {
  // Seven bytes with Size 4 become a word, a halfword and a byte. A Size of 0 writes nothing. The
  // result is the number of bytes written, and less than End - Start tells the caller that an item
  // could not be read.
  U64 a = Start;
  for (U32 s = Size; s >= 1 && a < End; s /= 2) {
    while (a < End && End - a >= s) {
      // The label at a function's start is left out because PrintFunctionHeader defines it. An
      // address inside an item is not tested here, so its label gets no line of its own.
      if (a != c->Function.Sym.Start && CDASM::IsLabel(c, a)) {
        const std::string Label = CDASM::GetLabelText(c, a);
        // A text with '+' is an offset from another symbol. It can be used as an operand but
        // cannot be defined as a label.
        if (!Label.empty() && Label.find('+') == std::string::npos) {
          Append(c, pOut, CDASM::DefineLabel(c, Label));
        }
      }
      if (!PrintItem(c, a, s, Kind, pOut)) {
        return a - Start;
      }
      a += s;
    }
  }
  return a - Start;
}

// ---------------------------------------------------------------------------
// Instructions

std::string NormaliseText(const CDASM_CONTEXT* c, std::string s) {
  // The later steps look for comments by "//" alone, so the disassembler's ';' has to be turned
  // into it first. The search goes on behind the two inserted characters.
  for (size_t p = s.find(';'); p != std::string::npos; p = s.find(';', p + 2)) {
    s.replace(p, 1, "//");
  }
  // A ".W" stays: without it the assembler takes the 16-bit form where one
  // exists (a tail call's B.W to another section would shrink).
  s = ExpandTabs(c, s);
  // Lowers the mnemonic and leaves the operands as they are. This must follow the tab expansion,
  // which fixes where the operands begin; PrintInstruction later depends on the operands' case
  // when it searches for "[PC".
  const size_t Column = OperandColumn(c);
  for (size_t i = 0; i < s.size() && i < Column; ++i) {
    s[i] = static_cast<char>(tolower(static_cast<unsigned char>(s[i])));
  }
  const size_t Comment = s.find("//");
  if (Comment != std::string::npos) {
    // A closing bracket eleven characters after the opening one means "0x" and eight digits
    // between them, the form of a memory address. Only the first bracket of the comment is
    // examined, and one of another width stays.
    const size_t Open = s.find('[', Comment);
    if (Open != std::string::npos && Open + 11 < s.size() && s[Open + 11] == ']') {
      // "[0x00000104] = 0x20001000" leaves " 0x20001000" after the comment's blank.
      s.erase(Open, Open + 13 < s.size() && s[Open + 13] == '=' ? 14 : 12);
    }
  }
  return s;
}

// Moves a comment to column 35; drops a comment of fewer than two characters.
std::string PlaceComment(std::string s) {
  const size_t p = s.find("//");
  if (p == std::string::npos) {
    return s;
  }
  std::string Comment = s.substr(p + 2);
  while (!Comment.empty() && Comment.back() == ' ') Comment.pop_back();
  std::string Code = s.substr(0, p);
  while (!Code.empty() && Code.back() == ' ') Code.pop_back();
  const size_t Text = Comment.find_first_not_of(' ');
  if (Text == std::string::npos || Comment.size() - Text < 2) {
    return Code;
  }
  // Code of 20 characters gets 15 blanks, and code of 35 or more gets one. The column counts from
  // the mnemonic, since the caller adds the line's indent afterwards.
  Code += std::string(Code.size() < 35 ? 35 - Code.size() : 1, ' ');
  return Code + "//" + Comment;
}

// The operand part of a text: from the operand column, or from after the
// first ", " that follows it when Comma.
size_t OperandStart(const CDASM_CONTEXT* c, const std::string& s, bool AfterComma) {
  // Without a ", " behind the operand column the result is that column, even when AfterComma is
  // set. The min keeps the position inside a text that has no operands, so that substr can take
  // it.
  size_t p = std::min(OperandColumn(c), s.size());
  if (AfterComma) {
    const size_t Comma = s.find(", ", p);
    if (Comma != std::string::npos) {
      p = Comma + 2;
    }
  }
  return p;
}

// Where a branch's target operand starts: after the last ", " that follows the
// operand column and comes before the target's symbol text (" <name>"), else at
// the operand column.
size_t BranchTargetStart(const CDASM_CONTEXT* c, const std::string& s) {
  const size_t From = std::min(OperandColumn(c), s.size());
  // The search for the last comma stops in front of " <", because a symbol name can contain ", "
  // itself. "bltu   a4, a5, 0x80 <loop>" is cut after "a5, ", and a branch with a target and no
  // registers is cut at the operand column.
  const size_t Symbol = s.find(" <", From);
  const size_t Comma = s.rfind(", ", Symbol == std::string::npos ? std::string::npos : Symbol - 1);
  return Comma != std::string::npos && Comma >= From ? Comma + 2 : From;
}

// The text without its comment, and the comment ("//..." or empty).
void SplitComment(const std::string& s, std::string* pCode, std::string* pComment) {
  const size_t p = s.find("//");
  *pCode = p == std::string::npos ? s : s.substr(0, p);
  *pComment = p == std::string::npos ? std::string() : s.substr(p);
  while (!pCode->empty() && pCode->back() == ' ') pCode->pop_back();
}

// An ADR to literal data whose words wait for the function's next pool.
bool MakeAdrToPool(CDASM_CONTEXT* c, U64 Addr, std::string* psText) {
  // Recognises an ADR whose result is soon used as a base address for a load, and writes it
  // relative to the label of the function's next pool. On success the words it needs are queued in
  // PendingPool, where PrintLiteralBlock finds them. On false neither the text nor the queue has
  // been changed, and the caller names the target in another way.
  const CDASM_INSTRUCTION& In = c->Inst;
  U32 w = 0;
  if (CDASM::ReadInstWord(c, Addr, In.InstSet, &w) != 0) {
    // The last halfword of a section has no second halfword behind it, so reading 32 bits can fail
    // for a 16-bit instruction. It is then read alone and moved to the upper half, where
    // ReadInstWord puts the first halfword: 0xA301 becomes 0xA3010000.
    if (In.Length != 2) {
      return false;
    }
    U64 v = 0;
    if (CDASM::ReadValue(c, Addr, 2, &v) != 0) {
      return false;
    }
    w = static_cast<U32>(v) << 16;
  }
  I32 Reg = -1;
  if (In.Length == 2) {
    // The 16-bit ADR has its register in bits 8 to 10 of the halfword, which are bits 24 to 26 of
    // w. 0xA301 gives R3.
    if ((w >> 16) < 0xA000 || (w >> 16) > 0xA7FF) {
      return false;
    }
    Reg = static_cast<I32>((w >> 24) & 7);
  } else if (In.Length == 4) {
    // Both 32-bit encodings exist in an adding and a subtracting form. The Thumb mask leaves out
    // the immediate and its separate top bit, and the ARM test leaves out the condition in the top
    // four bits, so neither affects the match.
    const bool Thumb = (w & 0xFBFF8000u) == 0xF2AF0000u || (w & 0xFBFF8000u) == 0xF20F0000u;
    const bool Arm = ((w >> 16) & 0xFFF) == 0x28F || ((w >> 16) & 0xFFF) == 0x24F;
    if (!Thumb && !Arm) {
      return false;
    }
    Reg = static_cast<I32>(Thumb ? (w >> 8) & 0xF : (w >> 12) & 0xF);
  } else {
    return false;
  }
  // A target up to 8 bytes ahead is not taken for a pool, nor is one that the program model does
  // not know as data.
  if (In.Target - Addr <= 8 || !CORE_GetDataItemSize(In.Target)) {
    return false;
  }
  bool TwoRegs = false;
  bool Used = false;
  // Looks for a load from memory that uses the ADR's register as its base, at the ADR's address
  // and up to 8 bytes after it. The base field is in bits 16 to 19 of a 32-bit instruction. A
  // 16-bit one has it in bits 3 to 5 of the upper halfword, hence the shift by 19.
  for (U64 a = Addr; a <= Addr + 8; a += c->InstAlign) {
    INST_INFO Info{};
    if (!CORE_IsInstAddress(a) || CORE_GetInstInfoEx(a, &Info) < 0 || !(Info.Flags & INST_FLAG_MEM_TARGET)) {
      continue;
    }
    U32 LoadWord = 0;
    if (CDASM::ReadInstWord(c, a, Info.InstSet, &LoadWord) != 0) {
      continue;
    }
    const I32 Base = Info.Length == 4 ? static_cast<I32>((LoadWord >> 16) & 0xF)
                                      : static_cast<I32>((LoadWord >> 19) & 0x7);
    if (Base == Reg) {
      Used = true;
      // A load of a register pair reads eight bytes, so two words must lie inside the section and
      // both are queued for the pool.
      TwoRegs = Info.Length == 4 && (LoadWord & 0xFE500000u) == 0xE8500000u;
      break;
    }
  }
  if (!Used || In.Target + (TwoRegs ? 8 : 4) > c->Section.End) {
    return false;
  }
  // The pool label will stand at the lowest waiting word. A target below the first queued one is
  // refused, because instructions already written count their offsets from that word. The first
  // entry thus stays the lowest, and a target at 0x120 with 0x118 queued first becomes "pool label
  // + 0x8".
  const U64 Base = c->Block.PendingPool.empty() ? In.Target : c->Block.PendingPool.front();
  if (In.Target < Base) {
    return false;
  }
  const U32 Waiting = static_cast<U32>(In.Target - Base);  // the pool's label stands at its first word
  c->Block.PendingPool.push_back(In.Target);
  if (TwoRegs) {
    c->Block.PendingPool.push_back(In.Target + 4);
  }
  // PoolCount is raised after a pool has been written, so the number here is the one
  // PrintLiteralBlock will use for the next pool. The two names must be formed alike, or the
  // reference would miss its label.
  const std::string Pool = Format("_%s_pool_%d", c->Function.Sym.Label.c_str(), c->Block.PoolCount + 1);
  CDASM::ReferenceLabel(c, Pool, Base);
  *psText = Waiting == 0 ? Format("adr\tR%d, %s", Reg, Pool.c_str())
                         : Format("adr\tR%d, %s + 0x%X", Reg, Pool.c_str(), Waiting);
  *psText = ExpandTabs(c, *psText);
  return true;
}

// One instruction line at the address; the address of the next one.
U64 PrintInstruction(CDASM_CONTEXT* c, U64 Addr, std::string* pOut) {
  const CDASM_FUNCTION& f = c->Function;
  // The label in front of the instruction. A function's own start is skipped because its header
  // defines that name. Elsewhere the label list comes first, then a symbol found at the address,
  // provided that its name can serve as a label.
  if (Addr != f.Sym.Start) {
    std::string Label;
    if (CDASM::IsLabel(c, Addr)) {
      Label = CDASM::GetLabelText(c, Addr);
    } else {
      const I64 n = CORE_FindSymbol(Addr, true, 0, nullptr, nullptr, nullptr);
      if (n > 0 && static_cast<size_t>(n) < c->Symbols.size() && CDASM::IsProperName(c->Symbols[static_cast<size_t>(n)].Name)) {
        Label = c->Symbols[static_cast<size_t>(n)].Label;
      }
    }
    if (!Label.empty()) {
      Append(c, pOut, CDASM::DefineLabel(c, Label));
    }
  }
  // Fills c->Inst for this address. The cases below read it, and so does PrintCodeSection after
  // the call, for the instruction set and the length.
  CDASM::UpdateInstruction(c, Addr);
  char ac[1024] = {};
  const int Length = CORE_DisassembleInst(Addr, ac, sizeof(ac));
  std::string Text;
  // A failed disassembly is reported and leaves a blank line. The walk still goes on, with the
  // step chosen at the end of the method.
  if (Length < 0) {
    CDASM::Report(c, "disassembly of memory location %.08X failed.", static_cast<U32>(Addr));
  } else {
    Text = NormaliseText(c, ac);
  }
  const CDASM_INSTRUCTION& In = c->Inst;
  std::string Code;
  std::string Comment;
  SplitComment(Text, &Code, &Comment);
  // Three cases in fixed order: a branch or call gets the label of its target, a literal load the
  // text of the loaded value, and an address-forming instruction the label of the address. If no
  // symbolic text is found, the disassembler's operand stays.
  if (!Code.empty() && In.HasTarget && In.Target != 0 && In.Target != ~0ull) {
    const std::string Label = CDASM::GetLabelText(c, In.Target);
    if (!Label.empty()) {
      // The target is the last operand: registers before it stay ("bltu a4, a5, ..."); the
      // branch's own symbol text ("<name>") goes with it.
      Code = Code.substr(0, BranchTargetStart(c, Code)) + Label;
    }
  } else if (!Code.empty() && In.ReadsLiteral) {
    // A load that names [PC, ...] keeps its offset: the literal words stay where they are.
    if (Code.find("[PC") == std::string::npos) {
      U64 Value = 0;
      std::string sValue;
      if (CORE_ReadProgramImageValue(In.Target, CORE_GetAddressSize(In.Target), &Value) == 0) {
        sValue = CDASM::GetValueText(c, In.Target, Value, true);
        if (sValue.empty() && CORE_GetDataItemSize(In.Target) == 0) {
          sValue = Format("0x%.08X", static_cast<U32>(Value));
        }
      }
      if (!sValue.empty()) {
        // What stands up to and including '=' is kept, so "ldr    R0, =0x20001000" becomes "ldr
        // R0, =g_Count" when that is the value's text.
        const size_t Eq = Code.find('=', std::min(OperandColumn(c), Code.size()));
        Code = Code.substr(0, Eq != std::string::npos ? Eq + 1 : OperandStart(c, Code, false)) + sValue;
      }
    }
  } else if (!Code.empty() && In.Target != 0) {
    std::string Adr;
    if (Lower(Code.substr(0, 3)) == "adr") {
      // The pool form is tried first, since it also queues the words that need a label. Failing
      // that, the address gets its label or else its section text, behind the destination
      // register.
      if (MakeAdrToPool(c, Addr, &Adr)) {
        Code = Adr;
      } else {
        // The address the ADR forms, by its label.
        std::string Label = CDASM::GetLabelText(c, In.Target);
        if (Label.empty()) {
          Label = CDASM::GetSectionText(c, In.Target);
        }
        if (!Label.empty()) {
          Code = Code.substr(0, OperandStart(c, Code, true)) + Label;
        }
      }
    }
  }
  Append(c, pOut, kIndent + PlaceComment(Code + (Comment.empty() ? "" : " " + Comment)) + "\n");
  // Takes the disassembler's length, then the length from the instruction information, then the
  // instruction alignment. The step is therefore not zero even when nothing could be decoded,
  // which the caller's loop depends on.
  U64 Step = Length > 0 ? static_cast<U64>(Length) : In.Length;
  return UTIL_StepAddr(Addr, Step ? Step : c->InstAlign, ~0ull);
}

// MOVW/MOVT pairs that build an address in the program's image name its symbol.
void MakeMoveWidePairsSymbolic(CDASM_CONTEXT* c, std::string* pBlock) {
  // Cuts the block into lines that keep their line ends, so that joining them again restores the
  // text. Only text of one block is seen here: a pair whose halves lie in different blocks stays
  // numeric.
  std::vector<std::string> Lines;
  for (size_t p = 0; p < pBlock->size();) {
    const size_t e = pBlock->find('\n', p);
    Lines.push_back(pBlock->substr(p, e == std::string::npos ? std::string::npos : e - p + 1));
    p = e == std::string::npos ? pBlock->size() : e + 1;
  }
  bool Changed = false;
  for (size_t i = 0; i < Lines.size(); ++i) {
    std::string Mnemonic;
    I32 Reg = -1;
    std::string High;
    ParseLine(Lines[i], &Mnemonic, &Reg, &High);
    if (Mnemonic != "movt" || Reg < 0 || Lines[i][0] != ' ') {
      continue;
    }
    // Searches backwards for the closest line that loads the low half into the same register. Once
    // such a line is found the search ends, whether or not the pair can be named.
    for (size_t j = i; j-- > 0;) {
      std::string M2;
      I32 Reg2 = -1;
      std::string Low;
      ParseLine(Lines[j], &M2, &Reg2, &Low);
      if ((M2 != "movw" && M2 != "mov.w") || Reg2 != Reg || Lines[j][0] != ' ') {
        continue;
      }
      U64 Hi = 0;
      U64 Lo = 0;
      if (UTIL_ParseNumberLoose(High.c_str(), &Hi) != 0 || UTIL_ParseNumberLoose(Low.c_str(), &Lo) != 0) {
        break;
      }
      // A high half of 0x2000 and a low half of 0x0104 give 0x20000104.
      const U64 Value = ((Hi & 0xFFFF) << 16) | (Lo & 0xFFFF);
      bool InImage = false;
      // The value must fall into the file bytes of a loadable segment, measured at its physical
      // address. The address just behind the last byte counts as inside, so end markers can be
      // named too. Other values are taken for plain constants and stay as they are.
      for (U32 n = 0; n < ELF_GetNumSegments(c->pFile); ++n) {
        const U64 PAddr = ELF_GetSegmentPhysAddr(c->pFile, n);
        const U64 Size = ELF_GetSegmentFileSize(c->pFile, n);
        InImage = InImage || (ELF_GetSegmentType(c->pFile, n) == 1 && Size && Value >= PAddr && Value - PAddr <= Size);
      }
      if (!InImage) {
        break;
      }
      std::string Text;
      U64 Start = 0;
      U64 End = 0;
      // Tries a symbol at the value itself, then a data object that contains it, written with an
      // offset, and last the section text. Where a symbol is used, its start address is recorded
      // with the label, not the value.
      const I64 Exact = CORE_FindSymbol(Value, true, 16, nullptr, &Start, &End);
      if (Exact > 0 && static_cast<size_t>(Exact) < c->Symbols.size()) {
        Text = c->Symbols[static_cast<size_t>(Exact)].Label;
        if (!CDASM::IsProperName(c->Symbols[static_cast<size_t>(Exact)].Name)) {
          Text.clear();
        }
        CDASM::ReferenceLabel(c, Text, Start);
      }
      if (Text.empty()) {
        const I64 Obj = CORE_FindSymbol(Value, false, 1, nullptr, &Start, &End);
        if (Obj > 0 && static_cast<size_t>(Obj) < c->Symbols.size() && Value >= Start && Value < End &&
            c->Symbols[static_cast<size_t>(Obj)].Kind == 2) {
          Text = c->Symbols[static_cast<size_t>(Obj)].Label + Format("+0x%X", static_cast<U32>(Value - Start));
          CDASM::ReferenceLabel(c, c->Symbols[static_cast<size_t>(Obj)].Label, Start);
        } else {
          Text = CDASM::GetSectionText(c, Value);
        }
      }
      // Both lines are rewritten together, since one symbolic and one numeric half would no longer
      // agree if the symbol moved. A low half that came as mov.w is written as movw, the form that
      // takes a full 16-bit immediate. The new lines carry no comment.
      if (CDASM::IsProperName(Text)) {
        Lines[i] = kIndent + ExpandTabs(c, Format("movt\t%s, #:upper16:%s", RegisterName(Reg), Text.c_str())) + "\n";
        Lines[j] = kIndent + ExpandTabs(c, Format("movw\t%s, #:lower16:%s", RegisterName(Reg), Text.c_str())) + "\n";
        Changed = true;
      }
      break;
    }
  }
  if (Changed) {
    pBlock->clear();
    for (const std::string& s : Lines) *pBlock += s;
  }
}

// ---------------------------------------------------------------------------
// Functions and sections

U32 LargestAlignment(const CDASM_CONTEXT* c, U64 Start) {
  // The largest power of two up to 16 that divides the address: 0x108 gives 8, and 0x100 gives 16.
  // An alignment that the address already meets adds no padding there. A maximum of 0 sets no
  // bound, and the default value is above 16 and so has no effect.
  U32 Align = 1;
  while (Align < 16 && Start % (Align * 2) == 0) {
    Align *= 2;
  }
  const U32 Max = c->Options.MaxFuncAlign;
  if (Max != 0 && Max < Align) {
    Align = Max;
  }
  return Align;
}

// Called after the body is complete, because the byte counts and the instruction set come from
// writing it. Besides the comment box it emits the directives the assembler needs in front of the
// label, then the label, then the body.
void PrintFunctionHeader(CDASM_CONTEXT* c, const std::string& Body, U32 InstSet, std::string* pOut) {
  const CDASM_FUNCTION& f = c->Function;
  const std::string& Label = f.Sym.Label;
  std::string s = Format("/%s\n*\n*       Function %s\n*\n", kStars, Label.empty() ? "?" : Label.c_str());
  s += Format("*       Start:   0x%.08X\n*       Size:    %d%s\n", static_cast<U32>(f.Sym.Start),
              static_cast<int>(f.CodeBytes),
              f.PoolBytes ? Format(" + %d Pool", static_cast<int>(f.PoolBytes)).c_str() : "");
  if (f.Tail) {
    s += "*       Note:    Tail optimized - Keep with code following\n";
  }
  if (f.Sym.Index >= 0 && static_cast<size_t>(f.Sym.Index) < c->Callers.size()) {
    std::vector<std::string> Names;
    for (I32 Caller : c->Callers[static_cast<size_t>(f.Sym.Index)]) {
      Names.push_back(c->Symbols[static_cast<size_t>(Caller)].Label.substr(0, 1023));
    }
    // Sorted by label, so that the list does not depend on the order in which the callers were
    // collected.
    std::sort(Names.begin(), Names.end());
    for (size_t i = 0; i < Names.size(); ++i) {
      s += (i == 0 ? "*       Callers: " : "*                ") + Names[i] + "\n";
    }
  }
  s += "*/\n";
  // Without a label there is nothing that directives could refer to. The problem is reported, and
  // the box with "?" and the body are still written, so the bytes are not lost.
  if (Label.empty()) {
    CDASM::Report(c, "function with empty name encountered");
  } else {
    // The entry point may carry the Thumb bit, so it is aligned down before it is compared with
    // the function's start. The match is made global to be visible to the linker.
    if (f.Sym.Start == (ELF_GetEntryPoint(c->pFile) & ~static_cast<U64>(c->InstAlign - 1))) {
      s += Format("%s.global %s\n", kIndent, Label.c_str());
    }
    const bool IsArmSet = InstSet == INST_SET_THUMB || InstSet == INST_SET_ARM;
    // The assembler keeps its mode until told otherwise, so the directive is written on a change
    // only. PrintCodeSection resets AnnouncedSet, which makes the first ARM or Thumb function of a
    // section announce its set again.
    if (IsArmSet && InstSet != c->AnnouncedSet) {
      s += Format("%s%s\n", kIndent, InstSet == INST_SET_THUMB ? ".thumb" : ".arm");
      c->AnnouncedSet = InstSet;
    }
    const bool IsFunction = f.Sym.Kind == 3;
    // Marks the label that follows as Thumb code, so that references to it get the Thumb bit. It
    // has to come before the label, and data in a code section must not have it.
    if (InstSet == INST_SET_THUMB && IsFunction) {
      s += Format("%s.thumb_func\n", kIndent);
    }
    if (f.Align) {
      s += Format("%s.balign %u\n", kIndent, LargestAlignment(c, f.Sym.Start));
    }
    // Data that the program placed in a code section stays an object, so
    // that the linker adds no Thumb bit to the words that name it.
    s += Format("%s.type %s, %s\n", kIndent, Label.c_str(), IsFunction ? "%function" : "%object");
    s += CDASM::DefineLabel(c, Label);
  }
  *pOut += s + Body;
}

// Removes the NOP lines that end a function's text; the code bytes shrink by
// each removed instruction's length.
void RemoveTrailingNops(CDASM_CONTEXT* c, std::string* pBody, std::vector<std::pair<size_t, U32>>* pLines) {
  // Stops at the last remaining line, so a function made of NOPs keeps one and its label still has
  // code behind it.
  while (std::count(pBody->begin(), pBody->end(), '\n') > 1) {
    const size_t Tail = pBody->size() >= 5 ? pBody->size() - 5 : 0;
    if (pBody->find("nop", Tail) == std::string::npos) {
      return;
    }
    // The search starts in front of the final line end and so finds the end of the line before,
    // which is where the text is cut.
    const size_t LastStart = pBody->find_last_of('\n', pBody->size() >= 2 ? pBody->size() - 2 : 0);
    const size_t Cut = LastStart == std::string::npos ? 0 : LastStart + 1;
    U32 Length = 2;
    // The recorded length applies if its line starts exactly at the cut; otherwise the instruction
    // counts as two bytes.
    if (!pLines->empty() && pLines->back().first == Cut) {
      Length = pLines->back().second;
      pLines->pop_back();
    }
    pBody->resize(Cut);
    // The min keeps the unsigned count from wrapping below zero.
    c->Function.CodeBytes -= std::min<U64>(c->Function.CodeBytes, Length);
  }
}

// The literal words of a code section, as items; the words that ADR
// instructions named get the pool label in front.
void PrintLiteralBlock(CDASM_CONTEXT* c, std::string* pOut) {
  CDASM_BLOCK& b = c->Block;
  // The label belongs at the lowest queued word inside this block, because MakeAdrToPool counts
  // its offsets from there.
  U64 PoolLabelAt = ~0ull;
  for (U64 a : b.PendingPool) {
    if (a >= b.Start && a < b.End) {
      PoolLabelAt = std::min(PoolLabelAt, a);
    }
  }
  U64 a = b.Start;
  if (PoolLabelAt != ~0ull) {
    // Writing in two parts puts the label on an item border. For a block from 0x110 to 0x120 with
    // 0x118 queued, two words come first, then the label, then the other two.
    a += PrintItems(c, a, PoolLabelAt, static_cast<U32>(b.ItemSize), b.Kind, pOut);
    Append(c, pOut, CDASM::DefineLabel(c, Format("_%s_pool_%d", c->Function.Sym.Label.c_str(), b.PoolCount + 1)));
  }
  PrintItems(c, a, b.End, static_cast<U32>(b.ItemSize), b.Kind, pOut);
  // The queue is emptied and the count raised even if no ADR named this pool. An ADR after this
  // point refers to the next pool under the next number.
  b.PendingPool.clear();
  b.PoolCount++;
}

// Walks the section block by block and gathers the text of one function in Body. When the address
// passes to another function, or the section ends, the collected function is written out with its
// header. From lies behind the vector table if the section has one.
int PrintCodeSection(CDASM_CONTEXT* c, U64 From) {
  const CDASM_SECTION& Sec = c->Section;
  std::string Body;
  std::vector<std::pair<size_t, U32>> InstLines;  // line start in Body, instruction length
  I32 LastKind = -1;
  U32 LastSet = 0;
  c->AnnouncedSet = 0;
  c->Function = {};  // no function before the first: it is aligned
  c->Block = {};
  U64 a = From;
  for (;;) {
    // An address outside the known functions falls back to a symbol found at that address. With
    // neither, the index is -1, which is also the value of the empty function set before the loop.
    I32 f = a < Sec.End ? CDASM::FindFunctionAt(c, a) : -1;
    if (f < 0 && a < Sec.End) {
      const I64 n = CORE_FindSymbol(a, true, 0, nullptr, nullptr, nullptr);
      f = (n > 0 && static_cast<size_t>(n) < c->Symbols.size()) ? static_cast<I32>(n) : -1;
    }
    if (f != c->Function.Sym.Index || a >= Sec.End) {
      // NOPs are removed only if the function ends in code; with a pool or table at the end they
      // are not trailing. This has to happen before the header, which prints the reduced number of
      // code bytes.
      if (LastKind == CDASM_BLOCK_CODE && (c->Options.Flags & CDASM_REMOVE_TRAILING_NOPS)) {
        RemoveTrailingNops(c, &Body, &InstLines);
      }
      if (!Body.empty() && !c->ArmSyntax && c->Function.Sym.Index < 0 && c->Function.CodeBytes == 0) {
        // RISC-V constants that no symbol names are no function: they get the data
        // sections' title box.
        c->Text += Box("RO Data", "", 0, 0, false) + Body + "\n";
      } else if (!Body.empty()) {
        PrintFunctionHeader(c, Body, LastSet, &c->Text);
        c->Text += "\n";
      }
      Body.clear();
      InstLines.clear();
      if (a >= Sec.End) {
        return 0;
      }
      CDASM::SelectFunction(c, f);
      // Pool numbers start again for each function, since the pool label contains the function's
      // label. Words still queued belong to the function just finished and must not reach the next
      // one's pools.
      c->Block.PoolCount = 0;
      c->Block.PendingPool.clear();
    }
    CDASM::UpdateBlock(c, a);
    CDASM_BLOCK& b = c->Block;
    if (b.Size == 0) {
      return 0;
    }
    std::string Text;
    U64 Next = b.End;
    if (b.Kind == CDASM_BLOCK_CODE) {
      U64 i = b.Start & ~static_cast<U64>(c->InstAlign - 1);
      while (i < b.End) {
        const size_t LineStart = Body.size() + Text.size();
        i = PrintInstruction(c, i, &Text);
        if (c->Inst.InstSet != 0) {
          LastSet = c->Inst.InstSet;
        }
        // PrintInstruction may put a label line before the instruction, so the start of the last
        // line is what RemoveTrailingNops has to find, not the place where the text stood before
        // the call.
        const size_t LastLine = Text.find_last_of('\n', Text.size() >= 2 ? Text.size() - 2 : 0);
        InstLines.emplace_back(LastLine == std::string::npos ? LineStart : Body.size() + LastLine + 1,
                               c->Inst.Length ? c->Inst.Length : c->MinInstLen);
        // Data can begin inside a block taken for code. Leaving the loop here lets the next round
        // classify the block anew from this address.
        if (i < b.End && CORE_GetDataItemSize(i) != 0) {
          break;
        }
      }
      // The last instruction may reach past the block, so the walk continues at the address it
      // really came to, but not beyond the section.
      Next = std::min(i, Sec.End);
      MakeMoveWidePairsSymbolic(c, &Text);
      c->Function.CodeBytes += Next - b.Start;
    } else {
      if (b.Kind == CDASM_BLOCK_TBH || b.Kind == CDASM_BLOCK_ADDR_TABLE) {
        // The items of these tables need their natural alignment, while a table of byte offsets
        // can start anywhere.
        Text += Format("%s.balign %d\n", kIndent, static_cast<int>(b.ItemSize));
      }
      if (b.Kind == CDASM_BLOCK_LITERAL) {
        PrintLiteralBlock(c, &Text);
      } else {
        PrintItems(c, b.Start, b.End, static_cast<U32>(b.ItemSize), b.Kind, &Text);
      }
      c->Function.PoolBytes += b.Size;
    }
    LastKind = b.Kind;
    Body += Text;
    CDASM::AddProgress(c, Next - b.Start);
    // Ends the walk if a round did not advance, as the loop would otherwise repeat the same
    // address without end.
    if (Next <= a) {
      return 0;
    }
    a = Next;
  }
}

// The vector table at the start of the vector section; its length in bytes.
U64 PrintVectorTable(CDASM_CONTEXT* c) {
  const CDASM_SECTION& Sec = c->Section;
  const U64 NumWords = Sec.Size / 4;
  if (NumWords == 0 || !Sec.pData) {
    CDASM::Report(c, "invalid vector table size");
    return 0;
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  U64 Words = 0;
  // The first word is written as a number without a test. From the second on, the core plugin
  // decides whether the word is still an entry for a table at this address, and the first refusal
  // ends the table. Without a plugin the table is thus one word long.
  for (U64 i = 0; i < NumWords; ++i) {
    U64 v = 0;
    if (CDASM::ReadValue(c, Sec.Start + 4 * i, 4, &v) != 0) {
      break;
    }
    if (i > 0) {
      U8 IsEntry = 0;
      if (!pApi || !pApi->pfIsVectorEntry || pApi->pfIsVectorEntry(v, Sec.Start, &IsEntry) != 0 || !IsEntry) {
        break;
      }
      // The name the function's header defines, so that the linker adds the Thumb bit.
      const U64 Entry = v & ~static_cast<U64>(c->InstAlign - 1);
      const I32 n = CDASM::FindFunctionAt(c, Entry);
      INST_INFO Info{};
      const bool IsThumb = CORE_GetInstInfoEx(Entry, &Info) >= 0 && Info.InstSet == INST_SET_THUMB;
      if (n > 0 && c->Symbols[static_cast<size_t>(n)].Start == Entry && (!IsThumb || v == (Entry | 1)) &&
          CDASM::IsProperName(c->Symbols[static_cast<size_t>(n)].Name)) {
        c->Text += Format("%s.word %s\n", kIndent, c->Symbols[static_cast<size_t>(n)].Label.c_str());
        ++Words;
        continue;
      }
    }
    c->Text += Format("%s.word 0x%X\n", kIndent, static_cast<U32>(v));
    ++Words;
  }
  c->Text += "\n";
  CDASM::AddProgress(c, 4 * Words);
  // PrintSection continues behind these bytes, so words read but not accepted are not counted.
  return 4 * Words;
}

// The distance from the address to the next data object (0: one starts
// there), -1 when none is near.
I64 DistanceToObject(CDASM_CONTEXT* c, U64 Addr, I32* pObject) {
  // A plain item covers at most four bytes, so an object that starts within the next three could
  // be run over. The probes go from the farthest address to the nearest, and a closer object
  // replaces a farther one. *pObject is set only if the result is not -1.
  I64 Distance = -1;
  for (I32 n = 3; n >= 0; --n) {
    U64 Start = 0;
    const I64 Sym = CORE_FindSymbol(Addr + static_cast<U64>(n), n == 0, 1, nullptr, &Start, nullptr);
    if (Sym <= 0 || static_cast<size_t>(Sym) >= c->Symbols.size() || c->Symbols[static_cast<size_t>(Sym)].Kind != 2 ||
        Start < Addr) {
      break;
    }
    Distance = static_cast<I64>(Start - Addr);
    *pObject = static_cast<I32>(Sym);
    if (Distance == 0) {
      break;
    }
  }
  return Distance;
}

// Alternates between two forms: an object symbol gets its own box, directives and label, while
// bytes without one are written item by item under a shared title. -1 means that the section has
// no data or that an item could not be read.
int PrintDataSection(CDASM_CONTEXT* c, U64 From) {
  const CDASM_SECTION& Sec = c->Section;
  if (!Sec.pData) {
    CDASM::Report(c, "data section pointer invalid");
    return -1;
  }
  const bool Writable = ELF_GetSectionFlags(c->pFile, static_cast<U32>(Sec.Index)) & kShfWrite;
  bool First = true;
  bool LastPlain = false;
  for (U64 a = From; a < Sec.End;) {
    I32 Object = -1;
    const I64 Distance = DistanceToObject(c, a, &Object);
    const CDASM_SYMBOL* pObj = Object > 0 ? &c->Symbols[static_cast<size_t>(Object)] : nullptr;
    if (Distance == 0 && pObj && !pObj->Label.empty() && pObj->Size != 0) {
      if (!First) {
        c->Text += "\n";
      }
      // The symbol's size may reach beyond the section, but its bytes are printed to the section's
      // end at most.
      const U64 End = std::min(pObj->End, Sec.End);
      c->Text += Box("Object", pObj->Label, pObj->Start, pObj->Size, false);
      c->Text += Format("%s.type %s, %%object\n%s.size %s, %d\n", kIndent, pObj->Label.c_str(), kIndent,
                        pObj->Label.c_str(), static_cast<int>(pObj->Size));
      c->Text += CDASM::DefineLabel(c, pObj->Label);
      c->Block = {};
      c->Block.Kind = CDASM_BLOCK_OBJECT;
      const U64 Written = PrintItems(c, a, End, CORE_GetAddressSize(a), CDASM_BLOCK_OBJECT, &c->Text);
      CDASM::AddProgress(c, Written);
      First = false;
      LastPlain = false;
      if (Written == End - a) {
        a = End;
        continue;
      }
      // After a short write the problem is reported and the walk resumes at the first unwritten
      // byte with a plain item. If that cannot be read either, the method gives up.
      CDASM::Report(c, "failed to print the assembly code of data symbol %s", pObj->Label.c_str());
      a += Written;
    }
    // One plain item.
    const U64 Limit = Distance > 0 ? a + static_cast<U64>(Distance) : Sec.End;
    const U32 Size = (a % 4 == 0 && Limit - a >= 4) ? 4 : (a % 2 == 0 && Limit - a >= 2) ? 2 : 1;
    // A run of plain items shares one title box. An object in between ends the run, so the next
    // plain item gets a new box.
    if (!LastPlain) {
      if (!First) {
        c->Text += "\n";
      }
      c->Text += Box(Writable ? "RW Data" : "RO Data", "", 0, 0, false);
    }
    const I64 n = CORE_FindSymbol(a, true, 0, nullptr, nullptr, nullptr);
    if (n > 0 && static_cast<size_t>(n) < c->Symbols.size() && CDASM::IsProperName(c->Symbols[static_cast<size_t>(n)].Name)) {
      c->Text += CDASM::DefineLabel(c, c->Symbols[static_cast<size_t>(n)].Label);
    }
    c->Block = {};
    c->Block.Kind = CDASM_BLOCK_OBJECT;
    if (!PrintItem(c, a, Size, CDASM_BLOCK_OBJECT, &c->Text)) {
      CDASM::Report(c, "failed to print the data item @ %X", static_cast<U32>(a));
      return -1;
    }
    CDASM::AddProgress(c, Size);
    a += Size;
    First = false;
    LastPlain = true;
  }
  return 0;
}

const char* MonthName(int Month) {
  static const char* const s_apNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The month counts from 0, as in struct tm, and the clamp keeps the index inside the table.
  return s_apNames[std::clamp(Month, 0, 11)];
}

// A banner line of 68 characters between two stars. Longer text is cut, and when the blanks do not
// divide evenly the right side gets the extra one: 15 characters have 26 blanks before and 27
// after.
std::string Centred(const char* s) {
  const size_t Width = 68;
  const size_t Len = std::min(strlen(s), Width);
  const size_t Left = (Width - Len) / 2;
  return "*" + std::string(Left, ' ') + std::string(s, Len) + std::string(Width - Len - Left, ' ') + "*\n";
}

// Pads the caption so that the value starts at the given column. A caption that already reaches
// the column is followed by the value directly.
std::string Column(const std::string& sCaption, size_t Column, const std::string& sValue) {
  return sCaption + std::string(Column > sCaption.size() ? Column - sCaption.size() : 0, ' ') + sValue + "\n";
}

size_t LongestSectionName(const CDASM_CONTEXT* c) {
  size_t n = 0;
  for (I32 i = 0; i < c->NumSections; ++i) {
    const char* s = ELF_GetSectionName(c->pFile, static_cast<U32>(i));
    n = std::max(n, s ? strlen(s) : 0);
  }
  return n;
}

}  // namespace

void CDASM::PrintBanner(CDASM_CONTEXT* c) {
  // The number holds major * 10000 + minor * 100 + letter: 70203 is printed as "V7.2c". A letter
  // part of 0 prints a blank.
  const U32 v = c->Options.ProducerVersion;
  const char Letter = v % 100 ? static_cast<char>(96 + v % 100) : ' ';
  const std::string Version = Format("V%u.%u%c", v / 10000, v % 10000 / 100, Letter);
  c->Text += Format("/%s\n", kStars);
  c->Text += Format("*            Disassembly export, generated by Tavro %s           *\n", Version.c_str());
  c->Text += Centred("Tavro Debugger");
  c->Text += Centred("Source-level debugging for ARM and RISC-V microcontrollers");
  c->Text += Centred("https://tavro.example.org");
  c->Text += "**********************************************************************\n\n";
  c->Text += "-------------------------- END-OF-HEADER -----------------------------\n\n";
}

void CDASM::PrintFileInfo(CDASM_CONTEXT* c) {
  const time_t Now = time(nullptr);
  struct tm Local {};
  localtime_r(&Now, &Local);
  c->Text += Format("File    : %s\n", c->OutputName.c_str());
  c->Text += Format("Date    : %d. %s %d %.02d:%.02d\n", Local.tm_mday, MonthName(Local.tm_mon), Local.tm_year + 1900,
                    Local.tm_hour, Local.tm_min);
  c->Text += Format("Source  : %s\n\n", c->Source.c_str());
}

void CDASM::PrintAdditionalInfo(CDASM_CONTEXT* c) {
  const size_t N = LongestSectionName(c);
  // With names of up to 256 characters this is also the column of the flags in the section table
  // below, so the option values and the flags stand under each other.
  const size_t ValueColumn = N + 27;
  const U32 Align = c->Options.MaxFuncAlign;
  // Other values than the five alignments and the default marker are shown as "None", 0 among
  // them.
  const std::string sAlign = (Align == 1 || Align == 2 || Align == 4 || Align == 8 || Align == 16) ? std::to_string(Align)
                             : Align == 0x7FFFFFFF                                                ? "Default"
                                                                                                  : "None";
  c->Text += "Additional Information:\n\n  Export Options:\n";
  c->Text += Column("    Export whole file:", ValueColumn, "Yes");
  c->Text += Column("    Remove NOPs at end of function:", ValueColumn, c->Options.Flags & 0x1 ? "Yes" : "No");
  c->Text += Column("    Demangle symbol names:", ValueColumn, c->Options.Flags & 0x2 ? "Yes" : "No");
  c->Text += Column("    Maximum Function Alignment:", ValueColumn, sAlign);
  c->Text += "\n  Application Information:\n";
  std::string Producer;
  if (const char* s = ELF_GetProducer(c->pFile)) {
    Producer = std::string(s).substr(0, 2047);
    // The text comes from the ELF file and is cut at the first character outside this set: "GNU
    // C11 (x)" leaves "GNU C11 ". No line end or comment mark can thus get into the output.
    const size_t Bad = Producer.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 +,-._");
    if (Bad != std::string::npos) {
      Producer.resize(Bad);
    }
  }
  U64 RelocBytes = 0;
  U64 EntrySize = 0;
  for (I32 n = 0; n < c->NumSections; ++n) {
    const U64 Ent = ELF_GetSectionEntSize(c->pFile, static_cast<U32>(n));
    if (Ent != 0) {
      RelocBytes += ELF_GetSectionSize(c->pFile, static_cast<U32>(n));
      EntrySize = std::max(EntrySize, Ent);
    }
  }
  c->Text += Column("    Producer:", ValueColumn, Producer);
  c->Text += Column("    Relocation symbols available:", ValueColumn, EntrySize && RelocBytes >= EntrySize ? "Yes" : "No");
  c->Text += "\n  Exported Sections:\n";
  const size_t M = std::min<size_t>(N, 256);
  // Sets the four columns at 4, M + 5, M + 16 and M + 27. A value that already passes the next
  // column is followed by one blank, so neighbouring values do not run together.
  auto Row = [&](const std::string& a, const std::string& b, const std::string& s, const std::string& f) {
    std::string Line = "    " + a.substr(0, M);
    Line += std::string(M + 5 > Line.size() ? M + 5 - Line.size() : 1, ' ') + b;
    Line += std::string(M + 16 > Line.size() ? M + 16 - Line.size() : 1, ' ') + s;
    Line += std::string(M + 27 > Line.size() ? M + 27 - Line.size() : 1, ' ') + f;
    return Line + "\n";
  };
  c->Text += Row("Name", "Start", "Size", "Flags");
  // Starts at 1 because section 0 of an ELF file is the reserved empty entry.
  for (I32 n = 1; n < c->NumSections; ++n) {
    if (!IsExportedSection(c, static_cast<U32>(n))) {
      continue;
    }
    const char* sName = ELF_GetSectionName(c->pFile, static_cast<U32>(n));
    c->Text += Row(sName ? sName : "", Format("0x%.08X", static_cast<U32>(ELF_GetSectionAddr(c->pFile, static_cast<U32>(n)))),
                   Format("0x%.08X", static_cast<U32>(ELF_GetSectionSize(c->pFile, static_cast<U32>(n)))),
                   SectionFlags(ELF_GetSectionFlags(c->pFile, static_cast<U32>(n)), false));
  }
}

int CDASM::PrintSection(CDASM_CONTEXT* c, U32 Index) {
  // A reference into the context: filling it makes this the current section for the writers called
  // below. It is cleared first, so that an early return leaves no values of the section before.
  CDASM_SECTION& Sec = c->Section;
  Sec = {};
  Sec.Index = static_cast<I32>(Index);
  Sec.Start = ELF_GetSectionAddr(c->pFile, Index);
  Sec.Size = ELF_GetSectionSize(c->pFile, Index);
  Sec.End = Sec.Start + Sec.Size;
  Sec.pData = ELF_GetSectionData(c->pFile, Index);
  const char* sName = ELF_GetSectionName(c->pFile, Index);
  // Both checks come before anything is written, so a section that fails them leaves no partial
  // text behind.
  if (!Sec.pData) {
    Report(c, "the data pointer of ELF data section %d is invalid", static_cast<int>(Index));
    return -1;
  }
  if (!sName || !*sName) {
    Report(c, "failed to obtain the name of ELF data section %d", static_cast<int>(Index));
    Report(c, "invalid section name");
    return -1;
  }
  Sec.Name = sName;
  const U64 Flags = ELF_GetSectionFlags(c->pFile, Index);
  c->Text += Box("Section", Sec.Name, Sec.Start, Sec.Size, true);
  const std::string LetterFlags = SectionFlags(Flags, true);
  c->Text += Format("%s.section \"%s\"%s, %%progbits\n", kIndent, Sec.Name.c_str(),
                    LetterFlags.empty() ? "" : (", \"" + LetterFlags + "\"").c_str());
  U64 From = Sec.Start;
  if (static_cast<I32>(Index) == c->VectorSection) {
    c->Text += "\n" + Box("Object", "Vectors", Sec.Start, Sec.Size, false);
    I32 Vector = -1;
    // Finds the label of the table in this order: the two usual names, a symbol found at the
    // section's start, then the first symbol by ELF number that starts there. The search by name
    // takes any symbol with that name, while the other two require a name fit for a label. Symbol
    // 0 is the empty entry and is skipped.
    for (const char* sVector : {"_vectors", "__Vectors"}) {
      for (size_t n = 1; n < c->Symbols.size() && Vector < 0; ++n) {
        if (c->Symbols[n].Name == sVector) {
          Vector = static_cast<I32>(n);
        }
      }
    }
    if (Vector < 0) {
      const I64 n = CORE_FindSymbol(Sec.Start, true, 0, nullptr, nullptr, nullptr);
      Vector = (n > 0 && static_cast<size_t>(n) < c->Symbols.size() &&
                IsProperName(c->Symbols[static_cast<size_t>(n)].Name))
                   ? static_cast<I32>(n)
                   : -1;
      if (Vector < 0) {
        for (size_t n2 = 1; n2 < c->Symbols.size(); ++n2) {
          const CDASM_SYMBOL& s = c->Symbols[n2];
          if (s.Start == Sec.Start && s.Kind != 0 && IsProperName(s.Name)) {
            Vector = static_cast<I32>(n2);
            break;
          }
        }
      }
    }
    if (Vector > 0) {
      const std::string& Label = c->Symbols[static_cast<size_t>(Vector)].Label;
      c->Text += Format("%s.global %s\n", kIndent, Label.c_str()) + DefineLabel(c, Label);
    } else {
      c->Text += "\n";  // the line that the vector label would end stays empty
    }
    // The rest of the section begins behind the table. If the table fills the section, nothing is
    // left for the writers below.
    From += PrintVectorTable(c);
    if (From >= Sec.End) {
      c->Text += "\n";
      return 0;
    }
  } else {
    c->Text += "\n";
  }
  // The executable flag alone chooses the writer. The section's closing blank line is added even
  // if the writer failed, and its result goes to the caller.
  const int Result = (Flags & ASM_SHF_EXECINSTR) ? PrintCodeSection(c, From) : PrintDataSection(c, From);
  c->Text += "\n";
  return Result;
}
