// render/framegen/render_pass_session.cpp — render-pass statistics and the
// reset at every game session.
//
// Least form: nothing starts a render pass yet, so a session has no pass,
// stereo, projection or frame-trace state to reset and every count is 0.
#include "render/framegen/render_pass.h"

extern "C" {
void render_pass_reset_session(void) {}
void render_stereo_get_stats(RenderStereoStats *out) {
  if (out) *out = RenderStereoStats{};
}
void render_pass_get_stats(RenderPassStats *out) {
  if (out) *out = RenderPassStats{};
}
void psx_projection_reset_session(void) {}
}
