/* Target program of the probe library tests: the system timer with its
   interrupt (SysTick on Cortex-M, the machine timer and an environment call
   on RISC-V), PendSV and an external interrupt through a vector table in
   RAM (Cortex-M), a counting loop, a data value to watch, and a semihosting
   request at the end. */
#include <stdint.h>

volatile uint32_t g_ticks;
volatile uint32_t g_loops;
volatile uint32_t g_watched;
volatile uint32_t g_semihostResult;

#if defined(__riscv)
#define CLINT_MTIMECMP_LO (*(volatile uint32_t*)0x02004000u)
#define CLINT_MTIMECMP_HI (*(volatile uint32_t*)0x02004004u)
#define CLINT_MTIME_LO (*(volatile uint32_t*)0x0200BFF8u)
#define TIMER_PERIOD 50u

volatile uint32_t g_ecalls;

/* Machine timer interrupts and environment calls. */
__attribute__((interrupt("machine"), aligned(4))) void TrapHandler(void) {
  uint32_t cause;
  __asm__ volatile("csrr %0, mcause" : "=r"(cause));
  if (cause == 0x80000007u) {
    g_ticks++;
    CLINT_MTIMECMP_LO = CLINT_MTIMECMP_LO + TIMER_PERIOD;
  } else {
    uint32_t epc;
    g_ecalls++;
    __asm__ volatile("csrr %0, mepc" : "=r"(epc));
    __asm__ volatile("csrw mepc, %0" : : "r"(epc + 4));
  }
}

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

#define SCB_ICSR (*(volatile uint32_t*)0xE000ED04u)
#define SCB_VTOR (*(volatile uint32_t*)0xE000ED08u)
#define NVIC_ISER0 (*(volatile uint32_t*)0xE000E100u)
#define NVIC_ISPR0 (*(volatile uint32_t*)0xE000E200u)

volatile uint32_t g_pendsv;
volatile uint32_t g_irq0;

void SysTick_Handler(void) {
  g_ticks++;
}

void PendSV_Handler(void) {
  g_pendsv++;
}

#if !defined(__ARM_ARCH_6M__)
extern void (*const g_pfnVectors[16])(void);
static uint32_t g_ramVectors[32] __attribute__((aligned(128)));

static void Irq0_Handler(void) {
  g_irq0++;
}

/* Moves the vector table to RAM with an entry for external interrupt 0,
   then enables and pends that interrupt. */
static void RaiseIrq0(void) {
  for (int i = 0; i < 16; ++i) {
    g_ramVectors[i] = (uint32_t)g_pfnVectors[i];
  }
  g_ramVectors[16] = (uint32_t)Irq0_Handler;
  SCB_VTOR = (uint32_t)g_ramVectors;
  NVIC_ISER0 = 1;
  NVIC_ISPR0 = 1;
  __asm__ volatile("dsb\n isb" ::: "memory");
}
#endif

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
  SCB_ICSR = 1u << 28; /* pend PendSV */
  __asm__ volatile("dsb\n isb" ::: "memory");
#if !defined(__ARM_ARCH_6M__)
  RaiseIrq0();
#endif
#else
  __asm__ volatile("csrw mtvec, %0" : : "r"(&TrapHandler));
  __asm__ volatile("ecall");
  CLINT_MTIMECMP_LO = CLINT_MTIME_LO + TIMER_PERIOD;
  CLINT_MTIMECMP_HI = 0;
  __asm__ volatile("csrs mie, %0" : : "r"(0x80u));
  __asm__ volatile("csrs mstatus, %0" : : "r"(0x8u));
  while (g_ticks < 5) {
    g_loops++;
  }
  __asm__ volatile("csrc mie, %0" : : "r"(0x80u));
#endif
  Touch(0x1234);
  Touch(0xCAFE);
  g_semihostResult = Semihost(0x18, 0x20026); /* SYS_EXIT, ADP_Stopped_ApplicationExit */
  for (;;) {
    g_loops++;
  }
  return 0;
}
