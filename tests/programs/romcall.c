/* An interrupt handler that calls code of no function through a register, as
   handlers call the routines of a device's ROM: on Cortex-M, Raise pends
   PendSV, whose handler calls a routine whose machine code lies in a table
   of constants. On RISC-V, Raise only counts. */
#include <stdint.h>

volatile uint32_t g_count;
volatile uint32_t g_result;

#if !defined(__riscv)
#define SCB_ICSR (*(volatile uint32_t*)0xE000ED04u)

typedef uint32_t (*ROM_ROUTINE)(uint32_t);

/* adds r0, #1; bx lr */
__attribute__((aligned(4))) const uint16_t g_romRoutine[2] = {0x3001u, 0x4770u};

void PendSV_Handler(void) {
  ROM_ROUTINE pfRoutine = (ROM_ROUTINE)((uintptr_t)g_romRoutine | 1u);
  g_result = pfRoutine(g_count);
  g_count++;
}
#endif

__attribute__((noinline)) void Raise(void) {
#if !defined(__riscv)
  SCB_ICSR = 1u << 28; /* pend PendSV */
  __asm__ volatile("dsb\n isb" ::: "memory");
#endif
  g_count++;
}

int main(void) {
  Raise();
  g_result += 1;
  for (;;) {
    g_count++;
  }
  return 0;
}
