// render/opengl/gl_present_neighbours_least.cpp — the least forms of what
// presentation asks of modules not built yet.
//
// - The backdrop gate and precision depth keep no per-frame figures.
#include "render/opengl/gl_present_neighbours.h"

void present_publish_frame_counters(void) {}
