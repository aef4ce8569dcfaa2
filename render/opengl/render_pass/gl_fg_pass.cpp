// render/opengl/render_pass/gl_fg_pass.cpp — the OpenGL renderer's side of a
// render-pass transaction: whether passes can run here (and why not), the begin
// that opens or extends a generation and backs up what the pass may overwrite,
// the end that keeps the pass's picture as a generation image, the rollback
// with its verification, the counters and the begin diagnosis, and the table
// handed to the transaction (render/framegen/render_pass/render_pass.h).
//
// Index: availability; begin; end and rollback; the table; public entries.
//
// Stereo eyes and local views share the begin and the rollback. Their
// availability belongs to the stereo pair store (stereo/), which registers
// it in the transaction's table; until it does, both answer 1 (cannot run).
#include <cstdlib>

#include "diag/log.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_pass/gl_rp.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/vram/gl_write_guard.h"
#include "render/opengl/wide/gl_wide.h"


namespace {

enum { kKindPass = 0, kKindStereo = 1, kKindLocalView = 2 };
constexpr int kVramW = 1024, kVramH = 512;

// Owned by the emulation thread; the switches are read once.
struct GlPassSide {
  int force_refuse = -1; /* -1 until PSX_RENDER_PASS_REFUSE was read */
  int local = 0;         /* the open transaction is a local view */
  int verify_ok = 1;     /* the last rollback's verification */
  uint64_t journaled = 0, backups_reused = 0;
  RenderPassBeginDiag diag{};
};
GlPassSide s_side;

bool env_on(const char *name) {
  const char *v = std::getenv(name);
  return v && v[0] && v[0] != '0';
}

// ---- availability ----------------------------------------------------------------
int refusal() {
  if (gl_coherence.hd_native_authority || (gl_coherence.cpu_auth_dual && !render_pass_netplay_enabled()) ||
      gl_rp_refusal_forced() || gl_renderer.hiw)
    return RENDER_PASS_REFUSED;
  return RENDER_PASS_AVAILABLE;
}

int pass_availability() {
  const GlInterpView v = gl_interp_view();
  if (!gl_renderer.ctx || !gl_renderer.raster_ok || !v.enabled || v.suspended || v.source != 1 ||
      !(v.source_hz > 0.0))
    return RENDER_PASS_CANNOT;
  if (const int refused = refusal()) return refused;
  return v.valid > 0 ? RENDER_PASS_AVAILABLE : RENDER_PASS_BUSY;
}

// The availability of the kind being begun: a plain pass's here, a stereo
// eye's and a local view's as the pair store registered them.
int begin_availability(int kind) {
  if (kind == kKindPass) return pass_availability();
  const RenderPassRenderer &r = *render_pass_renderer();
  return kind == kKindStereo ? r.stereo_unavailable() : r.local_view_unavailable();
}

// ---- begin ---------------------------------------------------------------------------
void diag_open(RenderPassBeginDiag &d, int status, int open_generation) {
  const GlInterpView v = gl_interp_view();
  d = RenderPassBeginDiag{};
  d.status = uint32_t(status);
  d.active = gl_pass.active;
  d.hr_scale = gl_renderer.hr_scale;
  d.out_scale = gl_renderer.out_scale;
  d.capture_w = v.w;
  d.capture_h = v.h;
  d.source_path = v.source_path;
  d.open_gen = open_generation;
  d.generation = gl_gen.write;
}

void diag_slot(RenderPassBeginDiag &d) {
  const RenderPassGeneration &g = gl_gen.gen[gl_gen.write];
  d.generation = gl_gen.write;
  d.valid = g.valid;
  d.promoted = g.promoted;
  d.generation_rect[0] = g.crop_x, d.generation_rect[1] = g.crop_y;
  d.generation_rect[2] = g.crop_w, d.generation_rect[3] = g.crop_h;
}

// The write slot for a new generation: free, else the oldest but the shown one.
void choose_write_slot() {
  uint32_t valid = 0;
  uint64_t serials[kGlGenSlots];
  for (int i = 0; i < kGlGenSlots; ++i) {
    if (gl_gen.gen[i].valid) valid |= 1u << i;
    serials[i] = gl_gen.gen[i].serial;
  }
  const int slot = render_pass_generation_write(gl_gen.cur, valid, serials, kGlGenSlots);
  if (slot >= 0) gl_gen.write = slot;
}

// The picture a plain pass keeps: its crop and capture size; a reason or null.
const char *decide_capture(int x, int y, int w, int h, int crop[4], RenderPassBeginDiag &d) {
  const GlInterpView v = gl_interp_view();
  const int wide_slot = v.source_path == 1 && gl_wide.w > 0 ? wide_slot_of(x) : -1;
  crop[0] = x, crop[1] = y, crop[2] = w, crop[3] = h;
  if (wide_slot >= 0) {
    const int ws = gl_wide.as[wide_slot] > 0 ? gl_wide.as[wide_slot] : 1;
    d.wide = 1;
    d.requested_w = ws * gl_wide.w;
    d.requested_h = ws * h;
    return nullptr;
  }
  if (v.crop_known) {
    if (v.crop_x < x || v.crop_y < y || v.crop_x + v.crop_w > x + w || v.crop_y + v.crop_h > y + h)
      return "present_crop";
    crop[0] = v.crop_x, crop[1] = v.crop_y, crop[2] = v.crop_w, crop[3] = v.crop_h;
  }
  const int s = gl_renderer.hr_scale > 0 ? gl_renderer.hr_scale : 1;
  d.requested_w = s * crop[2];
  d.requested_h = s * crop[3];
  return nullptr;
}

// A new generation in the write slot with the real frame as image 0.
const char *open_generation(int x, int y, int w, int h, uint32_t plan_period, const int crop[4],
                            RenderPassBeginDiag &d) {
  const GlInterpView v = gl_interp_view();
  if (d.requested_w != v.w || d.requested_h != v.h) return "capture_size";
  const int slot = gl_gen.write;
  if (!pass_gen_reserve(slot, 1, v.w, v.h, &d)) return "generation_reserve";
  RenderPassGeneration &g = gl_gen.gen[slot];
  g = RenderPassGeneration{};
  g.serial = ++gl_gen.order;
  g.open_cycle = pass_guest_cycle();
  g.crop_x = crop[0], g.crop_y = crop[1], g.crop_w = crop[2], g.crop_h = crop[3];
  g.rect_x = x, g.rect_y = y, g.rect_w = w, g.rect_h = h;
  g.capture_w = v.w;
  g.capture_h = v.h;
  g.source_path = d.wide ? 1 : 0;
  g.plan_period = plan_period > 0 ? plan_period : 1;
  g.flip_shown = gl_gen.flip_shown;
  pass_capture_into(gl_gen.tex[slot][0], g);
  g.image_count = 1;
  g.valid = 1;
  diag_slot(d);
  return nullptr;
}

// 4. The generation a plain pass adds to; a reason or null.
const char *prepare_generation(int x, int y, int w, int h, int open_gen, uint32_t plan_period,
                               RenderPassBeginDiag &d) {
  int crop[4];
  if (const char *why = decide_capture(x, y, w, h, crop, d)) return why;
  if (open_gen) return open_generation(x, y, w, h, plan_period, crop, d);
  const RenderPassGeneration &g = gl_gen.gen[gl_gen.write];
  if (!g.valid || g.promoted || g.rect_x != x || g.rect_y != y || g.rect_w != w || g.rect_h != h)
    return "generation_state";
  return nullptr;
}

int transaction_begin(int x, int y, int w, int h, int open_gen, uint32_t plan_period, int reuse, int kind) {
  RenderPassBeginDiag &d = s_side.diag;
  const int status = begin_availability(kind);
  diag_open(d, status, open_gen);
  if (kind == kKindPass && open_gen) choose_write_slot();
  diag_slot(d);
  if (status) d.reason = "gl_status";
  else if (gl_pass.active) d.reason = "gl_active";
  else if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > kVramW || y + h > kVramH) d.reason = "rect_range";
  if (d.reason) return 0;
  gl_rp_allocs_begin = gl_rp_allocs;
  gl_rp_flush_pending();
  if (kind == kKindPass) {
    d.reason = prepare_generation(x, y, w, h, open_gen, plan_period, d);
    if (d.reason) return 0;
  }
  if (reuse && kind != kKindLocalView && gl_rp_backup_matches(x, y, w, h)) {
    ++s_side.backups_reused;
  } else if (!gl_rp_backup_take(x, y, w, h, &d)) {
    if (!d.reason) d.reason = d.resource ? d.resource : "gl_backup";
    return 0;
  }
  gl_pass = GlPassState{0, x, y, w, h, 1};
  gl_pass_journal = GlPassJournalTable{gl_pass_backup_surfaces, gl_rp_note_journaled};
  if (gl_rp_verify_on()) gl_rp_verify_take();
  s_side.local = kind == kKindLocalView;
  gl_renderer.pass_cpu_journal.count = 0;
  gl_pass.active = 1;
  return 1;
}

// ---- end and rollback ----------------------------------------------------------------
// transaction_restore_ex: everything put back; a committed local view keeps
// its colour on the high-resolution surface and shows it at the next present.
void transaction_restore(int commit) {
  if (!gl_pass.active) return;
  gl_rp_backup_restore(commit);
  const GlPassState was = gl_pass;
  gl_pass = GlPassState{};
  s_side.local = 0;
  if (commit) {
    coh_mark_present_rect(was.x, was.y, was.x + was.w - 1, was.y + was.h - 1);
    s_side.verify_ok = 1;
  } else if (gl_rp_verify_on()) {
    s_side.verify_ok = gl_rp_verify_check();
  }
}

// Inserts the texture at the end by phase, never moving image 0.
void insert_by_phase(int slot, uint32_t phase) {
  RenderPassGeneration &g = gl_gen.gen[slot];
  GLuint *tex = gl_gen.tex[slot];
  const GLuint fresh = tex[g.image_count];
  uint32_t at = g.image_count;
  while (at > 1 && g.phases[at - 1] > phase) {
    tex[at] = tex[at - 1];
    g.phases[at] = g.phases[at - 1];
    --at;
  }
  tex[at] = fresh;
  g.phases[at] = phase;
  ++g.image_count;
}

void keep_pass_image(uint32_t phase) {
  const int slot = gl_gen.write;
  RenderPassGeneration &g = gl_gen.gen[slot];
  if (!g.valid || g.promoted || g.image_count > RENDER_PASS_MAX_IMAGES - 1) return;
  if (g.image_count + 1 > render_pass_image_cap(g.capture_w, g.capture_h)) return;
  RenderPassBeginDiag scratch{};
  if (!pass_gen_reserve(slot, g.image_count + 1, g.capture_w, g.capture_h, &scratch)) return;
  pass_capture_into(gl_gen.tex[slot][g.image_count], g);
  insert_by_phase(slot, phase);
}

void pass_end(uint32_t commit_phase, int commit) {
  if (!gl_pass.active) return;
  gl_rp_flush_pending();
  if (commit && commit_phase) keep_pass_image(commit_phase);
  transaction_restore(0);
}

// ---- the table -------------------------------------------------------------------------
int pass_unavailable() {
  gl_rt_bracket("pass_unavailable");
  return pass_availability();
}
int not_built() { return RENDER_PASS_CANNOT; }
int pass_begin(int x, int y, int w, int h, int open_gen, uint32_t plan_period, int reuse) {
  gl_rt_bracket("pass_begin");
  return transaction_begin(x, y, w, h, open_gen, plan_period, reuse, kKindPass);
}
int local_view_begin(int x, int y, int w, int h) {
  gl_rt_bracket("local_view_begin");
  return transaction_begin(x, y, w, h, 0, 0, 0, kKindLocalView);
}
int stereo_begin(int x, int y, int w, int h, int) {
  gl_rt_bracket("stereo_begin");
  return transaction_begin(x, y, w, h, 0, 0, 0, kKindStereo);
}
void end_pass(uint32_t commit_phase, int commit) {
  gl_rt_bracket("pass_end");
  pass_end(commit_phase, commit);
}
int local_view_end(int commit) {
  gl_rt_bracket("local_view_end");
  if (!gl_pass.active) return 0;
  transaction_restore(commit ? 1 : 0);
  return 1;
}
uint64_t pass_leaks() { return gl_pass_refusals; }
int verify_vram() { return s_side.verify_ok; }
void begin_diag(RenderPassBeginDiag *dst) {
  if (dst) *dst = s_side.diag;
}

}  // namespace

int gl_rp_availability(int kind) { return kind == kKindPass ? pass_availability() : RENDER_PASS_CANNOT; }

int gl_rp_transaction_begin(int x, int y, int w, int h, int open_generation, uint32_t plan_period, int reuse,
                            int kind) {
  return transaction_begin(x, y, w, h, open_generation, plan_period, reuse, kind);
}

void gl_rp_transaction_restore(int commit) { transaction_restore(commit); }

void gl_rp_note_journaled(void) { ++s_side.journaled; }

int gl_rp_refusal_forced(void) {
  if (s_side.force_refuse < 0) {
    s_side.force_refuse = env_on("PSX_RENDER_PASS_REFUSE") ? 1 : 0;
    if (s_side.force_refuse) psx_log(QV_LOG "render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
  }
  return s_side.force_refuse;
}

extern "C" {

int gl_renderer_pass_unavailable(void) { return pass_unavailable(); }
int gl_renderer_pass_ready(void) {
  gl_rt_bracket("pass_ready");
  return pass_availability() == RENDER_PASS_AVAILABLE ? 1 : 0;
}

int gl_renderer_pass_force_refuse(int flag) {
  gl_rt_bracket("pass_force_refuse");
  s_side.force_refuse = flag ? 1 : 0;
  return s_side.force_refuse;
}

int gl_renderer_pass_begin(int x, int y, int w, int h, int open_gen, uint32_t plan_period, int reuse) {
  return pass_begin(x, y, w, h, open_gen, plan_period, reuse);
}
void gl_renderer_pass_end(uint32_t commit_phase, int commit) { end_pass(commit_phase, commit); }

uint64_t gl_renderer_pass_leaks(void) {
  gl_rt_bracket("pass_leaks");
  return gl_pass_refusals;
}
int gl_renderer_pass_verify_vram(void) {
  gl_rt_bracket("pass_verify_vram");
  return s_side.verify_ok;
}
uint64_t gl_renderer_pass_journaled(void) {
  gl_rt_bracket("pass_journaled");
  return s_side.journaled;
}
uint64_t gl_renderer_pass_backups_reused(void) {
  gl_rt_bracket("pass_backups_reused");
  return s_side.backups_reused;
}
void gl_renderer_pass_begin_diag(RenderPassBeginDiag *dst) {
  gl_rt_bracket("pass_begin_diag");
  begin_diag(dst);
}

void gl_renderer_register_render_passes(void) {
  static const RenderPassRenderer kSide = {
      pass_unavailable, not_built,      not_built,         pass_begin,      local_view_begin,
      stereo_begin,     end_pass,       local_view_end,    nullptr,         pass_leaks,
      verify_vram,      begin_diag,     gl_rp_note_cost,   gl_rp_service_presents,
      gl_rp_plan,       gl_rp_set_flip_shown, interp_counter, interp_frequency,
      nullptr};  // the draw counts come with the stereo store
  render_pass_register_renderer(&kSide);
}

}  // extern "C"
