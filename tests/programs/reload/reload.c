/* One program built twice for the tests of reloading a rebuilt program: the
   second build (RELOAD_BUILD 2) has its globals and functions at other
   addresses and starts with other values. Both builds keep their lines. */

#if RELOAD_BUILD == 2
#define PAD_WORDS 64
#define PAD_NOPS 96
#define START_COUNT 22
#define START_LIMIT 7
#define START_LOCAL 9
#else
#define PAD_WORDS 1
#define PAD_NOPS 1
#define START_COUNT 11
#define START_LIMIT 3
#define START_LOCAL 5
#endif
#define TEXT_OF(x) #x
#define TEXT(x) TEXT_OF(x)

/* Initialised, so that it lies in .data in front of the others and moves them. */
volatile int g_aPad[PAD_WORDS] = {1};
volatile int g_Count = START_COUNT;
volatile int g_Limit = START_LIMIT;

void Spacer(void) {
  __asm volatile(".rept " TEXT(PAD_NOPS) "\n nop\n .endr");
}

int Scale(int v, int f) {
  int r = v * f;
  return r; /* line 32: where the tests stop */
}

int main(void) {
  int Local = START_LOCAL;
  for (;;) {
    Spacer();
    g_aPad[0]++;
    g_Count = Scale(Local, g_Limit);
  }
}
