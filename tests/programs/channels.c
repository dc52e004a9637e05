/* Target program of the recording tests: prints through the ZYM channel and
   (Cortex-M) through ITM stimulus port 0, echoes what the host sends through
   ZYM, counts in a loop for high-speed sampling, runs a known loop for the
   instruction trace and sleeps for the power trace. */
#include <stdint.h>

#include "zym.h"

/* ---- The target side of the ZYM channel ---- */

static ZYM_CB g_zym;
static volatile uint8_t g_zymUp[ZYM_UP_SIZE];
static volatile uint8_t g_zymDown[ZYM_DOWN_SIZE];

static void Zym_Init(void) {
  static const char id[] = "TAVRO ZYM CTRL";
  g_zym.numUp = 1;
  g_zym.numDown = 1;
  g_zym.up[0] = (ZYM_BUFFER){"Terminal", g_zymUp, ZYM_UP_SIZE, 0, 0, 0};
  g_zym.down[0] = (ZYM_BUFFER){"Terminal", g_zymDown, ZYM_DOWN_SIZE, 0, 0, 0};
  /* The id last, so that the probe never finds a half-built block. */
  for (unsigned i = 0; i < sizeof(id); ++i) ((volatile char*)g_zym.id)[i] = id[i];
}

/* Writes as many bytes as fit; the number written. */
static uint32_t Zym_Write(const char* data, uint32_t n) {
  ZYM_BUFFER* b = &g_zym.up[0];
  uint32_t done = 0;
  while (done < n) {
    uint32_t next = (b->wrOff + 1) % b->size;
    if (next == b->rdOff) break;
    b->buffer[b->wrOff] = (uint8_t)data[done++];
    b->wrOff = next;
  }
  return done;
}

/* Writes all bytes, waiting for the host to make room. */
static void Zym_Print(const char* s) {
  uint32_t n = 0;
  while (s[n]) n++;
  while (n) {
    uint32_t w = Zym_Write(s, n);
    s += w;
    n -= w;
  }
}

/* One byte from the host, or -1. */
static int Zym_GetKey(void) {
  ZYM_BUFFER* b = &g_zym.down[0];
  if (b->rdOff == b->wrOff) return -1;
  int c = b->buffer[b->rdOff];
  b->rdOff = (b->rdOff + 1) % b->size;
  return c;
}

/* ---- The program ---- */

volatile uint32_t g_counter;
volatile uint32_t g_rxCount;
volatile uint8_t g_rx[32];
volatile uint32_t g_loopDone;
volatile uint32_t g_zymFlood; /* set by the host: the loop fills the up buffer */

#if !defined(__riscv)
#define ITM_STIM0 (*(volatile uint32_t*)0xE0000000u)
#define ITM_STIM0_U8 (*(volatile uint8_t*)0xE0000000u)
static void Itm_Print(const char* s) {
  while (*s) ITM_STIM0_U8 = (uint8_t)*s++;
}
#endif

/* Ten passes of a loop: the trace tests run it between two breakpoints. */
__attribute__((noinline)) void TraceLoop(void) {
  for (volatile uint32_t i = 0; i < 10; i++) {
  }
  g_loopDone++; /* LINE:TraceLoopEnd */
}

static void Sleep(void) {
#if defined(__riscv)
  __asm__ volatile("wfi");
#else
  __asm__ volatile("wfi");
#endif
}

int main(void) {
  Zym_Init();
  Zym_Print("Hello through ZYM\n");
#if !defined(__riscv)
  Itm_Print("Hello through ITM\n");
#endif
  TraceLoop();
  for (;;) {
    int c = Zym_GetKey();
    if (c >= 0 && g_rxCount < sizeof(g_rx)) g_rx[g_rxCount++] = (uint8_t)c;
    if (g_zymFlood) Zym_Write("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 64);
    g_counter++;
    if ((g_counter & 0xFF) == 0) Sleep();
  }
  return 0;
}
