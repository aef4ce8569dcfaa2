/* guest/tests/exe.ld — a guest test program loaded at 0x80010000, or at
 * the address the link gives as TEXT_BASE (--defsym) (the PS-X EXE header
 * is written by psx-mkexe from this ELF). Code and data are load segments
 * of their own, so a reader of the ELF sees exactly which bytes are code. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)
TEXT_BASE = DEFINED(TEXT_BASE) ? TEXT_BASE : 0x80010000;

PHDRS
{
  text PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
}

SECTIONS
{
  .text TEXT_BASE : {
    KEEP(*(.text.start))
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
