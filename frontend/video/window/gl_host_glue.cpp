// frontend/video/window/gl_host_glue.cpp — what the OpenGL renderer asks of
// the host: the on-screen display's images and redraw requests, the in-game
// menu's overlay image, the HUD and overlay draw hooks, the present-shot
// mailbox, whether vsync paces presentation, the widescreen gate's frame
// snapshot, the widescreen engine's answers for the native-wide surfaces, the
// GTE's projection for post effects, the guest clock of the stereo pair's
// freshness and the host frame counter the present ring records. Registered
// before the renderer's context is made.
#include "frontend/video/window/gl_host_glue.h"

#include "frontend/menu/fallback_menu.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/services/host_services.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/present/sw_present.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gte/gte.h"
#include "render/opengl/gl_host_hooks.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"

namespace {
int osd_image(const uint32_t **pixels, int *w, int *h) { return host_osd_image(pixels, w, h) ? 1 : 0; }
int osd_volume_image(const uint32_t **pixels, int *w, int *h) { return host_osd_volume_image(pixels, w, h) ? 1 : 0; }
int osd_needs_present() { return host_osd_needs_present() ? 1 : 0; }
int osd_present_done() { return host_osd_present_done() ? 1 : 0; }
int textured_edge_pct() { return g_ws_tex_edge_pct; }
int guest_clock(uint64_t *now_cycle, uint64_t *frame_cycles) {
  *now_cycle = psx_cycle_count;
  *frame_cycles = g_psx_vblank_cycles;
  return 1;
}

GlHostHooks gl_hooks() {
  GlHostHooks h{};
  h.osd_image = osd_image;
  h.osd_volume_image = osd_volume_image;
  h.set_hud_draw_cb = psx_host_set_hud_draw_cb;
  h.menu_overlay_image = psx_host_menu_overlay_image;
  h.hud_draw = psx_host_hud_draw;
  h.overlay_draw = psx_host_overlay_draw;
  h.osd_needs_present = osd_needs_present;
  h.osd_present_done = osd_present_done;
  h.present_shot_take = present_shot_take;
  h.present_shot_done = present_shot_done;
  h.vsync_owns_cadence = psx_present_vsync_owns_cadence;
  h.ws_gate_frame_snapshot = psx_ws_dbg_gate_frame_snapshot;
  h.postfx_projection_enable = gte_postfx_projection_enable;
  h.postfx_projection_read = gte_postfx_projection_read;
  h.ws_prim_backdrop = psx_ws_prim_in_backdrop;
  h.ws_prim_tagged = psx_ws_prim_is_tagged;
  h.ws_flat_backdrop = gpu_ws_nw_flat_backdrop_enabled;
  h.ws_local_viewport_width = gpu_ws_netplay_local_viewport_width;
  h.ws_background_full_composite = gpu_ws_background_requires_full_composite;
  h.ws_textured_edge_pct = textured_edge_pct;
  h.guest_clock = guest_clock;
  h.host_frame = [] { return uint32_t(s_frame_count); };
  return h;
}
}  // namespace

void gl_host_glue_install() {
  const GlHostHooks hooks = gl_hooks();
  gl_renderer_set_host_hooks(&hooks);
}
