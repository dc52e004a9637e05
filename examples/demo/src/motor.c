/* The motor's state machine: one call of Motor_Step per tick. */
#include "motor.h"

#define RAMP_STEP 250

/* Kept outside MOTOR, so the motors stepped here share one request and Motor_Init on one of them
   clears it. */
static int s_RunRequested;

void Motor_Init(MOTOR* pMotor, int32_t TargetSpeed) {
  pMotor->State = MOTOR_IDLE;
  pMotor->Speed = 0;
  pMotor->TargetSpeed = TargetSpeed;
  pMotor->Ticks = 0;
  pMotor->NumStarts = 0;
  s_RunRequested = 0;
}

void Motor_Request(MOTOR* pMotor, int Run) {
  (void)pMotor;
  s_RunRequested = Run;
}

static void Enter(MOTOR* pMotor, MOTOR_STATE State) {
  pMotor->State = State;
  pMotor->Ticks = 0;
}

/* The request is read in the idle and running states, so a change during a ramp waits until the
   ramp has ended. */
MOTOR_STATE Motor_Step(MOTOR* pMotor) {
  pMotor->Ticks++;
  switch (pMotor->State) {
  case MOTOR_IDLE:
    if (s_RunRequested) {
      pMotor->NumStarts++;
      Enter(pMotor, MOTOR_STARTING);
    }
    break;
  case MOTOR_STARTING:
    pMotor->Speed += RAMP_STEP;
    /* The clamp covers targets that are no multiple of the step: 1600 is passed at 1750 on the
       seventh step and set back to 1600. */
    if (pMotor->Speed >= pMotor->TargetSpeed) {
      pMotor->Speed = pMotor->TargetSpeed;
      Enter(pMotor, MOTOR_RUNNING);
    }
    break;
  case MOTOR_RUNNING:
    if (!s_RunRequested) {
      Enter(pMotor, MOTOR_STOPPING);
    }
    break;
  case MOTOR_STOPPING:
    pMotor->Speed -= RAMP_STEP;
    if (pMotor->Speed <= 0) {
      pMotor->Speed = 0;
      Enter(pMotor, MOTOR_IDLE);
    }
    break;
  default:
    pMotor->Speed = 0;
    break;
  }
  return pMotor->State;
}

const char* Motor_StateName(MOTOR_STATE State) {
  static const char* const s_aNames[] = {"idle", "starting", "running", "stopping", "fault"};
  /* The cast turns a negative value into a large one, so a single comparison guards both ends of
     the table. */
  if ((unsigned)State < sizeof(s_aNames) / sizeof(s_aNames[0])) {
    return s_aNames[State];
  }
  return "?";
}
