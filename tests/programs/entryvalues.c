/* Values that optimised code keeps only for a while: a parameter that a call
   leaves dead (after the call its location list names only its value at the
   function's entry), a fill loop whose locals the compiler describes by
   arithmetic on registers and on the parameters' entry values, and parameters
   that only the caller's call site still knows after a call (a constant, and
   a value the caller keeps in a register of its own). */
#include <stddef.h>
#include <stdint.h>

volatile int g_input = 21;
volatile int g_sink;
uint32_t g_words[16];

__attribute__((noinline)) int Consume(int v) {
  g_sink = v; /* LINE:consume */
  return v + 1;
}

/* n lives in r0 until the call takes r0 for its argument. */
__attribute__((noinline)) int Dies(int n) {
  int r = Consume(n * 3);
  g_sink = r; /* LINE:dies_after */
  return r;
}

/* Fills bytes up to a word boundary, then whole words, then the bytes left. */
__attribute__((noinline)) void* Fill(void* dest, int c, size_t len) {
  uint8_t* p = dest;
  const unsigned byte = (unsigned)c & 0xFFu;
  while (((uintptr_t)p & 3u) != 0) { /* LINE:fill_head */
    if (len-- == 0) {
      return dest;
    }
    *p++ = (uint8_t)byte;
  }
  if (len >= 4) {
    uint32_t* w = (uint32_t*)p;
    uint32_t pattern = byte | (byte << 8);
    pattern |= pattern << 16;
    while (len >= 16) {
      w[0] = pattern; /* LINE:fill_words */
      w[1] = pattern;
      w[2] = pattern;
      w[3] = pattern;
      w += 4;
      len -= 16;
    }
    while (len >= 4) {
      *w++ = pattern;
      len -= 4;
    }
    p = (uint8_t*)w;
  }
  while (len-- != 0) {
    *p++ = (uint8_t)byte; /* LINE:fill_tail */
  }
  return dest;
}

/* After the call neither base nor k is kept: their values at entry come from
   the caller's call site. */
__attribute__((noinline)) int Scale(int base, int k) {
  g_sink = base * k;
  const int r = Consume(g_sink);
  g_sink = r; /* LINE:scaled */
  return r;
}

int main(void) {
  g_sink = Dies(g_input); /* LINE:dies */
  Fill((uint8_t*)g_words + 1, g_input, sizeof g_words - 1 - (size_t)(g_input % 4));
  const int base = g_input;
  g_sink = Scale(base, 7);
  g_sink = Scale(base, 9) + base;
  for (;;) {
    g_sink++;
  }
  return 0;
}
