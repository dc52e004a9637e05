/* Built without debug information: the module of vendor.c's vendor, with a
   table of constants in its code section, as hand-written assembler keeps it. */

extern const int VendorLib_Weights[4];
__asm__(
    ".section .text.VendorLib_Weights,\"ax\"\n"
    ".global VendorLib_Weights\n"
    ".type VendorLib_Weights, %object\n"
    ".balign 4\n"
    "VendorLib_Weights:\n"
    ".word 1, 2, 3, 4\n"
    ".size VendorLib_Weights, 16\n"
    ".text\n");

static int __attribute__((noinline)) Accumulate(int n) {
  int s = 0;
  for (int i = 1; i <= n; ++i) {
    s += i * VendorLib_Weights[i % 4];
  }
  return s;
}

int VendorLib_Sum(int n) { return Accumulate(n) * 2; }
