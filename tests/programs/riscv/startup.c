/* Start-up code of the RV32 test programs: stack and global pointer, data
   copy, bss clear, then main. */
#include <stdint.h>

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss;
extern int main(void);

void _start(void) __attribute__((naked, section(".text.start")));
void _start(void) {
  __asm__ volatile(
      ".option push\n"
      ".option norelax\n"
      "la gp, __global_pointer$\n"
      ".option pop\n"
      "la sp, _estack\n"
      "j _cstart\n");
}

void _cstart(void) __attribute__((noreturn, used));
void _cstart(void) {
  uint32_t* src = &_sidata;
  for (uint32_t* dst = &_sdata; dst < &_edata;) {
    *dst++ = *src++;
  }
  for (uint32_t* dst = &_sbss; dst < &_ebss;) {
    *dst++ = 0;
  }
  main();
  for (;;) {
  }
}
