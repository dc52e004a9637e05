/* Symbols that lie inside other symbols, as assembler sources and linker scripts give
   them: a 12-byte table whose head and body carry names of their own, between two
   1024-byte blocks. The memory map shows the table as a top-level symbol with two
   nested ones. */
#include <stdint.h>

__asm__(".section .rodata.nested,\"a\"\n"
        ".balign 4\n"
        ".global g_BlockBelow\n"
        ".type g_BlockBelow, STT_OBJECT\n"
        ".size g_BlockBelow, 1024\n"
        "g_BlockBelow:\n"
        ".space 1024, 0x11\n"
        ".global g_Table\n"
        ".type g_Table, STT_OBJECT\n"
        ".size g_Table, 12\n"
        "g_Table:\n"
        ".global g_TableHead\n"
        ".type g_TableHead, STT_OBJECT\n"
        ".size g_TableHead, 4\n"
        "g_TableHead:\n"
        ".word 0x48454144\n"
        ".global g_TableBody\n"
        ".type g_TableBody, STT_OBJECT\n"
        ".size g_TableBody, 8\n"
        "g_TableBody:\n"
        ".word 1, 2\n"
        ".global g_BlockAbove\n"
        ".type g_BlockAbove, STT_OBJECT\n"
        ".size g_BlockAbove, 1024\n"
        "g_BlockAbove:\n"
        ".space 1024, 0x22\n"
        ".text\n");

extern const uint32_t g_Table[3];

volatile uint32_t g_Sum;

int main(void) {
  for (;;) {
    g_Sum = g_Table[0] + g_Table[1] + g_Table[2];
  }
  return 0;
}
