// render/opengl/vram/gl_upload.cpp — carrying CPU writes to the surfaces:
// the queue as the renderer fills it, and the flush that converts each
// rectangle into the staging texture, feeds the raw-word texture straight from
// the CPU copy and blits into the surface and the window tiles with the mask
// bit kept in the stencil.
//
// Uploads are nearest-neighbour: a native pixel becomes an S x S block, so
// whatever was drawn there at higher resolution is lost.
#include <SDL.h>

#include "diag/switches.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_blit.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/vram/gl_vram_ops.h"

namespace {
GlRuntimeDiag s_rt_up_diag;

bool diag_on() { return psx_switch("PSX_RUNTIME_PERF_DIAG") != 0; }

void flush_when_ready() { flush_cpu_upload(); }
GlUploadFlushFn flusher() { return gl_renderer.raster_ok ? flush_when_ready : nullptr; }

uint64_t now() { return SDL_GetPerformanceCounter(); }

// Staging and raw-word textures over one rectangle.
void upload_textures(const GlUploadRect &r) {
  const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
  const uint16_t *first = gl_draw.vram + size_t(r.y1) * 1024 + size_t(r.x1);
  p_glActiveTexture(GL_TEXTURE0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, gl_renderer.obj.up_tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RGBA, GL_UNSIGNED_BYTE, gl_renderer.conv);
  // The raw words are read in place, rows 1024 words apart.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
  glBindTexture(GL_TEXTURE_2D, gl_renderer.obj.raw_tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, first);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void blit_surface(const GlUploadRect *rects, int n) {
  const int s = gl_renderer.hr_scale;
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glViewport(0, 0, 1024 * s, 512 * s);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  const GlBlitProgram p = gl_blit_main();
  gl_blit_use(p, gl_renderer.obj.up_tex, s, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    const GlUploadRect &r = rects[i];
    glScissor(r.x1 * s, r.y1 * s, (r.x2 - r.x1 + 1) * s, (r.y2 - r.y1 + 1) * s);
    gl_blit_quad(r.x1, r.y1, r.x2 + 1, r.y2 + 1);
    gl_blit_upload_passes(p);
  }
  gl_blit_reset();
}

void blit_window(const GlUploadRect *rects, int n) {
  if (!gl_renderer.hiw || s_hiw_n == 0 || n == 0) return;
  hiw_flush_rule();
  const int o = gl_renderer.out_scale;
  const GlBlitProgram p = gl_blit_window();
  for (int t = 0; t < s_hiw_n; ++t) {
    const GlHiwTile &tile = s_hiw_t[t];
    bool drew = false;
    for (int i = 0; i < n; ++i) {
      const GlUploadRect &r = rects[i];
      const int c0 = r.x1 > tile.x0 ? r.x1 : tile.x0;
      const int c1 = r.x2 + 1 < tile.x1 ? r.x2 + 1 : tile.x1;
      if (c0 >= c1) continue;
      if (!drew) hiw_blit_begin(&tile, gl_renderer.obj.up_tex, o, tile.x0, 0, 0);
      drew = true;
      glScissor((c0 - tile.x0) * o, r.y1 * o, (c1 - c0) * o, (r.y2 - r.y1 + 1) * o);
      gl_blit_quad(c0, r.y1, c1, r.y2 + 1);
      gl_blit_upload_passes(p);
    }
    if (drew) gl_blit_reset();
  }
}
}  // namespace

void up_add(int x1, int y1, int x2, int y2) { up_queue_add(&gl_coherence.up, x1, y1, x2, y2, flusher()); }

void up_add_transfer(uint32_t x, uint32_t y, int w, int h) { up_queue_add_transfer(&gl_coherence.up, x, y, w, h, flusher()); }

void gl_flush_uploads_if_queued(void) {
  if (gl_renderer.raster_ok && gl_coherence.up.n > 0) flush_cpu_upload();
}

void flush_cpu_upload(void) {
  const bool diag = diag_on();
  if (diag) {
    ++s_rt_up_diag.flushes;
    s_rt_up_diag.rects += uint64_t(gl_coherence.up.n);
  }
  gl_flush_batches(kSiteUploadFlush);
  hiw_flush_rule();
  // Set aside first: anything this flush sets off may queue anew.
  GlUploadRect rects[kGlUploadQueueMax];
  const int n = gl_coherence.up.n;
  for (int i = 0; i < n; ++i) rects[i] = gl_coherence.up.rect[i];
  gl_coherence.up.n = 0;
  if (!gl_draw.vram) return;
  uint64_t convert = 0, upload = 0, pixels = 0;
  for (int i = 0; i < n; ++i) {
    const GlUploadRect &r = rects[i];
    coh_record(kCohFlush, r.x1, r.y1, r.x2, r.y2);
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    const uint64_t t0 = diag ? now() : 0;
    up_convert_rows(gl_draw.vram + size_t(r.y1) * 1024 + size_t(r.x1), w, h, gl_renderer.conv);
    const uint64_t t1 = diag ? now() : 0;
    upload_textures(r);
    if (diag) {
      convert += t1 - t0;
      upload += now() - t1;
      pixels += uint64_t(w) * uint64_t(h);
    }
  }
  const uint64_t t2 = diag ? now() : 0;
  blit_surface(rects, n);
  blit_window(rects, n);
  if (diag) {
    s_rt_up_diag.convert_ticks += convert;
    s_rt_up_diag.upload_ticks += upload;
    s_rt_up_diag.blit_ticks += now() - t2;
    s_rt_up_diag.pixels += pixels;
  }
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

extern "C" {

void gl_renderer_flush_cpu_uploads(void) {
  gl_rt_bracket("flush_cpu_uploads");
  if (!gl_renderer.raster_ok) return;
  gl_flush_batches(kSiteUploadPublic);
  gl_flush_uploads_if_queued();
}

void gl_renderer_runtime_diag(GlRuntimeDiag *out) {
  if (out) *out = s_rt_up_diag;
}
}
