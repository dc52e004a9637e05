// Lines per second of the syntax colouring scanner on C source, assembler
// source and disassembly text, each line scanned with the previous line's end
// state and its gaps filled with plain spans, as the source editor colours a
// document.

#include <benchmark/benchmark.h>

#include <QStringList>

#include "gui/SyntaxTokenizer.h"

namespace {

// The opening comment closes on the second line, so the scanner has to carry its state across a
// line end. The empty lines and the string with escaped quotes add further cases to the mix.
const char* const kCText[] = {
    "/* The basic test program: globals of every C base type, structs, unions,",
    "   enums, bit fields, arrays and pointers. */",
    "#include <stdint.h>",
    "#define COUNT(a) (sizeof(a) / sizeof((a)[0]))",
    "",
    "struct Record {",
    "  char name[12];",
    "  struct Point pos;",
    "  unsigned ready : 1;  // set when filled",
    "};",
    "",
    "static int Sum(const struct Record* pRec, int Count) {",
    "  int Total = 0;",
    "  for (int i = 0; i < Count; ++i) {",
    "    if (pRec[i].pos.x > 0 && pRec[i].ready) Total += pRec[i].pos.x * 3 + g_offset;",
    "    else Total -= 1;  /* negative points count once */",
    "  }",
    "  printf(\"total %d of \\\"%s\\\"\\n\", Total, pRec->name);",
    "  return Total;",
    "}",
};

const char* const kAsmText[] = {
    "    .syntax unified",
    "    .section .vectors, \"a\"",
    "    .global Reset_Handler",
    "Reset_Handler:",
    "    ldr   r0, =_estack      ; initial stack",
    "    mov   sp, r0",
    "    ldr   r1, =__data_start  // copy the data section",
    "    ldr   r2, =__data_end",
    "1:  cmp   r1, r2",
    "    bge   2f",
    "    ldr   r3, [r0], #4",
    "    str   r3, [r1], #4",
    "    b     1b",
    "2:  bl    main              /* never returns */",
    "    b     .",
};

const char* const kDisasmText[] = {
    "PUSH    {R4-R7, LR}",
    "LDR     R0, [PC, #0x10]",
    "ADDS    R1, R0, #0x4",
    "BL      <Sum>",
    "CMP     R0, #0",
    "BNE     <main+0x1A>",
    "POP     {R4-R7, PC}",
};

// N comes from the array's own type, so a text can gain or lose lines with no count to keep in
// step. Fifty copies turn the 20 C lines into 1000, the 15 assembler lines into 750 and the 7
// disassembly lines into 350.
template <size_t N>
QStringList Lines(const char* const (&aLines)[N]) {
  QStringList l;
  for (int Copy = 0; Copy < 50; ++Copy) {
    for (const char* s : aLines) l << QString::fromLatin1(s);
  }
  return l;
}

void Scan(benchmark::State& State, int Lang, const QStringList& Text) {
  // Both lists live outside the loops, so the lines of a run share them instead of constructing
  // new ones each time.
  CTOK_SPANS Spans;
  CTOK_KIND_LIST Kinds;
  for (auto _ : State) {
    // Each pass restarts from CTOK_ST_NONE, so its work does not depend on the state in which the
    // text's last line ended.
    I32 LineState = CTOK_ST_NONE;
    for (const QString& s : Text) {
      CTOK_TokenizeLine(Lang, 0, s, Spans, Kinds, &LineState);
      CTOK_FillPlainSpans(Spans, Kinds, static_cast<int>(s.size()));
      benchmark::DoNotOptimize(Spans.data());
    }
  }
  // One iteration is a whole pass: 10 iterations over the C text count as 10 * 1000 = 10000 items.
  State.SetItemsProcessed(State.iterations() * Text.size());
  State.SetLabel("items: lines");
}

void BM_Tokenize_C(benchmark::State& State) { Scan(State, CTOK_LANG_C, Lines(kCText)); }
BENCHMARK(BM_Tokenize_C);

void BM_Tokenize_Assembler(benchmark::State& State) { Scan(State, CTOK_LANG_ASM, Lines(kAsmText)); }
BENCHMARK(BM_Tokenize_Assembler);

void BM_Tokenize_Disassembly(benchmark::State& State) { Scan(State, CTOK_LANG_DISASM, Lines(kDisasmText)); }
BENCHMARK(BM_Tokenize_Disassembly);

}  // namespace

BENCHMARK_MAIN();
