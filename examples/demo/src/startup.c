/* Start-up of the demo on the LM3S6965 (Cortex-M3): the vector table, the
   copy of initialised data, the clearing of zeroed data, then main. */
#include <stdint.h>

extern uint32_t __data_load, __data_start, __data_end, __bss_start, __bss_end, __stack_top;
extern int main(void);

void Reset_Handler(void);
static void Fault_Handler(void);

__attribute__((section(".vectors"), used))
void (*const g_aVectors[16])(void) = {
  (void (*)(void))&__stack_top,
  Reset_Handler,
  Fault_Handler, /* NMI */
  Fault_Handler, /* hard fault */
  Fault_Handler, /* memory management */
  Fault_Handler, /* bus fault */
  Fault_Handler, /* usage fault */
  0, 0, 0, 0,
  Fault_Handler, /* SVC */
  Fault_Handler, /* debug monitor */
  0,
  Fault_Handler, /* PendSV */
  Fault_Handler, /* SysTick */
};

void Reset_Handler(void) {
  const uint32_t* pSrc = &__data_load;
  for (uint32_t* pDst = &__data_start; pDst < &__data_end;) {
    *pDst++ = *pSrc++;
  }
  for (uint32_t* pDst = &__bss_start; pDst < &__bss_end;) {
    *pDst++ = 0;
  }
  main();
  for (;;) {
  }
}

static void Fault_Handler(void) {
  for (;;) {
  }
}
