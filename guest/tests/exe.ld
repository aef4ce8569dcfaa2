/* guest/tests/exe.ld — a PS-X EXE loaded at 0x80010000. The 2 KiB header
 * (exe_header.S) sits right before the text, so objcopy -O binary yields the
 * whole EXE file; the payload (text + data) is padded to 2 KiB. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

SECTIONS
{
  .psxexe_header 0x8000F800 : {
    KEEP(*(.psxexe_header))
  }
  ASSERT(SIZEOF(.psxexe_header) == 0x800, "the PS-X EXE header is 2048 bytes")
  .text 0x80010000 : {
    __text_start = .;
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    *(.sdata .sdata.*)
    . = ALIGN(2048);
    __payload_end = .;
  }
  __payload_size = __payload_end - __text_start;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(.sbss .sbss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __bss_size = __bss_end - __bss_start;
  ASSERT(__bss_end <= 0x801F0000, "the program does not leave room for its stack")

  /DISCARD/ : {
    *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes)
    *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.mdebug.*) *(.gnu_debuglink)
  }
}
