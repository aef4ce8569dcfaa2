// render/opengl/gl_present_neighbours_least.cpp — the least forms of what
// presentation asks of modules not built yet.
//
// - Frame generation never asks to keep a real frame and never presents a
//   generated one; the VR bridge has no native surface pending.
// - The backdrop gate and precision depth keep no per-frame figures.
#include "render/opengl/gl_present_neighbours.h"

void vr_bridge_present_native(int, int) {}

void present_publish_frame_counters(void) {}
