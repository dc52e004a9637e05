/* Tavro's demo program: a motor controller that is started and stopped in a
   loop, with running statistics of its speed. */
#include <stdint.h>

#include "motor.h"
#include "stats.h"

#define TARGET_SPEED 1500
#define RUN_TICKS    20
#define IDLE_TICKS   10

typedef struct {
  uint32_t Tick;
  uint32_t NumStateChanges;
  int32_t LastAverage;
  int32_t LastSpread;
} STATUS;

volatile STATUS g_Status;
MOTOR g_Motor;
STATS g_SpeedStats;
static uint32_t s_aStateTicks[5];

/* The schedule repeats after 30 ticks, 20 of run and then 10 of idle: tick 47 gives phase 17 and
   returns 1, tick 50 gives phase 20 and returns 0. */
static int Schedule(uint32_t Tick) {
  uint32_t Phase = Tick % (RUN_TICKS + IDLE_TICKS);
  return Phase < RUN_TICKS;
}

static void Report(MOTOR_STATE State, MOTOR_STATE Last) {
  if (State != Last) {
    g_Status.NumStateChanges++;
  }
  s_aStateTicks[State]++;
  g_Status.LastAverage = Stats_Average(&g_SpeedStats);
  g_Status.LastSpread = Stats_Spread(&g_SpeedStats);
}

int main(void) {
  MOTOR_STATE Last = MOTOR_IDLE;
  Motor_Init(&g_Motor, TARGET_SPEED);
  Stats_Init(&g_SpeedStats);
  g_Status.Tick = 0;
  for (;;) {
    int Run = Schedule(g_Status.Tick);
    /* The request goes in before the step, so it can act within the same tick; the sample is added
       before Report, so the average already includes this tick's speed. */
    Motor_Request(&g_Motor, Run);
    MOTOR_STATE State = Motor_Step(&g_Motor);
    Stats_Add(&g_SpeedStats, g_Motor.Speed);
    Report(State, Last);
    Last = State;
    g_Status.Tick++;
  }
  return 0;
}
