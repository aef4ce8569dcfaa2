// render/opengl/gl_state.cpp — the renderer's shared state (gl_internal.h).
#include "render/opengl/gl_internal.h"

GlRenderer gl_renderer = [] {
  GlRenderer r{};
  r.swap_interval = 1;
  r.req_scale = r.hr_scale = r.out_scale = 1;
  return r;
}();

GlDrawState gl_draw = [] {
  GlDrawState d{};
  d.mod_r = d.mod_g = d.mod_b = 128;  // neutral modulation
  return d;
}();
