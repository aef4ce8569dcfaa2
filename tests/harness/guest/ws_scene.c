/* tests/harness/guest/ws_scene.c — a scene whose objects the program culls
 * with its own screen tests (ws_scene_sites.S), as a game does: a sky drawn
 * as a backdrop quad, a row of boxes, triangles left and right of the
 * screen and a bar from edge to edge. Its game.toml names the tests as
 * widescreen sites, so drawn native-wide at 16:9 the objects beyond the 4:3
 * screen that now fall into the margins are kept and drawn there. It then
 * spins; a frame limit ends the run. */
#include <stdint.h>

#include "gpu_draw.h"
#include "psx_hw.h"
#include "psxbios.h"

int ws_on_screen(int x, int w);
int ws_tri_on_screen(uint32_t v0, uint32_t v1, uint32_t v2);
void ws_store_backdrop_x(volatile int16_t *at, int x);
int ws_left_edge(int inset);

static uint32_t xy(int x, int y) { return ((uint32_t)(y & 0xFFFF) << 16) | (uint32_t)(x & 0xFFFF); }

static void send(const uint32_t *words, int n) {
  while (!(HW_GPUSTAT & HW_GPUSTAT_CMD_READY)) {
  }
  for (int i = 0; i < n; i++) HW_GP0 = words[i];
}

/* The sky: a flat quad over the screen's width; its corners' x are stored
 * by the game's backdrop routine. */
static uint32_t sky[5];

static void draw_sky(void) {
  static const int corner_x[4] = {0, 320, 0, 320}, corner_y[4] = {0, 0, 100, 100};
  sky[0] = 0x28000000u | 0xC08040u;
  for (int i = 0; i < 4; i++) {
    sky[1 + i] = xy(0, corner_y[i]);
    ws_store_backdrop_x((volatile int16_t *)&sky[1 + i], corner_x[i]);
  }
  send(sky, 5);
}

static void triangle(const int x[3], const int y[3], uint32_t rgb) {
  const uint32_t v[3] = {xy(x[0], y[0]), xy(x[1], y[1]), xy(x[2], y[2])};
  if (!ws_tri_on_screen(v[0], v[1], v[2])) return;
  const uint32_t words[4] = {0x20000000u | rgb, v[0], v[1], v[2]};
  send(words, 4);
}

int main(void) {
  gpu_display_init();
  gpu_fill(0, 0, GPU_SCREEN_W, GPU_SCREEN_H, 0x402010);
  draw_sky();
  for (int x = -80, i = 0; x <= 400; x += 40, i++)
    if (ws_on_screen(x, 16)) gpu_rect(x, 150, 16, 16, 0x20A000u + (uint32_t)i * 0x000010u);
  static const int left_x[3] = {-40, -10, -25}, far_x[3] = {-100, -60, -80}, right_x[3] = {330, 360, 345};
  static const int tri_y[3] = {120, 120, 140};
  triangle(left_x, tri_y, 0x0000E0u);
  triangle(far_x, tri_y, 0x00E0E0u);
  triangle(right_x, tri_y, 0xE000E0u);
  const int left = ws_left_edge(0);
  gpu_rect(left, 220, GPU_SCREEN_W - 2 * left, 6, 0xE0E0E0u);
  gpu_display_enable(1);
  printf("ws_scene: drawn from x %d\n", left);
  for (;;) {
  }
}
