/* Call stacks of the unwinder tests: a recursion five calls deep, a call
   through a function pointer, an inlined function and, on Cortex-M, the
   system timer's interrupt. tests/data/expr/gdb_frames.txt records gdb's
   view of these stacks by line: re-record it (tests/expr/record_gdb_frames.py)
   after any change here. */
#include <stdint.h>

volatile uint32_t g_ticks;
volatile uint32_t g_loops;
volatile int g_depth;
volatile int g_result;

typedef int (*UnaryOp)(int);

__attribute__((noinline)) int Leaf(int v) {
  g_depth = v;  /* LINE:leaf */
  return v + 1;
}

/* Every call is followed by a store, so that no call becomes a tail call
   (gdb would show a frame for the calling function that the stack does not
   hold). */
__attribute__((noinline)) int Recurse(int n) {
  int r;
  if (n <= 1) {
    r = Leaf(n);
  } else {
    r = Recurse(n - 1);  /* LINE:recurse */
  }
  g_depth = n;
  return r + n;
}

static inline __attribute__((always_inline)) int Twice(UnaryOp op, int v) {
  return op(v) * 2;  /* LINE:twice */
}

__attribute__((noinline)) int CallThrough(UnaryOp op, int v) {
  int r = Twice(op, v);
  g_depth = r;
  return r;
}

UnaryOp g_op = Leaf;

#if !defined(__riscv)
#define SYST_CSR (*(volatile uint32_t*)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t*)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t*)0xE000E018u)

void SysTick_Handler(void) {
  g_ticks++;  /* LINE:tick */
}
#endif

int main(void) {
  g_result = Recurse(5);
  g_result = CallThrough(g_op, g_result);
#if !defined(__riscv)
  SYST_RVR = 999;
  SYST_CVR = 0;
  SYST_CSR = 7;
  while (g_ticks < 3) {
    g_loops++;
  }
  SYST_CSR = 0;
#endif
  for (;;) {
    g_loops++;
  }
  return 0;
}
