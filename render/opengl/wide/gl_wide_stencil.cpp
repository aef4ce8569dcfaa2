// render/opengl/wide/gl_wide_stencil.cpp — what keeps the native-wide surfaces
// consistent with what the game drew: the drawn-area record behind the
// lazy rebuild of each surface's mask stencil, the backdrop stretch that
// fills the wide margins with the game's 4:3 backdrops, the fast-path test
// that lets a pass skip primitives inside the centre, and the widescreen
// engine's answers as the renderer reads them (on the render thread, the
// values recorded with the command stream).
//
// Stencil bit 0 of a wide surface mirrors the console mask bit of its
// pixels only where the draws maintained it; draws that do not test the
// mask leave it stale, so each surface records the rectangle drawn since
// its bit was rebuilt, and a masked draw rebuilds it from alpha first.
#include <algorithm>

#include "diag/switches.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/coherence/gl_stencil.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/render_thread/gl_rt_bracket.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/wide/gl_wide.h"

int g_ws_bd_phase_mode = 1;
int g_ws_bd_phase_thresh = 24;

namespace {
int ask(int (*hook)(void)) { return hook ? hook() : 0; }
bool on_render_thread() { return gl_rt_on_render_thread() != 0; }

void rebuild_cols(int slot, int x0, int x1, int y0, int y1) {
  if (x0 >= x1 || y0 >= y1) return;
  const int s = std::max(gl_renderer.out_scale, 1);
  rebuild_target_stencil_tiled(gl_wide.fbo[slot], gl_wide.w * s, 512 * s, x0 * s, y0 * s, (x1 - x0) * s,
                               (y1 - y0) * s);
}

void record_empty(int slot) {
  gl_wide.wst_x0[slot] = gl_wide.wst_y0[slot] = gl_wide.wst_x1[slot] = gl_wide.wst_y1[slot] = 0;
}

// The stretch arithmetic of both the vertex stage's uniforms and the
// bookkeeping; counts an applied stretch when count is set.
void stretch_of(int gate, float *scale, float *centre, bool count) {
  *scale = 1.0f;
  *centre = 0.0f;
  const int cw = gl_wide.w - 2 * gl_wide.off;
  if (!gate || !g_ws_bd_stretch_on || gl_wide.w <= 0 || cw <= 0) return;
  const float f = g_ws_bd_stretch_pct <= 0 ? float(gl_wide.w) / float(cw) : float(g_ws_bd_stretch_pct) / 100.0f;
  *centre = float(gl_wide.cur_base) + float(cw) * 0.5f;
  if (gate == 2) {
    const int edge = ask(g_gl_host_hooks.ws_textured_edge_pct);
    *scale = -(edge > 0 ? float(edge) / 100.0f : f);
    if (count) ++gl_wide.bdg_applied;
  } else {
    *scale = f;
    if (count && f != 1.0f) ++gl_wide.bdg_applied;
  }
}
}  // namespace

bool wide_stencil_full(void) { return psx_switch_rule("PSX_GL_WIDE_STENCIL_FULL", PSX_SWITCH_ONLY_ONE) != 0; }

// ---- the widescreen engine's answers ----
int gl_ws_prim_backdrop(void) {
  return on_render_thread() ? glrx.rthx_backdrop : ask(g_gl_host_hooks.ws_prim_backdrop);
}
int gl_ws_prim_tagged(void) { return on_render_thread() ? glrx.rthx_tagged : ask(g_gl_host_hooks.ws_prim_tagged); }
int gl_ws_backdrop_stretch_on(void) { return g_ws_bd_stretch_on; }
int gl_ws_backdrop_phase_mode(void) { return g_ws_bd_phase_mode; }
void gl_ws_gate_frame_snapshot(void) {
  if (g_gl_host_hooks.ws_gate_frame_snapshot) (void)g_gl_host_hooks.ws_gate_frame_snapshot();
}

// ---- drawn-area record ----
void wst_add(int slot, int x0, int y0, int x1, int y1) {
  if (slot < 0 || slot >= kGlWideSlots) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, gl_wide.w);
  y1 = std::min(y1, 512);
  if (x0 >= x1 || y0 >= y1) return;
  int &rx0 = gl_wide.wst_x0[slot], &ry0 = gl_wide.wst_y0[slot], &rx1 = gl_wide.wst_x1[slot],
      &ry1 = gl_wide.wst_y1[slot];
  if (rx0 < rx1 && ry0 < ry1) {
    rx0 = std::min(rx0, x0);
    ry0 = std::min(ry0, y0);
    rx1 = std::max(rx1, x1);
    ry1 = std::max(ry1, y1);
  } else {
    rx0 = x0;
    ry0 = y0;
    rx1 = x1;
    ry1 = y1;
  }
}

void wst_rebuild(int slot, int flags) {
  if (slot < 0 || slot >= kGlWideSlots || !gl_wide.fbo[slot]) return;
  const int x0 = gl_wide.wst_x0[slot], y0 = gl_wide.wst_y0[slot], x1 = gl_wide.wst_x1[slot],
            y1 = gl_wide.wst_y1[slot];
  if (x0 >= x1 || y0 >= y1) return;
  const int off = gl_wide.off, right = gl_wide.w - gl_wide.off;
  if ((flags & 1) && off > 0 && off < right) {
    rebuild_cols(slot, x0, std::min(x1, off), y0, y1);
    rebuild_cols(slot, std::max(x0, right), x1, y0, y1);
    if (x1 > off && x0 < right) {
      gl_wide.wst_x0[slot] = std::max(x0, off);
      gl_wide.wst_x1[slot] = std::min(x1, right);
    } else {
      record_empty(slot);
    }
    return;
  }
  rebuild_cols(slot, x0, x1, y0, y1);
  record_empty(slot);
}

void gl_wide_rebuild_stencils(int mode) {
  for (int i = 0; i < kGlWideSlots; ++i) {
    if (!gl_wide.fbo[i]) continue;
    if (mode == 1 || mode == 2) wst_add(i, 0, 0, gl_wide.w, 512);
    wst_rebuild(i, mode == 0 && wide_fast_applies() ? 1 : 0);
  }
}

// ---- backdrop stretch ----
void wide_bd_scale(int gate, float *scale, float *centre) { stretch_of(gate, scale, centre, true); }
void wide_bd_values(int gate, float *scale, float *centre) { stretch_of(gate, scale, centre, false); }

void wide_set_bd_scale(int textured) {
  float scale = 1.0f, centre = 0.0f;
  stretch_of(gl_wide.bd_gate, &scale, &centre, false);
  const GlPrimLocs &l = textured ? gl_renderer.loc.tex : gl_renderer.loc.geo;
  if (l.xscale >= 0) p_glUniform1f(l.xscale, scale);
  if (l.xcenter >= 0) p_glUniform1f(l.xcenter, centre);
}

int bd_prim_gate(const float *xs, int count, int skip_flat) {
  if (gl_wide.w <= 0 || !gl_ws_backdrop_stretch_on()) return 0;
  if (!skip_flat && gl_ws_flat_backdrop_enabled()) return 1;
  if (gl_ws_backdrop_phase_mode() == 1) return gl_ws_prim_backdrop() & 3;
  const int cw = gl_wide.w - 2 * gl_wide.off;
  if (cw <= 0 || gl_ws_prim_tagged()) return 0;
  const int n = count == 3 ? 3 : 2;
  float lo = xs[0], hi = xs[0];
  for (int i = 1; i < n; ++i) {
    lo = std::min(lo, xs[i]);
    hi = std::max(hi, xs[i]);
  }
  const float t = float(g_ws_bd_phase_thresh), base = float(gl_wide.cur_base);
  return lo >= base - t && hi <= base + float(cw) + t ? 1 : 0;
}

int gl_backdrop_gate(int textured, const float *xs, int n) {
  ++gl_wide.bdg_prims;
  return bd_prim_gate(xs, n, textured);
}

int mirror_x_center_only(int min_x, int max_x) {
  if (!wide_fast_applies()) return 0;
  const int cw = gl_wide.w - 2 * gl_wide.off;
  return cw > 0 && min_x >= gl_wide.cur_base && max_x < gl_wide.cur_base + cw ? 1 : 0;
}
