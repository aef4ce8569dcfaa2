// render/opengl/gl_present_neighbours_least.cpp — the least forms of what
// presentation asks of modules not built yet.
//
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
