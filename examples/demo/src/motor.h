/* A motor controller as a small state machine: it starts, ramps its speed up
   to the target, runs, and stops again when asked or on a fault. */
#ifndef DEMO_MOTOR_H
#define DEMO_MOTOR_H

#include <stdint.h>

typedef enum {
  MOTOR_IDLE = 0,
  MOTOR_STARTING,
  MOTOR_RUNNING,
  MOTOR_STOPPING,
  MOTOR_FAULT
} MOTOR_STATE;

typedef struct {
  MOTOR_STATE State;
  int32_t Speed;        /* revolutions per minute */
  int32_t TargetSpeed;
  uint32_t Ticks;       /* ticks spent in the current state */
  uint32_t NumStarts;
} MOTOR;

void Motor_Init(MOTOR* pMotor, int32_t TargetSpeed);
void Motor_Request(MOTOR* pMotor, int Run);
MOTOR_STATE Motor_Step(MOTOR* pMotor);
const char* Motor_StateName(MOTOR_STATE State);

#endif
