/* Code that runs from RAM: main copies two functions from flash into a RAM buffer and
   calls them there, as programs that keep time-critical code in RAM do. The copy keeps
   their layout, so the buffer's address minus the lower function's is the offset by which
   a project relocates them. The copied code reads no global data: RISC-V code reaches
   globals relative to its own address, which the copy moves. */
#include <stdint.h>

#if defined(__thumb__)
#define CODE_BIT 1u
#else
#define CODE_BIT 0u
#endif

volatile int g_sink;
volatile uint32_t g_loops;

/* Room for both functions: the copy takes this many bytes from the lower one on. */
static uint32_t g_ram_code[128] __attribute__((aligned(8)));

__attribute__((noinline)) int RamLeaf(int v) {
  volatile int x = v * 3;
  x += 1;  /* LINE:ram_leaf */
  return x;
}

__attribute__((noinline)) int RamMid(int v) {
  volatile int r = RamLeaf(v + 1);  /* LINE:ram_mid */
  r += 2;
  return r;
}

typedef int (*RAM_FUNC)(int);

int main(void) {
  const uintptr_t Leaf = (uintptr_t)RamLeaf & ~(uintptr_t)CODE_BIT;
  const uintptr_t Mid = (uintptr_t)RamMid & ~(uintptr_t)CODE_BIT;
  const uintptr_t Low = Leaf < Mid ? Leaf : Mid;
  const volatile uint8_t* pFrom = (const volatile uint8_t*)Low;
  volatile uint8_t* pTo = (volatile uint8_t*)g_ram_code;
  for (unsigned i = 0; i < sizeof(g_ram_code); i++) {
    pTo[i] = pFrom[i];
  }
#if !defined(__riscv)
  __asm__ volatile("dsb\n\tisb" ::: "memory");
#endif
  const RAM_FUNC pMid = (RAM_FUNC)((uintptr_t)g_ram_code + (Mid - Low) + CODE_BIT);
  g_sink = 0;  /* LINE:copied */
  for (;;) {
    g_sink = pMid((int)(g_loops & 7));  /* LINE:ram_call */
    g_loops++;
  }
  return 0;
}
