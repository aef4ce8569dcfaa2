// render/opengl/fg/gl_fg_tick.cpp — the frames frame generation shows between
// two real frames: the tick that plays out a planned sequence at the
// display's cadence, one generated frame (eligibility, base image, target
// swap, drawing, uncovered margins, presentation, restore, timing), the
// generation surfaces (a high-resolution one and, for frames presented
// native-wide, a wide one), the held real frame and the timer queries that
// measure what a generated frame costs.
//
// Index: state; blits and surfaces; timer queries; the saved renderer
// state; one generated frame; surfaces and the held real frame; the tick.
//
// Render thread only, with its context current.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/gl_api.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/present/gl_present_rules.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_exec/gl_rt_cost.h"
#include "render/opengl/rt_exec/gl_rt_exec.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"
#include "render/opengl/wide_ops/gl_wide_ops.h"
#include "textures/gpu_hd_textures.h"

namespace {

constexpr double kDefaultUnplacedLimit = 0.02;
constexpr float kOverlayW = 160.0f, kOverlayH = 120.0f, kOverlayNarrow = 24.0f;

// ---- state ----

struct FgTickState {
  GLuint hr_tex, hr_fbo, hr_rb;
  int hr_S;                      /* internal scale of the generation surface, 0 none */
  GLuint w_tex, w_fbo, w_rb;
  int w_S, w_w;                  /* the wide one's scale and wide width, 0 none */
  GLuint real_tex, real_fbo;
  int real_w, real_h, real_kept; /* the held real frame, window-sized */
  GLuint q[kFgQueries];
  uint64_t q_cpu[kFgQueries];
  uint32_t qh, qt;
  int qok = -1;                  /* -1 not probed, 0 unavailable, 1 available */
  /* What the renderer sees while a frame is generated (the drawing itself
   * is gl_coherence.fg_drawing): swapping a generated frame, the replay
   * draws objects only, the background came from the reprojection. */
  int presenting, replay_objects_only, reprojected_now;
  double unplaced_limit = -1;    /* PSX_FG_MAX_UNPLACED, read once */
};
FgTickState s_tick;

double unplaced_limit() {
  if (s_tick.unplaced_limit < 0) {
    const char *e = std::getenv("PSX_FG_MAX_UNPLACED");
    s_tick.unplaced_limit = e && *e ? std::strtod(e, nullptr) : kDefaultUnplacedLimit;
  }
  return s_tick.unplaced_limit;
}

}  // namespace

// ---- blits and surfaces ----

void fg_blit2(unsigned src, unsigned dst, int sx, int sy, int dx, int dy, int w, int h) {
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
  glDisable(GL_SCISSOR_TEST);
  p_glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void fg_surface_warm(unsigned fbo) {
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

namespace {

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

// ---- the saved renderer state ----

// Everything drawing a generated frame can change, put back afterwards so
// that the real frames go on as if it had never been drawn.
struct Saved {
  GlDrawState draw;
  int mask_check, mask_set, area[4], off[2];
  GlDirtyRect pack_dirty, cpu_dirty, stencil_stale;
  int gpu_dirty, stencil_valid;
  GLuint hr_tex, hr_fbo, hr_rb;
  GLuint wide_cur;
  int wide_base, view[4];
  int32_t scene[3];
  GlPgxpState depth;
  GlPgxpCounters depth_counters;  // with the clear reasons
  uint64_t present_dirty[kGlPresentBands];
  int j;                          // wide surface of a wide present, -1 none
  GLuint w_tex, w_fbo, w_rb;
  int w_as, trim[4];
};

void save(Saved &s, int j) {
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
  s.wide_cur = gl_wide.cur;
  s.wide_base = gl_wide.cur_base;
  s.view[0] = gl_wide.view_enabled, s.view[1] = gl_wide.view_shift;
  s.view[2] = gl_wide.view_pad_left, s.view[3] = gl_wide.view_pad_right;
  s.scene[0] = glrx.rths_flat_bd, s.scene[1] = glrx.rths_vp_w, s.scene[2] = glrx.rths_bg_full;
  s.depth = gl_pgxp;
  s.depth_counters = gl_pgxp_counters;
  std::memcpy(s.present_dirty, s_present_dirty, sizeof s.present_dirty);
  s.j = j;
  if (j >= 0) {
    s.w_tex = gl_wide.tex[j], s.w_fbo = gl_wide.fbo[j], s.w_rb = gl_wide.rb[j];
    s.w_as = gl_wide.as[j];
    s.trim[0] = gl_wide.wst_x0[j], s.trim[1] = gl_wide.wst_y0[j];
    s.trim[2] = gl_wide.wst_x1[j], s.trim[3] = gl_wide.wst_y1[j];
  }
}

void restore(const Saved &s) {
  gl_renderer.obj.hr_tex = s.hr_tex;
  gl_renderer.obj.hr_fbo = s.hr_fbo;
  gl_renderer.obj.hr_rb = s.hr_rb;
  if (s.j >= 0) {
    const int j = s.j;
    gl_wide.tex[j] = s.w_tex, gl_wide.fbo[j] = s.w_fbo, gl_wide.rb[j] = s.w_rb;
    gl_wide.as[j] = s.w_as;
    gl_wide.wst_x0[j] = s.trim[0], gl_wide.wst_y0[j] = s.trim[1];
    gl_wide.wst_x1[j] = s.trim[2], gl_wide.wst_y1[j] = s.trim[3];
  }
  gl_wide.cur = s.wide_cur;
  gl_wide.cur_base = s.wide_base;
  gl_wide.view_enabled = s.view[0], gl_wide.view_shift = s.view[1];
  gl_wide.view_pad_left = s.view[2], gl_wide.view_pad_right = s.view[3];
  glrx.rths_flat_bd = s.scene[0], glrx.rths_vp_w = s.scene[1], glrx.rths_bg_full = s.scene[2];
  gl_pgxp = s.depth;
  gl_pgxp_counters = s.depth_counters;
  std::memcpy(s_present_dirty, s.present_dirty, sizeof s.present_dirty);
  gl_draw = s.draw;
  gl_draw.puv_valid = 0;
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

// The geometry one generated frame is drawn in: the newer list's visible
// rows, and for a wide present the wide surface j of its display buffer.
struct Frame {
  const FgFrameList &od, &nw, &S, &other;
  double s;
  int y0, rows, sc, j;
  bool wide() const { return j >= 0; }
};

// The frames of the pair can make an in-between one; the wide surface of a
// wide present in *j (-1 otherwise).
bool eligible(const FgFrameList &od, const FgFrameList &nw, int *j) {
  *j = -1;
  if (!od.valid || !nw.valid || gl_renderer.hiw) return false;
  if (nw.wide) {
    if (gl_wide.w <= 0 || gl_wide.w != nw.wide_w) return false;
    *j = wide_slot_of(nw.disp_x);
    if (*j < 0 || !gl_wide.fbo[*j]) return false;
  }
  if (glfg.reproject && glfg.fit.ok && too_much_unplaced(nw)) {
    ++glfg.skip_unplaced;
    return false;
  }
  if (gl_batch.fb_n > 0 && gl_batch.fb_mode == 1) flush_line_batch();
  gl_flush_batches(kSitePresent);
  gl_flush_uploads_if_queued();
  hiw_flush_rule();
  // The real frame's pixels reach the raw words before the target swap;
  // a generated frame's never do.
  if (gl_coherence.pack_dirty.valid && !gl_coherence.fg_drawing) pack_flush();
  return fg_surfaces_ensure(nw.wide) != 0;
}

// The real picture as the base image: the displayed region of the real
// high-resolution target, and for a wide present the wide surface's rows.
void base_image(const Frame &f, const Saved &saved) {
  const int sc = f.sc;
  fg_blit2(saved.hr_fbo, s_tick.hr_fbo, f.nw.disp_x * sc, f.y0 * sc, f.nw.disp_x * sc, f.y0 * sc, f.nw.disp_w * sc,
          f.rows * sc);
  if (f.wide()) fg_blit2(saved.w_fbo, s_tick.w_fbo, 0, f.y0 * sc, 0, f.y0 * sc, gl_wide.w * sc, f.rows * sc);
}

// The renderer draws into the generation surfaces.
void swap_targets(const Frame &f) {
  gl_renderer.obj.hr_tex = s_tick.hr_tex;
  gl_renderer.obj.hr_fbo = s_tick.hr_fbo;
  gl_renderer.obj.hr_rb = s_tick.hr_rb;
  gl_coherence.stencil_valid = 0;
  dirty_add(gl_coherence.stencil_stale, std::min(f.nw.disp_x, 1023), f.y0,
            std::min(f.nw.disp_x + f.nw.disp_w - 1, 1023), std::min(f.y0 + f.rows - 1, 511));
  if (f.wide()) {
    gl_wide.tex[f.j] = s_tick.w_tex;
    gl_wide.fbo[f.j] = s_tick.w_fbo;
    gl_wide.rb[f.j] = s_tick.w_rb;
    gl_wide.as[f.j] = f.sc;
    wst_add(f.j, 0, f.y0, gl_wide.w, f.y0 + f.rows);
  }
  gl_coherence.fg_drawing = 1;
  gpu_hd_textures_suppress_dumps(1);
}

// Margins the motion uncovered show the real frame: along each edge of a
// fitted view with a positive margin, a strip copied from the real picture.
void fill_uncovered_margins(const Frame &f, const Saved &saved) {
  const FgFrameList &S = f.S;
  const int sc = f.sc;
  // Picture coordinates: the display buffer's columns, or the wide
  // surface's (the display begins at the wide offset there).
  const int width = f.wide() ? gl_wide.w : S.disp_w, shift = f.wide() ? gl_wide.off : 0;
  const int org = f.wide() ? 0 : S.disp_x;
  const GLuint real = f.wide() ? saved.w_fbo : saved.hr_fbo, gen = f.wide() ? s_tick.w_fbo : s_tick.hr_fbo;
  for (uint32_t v = 0; v < glfg.fit.views && glfg.fit.ok; ++v) {
    const FgCamView &cv = glfg.fit.view[v];
    const FgViewMargins &m = glfg.margin[v];
    const int vx0 = std::clamp(int(std::floor(cv.x1)) + shift, 0, width);
    const int vx1 = std::clamp(int(std::ceil(cv.x2)) + 1 + shift, 0, width);
    const int vy0 = std::clamp(int(cv.y1), 0, f.rows), vy1 = std::clamp(int(cv.y2) + 1, 0, f.rows);
    const int vw = vx1 - vx0, vh = vy1 - vy0;
    if (vw <= 0 || vh <= 0) continue;
    auto strip = [&](float margin, bool vertical_edge, bool far_edge) {
      if (!(margin > 0)) return;
      const int n = std::min(int(std::ceil(margin)) + 1, vertical_edge ? vw : vh);
      const int x = vertical_edge ? (far_edge ? vx1 - n : vx0) : vx0;
      const int y = vertical_edge ? vy0 : (far_edge ? vy1 - n : vy0);
      const int sw = vertical_edge ? n : vw, sh = vertical_edge ? vh : n;
      fg_blit2(real, gen, (org + x) * sc, (f.y0 + y) * sc, (org + x) * sc, (f.y0 + y) * sc, sw * sc, sh * sc);
    };
    strip(m.left, true, false);
    strip(m.right, true, true);
    strip(m.top, false, false);
    strip(m.bottom, false, true);
  }
}

// The generated picture in the window, as the real present of the newer
// list would show it; the post effects over it with the last real frame's
// mask.
void present_generated(const Frame &f) {
  const FgFrameList &nw = f.nw;
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  const GlRect dst = gl_present_dest(ww, wh, gl_present_state.aspect_num, gl_present_state.aspect_den,
                                     f.wide() ? 0 : nw.force_43);
  const bool covers = dst.x <= 0 && dst.y <= 0 && dst.w >= ww && dst.h >= wh;
  if (f.wide()) {
    if (!s_tick.reprojected_now) wide_blit_center(s_tick.w_fbo, nw.disp_x);
    present_begin_window(ww, wh, !covers);
    present_target_quad(s_tick.w_tex, float(gl_wide.w), 512.0f, 0, f.y0, gl_wide.w, f.rows, nw.aa, dst.x, dst.y,
                        dst.w, dst.h, 1, 1, s_tick.w_S);
  } else {
    present_begin_window(ww, wh, !covers);
    if (glhold.bezel_tex && ww > 0 && wh > 0 && !covers) present_bezel(ww, wh);
    present_target_quad(s_tick.hr_tex, 1024.0f, 512.0f, nw.disp_x, f.y0, nw.disp_w, f.rows, nw.aa, dst.x, dst.y,
                        dst.w, dst.h, 1, 1, s_tick.hr_S);
  }
  // The chain runs over the picture the quad put into the window (its
  // "source" inputs read the window); generated frames take no FXAA and
  // the mask of the last real frame.
  if (postfx_any_on()) postfx_present(0, 0, dst.x, dst.y, dst.w, dst.h);
}

// Draws the generated frame at phase into the generation surfaces and
// presents it (native-wide in *wide); false when the slot was skipped.
bool draw_generated(double phase, bool *wide) {
  if (glfg.pa < 0 || glfg.pb < 0) return false;
  const FgFrameList &od = glfg.l[glfg.pa], &nw = glfg.l[glfg.pb];
  int j = -1;
  if (!eligible(od, nw, &j)) return false;
  if (glfg.reproject && !rp_ready() && !rp_resources()) rp_free();
  // Geometry: the source list must show the same rows as the newer one.
  const FgFrameList &S = glfg.src_older ? od : nw;
  const FgFrameList &other = glfg.src_older ? nw : od;
  const int y0 = std::max(nw.disp_y, 0), rows = std::min(nw.disp_y + nw.disp_h, 512) - y0;
  const int sy0 = std::max(S.disp_y, 0), srows = std::min(S.disp_y + S.disp_h, 512) - sy0;
  if (S.disp_x != nw.disp_x || srows != rows || S.disp_w != nw.disp_w || rows < 1) return false;
  const Frame f{od, nw, S, other, glfg.src_older ? 1.0 - phase : phase, y0, rows, gl_renderer.out_scale, j};
  Saved saved;
  save(saved, j);
  gl_draw.pz_valid = 0;
  gl_pgxp.need_clear = 1;  // the generated frame's depth starts empty
  gl_pgxp.need_reason = kDepthClearFrame;
  const bool can_reproject = glfg.reproject && !glfg.src_older && glfg.fit.ok && rp_has_capture(glfg.pb);
  if (!can_reproject) base_image(f, saved);
  swap_targets(f);
  bool reprojected = false;
  if (can_reproject) {
    gl_flush_batches(kSitePresent);
    const int x = f.wide() ? 0 : S.disp_x, width = f.wide() ? gl_wide.w : S.disp_w;
    const float xo = f.wide() ? float(gl_wide.off) : 0.0f;
    reprojected = width >= 1 && rows >= 1 &&
                  fg_reproject(&S, &od, f.s, f.wide() ? s_tick.w_fbo : s_tick.hr_fbo, x, y0, width, rows, xo,
                               f.sc) == 1;
    if (!reprojected) base_image(f, saved);  // the pass could not run: replay draws everything
  }
  s_tick.replay_objects_only = reprojected ? 1 : 0;
  fg_replay(other, S, f.s, f.wide() ? s_tick.w_fbo : 0);
  gpu_hd_textures_suppress_dumps(0);
  s_tick.replay_objects_only = 0;
  gl_flush_batches(kSitePresent);
  fill_uncovered_margins(f, saved);
  s_tick.reprojected_now = reprojected ? 1 : 0;
  present_generated(f);
  s_tick.reprojected_now = 0;
  gl_coherence.fg_drawing = 0;
  restore(saved);
  *wide = f.wide();
  return true;
}

// One slot of the sequence: a generated frame drawn and shown, or skipped.
void generate_one(uint64_t now, double phase) {
  rthf_pause();
  if (glfg.pb >= 0 && glfg.l[glfg.pb].valid) fg_surfaces_ensure(glfg.l[glfg.pb].wide);
  const bool timed = queries_ready() && s_tick.qh - s_tick.qt < kFgQueries;
  if (timed) {
    postfx_end_scene_timer();  // the generated frame is timed on its own
    p_glBeginQuery(GL_TIME_ELAPSED, s_tick.q[s_tick.qh % kFgQueries]);
  }
  const uint64_t cpu0 = rt_now_ns();
  const uint64_t swap0 = s_rthf_swap_ns;
  if (glfg.real_bytes) rth_arm_overlays(glfg.real_p);
  bool wide = false;
  const bool shown = draw_generated(phase, &wide);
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
  if (wide) glfg.generated_wide.fetch_add(1, std::memory_order_relaxed);
  glfg.last_gen_ns = now;
}

}  // namespace

// ---- surfaces and the held real frame ----

int fg_surfaces_ensure(int wide) {
  const int S = gl_renderer.out_scale;
  if (!gl_renderer.ctx || S < 1) return 0;
  if (s_tick.hr_S != S || !s_tick.hr_fbo) {
    delete_surface(s_tick.hr_tex, s_tick.hr_fbo, s_tick.hr_rb);
    s_tick.hr_S = 0;
    if (!hr_alloc_surface(S, &s_tick.hr_tex, &s_tick.hr_rb, &s_tick.hr_fbo)) return 0;
    s_tick.hr_S = S;
    fg_surface_warm(s_tick.hr_fbo);
  }
  if (!wide || (s_tick.w_fbo && s_tick.w_S == S && s_tick.w_w == gl_wide.w)) return 1;
  delete_surface(s_tick.w_tex, s_tick.w_fbo, s_tick.w_rb);
  s_tick.w_S = s_tick.w_w = 0;
  if (gl_wide.w <= 0 || !wide_alloc_surface(S, &s_tick.w_tex, &s_tick.w_rb, &s_tick.w_fbo)) {
    delete_surface(s_tick.w_tex, s_tick.w_fbo, s_tick.w_rb);
    return 0;
  }
  s_tick.w_S = S;
  s_tick.w_w = gl_wide.w;
  fg_surface_warm(s_tick.w_fbo);
  return 1;
}

void fg_surfaces_free(void) {
  delete_surface(s_tick.hr_tex, s_tick.hr_fbo, s_tick.hr_rb);
  s_tick.hr_S = 0;
  delete_surface(s_tick.w_tex, s_tick.w_fbo, s_tick.w_rb);
  s_tick.w_S = s_tick.w_w = 0;
  GLuint none = 0;
  delete_surface(s_tick.real_tex, s_tick.real_fbo, none);
  s_tick.real_w = s_tick.real_h = s_tick.real_kept = 0;
}

int fg_keep_real_frame(void) { return glfg.capture_real; }

int fg_store_real_frame(int win_w, int win_h) {
  if (win_w <= 0 || win_h <= 0) return 0;
  if (win_w != s_tick.real_w || win_h != s_tick.real_h || !s_tick.real_fbo) {
    GLuint none = 0;
    delete_surface(s_tick.real_tex, s_tick.real_fbo, none);
    s_tick.real_tex = new_surface_texture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, win_w, win_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!make_fbo(&s_tick.real_fbo, s_tick.real_tex, 0)) {
      delete_surface(s_tick.real_tex, s_tick.real_fbo, none);
      s_tick.real_w = s_tick.real_h = 0;
      return 0;
    }
    s_tick.real_w = win_w;
    s_tick.real_h = win_h;
  }
  fg_blit2(0, s_tick.real_fbo, 0, 0, 0, 0, win_w, win_h);
  s_tick.real_kept = 1;
  return 1;
}

unsigned fg_generation_framebuffer(void) { return s_tick.hr_fbo; }
unsigned fg_wide_generation_framebuffer(void) { return s_tick.w_fbo; }

int fg_presenting_generated(void) { return s_tick.presenting; }
int fg_replay_objects_only(void) { return s_tick.replay_objects_only; }
int fg_reprojected_now(void) { return s_tick.reprojected_now; }
uint64_t fg_flip_count(void) { return glfg.flips; }

void fg_forget_real_frame(void) { s_tick.real_kept = 0; }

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

uint64_t fg_tick(void *, uint64_t now) {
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
