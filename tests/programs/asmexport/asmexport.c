/* Program of the disassembly export tests: a dense switch (a TBB table at
   -O2), literal pools, a MOVW/MOVT pair, constant data in flash, pointers in
   initialised data, a table of word offsets (some equal the even addresses of
   functions), and a static function named like one in uart.c. */
#include <stdint.h>

extern void uart_start(void);

volatile uint32_t g_Counter = 5;
volatile uint32_t g_Result;
uint32_t g_Buffer[8];
const uint32_t g_Table[6] = {0x11111111u, 0x22222222u, 0x12345678u, 0x0BADF00Du, 0xCAFEF00Du, 0x87654321u};
const char g_Greeting[] = "Hello, \"export\"";
const uint32_t g_Offsets[64] = {
    0x040, 0x044, 0x048, 0x04C, 0x050, 0x054, 0x058, 0x05C, 0x060, 0x064, 0x068, 0x06C, 0x070,
    0x074, 0x078, 0x07C, 0x080, 0x084, 0x088, 0x08C, 0x090, 0x094, 0x098, 0x09C, 0x0A0, 0x0A4,
    0x0A8, 0x0AC, 0x0B0, 0x0B4, 0x0B8, 0x0BC, 0x0C0, 0x0C4, 0x0C8, 0x0CC, 0x0D0, 0x0D4, 0x0D8,
    0x0DC, 0x0E0, 0x0E4, 0x0E8, 0x0EC, 0x0F0, 0x0F4, 0x0F8, 0x0FC, 0x100, 0x104, 0x108, 0x10C,
    0x110, 0x114, 0x118, 0x11C, 0x120, 0x124, 0x128, 0x12C, 0x130, 0x134, 0x138, 0x13C};
volatile uint32_t* const g_apPointers[2] = {&g_Counter, &g_Result};
void (*volatile g_pfnHook)(void) = uart_start;

static __attribute__((noinline, noclone)) int init(void) {
  g_Counter = 0x12345678u;
  return (int)g_Table[g_Counter & 3];
}

__attribute__((noinline)) int Dispatch(int Key) {
  int r = 0;
  switch (Key) {
    case 0: r = (int)g_Counter + 3; break;
    case 1: g_Result = 7; r = 11; break;
    case 2: r = (int)g_Table[1] ^ Key; break;
    case 3: g_Buffer[2] = (uint32_t)Key; r = 19; break;
    case 4: r = (int)g_Result * 5; break;
    case 5: g_Counter = 0xDEADBEEFu; break;
    case 6: r = g_Greeting[3]; break; /* "six", the greeting */
    case 7: g_Buffer[7] = g_Counter; r = 2; break;
    default: r = -1; break;
  }
  return r;
}

__attribute__((noinline)) const uint32_t* TableAddress(void) {
  const uint32_t* p;
  __asm__ volatile("movw %0, #:lower16:g_Table\n\tmovt %0, #:upper16:g_Table" : "=r"(p));
  return p;
}

__attribute__((noinline)) uint32_t Sum(uint32_t n) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < n; ++i) {
    s += g_Buffer[i & 7] + i;
    if (s > 1000u) {
      break;
    }
  }
  return s;
}

int main(void) {
  int Total = init();
  for (int k = 0; k < 9; ++k) {
    Total += Dispatch(k);
  }
  Total += (int)TableAddress()[2];
  Total += (int)g_Offsets[(uint32_t)Total & 63u];
  g_Result = Sum((uint32_t)Total & 15u) + (uint32_t)Total;
  g_pfnHook();
  g_Buffer[0] = (uint32_t)(uintptr_t)g_apPointers[1];
  for (;;) {
  }
}
