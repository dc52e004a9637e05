/* The second unit of the export test program: its own static init. */
#include <stdint.h>

static volatile uint32_t s_Control;

static __attribute__((noinline, noclone)) void init(uint32_t Baud) { s_Control = 0x40000000u | Baud; }

void uart_start(void) { init(115200u); }
