/* gpu/color_lut.h — the screen colour table: each 15-bit colour mapped to
 * an 8-bit RGB triple as a television of the chosen kind (CRT, composite,
 * Trinitron-style) would show it, in sRGB or Display P3. */
#ifndef QV_GPU_COLOR_LUT_H
#define QV_GPU_COLOR_LUT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { SCREEN_KIND_RAW = 0, SCREEN_KIND_CRT = 1, SCREEN_KIND_COMPOSITE = 2, SCREEN_KIND_TRINITRON = 3 };

typedef struct ColorLutOptions {
  int screen_kind;  /* 0 raw, 1 crt, 2 composite, 3 trinitron */
  double strength;  /* negative: the kind's default */
  int target_gamut; /* 1 Display P3, anything else sRGB */
} ColorLutOptions;

/* 32,768 triples (colour c at offset 3*c) and the pass-through flag at
 * byte 98,304. */
#define COLOR_LUT_BYTES 98305
typedef struct ColorLut ColorLut;

/* "raw", "crt", "composite", "trinitron" (exact case); false otherwise, and
 * nothing is stored. */
bool screen_kind_from_name(const char *name, int *kind);
/* Null options select the pass-through table. Null when out of memory. */
ColorLut *color_lut_create(const ColorLutOptions *options);
void color_lut_destroy(ColorLut *lut);
int color_lut_is_passthrough(const ColorLut *lut);
void color_lut_map555(const ColorLut *lut, uint16_t colour, uint8_t *r, uint8_t *g, uint8_t *b);

#ifdef __cplusplus
}
#endif
#endif
