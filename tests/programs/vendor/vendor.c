/* A program that calls into a module built without debug information, as a
   vendor's precompiled library is (vendorlib.c): code of that module has no
   source line, only the symbols of its functions and its file name, and it
   keeps a table of constants among its code. */
#include <stdint.h>

volatile int g_total;
volatile uint32_t g_loops;

int VendorLib_Sum(int n); /* vendorlib.c */

int main(void) {
  for (;;) {
    g_total = VendorLib_Sum(4); /* LINE:call */
    g_loops++;
  }
  return 0;
}
