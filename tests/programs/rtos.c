/* A small preemptive round-robin RTOS and four tasks on it. The system timer
   (SysTick on Cortex-M, the machine timer on RV32) interrupts the running task;
   its handler saves the task's registers on the task's own stack, and the
   scheduler picks the next ready task of the list of task control blocks.
   A waiting task sleeps a number of ticks. Every task's stack is filled with a
   pattern first, so that the words never written show how much was used.

   The saved context of a task that is not running, at its tcb's sp:
     Cortex-M: r8 r9 r10 r11, r4 r5 r6 r7, then the exception frame
               r0 r1 r2 r3 r12 lr pc xpsr (16 words);
     RV32:     mepc, x1, (unused), x3 ... x31 (32 words). */
#include <stdint.h>

#define OS_STACK_WORDS 192
#define OS_STACK_PATTERN 0xA5A5A5A5u
/* The tick: 4,000 core cycles of SysTick on Cortex-M; on RV32 two counts of the
   machine timer, which runs far slower than the core (32,768 Hz on the FE310: one
   count is about 9,800 instructions at 320 MHz), so that a trace of a few million
   instructions holds many task switches there too. */
#define OS_TICK_CYCLES 4000u
#define OS_TICK_MTIME 2u

typedef enum { TASK_READY = 0, TASK_RUNNING = 1, TASK_WAITING = 2 } os_state_t;

typedef struct os_tcb {
  uint32_t* sp; /* the saved stack pointer: the switch code reads it first */
  struct os_tcb* next;
  const char* name;
  uint32_t id;
  uint32_t priority;
  os_state_t state;
  uint32_t wake_tick;
  uint32_t* stack_base;
  uint32_t stack_size; /* bytes */
  uint32_t run_count;
} os_tcb_t;

os_tcb_t* volatile g_os_current;
os_tcb_t* g_os_task_list;
volatile uint32_t g_os_tick;
volatile uint32_t g_os_switches;
uint32_t g_os_num_tasks;

static os_tcb_t s_idle_tcb, s_counter_tcb, s_blinky_tcb, s_sensor_tcb;
static uint32_t s_counter_stack[OS_STACK_WORDS];
static uint32_t s_blinky_stack[OS_STACK_WORDS];
static uint32_t s_sensor_stack[OS_STACK_WORDS];

volatile uint32_t g_idle_loops;
volatile uint32_t g_counter_value;
volatile uint32_t g_blinky_led;
volatile uint32_t g_sensor_reading;
volatile float g_sensor_scale = 0.1f;

/* A message queue's bookkeeping: a member named like the count of an array. */
typedef struct os_msgq {
  uint32_t length;
  uint32_t capacity;
} os_msgq_t;
os_msgq_t g_sensor_queue = {3, 8};
volatile uintptr_t g_sensor_scale_at;

/* ---- Interrupt masking ---------------------------------------------------------- */

#if defined(__riscv)
static inline void os_irq_off(void) { __asm__ volatile("csrci mstatus, 8" ::: "memory"); }
static inline void os_irq_on(void) { __asm__ volatile("csrsi mstatus, 8" ::: "memory"); }
#else
static inline void os_irq_off(void) { __asm__ volatile("cpsid i" ::: "memory"); }
static inline void os_irq_on(void) { __asm__ volatile("cpsie i" ::: "memory"); }
#endif

/* ---- The timer ------------------------------------------------------------------- */

#if defined(__riscv)
#define CLINT_MTIMECMP (*(volatile uint32_t*)0x02004000u)
#define CLINT_MTIMECMP_HI (*(volatile uint32_t*)0x02004004u)
#define CLINT_MTIME (*(volatile uint32_t*)0x0200BFF8u)

static void os_timer_next(void) {
  const uint32_t next = CLINT_MTIME + OS_TICK_MTIME;
  CLINT_MTIMECMP_HI = 0xFFFFFFFFu;
  CLINT_MTIMECMP = next;
  CLINT_MTIMECMP_HI = 0;
}

void os_trap_entry(void);

static void os_timer_start(void) {
  __asm__ volatile("csrw mtvec, %0" ::"r"((uint32_t)&os_trap_entry));
  os_timer_next();
  __asm__ volatile("csrs mie, %0" ::"r"(0x80u));
}
#else
#define SYST_CSR (*(volatile uint32_t*)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t*)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t*)0xE000E018u)

static void os_timer_next(void) {}

static void os_timer_start(void) {
  SYST_RVR = OS_TICK_CYCLES - 1;
  SYST_CVR = 0;
  SYST_CSR = 7; /* enable, interrupt, core clock */
}
#endif

/* ---- The scheduler --------------------------------------------------------------- */

/* Called by the timer handler with the interrupted task's saved stack pointer;
   answers the stack pointer of the task to run next. */
uint32_t* os_switch(uint32_t* sp) {
  os_tcb_t* cur = g_os_current;
  os_tcb_t* t;
  os_tcb_t* next;
  os_timer_next();
  g_os_tick++;
  cur->sp = sp;
  if (cur->state == TASK_RUNNING) {
    cur->state = TASK_READY;
  }
  for (t = g_os_task_list; t; t = t->next) {
    if (t->state == TASK_WAITING && (int32_t)(g_os_tick - t->wake_tick) >= 0) {
      t->state = TASK_READY;
    }
  }
  next = cur;
  do {
    next = next->next ? next->next : g_os_task_list;
  } while (next->state != TASK_READY && next != cur);
  if (next->state != TASK_READY) {
    next = &s_idle_tcb;
  }
  if (next != cur) {
    g_os_switches++;
  }
  next->state = TASK_RUNNING;
  next->run_count++;
  g_os_current = next;
  return next->sp;
}

#if defined(__riscv)
__attribute__((naked, aligned(4))) void os_trap_entry(void) {
  __asm__ volatile(
      "addi sp, sp, -128\n"
      "sw x1, 4(sp)\n  sw x3, 12(sp)\n sw x4, 16(sp)\n sw x5, 20(sp)\n sw x6, 24(sp)\n sw x7, 28(sp)\n"
      "sw x8, 32(sp)\n sw x9, 36(sp)\n sw x10, 40(sp)\n sw x11, 44(sp)\n sw x12, 48(sp)\n sw x13, 52(sp)\n"
      "sw x14, 56(sp)\n sw x15, 60(sp)\n sw x16, 64(sp)\n sw x17, 68(sp)\n sw x18, 72(sp)\n sw x19, 76(sp)\n"
      "sw x20, 80(sp)\n sw x21, 84(sp)\n sw x22, 88(sp)\n sw x23, 92(sp)\n sw x24, 96(sp)\n sw x25, 100(sp)\n"
      "sw x26, 104(sp)\n sw x27, 108(sp)\n sw x28, 112(sp)\n sw x29, 116(sp)\n sw x30, 120(sp)\n"
      "sw x31, 124(sp)\n"
      "csrr t0, mepc\n"
      "sw t0, 0(sp)\n"
      "mv a0, sp\n"
      "call os_switch\n"
      "mv sp, a0\n"
      "lw t0, 0(sp)\n"
      "csrw mepc, t0\n"
      "lw x1, 4(sp)\n  lw x3, 12(sp)\n lw x4, 16(sp)\n lw x5, 20(sp)\n lw x6, 24(sp)\n lw x7, 28(sp)\n"
      "lw x8, 32(sp)\n lw x9, 36(sp)\n lw x10, 40(sp)\n lw x11, 44(sp)\n lw x12, 48(sp)\n lw x13, 52(sp)\n"
      "lw x14, 56(sp)\n lw x15, 60(sp)\n lw x16, 64(sp)\n lw x17, 68(sp)\n lw x18, 72(sp)\n lw x19, 76(sp)\n"
      "lw x20, 80(sp)\n lw x21, 84(sp)\n lw x22, 88(sp)\n lw x23, 92(sp)\n lw x24, 96(sp)\n lw x25, 100(sp)\n"
      "lw x26, 104(sp)\n lw x27, 108(sp)\n lw x28, 112(sp)\n lw x29, 116(sp)\n lw x30, 120(sp)\n"
      "lw x31, 124(sp)\n"
      "addi sp, sp, 128\n"
      "mret\n");
}
#else
/* Thread mode runs on the main stack; every task's stack holds its saved context. */
__attribute__((naked)) void SysTick_Handler(void) {
  __asm__ volatile(
      "push {r4-r7}\n"
      "mov r4, r8\n"
      "mov r5, r9\n"
      "mov r6, r10\n"
      "mov r7, r11\n"
      "push {r4-r7}\n"
      "mov r0, sp\n"
      "bl os_switch\n"
      "mov sp, r0\n"
      "pop {r4-r7}\n"
      "mov r8, r4\n"
      "mov r9, r5\n"
      "mov r10, r6\n"
      "mov r11, r7\n"
      "pop {r4-r7}\n"
      "ldr r0, =0xFFFFFFF9\n" /* EXC_RETURN: thread mode, main stack */
      "bx r0\n"
      ".ltorg\n");
}
#endif

/* A task function that returns ends up here: it waits for ever. */
static void os_task_exit(void) {
  for (;;) {
    g_os_current->state = TASK_WAITING;
    g_os_current->wake_tick = g_os_tick - 1;
  }
}

static void os_fill_stack(uint32_t* base, uint32_t words) {
  for (uint32_t i = 0; i < words; i++) {
    base[i] = OS_STACK_PATTERN;
  }
}

static void os_link(os_tcb_t* tcb, const char* name, uint32_t priority) {
  os_tcb_t** link = &g_os_task_list;
  while (*link) {
    link = &(*link)->next;
  }
  *link = tcb;
  tcb->next = 0;
  tcb->name = name;
  tcb->priority = priority;
  tcb->id = ++g_os_num_tasks;
}

/* A task whose first run starts at entry with its saved context built on its stack. */
void os_create(os_tcb_t* tcb, const char* name, uint32_t priority, void (*entry)(void), uint32_t* stack,
               uint32_t words) {
  uint32_t* sp = stack + words;
  os_fill_stack(stack, words);
#if defined(__riscv)
  uint32_t gp;
  __asm__ volatile("mv %0, gp" : "=r"(gp));
  sp -= 32;
  for (int i = 0; i < 32; i++) {
    sp[i] = 0;
  }
  sp[0] = (uint32_t)entry;       /* mepc */
  sp[1] = (uint32_t)os_task_exit; /* ra */
  sp[3] = gp;
#else
  sp -= 16;
  for (int i = 0; i < 16; i++) {
    sp[i] = 0;
  }
  sp[13] = (uint32_t)os_task_exit | 1u; /* lr */
  sp[14] = (uint32_t)entry & ~1u;       /* pc */
  sp[15] = 0x01000000u;                 /* xpsr: Thumb */
#endif
  tcb->sp = sp;
  tcb->state = TASK_READY;
  tcb->stack_base = stack;
  tcb->stack_size = words * 4;
  os_link(tcb, name, priority);
}

/* The running task sleeps for a number of ticks. */
void os_delay(uint32_t ticks) {
  os_tcb_t* self = g_os_current;
  os_irq_off();
  self->wake_tick = g_os_tick + ticks;
  self->state = TASK_WAITING;
  os_irq_on();
  while (self->state == TASK_WAITING) {
  }
}

/* ---- The tasks ------------------------------------------------------------------- */

static uint32_t sensor_sample(uint32_t seed) {
  uint32_t acc = seed;
  for (int i = 0; i < 8; i++) {
    acc = acc * 1103515245u + 12345u;
  }
  return (acc >> 16) & 0x3FF;
}

void counter_task(void) {
  for (;;) {
    g_counter_value++;
  }
}

void blinky_task(void) {
  for (;;) {
    g_blinky_led ^= 1;
    os_delay(3);
  }
}

void sensor_task(void) {
  uint32_t seed = 7;
  for (;;) {
    seed = sensor_sample(seed);
    g_sensor_reading = seed;
    g_sensor_queue.length = (g_sensor_queue.length + 1) % g_sensor_queue.capacity;
    os_delay(5);
  }
}

extern uint32_t _estack;

/* main becomes the idle task once the timer runs. */
int main(void) {
  volatile uint32_t here = 0;
  uint32_t* idle_base = (uint32_t*)((uintptr_t)&_estack - OS_STACK_WORDS * 2 * 4);
  /* The idle task's stack is the main stack: its unused part is marked too. */
  for (uint32_t* p = idle_base; (uintptr_t)p < (uintptr_t)&here - 128; p++) {
    *p = OS_STACK_PATTERN;
  }
  g_sensor_scale_at = (uintptr_t)&g_sensor_scale;
  s_idle_tcb.stack_base = idle_base;
  s_idle_tcb.stack_size = OS_STACK_WORDS * 2 * 4;
  s_idle_tcb.state = TASK_RUNNING;
  os_link(&s_idle_tcb, "idle", 0);
  os_create(&s_counter_tcb, "counter", 1, counter_task, s_counter_stack, OS_STACK_WORDS);
  os_create(&s_blinky_tcb, "blinky", 2, blinky_task, s_blinky_stack, OS_STACK_WORDS);
  os_create(&s_sensor_tcb, "sensor", 3, sensor_task, s_sensor_stack, OS_STACK_WORDS);
  g_os_current = &s_idle_tcb;
  os_timer_start();
  os_irq_on();
  for (;;) {
    g_idle_loops++;
  }
  return 0;
}
