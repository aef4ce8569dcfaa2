/* guest/bios/common/gpu_draw.c — GP0/GP1 drawing helpers (see gpu_draw.h). */
#include "gpu_draw.h"

#include "psx_hw.h"

/* Commands go out word by word; the first word of each waits until the GPU
 * takes commands, the parameters follow into its FIFO. */
static void gp0_begin(uint32_t word) {
  while (!(HW_GPUSTAT & HW_GPUSTAT_CMD_READY)) {
  }
  HW_GP0 = word;
}

static void gp0(uint32_t word) { HW_GP0 = word; }

static uint32_t xy(int x, int y) { return ((uint32_t)(y & 0xFFFF) << 16) | (uint32_t)(x & 0xFFFF); }

void gpu_display_init(void) {
  HW_GP1 = 0x00000000;                                    /* reset */
  HW_GP1 = 0x03000001;                                    /* display off while set up */
  HW_GP1 = 0x08000001;                                    /* 320x240, NTSC, 15-bit */
  HW_GP1 = 0x06000000 | (0xC60u << 12) | 0x260u;          /* horizontal range: 320 dots */
  HW_GP1 = 0x07000000 | (0x100u << 10) | 0x010u;          /* vertical range: 240 lines */
  HW_GP1 = 0x05000000;                                    /* display starts at VRAM (0,0) */
  gp0_begin(0xE1000600);                                  /* dither on, drawing to display allowed */
  gp0_begin(0xE3000000);                                  /* drawing area top-left (0,0) */
  gp0_begin(0xE4000000 | ((GPU_SCREEN_H - 1u) << 10) | (GPU_SCREEN_W - 1u));
  gp0_begin(0xE5000000);                                  /* drawing offset (0,0) */
  gp0_begin(0xE6000000);                                  /* no mask bits */
}

void gpu_display_enable(int on) { HW_GP1 = on ? 0x03000000 : 0x03000001; }

void gpu_fill(int x, int y, int w, int h, uint32_t rgb) {
  gp0_begin(0x02000000 | (rgb & 0xFFFFFF));
  gp0(xy(x, y));
  gp0(xy(w, h));
}

void gpu_rect(int x, int y, int w, int h, uint32_t rgb) {
  gp0_begin(0x60000000 | (rgb & 0xFFFFFF));
  gp0(xy(x, y));
  gp0(xy(w, h));
}

void gpu_tri_shaded(const GpuVertex v[3]) {
  gp0_begin(0x30000000 | (v[0].rgb & 0xFFFFFF));
  gp0(xy(v[0].x, v[0].y));
  gp0(v[1].rgb & 0xFFFFFF);
  gp0(xy(v[1].x, v[1].y));
  gp0(v[2].rgb & 0xFFFFFF);
  gp0(xy(v[2].x, v[2].y));
}

void gpu_quad_shaded(const GpuVertex v[4]) {
  gp0_begin(0x38000000 | (v[0].rgb & 0xFFFFFF));
  gp0(xy(v[0].x, v[0].y));
  for (int i = 1; i < 4; i++) {
    gp0(v[i].rgb & 0xFFFFFF);
    gp0(xy(v[i].x, v[i].y));
  }
}
