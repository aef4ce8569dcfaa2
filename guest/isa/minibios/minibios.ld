/* guest/isa/minibios/minibios.ld — a tiny BIOS-shaped ROM for the
 * translator's tests: code that runs from ROM, a kernel copied to RAM 0x500
 * and a shell copied to RAM 0x30000 that runs at 0x80030000. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(reset)

PHDRS
{
  rom PT_LOAD FLAGS(5);
  kernel PT_LOAD FLAGS(5);
  shell PT_LOAD FLAGS(5);
}

SECTIONS
{
  .rom 0xBFC00000 : { *(.rom.text) } :rom
  .kernel 0x00000500 : AT(0xBFC01000) { *(.kernel.text) } :kernel
  .shell 0x80030000 : AT(0xBFC02000) { *(.shell.text) } :shell
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note*) }
}
