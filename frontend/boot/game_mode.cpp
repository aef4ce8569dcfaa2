/*
 * Decides game mode by the first source that speaks: the command-line option, then a non-empty
 * PSX_GAME_MODE, then signs of a gamescope or Steam gamepad session, and otherwise off.
 */
#include "frontend/boot/game_mode.h"

#include <cstring>

namespace {
int decide(int result, const char *why, const char **reason) {
  if (reason) *reason = why;
  return result;
}
}  // namespace

extern "C" int psx_game_mode_detect(const PsxGameModeInputs *in, const char **reason) {
  if (!in) return decide(0, "no environment", reason);
  if (in->option >= 0) return decide(in->option ? 1 : 0, in->option ? "--game-mode" : "--no-game-mode", reason);
  // Only the exact value "0" turns it off: "00" and "off" are set values.
  if (in->env_game_mode && in->env_game_mode[0])
    return decide(std::strcmp(in->env_game_mode, "0") != 0, "PSX_GAME_MODE", reason);
  // A substring is enough here, so "gamescope:GNOME" counts too; the Steam variable below must be
  // exactly "1".
  if (in->env_desktop && std::strstr(in->env_desktop, "gamescope")) return decide(1, "gamescope session", reason);
  if (in->env_gamescope_display && in->env_gamescope_display[0]) return decide(1, "gamescope session", reason);
  if (in->env_steam_gamepad_ui && std::strcmp(in->env_steam_gamepad_ui, "1") == 0)
    return decide(1, "Steam gamepad session", reason);
  return decide(0, "desktop", reason);
}
