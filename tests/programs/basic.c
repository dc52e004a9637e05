/* The basic test program: globals of every C base type, structs, unions,
   enums, bit fields, arrays and pointers, a recursive function, an inlined
   function, a call through a pointer and a loop. Tests set breakpoints on
   the functions and on the lines marked "LINE:<name>". */
#include <stdint.h>

char g_char = 'A';
signed char g_schar = -5;
unsigned char g_uchar = 200;
short g_short = -1234;
unsigned short g_ushort = 54321;
int g_int = -100000;
unsigned int g_uint = 3000000000u;
/* long has 4 or 8 bytes depending on the target, unlike int32_t below. */
long g_long = -7;
unsigned long g_ulong = 7ul;
long long g_llong = -1234567890123ll;
unsigned long long g_ullong = 0x1122334455667788ull;
float g_float = 1.5f;
double g_double = -2.25;
_Bool g_bool = 1;
int32_t g_int32 = 42;
uint8_t g_bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};

enum Color { COLOR_RED, COLOR_GREEN = 5, COLOR_BLUE };
enum Color g_color = COLOR_GREEN;

struct Point {
  int x;
  int y;
};

/* With the usual little-endian layout, the fields fill bits 0, 1-3, 4-7 and 8-15. g_flags {1, 5,
   -3, 200} is then the word 0xC8DB, where level -3 is stored as 0xD. */
struct Flags {
  unsigned ready : 1;
  unsigned mode : 3;
  signed level : 4;
  unsigned count : 8;
};

/* All members share four bytes: on a little-endian target 0x12345678 shows u16[0] as 0x5678 and
   u8[0] as 0x78. */
union Word {
  uint32_t u32;
  uint16_t u16[2];
  uint8_t u8[4];
};

struct Record {
  char name[12];
  struct Point pos;
  struct Flags flags;
  union Word word;
  enum Color color;
  struct Record* next;
};

struct Point g_point = {10, -20};
struct Point g_points[3] = {{1, 2}, {3, 4}, {5, 6}};
int g_matrix[2][3] = {{1, 2, 3}, {4, 5, 6}};
struct Flags g_flags = {1, 5, -3, 200};
union Word g_word = {0x12345678u};
struct Record g_records[2];
struct Record* g_head = &g_records[0];
int* g_pint = &g_int;
const char* g_text = "hello";
volatile uint32_t g_counter;
volatile int g_result;

typedef int (*BinaryOp)(int, int);

/* Forced inline, so its line has code inside the caller and no frame of its own on the stack. */
static inline __attribute__((always_inline)) int Square(int v) {
  return v * v;  /* LINE:square */
}

int Add(int a, int b) {
  return a + b;  /* LINE:add */
}

int Multiply(int a, int b) {
  int product = a * b;
  return product;
}

BinaryOp g_op = Add;

/* Any n up to 1, negative values included, ends the recursion. Factorial(5) reaches the base case
   five calls deep and returns 120. */
int Factorial(int n) {
  if (n <= 1) {
    return 1;  /* LINE:factorial_base */
  }
  return n * Factorial(n - 1);  /* LINE:factorial_recurse */
}

int Apply(BinaryOp op, int a, int b) {
  return op(a, b);  /* LINE:apply */
}

/* Builds a list from g_head: record 0 is "a" with COLOR_BLUE (6), record 1 is "b" with COLOR_GREEN
   (5) and ends the list with a null next. The level and count bits stay zero from start-up. */
void InitRecords(void) {
  for (int i = 0; i < 2; ++i) {
    struct Record* r = &g_records[i];
    r->name[0] = (char)('a' + i);
    r->name[1] = 0;
    r->pos.x = i;
    r->pos.y = -i;
    r->flags.ready = 1;
    r->flags.mode = (unsigned)i;
    r->word.u32 = 0xA5A50000u + (uint32_t)i;
    r->color = (enum Color)(COLOR_BLUE - i);
    r->next = (i == 0) ? &g_records[1] : 0;
  }
}

int SumArray(const int* values, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {  /* LINE:loop */
    sum += values[i];
  }
  return sum;
}

int main(void) {
  int local = 3;
  int values[4] = {1, 2, 3, 4};
  InitRecords();
  /* local goes from 3 to 9, so the next line stores 10. */
  local = Square(local);  /* LINE:main_square */
  g_result = Add(local, 1);  /* LINE:main_add */
  g_result = Factorial(5);
  /* g_op is Add, giving 120 + 2 = 122; Multiply then makes 366, and SumArray finally stores 10. */
  g_result = Apply(g_op, g_result, 2);
  g_result = Apply(Multiply, g_result, 3);
  g_result = SumArray(values, 4);
  for (;;) {
    g_counter++;  /* LINE:main_loop */
  }
  return 0;
}
