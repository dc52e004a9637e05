/* Start-up code of the Cortex-M test programs: vector table, data copy,
   bss clear, then main. */
#include <stdint.h>

/* Defined outside C, by the linker: only the addresses of these symbols have meaning, hence the &
   at each use. */
extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;
extern int main(void);

void Reset_Handler(void);
void Default_Handler(void);

/* A program replaces a weak handler by defining a function of the same name, as callstack.c does
   with SysTick_Handler. */
void NMI_Handler(void) __attribute__((weak, alias("Default_Handler")));
void HardFault_Handler(void) __attribute__((weak, alias("Default_Handler")));
void MemManage_Handler(void) __attribute__((weak, alias("Default_Handler")));
void BusFault_Handler(void) __attribute__((weak, alias("Default_Handler")));
void UsageFault_Handler(void) __attribute__((weak, alias("Default_Handler")));
void SVC_Handler(void) __attribute__((weak, alias("Default_Handler")));
void DebugMon_Handler(void) __attribute__((weak, alias("Default_Handler")));
void PendSV_Handler(void) __attribute__((weak, alias("Default_Handler")));
void SysTick_Handler(void) __attribute__((weak, alias("Default_Handler")));

/* The index is the exception number, so the zeros must stay: SysTick is entry 15. Entry 0 is the
   initial stack pointer, not a function. */
__attribute__((section(".isr_vector"), used))
void (*const g_pfnVectors[16])(void) = {
  (void (*)(void))&_estack,
  Reset_Handler,
  NMI_Handler,
  HardFault_Handler,
  MemManage_Handler,
  BusFault_Handler,
  UsageFault_Handler,
  0, 0, 0, 0,
  SVC_Handler,
  DebugMon_Handler,
  0,
  PendSV_Handler,
  SysTick_Handler,
};

void Reset_Handler(void) {
  uint32_t* src = &_sidata;
  /* Copies whole words, so the section bounds must be word-aligned; equal bounds copy nothing. */
  for (uint32_t* dst = &_sdata; dst < &_edata;) {
    *dst++ = *src++;
  }
  for (uint32_t* dst = &_sbss; dst < &_ebss;) {
    *dst++ = 0;
  }
  main();
  /* Catches a main that returns, as there is no caller to go back to. */
  for (;;) {
  }
}

void Default_Handler(void) {
  for (;;) {
  }
}
