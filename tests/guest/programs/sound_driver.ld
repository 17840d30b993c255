/* The sound-driver test program: its code starts at the game's sound-remote
   entry, 0x2F6920, with sceSdRemote first, so the hooks installed at the
   game's address find the program's own entry there. */
OUTPUT_ARCH(mips)
ENTRY(_start)

PHDRS
{
  text PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
}

SECTIONS
{
  . = 0x2F6920;
  .text : { KEEP(*(.text.sound_remote)) KEEP(*(.text.start)) *(.text .text.*) } :text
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
ASSERT(sceSdRemote == 0x2F6920, "sceSdRemote must sit at the game's sound-remote entry")
