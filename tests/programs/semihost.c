/* Target program of the semihosting tests: console output, a host file
   written, sought, read back and closed, host printf, the host's time and
   the exit, each through a semihosting request. g_step counts the requests
   that gave what the program expected; g_result keeps the last result. */
#include <stdarg.h>
#include <stdint.h>

volatile uint32_t g_step;
volatile uint32_t g_result;
volatile uint32_t g_time;
char g_readBack[32];

#if defined(__riscv)
static uint32_t Semihost(uint32_t op, const void* arg) {
  register uint32_t a0 __asm__("a0") = op;
  register const void* a1 __asm__("a1") = arg;
  __asm__ volatile(
      ".option push\n"
      ".option norvc\n"
      "slli x0, x0, 0x1f\n"
      "ebreak\n"
      "srai x0, x0, 7\n"
      ".option pop\n"
      : "+r"(a0)
      : "r"(a1)
      : "memory");
  return a0;
}
#else
static uint32_t Semihost(uint32_t op, const void* arg) {
  register uint32_t r0 __asm__("r0") = op;
  register const void* r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}
#endif

static uint32_t Len(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

static void Check(int ok) {
  if (ok) g_step++;
}

/* Host-side printf: the format and a pointer to the variable arguments. */
static uint32_t HostPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  uint32_t block[2] = {(uint32_t)(uintptr_t)format, (uint32_t)(uintptr_t)&args};
  uint32_t r = Semihost(0x40, block);
  va_end(args);
  return r;
}

int main(void) {
  static const char name[] = "semihost-out.txt";
  static const char text[] = "written by the target\n";
  Semihost(0x04, "hello from the target\n");                        /* SYS_WRITE0 */
  uint32_t tt[3] = {(uint32_t)(uintptr_t)":tt", 4, 3};
  uint32_t out = Semihost(0x01, tt);                                 /* SYS_OPEN ":tt" */
  Check(out == 0xFFFFFF00u);
  uint32_t w[3] = {out, (uint32_t)(uintptr_t)"via SYS_WRITE\n", 14};
  Check(Semihost(0x05, w) == 0);                                     /* SYS_WRITE */

  uint32_t open[3] = {(uint32_t)(uintptr_t)name, 6, Len(name)};     /* "w+" */
  uint32_t fh = Semihost(0x01, open);
  Check(fh != 0xFFFFFFFFu);
  uint32_t fw[3] = {fh, (uint32_t)(uintptr_t)text, Len(text)};
  Check(Semihost(0x05, fw) == 0);
  uint32_t seek[2] = {fh, 11};
  Check(Semihost(0x0A, seek) == 0);                                  /* SYS_SEEK */
  uint32_t fr[3] = {fh, (uint32_t)(uintptr_t)g_readBack, sizeof(g_readBack)};
  g_result = Semihost(0x06, fr);                                     /* SYS_READ */
  Check(g_result == sizeof(g_readBack) - 11);
  uint32_t flen[1] = {fh};
  Check(Semihost(0x0C, flen) == Len(text));                          /* SYS_FLEN */
  uint32_t close[1] = {fh};
  Check(Semihost(0x02, close) == 0);                                 /* SYS_CLOSE */

  Check(HostPrintf("%s=%d, %u, 0x%x, %5.2f|%c\n", "printf", -1, 42u, 255u, 3.14159, 'z') == 29);
  g_time = Semihost(0x11, 0);                                        /* SYS_TIME */
  Check(g_time > 1600000000u);

  static uint32_t code = 3;
  Semihost(0x18, &code);                                             /* SYS_EXIT */
  for (;;) {
  }
}
