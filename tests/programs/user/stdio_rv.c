/* The standard output of the RV32 user programs for picolibc: kept in a RAM
   buffer. */
#include <stdio.h>

char g_acOutput[256];
unsigned g_OutputPos;

static int _Put(char c, FILE* pFile) {
  (void)pFile;
  g_acOutput[g_OutputPos++ % sizeof g_acOutput] = c;
  return (unsigned char)c;
}

static FILE s_Out = FDEV_SETUP_STREAM(_Put, NULL, NULL, _FDEV_SETUP_WRITE);
FILE* const stdout = &s_Out;
FILE* const stderr = &s_Out;

void _exit(int Status) {
  (void)Status;
  for (;;) {
  }
}
