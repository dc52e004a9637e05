/* Conditional halts and tracepoints: a loop that passes one line forty times with
   its pass number in a local and a global, and a small function with a branch whose
   entry and return bound a stretch of instruction trace.
   Tests find their lines by the "LINE:<name>" marks. */
#include <stdint.h>

volatile int g_Pass;
volatile uint16_t g_Half; /* a 2-byte variable for the data-breakpoint dialog */
volatile int face;        /* a name that reads as hexadecimal */

__attribute__((noinline)) int Traced(int x) {
  int r = x * 3; /* LINE:traced */
  if (r > 10) {
    r -= 7;
  } else {
    r += 5;
  }
  return r;
}

int main(void) {
  int Sum = 0;
  g_Pass = 0;
  for (int i = 0; i < 40; ++i) {
    g_Pass = i + 1; /* LINE:pass */
    Sum += Traced(i);
  }
  g_Half = (uint16_t)Sum; /* LINE:after */
  face = Sum;
  for (;;) {
  }
}
