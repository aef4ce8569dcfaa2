/* guest/bios/rom/boot.c — what the ROM does after reset: set the hardware to
 * a quiet state, copy the kernel and the shell into RAM, let the kernel set up
 * its vectors and tables, and call the shell.
 *
 * The reset path draws nothing: the GPU is only reset, which leaves the
 * display off and VRAM as it was. The boot picture is the shell's, so a host
 * that boots a program in the shell's place (a fast boot) starts it on a
 * display nobody has drawn on, as the console does.
 *
 * The shell is called as a subroutine at 0x80030000 so that a host which
 * boots programs directly can return from it; the boot code then tries the
 * disc (none can be read yet) and calls the shell again. */
#include <stdint.h>

#include "bios_abi.h"
#include "psx_hw.h"
#include "psxbios.h"

/* Where the linker put the kernel and shell images in the ROM. */
extern const uint32_t __kernel_rom[], __kernel_rom_end[];
extern const uint32_t __shell_rom[], __shell_rom_end[];

void rom_flush_cache(void);
void rom_set_sr(uint32_t sr);
void rom_boot(void) __attribute__((noreturn));

/* Handed to kernel_init; the layout matches the kernel's RomServices. */
typedef struct RomServices {
  void (*flush_cache)(void);
} RomServices;

static const RomServices k_rom_services = {rom_flush_cache};

static void copy_words(uint32_t dst, const uint32_t *src, const uint32_t *end) {
  volatile uint32_t *d = (volatile uint32_t *)dst;
  while (src < end) *d++ = *src++;
}

static void hardware_quiet(void) {
  HW_EXP1_BASE = 0x1F000000;
  HW_EXP2_BASE = 0x1F802000;
  HW_EXP1_DELAY = 0x0013243F;
  HW_EXP3_DELAY = 0x00003022;
  HW_BIOS_DELAY = 0x0013243F;
  HW_SPU_DELAY = 0x200931E1;
  HW_CDROM_DELAY = 0x00020843;
  HW_EXP2_DELAY = 0x00070777;
  HW_COM_DELAY = 0x00031125;

  HW_I_MASK = 0;
  HW_I_STAT = 0;
  for (uint32_t ch = 0; ch < 7; ch++) HW_DMA_CHCR(ch) = 0;
  HW_DPCR = 0x07654321;
  HW_DICR = 0x7F000000; /* all channel interrupts off, flags cleared */
  for (uint32_t n = 0; n < 3; n++) {
    HW_RCNT_MODE(n) = 0;
    HW_RCNT_TARGET(n) = 0;
  }
  HW_SPU_MAIN_VOL_L = 0;
  HW_SPU_MAIN_VOL_R = 0;
  HW_SPU_CTRL = 0;
  HW_GP1 = 0x00000000; /* GPU reset: display off, command FIFO cleared */
}

/* No CD-ROM controller is driven yet: there is never a disc to start. */
static void boot_disc(void) { printf("bios: no disc to boot\n"); }

void rom_boot(void) {
  hardware_quiet();

  copy_words(0x80000000u | BIOS_KERNEL_RAM_LO, __kernel_rom, __kernel_rom_end);
  const volatile uint32_t *header = (const volatile uint32_t *)(0x80000000u | BIOS_KERNEL_RAM_LO);
  if (header[0] != BIOS_KERNEL_MAGIC) {
    for (;;) {
    }
  }
  void (*kernel_init)(const RomServices *) = (void (*)(const RomServices *))header[1];
  kernel_init(&k_rom_services);
  rom_flush_cache();
  rom_set_sr(0); /* exceptions now go to the kernel's RAM vector */

  for (;;) {
    copy_words(BIOS_SHELL_RAM, __shell_rom, __shell_rom_end);
    rom_flush_cache();
    int (*shell)(void) = (int (*)(void))BIOS_SHELL_RAM;
    shell();
    boot_disc();
  }
}
