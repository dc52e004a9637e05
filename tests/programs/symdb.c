/* The symbol-database test program: names that read as hexadecimal numbers
   (a function "add", a variable "face"), nested inlining (Inner inlined into
   Outer inlined into main), a file-scope and a function-scope static, and a
   macro defined for the macro table, and two inlined functions whose names
   share one djb2 hash ("ay" and "bX"). Lines marked "LINE:<name>". */

#define SYMDB_MAGIC 0x5A5A

volatile int face = 3;
volatile int g_total;
static volatile int s_hidden = 7;

__attribute__((noinline)) int add(int a, int b) {
  return a + b;  /* LINE:add */
}

static inline __attribute__((always_inline)) int Inner(int v) {
  return v * 3 + face;  /* LINE:inner */
}

static inline __attribute__((always_inline)) int Outer(int v) {
  int w = Inner(v + 1);  /* LINE:outer */
  return w - s_hidden;
}

static inline __attribute__((always_inline)) int ay(int v) {
  return v + face;  /* LINE:ay */
}

static inline __attribute__((always_inline)) int bX(int v) {
  return v - face;  /* LINE:bX */
}

__attribute__((noinline)) int Counter(void) {
  static int s_calls;
  return ++s_calls;  /* LINE:counter */
}

int main(void) {
  int x = Outer(face);  /* LINE:main_outer */
  g_total = add(x, SYMDB_MAGIC);  /* LINE:main_add */
  g_total = ay(g_total) + bX(g_total);  /* LINE:main_hash */
  for (;;) {
    g_total += Counter();  /* LINE:main_loop */
  }
  return 0;
}
