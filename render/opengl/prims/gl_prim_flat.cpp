// render/opengl/prims/gl_prim_flat.cpp — untextured primitives and the VRAM
// fill: flat and Gouraud triangles, flat rectangles, flat and Gouraud lines.
//
// Vertices carry native VRAM positions; the vertex stage maps them onto the
// surface at its scale. Colours are 5-bit channels k, sent as k x 8 / 255 so
// the surface holds them exactly in the accurate basis. Lines stay one
// pixel wide on a 1x surface (GL_LINES) and become quads above it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "diag/switches.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/batches/gl_wide_pass.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/coherence/gl_stencil.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/draw_state/gl_texture_quality_values.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/prims/gl_pgxp.h"
#include "render/opengl/prims/gl_prim.h"
#include "render/opengl/prims/gl_prim_log.h"
#include "render/opengl/vram/gl_depth24.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/vram/gl_write_guard.h"
#include "render/opengl/wide/gl_wide.h"

using qv::gl::SwAuthorityScope;

// Each of these two flags is raised by an entry point just before it builds its primitive and
// lowered straight after, so code reached during the build can read it without an extra parameter.
// Gouraud triangles and shaded lines raise the first, textured rectangles the second. An early
// exit between the two writes would leave the flag standing for later primitives.
int s_prim_shaded = 0, s_prim_rect = 0;
uint64_t s_scene_prims = 0, s_scene_prims_tex = 0;

// The tests run from strongest to weakest and the first match decides. Without working surfaces
// only the rasteriser draws, and while depth24_skip_up is set both copies are drawn. Otherwise the
// surfaces draw alone unless dual or HD native authority asks for the CPU copy as well.
GlRoute prim_route(void) {
  if (gl_renderer.raster_ok) depth24_upload_policy();
  if (!gl_renderer.raster_ok || gl_coherence.depth24_skip_up) return {true, gl_renderer.raster_ok != 0};
  if (!gl_coherence.cpu_auth_dual && !gl_coherence.hd_native_authority) return {false, true};
  // Even under dual or HD native authority, what is drawn inside an active pass or while
  // fg_drawing is set stays off the CPU copy.
  if (gl_pass.active || gl_coherence.fg_drawing) return {false, true};
  return {true, true};
}

void prim_note_box(int x1, int y1, int x2, int y2) {
  // The box is cut to the drawing area and to the 1024 x 512 VRAM. With an area of 0 to 319,
  // columns -20 to 400 become 0 to 319. Both ends are inclusive, so x1 == x2 is still one column
  // and only x1 > x2 means empty, in which case nothing is recorded.
  x1 = std::max({x1, gl_coherence.area_x1, 0});
  y1 = std::max({y1, gl_coherence.area_y1, 0});
  x2 = std::min({x2, gl_coherence.area_x2, 1023});
  y2 = std::min({y2, gl_coherence.area_y2, 511});
  if (x1 > x2 || y1 > y2) return;
  gl_note_gpu_write(x1, y1, x2, y2);
  if (gl_renderer.out_scale > 1) dirty_add(gl_coherence.stencil_stale, x1, y1, x2, y2);
  coh_record(kCohDraw, x1, y1, x2, y2);
}

// Callers test only the sign, so semi_mode may keep an old value while semi_en is clear.
int prim_semi(void) { return gl_draw.semi_en ? gl_draw.semi_mode : -1; }

// Only the valid flags fall and the arrays keep their old numbers, so a reader has to test the
// matching flag before it uses pc_x, pz, pq or pu.
void prim_clear_precise(void) {
  gl_draw.pc_valid = 0;
  gl_draw.pq_valid = 0;
  gl_draw.pz_valid = 0;
  gl_draw.puv_valid = 0;
}

namespace {
// The highest level 31 gives 248 / 255, about 0.973, and not 1.0.
float chan(uint16_t c, int shift) { return float(((c >> shift) & 31) * 8) / 255.0f; }

// Red sits in bits 0 to 4, green in 5 to 9 and blue in 10 to 14; bit 15 is ignored. The vertex's a
// field is left alone because it carries the mask, dither and depth code, which the caller has to
// write itself.
void set_colour(GpuGeoVertex &v, uint16_t c) {
  v.r = chan(c, 0);
  v.g = chan(c, 5);
  v.b = chan(c, 10);
}

// Mask bit plus the dither flag; precise depth added by the triangle.
float base_code(int dither) { return gl_geo_code(gl_coherence.mask_set, dither, 0, 0); }

// A depth of zero or less counts as no depth and gets the plain code. Up to 65535 the fraction is
// dropped, so 1234.9 is coded as 1234, and anything larger, such as 70000, goes to the far code as
// a float.
float depth_code(int dither, float sz_f) {
  const int cp = gl_pgxp_color_perspective();
  if (sz_f <= 0.0f) return base_code(dither);
  if (sz_f > 65535.0f) return gl_geo_far_code(gl_coherence.mask_set, cp, dither, sz_f);
  return gl_geo_code(gl_coherence.mask_set, dither, unsigned(sz_f), cp);
}

// Steps shared by every untextured primitive before it joins a batch.
void before_geometry(int x1, int y1, int x2, int y2) {
  // Textured triangles still waiting in their batch came earlier in the draw order, so they must
  // reach the surface before this primitive does. Queued uploads follow for the same reason.
  if (gl_batch.tb_n > 0) {
    batch_site_note(0, kSiteTexBeforeFlat);
    flush_tex_batch_impl();
  }
  if (gl_renderer.raster_ok) gl_flush_uploads_if_queued();
  ++s_scene_prims;
  prim_note_box(x1, y1, x2, y2);
}

void gpu_geometry_tri(const int x[3], const int y[3], const uint16_t c[3], int semi, int shaded) {
  const bool precise = gl_draw.pc_valid != 0;
  // The box is computed from the whole-number vertices, but a precise position can lie a fraction
  // past its vertex, so the right and bottom edges grow by one.
  const int grow = precise ? 1 : 0;
  before_geometry(std::min({x[0], x[1], x[2]}), std::min({y[0], y[1], y[2]}), std::max({x[0], x[1], x[2]}) + grow,
                  std::max({y[0], y[1], y[2]}) + grow);
  // The backdrop gate is judged on the columns that will really be drawn, so the precise positions
  // are picked before it is asked.
  float xs[3];
  for (int i = 0; i < 3; ++i) xs[i] = precise ? gl_draw.pc_x[i] : float(x[i]);
  const int gate = gl_backdrop_gate(0, xs, 3);
  const int depth = pgxp_tri_depth_mode(semi);
  if (depth) depth_before_tri();
  const int depths = gl_draw.pz_valid != 0;
  const int b3d = (s_bcls_on && precise && depths) ? 1 : 0;
  // Gate, depth mode and the other batch state are arguments of the join, so they must all be
  // settled by now. The three returned vertices are then filled in place.
  GpuGeoVertex *v = flat_join_triangle(semi, gl_coherence.mask_set, gate, depth, b3d);
  const int dither = (s_dither_mode && gl_draw.dither_bit && shaded) ? 1 : 0;
  // A copy, so that the seam step works on these values and gl_draw keeps its own.
  float sz[3] = {gl_draw.pz[0], gl_draw.pz[1], gl_draw.pz[2]};
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = precise ? gl_draw.pc_y[i] : float(y[i]);
    set_colour(v[i], c[i]);
  }
  // Seam expansion receives both the vertices and the depths, so it has to come after the
  // positions are written and before the depths are turned into codes below.
  if (depth == kDepthTested && gl_pgxp_seam_level() > 0) seam_expand_geo(v, sz, gl_pgxp_color_perspective());
  for (int i = 0; i < 3; ++i) v[i].a = depths ? depth_code(dither, sz[i]) : base_code(dither);
  pgxp_tri_log('G', depth, semi, depths, v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, depths ? sz : nullptr);
}

// Ends at pixel centres, widened half a pixel across the minor axis and
// half a pixel beyond each end along the major one.
void line_to_quad(const GpuGeoVertex in[2], GpuGeoVertex out[6]) {
  // Take a line from (10,20) to (14,22). The centres are (10.5,20.5) and (14.5,22.5), the x axis
  // is the major one, o is 0.5 and g is 0.25. The extended ends are (10,20.25) and (15,22.75), and
  // half a pixel up and down gives a quad that covers columns 10 to 15.
  const float x0 = in[0].x + 0.5f, y0 = in[0].y + 0.5f, x1 = in[1].x + 0.5f, y1 = in[1].y + 0.5f;
  const float dx = x1 - x0, dy = y1 - y0;
  float o, g, hx, hy;
  if (std::fabs(dx) >= std::fabs(dy)) {
    o = dx < 0.0f ? -0.5f : 0.5f;
    // A line whose two ends coincide lands in this branch with dx equal to zero. The test avoids
    // the division, and the result is a one-pixel square. The other branch needs no such test,
    // since there dy is larger in size than dx and cannot be zero.
    g = dx != 0.0f ? dy * o / dx : 0.0f;
    hx = 0.0f;
    hy = 0.5f;
  } else {
    g = dy < 0.0f ? -0.5f : 0.5f;
    o = dx * g / dy;
    hx = 0.5f;
    hy = 0.0f;
  }
  const float sx = x0 - o, sy = y0 - g, ex = x1 + o, ey = y1 + g;
  // Corners are copied from the end they belong to, so colour and code come along and a shaded
  // line keeps its gradient along its length.
  GpuGeoVertex p0 = in[0], p1 = in[1], p2 = in[0], p5 = in[1];
  p0.x = sx - hx;
  p0.y = sy - hy;
  p1.x = ex - hx;
  p1.y = ey - hy;
  p2.x = sx + hx;
  p2.y = sy + hy;
  p5.x = ex + hx;
  p5.y = ey + hy;
  out[0] = p0;
  out[1] = p1;
  out[2] = p2;
  out[3] = p1;
  out[4] = p2;
  out[5] = p5;
}

// The vertex count alone tells the shape: two vertices are a line, six are the quad's two
// triangles. It comes through a void pointer because this function also serves as the callback of
// the classification passes.
void draw_one_line(void *ctx) {
  const int n = *static_cast<const int *>(ctx);
  glDrawArrays(n == 2 ? GL_LINES : GL_TRIANGLES, 0, n);
}

// The wide pass hands its callback a single pointer, so the count and the blend mode travel
// together.
struct LineDraw {
  int n, semi;
};
void draw_line_classified(void *ctx) {
  const LineDraw &d = *static_cast<const LineDraw *>(ctx);
  int n = d.n;
  draw_one_line(&n);
  geo_bcls_passes(d.semi, gl_coherence.mask_set, gl_coherence.mask_check, d.semi < 0 ? -1 : 0, 0, draw_one_line, &n);
}

// A line drawn at once, with the untextured flush's sequence; then its
// native-wide pass under its own backdrop gate.
void line_immediate(GpuGeoVertex v[6], int semi, int gate) {
  // This line skips the batch, so untextured primitives queued before it must be drawn first to
  // keep the order. The textured batch was already emptied in before_geometry.
  if (gl_batch.fb_n > 0) {
    batch_site_note(1, kSiteLineImmediate);
    flush_flat_batch_impl();
  }
  if (!gl_renderer.raster_ok) return;
  gl_wide_stencil_catch_up();
  const int s = gl_renderer.hr_scale;
  int n = 2;
  if (s > 1) {
    // The ends are copied out first because v is both the source and the destination of the
    // conversion.
    GpuGeoVertex line[2] = {v[0], v[1]};
    line_to_quad(line, v);
    n = 6;
  } else if (!hiw_has_active_tile()) {
    hiw_flush_rule();
  }
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glViewport(0, 0, 1024 * s, 512 * s);
  glEnable(GL_SCISSOR_TEST);
  hr_begin();
  if (semi < 0)
    glDisable(GL_BLEND);
  else
    apply_psx_blend(semi);
  mask_stencil_state(gl_coherence.mask_set, gl_coherence.mask_check);
  if (n == 2) glLineWidth(float(s));
  const GlObjects &o = gl_renderer.obj;
  p_glUseProgram(o.geo_prog);
  p_glBindVertexArray(o.geo_vao);
  p_glBindBuffer(GL_ARRAY_BUFFER, o.geo_vbo);
  p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(GpuGeoVertex) * size_t(n)), v, GL_STREAM_DRAW);
  draw_one_line(&n);
  geo_bcls_passes(semi, gl_coherence.mask_set, gl_coherence.mask_check, semi < 0 ? -1 : 0, 0, draw_one_line, &n);
  // With the surface at scale 1 but the output above it, the line was just drawn as GL_LINES while
  // the wide pass takes a quad. It is converted only now, after the surface draw.
  if (gl_renderer.out_scale > 1 && n == 2) {
    GpuGeoVertex line[2] = {v[0], v[1]};
    line_to_quad(line, v);
  }
  if (gl_renderer.out_scale > 1) n = 6;
  GlWidePass wp{0, n, n == 2 ? 1 : 4, gate, 0, semi, gl_coherence.mask_set, v, 0, 0, 0};
  // In that case the buffer still holds the two line vertices, so the six quad vertices replace
  // them. At a higher surface scale the quad was uploaded from the start.
  if (gl_renderer.out_scale > 1 && n == 6 && gl_renderer.hr_scale == 1)
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(GpuGeoVertex) * 6), v, GL_STREAM_DRAW);
  LineDraw ld{n, semi};
  // The tile queue gets the line only when the wide pass reports that it did not draw it. By now v
  // and n agree: two ends or six quad vertices.
  if (!wide_batch_pass(wp, draw_line_classified, &ld) && hiw_has_active_tile())
    hiw_enqueue_geo(v, n, semi, gl_coherence.mask_set, 0, 0);
  p_glBindBuffer(GL_ARRAY_BUFFER, 0);
  prim_state_reset();
}

// There are three ways out. An ungated line joins the line batch when the surface scale is 1, hiw
// is off and a wide target is current. Failing that, an ungated line above output scale 1 joins as
// a quad. The rest, including every gated line, is drawn at once.
void gpu_geometry_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int semi, int shaded) {
  before_geometry(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  const int dither = (s_dither_mode && gl_draw.dither_bit && shaded) ? 1 : 0;
  // Only the first two entries are filled here; the other four give line_immediate room to turn
  // the line into a quad in place.
  GpuGeoVertex v[6];
  v[0].x = float(x0);
  v[0].y = float(y0);
  v[1].x = float(x1);
  v[1].y = float(y1);
  set_colour(v[0], c0);
  set_colour(v[1], c1);
  // Lines carry no precise depth, so both ends get the plain code.
  v[0].a = v[1].a = base_code(dither);
  const float xs[2] = {v[0].x, v[1].x};
  const int gate = gl_backdrop_gate(0, xs, 2);
  if (gl_renderer.hr_scale == 1 && !gl_renderer.hiw && gl_wide_target_current() && !gate) {
    GpuGeoVertex *d = flat_join_line(semi, gl_coherence.mask_set);
    d[0] = v[0];
    d[1] = v[1];
  } else if (gl_renderer.out_scale > 1 && !gate) {
    GpuGeoVertex quad[6];
    line_to_quad(v, quad);
    GpuGeoVertex *d = flat_join_line_quad(semi, gl_coherence.mask_set, v);
    std::memcpy(d, quad, sizeof quad);
  } else {
    line_immediate(v, semi, gate);
  }
}
}  // namespace

void gl_line_to_quad(const GpuGeoVertex in[2], GpuGeoVertex out[6]) { line_to_quad(in, out); }

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  const GlRoute r = prim_route();
  if (r.sw) {
    // The scope lasts only for the rasteriser call and ends before the surfaces draw.
    SwAuthorityScope scope;
    sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
  }
  if (r.gl) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const uint16_t c[3] = {colour, colour, colour};
    gpu_geometry_tri(x, y, c, prim_semi(), 0);
    prim_clear_precise();
  }
}

void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2) {
  const GlRoute r = prim_route();
  if (r.sw) {
    SwAuthorityScope scope;
    sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
  }
  if (r.gl) {
    s_prim_shaded = 1;
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const uint16_t c[3] = {c0, c1, c2};
    gpu_geometry_tri(x, y, c, prim_semi(), 1);
    s_prim_shaded = 0;
    prim_clear_precise();
  }
}

namespace {
// Whether a rectangle covers the current wide target's whole canonical span
// (the display's columns): its band then spans the wide surface, margins
// included.
bool covers_wide_span(int x, int w) {
  // The span is the wide surface without its two margins. With a width of 424 and margins of 52 it
  // is 320, so at base 0 a rectangle from -8 that is 336 wide qualifies, while one from 0 that is
  // 319 wide does not.
  if (!gl_wide_target_current()) return false;
  const int base = gl_wide.cur_base, span = gl_wide.w - 2 * gl_wide.off;
  return x <= base && span > 0 && x + w - base >= span;
}

void draw_band(void *) { glDrawArrays(GL_TRIANGLES, 0, 6); }

// The band of a full-width rectangle, rows y to y + h, across the whole
// current wide surface at once, with the rectangle's blend, mask state and
// classification passes.
void draw_wide_band(int y, int h, uint16_t colour, int semi) {
  GpuGeoVertex v[6];
  // These are columns of the wide surface itself and not VRAM columns: the band starts at 0 and
  // ends at the surface's full width.
  const float x1 = float(gl_wide.w), y0 = float(y), y1 = float(y + h);
  const float xs[6] = {0.0f, x1, 0.0f, x1, 0.0f, x1}, ys[6] = {y0, y0, y1, y0, y1, y1};
  for (int i = 0; i < 6; ++i) {
    v[i] = GpuGeoVertex{};
    v[i].x = xs[i];
    v[i].y = ys[i];
    set_colour(v[i], colour);
    v[i].a = base_code(0);
  }
  const GlObjects &o = gl_renderer.obj;
  p_glUseProgram(o.geo_prog);
  wide_target_begin(0, 0);
  if (semi < 0)
    glDisable(GL_BLEND);
  else
    apply_psx_blend(semi);
  mask_stencil_state(gl_coherence.mask_set, gl_coherence.mask_check);
  p_glBindVertexArray(o.geo_vao);
  p_glBindBuffer(GL_ARRAY_BUFFER, o.geo_vbo);
  p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof v), v, GL_STREAM_DRAW);
  // At this setting the target is still opened and closed and only the draws are left out.
  if (gl_wide_ctl.ablate != 2) {
    draw_band(nullptr);
    geo_bcls_passes(semi, gl_coherence.mask_set, gl_coherence.mask_check, 0, 0, draw_band, nullptr);
  }
  wide_target_end(0);
  p_glBindBuffer(GL_ARRAY_BUFFER, 0);
  prim_state_reset();
}
}  // namespace

void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
  const GlRoute r = prim_route();
  if (r.sw) {
    SwAuthorityScope scope;
    sw_draw_flat_rect(x, y, w, h, colour);
  }
  // The rasteriser has already had its call by now, so an empty size ends only the surface part,
  // before any state is changed.
  if (!r.gl || w <= 0 || h <= 0) return;
  // Rectangles are two triangles and never use precise positions.
  const int saved = gl_draw.pc_valid, saved_z = gl_draw.pz_valid;
  // gpu_geometry_tri would otherwise take the positions and depths stored for some triangle. The
  // flags are put back at the end, so that state outlives the rectangle.
  gl_draw.pc_valid = 0;
  gl_draw.pz_valid = 0;
  const int semi = prim_semi();
  const uint16_t c[3] = {colour, colour, colour};
  const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h};
  const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h};
  // A rectangle across the whole display of a wide target (a letterbox bar,
  // a screen-wide fade) is drawn on the VRAM surface as two triangles and
  // then as one band over the wide surface and both its margins: the
  // mirrored triangles would stop at the display's edges.
  const bool full_width = covers_wide_span(x, w);
  if (full_width) {
    // Work queued earlier is drawn before suppress goes up, since it still needs its normal wide
    // handling.
    if (gl_batch.fb_n > 0 && gl_batch.fb_mode == 1) flush_line_batch();
    gl_flush_batches(kSiteFullWidthRect);
    gl_wide.suppress = 1;
  }
  gpu_geometry_tri(xa, ya, c, semi, 0);
  gpu_geometry_tri(xb, yb, c, semi, 0);
  if (full_width) {
    // The two triangles may still be waiting in the batch, so they have to be flushed while
    // suppress is set. Lowering it first would let them be drawn as ordinary mirrored ones, with
    // the band on top.
    gl_flush_batches(kSiteFullWidthRect);
    gl_wide.suppress = 0;
    if (gl_wide_ctl.ablate != 1 && gl_renderer.raster_ok) {
      gl_wide_stencil_catch_up();
      hiw_flush_rule();
      // With the mask check on, some pixels of the band may be refused, so the rows are recorded
      // as covered only when it is off.
      if (!gl_coherence.mask_check) wst_add(wide_slot_of(gl_wide.cur_base), 0, y, gl_wide.w, y + h);
      if (gl_wide.w > 0) draw_wide_band(y, h, colour, semi);
    }
  }
  gl_draw.pc_valid = saved;
  gl_draw.pz_valid = saved_z;
}

void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
  const GlRoute r = prim_route();
  if (r.sw) {
    SwAuthorityScope scope;
    sw_draw_line(x0, y0, x1, y1, colour);
  }
  // Lines read no precise state, so there is nothing to clear afterwards.
  if (r.gl) gpu_geometry_line(x0, y0, colour, x1, y1, colour, prim_semi(), 0);
}

void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  const GlRoute r = prim_route();
  if (r.sw) {
    SwAuthorityScope scope;
    sw_draw_shaded_line(x0, y0, c0, x1, y1, c1);
  }
  if (r.gl) {
    s_prim_shaded = 1;
    gpu_geometry_line(x0, y0, c0, x1, y1, c1, prim_semi(), 1);
    s_prim_shaded = 0;
  }
}

namespace {
// One wrapped piece of a fill: colour and both stencil bits cleared.
void fill_segment(int x, int y, int w, int h, float r, float g, float b) {
  const int s = gl_renderer.hr_scale;
  // glClear obeys the scissor but not the viewport, so the scissor alone limits the fill to this
  // piece.
  glScissor(x * s, y * s, w * s, h * s);
  glClearColor(r, g, b, 0.0f);
  // glClear also obeys the stencil write mask, and a narrower one left by an earlier draw would
  // keep old stencil bits alive.
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl_note_gpu_write(x, y, std::min(x + w - 1, 1023), std::min(y + h - 1, 511));
}

}  // namespace

// Fills ignore the drawing area and the mask-check state, write mask bit 0
// and wrap at the VRAM edges.
void glb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  // A refused fill ends here, before either copy of VRAM is touched.
  if (pass_refuse_write("fill", x, y, w, h)) return;
  depth_note_fill();
  const GlRoute route = prim_route();
  if (route.sw) {
    SwAuthorityScope scope;
    sw_fill_rect(x, y, w, h, colour);
  }
  if (!route.gl || w <= 0 || h <= 0) return;
  // The clear takes effect at once, so primitives and uploads that came before it must be on the
  // surface first, or they would land on top of the fill.
  gl_flush_batches(kSiteFill);
  gl_flush_uploads_if_queued();
  // Level 31 becomes 248 / 255 with accurate blending and 1.0 without it.
  auto basis = [](int k) { return s_accurate_blend ? float(k * 8) / 255.0f : float(k) / 31.0f; };
  const float r = basis(colour & 31), g = basis((colour >> 5) & 31), b = basis((colour >> 10) & 31);
  // The origin wraps before the size is clamped and split, so x = -16 starts at column 1008.
  x &= 1023;
  y &= 511;
  w = std::min(w, 1024);
  h = std::min(h, 512);
  const int w0 = std::min(w, 1024 - x), h0 = std::min(h, 512 - y);
  // A 64 x 32 fill at (1000,500) has w0 = 24 and h0 = 12. It splits into 24 x 12 at (1000,500), 40
  // x 12 at (0,500), 24 x 20 at (1000,0) and 40 x 20 at (0,0). A fill that crosses no edge leaves
  // the last three empty, and they are skipped.
  const int pieces[4][4] = {{x, y, w0, h0}, {0, y, w - w0, h0}, {x, 0, w0, h - h0}, {0, 0, w - w0, h - h0}};
  const int s = gl_renderer.hr_scale;
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glViewport(0, 0, 1024 * s, 512 * s);
  glEnable(GL_SCISSOR_TEST);
  for (const auto &p : pieces)
    if (p[2] > 0 && p[3] > 0) fill_segment(p[0], p[1], p[2], p[3], r, g, b);
  if (gl_renderer.hiw)
    for (const auto &p : pieces)
      if (p[2] > 0 && p[3] > 0) hiw_clear_rect(p[0], p[1], p[2], p[3], r, g, b);
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The surface counts as newer than the CPU copy only while the CPU copy does not hold authority.
  if (!gl_cpu_authority()) gl_coherence.gpu_dirty = 1;
  coh_record(kCohFill, x, y, x + w - 1, y + h - 1);
}
