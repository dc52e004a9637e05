/* Target program of the probe library tests: the system timer with its
   interrupt (Cortex-M), a counting loop, a data value to watch, and a
   semihosting request at the end. */
#include <stdint.h>

volatile uint32_t g_ticks;
volatile uint32_t g_loops;
volatile uint32_t g_watched;
volatile uint32_t g_semihostResult;

#if defined(__riscv)
static uint32_t Semihost(uint32_t op, uint32_t arg) {
  register uint32_t a0 __asm__("a0") = op;
  register uint32_t a1 __asm__("a1") = arg;
  __asm__ volatile(
      ".option push\n"
      ".option norvc\n"
      "slli x0, x0, 0x1f\n"
      ".global semihost_break\n"
      "semihost_break: ebreak\n"
      "srai x0, x0, 7\n"
      ".option pop\n"
      : "+r"(a0)
      : "r"(a1)
      : "memory");
  return a0;
}
#else
#define SYST_CSR (*(volatile uint32_t*)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t*)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t*)0xE000E018u)

void SysTick_Handler(void) {
  g_ticks++;
}

static uint32_t Semihost(uint32_t op, uint32_t arg) {
  register uint32_t r0 __asm__("r0") = op;
  register uint32_t r1 __asm__("r1") = arg;
  __asm__ volatile(
      ".global semihost_break\n"
      "semihost_break: bkpt 0xab\n"
      : "+r"(r0)
      : "r"(r1)
      : "memory");
  return r0;
}
#endif

void Touch(uint32_t value) {
  g_watched = value;
}

int main(void) {
#if !defined(__riscv)
  SYST_RVR = 999; /* a tick every 1,000 cycles */
  SYST_CVR = 0;
  SYST_CSR = 7;   /* enable, interrupt, core clock */
  while (g_ticks < 5) {
    g_loops++;
  }
  SYST_CSR = 0;
#else
  for (int i = 0; i < 100; ++i) {
    g_loops++;
  }
#endif
  Touch(0x1234);
  Touch(0xCAFE);
  g_semihostResult = Semihost(0x18, 0x20026); /* SYS_EXIT, ADP_Stopped_ApplicationExit */
  for (;;) {
    g_loops++;
  }
  return 0;
}
