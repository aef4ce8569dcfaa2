/* gpu/gpu_backend.h — the renderer backend table and the gr_ dispatcher.
 *
 * Every renderer (software, OpenGL immediate and recording, Vulkan) is one
 * constant GpuRenderBackend table: a name and 44 operations in the fixed
 * order below. The GPU core never calls a renderer directly; it calls the
 * gr_ functions, which forward to the active table and add the notes to the
 * HD-texture service that every renderer needs.
 *
 * Each renderer defines its own table: SW_BACKEND (gpu/sw/sw_backend.cpp),
 * GL_BACKEND (render/opengl/gl_backend.cpp), GL_RT_BACKEND
 * (render/opengl/rt_backend/gl_rt_record.cpp) and VK_BACKEND
 * (render/vulkan/vk_backend.cpp). The GPU reaches the OpenGL and Vulkan ones
 * through the gl_backend and vk_backend entries of its services table
 * (gpu_services.h); gr_set_backend picks one when the boot starts a renderer
 * (frontend/boot/boot_video.cpp), and until then, or when the one asked for is absent, the
 * software table serves.
 *
 * Coordinates are VRAM pixels (drawing coordinates arrive with the drawing
 * offset applied). A 15-bit colour is a VRAM pixel value; a 24-bit colour is
 * 0xBBGGRR as the GP0 command carries it. texpage is the 9-bit texture page
 * value (x base in 64-pixel units bits 0-3, y base 256 bit 4, blend mode bits
 * 5-6, colour depth bits 7-8); clut_x is in pixels (a multiple of 16).
 *
 * Slots marked optional may be null; the dispatcher tests them. Compiles as
 * C11 and as C++. */
#ifndef QV_GPU_BACKEND_H
#define QV_GPU_BACKEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The renderer choice; an unavailable one falls back to software. */
typedef enum GpuBackendKind {
  GPU_BACKEND_SOFTWARE = 0,
  GPU_BACKEND_OPENGL = 1,
  GPU_BACKEND_VULKAN = 2
} GpuBackendKind;

typedef struct GpuRenderBackend {
  const char *name;
  /*  1 */ void (*init)(uint16_t *vram);
  /*  2 */ void (*set_scale)(int factor);
  /*  3 */ int (*scale)(void);
  /*  4 */ void (*set_texture_filter)(int mode);
  /*  5 */ int (*texture_filter)(void);
  /*  6 */ void (*set_semi_transparency)(int enabled, int mode);
  /*  7 */ void (*set_mask_bits)(int set_bit, int check_bit);
  /*  8 */ void (*set_texture_window)(uint32_t window);
  /*  9 */ void (*set_color_modulation)(int r, int g, int b, int raw);
  /* 10 optional */ void (*set_precise_triangle)(int valid, int x0, int y0, int x1, int y1, int x2,
                                                 int y2);
  /* 11 optional */ void (*set_perspective_triangle)(int valid, float q0, float q1, float q2);
  /* 12 optional */ void (*set_dither)(int on);
  /* 13 */ void (*fill_rect)(int x, int y, int w, int h, uint16_t colour);
  /* 14 */ void (*copy_rect)(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
  /* 15 */ void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2,
                                      uint16_t colour);
  /* 16 */ void (*draw_gouraud_triangle)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1,
                                         int x2, int y2, uint16_t c2);
  /* 17 */ void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1,
                                          int v1, int x2, int y2, int u2, int v2, uint16_t clut_x,
                                          uint16_t clut_y, uint16_t texpage);
  /* 18 */ void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, uint32_t c0,
                                                 int x1, int y1, int u1, int v1, uint32_t c1,
                                                 int x2, int y2, int u2, int v2, uint32_t c2,
                                                 uint16_t clut_x, uint16_t clut_y,
                                                 uint16_t texpage, int raw);
  /* 19 */ void (*draw_flat_rect)(int x, int y, int w, int h, uint16_t colour);
  /* 20 */ void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                                      uint16_t clut_y, uint16_t texpage);
  /* 21 */ void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1,
                                             int v1, uint16_t clut_x, uint16_t clut_y,
                                             uint16_t texpage);
  /* 22 */ void (*draw_line)(int x0, int y0, int x1, int y1, uint16_t colour);
  /* 23 */ void (*draw_shaded_line)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
  /* 24 */ int (*render_display)(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
  /* 25 */ int (*render_display_hires)(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
  /* 26 */ void (*vram_write)(int x, int y, uint16_t pixel);
  /* 27 */ uint16_t (*vram_read)(int x, int y);
  /* 28 */ void (*vram_transfer_in)(int x, int y, int w, int h, const uint16_t *src);
  /* 29 */ void (*vram_transfer_out)(int x, int y, int w, int h, uint16_t *dst);
  /* 30 */ void (*set_draw_area)(int x1, int y1, int x2, int y2);
  /* 31 */ void (*get_draw_area)(int *x1, int *y1, int *x2, int *y2);
  /* 32 */ void (*set_draw_offset)(int x, int y);
  /* 33 optional */ void (*wide_configure)(int wide_width, int margin);
  /* 34 optional */ void (*wide_set_view)(int enabled, int shift, int pad_left, int pad_right);
  /* 35 optional */ void (*wide_set_target)(int base);
  /* 36 optional */ void (*wide_disable_target)(void);
  /* 37 optional */ void (*wide_clear)(int base, int y, int h, uint16_t colour);
  /* 38 optional */ void (*wide_clear_margins)(int base, int y, int h, uint16_t colour, int sides);
  /* 39 optional */ int (*render_wide_display)(uint32_t *out, int pitch_bytes, int base, int y,
                                               int h);
  /* 40 optional */ int (*wide_dump_full)(uint32_t *out, int capacity, int *width, int *height,
                                          int base);
  /* 41 optional */ void (*set_depth_triangle)(int valid, float z0, float z1, float z2);
  /* 42 optional */ void (*hd_texture_note)(int kind, int a, int b, int c, int d, int e, int f);
  /* 43 optional */ void (*vram_upload_open)(int open);
  /* 44 optional */ void (*wide_feedback_rect)(int src_base, int src_x, int src_y, int dst_x,
                                              int dst_y, int w, int h, int r, int g, int b,
                                              int raw, int semi_mode);
} GpuRenderBackend;

/* A renderer's services to the host program, beside its 44 drawing
 * operations: its context, presentation, and the settings the GPU's commands
 * do not carry. The frontend reaches a renderer's context and picture only
 * through this table, chosen by GpuBackendKind. Slots marked optional may be
 * null (the Vulkan renderer has none of them). The frontend fills one per
 * renderer from the renderer's own functions (kOpenGl and kVulkan in
 * frontend/renderer_host/renderer_host.cpp, constant from start-up). */
struct SDL_Window;

/* The picture settings a player changes while the game runs, as the
 * renderers take them. The frontend hands one record to every renderer's
 * table whenever one of them changes (the boot, the launcher hand-off, the
 * live video changes and the scanline switches) and each renderer keeps it,
 * whether or not it is the active one: its presents scale with the
 * smoothing it holds, and the OpenGL renderer's finishing shows its FMV
 * filter and scanlines. */
typedef struct GpuLiveVideo {
  int smooth;              /* the anti-aliasing factor; not 0: the picture is scaled linearly */
  int fmv_filter;          /* 0 nearest, 1 bilinear, 2 sharp, 3 bicubic; others keep the renderer's */
  int scanlines;           /* 0 or 1 */
  float scanline_strength; /* 0..1 (clamped); not a number keeps the renderer's */
  int frame_generation;    /* 0 off, 1 on; -1 as it is (the host frame starts it with the render thread) */
} GpuLiveVideo;

typedef struct GpuHostRenderer {
  const char *name;
  /* Context. */
  int (*init_context)(struct SDL_Window *window); /* non-zero when it came up */
  void (*shutdown)(void);
  /* Presentation. */
  void (*set_swap_interval)(int interval); /* 1 vsync, -1 adaptive, 0 off, 2 variable */
  void (*set_display_aspect)(int num, int den);
  void (*present_blank)(void);
  /* The live settings, kept for the presents below and the finishing. */
  void (*set_live_video)(const GpuLiveVideo *video);
  /* VRAM and native-wide pictures are scaled with the smoothing held; a CPU
   * picture too on OpenGL (with its FMV filter), unfiltered on Vulkan, which
   * gets one only for a 24-bit display. */
  void (*present_cpu)(const uint32_t *pixels, int width, int height, int force_4_3);
  int (*present_vram)(int x, int y, int w, int h, int force_4_3); /* 0 without a context */
  int (*present_wide)(int base, int y, int h); /* 0: no native-wide surface */
  /* Optional: the context and its copies of VRAM. */
  int (*vendor_is_nvidia)(void);
  void (*set_cpu_auth_dual)(int on);
  int (*cpu_auth_dual)(void);
  void (*sync_cpu)(void);
  void (*flush_cpu_uploads)(void);
  int (*note_present_depth24)(int flag);
  /* Optional: picture settings. */
  int (*set_post_aa)(int mode);
  void (*set_bloom)(float strength);
  void (*set_post_shader)(const char *preset);
  int (*set_bezel)(const uint8_t *rgba, int width, int height);
  int (*set_dynamic_resolution)(int on);
  int (*set_wide_fast)(int on);
  int (*fit_wide_aspect)(int display_width, uint32_t *num, int *den);
  /* Optional: drawing settings. */
  void (*set_texture_window_batching)(int on);
  void (*set_texture_lod)(int on, int anisotropy);
  void (*set_accurate_blending)(int on);
  void (*set_dithering)(int mode);
  int (*set_fmv_chroma_smoothing)(int on);
  void (*set_pgxp_depth)(int on);
  void (*set_pgxp_color_perspective)(int on);
  void (*set_pgxp_seam)(int level);
  void (*set_pgxp_depth_threshold)(float threshold);
  /* Optional: frame interpolation, render and present threads, frame generation. */
  void (*set_interpolation)(int enable, double host_hz, double target_hz, double source_hz, int blend);
  void (*set_interpolation_source)(int source);
  void (*set_interpolation_suspended)(int suspended);
  int (*interpolation_owns_cadence)(int unused, int view);
  void (*set_present_thread)(int want, int slots);
  int (*render_thread_start)(int frames_in_flight);
  void (*render_thread_stop)(void);
  int (*render_thread_active)(void);
  void (*render_thread_frame_boundary)(void);
  /* The render thread's main-thread waits summed and its busy time, in ns. */
  void (*render_thread_times)(uint64_t *wait_ns, uint64_t *busy_ns, int *running);
  int (*set_frame_generation)(int on);
  void (*set_frame_generation_method)(int method);
  void (*frame_gen_configure)(double host_hz, double guest_hz);
  void (*frame_gen_counts)(uint64_t *generated, uint64_t *real);
  uint64_t (*frame_gen_wide_count)(void); /* of the generated frames, those presented native-wide */
  /* Optional: the last presented picture again (pause loops, menus); 0 when
   * nothing is held. */
  int (*present_hold_last)(void);
} GpuHostRenderer;

/* The software rasteriser's table ("software"). */
extern const GpuRenderBackend SW_BACKEND;

/* ---- backend choice ---- */
void gr_set_backend(int kind);
int gr_backend(void); /* the active GpuBackendKind */
/* 1 when the active backend draws mod texture-bank packets (OpenGL only). */
int psx_mod_texture_banks_supported(void);
void gr_refresh_backend(void);
void gr_init(uint16_t *vram);

/* ---- plain forwarders ---- */
void gr_set_scale(int factor);
int gr_scale(void);
void gr_set_texture_filter(int mode);
int gr_texture_filter(void);
void gr_set_mask_bits(int set_bit, int check_bit);
void gr_set_color_modulation(int r, int g, int b, int raw);
int gr_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
int gr_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
uint16_t gr_vram_read(int x, int y);
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst);
void gr_set_draw_area(int x1, int y1, int x2, int y2);
void gr_get_draw_area(int *x1, int *y1, int *x2, int *y2);

/* ---- forwarders that also record ---- */
void gr_set_semi_transparency(int enabled, int mode);
void gr_set_texture_window(uint32_t window);
void gr_set_draw_offset(int x, int y);
void gr_set_perspective_triangle(int valid, float q0, float q1, float q2);

/* ---- optional slots (nothing, or 0, when the slot is null) ---- */
void gr_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2);
void gr_set_dither(int on);
void gr_set_depth_triangle(int valid, float z0, float z1, float z2);
void gr_wide_configure(int wide_width, int margin);
void gr_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void gr_wide_set_target(int base);
void gr_wide_disable_target(void);
void gr_wide_clear(int base, int y, int h, uint16_t colour);
void gr_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides);
int gr_render_wide_display(uint32_t *out, int pitch_bytes, int base, int y, int h);
int gr_wide_dump_full(uint32_t *out, int capacity, int *width, int *height, int base);
void gr_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h,
                           int r, int g, int b, int raw, int semi_mode);
void gr_vram_upload_set_open(int open);
int gr_wide_supported(void);

/* ---- drawing and VRAM writes (forward, then note the HD-texture service) ---- */
void gr_fill_rect(int x, int y, int w, int h, uint16_t colour);
void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void gr_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2);
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t texpage);
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                      int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                      uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t texpage, int raw);
void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage);
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
void gr_vram_write(int x, int y, uint16_t pixel);
void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);

/* ---- sampling rule both renderers share ---- */
/* A texel range within one 256-texel page keeps its in-page limits; one that
 * crosses a page boundary may sample the whole page. */
static inline void gpu_texel_limit_to_page(int *lo, int *hi) {
  if ((*lo >> 8) == (*hi >> 8)) {
    *lo &= 255;
    *hi &= 255;
  } else {
    *lo = 0;
    *hi = 255;
  }
}

/* A span of texels from a to b (b exclusive, either way round): the end the
 * span runs toward loses one texel unless the span is a single texel, then
 * the page rule above. */
void gpu_texel_span_limits(int a, int b, int *lo, int *hi);
/* A triangle's texel limits (umin, vmin, umax, vmax) from its integer
 * vertices: a coordinate that follows one screen axis only loses the texel
 * at the side it runs toward, unless the triangle is perspective-textured or
 * degenerate; then the page rule. *du / *dv (may be null) become 1 when that
 * coordinate runs backward, where the renderers raise every vertex's
 * coordinate by one, else 0. gpu_texel_rules.cpp. */
void gpu_texel_triangle_limits(const int xs[3], const int ys[3], const int us[3], const int vs[3], int perspective,
                               int out[4], int *du, int *dv);

/* ---- CPU-to-VRAM uploads ---- */
void gr_vram_upload_begin(int x, int y, int w, int h);
void gr_vram_upload_commit(int x, int y, int w, int h, const uint16_t *pixels);

#ifdef __cplusplus
}
#endif
#endif
