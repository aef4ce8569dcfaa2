// render/opengl/coherence/gl_coherence.cpp — the coherence state, the
// authority switches, and the surface and scratch allocation helpers (the
// read-back that makes the CPU copy current is vram/gl_transfer.cpp's).
#include "render/opengl/coherence/gl_coherence.h"

#include "diag/log.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"

// Holds the state that says which copy of VRAM is newest, and creates the textures and
// framebuffers of the surfaces. It starts with a valid stencil and the whole of VRAM as drawing
// area. gl_note_gpu_write grows the rectangles that mark the other copies as outdated, and
// switching dual raster on drops the pending read-back. The allocation helpers drain old GL errors
// first, so that their own glGetError checks report only their own calls.
GlCoherence gl_coherence = [] {
  GlCoherence c{};
  c.stencil_valid = 1;
  c.area_x2 = 1023;
  c.area_y2 = 511;
  return c;
}();

void gl_note_gpu_write(int x1, int y1, int x2, int y2) {
  dirty_add(gl_coherence.pack_dirty, x1, y1, x2, y2);
  // Under CPU authority the CPU copy is the truth, and a read-back recorded here would overwrite
  // it with surface pixels.
  if (gl_cpu_authority()) return;
  dirty_add(gl_coherence.cpu_dirty, x1, y1, x2, y2);
  gl_coherence.gpu_dirty = 1;
}

// forced_ keeps the flag as it was on entry, so the destructor restores the old authority exactly
// when it was replaced, even if the flag changes inside the scope.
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
    // Colour stays undefined until the owner fills it.
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    // glClear obeys the scissor test and the stencil write mask, so both are opened first;
    // otherwise part of the new buffer would stay undefined.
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
  // Each side keeps the larger value, so growth in one direction does not shrink the other: 512 x
  // 256 asked for 300 x 400 becomes 512 x 400.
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
    // A failed allocation can leave the texture without usable storage, so the old size is
    // allocated again to keep *w and *h true.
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

void gl_renderer_set_cpu_auth_dual(int on) {
  gl_rt_bracket("set_cpu_auth_dual");
  gl_coherence.cpu_auth_dual = on ? 1 : 0;
  if (!gl_coherence.cpu_auth_dual) return;
  // The rasteriser's copy is the truth from here on, so a read-back still owed from before must
  // not land on it.
  dirty_empty(gl_coherence.cpu_dirty);
  gl_coherence.gpu_dirty = 0;
}

int gl_renderer_cpu_auth_dual(void) { return gl_coherence.cpu_auth_dual; }
}
