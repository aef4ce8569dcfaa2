// render/framegen/frame_generation_settings.cpp — the settings and counters
// of frame generation.
//
// Least form: frame generation runs on the OpenGL render thread, which never
// starts while the OpenGL renderer is not built; no frame is generated and
// the settings are not kept.
#include "render/framegen/frame_generation.h"

extern "C" {
void gl_renderer_set_frame_generation_method(int) {}
int gl_renderer_set_frame_generation(int) { return 0; }
void gl_renderer_frame_gen_configure(double, double) {}
void gl_renderer_frame_gen_counts(uint64_t *generated, uint64_t *real) {
  if (generated) *generated = 0;
  if (real) *real = 0;
}
}
