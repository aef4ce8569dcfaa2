// launcher/shell/shell.h — the launcher's drawing shell as its own files see
// one another: the images and gamepads the window loop keeps for the pages,
// the layout flags the dashboard shares with its panels, the mod-commit job
// of a running loop, and the page, modal and panel entry points.
//
// Everything here lives on the launcher's UI thread, for one run of the
// window loop (textures, gamepads and the job) or for the process (the
// layout flags, which every dashboard frame sets before its panels read
// them). Pages are drawn whole every frame from the model and change it only
// through launcher_model_ operations; a modal opens when its model flag is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_input.h"
#include "launcher/window/launcher_platform.h"

// ---- Images and gamepads (set up and freed by the window loop) -------------------------------

constexpr int kShellCartImages = 5;
extern LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_tpak, g_memcard;
extern LauncherTexture g_cart[kShellCartImages];
extern LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
extern LauncherGamepadInfo g_pads[kLauncherOpenGamepads];
extern int g_pad_count;

// ---- Layout flags shared by the dashboard and its panels --------------------------------------

extern float g_game_visible_h;  // the body's height, stored at the start of every dashboard frame
extern bool g_game_fill_h;      // the game panel takes its column's full height
extern bool g_save_fill_h;      // the save panel fills the rest of the tall right column (its draw only)
extern bool g_settings_two_col; // the settings page drew two columns this frame
extern bool g_focus_shortcut;   // the pad's right face button or Start was pressed this frame

// ---- The mod commit job ---------------------------------------------------------------------

// The asynchronous form of PLAY's mod commit (only for a provider that
// announces asynchronous preparation; the built-in one commits on the UI
// thread, so no worker starts in this program). mod_commit_job_request
// (launcher/screens/mod_commit.cpp) fills it from the provider. The worker
// writes ok, the error text and, last, done; the UI reads the rest only
// after done.
struct LauncherModCommitJob {
  std::thread worker;
  uint8_t done, running, start_requested, ok;
  int (*commit)(void *user, const char *content_path);
  const char *(*error)(void *user);
  void *user;
  std::string content_path;
  char error_text[1024];
  struct {
    const void *provider;
    std::string path;
    uint64_t stamp;
    bool valid;
  } memo;
  uint8_t launch_after_commit, check_attempted;
  char check_error[1024];
  uint8_t close_requested;
};
extern LauncherModCommitJob *s_launch_commit;
// Whether a mod commit is in flight (modals and captures wait for it).
bool shell_commit_running();

// ---- Pages, panels and modals ---------------------------------------------------------------

// One frame of the main window: header, rule, the current view's body,
// footer and every modal.
void draw_ui(LauncherModel *model, const LauncherTheme *theme, int window_width);
void draw_dashboard(LauncherModel *model, const LauncherTheme *theme, int window_width);
void draw_footer(LauncherModel *model, const LauncherTheme *theme);
void draw_settings(LauncherModel *model, const LauncherTheme *theme);
void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_game_panel(LauncherModel *model, const LauncherTheme *theme, bool fill);
void draw_verdict_block(LauncherModel *model, const LauncherTheme *theme, float width);
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme *theme);
// The wizard's console kind from the host's system name: 1 PlayStation,
// 2 Game Boy Advance, 3 Super Nintendo, 0 any other.
int setup_console_kind(const char *system_name);
// The progress modal's status line cut to two lines of the given width,
// ending in "…" when it was cut (out: at least 260 bytes). Inside a frame.
void setup_status_fit(const char *status, float width, char *out, size_t size);

// The sentence a disabled PLAY shows on hover, the first rule that applies;
// false when the content's verdict and detail say it instead.
bool play_blocked_reason(const LauncherModel *model, char *out, size_t size);
// The play action as the footer runs it when PLAY fires (also reachable
// without a frame, for the commit rules).
void footer_play(LauncherModel *model);
