/* gpu/gpu_services.h — what the GPU asks of the layers above it, as one hook
 * table those layers register: the OpenGL and Vulkan renderers and frame
 * generation (render/), the HD-texture service and the mod texture banks
 * (textures/), and text translation (plugins/). The frontend registers the
 * program's table while the program starts (register_services in
 * frontend/services/host_services.cpp, a static initialiser); tests register
 * stand-ins.
 *
 * Until an entry is registered it answers as the service does when it is
 * absent: no OpenGL or Vulkan table, no HD textures, no texture bank (bank 0
 * is always selectable), no precise texture coordinates, nothing translated. */
#ifndef QV_GPU_GPU_SERVICES_H
#define QV_GPU_GPU_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct GpuRenderBackend;

/* One vertex of a projected triangle: x and y already multiplied by w,
 * colours 0..1. */
typedef struct GpuProjectedVertex {
  double x, y, w, u, v, r, g, b;
} GpuProjectedVertex;

typedef struct GpuServices {
  /* Renderers: their backend tables, null while unavailable. */
  const struct GpuRenderBackend *(*gl_backend)(void);
  const struct GpuRenderBackend *(*vk_backend)(void);
  /* OpenGL-only features. */
  int (*gl_pgxp_render_wanted)(void);
  void (*gl_note_wide_triangle_recovery)(int flag);
  int (*gl_texture_banks_supported)(void);
  int (*gl_select_texture_bank)(uint32_t bank); /* bank 0 deselects (1) */
  int (*gl_frame_generation)(void);
  void (*gl_fg_source)(const uint32_t keys[3], const int32_t view[9], const int32_t h[3],
                       const int32_t xs[3], const int32_t ys[3]);
  /* HD textures. */
  int (*hd_active)(void);
  int (*hd_dump_enabled)(void);
  void (*hd_set_vram)(const uint16_t *vram);
  void (*hd_invalidate)(int x, int y, int w, int h);
  void (*hd_begin_upload)(int x, int y, int w, int h);
  void (*hd_track_upload)(int x, int y, int w, int h);
  void (*hd_begin_copy)(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
  void (*hd_end_copy)(void);
  void (*hd_observe_draw)(uint32_t texpage, int clut_x, int clut_y, const int uv[4],
                          uint32_t texture_window, int semi);
  /* Mod texture banks. */
  uint16_t (*packet_bank)(uint32_t addr, const uint32_t *words, uint32_t word_count);
  int (*packet_precision)(uint32_t addr, float weights[3], float coords[6]);
  /* Text translation: a CPU-to-VRAM upload finished. */
  void (*text_vram_upload)(int x, int y, int width, int height);
  /* OpenGL projective drawing of textured triangles (blend: the
   * semi-transparency mode or -1). */
  int (*gl_projective_supported)(void);
  void (*gl_draw_projected_triangle)(const GpuProjectedVertex tri[3], int texpage, int clut_x, int clut_y,
                                     int raw, int blend, int correction);
  /* A texture bank whose palettes are read from live VRAM (2D background
   * sprites); bank 0 deselects (1). */
  int (*gl_select_texture_bank_live_clut)(uint32_t bank);
} GpuServices;

/* Takes the non-null entries of services; the others keep what they have. */
void gpu_services_register(const GpuServices *services);
/* Every entry back to its neutral answer. */
void gpu_services_reset(void);

/* The registered table; every entry is callable. */
extern GpuServices g_gpu_services;

#ifdef __cplusplus
}
#endif
#endif
