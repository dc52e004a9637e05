/* RV32 user programs: ROM at 0, RAM at 0x80000000. */
MEMORY
{
  ROM (rx)  : ORIGIN = 0x00000000, LENGTH = 1M
  RAM (rwx) : ORIGIN = 0x80000000, LENGTH = 64K
}
ENTRY(_start)
_estack = ORIGIN(RAM) + LENGTH(RAM);
SECTIONS
{
  .text : { KEEP(*(.text.start)) *(.text*) *(.rodata*) *(.srodata*) . = ALIGN(4); } > ROM
  .init_array : { PROVIDE_HIDDEN(__init_array_start = .); KEEP(*(.init_array*)) PROVIDE_HIDDEN(__init_array_end = .); } > ROM
  .fini_array : { PROVIDE_HIDDEN(__fini_array_start = .); KEEP(*(.fini_array*)) PROVIDE_HIDDEN(__fini_array_end = .); } > ROM
  _sidata = LOADADDR(.data);
  .data : { _sdata = .; __global_pointer$ = . + 0x800; *(.sdata*) *(.data*) . = ALIGN(4); _edata = .; } > RAM AT > ROM
  .bss (NOLOAD) : { _sbss = .; *(.sbss*) *(.bss*) *(COMMON) . = ALIGN(4); _ebss = .; } > RAM
  __heap_start = .;
  __heap_end = _estack - 0x1000;
  PROVIDE(end = .);
}
