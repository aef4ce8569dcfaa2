/* tests/harness/guest/ws_scene.ld — ws_scene loaded at 0x80010000 (the
 * PS-X EXE header is written by psx-mkexe from this ELF), with its screen
 * tests at a fixed address. Code and data are load segments of their own. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

PHDRS
{
  text PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
}

SECTIONS
{
  .text 0x80010000 : {
    KEEP(*(.text.start))
    /* The screen tests its game.toml names, at 0x80010400. */
    ASSERT(. <= 0x80010400, "the start code reaches into the screen tests");
    . = 0x400;
    KEEP(*(.text.ws_sites))
    *(.text .text.*)
  } :text
  .rodata : { *(.rodata .rodata.*) } :data
  .data : {
    *(.data .data.*)
    *(.sdata .sdata.*)
  } :data
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(.sbss .sbss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } :data
  _end = __bss_end;
  ASSERT(__bss_end <= 0x801F0000, "the program does not leave room for its stack")

  /DISCARD/ : {
    *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes)
    *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.mdebug.*) *(.gnu_debuglink)
  }
}
