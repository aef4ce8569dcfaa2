// render/opengl/gl_fg_tick.cpp — the frames frame generation shows between
// two real frames: the tick that plays out a planned sequence at the
// display's cadence, one generated frame (eligibility, base image, target
// swap, display-list replay with placed triangles, uncovered margins,
// presentation, restore, timing), the generation surfaces, the held real
// frame and the timer queries that measure what a generated frame costs.
//
// Index: state; blits and surfaces; the held real frame; timer queries;
// display-list replay; one generated frame; the tick.
//
// Render thread only, with its context current.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/framegen/fg_classify.h"
#include "render/opengl/gl_api.h"
#include "render/opengl/gl_backend_slots.h"
#include "render/opengl/gl_batch.h"
#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_fg.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_present.h"
#include "render/opengl/gl_present_rules.h"
#include "render/opengl/gl_present_neighbours.h"
#include "render/opengl/gl_rt.h"
#include "render/opengl/gl_shader.h"
#include "render/opengl/gl_vram_ops.h"
#include "render/opengl/gpu_gl_renderer.h"

int fg_surfaces_ensure(int wide);

namespace {

constexpr double kDefaultUnplacedLimit = 0.02;
constexpr float kHudTolerance = 24.0f;
constexpr float kOverlayW = 160.0f, kOverlayH = 120.0f, kOverlayNarrow = 24.0f;

struct FgTickState {
  GLuint hr_tex, hr_fbo, hr_rb;
  int hr_S;                     /* internal scale of the generation surface, 0 none */
  GLuint real_tex, real_fbo;
  int real_w, real_h, real_kept; /* the held real frame, window-sized */
  GLuint q[kFgQueries];
  uint64_t q_cpu[kFgQueries];
  uint64_t q_swap0;
  uint32_t qh, qt;
  int qok = -1;                 /* -1 not probed, 0 unavailable, 1 available */
  int drawing, presenting;
  double unplaced_limit = -1;   /* PSX_FG_MAX_UNPLACED, read once */
};
FgTickState s_tick;

double unplaced_limit() {
  if (s_tick.unplaced_limit < 0) {
    const char *e = std::getenv("PSX_FG_MAX_UNPLACED");
    s_tick.unplaced_limit = e && *e ? std::strtod(e, nullptr) : kDefaultUnplacedLimit;
  }
  return s_tick.unplaced_limit;
}

// ---- blits and surfaces ----

}  // namespace

void fg_blit(unsigned src, unsigned dst, int sx, int sy, int dx, int dy, int w, int h) {
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
  glDisable(GL_SCISSOR_TEST);
  p_glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

namespace {

void surface_warm(GLuint fbo) {
  p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFlush();
  // The first frames after a new target pay for its creation.
  fg_cost_cold(fg_cost(), 2);
}

void delete_surface(GLuint &tex, GLuint &fbo, GLuint &rb) {
  if (fbo) p_glDeleteFramebuffers(1, &fbo);
  if (rb) p_glDeleteRenderbuffers(1, &rb);
  if (tex) glDeleteTextures(1, &tex);
  tex = fbo = rb = 0;
}

// ---- timer queries ----

bool queries_ready() {
  if (s_tick.qok < 0) {
    s_tick.qok = p_glGenQueries && p_glBeginQuery && p_glEndQuery && p_glGetQueryObjectui64v ? 1 : 0;
    if (s_tick.qok) p_glGenQueries(kFgQueries, s_tick.q);
  }
  return s_tick.qok == 1;
}

// ---- display-list replay ----

bool whole(float v) { return v == std::floor(v); }

// A triangle record's vertex positions live at these word pairs.
int vertex_stride(int op) {
  switch (op) {
    case kOpFlatTri: return 2;
    case kOpGouraudTri: return 3;
    case kOpTexTri: return 4;
    default: return 5;  // shaded textured
  }
}

void drop_pending() { gl_draw.pc_valid = gl_draw.pq_valid = gl_draw.pz_valid = 0; }

// Draws one recorded triangle at the given positions (VRAM coordinates).
void draw_triangle(int op, const uint8_t *payload, uint32_t bytes, const float x[3], const float y[3]) {
  alignas(8) uint8_t copy[256];
  if (bytes > sizeof copy) return;
  std::memcpy(copy, payload, bytes);
  if (op == kOpProjected) {
    GlProjectedVertex tri[3];
    std::memcpy(tri, copy, sizeof tri);
    for (int j = 0; j < 3; ++j) tri[j].x = double(x[j]) * tri[j].w, tri[j].y = double(y[j]) * tri[j].w;
    std::memcpy(copy, tri, sizeof tri);
    rth_execute(op, copy, bytes);
    return;
  }
  int32_t *w = reinterpret_cast<int32_t *>(copy);
  const int stride = vertex_stride(op);
  const bool exact = !gl_draw.pz_valid && whole(x[0]) && whole(x[1]) && whole(x[2]) && whole(y[0]) &&
                     whole(y[1]) && whole(y[2]);
  if (!exact) {
    int32_t fx[6];
    for (int j = 0; j < 3; ++j) fx[2 * j] = int32_t(std::lrint(double(x[j]) * 65536.0)), fx[2 * j + 1] = int32_t(std::lrint(double(y[j]) * 65536.0));
    GL_BACKEND.set_precise_triangle(1, fx[0], fx[1], fx[2], fx[3], fx[4], fx[5]);
  }
  for (int j = 0; j < 3; ++j) {
    w[stride * j] = int32_t(std::lrint(x[j]));
    w[stride * j + 1] = int32_t(std::lrint(y[j]));
  }
  rth_execute(op, copy, bytes);
}

void restore_snapshot(const FgFrameList &S) {
  const int32_t *s = S.state;
  gl_draw.semi_en = s[0];
  gl_draw.semi_mode = s[1];
  gl_coherence.mask_set = s[2];
  gl_coherence.mask_check = s[3];
  gl_draw.tw_mask_x = s[4];
  gl_draw.tw_mask_y = s[5];
  gl_draw.tw_off_x = s[6];
  gl_draw.tw_off_y = s[7];
  gl_draw.mod_r = s[8];
  gl_draw.mod_g = s[9];
  gl_draw.mod_b = s[10];
  gl_draw.mod_raw = s[11];
  gl_coherence.area_x1 = s[12];
  gl_coherence.area_y1 = s[13];
  gl_coherence.area_x2 = s[14];
  gl_coherence.area_y2 = s[15];
  gl_coherence.off_x = s[16];
  gl_coherence.off_y = s[17];
}

// Objects-only replay after the reprojection drew the background: where a
// follower that moves on its own is at fraction s, or false when it is not
// redrawn. views_seen: a view's first static triangle has been passed.
bool object_position(int op, const FgPrim &p, uint32_t pi, double s, unsigned &views_seen, float x[3], float y[3]) {
  const FgVertexClass *c = glfg.verts + 3 * pi;
  int v = c[0].view >= 0 ? c[0].view : c[1].view >= 0 ? c[1].view : c[2].view;
  if (v < 0 || v > 3) v = 4;
  if (!(views_seen & (1u << v))) {
    if (c[0].cls == kFgStatic || c[1].cls == kFgStatic || c[2].cls == kFgStatic) views_seen |= 1u << v;
    return false;
  }
  if (op != kOpTexTri && op != kOpShadedTexTri && op != kOpProjected) return false;
  FgPrimList one{const_cast<FgPrim *>(&p), 1, 1};
  if (!rp_is_car(&one, 0, &glfg.fit, c)) return false;
  const float bw = std::max({p.sx[0], p.sx[1], p.sx[2]}) - std::min({p.sx[0], p.sx[1], p.sx[2]});
  const float bh = std::max({p.sy[0], p.sy[1], p.sy[2]}) - std::min({p.sy[0], p.sy[1], p.sy[2]});
  if (bw > 96 || bh > 64) return false;
  for (int j = 0; j < 3; ++j) {
    const float vx = p.v[3 * j], vy = p.v[3 * j + 1], vz = p.v[3 * j + 2], H = p.h[j];
    const float zi = float((vz - c[j].z) * s + c[j].z);
    if (!(vz >= 1.0f) || !(zi >= 1.0f)) return false;
    const float xi = float((vx - c[j].x) * s + c[j].x), yi = float((vy - c[j].y) * s + c[j].y);
    x[j] = p.sx[j] + H * (xi / zi - vx / vz);
    y[j] = p.sy[j] + H * (yi / zi - vy / vz);
  }
  return true;
}

// Where the replay takes vertex positions from: 0 the recorded ones, 1 the
// camera placement (with the HUD blend), 2 the recorded ones blended for
// the HUD while the reprojection draws the world.
int place_vertices(const FgFrameList &other, const FgFrameList &S, double s, bool objects_only, bool have_classes,
                   const uint8_t *needle, uint32_t needle_n) {
  const uint32_t np = S.prims.count;
  const bool have_positions = glfg.px && glfg.pos_cap >= 3 * np;
  if (!objects_only && have_classes && have_positions) {
    fg_cam_place(&S.prims, &glfg.fit, glfg.verts, s, glfg.px, glfg.py, glfg.margin);
    fg_hud_lerp(&S.prims, &other.prims, 1.0 - s, glfg.px, glfg.py, kHudTolerance);
    return 1;
  }
  if (objects_only && needle && needle_n == np && have_positions) {
    for (uint32_t i = 0; i < 3 * np; ++i) glfg.px[i] = S.prims.p[i / 3].sx[i % 3], glfg.py[i] = S.prims.p[i / 3].sy[i % 3];
    fg_hud_lerp(&S.prims, &other.prims, 1.0 - s, glfg.px, glfg.py, kHudTolerance);
    return 2;
  }
  return 0;
}

// What one replay keeps from record to record.
struct Replay {
  const FgFrameList &S;
  double s;
  bool objects_only, have_classes;
  int mode;
  const uint8_t *needle;
  unsigned views_seen = 0;
  bool drawn = false;
};

void replay_triangle(Replay &r, uint32_t index, uint16_t op, const uint8_t *payload, uint32_t bytes) {
  const FgFrameList &S = r.S;
  const FgPrim *p = fg_list_prim(&S, index);
  if (!p) {
    drop_pending();
    return;
  }
  const uint32_t pi = uint32_t(p - S.prims.p);
  float x[3], y[3];
  bool ok = true;
  if (r.objects_only && !(r.mode == 2 && r.needle[pi])) {
    ok = r.have_classes && object_position(op, *p, pi, r.s, r.views_seen, x, y);
  } else {
    for (int j = 0; j < 3; ++j) {
      x[j] = r.mode ? glfg.px[3 * pi + j] : p->sx[j];
      y[j] = r.mode ? glfg.py[3 * pi + j] : p->sy[j];
      ok = ok && std::isfinite(x[j]);
    }
  }
  for (int j = 0; j < 3; ++j) x[j] += float(S.disp_x), y[j] += float(S.disp_y);
  if (ok) draw_triangle(op, payload, bytes, x, y);
  drop_pending();
  r.drawn = true;
}

void replay_other(Replay &r, uint16_t op, const uint8_t *payload, uint32_t bytes) {
  const FgFrameList &S = r.S;
  const GlCoherence &c = gl_coherence;
  const bool inside = !r.objects_only && c.area_x2 >= S.disp_x && S.disp_x + S.disp_w > c.area_x1 &&
                      c.area_y2 >= S.disp_y && c.area_y1 < S.disp_y + S.disp_h;
  int32_t w[5] = {};
  std::memcpy(w, payload, std::min<uint32_t>(bytes, sizeof w));
  switch (op) {
    case kOpPrecise: break;  // replay places its own positions
    case kOpFill:
      // Fills before the first redrawn draw are already in the base image.
      if (!r.objects_only && r.drawn && w[0] < S.disp_x + S.disp_w && w[0] + w[2] > S.disp_x &&
          w[1] < S.disp_y + S.disp_h && w[1] + w[3] > S.disp_y)
        rth_execute(op, payload, bytes);
      break;
    case kOpFlatRect:
    case kOpTexRect:
    case kOpTexRectScaled:
    case kOpLine:
    case kOpShadedLine:
      if (inside) rth_execute(op, payload, bytes);
      r.drawn = true;
      break;
    // Generated frames are made only for frames presented 4:3 (see the
    // tick), so a frame's native-wide records are left out of the replay,
    // and the wide target stays off while it runs: the real frame's wide
    // surface never takes generated pixels.
    case kOpWideTarget:
    case kOpWideClear:
    case kOpWideClearMargins: break;
    default: rth_execute(op, payload, bytes); break;
  }
}

void fg_replay(const FgFrameList &other, const FgFrameList &S, double s, bool objects_only) {
  std::memset(glfg.margin, 0, sizeof glfg.margin);
  const uint32_t np = S.prims.count;
  const bool have_classes = glfg.verts && glfg.verts_cap >= 3 * np && glfg.fit.prims == np;
  uint32_t needle_n = 0;
  const uint8_t *needle = rp_needle(&needle_n);
  const int mode = place_vertices(other, S, s, objects_only, have_classes, needle, needle_n);
  Replay r{S, s, objects_only, have_classes, mode, needle};
  restore_snapshot(S);
  drop_pending();
  const GLuint wide_target = gl_wide.cur;
  gl_wide.cur = 0;
  for (uint32_t i = 0; i < S.count; ++i) {
    const uint8_t *rec = S.data + S.offsets[i];
    uint16_t op, flags;
    uint32_t bytes;
    std::memcpy(&op, rec, 2);
    std::memcpy(&flags, rec + 2, 2);
    std::memcpy(&bytes, rec + 4, 4);
    const uint8_t *payload = rec + 8;
    glrx.rthx_prim = flags & 1;
    glrx.rthx_tagged = (flags >> 1) & 1;
    glrx.rthx_backdrop = (flags >> 2) & 3;
    if (fg_op_is_triangle(op))
      replay_triangle(r, i, op, payload, bytes);
    else
      replay_other(r, op, payload, bytes);
  }
  glrx.rthx_prim = glrx.rthx_tagged = glrx.rthx_backdrop = 0;
  gl_flush_batches(kSitePresent);
  gl_wide.cur = wide_target;
}

// ---- one generated frame ----

// Share of the largest fitted view covered by untraced 3D geometry drawn
// after traced geometry: what the camera motion cannot place.
bool too_much_unplaced(const FgFrameList &nw) {
  if (!nw.draw_map || !glfg.fit.views) return false;
  float largest = 0;
  for (uint32_t v = 0; v < glfg.fit.views; ++v) {
    const FgCamView &cv = glfg.fit.view[v];
    largest = std::max(largest, (cv.x2 - cv.x1) * (cv.y2 - cv.y1));
  }
  if (largest <= 0) return false;
  bool traced_seen = false;
  double sum = 0;
  for (uint32_t i = 0; i < nw.count; ++i) {
    if (!fg_op_is_triangle(fg_list_op(&nw, i))) continue;
    const FgPrim *p = fg_list_prim(&nw, i);
    if (!p) continue;
    if (p->src[0] || p->src[1] || p->src[2]) {
      traced_seen = true;
      continue;
    }
    if (!traced_seen || !(p->pz[0] < 1.0f || p->pz[1] < 1.0f || p->pz[2] < 1.0f)) continue;
    const float bw = std::max({p->sx[0], p->sx[1], p->sx[2]}) - std::min({p->sx[0], p->sx[1], p->sx[2]});
    const float bh = std::max({p->sy[0], p->sy[1], p->sy[2]}) - std::min({p->sy[0], p->sy[1], p->sy[2]});
    if (bw <= kOverlayW && bh <= kOverlayH && (bw < kOverlayNarrow || bh < kOverlayNarrow)) continue;
    sum += std::fabs((p->sx[1] - p->sx[0]) * (p->sy[2] - p->sy[0]) - (p->sx[2] - p->sx[0]) * (p->sy[1] - p->sy[0])) / 2;
  }
  return sum / largest > unplaced_limit();
}

struct Saved {
  GlDrawState draw;
  int mask_check, mask_set, area[4], off[2];
  GlDirtyRect pack_dirty, cpu_dirty, stencil_stale;
  int gpu_dirty, stencil_valid;
  GLuint hr_tex, hr_fbo, hr_rb;
};

void save(Saved &s) {
  s.draw = gl_draw;
  const GlCoherence &c = gl_coherence;
  s.mask_check = c.mask_check;
  s.mask_set = c.mask_set;
  s.area[0] = c.area_x1, s.area[1] = c.area_y1, s.area[2] = c.area_x2, s.area[3] = c.area_y2;
  s.off[0] = c.off_x, s.off[1] = c.off_y;
  s.pack_dirty = c.pack_dirty;
  s.cpu_dirty = c.cpu_dirty;
  s.stencil_stale = c.stencil_stale;
  s.gpu_dirty = c.gpu_dirty;
  s.stencil_valid = c.stencil_valid;
  s.hr_tex = gl_renderer.obj.hr_tex;
  s.hr_fbo = gl_renderer.obj.hr_fbo;
  s.hr_rb = gl_renderer.obj.hr_rb;
}

void restore(const Saved &s) {
  gl_renderer.obj.hr_tex = s.hr_tex;
  gl_renderer.obj.hr_fbo = s.hr_fbo;
  gl_renderer.obj.hr_rb = s.hr_rb;
  gl_draw = s.draw;
  GlCoherence &c = gl_coherence;
  c.mask_check = s.mask_check;
  c.mask_set = s.mask_set;
  c.area_x1 = s.area[0], c.area_y1 = s.area[1], c.area_x2 = s.area[2], c.area_y2 = s.area[3];
  c.off_x = s.off[0], c.off_y = s.off[1];
  c.pack_dirty = s.pack_dirty;
  c.cpu_dirty = s.cpu_dirty;
  c.stencil_stale = s.stencil_stale;
  c.gpu_dirty = s.gpu_dirty;
  c.stencil_valid = s.stencil_valid;
  // The software state the GPU front end mirrors is applied again.
  GL_BACKEND.set_semi_transparency(s.draw.semi_en, s.draw.semi_mode);
  glb_set_mask_bits(s.mask_set, s.mask_check);
  glb_set_draw_area(s.area[0], s.area[1], s.area[2], s.area[3]);
  glb_set_draw_offset(s.off[0], s.off[1]);
  GL_BACKEND.set_color_modulation(s.draw.mod_r, s.draw.mod_g, s.draw.mod_b, s.draw.mod_raw);
  GL_BACKEND.set_texture_window(uint32_t(s.draw.tw_mask_x | s.draw.tw_mask_y << 5 | s.draw.tw_off_x << 10 |
                                         s.draw.tw_off_y << 15));
}

void present_generated(const FgFrameList &nw, int x, int y0, int w, int rows) {
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  const GlRect dst = gl_present_dest(ww, wh, gl_present_state.aspect_num, gl_present_state.aspect_den, nw.force_43);
  const bool covers = dst.x <= 0 && dst.y <= 0 && dst.w >= ww && dst.h >= wh;
  present_begin_window(ww, wh, !covers);
  if (glhold.bezel_tex && ww > 0 && wh > 0 && !covers) present_bezel(ww, wh);
  present_target_quad(s_tick.hr_tex, 1024.0f, 512.0f, x, y0, w, rows, nw.aa, dst.x, dst.y, dst.w, dst.h, 1, 1,
                      s_tick.hr_S);
  // Generated frames take the post effects with the last real frame's mask
  // and the reused passes; no FXAA.
  if (postfx_any_on()) postfx_present(0, 0, dst.x, dst.y, dst.w, dst.h);
}

// Margins the motion uncovered show the real frame.
void fill_uncovered_margins(const FgFrameList &nw, GLuint real_fbo, int y0, int rows, int sc) {
  for (uint32_t v = 0; v < glfg.fit.views && glfg.fit.ok; ++v) {
    const FgCamView &cv = glfg.fit.view[v];
    const FgViewMargins &m = glfg.margin[v];
    const int vx0 = std::clamp(int(std::floor(cv.x1)), 0, nw.disp_w), vx1 = std::clamp(int(std::ceil(cv.x2)) + 1, 0, nw.disp_w);
    const int vy0 = std::clamp(int(cv.y1), 0, rows), vy1 = std::clamp(int(cv.y2) + 1, 0, rows);
    const int vw = vx1 - vx0, vh = vy1 - vy0;
    if (vw <= 0 || vh <= 0) continue;
    auto strip = [&](float margin, bool vertical_edge, bool far_edge) {
      if (!(margin > 0)) return;
      const int n = std::min(int(std::ceil(margin)) + 1, vertical_edge ? vw : vh);
      const int x = vertical_edge ? (far_edge ? vx1 - n : vx0) : vx0;
      const int y = vertical_edge ? vy0 : (far_edge ? vy1 - n : vy0);
      const int sw = vertical_edge ? n : vw, sh = vertical_edge ? vh : n;
      fg_blit(real_fbo, s_tick.hr_fbo, (nw.disp_x + x) * sc, (y0 + y) * sc, (nw.disp_x + x) * sc, (y0 + y) * sc,
              sw * sc, sh * sc);
    };
    strip(m.left, true, false);
    strip(m.right, true, true);
    strip(m.top, false, false);
    strip(m.bottom, false, true);
  }
}

// The pair of frames can make an in-between one: both valid, not wide, not
// too much left unplaced, and the surfaces at hand.
bool eligible(const FgFrameList &od, const FgFrameList &nw) {
  if (!od.valid || !nw.valid || gl_renderer.hiw || nw.wide) return false;
  if (glfg.reproject && glfg.fit.ok && too_much_unplaced(nw)) {
    ++glfg.skip_unplaced;
    return false;
  }
  gl_flush_batches(kSitePresent);
  gl_flush_uploads_if_queued();
  if (!fg_surfaces_ensure(0)) return false;
  if (glfg.reproject && !rp_ready() && !rp_resources()) rp_free();
  return true;
}

// Draws the generated frame at phase into the generation surface and
// presents it; false when it was skipped.
bool draw_generated(double phase) {
  if (glfg.pa < 0 || glfg.pb < 0) return false;
  const FgFrameList &od = glfg.l[glfg.pa], &nw = glfg.l[glfg.pb];
  if (!eligible(od, nw)) return false;
  // Geometry: the source list must show the same rows as the newer one.
  const FgFrameList &S = glfg.src_older ? od : nw;
  const FgFrameList &other = glfg.src_older ? nw : od;
  const double s = glfg.src_older ? 1.0 - phase : phase;
  const int y0 = std::max(nw.disp_y, 0), rows = std::min(nw.disp_y + nw.disp_h, 512) - y0;
  const int sy0 = std::max(S.disp_y, 0), srows = std::min(S.disp_y + S.disp_h, 512) - sy0;
  if (S.disp_x != nw.disp_x || srows != rows || S.disp_w != nw.disp_w || rows < 1) return false;
  const int sc = gl_renderer.out_scale;
  Saved saved;
  save(saved);
  drop_pending();
  const bool can_reproject = glfg.reproject && !glfg.src_older && glfg.fit.ok && rp_has_capture(glfg.pb);
  // Base image: the real picture.
  auto base_image = [&]() {
    fg_blit(saved.hr_fbo, s_tick.hr_fbo, nw.disp_x * sc, y0 * sc, nw.disp_x * sc, y0 * sc, nw.disp_w * sc, rows * sc);
  };
  if (!can_reproject) base_image();
  // Target swap: the renderer draws into the generation surface.
  gl_renderer.obj.hr_tex = s_tick.hr_tex;
  gl_renderer.obj.hr_fbo = s_tick.hr_fbo;
  gl_renderer.obj.hr_rb = s_tick.hr_rb;
  gl_coherence.stencil_valid = 0;
  dirty_add(gl_coherence.stencil_stale, nw.disp_x, y0, std::min(nw.disp_x + nw.disp_w - 1, 1023),
            std::min(y0 + rows - 1, 511));
  s_tick.drawing = 1;
  bool objects_only = false;
  if (can_reproject) {
    gl_flush_batches(kSitePresent);
    objects_only = fg_reproject(&nw, &od, s, s_tick.hr_fbo, nw.disp_x, y0, nw.disp_w, rows, 0.0f, sc) == 1;
    if (!objects_only) base_image();  // the pass could not run: replay draws everything
  }
  fg_replay(other, S, s, objects_only);
  gl_flush_batches(kSitePresent);
  fill_uncovered_margins(nw, saved.hr_fbo, y0, rows, sc);
  present_generated(nw, nw.disp_x, y0, nw.disp_w, rows);
  s_tick.drawing = 0;
  restore(saved);
  return true;
}

// One slot of the sequence: a generated frame drawn and shown, or skipped.
void generate_one(uint64_t now, double phase) {
  rthf_pause();
  const bool timed = queries_ready() && s_tick.qh - s_tick.qt < kFgQueries;
  if (timed) p_glBeginQuery(GL_TIME_ELAPSED, s_tick.q[s_tick.qh % kFgQueries]);
  const uint64_t cpu0 = rt_now_ns();
  const uint64_t swap0 = s_rthf_swap_ns;
  if (glfg.real_bytes) rth_arm_overlays(glfg.real_p);
  const bool shown = draw_generated(phase);
  if (timed) {
    p_glEndQuery(GL_TIME_ELAPSED);
    s_tick.q_cpu[s_tick.qh % kFgQueries] = rt_now_ns() - cpu0 - (s_rthf_swap_ns - swap0);
    ++s_tick.qh;
  }
  if (shown) {
    s_tick.presenting = 1;
    gl_swap_with_osd();
    s_tick.presenting = 0;
  }
  glrx.rth_ov.active = 0;
  if (!shown) return;
  glfg.generated.fetch_add(1, std::memory_order_relaxed);
  glfg.last_gen_ns = now;
}

}  // namespace

// ---- surfaces and the held real frame ----

int fg_surfaces_ensure(int wide) {
  (void)wide;  // wide frames are not generated (the tick leaves them), so one surface serves
  const int S = gl_renderer.out_scale;
  if (!gl_renderer.ctx || S < 1) return 0;
  if (s_tick.hr_S == S && s_tick.hr_fbo) return 1;
  delete_surface(s_tick.hr_tex, s_tick.hr_fbo, s_tick.hr_rb);
  s_tick.hr_S = 0;
  if (!hr_alloc_surface(S, &s_tick.hr_tex, &s_tick.hr_rb, &s_tick.hr_fbo)) return 0;
  s_tick.hr_S = S;
  surface_warm(s_tick.hr_fbo);
  return 1;
}

void fg_surfaces_free(void) {
  delete_surface(s_tick.hr_tex, s_tick.hr_fbo, s_tick.hr_rb);
  s_tick.hr_S = 0;
  GLuint none = 0;
  delete_surface(s_tick.real_tex, s_tick.real_fbo, none);
  s_tick.real_w = s_tick.real_h = s_tick.real_kept = 0;
}

int fg_keep_real_frame(void) { return glfg.capture_real; }

void fg_store_real_frame(int win_w, int win_h) {
  if (win_w <= 0 || win_h <= 0) return;
  if (win_w != s_tick.real_w || win_h != s_tick.real_h || !s_tick.real_fbo) {
    GLuint none = 0;
    delete_surface(s_tick.real_tex, s_tick.real_fbo, none);
    s_tick.real_tex = new_surface_texture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, win_w, win_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!make_fbo(&s_tick.real_fbo, s_tick.real_tex, 0)) {
      delete_surface(s_tick.real_tex, s_tick.real_fbo, none);
      s_tick.real_w = s_tick.real_h = 0;
      return;
    }
    s_tick.real_w = win_w;
    s_tick.real_h = win_h;
  }
  fg_blit(0, s_tick.real_fbo, 0, 0, 0, 0, win_w, win_h);
  s_tick.real_kept = 1;
}

unsigned fg_generation_framebuffer(void) { return s_tick.hr_fbo; }

int fg_presenting_generated(void) { return s_tick.presenting; }
uint64_t fg_flip_count(void) { return glfg.flips; }

void fg_present_real(void) {
  if (!s_tick.real_kept) return;
  s_tick.real_kept = 0;
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_tick.real_fbo);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  if (ww != s_tick.real_w || wh != s_tick.real_h) {
    glViewport(0, 0, ww, wh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  p_glBlitFramebuffer(0, 0, s_tick.real_w, s_tick.real_h, 0, 0, s_tick.real_w, s_tick.real_h, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl_swap_now();
  glfg.real_presents.fetch_add(1, std::memory_order_relaxed);
  glfg.due_ns = fg_next_due(glfg.due_ns, rt_now_ns(), glfg.step_ns);
}

void fg_cost_sample(void) {
  if (s_tick.qok != 1) return;
  while (s_tick.qt != s_tick.qh) {
    const GLuint q = s_tick.q[s_tick.qt % kFgQueries];
    GLuint64 available = 0, gpu_ns = 0;
    p_glGetQueryObjectui64v(q, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) break;  // never wait for the GPU
    p_glGetQueryObjectui64v(q, GL_QUERY_RESULT, &gpu_ns);
    const uint64_t cpu_ns = s_tick.q_cpu[s_tick.qt % kFgQueries];
    const uint64_t sample = std::max<uint64_t>(cpu_ns, gpu_ns);
    fg_cost_add(fg_cost(), double(sample) / 1e9, glfg.fit_s);
    glfg.cost_ema_pub.store(glfg.cost.estimate, std::memory_order_relaxed);
    glfg.cost_seq.fetch_add(1, std::memory_order_acq_rel);
    glfg.gen_cost_ns.fetch_add(sample, std::memory_order_relaxed);
    glfg.gen_measured.fetch_add(1, std::memory_order_relaxed);
    glfg.cost_seq.fetch_add(1, std::memory_order_acq_rel);
    glfg.gen_gpu_ms = double(gpu_ns) / 1e6;
    glfg.gen_cpu_ms = double(cpu_ns) / 1e6;
    ++s_tick.qt;
  }
}

// ---- the tick ----

uint64_t gl_fg_tick(void *, uint64_t now) {
  if (!glfg.pending) return 0;
  // 1, 2. Frames queued ahead or new back-pressure end the sequence early.
  const uint64_t bp = rt_backpressure_events();
  const int ahead = rt_frames_ahead();
  if (!glfg.force && (ahead > 0 || bp != glfg.bp_seen)) {
    if (bp == glfg.bp_seen && ahead >= 2 && glfg.last_gen_ns && now - glfg.last_gen_ns < 500000000ull) {
      ++glfg.trip_behind;
      fg_ceiling_trip(fg_ceiling(), glfg.n, double(now) / 1e9);
    }
    if (glfg.k <= glfg.n) {
      if (bp != glfg.bp_seen)
        ++glfg.end_bp;
      else
        ++glfg.end_ahead;
      ++glfg.flushed;
    }
    glfg.bp_seen = bp;
    glfg.pending = 0;
    fg_present_real();
    return 0;
  }
  // 3. Not yet.
  if (now < glfg.due_ns) return glfg.due_ns;
  // 4. All slots shown: the held real frame follows one step after the last.
  if (glfg.k > glfg.n) {
    glfg.pending = 0;
    fg_present_real();
    return 0;
  }
  // 5. The next slot would land on or after the next real frame.
  const double phase = fg_clock_phase(now - glfg.t0_ns, glfg.step_ns, glfg.flip_ns);
  if (phase <= 0) {
    ++glfg.flushed;
    ++glfg.end_phase;
    glfg.pending = 0;
    fg_present_real();
    return 0;
  }
  // 6. One frame.
  generate_one(now, phase);
  rthf_resume();
  ++glfg.k;
  glfg.due_ns = fg_next_due(glfg.due_ns, now, glfg.step_ns);
  return glfg.due_ns;
}
