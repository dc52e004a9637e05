/* Target program of the step benchmark: an endless loop whose lines are a
   call and a plain statement, so that every step over ends on the other
   line (a loop of one line never ends a step over in some debuggers). */
#include <stdint.h>

volatile uint32_t g_ticks;
volatile uint32_t g_sum;

__attribute__((noinline)) static uint32_t Work(uint32_t n) {
  uint32_t s = 0;
  for (uint32_t i = 0; i < n; ++i) {
    s += i ^ g_ticks;
  }
  return s;
}

int main(void) {
  for (;;) {
    g_sum += Work(16); /* LINE:stepper_call */
    g_ticks++;         /* LINE:stepper_tick */
  }
  return 0;
}
