/* render/opengl/prims/gl_prim.h — what the untextured and textured primitive
 * builders share: which copy of VRAM draws a primitive, the bookkeeping of
 * the area it covers, and the scene counters (context owner only).
 *
 * prims/ holds the primitive builders, the per-triangle precision-depth
 * decisions, seams and the texture-quality settings (the vertices and the
 * state every draw reads are draw_state/'s). They append to batches/ and mark
 * the drawn area in coherence/; nothing else of the drawing core includes
 * them, and they never include presentation or frame generation. */
#ifndef QV_RENDER_OPENGL_PRIMS_GL_PRIM_H
#define QV_RENDER_OPENGL_PRIMS_GL_PRIM_H

#include <stdint.h>

/* Which copies a primitive is drawn on: the software rasteriser on the CPU
 * copy (sw), the surfaces (gl). Runs the 24-bit display policy first. */
struct GlRoute {
  bool sw, gl;
};
GlRoute prim_route(void);

/* A primitive covers the inclusive box (not yet clipped): newer than the
 * raw words (and the CPU copy under GPU authority), a draw event. */
void prim_note_box(int x1, int y1, int x2, int y2);

/* The semi-transparency mode of the next primitive, -1 opaque. */
int prim_semi(void);

/* Flags for the duration of a primitive's GL part (native-wide drawing
 * reads them). */
extern int s_prim_shaded, s_prim_rect;
/* Primitives built since start-up: all, and the textured ones. */
extern uint64_t s_scene_prims, s_scene_prims_tex;

/* Forgets the precise positions, perspective weights, projected texture
 * coordinates and depths of the triangle just drawn. */
void prim_clear_precise(void);

/* One fan piece of a projected triangle: integer vertices and texture
 * coordinates, vertex colours 0..1; the precise state (positions,
 * projected uv, perspective weights) is already in gl_draw. Drawn on the
 * surfaces only, with the whole input triangle's sampling bounds. */
struct GlProjectedPiece {
  int x[3], y[3], u[3], v[3];
  float r[3], g[3], b[3];
};
void prim_projected_piece(const GlProjectedPiece &piece, uint16_t texpage, uint16_t clut_x, uint16_t clut_y, int raw,
                          int semi, const int bounds[4]);

/* The immediate backend's drawing slots (gl_prim_flat.cpp, gl_prim_tex.cpp). */
void glb_fill_rect(int x, int y, int w, int h, uint16_t colour);
void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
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

#endif
