/* textures/gpu_hd_image.h — replacement images lent to the OpenGL renderer
 * draw by draw, and the counters it keeps the texture session informed
 * through.
 *
 * The renderer zeroes the record, asks, draws with the image (from its own
 * texture cache when it already holds key and generation), tells the
 * session when a replacement was bound, and returns the record. */
#ifndef QV_TEXTURES_GPU_HD_IMAGE_H
#define QV_TEXTURES_GPU_HD_IMAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct HdTextureImageHolder; /* keeps the pixels alive until release */

typedef struct GpuHdTextureImage {
  const uint8_t *pixels;  /* RGBA8 rows; null when the renderer already holds the image */
  uint32_t width, height;
  uint32_t stride;        /* bytes per row */
  uint64_t key;           /* identity in the renderer's cache */
  uint64_t generation;    /* the session's generation when lent */
  int32_t origin_u, origin_v; /* draw-space texel at the image's left and top edge */
  uint32_t extent_u, extent_v; /* draw-space texels the image spans */
  int32_t image_kind;     /* 1 per palette, 5 indexed, 2 single, 3 semi-transparent part, 4 composed */
  struct HdTextureImageHolder *holder;
} GpuHdTextureImage;

/* 1 with an image lent for the textured draw (uv: u_min, v_min, u_max,
 * v_max; semi 1 for a semi-transparent draw), without waiting; 0 leaves the
 * draw native. */
int gpu_hd_textures_acquire_gl_draw(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, const int uv[4],
                                    uint32_t texture_window, int semi, GpuHdTextureImage *out);
/* The same without asking the renderer's cache: pixels are always lent. */
int gpu_hd_textures_acquire_draw(uint16_t texpage, uint16_t clut_x, uint16_t clut_y, const int uv[4],
                                 uint32_t texture_window, int semi, GpuHdTextureImage *out);
/* Returns the image and zeroes the record; an empty record and null are
 * accepted. */
void gpu_hd_textures_release_image(GpuHdTextureImage *image);
/* One draw used a replacement. */
void gpu_hd_textures_note_applied(void);
/* The renderer's texture cache took an image (0) or evicted one (1). */
void gpu_hd_textures_note_gl_cache(int evicted);

#ifdef __cplusplus
}
#endif
#endif
