/* Globals for the expression and value tests: every one is initialised and
   kept by the linker (main reads the table of their addresses). */
#include <stdint.h>

#define KEEP
#define VALUE_LIMIT 100
#define VALUE_TWICE (VALUE_LIMIT * 2)

enum Shade { SHADE_DARK = 1, SHADE_MID = 5, SHADE_LIGHT = 9 };

struct Pair {
  int first;
  short second;
};

/* With fields allocated from the lowest bit up, as on Arm and RISC-V, they take bits 0, 1-3, 4-7
   and 8-19; delta holds -8 to 7, wide up to 4095. */
struct Bits {
  unsigned flag : 1;
  unsigned kind : 3;
  signed delta : 4;
  unsigned wide : 12;
};

union Cell {
  uint32_t word;
  uint16_t halves[2];
  uint8_t bytes[4];
};

struct Node {
  char tag[8];
  struct Pair pair;
  struct Bits bits;
  union Cell cell;
  enum Shade shade;
  struct Node* next;
};

KEEP char v_char = 'Z';
KEEP signed char v_schar = -100;
KEEP unsigned char v_uchar = 250;
KEEP short v_short = -30000;
KEEP unsigned short v_ushort = 65000;
KEEP int v_int = -123456;
KEEP unsigned int v_uint = 4000000000u;
KEEP long v_long = -99;
KEEP unsigned long v_ulong = 99ul;
KEEP long long v_llong = -9876543210123ll;
KEEP unsigned long long v_ullong = 0xFEDCBA9876543210ull;
/* One above v_ullong: a double has 53 significant bits, so converting both to double makes them
   equal. */
KEEP unsigned long long v_ullong2 = 0xFEDCBA9876543211ull;
KEEP float v_float = 2.5f;
KEEP double v_double = -6.125;
KEEP _Bool v_bool = 1;
KEEP enum Shade v_shade = SHADE_MID;
KEEP uint8_t v_bytes[6] = {9, 8, 7, 6, 5, 4};
KEEP int v_table[2][3] = {{10, 20, 30}, {40, 50, 60}};
KEEP struct Pair v_pair = {7, -8};
KEEP struct Pair v_pairs[3] = {{1, -1}, {2, -2}, {3, -3}};
/* -5 is stored as 1011 in delta's four bits, so the fields together make 0xBB8BD. */
KEEP struct Bits v_bits = {1, 6, -5, 3000};
KEEP union Cell v_cell = {0xA1B2C3D4u};
/* The two nodes point at each other, so following next from v_head never reaches null. */
KEEP struct Node v_nodes[2] = {
    {"first", {11, 12}, {0, 2, 3, 100}, {0x01020304u}, SHADE_DARK, &v_nodes[1]},
    {"second", {21, 22}, {1, 7, -8, 4095}, {0x0A0B0C0Du}, SHADE_LIGHT, &v_nodes[0]},
};
KEEP struct Node* v_head = &v_nodes[0];
KEEP int* v_pint = &v_int;
KEEP const char* v_text = "value";
KEEP int v_limit = VALUE_LIMIT;
/* Names that read as hexadecimal numbers. */
KEEP int cafe = 1000;
KEEP int a = 7;

/* KEEP expands to nothing, so it is the address in this table that keeps a global; a new one needs
   an entry here. */
const void* volatile const v_all[] = {
    &v_char, &v_schar, &v_uchar, &v_short, &v_ushort, &v_int,   &v_uint,  &v_long,  &v_ulong,
    &v_llong, &v_ullong, &v_ullong2, &v_float, &v_double, &v_bool, &v_shade, &v_bytes, &v_table,
    &v_pair, &v_pairs, &v_bits, &v_cell, &v_nodes, &v_head, &v_pint, &v_text, &v_limit, &cafe, &a};

/* Parameters and locals of several types, for the tests that read a halted
   call frame. */
__attribute__((noinline)) int v_locals(int count, short scale, const struct Pair* src, unsigned char mark) {
  volatile int total = count * scale;
  unsigned long long big = 0x1122334455667788ull + (unsigned)count;
  /* No terminator; a mark of 200 reads as 200 where char is unsigned, as -56 where it is signed. */
  char word[4] = {'a', 'b', 'c', (char)mark};
  struct Pair local = {src->first + count, (short)(src->second - scale)};
  enum Shade shade = count > 2 ? SHADE_LIGHT : SHADE_DARK;
  const struct Pair* ptr = &local;
  /* For main's call with v_pair as initialised and char unsigned: 12 + 10 + 200 + 139 + 9 - 12 =
     358, where 139 is 0x88 + 3. */
  total += local.first + word[3] + (int)(big & 0xFF) + (int)shade + ptr->second; /* LINE:locals */
  return total;
}

int main(void) {
  volatile unsigned spin = 0;
  spin += (unsigned)v_locals(3, 4, &v_pair, 200);
  for (;;) {
    for (unsigned i = 0; i < sizeof(v_all) / sizeof(v_all[0]); ++i) {
      /* The table's elements are volatile, so the compiler must load each address on every pass. */
      spin += (unsigned)(uintptr_t)v_all[i];
    }
  }
  return 0;
}
