// frontend/boot/render_pass_host.cpp — what render passes ask of the
// frontend: fast-forward, the frame count and clock, the frame-interpolation
// setters and the mod runtime's option reader (one table, registered once), and
// the OpenGL renderer's side of passes registered beside it.
#include "frontend/boot/render_pass_host.h"

#include "frontend/video/frame/host_events.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/video/settings/video_settings.h"
#include "mods/runtime/psx_mod_api.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/stereo/gl_stereo.h"
#include "runtime/include/psx_host.h"

namespace {
uint64_t frame_count() { return g_psx_host_frames ? *g_psx_host_frames : 0; }
}  // namespace

void render_pass_host_install() {
  static const RenderPassHost kHost = {psx_presentation_fast_forward,
                                       frame_count,
                                       psx_host_mono_ms,
                                       psx_mod_set_frame_interpolation,
                                       psx_mod_set_frame_interpolation_blend,
                                       psx_mod_set_frame_interpolation_source,
                                       psx_mod_option_value};
  render_pass_register_host(&kHost);
  gl_renderer_register_render_passes();
  gl_renderer_register_stereo_store();
}
