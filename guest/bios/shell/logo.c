/* guest/bios/shell/logo.c — the boot picture: the screen cleared, a shaded
 * background and the mark "Q", a ring of shaded quads crossed by a tail,
 * over a thin horizon bar. */
#include "logo.h"

#include "gpu_draw.h"

/* cos and sin of k * 22.5 degrees, scaled by 1024. */
static const int16_t k_cos16[16] = {1024, 946, 724, 392, 0, -392, -724, -946,
                                    -1024, -946, -724, -392, 0, 392, 724, 946};

/* Ring colours going round, outer edge (the inner edge is drawn darker). */
static const uint32_t k_ring_rgb[16] = {
    0xF0C040, 0xF09040, 0xF06040, 0xE04060, 0xC04080, 0xA040A0, 0x8040C0, 0x6050E0,
    0x4070F0, 0x4090F0, 0x40B0E0, 0x40C0C0, 0x40D0A0, 0x60D080, 0x90D060, 0xC0C050};

static int16_t sin16(int k) { return k_cos16[(k + 12) & 15]; }

static uint32_t darken(uint32_t rgb) { return (rgb >> 2) & 0x3F3F3F; }

#define CX 160
#define CY 100
#define R_OUT 60
#define R_IN 40

static int16_t ring_x(int k, int r) { return (int16_t)(CX + (r * k_cos16[k & 15]) / 1024); }
static int16_t ring_y(int k, int r) { return (int16_t)(CY + (r * sin16(k)) / 1024); }

void shell_draw_logo(void) {
  gpu_fill(0, 0, GPU_SCREEN_W, GPU_SCREEN_H, 0x000000);
  static const GpuVertex background[4] = {{0, 0, 0x401808}, {320, 0, 0x401808},
                                   {0, 240, 0x080000}, {320, 240, 0x080000}};
  gpu_quad_shaded(background);

  for (int k = 0; k < 16; k++) {
    int n = (k + 1) & 15;
    const GpuVertex q[4] = {
        {ring_x(k, R_OUT), ring_y(k, R_OUT), k_ring_rgb[k]},
        {ring_x(n, R_OUT), ring_y(n, R_OUT), k_ring_rgb[n]},
        {ring_x(k, R_IN), ring_y(k, R_IN), darken(k_ring_rgb[k])},
        {ring_x(n, R_IN), ring_y(n, R_IN), darken(k_ring_rgb[n])},
    };
    gpu_quad_shaded(q);
  }

  /* The tail crosses the ring at its lower right, 45 degrees down. */
  static const GpuVertex tail[4] = {{CX + 22, CY + 34, 0x303030},
                             {CX + 34, CY + 22, 0x606060},
                             {CX + 70, CY + 82, 0xF0F0F0},
                             {CX + 82, CY + 70, 0xC0C0C0}};
  gpu_quad_shaded(tail);

  static const GpuVertex horizon[4] = {{60, 188, 0x000000}, {260, 188, 0x000000},
                                {60, 192, 0xF0A040}, {260, 192, 0xF0A040}};
  gpu_quad_shaded(horizon);
}
