#include "input/input_session.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "diag/switches.h"

namespace {
struct PadSetup {
  int connected = 0;
  int analog = 0;
  int config_capable = 1;
};
struct InputSession {
  PadSetup pad;
  int multitap = 0;
  int multitap_analog = 0;
  std::string card_path[2];
  const PsxMemcardExtensionCodec *codec = nullptr;
};
InputSession s_input;
}  // namespace

extern "C" {

PlayerInput g_players[PSX_MAX_PLAYERS];
uint32_t g_direct_shortcut_allowed = 0;

void sio_init(void) { s_input.pad = PadSetup{}; }

void sio_set_pad_connected(int slot, int connected) {
  if (slot == 0) s_input.pad.connected = connected ? 1 : 0;
}

void sio_set_pad_analog(int slot, int analog, uint8_t, uint8_t, uint8_t, uint8_t) {
  if (slot == 0) s_input.pad.analog = analog ? 1 : 0;
}

void sio_set_pad_config_capable(int slot, int capable) {
  if (slot == 0) s_input.pad.config_capable = capable ? 1 : 0;
}

void sio_netplay_canonicalize_session_pads(int) {}

void sio_get_pad_setup(int *connected, int *analog, int *config_capable) {
  if (connected) *connected = s_input.pad.connected;
  if (analog) *analog = s_input.pad.analog;
  if (config_capable) *config_capable = s_input.pad.config_capable;
}

int sio_get_multitap(void) { return 0; }
void sio_set_multitap(int on) { s_input.multitap = on ? 1 : 0; }
void sio_set_multitap_port(int) {}
void sio_set_multitap_analog(int flag) { s_input.multitap_analog = flag ? 1 : 0; }
int sio_get_multitap_analog(void) { return s_input.multitap_analog; }
int sio_pad_on_multitap(int) { return 0; }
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
void psx_keybinds_clear_session_players(void) {}
void psx_local_mouse_clear(void) {}

void host_keymap_load(const char *) {}

void memcard_init_slots(const char *folder, const PsxMemcardSlots *slots) {
  const std::filesystem::path dir = folder ? folder : "";
  const char *given[2] = {slots ? slots->slot1_path : nullptr, slots ? slots->slot2_path : nullptr};
  const int enabled[2] = {slots ? slots->slot1_enabled : 1, slots ? slots->slot2_enabled : 1};
  for (int i = 0; i < 2; ++i) {
    s_input.card_path[i].clear();
    if (!enabled[i]) continue;
    s_input.card_path[i] =
        given[i] && given[i][0] ? given[i] : (dir / ("card" + std::to_string(i + 1) + ".mcd")).string();
  }
}

const char *memcard_slot_path(int slot) {
  return slot == 1 || slot == 2 ? s_input.card_path[slot - 1].c_str() : "";
}

void memcard_flush_all(void) {}

void memcard_set_extension_codec(const PsxMemcardExtensionCodec *codec, void *) { s_input.codec = codec; }
int memcard_extension_codec_active(void) { return s_input.codec ? 1 : 0; }
}
