/* guest/demo/src/gfx.c — the display, double buffered at VRAM (0, 0) and
 * (0, 240), an ordering table per buffer cleared by DMA channel 6 and drawn
 * by DMA channel 2 as a linked list, and the primitives the screens use.
 *
 * A frame draws into the back buffer while the front one is shown. The
 * ordering table's last slot holds the screen fill, so it is drawn first;
 * slot 0 is drawn last. A primitive linked into a slot goes in front of
 * the ones already there, so within a slot the last linked draws first. */
#include "demo.h"
#include "psx_hw.h"

#define POOL_WORDS 14000u
#define DMA_OTC_START 0x11000002u   /* start, trigger, backwards */
#define DMA_GPU_LIST 0x01000401u    /* start, linked list, RAM to GPU */
#define DMA_BUSY 0x01000000u
#define DMA_ENABLE(ch) (0x8u << (4u * (ch)))
#define SPIN 4000000u

typedef struct Buffer {
  uint32_t ot[OT_LEN];
  uint32_t pool[POOL_WORDS];
  uint32_t used;
  int16_t y;
} Buffer;

static Buffer s_buf[2];
static int s_back;
static uint32_t s_vblank_ready;
static volatile uint32_t s_vblanks;

static void vblank_handler(void) { s_vblanks++; }

uint32_t gfx_vblanks(void) { return s_vblanks; }

static void gp0_wait(void) {
  for (uint32_t i = 0; i < SPIN && !(HW_GPUSTAT & HW_GPUSTAT_CMD_READY); i++) {
  }
}

static void gp0_cmd(uint32_t w) {
  gp0_wait();
  HW_GP0 = w;
}

static uint32_t pack_xy(int x, int y) { return ((uint32_t)(y & 0xFFFF) << 16) | (uint32_t)(x & 0xFFFF); }

static void dma_wait(uint32_t ch) {
  for (uint32_t i = 0; i < SPIN && (HW_DMA_CHCR(ch) & DMA_BUSY); i++) {
  }
}

void gfx_sync(void) {
  dma_wait(HW_DMA_GPU);
  gp0_wait();
}

void gfx_wait_vblank(void) {
  uint32_t v = s_vblanks;
  while (s_vblanks == v) WaitEvent(s_vblank_ready);
}

static void show_buffer(int b) { HW_GP1 = 0x05000000u | ((uint32_t)s_buf[b & 1].y << 10); }

/* The buffer shown is always s_back's: a frame's list is built while it is
 * shown and drawn into it only after gfx_end has shown the other one. */
int gfx_hidden_y(void) { return s_buf[s_back ^ 1].y; }

void gfx_present_hidden(void) {
  gfx_sync();
  gfx_wait_vblank();
  show_buffer(s_back ^ 1);
  s_back ^= 1;
}

void gfx_init(void) {
  s_buf[0].y = 0;
  s_buf[1].y = SCREEN_H;
  HW_DPCR |= DMA_ENABLE(0) | DMA_ENABLE(1) | DMA_ENABLE(2) | DMA_ENABLE(4) | DMA_ENABLE(6);

  /* The vertical blank: one event counts it, one wakes the frame loop. */
  EnterCriticalSection();
  uint32_t counter = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_CALL, vblank_handler);
  s_vblank_ready = OpenEvent(BIOS_EVCLASS_VBLANK, BIOS_EVSPEC_INT, BIOS_EV_MODE_READY, 0);
  EnableEvent(counter);
  EnableEvent(s_vblank_ready);
  StartRCnt(BIOS_EVCLASS_VBLANK);
  ExitCriticalSection();

  HW_GP1 = 0x00000000u;                          /* reset */
  HW_GP1 = 0x03000001u;                          /* display off while set up */
  HW_GP1 = 0x08000001u;                          /* 320 x 240, NTSC, 15-bit */
  HW_GP1 = 0x06000000u | (0xC60u << 12) | 0x260u;
  HW_GP1 = 0x07000000u | (0x100u << 10) | 0x010u;
  HW_GP1 = 0x04000002u;                          /* DMA: CPU to GP0 */
  gp0_cmd(0xE6000000u);                          /* no mask bits */
  gp0_cmd(0xE2000000u);                          /* no texture window */
  /* Both buffers black before the display comes on. */
  gp0_cmd(0x02000000u);
  HW_GP0 = 0;
  HW_GP0 = pack_xy(SCREEN_W, 2 * SCREEN_H);
  show_buffer(0);
  HW_GP1 = 0x03000000u;
  s_back = 0;
}

uint32_t *gfx_alloc(uint32_t words) {
  Buffer *b = &s_buf[s_back];
  if (b->used + words + 1 > POOL_WORDS) return 0;
  uint32_t *p = &b->pool[b->used];
  b->used += words + 1;
  return p;
}

void gfx_link(uint32_t *prim, uint32_t words, int z) {
  if (z < 0) z = 0;
  if (z > OT_LEN - 2) z = OT_LEN - 2;
  uint32_t *slot = &s_buf[s_back].ot[z];
  prim[0] = (words << 24) | (*slot & 0x00FFFFFFu);
  *slot = (*slot & 0xFF000000u) | ((uint32_t)prim & 0x00FFFFFFu);
}

void gfx_begin(uint32_t rgb) {
  Buffer *b = &s_buf[s_back];
  b->used = 0;
  HW_DMA_MADR(HW_DMA_OTC) = (uint32_t)&b->ot[OT_LEN - 1] & 0x00FFFFFFu;
  HW_DMA_BCR(HW_DMA_OTC) = OT_LEN;
  HW_DMA_CHCR(HW_DMA_OTC) = DMA_OTC_START;
  dma_wait(HW_DMA_OTC);
  /* The screen fill, alone in the last slot. */
  uint32_t *p = gfx_alloc(3);
  p[1] = 0x02000000u | (rgb & 0xFFFFFFu);
  p[2] = pack_xy(0, b->y);
  p[3] = pack_xy(SCREEN_W, SCREEN_H);
  uint32_t *slot = &b->ot[OT_LEN - 1];
  p[0] = (3u << 24) | (*slot & 0x00FFFFFFu);
  *slot = (*slot & 0xFF000000u) | ((uint32_t)p & 0x00FFFFFFu);
}

void gfx_end(void) {
  Buffer *b = &s_buf[s_back];
  gfx_sync();
  gfx_wait_vblank();
  show_buffer(s_back ^ 1);
  /* The drawing environment of this buffer. */
  gp0_cmd(0xE1000600u | TPAGE_CUBE);              /* dither, drawing to the display area allowed */
  gp0_cmd(0xE3000000u | ((uint32_t)b->y << 10));
  gp0_cmd(0xE4000000u | ((uint32_t)(b->y + SCREEN_H - 1) << 10) | (SCREEN_W - 1));
  gp0_cmd(0xE5000000u | ((uint32_t)b->y << 11));
  HW_GP1 = 0x04000002u;
  HW_DMA_MADR(HW_DMA_GPU) = (uint32_t)&b->ot[OT_LEN - 1] & 0x00FFFFFFu;
  HW_DMA_BCR(HW_DMA_GPU) = 0;
  HW_DMA_CHCR(HW_DMA_GPU) = DMA_GPU_LIST;
  s_back ^= 1;
}

void gfx_tpage(uint32_t tpage, int z) {
  uint32_t *p = gfx_alloc(1);
  if (!p) return;
  p[1] = 0xE1000600u | (tpage & 0x1FFu);
  gfx_link(p, 1, z);
}

void gfx_tile(int x, int y, int w, int h, uint32_t rgb, int semi, int z) {
  uint32_t *p = gfx_alloc(3);
  if (!p) return;
  p[1] = (semi ? 0x62000000u : 0x60000000u) | (rgb & 0xFFFFFFu);
  p[2] = pack_xy(x, y);
  p[3] = pack_xy(w, h);
  gfx_link(p, 3, z);
}

void gfx_quad_g(const int16_t xy[8], const uint32_t rgb[4], int z) {
  uint32_t *p = gfx_alloc(8);
  if (!p) return;
  for (int i = 0; i < 4; i++) {
    p[1 + 2 * i] = (i == 0 ? 0x38000000u : 0) | (rgb[i] & 0xFFFFFFu);
    p[2 + 2 * i] = pack_xy(xy[2 * i], xy[2 * i + 1]);
  }
  gfx_link(p, 8, z);
}

void gfx_quad_f(const int16_t xy[8], uint32_t rgb, int semi, int z) {
  uint32_t *p = gfx_alloc(5);
  if (!p) return;
  p[1] = (semi ? 0x2A000000u : 0x28000000u) | (rgb & 0xFFFFFFu);
  for (int i = 0; i < 4; i++) p[2 + i] = pack_xy(xy[2 * i], xy[2 * i + 1]);
  gfx_link(p, 5, z);
}

void gfx_quad_ft(const int16_t xy[8], const uint8_t uv[8], uint32_t rgb, uint32_t tpage, uint32_t clut, int z) {
  uint32_t *p = gfx_alloc(9);
  if (!p) return;
  p[1] = 0x2C000000u | (rgb & 0xFFFFFFu);
  for (int i = 0; i < 4; i++) {
    uint32_t attr = i == 0 ? clut << 16 : i == 1 ? tpage << 16 : 0;
    p[2 + 2 * i] = pack_xy(xy[2 * i], xy[2 * i + 1]);
    p[3 + 2 * i] = attr | uv[2 * i] | (uint32_t)uv[2 * i + 1] << 8;
  }
  gfx_link(p, 9, z);
}

void gfx_sprite(int x, int y, int w, int h, int u, int v, uint32_t clut, uint32_t rgb, int z) {
  uint32_t *p = gfx_alloc(4);
  if (!p) return;
  p[1] = 0x64000000u | (rgb & 0xFFFFFFu);
  p[2] = pack_xy(x, y);
  p[3] = (clut << 16) | (uint32_t)(u & 0xFF) | (uint32_t)(v & 0xFF) << 8;
  p[4] = pack_xy(w, h);
  gfx_link(p, 4, z);
}

void gfx_load_image(int x, int y, int w, int h, const void *pixels) {
  const uint32_t *src = (const uint32_t *)pixels;
  uint32_t words = ((uint32_t)w * (uint32_t)h + 1u) / 2u;
  gfx_sync();
  gp0_cmd(0x01000000u); /* clear the texture cache */
  gp0_cmd(0xA0000000u);
  HW_GP0 = pack_xy(x, y);
  HW_GP0 = pack_xy(w, h);
  for (uint32_t i = 0; i < words; i++) HW_GP0 = src[i];
}
