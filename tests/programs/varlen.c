/* An array whose length is known only at run time: its bound in the debug
   information is a location expression, not a number. */
#include <stdint.h>

volatile int g_Last;

__attribute__((noinline)) int Fill(int n) {
  int aSquares[n];
  for (int i = 0; i < n; ++i) {
    aSquares[i] = i * i;
  }
  return aSquares[n - 1];
}

int main(void) {
  for (;;) {
    g_Last = Fill(5);
  }
}
