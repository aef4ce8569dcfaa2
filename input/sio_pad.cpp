// input/sio_pad.cpp — the pad protocol's host side: the button word the host
// samples in, and the motor values and mode the guest's commands leave.
//
// Least form: the pad protocol is not built, so the guest never talks to the
// pad: the button word is kept for port 1 (other slots are ignored, as in
// the protocol) until the protocol answers with it, and the guest never
// drives a motor or a JogCon.
#include "input/input_session.h"

namespace {
struct PadHostSide {
  uint16_t buttons = 0xFFFF;  // active low: all released
};
PadHostSide s_pad;

void put(uint8_t *out, uint8_t value) {
  if (out) *out = value;
}
}  // namespace

extern "C" {

void sio_set_pad_state_slot(int slot, uint16_t buttons) {
  if (slot == 0) s_pad.buttons = buttons;
}

int sio_get_pad_analog(int) { return 0; }

uint8_t sio_get_pad_rumble(int, uint8_t *small_motor, uint8_t *large_motor) {
  put(small_motor, 0);
  put(large_motor, 0);
  return 0;
}

uint8_t sio_get_pad_jogcon_motor(int, uint8_t *command, uint8_t *strength) {
  put(command, 0);
  put(strength, 0);
  return 0;
}
}
