// render/opengl/stereo/gl_stereo.cpp — the stereo pair store: availability of
// stereo and local-view passes, the eye and local-view transactions over
// the renderer's pass transaction, the two pair slots with their eye
// textures, publication, the read-back of a staged pair, diagnostics, and
// the table handed to the stereo producer.
//
// Index: state; availability; eye targets; transactions; publication and
// read-back; the producer's table.
#include "render/opengl/stereo/gl_stereo.h"

#include "gpu/gpu_display24.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_pass/gl_rp.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/stereo/gl_stereo_internal.h"
#include "render/opengl/stereo/gl_stereo_vr.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"

// One instance holds both slots: pair[current] is the published one and pair[current ^ 1] the
// staging one. valid says whether the published slot may be shown, and open_kind which kind of
// transaction is running, 0 for none. There is no lock here; the entries that drive passes and
// publication call gl_rt_bracket before touching it.
GlStereoState gl_stereo;

namespace {

constexpr uint64_t kEyeBytesLimit = 268435456;  // of a 16-byte-per-pixel eye: 16,777,216 pixels
// Both kinds must stay nonzero, because open_kind uses 0 for no open transaction.
constexpr int kPassStereo = 1, kPassLocalView = 2;

// The renderer's own pass transaction: backups of the surfaces under the
// rectangle, put back at the end unless kept.
int transaction_open(int kind, int x, int y, int width, int height, int reuse) {
  // kind comes first in the stereo table but last in gl_rp_transaction_begin.
  return gl_rp_transaction_begin(x, y, width, height, 0, 0, reuse, kind);
}
void transaction_restore(int keep) { gl_rp_transaction_restore(keep); }

// The pass rectangle of the high-resolution surface, blitted into fbo; the
// renderer's draw framebuffer is bound again afterwards.
int capture_pass_rect(uint32_t fbo, int width, int height) {
  // A scale of zero or less counts as 1. capture_eye sizes the target by the same rule, so source
  // and destination match and the blit copies pixel for pixel: a 320 x 240 pass at scale 4 reads
  // 1280 x 960.
  const int s = gl_renderer.hr_scale > 0 ? gl_renderer.hr_scale : 1;
  GLint draw = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  // The scissor test also clips blits, so a leftover scissor box would cut the captured eye.
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  p_glBlitFramebuffer(s * gl_pass.x, s * gl_pass.y, s * (gl_pass.x + gl_pass.w), s * (gl_pass.y + gl_pass.h), 0, 0,
                      width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
  if (scissor) glEnable(GL_SCISSOR_TEST);
  // GL failures are not reported by this result; capture_eye finds them with glGetError.
  return 1;
}

// The frame trace's per-eye figures: primitives built and texture bytes
// uploaded (RGBA8 texels of the upload diagnostics) since start-up.
void draw_counts(RenderPassDrawCounts *out) {
  if (!out) return;
  GlRuntimeDiag uploads{};
  gl_renderer_runtime_diag(&uploads);
  gl_renderer_scene_prim_counts(&out->prims, &out->tex_prims);
  // Four bytes per RGBA8 texel: 1000 uploaded pixels count as 4000 bytes.
  out->tex_bytes = uploads.pixels * 4;
}

const GlStereoPassOps kTransaction = {transaction_open, transaction_restore, capture_pass_rect};
GlStereoPassOps s_pass = kTransaction;  // emulation thread

// ---- availability ------------------------------------------------------------------
bool cannot_run() { return !gl_renderer.ctx || !gl_renderer.raster_ok || !gl_renderer.obj.hr_fbo; }

// The tests run in order and the first match decides, so a renderer that cannot run answers CANNOT
// even when a refusal would also apply.
int stereo_unavailable() {
  if (cannot_run()) return RENDER_PASS_CANNOT;
  // A 24-bit display rules stereo out unless the render thread is running and this call is made on
  // it.
  if (gpu_display_is_depth24() && !(gl_rt_running() && gl_rt_on_render_thread())) return RENDER_PASS_CANNOT;
  if (gl_coherence.cpu_auth_dual || gl_coherence.hd_native_authority || gl_renderer.hiw || gl_wide.w > 0 ||
      gl_rp_refusal_forced())
    return RENDER_PASS_REFUSED;
  return RENDER_PASS_AVAILABLE;
}

// Local views need cpu_auth_dual, which makes stereo refuse, so for one renderer state at most one
// of the two is available. The 24-bit test has no render-thread exception here.
int local_view_unavailable() {
  if (cannot_run() || gpu_display_is_depth24()) return RENDER_PASS_CANNOT;
  if (!gl_coherence.cpu_auth_dual || gl_renderer.hiw || gl_rp_refusal_forced()) return RENDER_PASS_REFUSED;
  return RENDER_PASS_AVAILABLE;
}

// ---- eye targets ---------------------------------------------------------------------
StereoPairSlot &staging() { return gl_stereo.pair[gl_stereo.current ^ 1]; }

// The staging slot's eye texture and framebuffer at width x height.
bool make_eye_target(StereoPairSlot &slot, int eye, int width, int height) {
  GLuint &tex = slot.eye_texture[eye], &fbo = slot.eye_framebuffer[eye];
  // An unchanged size reuses the storage, so a steady stream of pairs allocates nothing. A failed
  // target has its size recorded as 0, which never matches a real request and so forces a new
  // attempt.
  if (tex && fbo && slot.eye_width[eye] == width && slot.eye_height[eye] == height) return true;
  if (!tex) glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps; with only level 0 defined, the texture would be
  // incomplete when sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!fbo) p_glGenFramebuffers(1, &fbo);
  p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  const bool complete = p_glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  slot.eye_width[eye] = complete ? width : 0;
  slot.eye_height[eye] = complete ? height : 0;
  return complete;
}

// GL can hold several error flags, so one glGetError call may not clear them. The limit of 16
// keeps the loop finite if errors never stop, for example without a usable context.
void drain_gl_errors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Copies the open pass into the staging slot. The eye's mask bit is set last, so a failed capture
// does not add it.
bool capture_eye(int eye) {
  const int scale = gl_renderer.hr_scale > 0 ? gl_renderer.hr_scale : 1;
  // The products are formed in 64 bits so that a large scale cannot overflow before the limit is
  // tested. A 320 x 240 pass fits at scale 14 (15,052,800 pixels) and is refused at 16
  // (19,660,800).
  const int64_t width = int64_t(gl_pass.w) * scale, height = int64_t(gl_pass.h) * scale;
  if (width < 1 || height < 1 || uint64_t(width * height) * 16 > kEyeBytesLimit) return false;
  StereoPairSlot &slot = staging();
  if (!make_eye_target(slot, eye, int(width), int(height))) return false;
  // Errors left by earlier calls are cleared first; otherwise the check after the copy would blame
  // this capture for them.
  drain_gl_errors();
  if (!s_pass.capture_into(slot.eye_framebuffer[eye], int(width), int(height)) || glGetError() != GL_NO_ERROR) {
    drain_gl_errors();
    return false;
  }
  // Left adds 1 and right adds 2, so 3 means both eyes are present, which publication and
  // read-back require.
  slot.eye_mask |= 1u << eye;
  return true;
}

// Pending batches and CPU uploads reach the surfaces before they are read.
void flush_pending() {
  gl_flush_batches(kSitePassJournal);
  gl_flush_uploads_if_queued();
}

// ---- the producer's table ----------------------------------------------------------------
int store_publish(uint64_t id, uint64_t cycle, const GTERenderView *views) {
  return gl_renderer_stereo_publish(id, cycle, views);
}

}  // namespace

namespace qv::gl::stereo {
uint64_t eye_bytes_limit() { return kEyeBytesLimit; }
}  // namespace qv::gl::stereo

extern "C" {

// The table is copied, so the caller's need not outlive the call. A null member falls back to the
// renderer's own operation, and a null table restores all three.
void gl_stereo_register_pass_ops(const GlStereoPassOps *ops) {
  const GlStereoPassOps &g = ops ? *ops : kTransaction;
  s_pass.open = g.open ? g.open : kTransaction.open;
  s_pass.restore = g.restore ? g.restore : kTransaction.restore;
  s_pass.capture_into = g.capture_into ? g.capture_into : kTransaction.capture_into;
}

int gl_renderer_stereo_unavailable(void) {
  gl_rt_bracket("stereo_unavailable");
  return stereo_unavailable();
}

int gl_renderer_local_view_unavailable(void) {
  gl_rt_bracket("local_view_unavailable");
  return local_view_unavailable();
}

// Opens one eye's transaction, refusing while any pass is active. The source rectangle is stored
// only after the open succeeds, so a refused call leaves the staging slot as it was.
int gl_renderer_stereo_begin(int x, int y, int width, int height, int reuse) {
  gl_rt_bracket("stereo_begin");
  if (gl_pass.active || !s_pass.open(kPassStereo, x, y, width, height, reuse)) return 0;
  gl_stereo.open_kind = kPassStereo;
  StereoPairSlot &slot = staging();
  slot.src_x = x, slot.src_y = y, slot.src_w = width, slot.src_h = height;
  return 1;
}

// Closes only a transaction opened as stereo; a running local view is left alone and 0 is
// returned.
int gl_renderer_stereo_end(int eye, int capture) {
  gl_rt_bracket("stereo_end");
  if (!gl_pass.active || gl_stereo.open_kind != kPassStereo) return 0;
  flush_pending();
  // Capture has to come before the restore, which puts back the pixels the eye drew over. An eye
  // outside 0 to 1 fails here only when capture is asked for, and the transaction is still closed
  // below.
  const bool ok = !capture || (eye >= 0 && eye <= 1 && capture_eye(eye));
  s_pass.restore(0);  // an eye never changes the guest's VRAM
  gl_stereo.open_kind = 0;
  return ok ? 1 : 0;
}

int gl_renderer_local_view_begin(int x, int y, int width, int height) {
  gl_rt_bracket("local_view_begin");
  if (gl_pass.active || !s_pass.open(kPassLocalView, x, y, width, height, 0)) return 0;
  gl_stereo.open_kind = kPassLocalView;
  return 1;
}

// The counterpart for local views. keep is reduced to 0 or 1 for the restore operation, and only a
// kept view counts in local_commits.
int gl_renderer_local_view_end(int keep) {
  gl_rt_bracket("local_view_end");
  if (!gl_pass.active || gl_stereo.open_kind != kPassLocalView) return 0;
  flush_pending();
  s_pass.restore(keep ? 1 : 0);
  gl_stereo.open_kind = 0;
  if (keep) ++gl_stereo.local_commits;
  return 1;
}

// Needed before each new pair: after a publication the staging slot is the older pair, whose mask
// may still be 3, and without a reset its old images would count as captured. Only the mask is
// cleared, so the textures can be reused.
void gl_renderer_stereo_stage_reset(void) {
  gl_rt_bracket("stereo_stage_reset");
  staging().eye_mask = 0;
}

// Turns the staging slot into the current pair. Unless both eyes are captured at equal sizes it
// returns 0 and the pair on show stays. Null views store zeroed ones.
int gl_renderer_stereo_publish(uint64_t pair_id, uint64_t guest_cycle, const GTERenderView views[2]) {
  gl_rt_bracket("stereo_publish");
  StereoPairSlot &slot = staging();
  if (slot.eye_mask != 3u || slot.eye_width[0] != slot.eye_width[1] || slot.eye_height[0] != slot.eye_height[1])
    return 0;
  slot.pair_id = pair_id;
  slot.guest_cycle = guest_cycle;
  slot.eye_view[0] = views ? views[0] : GTERenderView{};
  slot.eye_view[1] = views ? views[1] : GTERenderView{};
  // With current 0, slot 1 was staged and now becomes current. The slot reference was bound before
  // the flip, so the dump below writes the pair just published.
  gl_stereo.current ^= 1;
  gl_stereo.valid = 1;
  if (gl_stereo.dump_left > 0) qv::gl::stereo::dump(slot);
  return 1;
}

// Reads the staging slot, so it must run before that pair is published. dst needs width * 2 *
// height * 4 bytes: 614,400 for 320 x 240.
int gl_renderer_stereo_stage_readback_pair(int width, int height, void *dst) {
  gl_rt_bracket("stereo_readback_pair");
  if (width < 1 || width > 1024 || height < 1 || height > 512 || !dst || staging().eye_mask != 3u) return 0;
  return qv::gl::stereo::readback(staging(), width, height, dst);
}

// The initialiser is positional and must follow the member order of StereoDiag. The current slot's
// figures are filled in even when valid is 0.
void gl_renderer_stereo_diag(StereoDiag *out) {
  gl_rt_bracket("stereo_diag");
  if (!out) return;
  const StereoPairSlot &cur = gl_stereo.pair[gl_stereo.current];
  *out = StereoDiag{cur.pair_id,      cur.guest_cycle,  gl_stereo.presents, gl_stereo.stale_frames,
                    gl_stereo.valid,  int32_t(staging().eye_mask), gl_stereo.mode, cur.eye_width[0],
                    cur.eye_height[0], 0};
}

// Forgets the pairs and counters but keeps the GL objects, their recorded sizes and any open
// transaction, so later captures can reuse the textures.
void gl_renderer_stereo_reset(void) {
  gl_rt_bracket("stereo_reset");
  gl_stereo.valid = 0;
  gl_stereo.pair[0].eye_mask = gl_stereo.pair[1].eye_mask = 0;
  gl_stereo.mode = 0;
  gl_stereo.dump_left = 0;
  gl_stereo.capture_count = 0;
  gl_stereo.presents = 0;
  gl_stereo.stale_frames = 0;
}

// Clears only the flag; the slot index stays, so the next publication flips as usual.
void gl_stereo_drop_pair(void) { gl_stereo.valid = 0; }
void gl_stereo_fill_tables(void) {
  gl_present_asks.stereo_present_displayed = gl_stereo_present_displayed;
  gl_present_asks.stereo_native_picture = gl_stereo_native_picture;
  gl_present_asks.stereo_native_swap = gl_stereo_native_swap;
  gl_pass_asks.stereo_drop_pair = gl_stereo_drop_pair;
}

// A mode other than 0 or 1 is refused and the present one stays in force.
int gl_renderer_stereo_set_presentation(int mode) {
  gl_rt_bracket("stereo_set_presentation");
  if (mode != 0 && mode != 1) return 0;
  gl_stereo.mode = mode;
  return 1;
}

// Needs the GL context current, as it deletes objects by name.
void gl_stereo_release_objects(void) {
  for (StereoPairSlot &slot : gl_stereo.pair) {
    for (int eye = 0; eye < 2; ++eye) {
      if (slot.eye_framebuffer[eye]) p_glDeleteFramebuffers(1, &slot.eye_framebuffer[eye]);
      if (slot.eye_texture[eye]) glDeleteTextures(1, &slot.eye_texture[eye]);
    }
    // Clearing the slot drops the deleted names and their sizes; otherwise make_eye_target would
    // accept them as a ready target.
    slot = StereoPairSlot{};
  }
  if (gl_stereo.readback_fbo) p_glDeleteFramebuffers(1, &gl_stereo.readback_fbo);
  if (gl_stereo.readback_tex) glDeleteTextures(1, &gl_stereo.readback_tex);
  gl_stereo.readback_fbo = gl_stereo.readback_tex = 0;
  gl_stereo.readback_w = gl_stereo.readback_h = 0;
  gl_stereo.valid = 0;
  gl_stereo.open_kind = 0;
  gl_stereo_vr_release_objects();
}

// The pointer leads into the store itself. After the next publication that slot becomes the
// staging one and captures overwrite it, so callers should fetch it anew for each present.
const StereoPairSlot *gl_stereo_current_pair(void) {
  return gl_stereo.valid ? &gl_stereo.pair[gl_stereo.current] : nullptr;
}
int gl_stereo_presentation_mode(void) { return gl_stereo.mode; }
void gl_stereo_note_present(void) { ++gl_stereo.presents; }

// The render-pass transaction reaches the stereo and local-view sides of
// this renderer, and its draw counts, through its table; the rest of the
// table stays as given.
void gl_renderer_register_stereo_store(void) {
  // Static, so the registered address stays valid after this function returns.
  static const RenderStereoStore kStore = {gl_renderer_stereo_stage_reset, store_publish,
                                           gl_renderer_stereo_stage_readback_pair,
                                           gl_renderer_stereo_set_presentation, gl_renderer_stereo_reset};
  render_stereo_register_store(&kStore);
  // Starts from the table already registered and replaces seven members; registering a fresh one
  // would lose the other operations.
  RenderPassRenderer side = *render_pass_renderer();
  side.stereo_unavailable = gl_renderer_stereo_unavailable;
  side.local_view_unavailable = gl_renderer_local_view_unavailable;
  side.stereo_begin = gl_renderer_stereo_begin;
  side.stereo_end = gl_renderer_stereo_end;
  side.local_view_begin = gl_renderer_local_view_begin;
  side.local_view_end = gl_renderer_local_view_end;
  side.draw_counts = draw_counts;
  render_pass_register_renderer(&side);
}

}  // extern "C"
