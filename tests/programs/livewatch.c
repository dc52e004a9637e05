/* The live-watch program: twenty counters that the loop advances at paces of
   their own while eighty other globals keep their values, for watching a
   running target. */
#include <stdint.h>

volatile uint32_t g_aLive[20];
uint32_t g_aStill[80] = {1, 2, 3, 4, 5, 6, 7, 8};

int main(void) {
  for (;;) {
    for (uint32_t i = 0; i < 20; ++i) {
      g_aLive[i] += i + 1; /* LINE:live_loop */
    }
  }
  return 0;
}
