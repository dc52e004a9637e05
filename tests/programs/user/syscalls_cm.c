/* The system calls that newlib asks of a bare-metal program: the heap after
   bss, output kept in a RAM buffer, no files. */
#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>

extern char end;
extern char _eheap;
static char* s_pBreak = &end;

char g_acOutput[256];
unsigned g_OutputPos;

void* _sbrk(ptrdiff_t Incr) {
  char* p = s_pBreak;
  if (s_pBreak + Incr > &_eheap) {
    errno = ENOMEM;
    return (void*)-1;
  }
  s_pBreak += Incr;
  return p;
}

int _write(int File, const char* p, int Len) {
  (void)File;
  for (int i = 0; i < Len; ++i) g_acOutput[g_OutputPos++ % sizeof g_acOutput] = p[i];
  return Len;
}

int _read(int File, char* p, int Len) {
  (void)File, (void)p, (void)Len;
  return 0;
}

int _close(int File) {
  (void)File;
  return -1;
}

int _fstat(int File, struct stat* pStat) {
  (void)File;
  pStat->st_mode = S_IFCHR;
  return 0;
}

int _isatty(int File) {
  (void)File;
  return 1;
}

int _lseek(int File, int Offset, int Whence) {
  (void)File, (void)Offset, (void)Whence;
  return 0;
}

int _getpid(void) { return 1; }

int _kill(int Pid, int Sig) {
  (void)Pid, (void)Sig;
  errno = EINVAL;
  return -1;
}

void _exit(int Status) {
  (void)Status;
  for (;;) {
  }
}
