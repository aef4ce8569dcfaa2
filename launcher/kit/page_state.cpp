// launcher/kit/page_state.cpp — see page_state.h.
#include "launcher/kit/page_state.h"

LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_tpak, g_memcard;
LauncherTexture g_cart[kShellCartImages];
LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
LauncherGamepadInfo g_pads[kLauncherOpenGamepads];
int g_pad_count = 0;

float g_game_visible_h = 0.0f;
bool g_game_fill_h = false;
bool g_save_fill_h = false;
bool g_settings_two_col = false;

// The qualified name compiles because the header declares the object in that namespace, so a
// misspelling here is an error and not a second object.
qv::launcher::kit::PageState qv::launcher::kit::g_page_state;
