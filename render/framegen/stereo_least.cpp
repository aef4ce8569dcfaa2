// render/framegen/stereo_least.cpp — the least forms of stereo pairs and
// projection capture, not built yet: their statistics read 0 and a session
// has no histories of theirs to clear.
#include "render/framegen/render_pass.h"

extern "C" {
void render_stereo_get_stats(RenderStereoStats *out) {
  if (out) *out = RenderStereoStats{};
}
void psx_projection_reset_session(void) {}
}
