/* One function reached at the same depth through two different callers, so
   that two stops in it differ only in the frame above: main -> First -> Leaf,
   then main -> Second -> Leaf. */
#include <stdint.h>

volatile int g_sink;
volatile uint32_t g_loops;

__attribute__((noinline)) int Leaf(int v) {
  g_sink = v;
  return v + 1;
}

/* Every call is followed by a store, so that no call becomes a tail call. */
__attribute__((noinline)) int First(int a) {
  int r = Leaf(a * 2);
  g_sink = r;
  return r;
}

__attribute__((noinline)) int Second(int b, int c) {
  int r = Leaf(b + c);
  g_sink = r;
  return r;
}

int main(void) {
  g_sink = First(3);
  g_sink = Second(10, 20);
  for (;;) {
    g_loops++;
  }
  return 0;
}
