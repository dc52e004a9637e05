/* The C program of the user programs for RV32: a table of sensor readings,
   qsort with a comparator, a callback, printf through the C library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checksum.h"

struct READING {
  char acName[8];
  int Value;
};

static struct READING s_aReadings[] = {
    {"temp", 21}, {"hum", 55}, {"press", 1013}, {"light", 340}, {"co2", 415},
};

static int ByValue(const void* a, const void* b) {
  const struct READING* x = a;
  const struct READING* y = b;
  return (x->Value > y->Value) - (x->Value < y->Value);  /* user:compare */
}

static int Depth(int n) {
  return n <= 0 ? 0 : 1 + Depth(n - 1);  /* user:depth */
}

static int Apply(int (*pFn)(int), int v) {
  return pFn(v);
}

static int Scale(int v) {
  volatile int Factor = 3;
  return v * Factor;  /* user:scale */
}

volatile int g_Result;

int main(void) {
  const int n = (int)(sizeof s_aReadings / sizeof s_aReadings[0]);
  qsort(s_aReadings, n, sizeof s_aReadings[0], ByValue);
  int aValues[4] = {s_aReadings[0].Value, Apply(Scale, s_aReadings[n - 1].Value), Depth(4), (int)strlen("sensors")};
  g_Result = Checksum(aValues, 4);  /* user:checksum */
  for (int i = 0; i < n; ++i) printf("%s %d\n", s_aReadings[i].acName, s_aReadings[i].Value);
  printf("sum %d\n", g_Result);
  return 0;  /* user:end */
}
