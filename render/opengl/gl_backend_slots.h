/* render/opengl/gl_backend_slots.h — the drawing and VRAM operations of
 * GL_BACKEND, each defined by the module that draws it. */
#ifndef QV_RENDER_OPENGL_GL_BACKEND_SLOTS_H
#define QV_RENDER_OPENGL_GL_BACKEND_SLOTS_H

#include <stdint.h>

#include "gpu/gpu_backend.h"

/* Declares the table GL_BACKEND and the functions that carry out its drawing, VRAM transfers,
   display output and native-wide surfaces. Only the table has C linkage. The glb_ functions keep
   C++ linkage, so a definition whose parameter types differ from these becomes a separate
   overload, and the mismatch appears at link time instead of as a wrong call. A signature
   therefore has to change here and in its defining module together. */
extern "C" const GpuRenderBackend GL_BACKEND;

void glb_set_mask_bits(int set_bit, int check_bit);
void glb_fill_rect(int x, int y, int w, int h, uint16_t colour);
void glb_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
/* Colours are 16 bits per vertex here but 32 bits in glb_draw_shaded_textured_triangle. C++
   converts between the two silently, so passing the wrong format still compiles. */
void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2);
void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                       int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                       uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int raw);
void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage);
void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage);
void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
/* The pitch is in bytes although out points to 32-bit pixels: a row of 320 pixels takes at least
   1280, and stepping out itself by a row means dividing the pitch by four. */
int glb_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
int glb_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h);
void glb_vram_write(int x, int y, uint16_t pixel);
uint16_t glb_vram_read(int x, int y);
void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src);
void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst);
void glb_set_draw_area(int x1, int y1, int x2, int y2);
void glb_set_draw_offset(int x, int y);
/* Native-wide surfaces (gl_wide.cpp, gl_wide_ops.cpp). */
void glb_wide_configure(int width, int offset);
void glb_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void glb_wide_set_target(int base);
void glb_wide_disable_target(void);
void glb_wide_clear(int base, int y, int h, uint16_t colour);
void glb_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides);
int glb_render_wide_display(uint32_t *out, int pitch_bytes, int base, int y, int h);
/* The limit counts pixels, unlike the byte pitch of the display calls: a 4096-byte buffer is
   passed as 1024. */
int glb_wide_dump_full(uint32_t *out, int max_pixels, int *out_w, int *out_h, int base);
void glb_wide_feedback_rect(int src_base, int src_x, int src_y, int dst_x, int dst_y, int w, int h, int mod_r,
                            int mod_g, int mod_b, int raw, int blend);

#endif
