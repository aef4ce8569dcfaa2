/* guest/demo/src/text.c — the font: 64 glyphs of 5 x 7 expanded at start-up
 * into a 4-bit texture of 8 x 8 cells (16 to a row) at VRAM (448, 0), drawn
 * as sprites, or as textured quads when scaled. Characters advance 6 pixels. */
#include "demo.h"
#include "demo_tables.h"

#define CELL 8
#define ADVANCE 6
#define TEX_W_HALFWORDS 32 /* 128 texels at 4 bits */
#define TEX_H 32

/* Static storage starts at zero, so each texel the loop leaves alone keeps index 0, the
   transparent entry. */
static uint16_t s_tex[TEX_W_HALFWORDS * TEX_H] __attribute__((aligned(4)));
static uint16_t s_clut[16] __attribute__((aligned(4)));

void text_init(void) {
  for (int c = 0; c < DEMO_FONT_GLYPHS; c++) {
    int cx = (c % 16) * CELL, cy = (c / 16) * CELL;
    for (int row = 0; row < 7; row++)
      for (int bit = 0; bit < 5; bit++) {
        if (!(demo_font[c][row] & (0x10 >> bit))) continue;
        /* Column 0 of the cell stays empty; both drawing routines shift left by one scaled texel
           to make up for it. */
        int x = cx + 1 + bit, y = cy + row;
        /* Four texels share a halfword, the leftmost in the low bits. 'A' is glyph 33, cell (8,
           16): its top-left dot has x = 9, so it sets bit 4 of halfword 16 * 32 + 2. */
        s_tex[y * TEX_W_HALFWORDS + x / 4] |= (uint16_t)(1u << ((x % 4) * 4));
      }
  }
  s_clut[0] = 0x0000; /* transparent */
  s_clut[1] = 0x7FFF;
  gfx_load_image(448, 0, TEX_W_HALFWORDS, TEX_H, s_tex);
  gfx_load_image(448, 64, 16, 1, s_clut);
}

static int glyph_index(char ch) {
  if (ch >= 'a' && ch <= 'z') ch = (char)(ch - 'a' + 'A');
  if (ch < 32 || ch > 95) return -1;
  return ch - 32;
}

int text_width(const char *s) {
  int n = 0;
  while (s[n]) n++;
  /* The gap after the last character is not counted: nine characters give 53. Empty text gives 0,
     not -1. */
  return n ? n * ADVANCE - 1 : 0;
}

static void glyphs(int x, int y, const char *s, uint32_t rgb, int z) {
  for (; *s; s++, x += ADVANCE) {
    int g = glyph_index(*s);
    /* Skipping the sprite still advances x, so unknown characters leave a blank. */
    if (g <= 0) continue; /* space or none */
    gfx_sprite(x - 1, y, CELL, CELL, (g % 16) * CELL, (g / 16) * CELL, CLUT_FONT, rgb, z);
  }
}

int text_draw(int x, int y, const char *s, uint32_t rgb, int z) {
  glyphs(x, y, s, rgb, z);
  glyphs(x + 1, y + 1, s, 0x101010, z); /* the shadow, drawn first */
  gfx_tpage(TPAGE_FONT, z);             /* and the font's page before both */
  return text_width(s);
}

/* Each quad carries its texture page, so no gfx_tpage call is needed here. For non-empty text the
   result equals text_width(s) * scale. */
int text_draw_big(int x, int y, const char *s, int scale, uint32_t rgb, int z) {
  int start = x;
  for (; *s; s++, x += ADVANCE * scale) {
    int g = glyph_index(*s);
    if (g <= 0) continue;
    uint8_t u = (uint8_t)((g % 16) * CELL), v = (uint8_t)((g / 16) * CELL);
    int x0 = x - scale, y0 = y, x1 = x0 + CELL * scale, y1 = y0 + CELL * scale;
    const uint8_t uv[8] = {u, v, (uint8_t)(u + CELL), v, u, (uint8_t)(v + CELL), (uint8_t)(u + CELL),
                           (uint8_t)(v + CELL)};
    const int16_t main_xy[8] = {(int16_t)x0, (int16_t)y0, (int16_t)x1, (int16_t)y0,
                                (int16_t)x0, (int16_t)y1, (int16_t)x1, (int16_t)y1};
    const int16_t shadow_xy[8] = {(int16_t)(x0 + scale), (int16_t)(y0 + scale), (int16_t)(x1 + scale),
                                  (int16_t)(y0 + scale), (int16_t)(x0 + scale), (int16_t)(y1 + scale),
                                  (int16_t)(x1 + scale), (int16_t)(y1 + scale)};
    gfx_quad_ft(main_xy, uv, rgb, TPAGE_FONT, CLUT_FONT, z);
    gfx_quad_ft(shadow_xy, uv, 0x181008, TPAGE_FONT, CLUT_FONT, z);
  }
  return x - start - scale;
}

/* Pads with zeros to at least digits but never cuts a longer number: 42 with digits 4 gives
   "0042". buf needs up to 12 bytes with the terminator. */
char *text_number(char *buf, uint32_t v, int digits) {
  char tmp[12];
  int n = 0;
  /* Testing after the first pass makes zero yield one digit. Digits come out lowest first, hence
     the reversal below. */
  do {
    tmp[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v && n < 11);
  while (n < digits && n < 11) tmp[n++] = '0';
  for (int i = 0; i < n; i++) buf[i] = tmp[n - 1 - i];
  buf[n] = 0;
  return buf;
}
