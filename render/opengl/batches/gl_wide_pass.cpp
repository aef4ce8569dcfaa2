// render/opengl/batches/gl_wide_pass.cpp — the native-wide pass of a batch flush:
// a batch drawn on the VRAM surface is drawn once more into the current
// native-wide surface, shifted by the margin, or queued to be drawn there
// in a long run without framebuffer switches; and the current surface's
// stencil caught up before every flush.
#include "render/opengl/batches/gl_wide_pass.h"

#include <algorithm>
#include <cmath>

#include "diag/switches.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/draw_state/gl_depth_state.h"
#include "render/opengl/draw_state/gl_vertex.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/wide/gl_wide.h"


namespace {
int slot_of_fbo(GLuint fbo) {
  for (int i = 0; i < kGlWideSlots; ++i)
    if (fbo && gl_wide.fbo[i] == fbo) return i;
  return -1;
}

bool wide_queue_enabled() { return psx_switch_rule("PSX_GL_WIDE_QUEUE", PSX_SWITCH_DEFAULT_ON) != 0; }

// The vertex stage's placement of x before the wide offset.
float place_x(float x, float scale, float centre, float xhalf) {
  // A scale of 0 or more stretches around centre. A negative one keeps the middle and stretches
  // only the sides, by -scale: with scale -2, centre 160 and xhalf 200 the middle is 60..260, so x
  // = 40 goes to 20 and x = 160 stays.
  if (scale >= 0.0f) return (x - centre) * scale + centre;
  const float s = -scale, h = xhalf / s, l = centre - h, r = centre + h;
  if (x < l) return l + (x - l) * s;
  if (x > r) return r + (x - r) * s;
  return x;
}

int slot_of_current() {
  for (int i = 0; i < kGlWideSlots; ++i)
    if (gl_wide.fbo[i] && gl_wide.fbo[i] == gl_wide.cur) return i;
  return -1;
}
}  // namespace

// Returns 1 only when the batch was queued. After an immediate draw it still returns 0, so the
// flush goes on to offer the batch to an active tile.
int wide_batch_pass(const GlWidePass &p, void (*draw)(void *), void *ctx) {
  if (!gl_wide_target_current() || gl_wide_ctl.ablate == 1 || gl_wide.suppress) return 0;
  // The stride counts floats, and the bounds loop relies on both vertex types beginning with x and
  // y.
  const size_t stride = p.textured ? sizeof(GpuTexVertex) / sizeof(float) : sizeof(GpuGeoVertex) / sizeof(float);
  const float *first = static_cast<const float *>(p.verts);
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int i = 0; i < p.n; ++i) {
    const float x = first[size_t(i) * stride], y = first[size_t(i) * stride + 1];
    min_x = i ? std::min(min_x, x) : x;
    max_x = i ? std::max(max_x, x) : x;
    min_y = i ? std::min(min_y, y) : y;
    max_y = i ? std::max(max_y, y) : y;
  }
  const bool unstretched = p.textured ? p.gate == 0 : !gl_ws_backdrop_stretch_on();
  if (unstretched && p.n > 0 && mirror_x_center_only(int(std::floor(min_x)), int(std::ceil(max_x)))) return 0;

  float scale = 1.0f, centre = 0.0f;
  wide_bd_scale(p.gate, &scale, &centre);
  const int xoff = wide_cur_xoff();
  const int slot = slot_of_current();
  // While mask checking is off the touched area is only noted, so that wide_stencil_ready can
  // catch up once it is on. Bounds are rounded outwards and padded: with xoff 50, placed x
  // 10.4..20.2 gives 58..74.
  if (!gl_coherence.mask_check && p.n > 0 && slot >= 0) {
    const float half = float(gl_wide.w) * 0.5f;
    const float a = place_x(min_x, scale, centre, half), b = place_x(max_x, scale, centre, half);
    wst_add(slot, xoff + int(std::floor(std::min(a, b))) - 2, int(std::floor(min_y)) - 2,
            xoff + int(std::ceil(std::max(a, b))) + 3, int(std::ceil(max_y)) + 3);
  }

  const bool window = gl_renderer.hiw && s_hiw_n > 0;
  if (window || (p.mode == 4 && wide_queue_enabled())) {
    s_hq_depth_cur = p.depth;
    const int queued = p.textured ? hiw_enqueue_tex(p.verts, p.n, p.semi, p.mask, p.tex_vram, p.tex_palette,
                                                    p.tex_hd, 1, p.gate)
                                  : hiw_enqueue_geo(p.verts, p.n, p.semi, p.mask, 1, p.gate);
    s_hq_depth_cur = 0;
    if (queued) return 1;
    // A textured batch that was not queued is drawn at once below, so what is already queued has
    // to go first.
    if (p.textured) hiw_flush_rule();
  }

  gl_wide.bd_gate = p.gate;
  wide_target_begin(xoff, p.textured);
  wide_set_bd_scale(p.textured);
  depth_apply_ex(p.depth, p.textured);
  if (gl_wide_ctl.ablate != 2) draw(ctx);
  if (p.depth) depth_restore_ex(p.depth, p.textured, p.n);
  const GlPrimLocs &l = p.textured ? gl_renderer.loc.tex : gl_renderer.loc.geo;
  // Back to scale 1 about 0, so that later draws with this program which set no scale of their own
  // are not stretched.
  if (l.xscale >= 0) p_glUniform1f(l.xscale, 1.0f);
  if (l.xcenter >= 0) p_glUniform1f(l.xcenter, 0.0f);
  wide_target_end(p.textured);
  gl_wide.bd_gate = 0;
  return 0;
}

// ---- the stencil catch-up before a flush ----
void wide_stencil_ready(void) {
  if (!gl_wide.cur || !gl_coherence.mask_check || gl_renderer.out_scale <= 1) return;
  if (wide_stencil_full()) return;
  const int slot = slot_of_fbo(gl_wide.cur);
  // An empty rectangle means no area is noted for this surface, so there is nothing to catch up.
  if (slot < 0 || gl_wide.wst_x0[slot] >= gl_wide.wst_x1[slot] || gl_wide.wst_y0[slot] >= gl_wide.wst_y1[slot])
    return;
  if (wide_fast_applies()) return;
  // Queued draws have to reach the surface before its stencil is rebuilt.
  hiw_flush_rule();
  wst_rebuild(slot, 0);
}

void gl_wide_stencil_catch_up(void) { wide_stencil_ready(); }
