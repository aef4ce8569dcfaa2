/* guest/bios/shell/shell.c — the BIOS shell, run at 0x80030000.
 *
 * The boot code calls shell_main as a subroutine with a0 = what became of
 * the last boot (bios_abi.h); a host that starts programs directly takes
 * over at this entry, so everything the shell draws is skipped by such a
 * fast boot. The shell sets up the display, draws the boot picture and
 * turns the display on. On the first call of a boot it returns at once: the
 * boot code reads the disc while the picture stays. Otherwise it shows why
 * the disc did not start below the picture, animates three dots once per
 * vertical blank through the kernel's vblank event, and returns when the
 * disc changes (the drive reports its lid opened, then closed with a disc),
 * to have the boot tried again. It leaves interrupts and the vertical blank
 * off, as a program started in its place finds them. */
#include <stdint.h>

#include "bios_abi.h"
#include "font.h"
#include "gpu_draw.h"
#include "logo.h"
#include "psxbios.h"

extern uint8_t __shell_bss_start[], __shell_bss_end[];

#define TEXT_SCALE 2
#define TEXT_Y 204
#define DOTS_Y (TEXT_Y + 6 * TEXT_SCALE)
#define STATUS_POLL_FRAMES 30
#define CD_STAT_SHELL_OPEN 0x10

/* Each dot is redrawn every frame, lit or dim, so nothing needs erasing. */
static void draw_dots(int x, uint32_t frame) {
  int lit = (int)((frame / 20) % 4);
  for (int i = 0; i < 3; i++) {
    uint32_t rgb = (i < lit) ? 0xF0F0F0 : 0x404040;
    gpu_rect(x + 2 + i * 8, DOTS_Y, 2 * TEXT_SCALE, 2 * TEXT_SCALE, rgb);
  }
}

static const char *message(int status) {
  switch (status) {
    case BIOS_BOOT_NO_DISC: return "NO DISC";
    case BIOS_BOOT_NO_SYSTEM_CNF: return "NO SYSTEM.CNF";
    case BIOS_BOOT_BAD_SYSTEM_CNF: return "BAD SYSTEM.CNF";
    case BIOS_BOOT_NO_BOOT_FILE: return "BOOT FILE MISSING";
    case BIOS_BOOT_BAD_BOOT_FILE: return "BAD BOOT FILE";
    case BIOS_BOOT_ENDED: return "PROGRAM ENDED";
    default: return "DISC UNREADABLE";
  }
}

/* Until the drive has reported its lid open and then closed again. */
static void wait_for_disc_change(int x) {
  uint32_t vblank = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(vblank);
  StartRCnt(BIOS_EVCLASS_VBLANK);
  ExitCriticalSection();
  int lid_opened = 0;
  for (uint32_t frame = 0;; frame++) {
    WaitEvent(vblank);
    draw_dots(x, frame);
    if (frame % STATUS_POLL_FRAMES != STATUS_POLL_FRAMES - 1) continue;
    int stat = CdGetStatus();
    if (stat < 0) continue;
    if (stat & CD_STAT_SHELL_OPEN) lid_opened = 1;
    else if (lid_opened) break;
  }
  EnterCriticalSection();
  StopRCnt(BIOS_EVCLASS_VBLANK);
  CloseEvent(vblank);
}

__attribute__((section(".text.entry"), noinline)) int shell_main(int status) {
  for (uint8_t *p = __shell_bss_start; p < __shell_bss_end; p++) *p = 0;

  gpu_display_init();
  shell_draw_logo();
  gpu_display_enable(1);
  if (status == BIOS_BOOT_START) return 0;

  const char *text = message(status);
  int width = font_text_width(text, TEXT_SCALE);
  int x = (320 - width - 32) / 2;
  font_draw_text(x, TEXT_Y, TEXT_SCALE, text, 0xE0E0E0);
  printf("bios: %s\n", text);
  wait_for_disc_change(x + width + 4);
  return 0;
}
