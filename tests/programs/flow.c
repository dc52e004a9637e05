/* The flow test program: code shapes that disassembly and stepping must
   handle: conditional execution (IT blocks on Thumb-2), switch jump tables,
   calls through pointers, division, 64-bit and floating-point arithmetic,
   bit-field instructions and a semihosting request that is only made when
   the volatile flag g_semihost is set by a debugger. */
#include <stdint.h>

volatile int g_semihost = 0;
volatile int g_sink;
volatile uint32_t g_words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
volatile float g_f = 1.25f;
volatile double g_d = 2.5;

__attribute__((noinline)) int Clamp(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

__attribute__((noinline)) int Select(int a, int b, int c) { return a > b ? a + c : b - c; }

__attribute__((noinline)) int Classify(int k) {
  switch (k) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 37;
    case 3: return 41;
    case 4: return 53;
    case 5: return 67;
    case 6: return 79;
    case 7: return 83;
    default: return -1;
  }
}

__attribute__((noinline)) int Wide(int k) {
  switch (k) {
    case 0: g_sink = 1; break;
    case 1: g_sink = Clamp(k, 0, 3); break;
    case 2: g_sink = Select(k, 1, 2); break;
    case 3: g_sink = Classify(k + 2) * 3; break;
    case 4: g_sink = k * k * k; break;
    case 5: g_sink = k << 7; break;
    case 6: g_sink = (int)g_words[k]; break;
    case 7: g_sink = Clamp(k, 9, 11); break;
    default: g_sink = 0; break;
  }
  return g_sink;
}

__attribute__((noinline)) int Divide(int a, int b) { return b ? a / b + a % b : 0; }

__attribute__((noinline)) uint64_t Mul64(uint64_t a, uint32_t b) { return a * b + (a >> 3); }

#if defined(__arm__)
__attribute__((noinline)) float FloatMath(float x) { return x * g_f + 3.5f; }

__attribute__((noinline)) double DoubleMath(double x) { return x * g_d - 0.75; }
#else
/* The RISC-V toolchain has no soft-float library for this target. */
__attribute__((noinline)) int FloatMath(int x) { return x * 5 + 3; }

__attribute__((noinline)) int DoubleMath(int x) { return x * 3 - 1; }
#endif

__attribute__((noinline)) uint32_t Bits(uint32_t v) {
  uint32_t field = (v >> 5) & 0x3F;
  v &= ~(0xFu << 12);
  v |= (field & 0xF) << 12;
#if defined(__arm__) && __ARM_ARCH >= 7
  v += (uint32_t)__builtin_clz(v | 1);
#endif
  return v;
}

typedef int (*BinaryOp)(int, int);

__attribute__((noinline)) int Pick(int a, int b) { return Select(a, b, 1); }

__attribute__((noinline)) int Apply(BinaryOp op, int a, int b) { return op(a, b); }

/* A semihosting request: operation in the first argument register, the
   parameter block in the second. */
__attribute__((noinline)) int Semihost(int op, void* arg) {
  register int r0 __asm__(
#if defined(__arm__)
      "r0"
#else
      "a0"
#endif
      ) = op;
  register void* r1 __asm__(
#if defined(__arm__)
      "r1"
#else
      "a1"
#endif
      ) = arg;
#if defined(__arm__)
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
#else
  __asm__ volatile(".option push\n.option norvc\nslli x0, x0, 0x1f\nebreak\nsrai x0, x0, 7\n.option pop"
                   : "+r"(r0)
                   : "r"(r1)
                   : "memory");
#endif
  return r0;
}

int main(void) {
  int total = 0;
  for (int i = 0; i < 10; i++) { /* LINE:flow_loop */
    total += Clamp(i * 3, 2, 20) + Select(i, 4, 1) + Classify(i) + Wide(i);
    total += Divide(total, i + 1);
  }
  total += (int)Mul64(0x123456789ull, 77u);
#if defined(__arm__)
  total += (int)FloatMath((float)total);
  total += (int)DoubleMath((double)total);
#else
  total += FloatMath(total) + DoubleMath(total);
#endif
  total += (int)Bits((uint32_t)total);
  total += Apply(Divide, total, 7) + Apply(Pick, 3, total);
  if (g_semihost) {
    static const char s_msg[] = "flow\n";
    total += Semihost(0x04, (void*)s_msg); /* LINE:flow_semihost */
  }
  g_sink = total;
  for (;;) {
  }
  return 0;
}
