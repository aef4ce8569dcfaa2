// frontend/video/widescreen/widescreen_projection.cpp — the widescreen projection
// refresh.
#include "frontend/video/widescreen/widescreen_projection.h"

#include <numeric>

#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"

extern "C" {
int g_ws_projection_mode = -1;
}
int g_ws_projection_num = 4, g_ws_projection_den = 3;

namespace {
constexpr int kModePlain = 0, kModeWidened = 1, kModeNativeWide = 2;

bool native_wide_applies(const WsProjectionHost &host) {
  if (g_frontend.netplay_local_viewport != 1) return g_frontend.ws_native_wide != 0;
  if (g_frontend.netplay_local_viewport_projection) return false;
  if (host.netplay_active()) return host.vertical_split() != 0;
  return g_frontend.ws_native_wide != 0;
}
}  // namespace

void refresh_widescreen_projection_with(const WsProjectionHost &host) {
  if (g_session.ws_engaged && !host.game_started()) {
    // The BIOS and the boot logos stay 4:3; the engage step of the host
    // frame configures everything again once the game proper starts.
    g_session.ws_engaged = false;
    g_ws_projection_mode = -1;
    host.gte_display_aspect(4, 3);
    host.gpu_configure(4, 3, g_frontend.ws_anchor_addr, 0, kModePlain);
  }
  const double fov = g_settings.fov_scale;
  if (fov > 0 && fov != 1.0) {
    const int milli = int(fov * 1000.0 + 0.5);
    host.gte_fov_scale(1000, milli > 1 ? milli : 1);
  } else {
    host.gte_fov_scale(1, 1);
  }
  if (!g_session.ws_engaged) return;

  const int num = g_settings.video_aspect_num, den = g_settings.video_aspect_den;
  int mode = kModeWidened, pnum = num, pden = den;
  if (num * 3 == den * 4) {
    mode = kModePlain;
  } else if (native_wide_applies(host)) {
    mode = kModeNativeWide;
  } else if (host.local_view_only()) {
    mode = kModePlain;
  } else if (g_frontend.netplay_local_viewport == 1 && host.netplay_active() && host.vertical_split() &&
             3 * num > 4 * den) {
    int w = 0, h = 0, disabled = 0, depth24 = 0;
    host.display(&w, &h, &disabled, &depth24);
    if (!disabled && !depth24 && w > 1 && h >= 1) {
      // Each player sees half the width of a vertical split screen (3 * num >
      // 4 * den rules out num and den both 0, so the divisor is never 0).
      const int g = std::gcd(2 * num, den);
      pnum = 2 * num / g;
      pden = den / g;
    }
  }
  if (mode == g_ws_projection_mode && pnum == g_ws_projection_num && pden == g_ws_projection_den) return;
  g_ws_projection_mode = mode;
  g_ws_projection_num = pnum;
  g_ws_projection_den = pden;
  // Modes 0 and 2 keep the console's 4:3 projection: native-wide drawing
  // widens the picture in the GPU, not in the projection.
  if (mode == kModeWidened) host.gte_display_aspect(pnum, pden);
  else host.gte_display_aspect(4, 3);
  host.gpu_configure(pnum, pden, g_frontend.ws_anchor_addr, g_frontend.ws_hud_sprt, mode);
}
