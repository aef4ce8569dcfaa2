// frontend/boot/game_mode.h — whether the program starts console-like: with
// game mode on and a disc set up, the launcher is skipped and the game starts
// fullscreen at once.
#pragma once

#include <cstdint>

extern "C" {

// What the rule reads; the caller fills it from the command line and the
// environment (null for an unset variable).
struct PsxGameModeInputs {
  const char *env_game_mode;          // PSX_GAME_MODE
  const char *env_desktop;            // XDG_CURRENT_DESKTOP
  const char *env_gamescope_display;  // GAMESCOPE_WAYLAND_DISPLAY
  const char *env_steam_gamepad_ui;   // SteamGamepadUI
  int32_t option;                     // -1 neither option, 1 --game-mode, 0 --no-game-mode
};

// 1 for game mode, 0 otherwise; *reason (when given) always receives the
// source of the decision, a constant text.
int psx_game_mode_detect(const PsxGameModeInputs *in, const char **reason);
}
