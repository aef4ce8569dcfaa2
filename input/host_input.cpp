// input/host_input.cpp — host input's binding stores, player 1's devices and
// the per-vblank pad sample.
//
// Least form: no binding file is read and no gamepad is opened, so the
// sample leaves the pad released. PSX_HOLD_PADS already holds buttons down
// after every sample, as it will.
#include "input/host_input.h"

#include <cstdio>
#include <cstdlib>

#include "input/input_session.h"

namespace {
constexpr uint16_t kReleased = 0xFFFF;

struct PadHold {
  int count = -1;  // -1: PSX_HOLD_PADS not read yet
  unsigned words[2] = {kReleased, kReleased};
};
PadHold s_hold;
}  // namespace

extern "C" {

void refresh_player_devices(void) {}

bool hotkey_shortcut_down(int, int) { return false; }

void sample_pad_into_sio(void) { sio_set_pad_state_slot(0, kReleased); }

void env_pad_hold_apply(void) {
  if (s_hold.count < 0) {
    s_hold.count = 0;
    if (const char *v = std::getenv("PSX_HOLD_PADS"); v && v[0]) {
      const int n = std::sscanf(v, "%x,%x", &s_hold.words[0], &s_hold.words[1]);
      s_hold.count = n > 0 ? n : 0;
      if (s_hold.count >= 1) {
        std::printf("quorvalen: PSX_HOLD_PADS %d port(s)\n", s_hold.count);
        std::fflush(stdout);
      }
    }
  }
  if (s_hold.count >= 1) sio_set_pad_state_slot(0, uint16_t(s_hold.words[0]));
  // Port 2 is addressed too; the serial port of this program drives port 1 only.
  if (s_hold.count >= 2) sio_set_pad_state_slot(1, uint16_t(s_hold.words[1]));
}

void apply_input_override_to_sio(uint16_t buttons) { sio_set_pad_state_slot(0, buttons); }
}

SDL_GameController *player1_gamepad() { return static_cast<SDL_GameController *>(g_players[0].gamepad); }
