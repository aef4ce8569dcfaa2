// render/opengl/vram/gl_depth24.cpp — the 24-bit display phase. While the
// console displays 24-bit colour (full-motion video) the displayed VRAM
// area holds packed 24-bit pixels that mean nothing as 16-bit words; the
// frontend presents them from the CPU copy through the GPU's own 24-bit
// scan-out, and no GL draw samples them. So for the length of the phase the
// CPU copy owns VRAM, the video frames streamed into the displayed band are
// left out of the surfaces, and the band they would have covered is
// remembered; when the phase ends that band is cleared on the surfaces (and,
// at the next read-back, in the CPU copy) and everything is presented anew.
#include "render/opengl/vram/gl_depth24.h"

#include <vector>

#include "gpu/gpu_display24.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_depth24_rules.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/vram/gl_vram_ops.h"

GlDepth24Asks gl_depth24_asks = {};

namespace {
bool owner_side() { return !(gl_rt_running() && gl_rt_on_render_thread()); }

GlD24Band displayed_band() {
  GpuDisplayInfo info;
  gpu_get_display_info(&info);
  return gl_d24_band(info.x, info.y, info.width, info.height);
}

void clear_scissored(int x, int y, int w, int h) {
  glScissor(x, y, w, h);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The skipped band, inclusive native corners, cleared to zero words on
// every surface that holds VRAM.
void clear_band_on_surfaces(const GlDirtyRect &r) {
  gl_flush_batches(kSiteDepth24);
  hiw_flush_rule();
  const int s = gl_renderer.hr_scale;
  const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearStencil(0);
  glStencilMask(0xFF);
  p_glBindFramebuffer(GL_FRAMEBUFFER, gl_renderer.obj.hr_fbo);
  glViewport(0, 0, 1024 * s, 512 * s);
  clear_scissored(r.x1 * s, r.y1 * s, w * s, h * s);
  const int o = gl_renderer.out_scale;
  for (int t = 0; t < s_hiw_n; ++t) {
    const GlHiwTile &tile = s_hiw_t[t];
    const int c0 = r.x1 > tile.x0 ? r.x1 : tile.x0, c1 = r.x2 + 1 < tile.x1 ? r.x2 + 1 : tile.x1;
    if (c1 <= c0) continue;
    p_glBindFramebuffer(GL_FRAMEBUFFER, tile.framebuffer);
    glViewport(0, 0, (tile.x1 - tile.x0) * o, 512 * o);
    clear_scissored((c0 - tile.x0) * o, r.y1 * o, (c1 - c0) * o, h * o);
  }
  glDisable(GL_SCISSOR_TEST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (gl_renderer.obj.raw_fbo) {
    // The raw words are unsigned integers, which a colour clear leaves
    // undefined: zero words are written instead.
    const std::vector<uint16_t> zero(size_t(w) * size_t(h), 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glBindTexture(GL_TEXTURE_2D, gl_renderer.obj.raw_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, zero.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
}

void leave_phase() {
  gl_coherence.depth24_skip_up = 0;
  if (gl_renderer.raster_ok) {
    if (gl_coherence.d24_skip_fb.valid) {
      GlDirtyRect r = gl_coherence.d24_skip_fb;
      r.x1 = r.x1 < 0 ? 0 : r.x1;
      r.y1 = r.y1 < 0 ? 0 : r.y1;
      r.x2 = r.x2 > 1023 ? 1023 : r.x2;
      r.y2 = r.y2 > 511 ? 511 : r.y2;
      if (r.x2 >= r.x1 && r.y2 >= r.y1) clear_band_on_surfaces(r);
      dirty_add(gl_coherence.pack_dirty, r.x1, r.y1, r.x2, r.y2);
      if (!gl_cpu_authority()) {
        // The next read-back brings the cleared band (zero words) into the
        // CPU copy.
        dirty_add(gl_coherence.cpu_dirty, r.x1, r.y1, r.x2, r.y2);
        gl_coherence.gpu_dirty = 1;
      }
      coh_mark_present_rect(r.x1, r.y1, r.x2, r.y2);
      dirty_empty(gl_coherence.d24_skip_fb);
    }
    gl_flush_uploads_if_queued();
  }
  gpu_depth24_upload_span_reset();
  gl_rt_bracket("invalidate_present");
  if (gl_depth24_asks.present_invalidate) gl_depth24_asks.present_invalidate();
}
}  // namespace

int depth24_upload_policy(void) {
  if (owner_side() && gpu_display_is_depth24()) {
    if (!gl_coherence.depth24_skip_up) {
      ensure_cpu();
      // What was queued before the phase began reaches the surfaces now:
      // dropped, it would be missing from them once the phase ends.
      gl_flush_uploads_if_queued();
      dirty_empty(gl_coherence.d24_skip_fb);
    }
    gl_coherence.depth24_skip_up = 1;
    return 1;
  }
  if (gl_coherence.depth24_skip_up) leave_phase();
  return 0;
}

int depth24_mark_scanout_band(void) {
  const GlD24Band b = displayed_band();
  const int64_t right = int64_t(b.x0) + int64_t(b.bw) - 1, bottom = int64_t(b.y0) + int64_t(b.bh) - 1;
  const int x2 = right > 1023 ? 1023 : int(right), y2 = bottom > 511 ? 511 : int(bottom);
  if (x2 < b.x0 || y2 < b.y0) return x2;
  dirty_add(gl_coherence.d24_skip_fb, b.x0, b.y0, x2, y2);
  return x2;
}

int depth24_transfer_withheld(int x, int y, int w, int h) {
  if (!gl_coherence.depth24_skip_up || !owner_side() || !gpu_display_is_depth24() || w <= 0 || h <= 0) return 0;
  if (!gl_d24_is_video_frame(displayed_band(), x, y, w, h)) return 0;
  if (w > 1023 && h > 511) {
    // A frame over the whole of VRAM replaces everything: it goes up after
    // all, and only the band it now shows stays recorded.
    up_add_transfer(uint32_t(x), uint32_t(y), w, h);
    dirty_empty(gl_coherence.d24_skip_fb);
  }
  if (gpu_display_is_depth24() && owner_side()) depth24_mark_scanout_band();
  return 1;
}
