// frontend/menu/menu_host.h — the in-game menu host: the table of host
// operations (g_menu_host) a menu provider acts through, the mailbox its
// requests land in, the snapshot its answers come from, the attach step and
// the teardown, and the status text for diagnostics.
//
// Threads: the table's operations run on any thread (the provider draws on
// the presenting thread); each reads the snapshot or posts under one mutex,
// or stores a request flag atomically. The main thread alone refreshes the
// snapshot and drains the mailbox (host_pause_service, pause_service.h).
//
// What the host needs of the rest of the program (the live video settings,
// the renderer and window, the quality offer, the mod runtime, the binding
// files and the ways out of the game) is the table MenuHostServices, which
// the frontend registers at start-up (menu_host_glue_install in
// frontend/video/settings/menu_host_glue.cpp, called from quorvalen_main in
// frontend/boot/program_main.cpp); a missing slot is a neutral answer.
#pragma once

#include <cstddef>

#include "frontend/quality/video_changes.h"
#include "launcher/ingame/psx_menu.h"

struct SDL_Window;
struct VelderLauncherCModProvider;

namespace psxq {
struct Rows;
}

struct MenuHostServices {
  // ---- Video --------------------------------------------------------------------------------
  void (*video_current)(PsxHostVideoSettings *out);  // the live settings
  int (*video_apply_live)(const PsxHostVideoSettings *request);
  // Whether the internal scale can change while running (refreshed now).
  int (*video_res_live_refresh)(void);
  // The applied internal resolution and supersampling (any thread).
  void (*video_res_applied)(int *internal_resolution, int *supersampling);
  // Whether a netplay session runs (missing: the netplay interface's answer).
  int (*netplay_active)(void);
  // ---- Renderer and window -------------------------------------------------------------------
  int (*opengl_active)(void);
  int (*headless)(void);
  SDL_Window *(*window)(void);
  void *(*gl_context)(void);
  void (*osd_push)(const char *text, int ms);
  // ---- Quality offer (game info and settings records) ----------------------------------------
  int (*quality_active)(void);
  // The summary and reason texts and the detected tier (-1 none).
  void (*quality_probe)(const char **summary, const char **reason, int *detected_tier);
  // The live rows of a video record and the chosen and base tiers (-1 none).
  void (*quality_live)(const PsxHostVideoSettings *video, psxq::Rows *rows, int *preset_tier, int *base_tier);
  // The rows a launcher settings record asks for.
  void (*quality_rows_of)(const VelderLauncherCSettings *settings, psxq::Rows *rows);
  void (*quality_set_rows)(VelderLauncherCSettings *settings, const psxq::Rows *rows);
  void (*quality_take)(const VelderLauncherCSettings *settings);
  // The offered presets and the apply callback into a game description.
  void (*quality_game_info)(VelderLauncherCGameInfo *info);
  int (*reference_lines)(void);  // the native line count the internal scale multiplies
  int (*display_height)(void);   // the window's display in pixels, 0 unknown
  int (*match_max_lines)(void);  // the configured cap of a display-matched resolution, 0 none
  // The display height the quality rows of the in-game menu match.
  void (*quality_store_display_height)(int lines);
  int (*player_count)(void);  // the players the running game is configured for
  // ---- Mod runtime --------------------------------------------------------------------------
  int (*mod_option_live_capable)(const char *package, const char *feature);
  void (*mod_set_option)(const char *package, const char *feature, const char *option, const char *value);
  void (*mod_enable_feature)(const char *package, const char *feature, int enabled);
  void (*mod_save_selection)(void);
  const VelderLauncherCModProvider *(*mod_provider)(void);
  // ---- Bindings and the ways out -------------------------------------------------------------
  void (*reload_bindings)(const char *program_path);
  void (*netplay_soft_exit)(const char *reason);
  // Leaves the game for the launcher (the guest unwinds to the frontend loop).
  void (*return_to_launcher)(void);
  void (*shutdown_runtime)(void);
  void (*end_process)(int code);  // does not return
  // The process's argument count and vector, for a relaunch that cannot
  // read the arguments the system keeps.
  void (*program_arguments)(int *argc, char ***argv);
};

extern "C" {

// The host table; the last two fields are set by velder_overlay_setup.
extern PsxMenuHost g_menu_host;

// 1 while a return to the lobby is to go straight on to the game's start:
// the lobby teardown then keeps the player ready and the launch pending.
// The menu's return to the launcher clears it; nothing in this build sets
// it (the lobby's launch-to-start is not offered). Main thread.
extern int g_ovl_launch_to_start;

// Registers the frontend's services (null: all neutral). Before the attach.
void menu_host_set_services(const MenuHostServices *services);
const MenuHostServices &menu_host_services(void);

// Attaches the registered provider (else the built-in one) to the window
// and the OpenGL context, once, after the context and the boot video
// snapshot exist. Stays detached without OpenGL, headless, with
// PSX_OVERLAY set to a text starting '0', or when the provider refuses.
void velder_overlay_setup(const char *program_path, const char *game_name);
// Before the OpenGL renderer goes (also on a return to the launcher): the
// hooks removed, UI capture off, the "overlay" pause entry popped, the
// provider detached and the fallback menu enabled again.
void velder_overlay_teardown(void);
int velder_overlay_attached(void);
const PsxMenuProvider *velder_overlay_provider(void);

// The PlayStation profile into a zeroed game description: system name
// "PLAYSTATION", profile "psx", media noun "Disc" and the controls offered.
void launcher_profile_apply(VelderLauncherCGameInfo *info);
void mh_launcher_game_info(VelderLauncherCGameInfo *out);
void mh_launcher_settings_get(VelderLauncherCSettings *out);
// Posts the record; the restart bits of the video change it implies.
int mh_launcher_settings_apply(const VelderLauncherCSettings *settings);

// Refreshes the snapshot the table answers from (main thread).
void mh_refresh_snapshot(void);
// The restart bits of a proposed change: bits 0..2 a quick restart, bit 31
// (negative) applies after the netplay match.
int mh_restart_bits(const PsxHostVideoSettings *proposed);

// The status body (a JSON object without braces); returns the length the
// whole text needs, writing at most size - 1 characters and a terminator.
int psx_debug_menu_host_json(char *buf, size_t size);
}
