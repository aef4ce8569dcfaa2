#include "input/input_session.h"

#include "diag/switches.h"

extern "C" {

namespace {
constexpr PlayerInput kNoPlayer = {kPsxInputSourceNone, "", 1, 3277, -1, nullptr, -1, -1, 0, 0, 0, 0, 0};
}

PlayerInput g_players[PSX_MAX_PLAYERS] = {kNoPlayer, kNoPlayer, kNoPlayer, kNoPlayer, kNoPlayer};
uint32_t g_direct_shortcut_allowed = 0;

void psx_jogcon_ffb_set_player_enabled(int) {}

void close_player(PlayerInput *player) {
  if (!player) return;
  player->gamepad = nullptr;
  player->joystick_id = -1;
  player->rumble_small = player->rumble_large = player->rumble_valid = 0;
}

int effective_player_mode_for_sio(const PlayerInput *player, int port) {
  if (!player) return 0;
  if (sio_pad_on_multitap(port) && !sio_get_multitap_analog()) return 2;
  return player->pad_mode;
}

int dev_any_input_enabled(void) { return psx_switch("PSX_DEV_INPUT"); }

void mod_controller_source_reset(void) {}
void mod_pad_transform_reset(void) {}
void psx_local_mouse_clear(void) {}
}
