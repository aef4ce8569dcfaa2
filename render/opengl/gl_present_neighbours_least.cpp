// render/opengl/gl_present_neighbours_least.cpp — the least forms of what
// presentation asks of modules not built yet.
//
// - Frame interpolation is never enabled, so no present is handed to it and
//   there is no schedule to reset.
// - No post effect can be switched on: the chain never runs and keeps no
//   source.
// - No native-wide surface is ever allocated: every slot is free, so a wide
//   present finds none and the frontend scans the picture out itself.
// - Frame generation never asks to keep a real frame and never presents a
//   generated one; render passes publish no stereo pair and no generation;
//   the VR bridge has no native surface pending.
// - The backdrop gate and precision depth keep no per-frame figures.
#include "render/opengl/gl_present_neighbours.h"

GlWideState gl_wide = [] {
  GlWideState w{};
  for (int &b : w.base) b = -1;
  return w;
}();

int gl_interp_enabled(void) { return 0; }
int interp_takes_present(void) { return 0; }
void interp_capture(GLuint, int, int, int, int, int, int, int, int, int, int) {}
void interp_reset_state(void) {}

int postfx_any_on(void) { return 0; }
void postfx_note_source(GLuint, GLuint, float, float, int, int, int, int) {}
void postfx_present(int, int, int, int, int, int) {}
void postfx_end_scene_timer(void) {}


int wide_slot_of(int base) {
  if (gl_wide.w <= 0) return -1;
  for (int i = 0; i < kGlWideSlots; ++i)
    if (gl_wide.fbo[i] && gl_wide.base[i] == base) return i;
  return -1;
}
void wide_blit_center(GLuint, int) {}
void wide_reset_state(void) { gl_wide = GlWideState{0, 0, {}, {}, {-1, -1, -1, -1}, {}, {}, {}}; }


void pass_generations_reset(void) {}
void vr_bridge_present_native(int, int) {}

void present_publish_frame_counters(void) {}
