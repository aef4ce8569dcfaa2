// render/opengl/gl_present_least.cpp — putting the picture on the window.
//
// Least form: the VRAM present makes the CPU copy of VRAM current (reading
// back what copies changed on the surfaces), scans the display area out of
// it, and every picture is uploaded as a CPU image and
// blitted, fitted 4:3, into the window, then swapped. A framebuffer blit
// rather than the presentation program: on a software driver (llvmpipe)
// the program pays for every resolve mode it can take on every pixel. The
// presentation modules (destination rule, skip rule, resolves, native-wide
// surfaces, post effects, on-screen layers, held frame, present shots)
// replace this.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_shader.h"
#include "render/opengl/gpu_gl_renderer.h"

namespace {
struct PresentTexture {
  GLuint name = 0;  // the texture the size belongs to (a new context makes a new one)
  GLuint fbo = 0;   // reads it for the blit
  int w = 0, h = 0;
};
PresentTexture s_tex;
std::vector<uint32_t> s_scan;

bool ready() { return glr.ctx && glr.raster_ok; }

// The display area of the CPU copy of VRAM as 0xFFRRGGBB pixels, each 5-bit
// component widened as (c << 3) | (c >> 2), coordinates wrapping at the
// VRAM edges.
void scan_out(int x, int y, int w, int h) {
  s_scan.resize(size_t(w) * size_t(h));
  const uint16_t *vram = gl_draw.vram;
  for (int row = 0; row < h; ++row) {
    uint32_t *out = s_scan.data() + size_t(row) * size_t(w);
    if (!vram) {
      std::fill(out, out + w, 0xFF000000u);
      continue;
    }
    const uint16_t *line = vram + size_t((y + row) & 511) * 1024;
    for (int col = 0; col < w; ++col) {
      const uint32_t c = line[(x + col) & 1023];
      const uint32_t r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
      out[col] = 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
  }
}

void begin_window_frame(int *ww, int *wh) {
  SDL_GL_GetDrawableSize(glr.win, ww, wh);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, *ww, *wh);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Pixels are 0xAARRGGBB words, bytes B, G, R, A in memory, rows top down.
void draw_image(const uint32_t *pixels, int w, int h, int smooth) {
  int ww = 0, wh = 0;
  begin_window_frame(&ww, &wh);
  if (!pixels || w <= 0 || h <= 0 || ww <= 0 || wh <= 0) return;
  int dw = ww, dh = ww * 3 / 4;
  if (dh > wh) {
    dh = wh;
    dw = wh * 4 / 3;
  }
  glBindTexture(GL_TEXTURE_2D, glr.obj.present_tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (s_tex.name != glr.obj.present_tex || s_tex.w != w || s_tex.h != h) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    if (s_tex.name != glr.obj.present_tex) {
      s_tex.fbo = 0;
      make_fbo(&s_tex.fbo, glr.obj.present_tex, 0);
    }
    s_tex.name = glr.obj.present_tex;
    s_tex.w = w;
    s_tex.h = h;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // The image's first row is texture row 0; the window's top is its last
  // row, so the destination runs from top to bottom.
  const int x0 = (ww - dw) / 2, y0 = (wh - dh) / 2;
  p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_tex.fbo);
  p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  p_glBlitFramebuffer(0, 0, w, h, x0, y0 + dh, x0 + dw, y0, GL_COLOR_BUFFER_BIT, smooth ? GL_LINEAR : GL_NEAREST);
  p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glr.presented_w = w;
  glr.presented_h = h;
}
}  // namespace

extern "C" {

void gl_renderer_present(const uint32_t *pixels, int width, int height, int smooth, int, int) {
  if (!ready()) return;
  draw_image(pixels, width, height, smooth);
  SDL_GL_SwapWindow(glr.win);
}

void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int) {
  if (!ready()) return;
  ensure_cpu();
  if (w > 0 && h > 0) scan_out(x, y, w, h);
  draw_image(s_scan.data(), w, h, smooth);
  SDL_GL_SwapWindow(glr.win);
}

void gl_renderer_present_blank(void) {
  if (!ready()) return;
  int ww = 0, wh = 0;
  begin_window_frame(&ww, &wh);
  SDL_GL_SwapWindow(glr.win);
}

// No native-wide surface exists: the frontend scans the picture out itself.
int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
}
