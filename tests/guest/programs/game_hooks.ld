/* The game-hooks test program: its small functions sit at the game's own
   entries of the functions the game layer hooks (frame, screen change and
   draw, venue draw, button down, pad state and actuator queries), so the
   hooks installed at the game's addresses find them there. */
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
  . = 0x19AF38;
  .game_frame : { KEEP(*(.game.frame)) } :text
  . = 0x212F40;
  .game_screen_change : { KEEP(*(.game.screen_change)) } :text
  . = 0x213140;
  .game_screen_draw : { KEEP(*(.game.screen_draw)) } :text
  . = 0x26F6B8;
  .game_venue_draw : { KEEP(*(.game.venue_draw)) } :text
  . = 0x2A69A8;
  .game_button_down : { KEEP(*(.game.button_down)) } :text
  . = 0x2F2CC0;
  .game_pad_state : { KEEP(*(.game.pad_state)) } :text
  . = 0x2F2E58;
  .game_pad_info : { KEEP(*(.game.pad_info)) } :text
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
ASSERT(frameFunction == 0x19AF38, "the frame function must sit at the game's entry")
ASSERT(screenChange == 0x212F40, "the screen change must sit at the game's entry")
ASSERT(screenDraw == 0x213140, "the screen draw must sit at the game's entry")
ASSERT(venueDraw == 0x26F6B8, "the venue draw must sit at the game's entry")
ASSERT(buttonDown == 0x2A69A8, "the button-down handler must sit at the game's entry")
ASSERT(scePadGetState == 0x2F2CC0, "the pad-state query must sit at the game's entry")
ASSERT(scePadInfoAct == 0x2F2E58, "the actuator query must sit at the game's entry")
