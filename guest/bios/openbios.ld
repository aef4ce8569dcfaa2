/* guest/bios/openbios.ld — the built-in BIOS as one image.
 *
 * Input: three partially linked pieces whose sections carry the prefixes
 * .rom, .kernel and .shell. Output: one ELF whose sections have the address
 * the code runs at (VMA) and its place in the 512 KiB ROM (LMA):
 *   .rom_*     0xBFC00000            reset code; 0x100 identification; 0x180
 *                                    the BEV exception entry; boot code
 *   .kernel_*  0x00000500 @ +0x10000 header, code and read-only data (the
 *                                    window the runtime verifies), then the
 *                                    initialised data; .kernel_bss follows
 *   .shell_*   0x80030000 @ +0x20000 the shell, shell_main first
 * ROM code runs uncached and has no writable data. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(__rom_entry)

SECTIONS
{
  /* Code and data stay in separate output sections so a reader of the ELF
   * sees which bytes are code; within a piece every section keeps the same
   * VMA-to-LMA distance, so each piece is one contiguous copy. */
  .rom_reset 0xBFC00000 : {
    __rom_entry = .;
    KEEP(*(.rom.text.reset))
  }
  .rom_ident 0xBFC00100 : { KEEP(*(.rom.rodata.romid)) }
  .rom_text 0xBFC00180 : {
    __rom_bev = .;
    KEEP(*(.rom.text.bev))
    *(.rom.text .rom.text.*)
  }
  .rom_rodata : {
    *(.rom.rodata .rom.rodata.*)
    . = ALIGN(4);
    __rom_code_end = .;
  }
  .rom_data : { *(.rom.data .rom.data.* .rom.sdata .rom.sdata.* .rom.bss .rom.bss.* .rom.sbss .rom.sbss.*) }
  ASSERT(SIZEOF(.rom_reset) <= 0x100, "the reset code runs into the identification")
  ASSERT(SIZEOF(.rom_ident) <= 0x80, "the identification runs into the BEV entry")
  ASSERT(SIZEOF(.rom_data) == 0, "ROM code must not use writable static data")
  ASSERT(__rom_bev == 0xBFC00180, "the BEV exception entry must be at 0xBFC00180")
  ASSERT(__rom_code_end <= 0xBFC10000, "ROM code runs into the kernel image")

  .kernel_header 0x00000500 : AT(0xBFC10000) {
    __kernel_window_start = .;
    KEEP(*(.kernel.kernel_header))
  }
  .kernel_text : AT(ADDR(.kernel_text) - 0x500 + 0xBFC10000) { KEEP(*(.kernel.text .kernel.text.*)) }
  .kernel_rodata : AT(ADDR(.kernel_rodata) - 0x500 + 0xBFC10000) {
    KEEP(*(.kernel.rodata .kernel.rodata.*))
    . = ALIGN(4);
    __kernel_window_end = .;
  }
  .kernel_data : AT(ADDR(.kernel_data) - 0x500 + 0xBFC10000) {
    KEEP(*(.kernel.data .kernel.data.* .kernel.sdata .kernel.sdata.*))
    . = ALIGN(4);
    __kernel_image_end = .;
  }
  __kernel_rom = LOADADDR(.kernel_header);
  __kernel_rom_end = __kernel_image_end - 0x500 + 0xBFC10000;
  .kernel_bss (NOLOAD) : {
    __kernel_bss_start = .;
    *(.kernel.bss .kernel.bss.* .kernel.sbss .kernel.sbss.*)
    . = ALIGN(8);
    __kernel_bss_end = .;
  }
  ASSERT(__kernel_window_start == 0x500, "the kernel must start at 0x500")
  ASSERT(__kernel_bss_end <= 0x10000, "the kernel does not fit below 0x10000")
  ASSERT(__kernel_rom_end <= 0xBFC20000, "the kernel image runs into the shell image")

  .shell_text 0x80030000 : AT(0xBFC20000) {
    __shell_start = .;
    KEEP(*(.shell.text.entry))
    *(.shell.text .shell.text.*)
  }
  .shell_rodata : AT(ADDR(.shell_rodata) - 0x80030000 + 0xBFC20000) { *(.shell.rodata .shell.rodata.*) }
  .shell_data : AT(ADDR(.shell_data) - 0x80030000 + 0xBFC20000) {
    *(.shell.data .shell.data.* .shell.sdata .shell.sdata.*)
    . = ALIGN(4);
    __shell_image_end = .;
  }
  __shell_rom = LOADADDR(.shell_text);
  __shell_rom_end = __shell_image_end - 0x80030000 + 0xBFC20000;
  .shell_bss (NOLOAD) : {
    __shell_bss_start = .;
    *(.shell.bss .shell.bss.* .shell.sbss .shell.sbss.*)
    . = ALIGN(4);
    __shell_bss_end = .;
  }
  ASSERT(__shell_bss_end <= 0x80090000, "the shell is too large")
  ASSERT(__shell_rom_end <= 0xBFC80000, "the shell image does not fit the ROM")

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.mdebug.*) *(.gnu_debuglink)
    *(.*.MIPS.abiflags) *(.*.reginfo) *(.*.pdr) *(.*.gnu.attributes)
  }
}
