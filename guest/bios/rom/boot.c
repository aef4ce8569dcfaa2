/* guest/bios/rom/boot.c — what the ROM does after reset: set the hardware to
 * a quiet state, copy the kernel and the shell into RAM, let the kernel set up
 * its vectors and tables, call the shell, and boot the disc.
 *
 * The reset path draws nothing: the GPU is only reset, which leaves the
 * display off and VRAM as it was. The boot picture is the shell's, so a host
 * that boots a program in the shell's place (a fast boot) starts it on a
 * display nobody has drawn on, as the console does.
 *
 * The shell is called as a subroutine at 0x80030000 so that a host which
 * boots programs directly can return from it. Its first call draws the boot
 * picture and returns; the boot code then reads SYSTEM.CNF (BOOT, TCB,
 * EVENT, STACK) from the disc, sizes the kernel's tables, loads the PS-X EXE
 * and starts it, all through the kernel's file functions. When that fails
 * (or the program returns) the shell is called again with the reason, which
 * it shows until the disc changes. Boot code and shell run on a stack inside
 * the kernel's memory, so a program that returns finds their frames whole
 * whatever it did with the RAM above the kernel. */
#include <stdint.h>

#include "bios_abi.h"
#include "psx_hw.h"
#include "psxbios.h"

/* Where the linker put the kernel and shell images in the ROM. */
extern const uint32_t __kernel_rom[], __kernel_rom_end[];
extern const uint32_t __shell_rom[], __shell_rom_end[];

void rom_flush_cache(void);
void rom_set_sr(uint32_t sr);
void rom_run_on_stack(uint32_t sp, void (*fn)(void)) __attribute__((noreturn));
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

/* ---- SYSTEM.CNF ---- */

#define CNF_BYTES 1024
#define BOOT_PATH_BYTES 128

typedef struct BootConf {
  char boot[BOOT_PATH_BYTES];
  uint32_t tcb, event, stack;
} BootConf;

static int is_blank(char c) { return c == ' ' || c == '\t'; }

/* "KEY = VALUE" lines, keys without case; TCB, EVENT and STACK are
 * hexadecimal. BOOT ends at the first blank (what follows would be the
 * program's arguments). */
static void parse_cnf(char *text, BootConf *c) {
  char *p = text;
  while (*p) {
    char *line = p;
    while (*p && *p != '\n' && *p != '\r') p++;
    if (*p) *p++ = 0;
    while (is_blank(*line)) line++;
    char *eq = strchr(line, '=');
    if (!eq) continue;
    char *key_end = eq;
    while (key_end > line && is_blank(key_end[-1])) key_end--;
    *key_end = 0;
    char *value = eq + 1;
    while (is_blank(*value)) value++;
    for (char *k = line; *k; k++) *k = (char)toupper(*k);
    if (strcmp(line, "BOOT") == 0) {
      uint32_t n = 0;
      while (value[n] && !is_blank(value[n]) && n + 1 < BOOT_PATH_BYTES) {
        c->boot[n] = value[n];
        n++;
      }
      c->boot[n] = 0;
    } else if (strcmp(line, "TCB") == 0) {
      c->tcb = strtoul(value, 0, 16);
    } else if (strcmp(line, "EVENT") == 0) {
      c->event = strtoul(value, 0, 16);
    } else if (strcmp(line, "STACK") == 0) {
      c->stack = strtoul(value, 0, 16);
    }
  }
}

/* The shell's reason for a failed step (missing: what a missing file means). */
static int failure(int missing) {
  switch (GetLastError()) {
    case BIOS_ENXIO: return BIOS_BOOT_NO_DISC;
    case BIOS_ENOENT: return missing;
    case BIOS_EFORMAT: return BIOS_BOOT_BAD_BOOT_FILE;
    default: return BIOS_BOOT_UNREADABLE;
  }
}

/* Returns only when the disc's program cannot start, or has returned. */
static int boot_disc(void) {
  char text[CNF_BYTES];
  int fd = open("cdrom:SYSTEM.CNF;1", BIOS_O_RDONLY);
  if (fd < 0) return failure(BIOS_BOOT_NO_SYSTEM_CNF);
  int n = read(fd, text, CNF_BYTES - 1);
  int status = n < 0 ? failure(BIOS_BOOT_UNREADABLE) : 0;
  close(fd);
  if (status) return status;
  text[n] = 0;

  BootConf conf = {"", BIOS_CNF_DEFAULT_TCB, BIOS_CNF_DEFAULT_EVENT, BIOS_CNF_DEFAULT_STACK};
  parse_cnf(text, &conf);
  if (!conf.boot[0]) return BIOS_BOOT_BAD_SYSTEM_CNF;
  printf("bios: booting %s (TCB %u, EVENT %u, STACK %08X)\n", conf.boot, (unsigned)conf.tcb, (unsigned)conf.event,
         (unsigned)conf.stack);
  SetConf((int)conf.event, (int)conf.tcb, conf.stack);
  BiosExecHeader exec;
  if (!Load(conf.boot, &exec)) return failure(BIOS_BOOT_NO_BOOT_FILE);
  exec.s_addr = conf.stack;
  exec.s_size = 0;
  Exec(&exec, 1, 0);
  printf("bios: the program returned\n");
  return BIOS_BOOT_ENDED;
}

static void __attribute__((noreturn)) boot_loop(void) {
  int status = BIOS_BOOT_START;
  for (;;) {
    copy_words(BIOS_SHELL_RAM, __shell_rom, __shell_rom_end);
    rom_flush_cache();
    int (*shell)(int) = (int (*)(int))BIOS_SHELL_RAM;
    shell(status);
    status = boot_disc();
  }
}

void rom_boot(void) {
  hardware_quiet();

  copy_words(0x80000000u | BIOS_KERNEL_RAM_LO, __kernel_rom, __kernel_rom_end);
  const volatile uint32_t *header = (const volatile uint32_t *)(0x80000000u | BIOS_KERNEL_RAM_LO);
  if (header[0] != BIOS_KERNEL_MAGIC) {
    for (;;) {
    }
  }
  uint32_t (*kernel_init)(const RomServices *) = (uint32_t (*)(const RomServices *))header[1];
  uint32_t stack_top = kernel_init(&k_rom_services);
  rom_flush_cache();
  rom_set_sr(0); /* exceptions now go to the kernel's RAM vector */
  rom_run_on_stack(stack_top, boot_loop);
}
