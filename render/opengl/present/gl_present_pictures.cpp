// render/opengl/present/gl_present_pictures.cpp — the three other pictures the
// frontend puts into the window through the OpenGL renderer: the
// native-wide surface of the displayed framebuffer, a 32-bit image scanned
// out on the CPU (24-bit video, the software scan-out fall-back, a wide
// picture read back to the CPU), and a blank black frame (pause loops,
// menus, a disabled display).
#include <algorithm>

#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coh_ring.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/vram/gl_vram_ops.h"
#include "render/opengl/wide/gl_wide.h"
#include "render/opengl/wide_ops/gl_wide_ops.h"

namespace {
constexpr int kTimelineWide = 1;
constexpr int kNoTimeline = -1;

// On the fast path the centre of the wide picture was copied from the
// internal-resolution surface, whose stencil and depth carry that part's
// bloom marks and scene depth: the post effects' second mask and depth
// source, over the window columns the centre covers. The post effects
// take it only while something reads a mask or the depth, and only from a
// surface with its depth-stencil renderbuffer.
void note_centre_source(int base, int y, int h) {
  const int cw = gl_wide.w - 2 * gl_wide.off;
  const GlObjects &o = gl_renderer.obj;
  if (gl_renderer.hiw || !wide_fast_applies() || cw <= 0) return;
  float tex_w = 1024.0f, tex_h = 512.0f;
  if (gl_renderer.hr_scale > 0 && gl_renderer.hr_scale < gl_renderer.hr_alloc) {
    // Dynamic resolution draws only the lower-left part of a larger surface.
    tex_w = 1024.0f * float(gl_renderer.hr_alloc) / float(gl_renderer.hr_scale);
    tex_h = 512.0f * float(gl_renderer.hr_alloc) / float(gl_renderer.hr_scale);
  }
  postfx_note_center(o.hr_fbo, o.hr_tex, tex_w, tex_h, base, y, cw, h, float(gl_wide.off) / float(gl_wide.w),
                     float(gl_wide.off + cw) / float(gl_wide.w));
}
}  // namespace

int present_wide_fbo_impl(int base, int y, int h, int smooth) {
  if (gl_rt_running() && !gl_rt_on_render_thread() && !gl_rt_held() && gl_rt_recording()) {
    // The surfaces are the render thread's while it records: the mirrors
    // answer for them as the command stream left them.
    if (!gl_renderer.ctx || !gl_renderer.raster_ok || glrt.rthm_wide_w <= 0 || rthm_slot_of(base) < 0) return 0;
    const int args[4] = {base, y, h, smooth};
    const int recorded = gl_rt_record_present(kRtOpPresentWide, args, 4);
    if (recorded) return recorded;
    gl_rt_bracket("present_oversize");
  }
  if (!gl_renderer.ctx || !gl_renderer.raster_ok || gl_wide.w <= 0) return 0;
  const int slot = wide_slot_of(base);
  if (slot < 0) return 0;
  const GLuint tex = gl_wide.tex[slot], fbo = gl_wide.fbo[slot];
  const int r0 = std::max(y, 0), r1 = std::min(y + h, 512);
  if (gl_renderer.dyn_alloc_scale != 0 && r1 > r0) {
    if (gl_wide.dyn_y1[slot] <= gl_wide.dyn_y0[slot]) {
      gl_wide.dyn_y0[slot] = r0;
      gl_wide.dyn_y1[slot] = r1;
    } else {
      gl_wide.dyn_y0[slot] = std::min(gl_wide.dyn_y0[slot], r0);
      gl_wide.dyn_y1[slot] = std::max(gl_wide.dyn_y1[slot], r1);
    }
  }
  gl_flush_batches(kSitePresent);
  gl_flush_uploads_if_queued();
  hiw_flush_rule();

  const int row0 = std::max(y, 0), row1 = std::min(y + h - 1, 511);
  const bool dirty = row1 >= row0 && present_rows_dirty(row0, row1);
  const int area = int(uint32_t(base & 0xFFFF) | uint32_t(y) << 16);
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  if (present_may_skip(kPathWide, base, y, gl_wide.w, h, ww, wh, dirty)) {
    present_note_skip(kTimelineWide, area);
    gl_perf_present_enter();
    return kPathWide;
  }

  gl_perf_present_enter();
  const GlRect dst = gl_present_dest(ww, wh, gl_present_state.aspect_num, gl_present_state.aspect_den, 0);
  const bool covers = dst.x <= 0 && dst.y <= 0 && dst.w >= ww && dst.h >= wh;
  wide_blit_center(fbo, base);
  present_begin_window(ww, wh, !covers);
  if (present_ask_interp_takes() && h > 0) {
    gl_present_asks.interp_capture(fbo, 0, y, gl_wide.w, h, smooth, 0, base, y, dirty ? 1 : 0, 1);
    hold_capture_native_fbo(fbo, 0, y, gl_wide.w, h, 0, smooth);
    if (row1 >= row0) present_rows_clear(row0, row1);
    present_note_drawn(kPathWide, base, y, gl_wide.w, h);
    return 1;
  }
  // A surface allocated at a larger scale than the current one (kept by a
  // scale step) is drawn only in its lower-left part: its size in source
  // units grows by the ratio of the scales, which need not be whole.
  const int s = gl_renderer.out_scale;
  const float f = s > 0 && s < gl_wide.as[slot] ? float(gl_wide.as[slot]) / float(s) : 1.0f;
  const float tex_w = float(gl_wide.w) * f, tex_h = 512.0f * f;
  present_target_quad(tex, tex_w, tex_h, 0, y, gl_wide.w, h, smooth, dst.x, dst.y, dst.w, dst.h, 1, 1, s);
  postfx_note_source(fbo, tex, tex_w, tex_h, 0, y, gl_wide.w, h);
  note_centre_source(base, y, h);
  pres_record(kPresWide, base, y, gl_wide.w, h, dst.x, dst.y, dst.w, dst.h);
  present_ask_stereo_picture(dst.x, dst.y, dst.w, dst.h);
  present_finish(kTimelineWide, area);
  if (row1 >= row0) present_rows_clear(row0, row1);
  present_note_drawn(kPathWide, base, y, gl_wide.w, h);
  coh_record(kCohPresent, 0, y, gl_wide.w - 1, y + h - 1);
  return 1;
}

extern "C" {

int gl_renderer_present_wide_fbo(int base, int y, int h, int smooth) {
  const int r = present_wide_fbo_impl(base, y, h, smooth);
  if (!(gl_rt_running() && !gl_rt_on_render_thread() && !gl_rt_held())) gl_dyn_apply_pending();
  return r;
}

void gl_renderer_present(const uint32_t *pixels, int width, int height, int smooth, int force_4_3, int crop_width) {
  if (gl_rt_running()) gl_rt_bracket("present");
  if (!gl_renderer.ctx) return;
  present_ask_interp_reset();
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  present_begin_window(ww, wh, 1);
  GlRect dst = gl_present_dest(ww, wh, gl_present_state.aspect_num, gl_present_state.aspect_den, force_4_3);
  dst = gl_present_short_image(dst, height);
  float right = 1.0f;
  const bool crop = width >= 1 && crop_width >= 1 && crop_width < width;
  dst = gl_present_crop(dst, width, crop_width, &right);
  const int m = smooth ? glfin.fmv_filter - 1 : -1;
  const GLint filter = m < 0 ? GL_NEAREST : GL_LINEAR;

  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl_renderer.obj.present_tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const bool image = width > 0 && height > 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (width != gl_renderer.presented_w || height != gl_renderer.presented_h) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, std::max(width, 0), std::max(height, 0), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, image ? pixels : nullptr);
    gl_renderer.presented_w = width;
    gl_renderer.presented_h = height;
  } else if (image && pixels) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  }

  const int resolve = image && m > 0 ? m : 0;
  const int chroma = glfin.fmv_chroma && glfin.present_d24 ? 1 : 0;
  glViewport(dst.x, dst.y, dst.w, dst.h);
  const GlPresentLocs &l =
      present_use_program(resolve, chroma, present_scanline_active(float(height), float(height), float(dst.h)),
                          gl_present_state.gamma != 1.0f);
  if (l.tex >= 0) p_glUniform1i(l.tex, 0);
  if (l.gamma >= 0) p_glUniform1f(l.gamma, gl_present_state.gamma);
  if (l.sharp >= 0) p_glUniform1i(l.sharp, resolve);
  if (image && m > 0) {
    if (l.tex_size >= 0) p_glUniform2f(l.tex_size, float(width), float(height));
    if (l.sharp_scale >= 0) p_glUniform2f(l.sharp_scale, float(dst.w) / float(width), float(dst.h) / float(height));
  }
  present_set_scanline(l.scanline, l.scanline_strength, l.scanline_lines, l.scanline_scale, float(height),
                       float(height), float(dst.h));
  if (l.uv_rect >= 0) {
    if (image)
      p_glUniform4f(l.uv_rect, 0.5f / float(width), 0.5f / float(height), right - 0.5f / float(width),
                    1.0f - 0.5f / float(height));
    else
      p_glUniform4f(l.uv_rect, 0.0f, 0.0f, crop ? right : 1.0f, 1.0f);
  }
  p_glBindVertexArray(gl_renderer.obj.present_vao);
  if (chroma) {
    if (l.chroma >= 0) p_glUniform1i(l.chroma, 1);
    if (l.tex_size >= 0) p_glUniform2f(l.tex_size, float(width), float(height));
    ++glfin.fmv_chroma_frames;
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (l.chroma >= 0) p_glUniform1i(l.chroma, 0);
  } else {
    if (l.chroma >= 0) p_glUniform1i(l.chroma, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);

  pres_record(kPresCpu, 0, 0, width, height, dst.x, dst.y, dst.w, dst.h);
  present_ask_stereo_picture(dst.x, dst.y, dst.w, dst.h);
  present_finish(kNoTimeline, 0);
  present_note_drawn(kPathCpu, 0, 0, 0, 0);
}

void gl_renderer_present_blank(void) {
  if (gl_rt_running()) gl_rt_bracket("present_blank");
  if (!gl_renderer.ctx) return;
  present_ask_interp_reset();
  int ww = 0, wh = 0;
  present_window_size(&ww, &wh);
  present_begin_window(ww, wh, 1);
  pres_record(kPresBlank, 0, 0, 0, 0, 0, 0, ww, wh);
  present_finish(kNoTimeline, 0);
  present_note_drawn(kPathBlank, 0, 0, 0, 0);
}
}
