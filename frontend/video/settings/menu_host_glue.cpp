// frontend/video/settings/menu_host_glue.cpp — what the in-game menu host
// (frontend/menu/menu_host.h) needs of the running frontend: the live video
// settings, the renderer and window, the quality offer, the binding files
// and the ways out of the game, registered as its services table.
#include "frontend/video/settings/menu_host_glue.h"

#include <cstdlib>

#include <SDL2/SDL.h>

#include "config/settings_table.h"
#include "frontend/exit/run_exit.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/menu_host.h"
#include "frontend/settings/quality_startup.h"
#include "frontend/session_globals.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/video/display/window_icon.h"
#include "gpu/gpu_backend.h"
#include "input/gamepad/button_map.h"
#include "mods/mod_launcher_provider.h"
#include "mods/mod_services.h"
#include "mods/runtime/psx_mod_api.h"
#include "runtime/include/psx_scheduler_run.h"

namespace {

// The quality rows of the running game: each setting from the live video
// record where it has a field, else from the settings in force (the
// dynamic-resolution minimum from its environment override when one is set).
void quality_live(const PsxHostVideoSettings *v, psxq::Rows *rows, int *preset, int *base) {
  SettingsInForce in_force = g_settings;  // the rows reach members through a mutable record
  const QuorvalenV4::SettingRow *min = QuorvalenV4::setting_row("dynamic_resolution_min");
  *rows = psxq::rows_of([&](const QuorvalenV4::SettingRow &row) -> double {
    if (&row == min && g_session.video_dynres_min_env) return g_session.video_dynres_min_env;
    if (int PsxHostVideoSettings::*field = psx_host_video_field(row.name))
      return QuorvalenV4::setting_from_shown(row, row.menu, v->*field, row.def.number);
    return QuorvalenV4::setting_number(row.owner.value(in_force));
  });
  *preset = g_quality.decision.tier;
  *base = g_quality.decision.base;
}

const MenuHostServices kMenuHostServices = {
    psx_video_current,
    psx_video_apply_live,
    [] { return video_res_live_refresh() ? 1 : 0; },
    [](int *res, int *ss) { psx_video_resolution_applied(res, ss, nullptr, nullptr); },
    nullptr,  // the netplay interface answers
    [] { return g_session.gl_active && gr_backend() == GPU_BACKEND_OPENGL ? 1 : 0; },
    [] { return g_frontend.headless ? 1 : 0; },
    [] { return sdl_window; },
    [] { return static_cast<void *>(SDL_GL_GetCurrentContext()); },
    host_osd_push,
    [] { return g_quality.offered ? 1 : 0; },
    [](const char **summary, const char **reason, int *tier) {
      *summary = g_quality.summary.c_str();
      *reason = g_quality.reason.c_str();
      *tier = g_quality.decision.detected;
    },
    quality_live,
    [](const VelderLauncherCSettings *s, psxq::Rows *rows) { *rows = quality_launcher_rows(*s); },
    [](VelderLauncherCSettings *s, const psxq::Rows *rows) { quality_set_launcher_rows(*s, *rows); },
    // The menu applies the settings live itself, so the choice is only
    // recorded: applied now, the preset's values would be in force before
    // the live apply compares, and the renderer would never get them. The
    // host records it before the live apply, whose save then writes the
    // preset picked; recorded after it, that save would take the preset's
    // values for the player's own edit and write "custom".
    [](const VelderLauncherCSettings *s) { quality_take_launcher(*s, false); },
    [](VelderLauncherCGameInfo *info) { quality_fill_game_info(*info); },
    [] {
      int request = 0, lines = 0, scale = 0, high_dpi = 0, ww = 0, wh = 0, dw = 0, dh = 0;
      psx_video_resolution_info(&request, &lines, &scale, &high_dpi, &ww, &wh, &dw, &dh);
      return lines;
    },
    [] { return psx_sdl_display_pixel_height(sdl_window); },
    [] { return g_settings.video_match_max_lines; },
    [](int lines) { g_quality.display_h = lines; },
    [] { return g_frontend.offline_pad_count; },
    psx_mod_option_live_capable,
    // An option edit goes into the selection, then live where a plugin takes it.
    [](const char *package, const char *feature, const char *option, const char *value) {
      psx_mod_feature_set_option(package, feature, option, value);
      psx_mod_set_option_live(package, feature, option, value);
    },
    [](const char *package, const char *feature, int enabled) { psx_mod_feature_enable(package, feature, enabled); },
    [] { psx_mod_save_selection(); },
    // The mod runtime's table, while it is up (its start-up may have failed).
    [] { return QuorvalenV4::mod_runtime_initialized() ? QuorvalenV4::mod_runtime_launcher_provider() : nullptr; },
    // The bindings reload is the start-up's own: input.ini and keybinds.ini
    // from the folder of the executable that really runs, whatever word
    // started it.
    load_input_config,
    [](const char *reason) { netplay_glue().soft_exit(reason); },
    [] {
      g_session.netplay_from_lobby = 1;
      psx_request_return_to_lobby();
    },
    shutdown_runtime,
    [](int code) {
      std::fflush(nullptr);
      std::exit(code);
    },
    [](int *argc, char ***argv) {
      *argc = g_frontend.main_argc;
      *argv = g_frontend.main_argv;
    },
};

}  // namespace

void menu_host_glue_install() { menu_host_set_services(&kMenuHostServices); }
