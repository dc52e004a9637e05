/* Running statistics over a window of samples. */
#ifndef DEMO_STATS_H
#define DEMO_STATS_H

#include <stdint.h>

#define STATS_WINDOW 8

typedef struct {
  int32_t aSamples[STATS_WINDOW];
  /* Stops growing at STATS_WINDOW. */
  uint32_t NumSamples;
  /* Slot for the next sample; in a full ring it holds the oldest one, which is overwritten. */
  uint32_t Next;
  int32_t Min;
  int32_t Max;
  int32_t Sum;
} STATS;

void Stats_Init(STATS* pStats);
void Stats_Add(STATS* pStats, int32_t Value);
int32_t Stats_Average(const STATS* pStats);
int32_t Stats_Spread(const STATS* pStats);

#endif
