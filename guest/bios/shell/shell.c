/* guest/bios/shell/shell.c — the BIOS shell, run at 0x80030000.
 *
 * The boot code calls shell_main as a subroutine; a host that starts
 * programs directly takes over at this entry, so everything the shell draws
 * is skipped by such a fast boot. The shell sets up the display, draws the
 * boot picture and turns the display on. Until the CD-ROM can be read it then
 * only shows that it waits for a disc, below the picture, and animates three
 * dots once per vertical blank through the kernel's vblank event. It never
 * returns while it waits. */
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

/* Each dot is redrawn every frame, lit or dim, so nothing needs erasing. */
static void draw_dots(int x, uint32_t frame) {
  int lit = (int)((frame / 20) % 4);
  for (int i = 0; i < 3; i++) {
    uint32_t rgb = (i < lit) ? 0xF0F0F0 : 0x404040;
    gpu_rect(x + 2 + i * 8, DOTS_Y, 2 * TEXT_SCALE, 2 * TEXT_SCALE, rgb);
  }
}

__attribute__((section(".text.entry"), noinline)) int shell_main(void) {
  for (uint8_t *p = __shell_bss_start; p < __shell_bss_end; p++) *p = 0;

  gpu_display_init();
  shell_draw_logo();
  gpu_display_enable(1);

  static const char kMessage[] = "WAITING FOR A DISC";
  int width = font_text_width(kMessage, TEXT_SCALE);
  int x = (320 - width - 32) / 2;
  font_draw_text(x, TEXT_Y, TEXT_SCALE, kMessage, 0xE0E0E0);
  printf("bios: waiting for a disc\n");

  uint32_t vblank = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(vblank);
  StartRCnt(BIOS_EVCLASS_VBLANK);
  ExitCriticalSection();

  for (uint32_t frame = 0;; frame++) {
    WaitEvent(vblank);
    draw_dots(x + width + 4, frame);
  }
  return 0;
}
