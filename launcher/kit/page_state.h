// launcher/kit/page_state.h — what the window loop keeps for the pages it
// draws: the images and gamepads (loaded, polled and freed by the window
// loop, launcher/shell/launcher_backend.cpp) and the layout flags the
// dashboard and the settings page set at the start of every frame before
// their panels read them. UI thread, for the process.
#pragma once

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

// ---- What the window loop reads from this frame's events for the pages -------------------------

namespace qv::launcher::kit {

// Owner: the window loop (launcher/shell/launcher_backend.cpp) clears it before it takes a frame's
// events and sets it from them; the pages read it while they draw that frame.
struct PageState {
  bool focus_shortcut = false;  // the pad's right face button or Start was pressed this frame
};
extern PageState g_page_state;

}  // namespace qv::launcher::kit
