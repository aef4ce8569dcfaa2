/* guest/tests/draw_test.c — what the GPU draws where the rasteriser's rules
 * are easy to get one step wrong: a Gouraud-shaded triangle and a flat line
 * with dithering on, a colour-modulated textured rectangle, a textured quad
 * 256 pixels wide (as a sprite and as two triangles), a textured rectangle
 * drawn with the flip bits of the draw mode set, and a CLUT texture drawn,
 * its palette rewritten in VRAM, and drawn again with the same CLUT.
 *
 * Each scene is read back through GPUREAD and printed pixel by pixel, so a
 * difference from the console shows as a line; the checks hold this
 * rasteriser's rules: colours interpolated in 5-bit channels and never
 * dithered, modulation (m * t) >> 4 with m the colour byte >> 3, texture
 * coordinates interpolated across the span without reaching its far edge,
 * no mirroring of texture rectangles, palettes read from VRAM at every
 * texel. */
#include "psx_hw.h"
#include "psxbios.h"
#include "testlib.h"

#define SPIN_LIMIT 4000000u
#define TEX_X 512  /* 15-bit texture page 8 */
#define TEX_ROW 16 /* a row of 256 texels: texel u is 0x8000 | u */
#define CLUT_X 512
#define CLUT_Y 64
#define TEX4_X 640 /* 4-bit texture page 10 */
#define TEX4_ROW 32

static uint16_t s_row[1024];

static void gp0(uint32_t word) {
  for (uint32_t i = 0; i < SPIN_LIMIT && !(HW_GPUSTAT & HW_GPUSTAT_CMD_READY); i++) {
  }
  HW_GP0 = word;
}

static uint32_t xy(int x, int y) { return ((uint32_t)(y & 0xFFFF) << 16) | (uint32_t)(x & 0xFFFF); }

static void upload(int x, int y, int w, int h, const uint16_t *pixels) {
  gp0(0x01000000);
  gp0(0xA0000000);
  HW_GP0 = xy(x, y);
  HW_GP0 = xy(w, h);
  const int n = w * h;
  for (int i = 0; i < n; i += 2) HW_GP0 = pixels[i] | (i + 1 < n ? (uint32_t)pixels[i + 1] << 16 : 0);
}

static void read_row(int x, int y, int w) {
  gp0(0xC0000000);
  HW_GP0 = xy(x, y);
  HW_GP0 = xy(w, 1);
  for (uint32_t i = 0; i < SPIN_LIMIT && !(HW_GPUSTAT & (1u << 27)); i++) {
  }
  for (int i = 0; i < w; i += 2) {
    const uint32_t v = HW_GPUREAD;
    s_row[i] = (uint16_t)v;
    if (i + 1 < w) s_row[i + 1] = (uint16_t)(v >> 16);
  }
}

/* Prints one channel (shift 0 red, 5 green, 10 blue) or, with shift < 0, the
 * low byte of each pixel of the row read last. */
static void print_row(const char *what, int w, int shift) {
  printf("%s:", what);
  for (int i = 0; i < w; i++) printf(" %u", shift < 0 ? (unsigned)(s_row[i] & 0xFF) : (unsigned)((s_row[i] >> shift) & 31));
  printf("\n");
}

static void environment(uint32_t draw_mode) {
  gp0(0xE1000000 | draw_mode);
  gp0(0xE2000000);
  gp0(0xE3000000);                          /* area from (0, 0) */
  gp0(0xE4000000 | (511u << 10) | 1023u);   /* to (1023, 511) */
  gp0(0xE5000000);
  gp0(0xE6000000);
}

static void setup_textures(void) {
  uint16_t row[256];
  for (int u = 0; u < 256; u++) row[u] = (uint16_t)(0x8000 | u);
  upload(TEX_X, TEX_ROW, 256, 1, row);
  upload(TEX_X, TEX_ROW + 1, 256, 1, row);
  upload(TEX_X, TEX_ROW + 2, 256, 1, row);
  for (int i = 0; i < 16; i++) row[i] = 0x001F;  /* red texels */
  upload(TEX_X, 0, 16, 1, row);
  for (int i = 0; i < 4; i++) row[i] = 0x1111;   /* 4-bit: index 1 everywhere */
  upload(TEX4_X, TEX4_ROW, 4, 1, row);
  for (int i = 0; i < 16; i++) row[i] = (uint16_t)(i == 1 ? 0x001F : 0x7FFF);
  upload(CLUT_X, CLUT_Y, 16, 1, row);
}

/* Gouraud triangle (0,256) black, (32,256) red 0xF8, (0,288) black with
 * dithering on. Row 256 runs from the long edge (x 0, red 0) to the short
 * one (x 32, red 31): red at x is trunc(x / 32 * 31), exact in float here. */
static void test_gouraud(void) {
  environment(1u << 9);
  gp0(0x30000000);
  gp0(xy(0, 256));
  gp0(0x000000F8);
  gp0(xy(32, 256));
  gp0(0x00000000);
  gp0(xy(0, 288));
  read_row(0, 256, 32);
  print_row("gouraud red, row 256, dithering on", 32, 0);
  int bad = 0;
  for (int x = 0; x < 32; x++)
    if ((s_row[x] & 31) != (uint16_t)(x * 31 / 32)) bad++;
  check_u32("Gouraud colours interpolate in 5-bit channels, undithered", (uint32_t)bad, 0);
}

/* Flat line from (0,300) to (31,300) in grey 0x40: every pixel 0x2108. */
static void test_flat_line(void) {
  environment(1u << 9);
  gp0(0x40404040);
  gp0(xy(0, 300));
  gp0(xy(31, 300));
  read_row(0, 300, 32);
  print_row("flat line red, row 300, dithering on", 32, 0);
  int bad = 0;
  for (int x = 0; x < 32; x++)
    if (s_row[x] != 0x2108) bad++;
  check_u32("a flat line is one colour", (uint32_t)bad, 0);
}

/* A red texel (31) under the colour 0x7F7F7F: m = 15, (15 * 31) >> 4 = 29. */
static void test_modulation(void) {
  environment(8u | (2u << 7));
  gp0(0x647F7F7F);
  gp0(xy(64, 256));
  gp0(0x00000000);  /* u 0, v 0, no CLUT */
  gp0(xy(16, 1));
  read_row(64, 256, 16);
  print_row("modulated red, colour 7F", 16, 0);
  check_u32("modulation (m * t) >> 4 with m = 0x7F >> 3", s_row[0] & 31, 29);
  environment(8u | (2u << 7));
  gp0(0x64FFFFFF);
  gp0(xy(64, 257));
  gp0(0x00000000);
  gp0(xy(16, 1));
  read_row(64, 257, 16);
  print_row("modulated red, colour FF", 16, 0);
  check_u32("modulation saturates at 31", s_row[0] & 31, 31);
}

/* The largest u sampled on a row read last. */
static unsigned max_u(int w) {
  unsigned m = 0;
  for (int i = 0; i < w; i++)
    if ((s_row[i] & 0xFF) > m) m = s_row[i] & 0xFF;
  return m;
}

/* A raw textured quad 256 pixels wide with u 0 at the left and 255 at the
 * right edge: texel u0 + trunc(j * 255 / 256) at column j, at most 254. The
 * same as two triangles: t = j / 256 across the span. */
static void test_wide_quad(void) {
  environment(8u | (2u << 7));
  gp0(0x2D000000);
  gp0(xy(0, 320));
  gp0(TEX_ROW << 8);
  gp0(xy(256, 320));
  gp0((uint32_t)(8u | (2u << 7)) << 16 | (TEX_ROW << 8) | 255u);
  gp0(xy(0, 322));
  gp0((TEX_ROW + 2) << 8);
  gp0(xy(256, 322));
  gp0(((TEX_ROW + 2) << 8) | 255u);
  read_row(0, 320, 256);
  printf("quad 256 wide as a sprite: u at columns 0, 1, 127, 128, 254, 255: %u %u %u %u %u %u\n",
         s_row[0] & 0xFF, s_row[1] & 0xFF, s_row[127] & 0xFF, s_row[128] & 0xFF, s_row[254] & 0xFF,
         s_row[255] & 0xFF);
  check_u32("the sprite quad's last column samples u 254", max_u(256), 254);

  const uint32_t page = (uint32_t)(8u | (2u << 7)) << 16;
  gp0(0x25000000);
  gp0(xy(0, 330));
  gp0(TEX_ROW << 8);
  gp0(xy(256, 330));
  gp0(page | (TEX_ROW << 8) | 255u);
  gp0(xy(0, 332));
  gp0((TEX_ROW + 2) << 8);
  gp0(0x25000000);
  gp0(xy(256, 330));
  gp0((TEX_ROW << 8) | 255u);
  gp0(xy(0, 332));
  gp0(page | ((TEX_ROW + 2) << 8));
  gp0(xy(256, 332));
  gp0(((TEX_ROW + 2) << 8) | 255u);
  read_row(0, 330, 256);
  printf("quad 256 wide as triangles, row 330: u at columns 0, 1, 127, 128, 254, 255: %u %u %u %u %u %u\n",
         s_row[0] & 0xFF, s_row[1] & 0xFF, s_row[127] & 0xFF, s_row[128] & 0xFF, s_row[254] & 0xFF,
         s_row[255] & 0xFF);
  check_range("the triangles' last column samples below u 255", max_u(256), 253, 254);
}

/* Draw mode bits 12 and 13 (texture-rectangle flips) change nothing: column
 * j of a rectangle at u 0 samples u j. */
static void test_flip_bits(void) {
  environment(8u | (2u << 7) | (1u << 12) | (1u << 13));
  gp0(0x65000000);
  gp0(xy(0, 340));
  gp0(TEX_ROW << 8);
  gp0(xy(8, 1));
  read_row(0, 340, 8);
  print_row("rectangle u with both flip bits set", 8, -1);
  int bad = 0;
  for (int j = 0; j < 8; j++)
    if ((s_row[j] & 0xFF) != (uint16_t)j) bad++;
  check_u32("texture rectangles are not mirrored", (uint32_t)bad, 0);
  environment(0);
}

/* A 4-bit texture drawn with its CLUT, the CLUT entry rewritten in VRAM,
 * the same texture drawn again with the same CLUT: the new colour. */
static void test_clut_reload(void) {
  const uint32_t clut = ((uint32_t)CLUT_Y << 6 | CLUT_X / 16) << 16;
  environment(TEX4_X / 64);
  gp0(0x65000000);
  gp0(xy(0, 350));
  gp0(clut | (TEX4_ROW << 8));
  gp0(xy(4, 1));
  const uint16_t green = 0x03E0;
  upload(CLUT_X + 1, CLUT_Y, 1, 1, &green);
  gp0(0x65000000);
  gp0(xy(0, 351));
  gp0(clut | (TEX4_ROW << 8));
  gp0(xy(4, 1));
  read_row(0, 350, 4);
  const uint16_t first = s_row[0];
  read_row(0, 351, 4);
  printf("CLUT texture before the palette write %04X, after it %04X\n", first, s_row[0]);
  check_u32("the first draw uses the palette as it was", first, 0x001F);
  check_u32("the second draw reads the rewritten palette", s_row[0], 0x03E0);
}

int main(void) {
  test_begin("draw");
  HW_GP1 = 0x00000000;
  HW_GP1 = 0x04000000;
  environment(0);
  setup_textures();
  test_gouraud();
  test_flat_line();
  test_modulation();
  test_wide_quad();
  test_flip_bits();
  test_clut_reload();
  return test_end();
}
