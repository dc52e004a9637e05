/* Statistics kept over the last STATS_WINDOW samples of a ring. */
#include "stats.h"

void Stats_Init(STATS* pStats) {
  for (int i = 0; i < STATS_WINDOW; i++) {
    pStats->aSamples[i] = 0;
  }
  pStats->NumSamples = 0;
  pStats->Next = 0;
  pStats->Min = 0;
  pStats->Max = 0;
  pStats->Sum = 0;
}

/* Scans the whole window again, because the sample just overwritten may have been the minimum or
   maximum. Until the ring is full the samples fill the slots from 0 up, so the first n are the
   valid ones. */
static void Rescan(STATS* pStats) {
  uint32_t n = pStats->NumSamples;
  pStats->Min = pStats->aSamples[0];
  pStats->Max = pStats->aSamples[0];
  pStats->Sum = 0;
  for (uint32_t i = 0; i < n; i++) {
    int32_t v = pStats->aSamples[i];
    if (v < pStats->Min) {
      pStats->Min = v;
    }
    if (v > pStats->Max) {
      pStats->Max = v;
    }
    pStats->Sum += v;
  }
}

void Stats_Add(STATS* pStats, int32_t Value) {
  pStats->aSamples[pStats->Next] = Value;
  pStats->Next = (pStats->Next + 1) % STATS_WINDOW;
  if (pStats->NumSamples < STATS_WINDOW) {
    pStats->NumSamples++;
  }
  Rescan(pStats);
}

int32_t Stats_Average(const STATS* pStats) {
  if (pStats->NumSamples == 0) {
    return 0;
  }
  /* Without the cast the division would be unsigned and a negative sum would give a huge average. */
  return pStats->Sum / (int32_t)pStats->NumSamples;
}

int32_t Stats_Spread(const STATS* pStats) {
  return pStats->Max - pStats->Min;
}
