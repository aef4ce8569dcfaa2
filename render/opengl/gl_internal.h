/* render/opengl/gl_internal.h — the OpenGL renderer's shared state, as its
 * modules see it (start-up and shutdown, the backend table, presentation);
 * the steps start-up and shutdown take are each declared by their module
 * (gl_parts.h for the renderer-wide ones).
 *
 * Members carry the renderer's own names for these values without their
 * file-scope "s_" prefix (gl_renderer.hr_tex is the internal-resolution surface
 * s_hr_tex). Main thread only while no render thread runs. */
#ifndef QV_RENDER_OPENGL_GL_INTERNAL_H
#define QV_RENDER_OPENGL_GL_INTERNAL_H

#include <stdint.h>

#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/gl_api.h"

struct SDL_Window;

/* Every GL object of the immediate pipeline; all 0 without a context. */
struct GlObjects {
  GLuint present_tex, interp_tex[3], present_vao;
  GLuint up_tex;      /* 1024 x 512 RGBA8: CPU VRAM as 8-bit colour, mask in alpha */
  GLuint raw_tex;     /* 1024 x 512 R16UI: raw VRAM words */
  GLuint hr_tex;      /* (1024 S) x (512 S) RGBA8: the internal-resolution surface */
  GLuint hr_rb;       /* its DEPTH24_STENCIL8: mask-bit stencil and precision depth */
  GLuint hr_fbo;
  GLuint scratch_tex, scratch_fbo;
  int scratch_w, scratch_h;
  GLuint raw_fbo;
  GLuint raw_pbo;     /* pixel-unpack buffer of the pack's CPU upload (PSX_GL_PBO_UPLOAD), made on first use */
  GLuint hiw_scratch_tex, hiw_scratch_fbo; /* only with the high-resolution window */
  int hiw_scratch_w, hiw_scratch_h;
  GLuint geo_vao, geo_vbo, tex_vao, tex_vbo, blit_vao, blit_vbo, empty_vao;
  GLuint present_prog, interp_prog, geo_prog, tex_prog, blit_prog, blit_hi_prog, pack_prog,
      stencil_prog;
};

/* Uniform locations, looked up once after linking; -1: absent, updates
 * skipped. */
struct GlPresentLocs {
  GLint tex, uv_rect, tex_size, sharp_scale, sharp, gamma, chroma, scanline, scanline_strength,
      scanline_lines, scanline_scale;
};
struct GlInterpLocs {
  GLint scanline, scanline_strength, scanline_lines, scanline_scale, prev, curr, alpha, uv_rect,
      blend_mode, gamma;
};
/* Both primitive programs: placement and the bloom source pass. */
struct GlPrimLocs {
  GLint xoff, xhalf, xscale, xcenter, shift, zbias, bcls;
};
struct GlLocations {
  GlPresentLocs present;
  GlInterpLocs interp;
  GlPrimLocs geo, tex;
  GLint geo_badd;
  GLint tex_vram, tex_palette, tex_semipass, tex_semimode, tex_maskset, tex_hd_texture;
  GLint blit_src, blit_pass, blit_maskset, blit_src_div, blit_src_off;
  GLint bh_src, bh_pass, bh_maskset, bh_src_div, bh_src_off, bh_shift, bh_xoff, bh_xhalf;
  GLint pack_hr, pack_scale;
  GLint stencil_src, stencil_off;
};

struct GlRenderer {
  SDL_Window *win;
  void *ctx;          /* SDL_GLContext; null before start-up, after a failure and after shutdown */
  int vendor_nvidia;  /* GL_VENDOR names NVIDIA */
  int raster_ok;      /* the pipeline is ready */
  int swap_interval;  /* requested swap interval (negative: adaptive) */
  int presented_w, presented_h;
  /* scale */
  int req_scale;          /* 1..32, from the backend's set_scale */
  int gl_max_dim;         /* largest surface edge; 0 unknown */
  uint64_t vram_budget;   /* bytes; 0 unlimited */
  int scale_clamp_reason; /* kGlClamp* bits */
  int hr_scale;           /* scale of the full-VRAM surface */
  int out_scale;          /* displayed scale, answered by the scale query */
  int hr_alloc;           /* scale the surface was allocated at; 0 none */
  int dyn_alloc_scale;    /* scale the dynamic-resolution resources were made at, the ceiling of its
                           * steps; 0 while they are not built (dyn/gl_dyn.cpp) */
  int scale_alloc_retries;
  int hiw;                /* high-resolution window: VRAM at 1x, display at out_scale */
  float shift_hr, shift_hi; /* sub-pixel vertex shifts in native pixels */
  uint8_t *conv;          /* 2 MiB conversion buffer of VRAM uploads */
  RenderPassJournal pass_cpu_journal; /* CPU VRAM saved before writes inside a render pass */
  GlObjects obj;
  GlLocations loc;
};
extern GlRenderer gl_renderer;

/* Drawing state the immediate backend records for the primitives that
 * follow (positions in native pixels). */
struct GlDrawState {
  uint16_t *vram;
  int tex_filter;          /* 0 nearest, 1 bilinear, 2 stable, 3 edge-directed */
  int semi_en, semi_mode;  /* mode 0..3 */
  int mod_r, mod_g, mod_b, mod_raw;
  int tw_mask_x, tw_mask_y, tw_off_x, tw_off_y; /* GP0(E2h) fields, 8-pixel units */
  int dither_bit;
  int pc_valid;
  float pc_x[3], pc_y[3];  /* precise positions of the next triangle */
  int pq_valid;
  float pq[3];             /* perspective weights q */
  int pz_valid;
  float pz[3];             /* GTE screen depths SZ */
  int puv_valid;
  float pu[3], pv[3];      /* projected texture coordinates (projected triangles) */
};
extern GlDrawState gl_draw;

/* Inclusive native-VRAM rectangle accumulator; the corners mean nothing
 * while valid is 0. */
struct GlDirtyRect {
  int32_t x1, y1, x2, y2;
  int32_t valid;
};

inline void dirty_add(GlDirtyRect &r, int x1, int y1, int x2, int y2) {
  if (!r.valid) {
    r = GlDirtyRect{x1, y1, x2, y2, 1};
    return;
  }
  if (x1 < r.x1) r.x1 = x1;
  if (y1 < r.y1) r.y1 = y1;
  if (x2 > r.x2) r.x2 = x2;
  if (y2 > r.y2) r.y2 = y2;
}
inline void dirty_empty(GlDirtyRect &r) { r.valid = 0; }

/* Clips the rectangle (x, y, w, h) to [0, bound_w) x [0, bound_h); w or h
 * ends at or below 0 when nothing is left. */
static inline void gl_clip_rect(int bound_w, int bound_h, int *x, int *y, int *w, int *h) {
  if (*x < 0) {
    *w += *x;
    *x = 0;
  }
  if (*y < 0) {
    *h += *y;
    *y = 0;
  }
  if (*w > bound_w - *x) *w = bound_w - *x;
  if (*h > bound_h - *y) *h = bound_h - *y;
}

#endif
