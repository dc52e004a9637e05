/* A program built the way users build theirs with the toolchain's
   semihosting start-up (newlib's rdimon for Cortex-M, picolibc's semihost
   library for RV32): printf to the debugger's terminal, then exit. */
#include <stdio.h>

static unsigned Fib(unsigned n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

int main(void) {
  printf("Hello through semihosting\n");
  for (unsigned i = 1; i <= 3; ++i) printf("fib(%u) = %u, %5.2f%%\n", 8 * i, Fib(8 * i), 100.0 / (i + 2));
  return 0;
}
