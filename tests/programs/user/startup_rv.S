/* Start-up of the RV32 user programs, in assembler: global and stack
   pointers, data copy, bss clear, then main. */
  .section .text.start,"ax",@progbits
  .global _start
  .type _start, @function
_start:
  .option push
  .option norelax
  la gp, __global_pointer$
  .option pop
  la sp, _estack
  la t0, _sdata
  la t1, _edata
  la t2, _sidata
1:
  bgeu t0, t1, 2f
  lw t3, 0(t2)
  sw t3, 0(t0)
  addi t0, t0, 4
  addi t2, t2, 4
  j 1b
2:
  la t0, _sbss
  la t1, _ebss
3:
  bgeu t0, t1, 4f
  sw zero, 0(t0)
  addi t0, t0, 4
  j 3b
4:
  call main
5:
  j 5b
  .size _start, .-_start
