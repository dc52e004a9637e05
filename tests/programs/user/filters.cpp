// The filter unit: overloads, a tail call, a static helper inlined into several
// callers and the header's inline functions.
#include "filters.h"

namespace dsp {

volatile int g_Gain = 3;

static int Weight(int x) {
  int w = x * g_Gain;  // user:weight
  return w + (w >> 2);
}

int Smooth(int v) {
  return Clamp(Weight(v), -1000, 1000);  // user:smooth1
}

int Smooth(int v, int w) {
  int a = Weight(v);
  int b = Weight(w);  // user:smooth2
  return Clamp(a + b, -2000, 2000);
}

__attribute__((noinline)) int Finish(int v) {
  g_Gain = g_Gain + 1;  // user:finish
  return v * g_Gain;
}

__attribute__((noinline)) Pair Split(int v) {
  Pair p{v & 0xff, v >> 8};  // user:split
  return p;
}

}  // namespace dsp
