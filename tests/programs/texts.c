/* Character data for the tests of the texts the data windows show: UTF-8 of more than one
   byte, bytes that are no UTF-8, a pointer to text with no zero byte within the bytes a
   window reads, and constants that an optimised build keeps only as their values. */
#include <stdint.h>

/* a, e acute, the euro sign, a byte that starts no sequence, z (no terminator). */
char t_utf8[8] = "a\xC3\xA9\xE2\x82\xAC\xC8z";
/* An overlong form, a surrogate, a C1 control and a code point past U+10FFFF. */
char t_bad[] = "a\xC0\xAF" "b\xED\xA0\x80" "c\xC2\x85" "d\xF4\x90\x80\x80" "e";
/* 31 letters, then an e acute across the 32nd byte, then more letters and no zero. */
char t_long[40] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde\xC3\xA9" "fghijkl";
const char* t_cut = t_long;

static const char t_const[4] = {'a', '\t', (char)200, 'b'};
static const char t_tab = '\t';
static const signed char t_neg = -56;

volatile int t_sink;

__attribute__((noinline)) int t_use(const char* s) {
  t_sink += t_const[0] + t_const[1] + t_const[2] + t_const[3] + t_tab + t_neg; /* LINE:texts_use */
  return s[0];
}

int main(void) {
  for (;;) {
    t_sink += t_use(t_cut) + t_utf8[0] + t_bad[0];
  }
  return 0;
}
