/* The target side of the ZYM channel: a control block with one up buffer
   (target to host) and one down buffer (host to target) in RAM, found by the
   probe through its id. Layout (little-endian words):
     char id[16] "TAVRO ZYM CTRL"; uint32 numUp, numDown;
     then per buffer {name, buffer, size, write offset, read offset, flags}.
   The writer of a buffer moves only its write offset, the reader only its
   read offset; one byte stays free. */
#ifndef TAVRO_ZYM_H
#define TAVRO_ZYM_H
#include <stdint.h>

#define ZYM_UP_SIZE 512u
#define ZYM_DOWN_SIZE 64u

typedef struct {
  const char* name;
  volatile uint8_t* buffer;
  uint32_t size;
  volatile uint32_t wrOff;
  volatile uint32_t rdOff;
  uint32_t flags;
} ZYM_BUFFER;

typedef struct {
  char id[16];
  uint32_t numUp;
  uint32_t numDown;
  ZYM_BUFFER up[1];
  ZYM_BUFFER down[1];
} ZYM_CB;

/* The channel's functions live in the program that uses it (channels.c),
   so that a header holds no code. */
#endif
