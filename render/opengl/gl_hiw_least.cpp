// render/opengl/gl_hiw_least.cpp — the high-resolution window's tiles and
// the two tile operations coherence uses.
//
// Least form: tiles are not allocated yet (nothing creates one), so the
// window's draw queue is always empty, every tile loop finds none and
// hiw_ensure only finds a tile that already covers the columns; the
// coherence and presentation paths through the tiles are complete for when
// they exist.
#include "render/opengl/gl_hiw.h"

#include "render/opengl/gl_blit.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_neighbours.h"
#include "render/opengl/gl_present.h"

GlHiwTile s_hiw_t[kGlHiwTilesMax];
int s_hiw_n = 0;
int s_hiw_grows = 0;

void hiw_flush_rule(void) {}

void hiw_blit_begin(const GlHiwTile *tile, GLuint source, int src_div, int src_off_x, int src_off_y, int mask_set) {
  const int o = gl_renderer.out_scale;
  const int cols = tile->x1 - tile->x0;
  p_glBindFramebuffer(GL_FRAMEBUFFER, tile->framebuffer);
  glViewport(0, 0, cols * o, 512 * o);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  gl_blit_use(gl_blit_window(), source, src_div, src_off_x, src_off_y, mask_set);
  const GlLocations &l = gl_renderer.loc;
  if (l.bh_shift >= 0) p_glUniform1f(l.bh_shift, gl_renderer.shift_hi);
  if (l.bh_xoff >= 0) p_glUniform1f(l.bh_xoff, float(-tile->x0));
  if (l.bh_xhalf >= 0) p_glUniform1f(l.bh_xhalf, float(cols) * 0.5f);
}

GlHiwTile *hiw_ensure(int x0, int x1) {
  for (int t = 0; t < s_hiw_n; ++t)
    if (s_hiw_t[t].x0 <= x0 && x1 <= s_hiw_t[t].x1) return &s_hiw_t[t];
  return nullptr;
}

void hiw_capture_size(int w, int h, int force_4_3, int *out_w, int *out_h) {
  *out_w = w;
  *out_h = h;
  int ww = 0, wh = 0;
  if (!gl_renderer.hiw) return;
  present_window_size(&ww, &wh);
  if (ww <= 0 || wh <= 0) return;
  const GlRect fit = gl_present_dest(ww, wh, gl_present_state.aspect_num, gl_present_state.aspect_den, force_4_3);
  if (int64_t(fit.w) * fit.h < int64_t(w) * h) {
    *out_w = fit.w;
    *out_h = fit.h;
  }
}
