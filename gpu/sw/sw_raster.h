/* gpu/sw/sw_raster.h — the software rasteriser: the software backend's slot
 * functions, and the entry points the OpenGL and Vulkan renderers call to
 * keep their CPU copy of VRAM current.
 *
 * Primitives arrive as the GPU core hands them over: vertices with the
 * drawing offset applied, 15-bit or 24-bit colours, texture page and CLUT.
 * Every primitive is drawn into native VRAM and, when an internal
 * resolution above 1 is set, into the internal-resolution buffer too, and
 * onto the current widescreen surface when there is one.
 * Main thread only (or the one renderer thread that owns the bound VRAM). */
#ifndef QV_GPU_SW_RASTER_H
#define QV_GPU_SW_RASTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A render target of one draw. */
typedef struct SwRasterTarget {
  uint16_t *pixels;
  uint32_t width; /* row stride in pixels */
  int32_t height;
  uint32_t scale;
  int32_t clip_x1, clip_y1, clip_x2, clip_y2; /* inclusive */
} SwRasterTarget;

/* ---- drawing state (slot functions) ---- */
void sw_renderer_init(uint16_t *vram);
void sw_renderer_set_scale(int s);
int sw_renderer_scale(void);
void sw_set_texture_filter(int mode);
int sw_texture_filter(void);
void sw_set_semi_transparency(int enabled, int mode);
void sw_set_mask_bits(int set_bit, int check_bit);
void sw_set_texture_window(uint32_t window);
void sw_set_color_modulation(int r, int g, int b, int raw);
void sw_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2);
void sw_set_perspective_triangle(int valid, float q0, float q1, float q2);
void sw_set_draw_area(int x1, int y1, int x2, int y2);
void sw_get_draw_area(int *x1, int *y1, int *x2, int *y2);
void sw_set_draw_offset(int x, int y);

/* ---- outside the table ---- */
void sw_renderer_rebind_vram(uint16_t *vram);
void sw_set_faithful_authority(int on);
int sw_faithful_authority(void);
uint64_t sw_perspective_triangle_count(void);

/* ---- triangles ---- */
void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2);
void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t texpage);
void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                      int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                      uint32_t c2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t texpage, int raw);

/* ---- rectangles, lines, fills, copies, transfers ---- */
void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage);
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
void sw_fill_rect(int x, int y, int w, int h, uint16_t colour);
void sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void sw_vram_write(int x, int y, uint16_t pixel);
uint16_t sw_vram_read(int x, int y);
void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);
void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst);

/* ---- scan-out ---- */
int sw_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
int sw_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
/* The launcher's texture-filter choice as a filter mode: 0..3, else 0. */
int psx_texture_filter_from_ui(int choice);

/* ---- widescreen surfaces ---- */
/* The backdrop class of the primitive being drawn (non-zero: stretched
 * over the surface), asked only while a surface is current. */
void sw_wide_set_backdrop_query(int (*backdrop_class)(void));
void sw_wide_configure(int width, int margin);
void sw_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void sw_wide_set_target(int base);
void sw_wide_disable_target(void);
void sw_wide_clear(int base, int y, int h, uint16_t colour);
void sw_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides);
int sw_render_wide_display(uint32_t *out, int pitch_bytes, int base, int y, int h);
int sw_wide_dump_full(uint32_t *out, int capacity, int *width, int *height, int base);
void sw_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int r, int g,
                           int b, int raw, int semi_mode);
void sw_wide_emit_tile(int x, int y, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int r, int g,
                       int b, int semi_mode, int display_y);
int sw_wide_width(void);
/* The current surface (null: none). */
const uint16_t *sw_wide_current_surface(void);
/* Backdrop stretch shared with the OpenGL renderer: on, and a percentage
 * (0: stretch to the full surface width). */
extern int g_ws_bd_stretch_on;
extern int g_ws_bd_stretch_pct;

/* ---- texel sampling ---- */
uint16_t texel_fetch(int u, int v, uint16_t texpage, uint16_t clut_x, uint16_t clut_y);
uint16_t texel_fetch_bilinear(float u, float v, uint16_t texpage, uint16_t clut_x,
                              uint16_t clut_y);
/* Texture-coordinate limits of a triangle into the rasteriser's limits
 * (gpu_texel_triangle_limits with the armed perspective weights). */
void sw_tri_uv_limits(const int xs[3], const int ys[3], const int us[3], const int vs[3]);
/* The current limits (umin, vmin, umax, vmax). */
const int *sw_uv_limits(void);

/* ---- guest ordering-table hints (recorded, unused) ---- */
void psx_nd_note_wood_batch_ot(uint32_t guest_addr);
void psx_nd_note_wood_batch_ot_tagged(uint32_t guest_addr, uint32_t tag);
uint32_t psx_nd_wood_batch_ot(void);
void psx_nd_note_sibling_ot_hint(uint32_t guest_addr);
uint32_t psx_nd_sibling_ot_hint(void);

#ifdef __cplusplus
}
#endif
#endif
