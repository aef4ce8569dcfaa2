/* render/opengl/draw_state/gl_vertex.h — the vertices of the two primitive programs
 * and how their fourth colour float packs depth, mask and flags.
 *
 * Positions are native VRAM pixels (fractional for precise vertices);
 * colours are 0..1. sz is the GTE screen depth SZ of a precise 3D vertex
 * (0 for 2D vertices); cp asks for perspective-correct colour. */
#ifndef QV_RENDER_OPENGL_DRAW_STATE_GL_VERTEX_H
#define QV_RENDER_OPENGL_DRAW_STATE_GL_VERTEX_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Untextured vertex (s_geo_vao): location 0 a_pos (2 floats), location 1
 * a_col (red, green, blue, packed code). */
typedef struct GpuGeoVertex {
  float x, y;
  float r, g, b, a;
} GpuGeoVertex;

/* Textured vertex (s_tex_vao): 27 floats in 14 attributes. */
typedef struct GpuTexVertex {
  float x, y;                     /* 0  a_pos */
  float u, v;                     /* 1  a_uv: texels, before the 8-bit wrap */
  float r, g, b, depth_code;      /* 2  a_col: modulation colour, depth code */
  float tpage_x, tpage_y;         /* 3  a_tpage: page origin in VRAM pixels */
  float clut_x, clut_y;           /* 4  a_clut: CLUT origin in VRAM pixels */
  float texel_depth;              /* 5  a_depth: 0 4-bit, 1 8-bit, 2 15-bit */
  float raw;                      /* 6  a_raw: 1 no colour modulation */
  float umin, vmin, umax, vmax;   /* 7  a_limits: inclusive sampling bounds */
  float semi;                     /* 8  a_semi: 0 opaque, 1..4 blend mode + 1; +8 dither-eligible */
  float q;                        /* 9  a_q: perspective weight, 0 affine */
  float twin;                     /* 10 a_twin: GP0(E2h) bits 0-19 */
  float hd_x, hd_y, hd_w, hd_h;   /* 11 a_hd_source: page-space origin and native extent */
  float hd_mode;                  /* 12 a_hd_mode: 0 none */
  float filter;                   /* 13 a_filter: bits 0-3 sampling mode, bit 4 texture LOD */
} GpuTexVertex;

#ifdef __cplusplus
static_assert(sizeof(GpuGeoVertex) == 24, "untextured vertex is 24 bytes");
static_assert(offsetof(GpuGeoVertex, r) == 8, "a_col at byte 8");
static_assert(sizeof(GpuTexVertex) == 108, "textured vertex is 27 floats");
static_assert(offsetof(GpuTexVertex, u) == 8 && offsetof(GpuTexVertex, r) == 16 &&
                  offsetof(GpuTexVertex, tpage_x) == 32 && offsetof(GpuTexVertex, clut_x) == 40 &&
                  offsetof(GpuTexVertex, texel_depth) == 48 && offsetof(GpuTexVertex, raw) == 52 &&
                  offsetof(GpuTexVertex, umin) == 56 && offsetof(GpuTexVertex, semi) == 72 &&
                  offsetof(GpuTexVertex, q) == 76 && offsetof(GpuTexVertex, twin) == 80 &&
                  offsetof(GpuTexVertex, hd_x) == 84 && offsetof(GpuTexVertex, hd_mode) == 100 &&
                  offsetof(GpuTexVertex, filter) == 104,
              "textured vertex attribute offsets");
#endif

/* Untextured code (a >= 0): mask + 2 x (dither + sz + 65536 x cp), with
 * dither 131072 for a dither-eligible primitive. Every term is an integer
 * below 2^20, so the float holds it exactly. */
static inline float gl_geo_code(int mask, int dither, unsigned sz, int cp) {
  return (float)((mask ? 1u : 0u) + 2u * ((dither ? 131072u : 0u) + (sz & 0xFFFFu) + (cp ? 65536u : 0u)));
}

/* Far-depth codes carry the flags in the three low mantissa bits of a float
 * whose value, with those bits cleared, is sz + 2 (so it never falls into
 * the 0..1.5 range of the other codes). They are for depths above 65,535,
 * which precision geometry leaves unclamped: sz is taken whole, never cut
 * to 16 bits, or a far vertex would wrap to the front. */
static inline float gl_far_code_bits(unsigned flags, float sz) {
  const float f = sz + 2.0f;
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  bits = (bits & ~7u) | (flags & 7u);
  float out;
  memcpy(&out, &bits, sizeof out);
  return out;
}
/* Untextured far-depth code (a < -1.5): mask bit 0, cp bit 1, dither bit 2. */
static inline float gl_geo_far_code(int mask, int cp, int dither, float sz) {
  return -gl_far_code_bits((mask ? 1u : 0u) | (cp ? 2u : 0u) | (dither ? 4u : 0u), sz);
}
/* Untextured depth-clear vertex: at the far plane, mask 0, sz 0. */
#define GL_GEO_DEPTH_CLEAR_CODE (-1.0f)

/* Textured depth codes: 1.0 for an ordinary vertex, -(sz + 65536 x cp) for a
 * precise 3D vertex, a far code (above 1.5) with cp in bit 1. */
#define GL_TEX_PLAIN_DEPTH_CODE 1.0f
static inline float gl_tex_depth_code(unsigned sz, int cp) {
  return -(float)((sz & 0xFFFFu) + (cp ? 65536u : 0u));
}
static inline float gl_tex_far_code(int cp, float sz) { return gl_far_code_bits(cp ? 2u : 0u, sz); }

/* Attribute layouts of the two vertices for the vertex array and array
 * buffer currently bound (context current). */
void gl_geo_vertex_layout(void);
void gl_tex_vertex_layout(void);

#endif
