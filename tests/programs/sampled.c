/* Values the Data Graph samples while the program runs: signed 8-bit globals
   whose bytes, read as unsigned, are large numbers, and a counter. */
#include <stdint.h>

volatile int8_t g_C8 = -89;
volatile int8_t g_C8Low = -28;
volatile int8_t g_C8Lower = -102;
volatile uint32_t g_Ticks;
volatile int32_t g_Sum;

int main(void) {
  for (;;) {
    g_Ticks = g_Ticks + 1; /* LINE:tick */
    g_Sum = g_C8 + g_C8Low + g_C8Lower;
  }
  return 0;
}
