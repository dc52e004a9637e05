/* A C module of the user programs: one used function and one that the
   linker removes (its line table stays in the program). */
#include "checksum.h"

static int Mix(int h, int v) {
  h ^= v;
  return h * 31 + (h >> 3);  /* user:mix */
}

int Checksum(const int* pValues, int Count) {
  int h = 17;
  for (int i = 0; i < Count; ++i) {
    h = Mix(h, pValues[i]);  /* user:loop */
  }
  return h;
}

int Unused(int v) {
  return Mix(v, 5) + 1;
}
