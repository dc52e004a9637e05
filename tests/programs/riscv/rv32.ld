/* RV32 test programs: code in flash at 0x20400000, RAM at 0x80000000 (the
   layout of the FE310 and of QEMU's sifive_e board). */
MEMORY
{
  FLASH (rx)  : ORIGIN = 0x20400000, LENGTH = 4M
  RAM   (rwx) : ORIGIN = 0x80000000, LENGTH = 16K
}
ENTRY(_start)
_estack = ORIGIN(RAM) + LENGTH(RAM);
SECTIONS
{
  .text : { KEEP(*(.text.start)) *(.text*) *(.rodata*) *(.srodata*) . = ALIGN(4); } > FLASH
  _sidata = LOADADDR(.data);
  .data : { _sdata = .; __global_pointer$ = . + 0x800; *(.sdata*) *(.data*) . = ALIGN(4); _edata = .; } > RAM AT > FLASH
  .bss (NOLOAD) : { _sbss = .; *(.sbss*) *(.bss*) *(COMMON) . = ALIGN(4); _ebss = .; } > RAM
  .noinit (NOLOAD) : { *(.noinit*) } > RAM
}
