// render/opengl/dyn/gl_dyn.cpp — the internal scale changed while the game
// runs: the step itself (dyn_apply) with its programs and 1x snapshot, and the
// control the frontend and the live video settings use (dynamic resolution on
// and off, its ceiling, requested and immediate steps, the live scale), the
// statistics and the host frame-time ledger.
//
// Index: state; the step's resources; the step; control; statistics and
// ledger; start-up and shutdown.
//
// A step reallocates the internal-resolution surface at the new scale and
// refills it from a 1x snapshot of the old one (each native pixel taking
// the top-left sample of its old block), except in the displayed area and
// the drawing area, which are resampled from the old high-resolution pixels
// so that what the player sees keeps its detail. Context owner only; the
// statistics are the one thing read across threads, under a spin lock.
#include <algorithm>
#include <atomic>

#include "diag/log.h"
#include "diag/switches.h"
#include "gpu/gpu.h"
#include "gpu/gpu_display24.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/objects/gl_scale.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/shaders/gl_shader_text.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"

GlDynPassTable gl_dyn_pass = {};

namespace {

constexpr float kShiftBias = 0.015625f;  // the same 1/64 start-up subtracts

struct GlDynState {
  int on;           // s_dyn_on: asked for, possibly before the context exists
  int pending;      // s_dyn_pending: target of a step waiting for the next present, 0 none
  int timing = -1;  // PSX_DYNRES_TIMING, read once
  GLuint tl_prog, seed_prog, rs_prog;
  GLint tl_hr, tl_s, seed_src, seed_s, rs_src, rs_old, rs_new, rs_off, rs_src_off;
  GLuint tl_tex, tl_fbo;  // the 1024 x 512 snapshot
  uint64_t last_swap_ticks;
};
GlDynState d;

// Statistics: written by steps on whichever thread owns the context, read
// by the frontend on the main thread.
GlDynresStats s_stats{};
std::atomic<bool> s_stats_lock{false};
GlHostLedger s_ledger{};

struct StatsLock {
  StatsLock() {
    while (s_stats_lock.exchange(true, std::memory_order_acquire)) {
    }
  }
  ~StatsLock() { s_stats_lock.store(false, std::memory_order_release); }
};

// ---- the step's resources ----

// Each native pixel of the snapshot takes the top-left sample of its block.
const char *const kTopLeftFragment = R"(#version 330
uniform sampler2D u_hr;
uniform int u_s;
out vec4 frag;
void main() { frag = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_s, 0); }
)";
// Nearest upscale of the snapshot.
const char *const kSeedFragment = R"(#version 330
uniform sampler2D u_src;
uniform int u_s;
out vec4 frag;
void main() { frag = texelFetch(u_src, ivec2(gl_FragCoord.xy) / u_s, 0); }
)";
// A rectangle from scale old to scale new: every new pixel maps to the old
// pixel at the same relative position within its native block.
const char *const kRescaleFragment = R"(#version 330
uniform sampler2D u_src;
uniform int u_old;
uniform int u_new;
uniform ivec2 u_off;
uniform ivec2 u_src_off;
out vec4 frag;
void main() {
  ivec2 dd = ivec2(gl_FragCoord.xy) - u_off;
  ivec2 b = dd / u_new;
  ivec2 r = dd - b * u_new;
  frag = texelFetch(u_src, u_src_off + b * u_old + (r * u_old) / u_new, 0);
}
)";

bool build(GLuint &prog, const char *fragment) {
  if (!prog) prog = build_program(kGlFullscreenVertexText, fragment);
  return prog != 0;
}

int dyn_resources() {
  if (!build(d.tl_prog, kTopLeftFragment) || !build(d.seed_prog, kSeedFragment) ||
      !build(d.rs_prog, kRescaleFragment))
    return 0;
  d.tl_hr = p_glGetUniformLocation(d.tl_prog, "u_hr");
  d.tl_s = p_glGetUniformLocation(d.tl_prog, "u_s");
  d.seed_src = p_glGetUniformLocation(d.seed_prog, "u_src");
  d.seed_s = p_glGetUniformLocation(d.seed_prog, "u_s");
  d.rs_src = p_glGetUniformLocation(d.rs_prog, "u_src");
  d.rs_old = p_glGetUniformLocation(d.rs_prog, "u_old");
  d.rs_new = p_glGetUniformLocation(d.rs_prog, "u_new");
  d.rs_off = p_glGetUniformLocation(d.rs_prog, "u_off");
  d.rs_src_off = p_glGetUniformLocation(d.rs_prog, "u_src_off");
  if (d.tl_fbo) return 1;
  d.tl_tex = new_surface_texture();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!make_fbo(&d.tl_fbo, d.tl_tex, 0)) {
    p_glDeleteFramebuffers(1, &d.tl_fbo);
    glDeleteTextures(1, &d.tl_tex);
    d.tl_fbo = d.tl_tex = 0;
    return 0;
  }
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 1;
}

void dyn_pass_begin(GLuint prog, GLuint fbo, int x, int y, int w, int h, GLuint tex) {
  p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(x, y, w, h);
  glScissor(x, y, w, h);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  p_glUseProgram(prog);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  p_glBindVertexArray(gl_renderer.obj.empty_vao);
}

void dyn_pass_end() {
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void dyn_rescale_rect(GLuint src_tex, int src_x, int src_y, int old_scale, GLuint dst_fbo, int x, int y, int w, int h,
                      int new_scale) {
  dyn_pass_begin(d.rs_prog, dst_fbo, x * new_scale, y * new_scale, w * new_scale, h * new_scale, src_tex);
  p_glUniform1i(d.rs_src, 0);
  p_glUniform1i(d.rs_old, old_scale);
  p_glUniform1i(d.rs_new, new_scale);
  p_glUniform2i(d.rs_off, x * new_scale, y * new_scale);
  p_glUniform2i(d.rs_src_off, src_x, src_y);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  dyn_pass_end();
}

bool timing_on() {
  if (d.timing < 0) {
    const char *v = psx_env_value("PSX_DYNRES_TIMING");
    d.timing = v && v[0] && v[0] != '0' ? 1 : 0;
  }
  return d.timing == 1;
}

double now_ms() { return double(rt_now_ns()) / 1e6; }
void finish_if_timing() {
  if (d.timing == 1) glFinish();
}

// The display the step preserves: from the record on the render thread,
// else from the emulated GPU.
void display_now(int out[5]) {
  if (rt_on_render_thread() && glrx.dyn_rth_disp_valid) {
    std::copy(glrx.dyn_rth_disp, glrx.dyn_rth_disp + 5, out);
    return;
  }
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  out[0] = info.disabled ? 1 : 0;
  out[1] = info.x;
  out[2] = info.y;
  out[3] = info.width;
  out[4] = info.height;
}

void set_shift_uniforms(float shift) {
  GlLocations &l = gl_renderer.loc;
  const std::pair<GLuint, GLint> programs[] = {{gl_renderer.obj.geo_prog, l.geo.shift},
                                               {gl_renderer.obj.tex_prog, l.tex.shift},
                                               {gl_renderer.obj.blit_prog, p_glGetUniformLocation(gl_renderer.obj.blit_prog, "u_shift")}};
  for (const auto &[prog, loc] : programs) {
    if (!prog || loc < 0) continue;
    p_glUseProgram(prog);
    p_glUniform1f(loc, shift);
  }
  p_glUseProgram(0);
}

void count_refusal() {
  StatsLock lock;
  ++s_stats.steps_refused;
}

}  // namespace

// ---- the step ----

namespace {

// Copies the rectangles kept at high resolution side by side into the
// scratch; returns how many were kept.
int keep_hires_rects(int old, GlDynRect rects[2]) {
  int display[5];
  display_now(display);
  const int area[4] = {gl_coherence.area_x1, gl_coherence.area_y1, gl_coherence.area_x2, gl_coherence.area_y2};
  int kept = gl_dyn_keep_rects(display, area, old, gl_renderer.gl_max_dim, rects);
  GlObjects &o = gl_renderer.obj;
  if (kept > 0) {
    const int need_w = (rects[0].w + (kept > 1 ? rects[1].w : 0)) * old;
    const int need_h = (kept > 1 ? std::max(rects[0].h, rects[1].h) : rects[0].h) * old;
    if (!stage_tex_grow(o.scratch_tex, &o.scratch_w, &o.scratch_h, need_w, need_h, "copy/stencil scratch",
                        &gl_coherence.scratch_refused_logged))
      kept = 0;
  }
  int column = 0;
  for (int i = 0; i < kept; ++i) {
    const GlDynRect &r = rects[i];
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, o.hr_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.scratch_fbo);
    glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer(r.x * old, r.y * old, (r.x + r.w) * old, (r.y + r.h) * old, column, 0, column + r.w * old,
                        r.h * old, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    column += r.w * old;
  }
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return kept;
}

// A surface at the new scale; a smaller scale may keep drawing into the
// larger surface when a new one cannot be had. False when the step must be
// refused; *fresh says whether a new surface was made.
bool replace_surface(int old, int nw, bool *fresh) {
  GlObjects &o = gl_renderer.obj;
  GLuint tex = 0, rb = 0, fbo = 0;
  *fresh = false;
  if (hr_alloc_surface(nw, &tex, &rb, &fbo)) {
    p_glDeleteFramebuffers(1, &o.hr_fbo);
    glDeleteTextures(1, &o.hr_tex);
    p_glDeleteRenderbuffers(1, &o.hr_rb);
    o.hr_fbo = fbo;
    o.hr_tex = tex;
    o.hr_rb = rb;
    gl_renderer.hr_alloc = nw;
    *fresh = true;
    return true;
  }
  if (gl_renderer.hr_alloc >= nw) return true;
  count_refusal();
  psx_log_out(QV_LOG "dynamic resolution %dx -> %dx refused (the surface could not be allocated)\n", old, nw);
  return false;
}

// ---- native-wide surfaces ----

constexpr int kWideStripRows = 64;

// Column spans of a wide surface that a step resamples: the whole width,
// or on the fast path only the two margins (the centre is drawn from the
// VRAM surface every frame).
int wide_spans(int spans[2][2]) {
  const int w = gl_wide.w, off = gl_wide.off;
  if (wide_fast_applies() && off > 0 && w - 2 * off > 0) {
    spans[0][0] = 0, spans[0][1] = off;
    spans[1][0] = w - off, spans[1][1] = w;
    return 2;
  }
  spans[0][0] = 0, spans[0][1] = w;
  return 1;
}

void free_wide_slot(int i) {
  if (gl_wide.cur == gl_wide.fbo[i]) gl_wide.cur = 0;
  p_glDeleteFramebuffers(1, &gl_wide.fbo[i]);
  glDeleteTextures(1, &gl_wide.tex[i]);
  p_glDeleteRenderbuffers(1, &gl_wide.rb[i]);
  gl_wide.fbo[i] = gl_wide.tex[i] = gl_wide.rb[i] = 0;
  gl_wide.base[i] = -1;
  gl_wide.as[i] = 0;
  gl_wide.wst_x0[i] = gl_wide.wst_y0[i] = gl_wide.wst_x1[i] = gl_wide.wst_y1[i] = 0;
}

// The surface is large enough for the new scale but no replacement could
// be had: resampled onto itself through the scratch, strip by strip, in the
// order that never overwrites rows still to be read (a shrink moves rows
// toward row 0, a growth away from it).
void rescale_wide_in_place(int i, int old, int nw, const int spans[2][2], int n, int r0, int r1) {
  GlObjects &o = gl_renderer.obj;
  const int w = gl_wide.w;
  if (!stage_tex_grow(o.scratch_tex, &o.scratch_w, &o.scratch_h, w * old, kWideStripRows * old,
                      "copy/stencil scratch", &gl_coherence.scratch_refused_logged))
    return;
  const int strips = (r1 - r0 + kWideStripRows - 1) / kWideStripRows;
  for (int k = 0; k < strips; ++k) {
    const int index = nw < old ? k : strips - 1 - k;
    const int a = r0 + index * kWideStripRows, b = std::min(a + kWideStripRows, r1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_wide.fbo[i]);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.scratch_fbo);
    glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer(0, a * old, w * old, b * old, 0, 0, w * old, (b - a) * old, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    for (int sp = 0; sp < n; ++sp)
      dyn_rescale_rect(o.scratch_tex, spans[sp][0] * old, 0, old, gl_wide.fbo[i], spans[sp][0], a,
                       spans[sp][1] - spans[sp][0], b - a, nw);
  }
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Every native-wide surface follows the step: resampled into a surface at
// the new scale over the rows it has presented since the last step; kept
// and resampled in place when no replacement can be had but it is large
// enough; deleted when it is too small (the frontend then presents its CPU
// picture until the surface is made again). Returns the surfaces
// reallocated.
int rescale_wide(int old, int nw) {
  if (gl_wide.w <= 0) return 0;
  int spans[2][2];
  const int n = wide_spans(spans);
  int reallocs = 0;
  for (int i = 0; i < kGlWideSlots; ++i) {
    if (!gl_wide.fbo[i]) continue;
    const bool rows_known = gl_wide.dyn_y0[i] < gl_wide.dyn_y1[i];
    const int r0 = rows_known ? gl_wide.dyn_y0[i] : 0, r1 = rows_known ? gl_wide.dyn_y1[i] : 512;
    GLuint tex = 0, rb = 0, fbo = 0;
    if (wide_alloc_surface(nw, &tex, &rb, &fbo)) {
      for (int sp = 0; sp < n; ++sp)
        dyn_rescale_rect(gl_wide.tex[i], spans[sp][0] * old, r0 * old, old, fbo, spans[sp][0], r0,
                         spans[sp][1] - spans[sp][0], r1 - r0, nw);
      if (gl_wide.cur == gl_wide.fbo[i]) gl_wide.cur = fbo;
      p_glDeleteFramebuffers(1, &gl_wide.fbo[i]);
      glDeleteTextures(1, &gl_wide.tex[i]);
      p_glDeleteRenderbuffers(1, &gl_wide.rb[i]);
      gl_wide.fbo[i] = fbo;
      gl_wide.tex[i] = tex;
      gl_wide.rb[i] = rb;
      gl_wide.as[i] = nw;
      ++reallocs;
    } else if (gl_wide.as[i] < nw) {
      free_wide_slot(i);
      continue;
    } else {
      rescale_wide_in_place(i, old, nw, spans, n, r0, r1);
    }
    gl_wide.dyn_y0[i] = gl_wide.dyn_y1[i] = 0;
    // Stencil bit 0 is not carried over: the whole surface is due for a rebuild.
    wst_add(i, 0, 0, gl_wide.w, 512);
  }
  return reallocs;
}

// The scratch goes back to its standard size at the new scale.
void shrink_scratch(int nw) {
  GlObjects &o = gl_renderer.obj;
  const int std_w = nw < 3 ? 1024 * nw : 2048;
  const int std_h = (nw < 3 || 512 * nw <= 2048) ? 512 * nw : 2048;
  if (o.scratch_w > std_w || o.scratch_h > std_h) {
    glBindTexture(GL_TEXTURE_2D, o.scratch_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std_w, std_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    o.scratch_w = std_w;
    o.scratch_h = std_h;
  }
}

// The renderer draws at the new scale from here on: shifts, mask stencils
// and every present surface start over.
void commit_scale(int nw) {
  gl_renderer.hr_scale = gl_renderer.out_scale = nw;
  gl_renderer.shift_hr = gl_renderer.shift_hi = 0.5f / float(nw) - kShiftBias;
  set_shift_uniforms(gl_renderer.shift_hr);
  gl_coherence.stencil_valid = 0;
  gl_coherence.stencil_stale = GlDirtyRect{0, 0, 1023, 511, 1};
  if (gl_coherence.mask_check) rebuild_mask_stencils();
  if (gl_dyn_pass.backup_invalidate) gl_dyn_pass.backup_invalidate();
  if (gl_dyn_pass.generations_reset) gl_dyn_pass.generations_reset();
  coh_mark_all_present_dirty();
}

// Drains what is pending into the old surface.
void drain_old_surface() {
  gl_flush_batches(kSiteScaleStep);
  gl_flush_uploads_if_queued();
  hiw_flush_rule();
  if (gl_coherence.pack_dirty.valid && !gl_coherence.fg_drawing) pack_flush();
}

// The 1x snapshot of the old surface, and the rectangles whose detail is kept.
int snapshot_1x(int old, GlDynRect rects[2]) {
  dyn_pass_begin(d.tl_prog, d.tl_fbo, 0, 0, 1024, 512, gl_renderer.obj.hr_tex);
  p_glUniform1i(d.tl_hr, 0);
  p_glUniform1i(d.tl_s, old);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  dyn_pass_end();
  return keep_hires_rects(old, rects);
}

// The new surface seeded from the 1x snapshot.
void reseed(int nw) {
  GlObjects &o = gl_renderer.obj;
  dyn_pass_begin(d.seed_prog, o.hr_fbo, 0, 0, 1024 * nw, 512 * nw, d.tl_tex);
  p_glUniform1i(d.seed_src, 0);
  p_glUniform1i(d.seed_s, nw);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  dyn_pass_end();
}

// The kept rectangles, rescaled from the scratch into the new surface.
void rects_back(int old, int nw, const GlDynRect *rects, int kept) {
  GlObjects &o = gl_renderer.obj;
  int column = 0;
  for (int i = 0; i < kept; ++i) {
    const GlDynRect &r = rects[i];
    dyn_rescale_rect(o.scratch_tex, column, 0, old, o.hr_fbo, r.x, r.y, r.w, r.h, nw);
    column += r.w * old;
  }
}

// t holds the step's six instants: start, drained, snapshot, reseeded,
// rectangles back, wide surfaces done; total runs from the start to the
// installed scale, its stencil and the invalidated presents.
void record_step(int old, int nw, const double t[6], double total, int kept, bool fresh, int wide_reallocs) {
  {
    StatsLock lock;
    GlDynresStats &st = s_stats;
    ++st.steps_applied;
    st.last_from = old;
    st.last_to = nw;
    st.last_total_ms = total;
    st.last_drain_ms = t[1] - t[0];
    st.last_snapshot_ms = t[3] - t[1];
    st.last_rects_ms = t[4] - t[3];
    st.last_wide_ms = t[5] - t[4];
    st.last_rects_kept = uint32_t(kept);
    if (fresh) ++st.hires_allocs;
    st.wide_reallocs += uint64_t(wide_reallocs);
  }
  if (d.timing == 1)
    psx_log_out(QV_LOG "dynamic resolution %dx -> %dx in %.2f ms (drain %.2f, 1x+rects %.2f, reseed %.2f, rects back "
                       "%.2f, wide %.2f)\n",
                old, nw, total, t[1] - t[0], t[2] - t[1], t[3] - t[2], t[4] - t[3], t[5] - t[4]);
}

}  // namespace

int dyn_apply(int target) {
  if (!gl_renderer.dyn_alloc_scale || !gl_renderer.raster_ok || !gl_renderer.ctx || gl_renderer.hiw) {
    count_refusal();
    return 0;
  }
  const int nw = std::clamp(target, 1, gl_renderer.dyn_alloc_scale), old = gl_renderer.hr_scale;
  if (nw == old) return 1;
  if (gl_pass.active) {
    {
      StatsLock lock;
      ++s_stats.steps_deferred;
    }
    d.pending = nw;
    return 0;
  }
  timing_on();
  double t[6];
  t[0] = now_ms();
  drain_old_surface();
  finish_if_timing();
  t[1] = now_ms();
  GlDynRect rects[2];
  const int kept = snapshot_1x(old, rects);
  finish_if_timing();
  t[2] = now_ms();
  bool fresh = false;
  if (!replace_surface(old, nw, &fresh)) return 0;
  reseed(nw);
  finish_if_timing();
  t[3] = now_ms();
  rects_back(old, nw, rects, kept);
  t[4] = now_ms();
  // Native-wide surfaces follow the scale; their drawn areas are whole.
  const int wide_reallocs = rescale_wide(old, nw);
  shrink_scratch(nw);
  finish_if_timing();
  t[5] = now_ms();
  commit_scale(nw);
  record_step(old, nw, t, now_ms() - t[0], kept, fresh, wide_reallocs);
  return 1;
}

void gl_dyn_apply_pending(void) {
  if (!d.pending) return;
  const int target = d.pending;
  d.pending = 0;
  dyn_apply(target);
}


void gl_dyn_note_swap(uint64_t ticks) {
  d.last_swap_ticks = ticks;
  if (!d.on) return;
  s_ledger.swap_ticks += ticks;
  ++s_ledger.swaps;
}

void gl_dyn_note_interp(uint64_t idle_ticks, uint64_t present_ticks, int presents) {
  if (!d.on) return;
  s_ledger.idle_ticks += idle_ticks;
  s_ledger.interp_ticks += present_ticks;
  s_ledger.interp_presents += uint64_t(presents);
}

int gl_dyn_note_pass(uint64_t ticks) {
  if (!d.on) return 0;
  s_ledger.pass_ticks += ticks;
  return 1;
}

// ---- start-up and shutdown ----

void gl_dynamic_resolution_startup(void) {
  d.pending = 0;
  gl_renderer.dyn_alloc_scale = 0;
  {
    StatsLock lock;
    s_stats = GlDynresStats{};
  }
  s_ledger = GlHostLedger{};
  if (!d.on || !gl_renderer.ctx || gl_renderer.hiw || gl_coherence.cpu_auth_dual || gl_renderer.hr_scale <= 1) return;
  if (dyn_resources()) {
    gl_renderer.dyn_alloc_scale = gl_renderer.hr_scale;
    psx_log_out(QV_LOG "GL dynamic resolution: levels 1x..%dx (surfaces allocated at the level, ceiling %dx)\n",
                gl_renderer.hr_scale, gl_renderer.hr_scale);
  } else {
    psx_log_out(QV_LOG "GL dynamic resolution unavailable (step resources failed); the scale stays %dx\n",
                gl_renderer.hr_scale);
  }
}

void gl_dyn_forget_objects(void) {
  d.tl_prog = d.seed_prog = d.rs_prog = 0;
  d.tl_tex = d.tl_fbo = 0;
  gl_renderer.dyn_alloc_scale = 0;
  d.pending = 0;
  d.timing = -1;
}

// ---- control ----

namespace {
// The render-thread bracket: 1 when this thread may go on with the
// context, 0 when it is gone.
bool take_context(const char *reason) {
  if (gl_rt_shared.running && !rt_on_render_thread()) gl_rt_bracket(reason);
  return gl_renderer.ctx != nullptr;
}

// Requests and immediate steps share their recording: 1 when the step was
// handed to the render thread (or already was), 0 to go on here.
int record_step(int target, bool *handled) {
  *handled = false;
  if (!rt_can_record()) return 0;
  if (gpu_display_is_depth24()) {
    gl_rt_bracket("depth24");
    return 0;
  }
  *handled = true;
  if (target == glrt.rthm_scale) return 1;
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const uint32_t words[6] = {uint32_t(target), info.disabled ? 1u : 0u, uint32_t(info.x), uint32_t(info.y),
                             uint32_t(info.width), uint32_t(info.height)};
  if (rth_record_words(kOpScaleStep, 0, words, 6)) {
    glrt.rthm_scale = target;
    return 1;
  }
  *handled = false;
  gl_rt_bracket("dyn_step");
  return 0;
}
}  // namespace

extern "C" {

int gl_renderer_set_dynamic_resolution(int on) {
  if (!gl_renderer.ctx) {
    d.on = on != 0;
    return d.on;
  }
  if (gl_rt_shared.running) {
    if (!rt_on_render_thread()) gl_rt_bracket("set_dynamic_resolution");
    d.on = on != 0;
    if (!gl_renderer.ctx) return on != 0;
  } else {
    d.on = on != 0;
  }
  if (!gl_renderer.raster_ok) return 0;
  if (on) {
    if (gl_renderer.dyn_alloc_scale || gl_renderer.hiw || gl_coherence.cpu_auth_dual || gl_renderer.hr_scale < 2)
      return gl_renderer.dyn_alloc_scale | gl_renderer.hiw | gl_coherence.cpu_auth_dual;
    if (!dyn_resources()) return 0;
    gl_renderer.dyn_alloc_scale = gl_renderer.hr_scale;
    return gl_renderer.dyn_alloc_scale;
  }
  // Off: the scale returns to the ceiling after the next present; the
  // resources stay for the next time.
  if (gl_renderer.dyn_alloc_scale) d.pending = gl_renderer.dyn_alloc_scale;
  return gl_renderer.dyn_alloc_scale;
}

int gl_renderer_dynamic_resolution_ceiling(void) { return d.on && gl_renderer.raster_ok ? gl_renderer.dyn_alloc_scale : 0; }

int gl_renderer_request_internal_scale(int scale) {
  if (!gl_renderer.dyn_alloc_scale || !gl_renderer.raster_ok) return 0;
  const int target = std::clamp(scale, 1, gl_renderer.dyn_alloc_scale);
  bool handled = false;
  const int recorded = record_step(target, &handled);
  if (handled) return recorded;
  d.pending = target == gl_renderer.hr_scale ? 0 : target;
  return 1;
}

int gl_renderer_step_internal_scale_now(int scale) {
  if (!gl_renderer.dyn_alloc_scale || !gl_renderer.raster_ok) return 0;
  const int target = std::clamp(scale, 1, gl_renderer.dyn_alloc_scale);
  bool handled = false;
  const int recorded = record_step(target, &handled);
  if (handled) return recorded;
  d.pending = 0;
  return dyn_apply(target) && gl_renderer.hr_scale == target ? 1 : 0;
}

int gl_renderer_internal_scale_live_capable(void) {
  return gl_renderer.ctx && gl_renderer.raster_ok && !gl_renderer.hiw && !gl_coherence.cpu_auth_dual ? 1 : 0;
}

int gl_renderer_set_internal_scale_live(int scale) {
  if (!gl_renderer.ctx) return 0;
  if (!take_context("set_internal_scale_live")) return 0;
  if (!gl_renderer.raster_ok || gl_renderer.hiw || gl_coherence.cpu_auth_dual || gl_pass.active) return 0;
  const int n = gl_live_scale_fit(scale, gl_renderer.gl_max_dim, gl_renderer.vram_budget);
  int old_ceiling = gl_renderer.dyn_alloc_scale;
  if (!gl_renderer.dyn_alloc_scale) {
    if (!dyn_resources()) return 0;
    old_ceiling = gl_renderer.hr_scale;
  }
  gl_renderer.dyn_alloc_scale = n;
  if (!dyn_apply(n) || gl_renderer.hr_scale != n) {
    gl_renderer.dyn_alloc_scale = old_ceiling;
    return 0;
  }
  d.pending = 0;
  glrt.rthm_scale = n;
  gl_renderer.req_scale = n;
  return n;
}

void gl_renderer_dynres_stats(GlDynresStats *out) {
  if (!out) return;
  {
    StatsLock lock;
    *out = s_stats;
  }
  const bool ready = gl_renderer.raster_ok != 0;
  out->ceiling = ready && d.on ? gl_renderer.dyn_alloc_scale : 0;
  if (gl_rt_shared.running && !rt_on_render_thread() && !rt_held()) {
    out->scale = ready ? glrt.rthm_scale : 0;
    out->pending = 0;
  } else {
    out->scale = ready ? gl_renderer.hr_scale : 0;
    out->pending = d.pending;
  }
}

void gl_renderer_host_ledger(GlHostLedger *out) {
  if (out) *out = s_ledger;
}
}
