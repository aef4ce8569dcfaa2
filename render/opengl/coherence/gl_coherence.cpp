// render/opengl/coherence/gl_coherence.cpp — the coherence state, the read-back
// that makes the CPU copy current, the authority switches, and the surface
// and scratch allocation helpers.
#include "render/opengl/coherence/gl_coherence.h"

#include "diag/log.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_vram_ops.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/timers/gl_perf_timers.h"
#include "state/netplay/psx_netplay.h"

using qv::gl::GlPerfCpuScope;

GlCoherence gl_coherence = [] {
  GlCoherence c{};
  c.stencil_valid = 1;
  c.area_x2 = 1023;
  c.area_y2 = 511;
  return c;
}();

void gl_note_gpu_write(int x1, int y1, int x2, int y2) {
  dirty_add(gl_coherence.pack_dirty, x1, y1, x2, y2);
  if (gl_cpu_authority()) return;
  dirty_add(gl_coherence.cpu_dirty, x1, y1, x2, y2);
  gl_coherence.gpu_dirty = 1;
}

void ensure_cpu(void) {
  if (!gl_renderer.raster_ok || !gl_coherence.gpu_dirty) return;
  if (gl_rt_running() && gl_rt_on_render_thread()) return;
  if (gl_cpu_authority() || psx_netplay_active()) {
    dirty_empty(gl_coherence.cpu_dirty);
    gl_coherence.gpu_dirty = 0;
    return;
  }
  const GlPerfCpuScope host(kGlPerfCpuFlush);
  gl_flush_batches(kSiteEnsureCpu);
  gl_flush_uploads_if_queued();
  if (gl_coherence.pack_dirty.valid && !gl_coherence.fg_drawing) pack_flush();
  GlDirtyRect r = gl_coherence.cpu_dirty.valid ? gl_coherence.cpu_dirty : GlDirtyRect{0, 0, 1023, 511, 1};
  if (gl_draw.vram) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.raw_fbo);
    glPixelStorei(GL_PACK_ROW_LENGTH, 1024);
    glReadPixels(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                 gl_draw.vram + size_t(r.y1) * 1024 + size_t(r.x1));
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  }
  gl_coherence.gpu_dirty = 0;
  dirty_empty(gl_coherence.cpu_dirty);
  coh_record(kCohEnsure, r.x1, r.y1, r.x2, r.y2);
}

void gl_coherence_startup(void) {
  dirty_empty(gl_coherence.pack_dirty);
  dirty_empty(gl_coherence.cpu_dirty);
  dirty_empty(gl_coherence.stencil_stale);
  dirty_empty(gl_coherence.d24_skip_fb);
  gl_coherence.gpu_dirty = 0;
  gl_coherence.depth24_skip_up = 0;
  gl_coherence.up.n = 0;
  gl_coherence.stencil_valid = 1;
  gl_coherence.scratch_refused_logged = gl_coherence.hiw_scratch_refused_logged = 0;
  // The pipeline is not ready yet: the first flush brings all of VRAM in.
  up_add(0, 0, 1023, 511);
  coh_mark_all_present_dirty();
}

qv::gl::SwAuthorityScope::SwAuthorityScope() : saved_(0), forced_(gl_coherence.hd_native_authority != 0) {
  if (!forced_) return;
  saved_ = sw_faithful_authority();
  sw_set_faithful_authority(1);
}

qv::gl::SwAuthorityScope::~SwAuthorityScope() {
  if (forced_) sw_set_faithful_authority(saved_);
}

int hr_alloc_surface(int scale, GLuint *tex, GLuint *rb, GLuint *fbo) {
  return gl_alloc_target(1024 * scale, 512 * scale, tex, rb, fbo);
}

int gl_alloc_target(int w, int h, GLuint *tex, GLuint *rb, GLuint *fbo) {
  gl_drain_errors();
  *tex = *rb = *fbo = 0;
  *tex = new_surface_texture();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  p_glGenRenderbuffers(1, rb);
  p_glBindRenderbuffer(GL_RENDERBUFFER, *rb);
  p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (glGetError() == GL_NO_ERROR && make_fbo(fbo, *tex, *rb)) {
    gl_perf_timers_note_fbo_create();
    // Colour stays undefined until the owner fills it.
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    glDisable(GL_SCISSOR_TEST);
    glStencilMask(0xFF);
    glClearStencil(0);
    glClearDepth(1.0);
    glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (glGetError() == GL_NO_ERROR) return 1;
  }
  if (*fbo) p_glDeleteFramebuffers(1, fbo);
  if (*tex) glDeleteTextures(1, tex);
  if (*rb) p_glDeleteRenderbuffers(1, rb);
  *tex = *rb = *fbo = 0;
  return 0;
}

int stage_tex_grow(GLuint tex, int *w, int *h, int need_w, int need_h, const char *what, int *logged) {
  if (*w >= need_w && *h >= need_h) return 1;
  const int nw = need_w > *w ? need_w : *w, nh = need_h > *h ? need_h : *h;
  bool ok = nw > 0 && nh > 0 && !(gl_renderer.gl_max_dim > 0 && (nw > gl_renderer.gl_max_dim || nh > gl_renderer.gl_max_dim));
  if (ok) {
    gl_drain_errors();
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() == GL_NO_ERROR) {
      glBindTexture(GL_TEXTURE_2D, 0);
      *w = nw;
      *h = nh;
      return 1;
    }
    if (*w > 0 && *h > 0) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, *w, *h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_drain_errors();
  }
  if (!*logged) {
    psx_log_out(QV_LOG "GL %s %dx%d refused (GPU limit %d); kept at %dx%d\n", what, nw, nh, gl_renderer.gl_max_dim, *w, *h);
    *logged = 1;
  }
  return 0;
}

extern "C" {

void gl_renderer_sync_cpu(void) {
  gl_rt_bracket("sync_cpu");
  ensure_cpu();
}

void gl_renderer_set_cpu_auth_dual(int on) {
  gl_rt_bracket("set_cpu_auth_dual");
  gl_coherence.cpu_auth_dual = on ? 1 : 0;
  if (!gl_coherence.cpu_auth_dual) return;
  dirty_empty(gl_coherence.cpu_dirty);
  gl_coherence.gpu_dirty = 0;
}

int gl_renderer_cpu_auth_dual(void) { return gl_coherence.cpu_auth_dual; }
}
