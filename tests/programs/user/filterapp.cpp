// A small C++ program at -O2 the way firmware developers write theirs: templates,
// lambdas, inline functions from a header, tail calls and values that live in
// registers.
#include <stdio.h>

#include "filters.h"

volatile int g_Input = 7;
volatile int g_Out;

static dsp::Ring<int, 4> s_Ring;
static dsp::Ring<short, 3> s_Short;

template <typename F>
static int Apply(int v, F Fn) {
  return Fn(v) + 1;  // user:apply
}

__attribute__((noinline)) static int Chain(int v) {
  int t = dsp::Smooth(v, v + 1);  // user:chain
  return dsp::Finish(t + v);  // user:tailcall
}

__attribute__((noinline)) static int Combine(dsp::Pair p, int k) {
  int r = p.Low * k;  // user:combine
  g_Out = r;
  return r + p.High;
}

int main() {
  int Scale = g_Input;
  for (int i = 0; i < 3; ++i) {
    s_Ring.Push(dsp::Smooth(g_Input + i));  // user:loop
    s_Short.Push(static_cast<short>(i));
  }
  int Total = Apply(s_Ring.Sum(), [Scale](int x) {  // user:lambda
    return x * Scale;  // user:lambda_body
  });
  Total += Chain(Total);
  dsp::Pair p = dsp::Split(Total);
  Total += Combine(p, Scale);  // user:pair
  g_Out = Total + s_Short.Sum();
  printf("total %d\n", Total);
  return 0;  // user:end
}
