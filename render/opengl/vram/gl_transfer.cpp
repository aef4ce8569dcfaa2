// render/opengl/vram/gl_transfer.cpp — the console CPU's VRAM accesses
// (GP0 A0h and C0h transfers, single words) and the CPU scan-outs of the
// backend table, all through the CPU copy with the surfaces kept coherent, and
// the read-back of the displayed rectangle at the displayed scale, and the
// read-back that makes the whole CPU copy current.
#include <climits>

#include "gpu/sw/sw_raster.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_pass_guard.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/vram/gl_depth24.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/vram/gl_write_guard.h"
#include "state/netplay/psx_netplay.h"


namespace {
// Common prologue of the four reads of the CPU copy below. The 24-bit upload policy runs first,
// then ensure_cpu brings back what the GPU drew, so the sw_ call that follows sees current words.
void before_read() {
  if (gl_renderer.raster_ok) depth24_upload_policy();
  ensure_cpu();
}

// The framebuffer holding native columns [x, x + w) at the displayed scale
// and the column it starts at there; 0 when none does.
GLuint display_source(int x, int w, int *c) {
  // Without window tiles the surface starts at VRAM column 0, so the column carries over
  // unchanged.
  if (!gl_renderer.hiw) {
    *c = x;
    return gl_renderer.obj.hr_fbo;
  }
  // hiw is tested again after this call, because the tile state may have changed under it.
  hiw_flush_rule();
  if (!gl_renderer.hiw) return 0;
  for (int t = 0; t < s_hiw_n; ++t) {
    const GlHiwTile &tile = s_hiw_t[t];
    // One tile must hold the whole span. With a tile over 320..640, x 330 and w 300 end at 630 and
    // give column 10, while w 320 ends at 650 and does not match. A span across two tiles
    // therefore has no source.
    if (tile.x0 <= x && x + w <= tile.x1) {
      *c = x - tile.x0;
      return tile.framebuffer;
    }
  }
  return 0;
}

// Reads (w S) x (h S) pixels at (c S, y S) as 0xFFRRGGBB, rows row_pixels
// apart, keeping the caller's read and pack state.
void read_scaled(GLuint fbo, int c, int y, int w, int h, uint32_t *dst, int row_pixels) {
  const int s = gl_renderer.out_scale;
  GLint read_fb = 0, pack_buf = 0, row_len = 0, align = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buf);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &row_len);
  glGetIntegerv(GL_PACK_ALIGNMENT, &align);
  // With a pack buffer bound, glReadPixels would take dst as an offset into that buffer instead of
  // a client pointer.
  p_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ROW_LENGTH, row_pixels);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(c * s, y * s, w * s, h * s, GL_BGRA, GL_UNSIGNED_BYTE, dst);
  glPixelStorei(GL_PACK_ROW_LENGTH, row_len);
  glPixelStorei(GL_PACK_ALIGNMENT, align);
  p_glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buf));
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
  // Alpha is forced opaque in the pixels read only; the padding between w S and row_pixels keeps
  // the caller's data.
  for (int row = 0; row < h * s; ++row) {
    uint32_t *line = dst + size_t(row) * size_t(row_pixels);
    for (int i = 0; i < w * s; ++i) line[i] |= 0xFF000000u;
  }
}

// Rectangles that would wrap are refused: x 704 with w 320 ends exactly at 1024 and passes, x 705
// does not.
bool display_rect_inside(int x, int y, int w, int h) { return x >= 0 && y >= 0 && x + w <= 1024 && y + h <= 512; }
}  // namespace

void glb_vram_write(int x, int y, uint16_t pixel) {
  const int xx = x & 1023, yy = y & 511;
  // The guard and the upload queue take wrapped coordinates (x 1030 becomes 6). A refused write
  // returns before the CPU copy is touched, so both sides stay as they were.
  if (pass_refuse_write("poke", xx, yy, 1, 1)) return;
  if (gl_renderer.raster_ok) depth24_upload_policy();
  sw_vram_write(x, y, pixel);
  up_add(xx, yy, xx, yy);
}

void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t *src) {
  if (!src || w <= 0 || h <= 0) return;
  if (pass_refuse_write("upload", x, y, w, h)) return;
  if (gl_renderer.raster_ok) depth24_upload_policy();
  sw_vram_transfer_in(x, y, w, h, src);
  // A withheld transfer has reached the CPU copy but is not queued for the surfaces.
  if (!depth24_transfer_withheld(x, y, w, h)) up_add_transfer(uint32_t(x), uint32_t(y), w, h);
  coh_record(kCohUpload, x, y, x + w - 1, y + h - 1);
}

void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t *dst) {
  before_read();
  sw_vram_transfer_out(x, y, w, h, dst);
}

uint16_t glb_vram_read(int x, int y) {
  before_read();
  return sw_vram_read(x, y);
}

int glb_render_display(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  before_read();
  return sw_render_display(out, pitch_bytes, x, y, w, h);
}

int glb_render_display_hires(uint32_t *out, int pitch_bytes, int x, int y, int w, int h) {
  before_read();
  return sw_render_display_hires(out, pitch_bytes, x, y, w, h);
}

void ensure_cpu(void) {
  if (!gl_renderer.raster_ok || !gl_coherence.gpu_dirty) return;
  // The render thread leaves without clearing gpu_dirty, so the read-back stays due.
  if (gl_rt_running() && gl_rt_on_render_thread()) return;
  // Here the CPU words win: the pending read-back is forgotten and nothing is copied over them.
  if (gl_cpu_authority() || psx_netplay_active()) {
    dirty_empty(gl_coherence.cpu_dirty);
    gl_coherence.gpu_dirty = 0;
    return;
  }
  // The order matters: batches and uploads change the surface, and the pack then turns its dirty
  // area into the raw words read below.
  gl_flush_batches(kSiteEnsureCpu);
  gl_flush_uploads_if_queued();
  if (gl_coherence.pack_dirty.valid && !gl_coherence.fg_drawing) pack_flush();
  // Taken after the flushes, so that it includes what they added. GPU drawing without a recorded
  // rectangle falls back to all of VRAM; bounds are inclusive.
  GlDirtyRect r = gl_coherence.cpu_dirty.valid ? gl_coherence.cpu_dirty : GlDirtyRect{0, 0, 1023, 511, 1};
  if (gl_draw.vram) {
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_renderer.obj.raw_fbo);
    // A row length of 1024 puts the rectangle in place inside the full-width copy: x 64..127, y
    // 10..20 reads 64 x 11 words starting at word 10304.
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

extern "C" {

void gl_renderer_sync_cpu(void) {
  gl_rt_bracket("sync_cpu");
  ensure_cpu();
}

int gl_renderer_capture_display_hires(uint32_t *dst, int pitch_bytes, int x, int y, int w, int h) {
  gl_rt_bracket("capture_display_hires");
  const int s = gl_renderer.out_scale;
  // The pitch must hold a full scaled row: w 320 at scale 4 needs 5120 bytes. The 64-bit product
  // cannot overflow before the comparison.
  if (!dst || w < 1 || h < 1 || int64_t(pitch_bytes) < int64_t(w) * s * 4) return 0;
  if (gl_renderer.raster_ok) depth24_upload_policy();
  const int64_t pixels = int64_t(h) * s * int64_t(w) * s;
  // The GL path needs a pitch of whole pixels, since GL_PACK_ROW_LENGTH counts pixels, and a total
  // that fits the int returned.
  const bool gpu_path = gl_renderer.raster_ok && pitch_bytes > 0 && pitch_bytes % 4 == 0 && !gl_coherence.depth24_skip_up &&
                        gl_renderer.ctx && display_rect_inside(x, y, w, h) && pixels <= INT_MAX;
  if (gpu_path) {
    gl_flush_batches(kSiteDisplayHires);
    gl_flush_uploads_if_queued();
    int c = 0;
    const GLuint fbo = display_source(x, w, &c);
    if (fbo) {
      read_scaled(fbo, c, y, w, h, dst, pitch_bytes / 4);
      return int(pixels);
    }
  }
  // Also reached when no single tile holds the rectangle, so the capture still succeeds from the
  // CPU copy.
  ensure_cpu();
  return sw_render_display_hires(dst, pitch_bytes, x, y, w, h);
}

int gl_renderer_read_display_hires(int x, int y, int w, int h, uint32_t *dst, int capacity_pixels, int *out_w,
                                   int *out_h) {
  gl_rt_bracket("read_display_hires");
  if (!gl_renderer.raster_ok || !gl_renderer.ctx || !dst || w <= 0 || h <= 0 || !display_rect_inside(x, y, w, h)) return 0;
  const int s = gl_renderer.out_scale;
  const int64_t cols = int64_t(w) * s, rows = int64_t(h) * s;
  // Capacity is checked before any flush: 320 x 240 at scale 4 needs 1228800 pixels.
  if (int64_t(capacity_pixels) < cols * rows) return 0;
  gl_flush_batches(kSiteDisplayHires);
  gl_flush_uploads_if_queued();
  int c = 0;
  const GLuint fbo = display_source(x, w, &c);
  // Unlike the capture above there is no CPU scan-out to fall back on; the caller gets 0, with
  // dst, out_w and out_h untouched.
  if (!fbo) return 0;
  read_scaled(fbo, c, y, w, h, dst, int(cols));
  if (out_w) *out_w = int(cols);
  if (out_h) *out_h = int(rows);
  return int(cols * rows);
}
}
