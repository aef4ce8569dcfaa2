// render/opengl/prims/gl_prim_tex.cpp — textured triangles, sprites and scaled
// sprites.
//
// Texels are never converted on the CPU side: every vertex carries what the
// textured fragment stage needs to read them from the raw VRAM words (page,
// CLUT, depth, sampling bounds, window, blend, modulation, filter word). A
// primitive sampling VRAM the surface has changed since the last pack makes
// the pack run first.
//
// Sampling bounds keep filtered sampling, and the console's own rule of
// never reaching the last texel column of a span, inside the texels the
// primitive addresses.
#include <algorithm>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/batches/gl_batch_policy.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/draw_state/gl_texture_quality_values.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hd/gl_hd.h"
#include "render/opengl/prims/gl_pgxp.h"
#include "render/opengl/prims/gl_prim.h"
#include "render/opengl/prims/gl_prim_log.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"

using qv::gl::SwAuthorityScope;

namespace {
// Triangles, sprite halves and projected pieces are all reduced to this form before
// gpu_textured_triangle takes them. The coordinates can be changed on the way, so a caller that
// reuses the record fills them in again. The bounds are only pointed at and must stay alive until
// that call returns.
struct TexPrim {
  int x[3], y[3];
  int u[3], v[3];
  float r[3], g[3], b[3];  // 0..1
  uint16_t texpage, clut_x, clut_y;
  int raw, semi;
  const int *bounds;  // a rectangle's own (umin, vmin, umax, vmax), else null
};

// The bounds of a triangle and, for texture coordinates that decrease to
// the right or downward, the coordinates raised by one (written back).
void triangle_bounds(TexPrim &p, int out[4]) {
  int du = 0, dv = 0;
  // The shift goes into the whole-number coordinates only; projected ones, when valid, replace
  // these later and do not receive it.
  gpu_texel_triangle_limits(p.x, p.y, p.u, p.v, gl_draw.pq_valid, out, &du, &dv);
  for (int &u : p.u) u += du;
  for (int &v : p.v) v += dv;
}

// Where and how a primitive reads its texels.
struct TexSampling {
  // Worked out once per triangle and then written into all three vertices, so one batch can hold
  // triangles with different pages and CLUTs.
  int bounds[4];
  int page_x, page_y, depth_bits;
  uint32_t twin;
  float hd_source[4];
  int hd_mode;
  GLuint hd_tex;
  int filter, dither;
};

TexSampling sampling_for(TexPrim &p, int bank) {
  TexSampling t{};
  // Raw texels and rectangles are never dithered, whatever the dither bit says.
  t.dither = (s_dither_mode && gl_draw.dither_bit && !p.raw && !s_prim_rect) ? 1 : 0;
  if (!bank) {
    // A primitive with its own bounds (a rectangle, or a piece of a projected
    // triangle) is precise only with projected texture coordinates.
    const bool precise = (gl_draw.pc_valid || gl_draw.pq_valid) && (!p.bounds || gl_draw.puv_valid);
    // A precise primitive keeps its filter, plus 16 when s_tex_lod is on, so filter 2 becomes 18.
    // Any other primitive falls back from filter 2 to 0 and keeps the rest. With a bank selected
    // the filter stays 0.
    t.filter = precise ? gl_draw.tex_filter + (s_tex_lod ? 16 : 0) : (gl_draw.tex_filter == 2 ? 0 : gl_draw.tex_filter);
  }
  if (p.bounds)
    std::copy(p.bounds, p.bounds + 4, t.bounds);
  else
    triangle_bounds(p, t.bounds);
  ++s_scene_prims_tex;
  // For texpage 0x011A the low four bits give column 640, bit 4 gives row 256 and bits 7 and 8
  // give depth 2. Depth value 3 is treated as 2.
  t.page_x = (p.texpage & 15) * 64;
  t.page_y = ((p.texpage >> 4) & 1) * 256;
  t.depth_bits = std::min((p.texpage >> 7) & 3, 2);
  if (gl_renderer.raster_ok) gl_flush_uploads_if_queued();
  // A pack is considered only when the surface holds changes not yet packed. With a bank selected,
  // it matters only while the CLUT is read live.
  if (gl_coherence.pack_dirty.valid && !gl_coherence.fg_drawing) {
    if (!bank)
      flush_pack_if_sampling(t.page_x, t.page_y, t.depth_bits, p.clut_x, p.clut_y);
    else if (gl_bank_live_clut())
      flush_pack_if_sampling(-1, t.page_y, t.depth_bits, p.clut_x, p.clut_y);
  }
  // The four window values sit five bits apart, so a mask of 3 and an offset of 2 in x give 3 +
  // 2048 = 2051. The 20 bits still fit a float exactly, which matters because the vertex carries
  // them as one.
  t.twin = uint32_t(gl_draw.tw_mask_x | gl_draw.tw_mask_y << 5 | gl_draw.tw_off_x << 10 | gl_draw.tw_off_y << 15);
  // The lookup needs the finished bounds and window word, so it comes last. A texture acquired
  // here is released at the end of gpu_textured_triangle.
  if (gl_coherence.hd_native_authority && !bank)
    t.hd_tex = gl_hd_acquire(p.texpage, p.clut_x, p.clut_y, t.bounds, t.twin, p.semi >= 0, t.hd_source, &t.hd_mode);
  return t;
}

GlTexJoin join_for(const GlBatchPolicy &policy, const TexSampling &t, int bank, int gate, int depth, bool b3d) {
  // This is the state handed to the batch join, as opposed to what each vertex carries; the filter
  // goes into both.
  GlTexJoin j{};
  j.key = policy.key;
  j.isolate = policy.isolate;
  j.mask_set = gl_coherence.mask_set;
  j.filter = t.filter;
  j.gate = gate;
  j.depth = depth;
  j.b3d = b3d ? 1 : 0;
  j.twin[0] = gl_draw.tw_mask_x;
  j.twin[1] = gl_draw.tw_mask_y;
  j.twin[2] = gl_draw.tw_off_x;
  j.twin[3] = gl_draw.tw_off_y;
  j.hd_tex = t.hd_tex;
  j.bank_tex = bank ? gl_bank_texture() : 0;
  j.live_clut = bank ? gl_bank_live_clut() : 0;
  return j;
}

void fill_tex_vertices(GpuTexVertex *v, const TexPrim &p, const TexSampling &t, const float xs[3], const float ys[3]) {
  for (int i = 0; i < 3; ++i) {
    GpuTexVertex &o = v[i];
    o.x = xs[i];
    o.y = ys[i];
    // Projected coordinates win over the whole-number ones when they are valid.
    o.u = gl_draw.puv_valid ? gl_draw.pu[i] : float(p.u[i]);
    o.v = gl_draw.puv_valid ? gl_draw.pv[i] : float(p.v[i]);
    o.r = p.r[i];
    o.g = p.g[i];
    o.b = p.b[i];
    o.tpage_x = float(t.page_x);
    o.tpage_y = float(t.page_y);
    o.clut_x = float(p.clut_x);
    o.clut_y = float(p.clut_y);
    o.texel_depth = float(t.depth_bits);
    o.raw = p.raw ? 1.0f : 0.0f;
    o.umin = float(t.bounds[0]);
    o.vmin = float(t.bounds[1]);
    o.umax = float(t.bounds[2]);
    o.vmax = float(t.bounds[3]);
    // Zero is opaque, blend modes are stored one higher, and 8 is added for dither: mode 2 with
    // dither gives 3 + 8 = 11.
    o.semi = float((p.semi >= 0 ? p.semi + 1 : 0) + (t.dither ? 8 : 0));
    // Zero stands for no perspective weight.
    o.q = gl_draw.pq_valid ? gl_draw.pq[i] : 0.0f;
    o.twin = float(t.twin);
    o.hd_x = t.hd_source[0];
    o.hd_y = t.hd_source[1];
    o.hd_w = t.hd_source[2];
    o.hd_h = t.hd_source[3];
    o.hd_mode = float(t.hd_mode);
    o.filter = float(t.filter);
  }
}

// Every vertex starts with the plain code and keeps it when the triangle is not coded or its depth
// is zero or less. Depths up to 65535 lose their fraction, and larger ones take the far code.
void set_tex_depth_codes(GpuTexVertex *v, const float sz[3], int cp, bool coded) {
  for (int i = 0; i < 3; ++i) {
    GpuTexVertex &o = v[i];
    o.depth_code = GL_TEX_PLAIN_DEPTH_CODE;
    if (coded) {
      if (sz[i] > 65535.0f)
        o.depth_code = gl_tex_far_code(cp, sz[i]);
      else if (sz[i] > 0.0f)
        o.depth_code = gl_tex_depth_code(unsigned(sz[i]), cp);
    }
  }
}

void gpu_textured_triangle(TexPrim &p) {
  const int bank = gl_bank_selected();
  // Sampling is settled before the drawn box is noted, so the pack decision rests on earlier
  // writes and not on the area this triangle is about to cover. It may also shift p.u and p.v,
  // which the vertices need.
  const TexSampling t = sampling_for(p, bank);
  // A primitive with its own bounds uses precise positions only together with projected
  // coordinates, so a plain sprite does not pick up positions stored for a triangle.
  const bool precise = gl_draw.pc_valid && (!p.bounds || gl_draw.puv_valid);
  const int grow = precise ? 1 : 0;
  ++s_scene_prims;
  prim_note_box(std::min({p.x[0], p.x[1], p.x[2]}), std::min({p.y[0], p.y[1], p.y[2]}),
                std::max({p.x[0], p.x[1], p.x[2]}) + grow, std::max({p.y[0], p.y[1], p.y[2]}) + grow);
  // Untextured primitives queued earlier must be drawn first; before_geometry does the same in the
  // other direction, so at most one of the two batches is waiting at a time.
  if (gl_batch.fb_n > 0) {
    batch_site_note(1, kSiteFlatBeforeTex);
    flush_flat_batch_impl();
  }
  float xs[3], ys[3];
  for (int i = 0; i < 3; ++i) {
    xs[i] = precise ? gl_draw.pc_x[i] : float(p.x[i]);
    ys[i] = precise ? gl_draw.pc_y[i] : float(p.y[i]);
  }
  const int gate = gl_backdrop_gate(1, xs, 3);
  const GlBatchPolicy policy =
      gl_batch_classify(p.semi, gl_coherence.mask_check, gl_bank_batchable(p.semi, gl_coherence.mask_check));
  const int depth = pgxp_tri_depth_mode(p.semi);
  if (depth) depth_before_tri();
  const int depths = gl_draw.pz_valid != 0;
  const GlTexJoin j = join_for(policy, t, bank, gate, depth, s_bcls_on && precise && depths);
  GpuTexVertex *v = tex_join(j);
  const int cp = gl_pgxp_color_perspective();
  fill_tex_vertices(v, p, t, xs, ys);
  float sz[3] = {gl_draw.pz[0], gl_draw.pz[1], gl_draw.pz[2]};
  // The seam step gets positions and depths together and must run before the depths become codes.
  // The weights are passed only when they are valid.
  if (depth == kDepthTested && gl_pgxp_seam_level() > 0)
    seam_expand_tex(v, sz, cp, gl_draw.pq_valid ? gl_draw.pq : nullptr);
  // Depth codes need precise positions as well as depths here, while the untextured path asks for
  // depths alone.
  set_tex_depth_codes(v, sz, cp, precise && depths);
  pgxp_tri_log('T', depth, p.semi, depths, v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, depths ? sz : nullptr);
  // The batch is told only after all three vertices are complete. The HD texture is let go after
  // that, since the join still refers to it.
  tex_joined(j);
  if (t.hd_tex) gl_hd_release();
}

// All three corners get the same modulation, so a value of 128 gives about 0.502 everywhere.
void mod_colour(TexPrim &p) {
  for (int i = 0; i < 3; ++i) {
    p.r[i] = float(gl_draw.mod_r) / 255.0f;
    p.g[i] = float(gl_draw.mod_g) / 255.0f;
    p.b[i] = float(gl_draw.mod_b) / 255.0f;
  }
}

// Bounds per axis from the span start a to its end b, and the corner
// coordinates: a span that runs backward moves up by one texel at both
// ends.
void rect_axis(int a, int b, int &lo, int &hi, int &ca, int &cb) {
  // The limits are taken from the unshifted ends. A span from 0 to 16 keeps its corners, and a
  // mirrored one from 15 to -1 gets corners 16 and 0.
  gpu_texel_span_limits(a, b, &lo, &hi);
  ca = a > b ? a + 1 : a;
  cb = a > b ? b + 1 : b;
}

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x, uint16_t clut_y,
                       uint16_t texpage, int semi) {
  int bounds[4], ua, ub, va, vb;
  // The bounds are stored as umin, vmin, umax, vmax, so the u axis fills entries 0 and 2 and the v
  // axis 1 and 3.
  rect_axis(u0, u1, bounds[0], bounds[2], ua, ub);
  rect_axis(v0, v1, bounds[1], bounds[3], va, vb);
  TexPrim p{};
  p.texpage = texpage;
  p.clut_x = clut_x;
  p.clut_y = clut_y;
  p.raw = gl_draw.mod_raw;
  p.semi = semi;
  // This points at a local array, which works because both triangles are finished before the
  // function returns.
  p.bounds = bounds;
  mod_colour(p);
  // Both halves share the diagonal and the whole rectangle's bounds, so sampling is limited alike
  // on either side of it.
  const int tri[2][3][4] = {{{x, y, ua, va}, {x + w, y, ub, va}, {x, y + h, ua, vb}},
                            {{x + w, y, ub, va}, {x, y + h, ua, vb}, {x + w, y + h, ub, vb}}};
  for (const auto &t : tri) {
    for (int i = 0; i < 3; ++i) {
      p.x[i] = t[i][0];
      p.y[i] = t[i][1];
      p.u[i] = t[i][2];
      p.v[i] = t[i][3];
    }
    gpu_textured_triangle(p);
  }
}

// While HD native authority holds, the surfaces draw first and the
// rasteriser (faithful authority forced on) after them.
template <class Gl, class Sw>
void routed(Gl &&gl_part, Sw &&sw_part) {
  const GlRoute r = prim_route();
  // Only when both copies are drawn under HD native authority does the rasteriser wait; in every
  // other case it goes first. Either way each part runs at most once.
  const bool sw_after = r.sw && r.gl && gl_coherence.hd_native_authority;
  if (r.sw && !sw_after) {
    SwAuthorityScope scope;
    sw_part();
  }
  if (r.gl) gl_part();
  if (sw_after) {
    SwAuthorityScope scope;
    sw_part();
  }
}
}  // namespace

void prim_projected_piece(const GlProjectedPiece &piece, uint16_t texpage, uint16_t clut_x, uint16_t clut_y, int raw,
                          int semi, const int bounds[4]) {
  TexPrim p{};
  for (int i = 0; i < 3; ++i) {
    p.x[i] = piece.x[i];
    p.y[i] = piece.y[i];
    p.u[i] = piece.u[i];
    p.v[i] = piece.v[i];
    p.r[i] = piece.r[i];
    p.g[i] = piece.g[i];
    p.b[i] = piece.b[i];
  }
  p.texpage = texpage;
  p.clut_x = clut_x;
  p.clut_y = clut_y;
  p.raw = raw;
  p.semi = semi;
  // With bounds supplied, the coordinates are used as given and not raised. The precise state is
  // also left in place here, so clearing it is up to the caller.
  p.bounds = bounds;
  gpu_textured_triangle(p);
}

void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  routed(
      [&] {
        // The three colour arrays start empty and are filled by mod_colour. The raw flag comes
        // from the drawing state here, while the shaded variant takes it as an argument.
        TexPrim p{{x0, x1, x2}, {y0, y1, y2}, {u0, u1, u2}, {v0, v1, v2}, {}, {}, {}, texpage, clut_x, clut_y,
                  gl_draw.mod_raw, prim_semi(), nullptr};
        mod_colour(p);
        gpu_textured_triangle(p);
      },
      [&] { sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage); });
  // Cleared after either route, so the next triangle cannot inherit this one's precise values.
  prim_clear_precise();
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw) {
  routed(
      [&] {
        TexPrim p{{x0, x1, x2}, {y0, y1, y2}, {u0, u1, u2}, {v0, v1, v2}, {}, {}, {}, texpage, clut_x, clut_y,
                  raw, prim_semi(), nullptr};
        const uint32_t c[3] = {c0, c1, c2};
        for (int i = 0; i < 3; ++i) {
          // Red is the lowest byte: 0xFF8040 gives 64 / 255 red, 128 / 255 green and full blue.
          p.r[i] = float(c[i] & 0xFF) / 255.0f;
          p.g[i] = float((c[i] >> 8) & 0xFF) / 255.0f;
          p.b[i] = float((c[i] >> 16) & 0xFF) / 255.0f;
        }
        gpu_textured_triangle(p);
      },
      [&] {
        sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                         texpage, raw);
      });
  prim_clear_precise();
}

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y,
                            uint16_t texpage) {
  routed(
      [&] {
        // This leaves only the surface part; the rasteriser still gets the call with the sizes as
        // they came.
        if (w <= 0 || h <= 0) return;
        s_prim_rect = 1;
        // One texel per pixel: a sprite 16 wide that starts at u = 32 ends at 48.
        gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage, prim_semi());
        s_prim_rect = 0;
      },
      [&] { sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage); });
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage) {
  routed(
      [&] {
        if (w <= 0 || h <= 0) return;
        s_prim_rect = 1;
        // The texture span does not depend on the size on screen, and u0 above u1 or v0 above v1
        // draws it mirrored through rect_axis.
        gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage, prim_semi());
        s_prim_rect = 0;
      },
      [&] { sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage); });
}
