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
/* Set by the host: the program first asks the terminal for a line and a character. */
volatile uint32_t g_askInput;
volatile uint32_t g_inputResult;
volatile uint32_t g_charResult;
char g_input[8];
/* Set by the host: the program writes 1 MiB to a host file and reads it back
   (the benchmark); g_bulkDone counts the finished directions. */
volatile uint32_t g_bulk;
volatile uint32_t g_bulkDone;
#if defined(__riscv)
#define BULK_PIECE 4096u
#else
#define BULK_PIECE 32768u
#endif
static char g_bulkBuf[BULK_PIECE];
/* Set by the host: the program first makes the requests at the edges of the
   operation table; g_edge keeps their results, g_edgesDone counts how far it got. */
volatile uint32_t g_edges;
volatile uint32_t g_edgesDone;
volatile uint32_t g_edge[12];
char g_cmdLine[8];
/* 10,000 bytes for the terminal: its zero bytes show where the host's pieces start. */
static const char g_long[10000] = {[0 ... 9] = 'a', [11 ... 4114] = 'b', [4116 ... 9999] = 'c'};

/* Every request goes through this function: its trap instruction hands the
   request to the debugger, or, in the debugger's halt-breakpoint mode, a
   breakpoint on its entry does, before the trap runs. */
#if defined(__riscv)
__attribute__((noinline, used)) uint32_t ZORVEL_SEMIHOST_DebugHalt(uint32_t op, const void* arg) {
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
__attribute__((noinline, used)) uint32_t ZORVEL_SEMIHOST_DebugHalt(uint32_t op, const void* arg) {
  register uint32_t r0 __asm__("r0") = op;
  register const void* r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}
#endif

static uint32_t Semihost(uint32_t op, const void* arg) { return ZORVEL_SEMIHOST_DebugHalt(op, arg); }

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

static void Bulk(void) {
  static const char name[] = "semihost-bulk.bin";
  uint32_t open[3] = {(uint32_t)(uintptr_t)name, 6, sizeof(name) - 1};
  uint32_t fh = Semihost(0x01, open);
  for (uint32_t i = 0; i < BULK_PIECE; ++i) g_bulkBuf[i] = (char)i;
  for (uint32_t done = 0; done < 0x100000u; done += BULK_PIECE) {
    uint32_t w[3] = {fh, (uint32_t)(uintptr_t)g_bulkBuf, BULK_PIECE};
    Semihost(0x05, w);
  }
  g_bulkDone = 1;
  uint32_t seek[2] = {fh, 0};
  Semihost(0x0A, seek);
  for (uint32_t done = 0; done < 0x100000u; done += BULK_PIECE) {
    uint32_t r[3] = {fh, (uint32_t)(uintptr_t)g_bulkBuf, BULK_PIECE};
    Semihost(0x06, r);
  }
  g_bulkDone = 2;
  uint32_t close[1] = {fh};
  Semihost(0x02, close);
}

static void Edges(void) {
  static const char name[] = "semihost-append.txt";
  static const char renamed[] = "semihost-renamed.txt";
  for (uint32_t mode = 10; mode <= 11; ++mode) {                       /* "a+" and "a+b" */
    uint32_t open[3] = {(uint32_t)(uintptr_t)name, mode, sizeof(name) - 1};
    uint32_t fh = Semihost(0x01, open);
    uint32_t w[3] = {fh, (uint32_t)(uintptr_t)(mode == 10 ? "ten\n" : "eleven\n"), mode == 10 ? 4u : 7u};
    g_edge[mode - 10] = Semihost(0x05, w);
    uint32_t close[1] = {fh};
    Semihost(0x02, close);
  }
  uint32_t rename[4] = {(uint32_t)(uintptr_t)name, sizeof(name) - 1, (uint32_t)(uintptr_t)renamed, sizeof(renamed) - 1};
  g_edge[2] = Semihost(0x0F, rename);                                  /* over an existing file */
  g_edge[3] = Semihost(0x0F, rename);                                  /* the old name is gone */
  uint32_t cmd[2] = {(uint32_t)(uintptr_t)g_cmdLine, sizeof(g_cmdLine)};
  g_edge[4] = Semihost(0x15, cmd);                                     /* SYS_GET_CMDLINE */
  g_edge[5] = cmd[1];
  uint32_t tty[1] = {0xFFFFFF00u};
  g_edge[6] = Semihost(0x09, tty);                                     /* SYS_ISTTY */
  uint32_t tmp[3] = {(uint32_t)(uintptr_t)g_readBack, 1, sizeof(g_readBack)};
  g_edge[7] = Semihost(0x0D, tmp);                                     /* SYS_TMPNAM */
  uint32_t sys[2] = {(uint32_t)(uintptr_t)"echo hi", 7};
  g_edge[8] = Semihost(0x12, sys);                                     /* SYS_SYSTEM */
  g_edge[9] = Semihost(11, 0);                                         /* no such operation */
  uint32_t lw[3] = {0xFFFFFF00u, (uint32_t)(uintptr_t)g_long, sizeof(g_long)};
  g_edge[10] = Semihost(0x05, lw);
  g_edgesDone = 1;
  g_edge[11] = Semihost(23, 0);                                        /* no answer: the core stays here */
  g_edgesDone = 2;
}

int main(void) {
  if (g_edges) Edges();
  if (g_bulk) Bulk();
  if (g_askInput) {
    uint32_t rd[3] = {0, (uint32_t)(uintptr_t)g_input, sizeof(g_input)};
    g_inputResult = Semihost(0x06, rd);                              /* SYS_READ from the terminal */
    g_charResult = Semihost(0x07, 0);                                /* SYS_READC */
  }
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
