/* tests/harness/guest/forever.c — a program that never ends: it sets up a
 * 320x240 display, paints the screen red with a blue block in the top-left
 * corner (16 x 8 pixels), turns the display on and spins, so only a frame or
 * time limit stops it. */
#include "gpu_draw.h"
#include "psxbios.h"

int main(void) {
  gpu_display_init();
  gpu_fill(0, 0, GPU_SCREEN_W, GPU_SCREEN_H, 0x0000FF);
  gpu_fill(0, 0, 16, 8, 0xFF0000);
  gpu_display_enable(1);
  printf("forever: painted\n");
  for (;;) {
  }
}
