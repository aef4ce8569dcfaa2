// render/opengl/render_pass/gl_rp_backup.cpp — what a render pass may
// overwrite, saved before it runs and put back after: the scaled rectangle of
// the high-resolution surface with its stencil, the raw 16-bit words, the
// native-wide surface whose base is the pass's x, the CPU copy of VRAM and the
// presentation bookkeeping; the surface backups of journaled writes outside the
// rectangle; and the readbacks that verify a rollback.
//
// Index: allocation and blits; journal entries; the backup set;
// verification.
//
// Backups outlive a pass and are reused by the next pass over the same
// rectangle at the same scale while the machine has not moved (the
// transaction decides); framebuffers are re-made only when a size changes,
// and every one made counts in gl_rp_allocs so the pass is a cold cost
// sample.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_pass/gl_rp.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"

// Saves what a render pass may change under one rectangle and puts it back afterwards.
// gl_rp_backup_take fills the single set s_pb, while writes outside the rectangle are saved one by
// one in s_pj, whose indices follow the CPU journal in gl_renderer. gl_rp_backup_restore undoes
// the journal first, then the rectangle, the CPU words and the dirty marks; with commit, the
// colour drawn by the pass stays. gl_rp_backup_matches tells whether the set still fits, and the
// verify functions compare the state around a rollback. They use the rectangle stored in s_pb, so
// a take must come first.
uint64_t gl_rp_allocs = 0, gl_rp_allocs_begin = 0;

namespace {

constexpr int kVramW = 1024, kVramH = 512;
constexpr GLbitfield kColourStencil = GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

// ---- allocation and blits ----------------------------------------------------
// One framebuffer with its colour texture and, for surface copies, a
// depth-stencil renderbuffer; w and h are 0 while none exists.
struct ColourTarget {
  GLuint tex = 0, rb = 0, fbo = 0;
  int w = 0, h = 0;
};

// Resets the record in either case, so a second call does nothing. Without a current context the
// GL names are dropped undeleted.
void release(ColourTarget &t, int context_current) {
  if (context_current) {
    if (t.fbo) p_glDeleteFramebuffers(1, &t.fbo);
    if (t.rb) p_glDeleteRenderbuffers(1, &t.rb);
    if (t.tex) glDeleteTextures(1, &t.tex);
  }
  t = ColourTarget{};
}

// pass_make_color_fbo: 1 when the framebuffer exists at w x h. A new one
// records its completeness and GL error in the diagnosis (when given).
int make_color_fbo(ColourTarget &t, bool depth_stencil, int w, int h, GLenum internal, GLenum format, GLenum type,
                   RenderPassBeginDiag *diag) {
  // Only the size is compared, not the format, so a target must be passed to the same one of the
  // two makers below each time.
  if (t.fbo && t.w == w && t.h == h) return 1;
  const GLenum before = glGetError();
  while (glGetError() != GL_NO_ERROR) {
  }
  if (diag && before != GL_NO_ERROR) diag->gl_error_before = uint32_t(before);
  release(t, 1);
  // Counted before the outcome is known, so a failed attempt also marks the pass as a cold cost
  // sample.
  ++gl_rp_allocs;
  glGenTextures(1, &t.tex);
  glBindTexture(GL_TEXTURE_2D, t.tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (depth_stencil) {
    p_glGenRenderbuffers(1, &t.rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, t.rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  p_glGenFramebuffers(1, &t.fbo);
  p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
  if (t.rb) p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.rb);
  const GLenum status = p_glCheckFramebufferStatus(GL_FRAMEBUFFER);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const GLenum error = glGetError();
  if (diag) {
    diag->fbo_status = uint32_t(status);
    diag->gl_error = uint32_t(error);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
    // A size of 0 keeps the failed framebuffer from being taken for a usable one. Its names stay
    // in the record, so the next attempt releases them before it builds anew.
    t.w = t.h = 0;
    return 0;
  }
  t.w = w;
  t.h = h;
  return 1;
}

// Has a stencil attachment because the surface copies carry stencil along with colour.
int make_surface_copy(ColourTarget &t, int w, int h, RenderPassBeginDiag *diag) {
  return make_color_fbo(t, true, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, diag);
}
// The integer format keeps the 16-bit words exact, without conversion to normalised colour.
int make_raw_copy(ColourTarget &t, int w, int h, RenderPassBeginDiag *diag) {
  return make_color_fbo(t, false, w, h, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, diag);
}

// pass_blit: nearest, no scissor, the window's queue drawn first.
void blit(GLuint src, GLuint dst, int sx, int sy, int dx, int dy, int w, int h, GLbitfield mask) {
  // Queued drawing may belong to the source or lie under the destination, so it must be done
  // before either is touched.
  if (hiw_queue_records()) hiw_flush_rule();
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
  // The scissor test would clip the destination of a blit. It stays disabled on return and both
  // framebuffer bindings end at 0, so later drawing must set its own state.
  glDisable(GL_SCISSOR_TEST);
  // GL permits stencil in a blit only with nearest filtering, and source and destination have
  // equal size, so pixels are copied one to one.
  p_glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, mask, GL_NEAREST);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

int scale() { return gl_renderer.hr_scale > 0 ? gl_renderer.hr_scale : 1; }

// The four copies of one rectangle between the surfaces and a pair of
// backups; into_backup chooses the direction.
void copy_surfaces(ColourTarget &hr, ColourTarget &raw, int x, int y, int w, int h, bool into_backup,
                   GLbitfield hr_mask) {
  // Only the high-resolution copy is scaled. At scale 2, a 16x8 rectangle at 64,32 is copied as
  // 32x16 from 128,64, while the raw words stay 16x8 at 64,32. hr_mask applies to the first alone,
  // so raw words are copied in full even on a commit.
  const int s = scale();
  if (into_backup) {
    blit(gl_renderer.obj.hr_fbo, hr.fbo, s * x, s * y, 0, 0, s * w, s * h, hr_mask);
    blit(gl_renderer.obj.raw_fbo, raw.fbo, x, y, 0, 0, w, h, GL_COLOR_BUFFER_BIT);
  } else {
    blit(hr.fbo, gl_renderer.obj.hr_fbo, 0, 0, s * x, s * y, s * w, s * h, hr_mask);
    blit(raw.fbo, gl_renderer.obj.raw_fbo, 0, 0, x, y, w, h, GL_COLOR_BUFFER_BIT);
  }
}

// ---- journal entries --------------------------------------------------------
struct JournalSurfaces {
  ColourTarget hr, raw;
};
// Entry i belongs to journal.entry[i], which holds the rectangle; here only the pixels are kept.
JournalSurfaces s_pj[RENDER_PASS_JOURNAL_ENTRIES];

// ---- the backup set ----------------------------------------------------------
struct Bookkeeping {
  // These marks say which copy of VRAM is newer and what still needs uploading or presenting. They
  // must return together with the pixels, or they would describe the state the pass left behind.
  uint64_t present_dirty[kGlPresentBands];
  int gpu_dirty;
  GlUploadQueue up;
  GlDirtyRect pack_dirty, cpu_dirty;
  int stencil_valid;
  int last_path, last_dx, last_dy, last_dw, last_dh;
  int force_remaining;
};

struct BackupSet {
  ColourTarget hr, raw, wide;
  // Identifies the surface the copy came from, so that a restore can tell whether the slot has
  // since been given another framebuffer.
  GLuint wide_src = 0; /* framebuffer of the native-wide surface saved; 0 none */
  int wide_scale = 0;
  // Holds rows of w words packed from the front, and may be longer than the present rectangle
  // needs.
  std::vector<uint16_t> cpu;
  Bookkeeping book{};
  int x = 0, y = 0, w = 0, h = 0, scale = 0;
  int valid = 0;
};
BackupSet s_pb;

Bookkeeping take_bookkeeping() {
  Bookkeeping b{};
  std::memcpy(b.present_dirty, s_present_dirty, sizeof b.present_dirty);
  b.gpu_dirty = gl_coherence.gpu_dirty;
  b.up = gl_coherence.up;
  b.pack_dirty = gl_coherence.pack_dirty;
  b.cpu_dirty = gl_coherence.cpu_dirty;
  b.stencil_valid = gl_coherence.stencil_valid;
  const GlPresentState &p = gl_present_state;
  b.last_path = p.last_path;
  b.last_dx = p.last_dx, b.last_dy = p.last_dy, b.last_dw = p.last_dw, b.last_dh = p.last_dh;
  b.force_remaining = p.force_remaining;
  return b;
}

void put_bookkeeping(const Bookkeeping &b) {
  std::memcpy(s_present_dirty, b.present_dirty, sizeof b.present_dirty);
  gl_coherence.gpu_dirty = b.gpu_dirty;
  gl_coherence.up = b.up;
  gl_coherence.pack_dirty = b.pack_dirty;
  gl_coherence.cpu_dirty = b.cpu_dirty;
  gl_coherence.stencil_valid = b.stencil_valid;
  GlPresentState &p = gl_present_state;
  p.last_path = b.last_path;
  p.last_dx = b.last_dx, p.last_dy = b.last_dy, p.last_dw = b.last_dw, p.last_dh = b.last_dh;
  p.force_remaining = b.force_remaining;
}

// Strides are in 16-bit words, not bytes, which is why only the row length is doubled.
void copy_rows(uint16_t *dst, int dst_stride, const uint16_t *src, int src_stride, int w, int h) {
  for (int row = 0; row < h; ++row)
    std::memcpy(dst + size_t(row) * size_t(dst_stride), src + size_t(row) * size_t(src_stride), size_t(w) * 2);
}

// The native-wide surface whose base is the pass's x; -1 none.
int wide_slot_at(int x) { return gl_wide.w > 0 ? wide_slot_of(x) : -1; }

int take_wide(int x, int y, int h, RenderPassBeginDiag *diag) {
  // Cleared first, so that a pass with no wide surface, which counts as success, leaves nothing
  // for restore_wide to put back.
  s_pb.wide_src = 0;
  const int slot = wide_slot_at(x);
  if (slot < 0 || !gl_wide.fbo[slot]) return 1;
  const int ws = gl_wide.as[slot] > 0 ? gl_wide.as[slot] : 1;
  if (!make_surface_copy(s_pb.wide, ws * gl_wide.w, ws * h, diag)) {
    if (diag) diag->resource = "backup_wide";
    return 0;
  }
  // The whole width of the wide surface is saved, but only the rows of the pass: with ws 2, y 16
  // and h 240, 480 rows starting at 32.
  blit(gl_wide.fbo[slot], s_pb.wide.fbo, 0, ws * y, 0, 0, ws * gl_wide.w, ws * h, kColourStencil);
  s_pb.wide_src = gl_wide.fbo[slot];
  s_pb.wide_scale = ws;
  return 1;
}

void restore_wide(int commit) {
  if (!s_pb.wide_src) return;
  const int slot = wide_slot_at(s_pb.x);
  // If the slot has gone, or has another framebuffer or scale, the saved pixels no longer fit and
  // the surface is left as it is.
  if (slot < 0 || gl_wide.fbo[slot] != s_pb.wide_src || gl_wide.as[slot] != s_pb.wide_scale) return;
  const int ws = s_pb.wide_scale;
  // A commit puts back the stencil alone, so the picture the pass drew stays on the wide surface
  // as well.
  blit(s_pb.wide.fbo, s_pb.wide_src, 0, 0, 0, ws * s_pb.y, ws * gl_wide.w, ws * s_pb.h,
       commit ? GLbitfield(GL_STENCIL_BUFFER_BIT) : kColourStencil);
  wst_add(slot, 0, s_pb.y, gl_wide.w, s_pb.y + s_pb.h);
}

// ---- verification ------------------------------------------------------------
struct Verification {
  std::vector<uint8_t> hr;
  std::vector<uint16_t> raw;
  uint64_t cpu_hash = 0;
  int on = -1; /* PSX_RENDER_PASS_VERIFY, read once */
};
Verification s_pv;

// pass_verify_read: the scaled rectangle as RGBA bytes, the raw one as words.
bool verify_read(std::vector<uint8_t> &hr, std::vector<uint16_t> &raw, int x, int y, int w, int h) {
  const int s = scale();
  try {
    // At scale 2 a 16x8 rectangle needs 2 x 2 x 16 x 8 x 4 = 2048 bytes here and 128 words for the
    // raw copy.
    hr.resize(size_t(s) * size_t(s) * size_t(w) * size_t(h) * 4);
    raw.resize(size_t(w) * size_t(h));
  } catch (const std::bad_alloc &) {
    return false;
  }
  // Rows must follow one another without padding; an odd width of 16-bit words would otherwise be
  // padded to a multiple of 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glReadPixels(s * x, s * y, s * w, s * h, GL_RGBA, GL_UNSIGNED_BYTE, hr.data());
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.raw_fbo);
  glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, raw.data());
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return true;
}

}  // namespace

// ---- journal entries ------------------------------------------------------------
int gl_pass_backup_surfaces(int index, int x, int y, int w, int h) {
  if (index < 0 || index >= RENDER_PASS_JOURNAL_ENTRIES || w <= 0 || h <= 0 || !gl_renderer.raster_ok) return 0;
  JournalSurfaces &e = s_pj[index];
  const int s = scale();
  if (!make_surface_copy(e.hr, s * w, s * h, nullptr) || !make_raw_copy(e.raw, w, h, nullptr)) return 0;
  // Draws still batched belong to the state before the write, so they must be on the surfaces when
  // the copy is taken.
  gl_rp_flush_pending();
  copy_surfaces(e.hr, e.raw, x, y, w, h, true, kColourStencil);
  return 1;
}

void gl_rp_flush_pending(void) {
  gl_flush_batches(kSitePassJournal);
  gl_flush_uploads_if_queued();
  if (hiw_queue_records()) hiw_flush_rule();
}

// ---- the backup set ---------------------------------------------------------------
int gl_rp_backup_matches(int x, int y, int w, int h) {
  if (!s_pb.valid || s_pb.x != x || s_pb.y != y || s_pb.w != w || s_pb.h != h || s_pb.scale != scale()) return 0;
  const int slot = wide_slot_at(x);
  const GLuint now = slot >= 0 ? gl_wide.fbo[slot] : 0;
  return now == s_pb.wide_src ? 1 : 0;
}

void gl_rp_backup_invalidate(void) { s_pb.valid = 0; }

void pass_fill_dyn_table(void) { gl_dyn_pass = GlDynPassTable{gl_rp_backup_invalidate, pass_generations_reset}; }

int gl_rp_backup_take(int x, int y, int w, int h, RenderPassBeginDiag *diag) {
  // Cleared before anything is overwritten, so a failure at any later step leaves a set that does
  // not match.
  s_pb.valid = 0;
  const int s = scale();
  if (!make_surface_copy(s_pb.hr, s * w, s * h, diag)) {
    // diag is written without a test on the failure paths of this function, so it must not be
    // null.
    diag->resource = "backup_hr";
    return 0;
  }
  if (!make_raw_copy(s_pb.raw, w, h, diag)) {
    diag->resource = "backup_raw";
    return 0;
  }
  copy_surfaces(s_pb.hr, s_pb.raw, x, y, w, h, true, kColourStencil);
  if (!take_wide(x, y, h, diag)) return 0;
  try {
    // The buffer only grows, so a smaller rectangle after a larger one needs no allocation.
    if (s_pb.cpu.size() < size_t(w) * size_t(h)) s_pb.cpu.resize(size_t(w) * size_t(h));
  } catch (const std::bad_alloc &) {
    diag->reason = "backup_cpu";
    return 0;
  }
  // The first word lies at y x 1024 + x: for x 64 and y 2 that is 2112.
  if (gl_draw.vram) copy_rows(s_pb.cpu.data(), w, gl_draw.vram + size_t(y) * kVramW + size_t(x), kVramW, w, h);
  s_pb.book = take_bookkeeping();
  s_pb.x = x, s_pb.y = y, s_pb.w = w, s_pb.h = h, s_pb.scale = s;
  s_pb.valid = 1;
  return 1;
}

void gl_rp_backup_restore(int commit) {
  // Drawing still pending from the pass has to land now; after the copies below it would paint
  // over the restored pixels.
  gl_rp_flush_pending();
  RenderPassJournal &journal = gl_renderer.pass_cpu_journal;
  // Newest first, because entries may overlap. If entry 0 saved A before B was written, and entry
  // 1 saved B before C, undoing 1 and then 0 ends at A; the other order would end at B. The loop
  // also needs the entry count, so it runs before the journal is emptied.
  for (int i = journal.count - 1; i >= 0; --i) {
    const RenderPassJournalEntry &e = journal.entry[i];
    if (s_pj[i].hr.fbo && s_pj[i].raw.fbo) copy_surfaces(s_pj[i].hr, s_pj[i].raw, e.x, e.y, e.w, e.h, false, kColourStencil);
  }
  if (gl_draw.vram) render_pass_journal_rollback(&journal, gl_draw.vram, kVramW);
  else journal.count = 0;
  // Backups taken at another scale do not have the size of the scaled rectangle and are not copied
  // back.
  if (s_pb.hr.fbo && s_pb.raw.fbo && s_pb.scale == scale())
    copy_surfaces(s_pb.hr, s_pb.raw, s_pb.x, s_pb.y, s_pb.w, s_pb.h, false,
                  commit ? GLbitfield(GL_STENCIL_BUFFER_BIT) : kColourStencil);
  restore_wide(commit);
  if (gl_draw.vram)
    copy_rows(gl_draw.vram + size_t(s_pb.y) * kVramW + size_t(s_pb.x), kVramW, s_pb.cpu.data(), s_pb.w, s_pb.w,
              s_pb.h);
  // Comes last, so that marks changed by the flush and copies above are replaced by the saved
  // ones.
  put_bookkeeping(s_pb.book);
  // After a commit the surface keeps the new colour and no longer equals the backup. After a plain
  // rollback the two agree and the set may serve the next pass.
  if (commit) s_pb.valid = 0;
}

void gl_rp_backup_release(int context_current) {
  for (JournalSurfaces &e : s_pj) {
    release(e.hr, context_current);
    release(e.raw, context_current);
  }
  release(s_pb.hr, context_current);
  release(s_pb.raw, context_current);
  release(s_pb.wide, context_current);
  // With the wide target gone, a remembered source would make restore_wide blit from framebuffer
  // 0.
  s_pb.wide_src = 0;
  s_pb.valid = 0;
}

// ---- verification -----------------------------------------------------------------
uint64_t gl_rp_vram_hash(const uint16_t *vram) {
  // The seed and prime of the machine-state hash.
  uint64_t h = 0x14650FB0739D0383ull;
  if (!vram) return h;
  // Takes four words at a time, so the 524288 words of VRAM need 131072 steps. Each step depends
  // on the ones before, so the position of a change matters as well as its value.
  for (size_t i = 0; i < size_t(kVramW) * kVramH; i += 4) {
    uint64_t word;
    // The copy avoids reading 16-bit storage through a 64-bit pointer. The value depends on the
    // byte order of the machine, so hashes should be compared only on the same kind.
    std::memcpy(&word, vram + i, sizeof word);
    h ^= word;
    h *= 0x100000001B3ull;
  }
  return h;
}

int gl_rp_verify_on(void) {
  if (s_pv.on < 0) {
    const char *v = std::getenv("PSX_RENDER_PASS_VERIFY");
    // Only the first character counts: unset, empty, "0" and "01" mean off, and any other text,
    // even "no", means on.
    s_pv.on = v && v[0] && v[0] != '0' ? 1 : 0;
  }
  return s_pv.on;
}

void gl_rp_verify_take(void) {
  gl_rp_flush_pending();
  if (!verify_read(s_pv.hr, s_pv.raw, s_pb.x, s_pb.y, s_pb.w, s_pb.h)) {
    // Empty vectors cannot equal a later readback of a real rectangle, so a failed read here makes
    // the check report 0.
    s_pv.hr.clear();
    s_pv.raw.clear();
  }
  s_pv.cpu_hash = gl_rp_vram_hash(gl_draw.vram);
}

int gl_rp_verify_check(void) {
  std::vector<uint8_t> hr;
  std::vector<uint16_t> raw;
  if (!verify_read(hr, raw, s_pb.x, s_pb.y, s_pb.w, s_pb.h)) return 0;
  // The surfaces are compared only inside the rectangle, but the hash covers all of CPU VRAM, so a
  // stray CPU write elsewhere shows up too. This suits a rollback without commit, since a commit
  // leaves the new colour in place. A readback that runs out of memory also gives 0.
  return hr == s_pv.hr && raw == s_pv.raw && gl_rp_vram_hash(gl_draw.vram) == s_pv.cpu_hash ? 1 : 0;
}
