/* textures/hd_texture_query.h — one textured draw as both pack layouts match
 * and dump it. Filled by the texture session from the GPU's texpage, CLUT,
 * texel box and texture window; the packs read it and never keep it. */
#ifndef QV_TEXTURES_HD_TEXTURE_QUERY_H
#define QV_TEXTURES_HD_TEXTURE_QUERY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* VRAM is 1024 x 512 16-bit words; every pack wants the whole image. */
#define HD_TEXTURE_VRAM_WIDTH 1024u
#define HD_TEXTURE_VRAM_HEIGHT 512u
#define HD_TEXTURE_VRAM_WORDS 524288u

typedef struct HdTextureDrawQuery {
  uint16_t page_x; /* texture page x in VRAM words: (texpage bits 0-3) x 64 */
  uint16_t page_y; /* 256 when texpage bit 4 is set, else 0 */
  uint8_t depth;   /* 0 4-bit, 1 8-bit, 2 15-bit texels */
  uint8_t u_min, u_max, v_min, v_max; /* texels the draw reads, after the texture window */
  uint16_t clut_x, clut_y;            /* palette position in VRAM words */
  const uint16_t *vram;
  uint64_t vram_words;
} HdTextureDrawQuery;

#ifdef __cplusplus
}
#endif
#endif
