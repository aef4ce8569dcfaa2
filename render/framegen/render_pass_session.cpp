// render/framegen/render_pass_session.cpp — render-pass statistics and the
// reset at every game session.
//
// Least form: nothing starts a render pass yet, so a session has no pass,
// stereo or frame-trace state to reset.
#include "runtime/include/psx_render_pass.h"

extern "C" void render_pass_reset_session(void) {}
