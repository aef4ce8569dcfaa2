/* guest/common/psx-exe.ld — layout of our own PS-X EXE programs: code first,
 * then read-only data, data and bss, loaded at __load_address (default
 * 0x80010000). Code and data are separate load segments so that the
 * translator sees exactly which bytes are code. */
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
  . = DEFINED(__load_address) ? __load_address : 0x80010000;
  .text : {
    *(.text.start)
    *(.text .text.*)
  } :text
  . = ALIGN(16);
  .rodata : { *(.rodata .rodata.*) } :data
  .data : { *(.data .data.*) *(.sdata .sdata.*) } :data
  . = ALIGN(4);
  __bss_start = .;
  .bss : { *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) } :data
  . = ALIGN(4);
  _end = .;
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note*) *(.eh_frame*) }
}
