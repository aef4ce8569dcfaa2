// frontend/video/settings/video_settings.h — the frontend's video settings
// surface: the live settings record (read, and changed while the game runs, by
// the in-game menu and the debug server), the setters mods and the built-in
// plugins call while they activate, and small debug operations (the
// present-shot requests are the software present's, sw_present.h).
//
// settings/ holds the live video settings record and what changes it while
// the game runs; it may include present/, pacing/, renderer_host/, display/,
// resolution/, widescreen/, osd/ and the frontend's quality/ and settings/.
//
// Everything runs on the main thread except psx_video_resolution_applied,
// which any thread may use.
#pragma once

#include <cstdint>

#include "frontend/quality/video_changes.h"
#include "gpu/gpu_backend.h"

extern "C" {

// ---- Live settings (video_settings.cpp) -----------------------------------------------
// Fills the record (null: nothing). The scale is the one the session started
// with once the first call latched the boot settings.
void psx_video_current(PsxHostVideoSettings *out);
// Applies what can change while the game runs and writes the request to
// settings.toml; the restart mask of the request against the boot settings,
// plus kVideoRestartNetplayRefused when netplay refused some live changes
// (0 for a null request). (video_apply_live.cpp)
int psx_video_apply_live(const PsxHostVideoSettings *request);
// The applied internal resolution and supersampling, whether the last check
// found a live resolution change possible and whether the last one failed;
// each output may be null.
void psx_video_resolution_applied(int *internal_resolution, int *supersampling, int *live_capable,
                                  int *live_failed);
void psx_smooth_60fps_set(int on);
// The strength is taken only within 0..1; the switch always.
void psx_video_set_scanlines(int on, float strength);
int psx_video_get_scanlines(float *strength);  // strength may be null
// Native-wide drawing on or off; the projection is chosen again.
void psx_ws_set_native_wide(int on);
int psx_ws_get_native_wide(void);
// The presentation gamma in force: a mod's for this session, else 1 (the
// picture as the console made it).
float presentation_gamma(void);

// ---- Mod setters (video_mod_setters.cpp) -----------------------------------------------
// Each returns 1 accepted, 0 rejected, unless it returns nothing; a rejection
// prints one line on standard error, an acceptance one on standard output.
// They record overrides that the game-entry step and the host frame apply;
// the mod session puts them back before every plugin activation.
void psx_mod_set_texture_filter(int mode);  // 0..2; a mod filter wins over live changes
void psx_mod_set_rewind_blocked(int blocked);
void psx_mod_set_savestate_blocked(int blocked);
int psx_mod_set_widescreen_hud_size(int proportional);  // 0 or 1
int psx_mod_set_fixed_display_aspect(unsigned num, unsigned den);  // each 1..99, at least 4:3
int psx_mod_set_adaptive_display_aspect(unsigned num, unsigned den);  // (0, 0): no upper limit
int psx_mod_set_native_vblank_rate(unsigned fps);  // 0 uncapped, or 60..1000
int psx_mod_set_frame_interpolation(unsigned fps);  // 0 the display's rate, or 60..1000
int psx_mod_set_frame_interpolation_blend(unsigned blend);  // 0..2
int psx_mod_set_frame_interpolation_source(unsigned source);  // 0 every vblank, 1 guest frame flips
int psx_mod_set_auto_skip_fmv(int on);  // 0 or 1
int psx_mod_set_bezel_artwork(const char *path);
int psx_mod_set_load_acceleration(unsigned multiplier, unsigned release_frames);  // 0..1024, 0..60
int psx_mod_set_disc_speed(unsigned divisor, unsigned instant_budget);
// The OpenGL presentation gamma for this session, over the player's; it is
// kept for the window the session opens after the plugins ran.
int psx_mod_set_post_gamma(float gamma);

// ---- Debug operations (video_mod_setters.cpp) -------------------------------------------
// The movie-skip settings and the game configuration path ("(null)" when
// none); each output may be null.
void debug_get_fmv_config(int *auto_skip, uint32_t *total_table, uint32_t *movie_id, int *no_xa_hold,
                          const char **config_path);
// Adaptive: as psx_mod_set_adaptive_display_aspect. Fixed: as
// psx_mod_set_fixed_display_aspect, then applied to the renderers and the
// projection at once.
int psx_debug_display_aspect(unsigned num, unsigned den, int adaptive);
// 1 when the window was resized (both sides 64..16,384), else 0.
int psx_debug_window_size(int width, int height);
// The internal-resolution request in force (environment, then a plugin, then
// the setting), the reference lines, the requested scale, the high-DPI flag
// and the window's size in points and in pixels (0 without a window).
void psx_video_resolution_info(int *request, int *ref_lines, int *requested_scale, int *high_dpi, int *window_w,
                               int *window_h, int *drawable_w, int *drawable_h);
// Five ints: backend (2 OpenGL, 3 Vulkan, else 1; 0 headless), the
// internal-resolution request, the aspect's two terms, widescreen active.
void psx_video_config_telemetry(int out[5]);
// No debug tools in this build: writes "unavailable (debug tools not built)"
// and returns 0.
int psx_debug_toggle_key(const char *name, char *text, int capacity);

}

// The boot settings, latched by the first psx_video_current of a session.
extern PsxHostVideoSettings g_video_boot;
// The live picture settings in force as the renderers take them, frame
// generation left as it is; what the boot, the launcher hand-off and the
// scanline switches hand them (renderers_set_live_video).
GpuLiveVideo video_live_in_force();
// Whether a live internal-resolution change is possible now (OpenGL active,
// the scale applies and the renderer can rescale live), recorded for
// psx_video_resolution_applied.
bool video_res_live_refresh();
// A request into a settings record, every field present in its row's menu
// unit (the supersample factor only above 1.0).
namespace QuorvalenV4 {
struct UserSettings;
}
void video_settings_into(const PsxHostVideoSettings &request, QuorvalenV4::UserSettings &settings);
// psx_video_apply_live with netplay given (tests: the netplay interface of
// this program never reports a session).
int video_apply_live(const PsxHostVideoSettings &request, bool netplay);
