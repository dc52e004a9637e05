/* Debug-information test program of the program-file reader: globals of
   typedef, qualifier, pointer, function-pointer, array, bit-field, union and
   enumeration types, a static local, and small functions whose parameters
   live in location lists when optimised. Every global is referenced from
   main so that the linker keeps it. */
#include <stdint.h>

#define DWARFINFO_VERSION 3
#define DWARFINFO_SQUARE(x) ((x) * (x))

typedef struct Pair {
  int first;
  int second;
} Pair;
typedef Pair PairAlias;
typedef struct {
  short lo;
  short hi;
} Anon;

struct Bits {
  unsigned a : 1;
  unsigned b : 3;
  int c : 4;
};

union Num {
  int i;
  float f;
  unsigned char bytes[4];
};

struct Outer {
  int id;
  union {
    int as_int;
    char as_char;
  };
  struct Pair pair;
};

enum Mode { MODE_OFF, MODE_ON = 3 };

int d_grid[3][4];
const char* d_text = "text";
char* const d_cptr = 0;
int (*d_callback)(int);
void (*d_handler)(void);
PairAlias d_pair = {1, 2};
Anon d_anon;
struct Bits d_bits;
union Num d_num;
struct Outer d_outer;
enum Mode d_mode = MODE_ON;
volatile unsigned d_vol;
long long d_wide = 5;
double d_real = 0.5;
uint16_t d_half[5];

__attribute__((noinline)) int Leaf(int x) {
  return x * 3 + DWARFINFO_VERSION;
}

__attribute__((noinline)) int Accumulate(const int* values, int count) {
  int total = 0;
  for (int i = 0; i < count; ++i) {
    total += values[i] * Leaf(i);
  }
  return total;
}

__attribute__((noinline)) int Counter(void) {
  static int s_count;
  return ++s_count;
}

static void Idle(void) {}

__attribute__((noinline)) void Work(void) {
  d_callback = Leaf;
  d_handler = Idle;
  d_grid[1][2] = Accumulate(d_grid[0], 4) + DWARFINFO_SQUARE(Counter());
}

int main(void) {
  void* volatile sink;
  sink = d_grid;
  sink = &d_text;
  sink = (void*)&d_cptr;
  sink = &d_callback;
  sink = &d_handler;
  sink = &d_pair;
  sink = &d_anon;
  sink = &d_bits;
  sink = &d_num;
  sink = &d_outer;
  sink = &d_mode;
  sink = (void*)&d_vol;
  sink = &d_wide;
  sink = &d_real;
  sink = d_half;
  (void)sink;
  Work();
  for (;;) {
    d_vol++;
  }
  return 0;
}
