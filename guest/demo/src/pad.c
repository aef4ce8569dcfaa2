/* guest/demo/src/pad.c — port 1's pad through the BIOS: InitPad hands it a
 * buffer that the kernel fills at every vertical blank (status 0x00 when a
 * pad answered, its id, then the active-low buttons). */
#include "demo.h"

#define PAD_BYTES 34

static uint8_t s_pad1[PAD_BYTES], s_pad2[PAD_BYTES];
static uint32_t s_held, s_pressed;

void pad_init(void) {
  InitPad(s_pad1, PAD_BYTES, s_pad2, PAD_BYTES);
  StartPad();
  ChangeClearPad(0);
}

void pad_update(void) {
  uint32_t now = 0;
  if (s_pad1[0] == 0x00) now = ~(uint32_t)(s_pad1[2] | s_pad1[3] << 8) & 0xFFFFu;
  s_pressed = now & ~s_held;
  s_held = now;
}

uint32_t pad_held(void) { return s_held; }
uint32_t pad_pressed(void) { return s_pressed; }
