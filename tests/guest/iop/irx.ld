/* IRX fixtures: linked at 0 with relocations kept, the module header
   (entry and gp) in a program header of its own. */
ENTRY(_start)
PHDRS
{
  image PT_LOAD;
  iopmod 0x70000080;
}
SECTIONS
{
  . = 0;
  .text : { *(.text.start) *(.text .text.*) } :image
  .rodata : { *(.rodata .rodata.*) } :image
  .data : { *(.data.pad) *(.data .data.*) } :image
  .iopmod : { LONG(0) LONG(_start) LONG(_gp) LONG(0) } :image :iopmod
  _gp = ALIGN(16) + 0x7FF0;
  .bss : { *(.bss .bss.*) *(COMMON) } :image
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.pdr) *(.comment) }
}
