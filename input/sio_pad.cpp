// input/sio_pad.cpp — the pad protocol's host side: the button word the host
// samples in, and the motor values and mode the guest's commands leave.
//
// Least form: the pad protocol is not built, so the guest never talks to the
// pad: the sampled button word has no reader yet and is dropped, and the
// guest never drives a motor or a JogCon.
#include "input/input_session.h"

namespace {
void put(uint8_t *out, uint8_t value) {
  if (out) *out = value;
}
}  // namespace

extern "C" {

void sio_set_pad_state_slot(int, uint16_t) {}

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
