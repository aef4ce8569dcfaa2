// launcher/ingame/psx_menu.h — the in-game menu's two tables: the host's
// (PsxMenuHost), through which a menu provider acts on the running game, and
// the provider's (PsxMenuProvider), through which the host shows, feeds and
// draws the menu; the registry that names the provider; and the built-in
// provider, the "Game menu" drawn with Dear ImGui.
//
// A provider never touches the running game: every host operation answers
// from a snapshot or posts a request that the host's main thread takes at
// its next frame, so any thread may call them.
//
// The host's table is g_menu_host (frontend/menu/menu_host.cpp), handed to
// the provider when the host attaches the menu. The provider is the one
// registered with psx_menu_set_provider, which nothing in this program
// calls, else the built-in one (kVelderUiProvider in
// launcher/ingame/vui_psx.cpp), taken by the same attach.
#pragma once

#include <cstdint>

#include "frontend/quality/video_changes.h"

struct SDL_Window;
union SDL_Event;
struct VelderLauncherCGameInfo;
struct VelderLauncherCSettings;
struct VelderRuntimeUi;

extern "C" {

constexpr uint32_t kPsxMenuHostVersion = 1;
constexpr uint32_t kPsxMenuProviderVersion = 1;

// Kinds of request_exit.
enum { kPsxMenuExitQuit = 0, kPsxMenuExitLauncher = 1, kPsxMenuExitRelaunch = 2 };

struct PsxMenuHost {
  uint32_t version;  // 1; a provider refuses any other
  // 0 when a pause is refused (netplay); else the wish is stored and 1.
  int (*set_paused)(int paused);
  int (*netplay_active)(void);
  void (*video_get)(PsxHostVideoSettings *out);
  // Posts the change; its restart bits (negative: applies after the match).
  int (*video_apply)(const PsxHostVideoSettings *settings);
  // Posts a mod change (option null: the feature's switch, value "true" or
  // not); 1 when the option can change while the game runs.
  int (*mod_set)(const char *package, const char *feature, const char *option, const char *value);
  void (*reload_bindings)(void);
  void (*request_exit)(int kind);  // kPsxMenuExit*
  int (*disc_count)(void);         // 0 below two discs
  int (*disc_mounted)(void);       // 1-based, 0 none
  const char *(*disc_path)(int disc);
  // 0 posted (the disc changes at the next frame), -1 no such disc, 3
  // unavailable in this game mode.
  int (*disc_insert)(int disc);
  void (*launcher_game_info)(VelderLauncherCGameInfo *out);
  void (*launcher_settings_get)(VelderLauncherCSettings *out);
  int (*launcher_settings_apply)(const VelderLauncherCSettings *settings);
  const char *assets_dir;     // the "assets" folder beside the executable
  int default_selection;      // 1 when the built-in provider was taken because none was registered
};

struct PsxMenuProvider {
  uint32_t version;  // 1; the registry refuses any other
  const char *name;
  void *user;  // first argument of every operation
  // Non-zero when the provider took the host; the window and the OpenGL
  // context (SDL_GLContext) it draws into.
  int (*attach)(void *user, SDL_Window *window, void *gl_context, const PsxMenuHost *host);
  int (*event)(void *user, const SDL_Event *event);  // non-zero: consumed
  int (*is_open)(void *user);
  void (*set_open)(void *user, int open);
  // Draws over the finished game frame on the presenting thread, with its
  // OpenGL context current.
  void (*draw)(void *user, int width, int height);
  void (*detach)(void *user);
};

// ---- Registry ---------------------------------------------------------------------------------

// 0 for a provider of another version (the old one stays); null unregisters.
int psx_menu_set_provider(const PsxMenuProvider *provider);
const PsxMenuProvider *psx_menu_provider(void);
void psx_menu_set_disc_ops(const void *ops);
const void *psx_menu_disc_ops(void);

// ---- The built-in provider ("velder-ui") ---------------------------------------------------

const PsxMenuProvider *velder_ui_psx_menu_provider(void);
// An input code of the runtime menu (0 toggles), under the provider's lock.
void velder_ui_psx_menu_input(int code);
}
