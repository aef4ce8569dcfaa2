// frontend/video/widescreen/widescreen_projection.h — the widescreen projection
// refresh: keeps the GTE's display aspect and the GPU's widescreen engine
// configured from the display aspect, the native-wide switch, the field-of-view
// scale and the netplay view layout, reconfiguring them only when the chosen
// projection changes, and keeps widescreen off until the game proper has
// started so the BIOS and the boot logos stay 4:3. Main thread.
//
// widescreen/ holds the projection alone: the host frame refreshes it, the
// settings force a refresh and the present reads which projection is
// applied; it includes only the frontend's top.
#pragma once

#include <cstdint>

// The projection applied last: -1 none (the next refresh applies whatever it
// chooses), 0 the plain 4:3 projection, 1 the widened projection, 2
// native-wide drawing; and the aspect applied with it.
extern "C" int g_ws_projection_mode;
extern int g_ws_projection_num, g_ws_projection_den;

// What the refresh configures and reads outside the frontend; the program
// binds the GTE, the GPU and netplay (kSystem in
// widescreen_projection_host.cpp), tests a fake.
struct WsProjectionHost {
  int (*game_started)();
  void (*gte_display_aspect)(int num, int den);
  void (*gte_fov_scale)(int num, int den);
  void (*gpu_configure)(int num, int den, uint32_t anchor, int hud_sprt, int mode);
  int (*netplay_active)();
  int (*vertical_split)();   // the last frame was a vertical split screen
  int (*local_view_only)();  // the widescreen engine shows only a local view
  // The displayed picture: width, height, disabled, 24-bit.
  void (*display)(int *width, int *height, int *disabled, int *depth24);
};

// Applies the projection rules (the settings are g_session.ws_engaged and
// g_frontend's aspect, native-wide, field-of-view, HUD, anchor and netplay
// view values). Every host frame while widescreen is engaged, after the
// adaptive view changed the aspect, and after g_ws_projection_mode was set to
// -1 to force a reconfiguration.
void refresh_widescreen_projection_with(const WsProjectionHost &host);
void refresh_widescreen_projection();
