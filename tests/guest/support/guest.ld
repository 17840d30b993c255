/* Guest test programs: loaded at 0x100000 like the console's executables, with
   the stack and heap inside the first 32 MiB of RAM. */
OUTPUT_ARCH(mips)
ENTRY(_start)

PHDRS
{
  text PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
}

SECTIONS
{
  . = 0x100000;
  .text : { KEEP(*(.text.start)) *(.text .text.*) } :text
  .rodata : { *(.rodata .rodata.*) } :text
  .reginfo : { *(.reginfo) } :text
  .MIPS.abiflags : { *(.MIPS.abiflags) } :text
  . = ALIGN(64);
  .data : { *(.data .data.*) *(.sdata .sdata.*) } :data
  _gp = ALIGN(16) + 0x7ff0;
  .bss (NOLOAD) : {
    . = ALIGN(16);
    __bss_start = .;
    *(.sbss .sbss.* .bss .bss.* COMMON)
    . = ALIGN(16);
    __bss_end = .;
  } :data
  . = ALIGN(16);
  _end = .;
  __heap_start = .;
  __heap_end = 0x1F00000;
  __stack_top = 0x1FFFFF0;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.pdr) *(.gnu.attributes) *(.mdebug.*) }
}
