/* Breakpoint lines: lines with one, two and no code runs, a function whose inlined
   helper puts 260 runs of code on one line, and a fault for the vector catch.
   Tests find their lines by the "LINE:<name>" marks. */
#include <stdint.h>

volatile int g_Count;
volatile int g_Limit = 3;
volatile uint32_t g_Word;
volatile uint64_t g_Wide; /* a breakpoint condition's 64-bit value */

static inline __attribute__((always_inline)) void Bump(void) {
  g_Count = g_Count + 1; /* LINE:many */
}

int Loop(void) {
  int Sum = 0; /* LINE:one */
  while (g_Count < g_Limit) { /* LINE:two */
    /* LINE:none */
    Sum += g_Count;
    g_Count = g_Count + 1;
  } /* LINE:loop_end */
  return Sum;
}

void ManyRuns(void) {
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
  Bump();
}

/* A load from an address without memory: a bus fault, escalated to a hard fault. */
uint32_t Fault(void) {
  return *(volatile uint32_t*)0xFFFFFFF0u; /* LINE:fault */
}

int main(void) {
  g_Count = 0;
  g_Wide = 0;
  Loop(); /* LINE:call */
  if (g_Limit == 0) {
    ManyRuns();
  }
  g_Word = Fault();
  for (;;) {
  }
}
/* LINE:end */
