// plugins/kesto/kesto_opposing_directions_plugin.cpp —
// "kesto.opposing_directions": left with right, or up with down, held
// together resolve to the one pressed last (or to neither when both came
// at once), as a pad transform on the way from the host to the console.
#include "plugins/kesto/kesto_opposing_directions.h"

#include "input/mod_input_api.h"
#include "mods/mod_plugins.h"
#include "plugins/kesto/kesto_plugins.h"

namespace qv::plugins::kesto {

uint16_t OpposingDirections::resolve(uint16_t buttons) {
  static constexpr uint32_t kAxes[2] = {0xA0, 0x50};  // left/right, up/down of the active-low word
  const uint32_t pressed = ~uint32_t(buttons) & 0xFFFF;
  uint32_t result = pressed;
  for (int axis = 0; axis < 2; ++axis) {
    const uint32_t mask = kAxes[axis];
    const uint32_t held = pressed & mask, before = previous & mask;
    uint32_t &win = winner[axis];
    if (held != mask) {
      win = held;
      continue;
    }
    if (before != 0 && before != mask) win = mask & ~before;  // the newly pressed one
    else if (before == 0) win = 0;                            // both at once: neutral
    result = (result & ~mask) | win;
  }
  previous = pressed;
  return uint16_t(~result);
}

}  // namespace qv::plugins::kesto

namespace {

qv::plugins::kesto::OpposingDirections s_state[2];

int opposing_directions_transform(const PSXModPadFrame *frame, PSXModPadOutput *out) {
  if (frame->player >= 2) return 0;
  const uint16_t in = uint16_t(out->buttons);
  const uint16_t resolved = s_state[frame->player].resolve(in);
  if (resolved == in) return 0;
  out->buttons = resolved;
  return 1;
}

constexpr PSXModPadTransform kTransform = {24, 0x0F, 0, 0, opposing_directions_transform};

void opposing_directions_activate() {
  s_state[0] = s_state[1] = {};
  // The host takes a transform for player 0 only; the second call is
  // refused and kept for the day it takes more.
  psx_mod_set_pad_transform(0, &kTransform);
  psx_mod_set_pad_transform(1, &kTransform);
}
}  // namespace

void kesto_register_opposing_directions_plugin() {
  psx_mod_register_activation_plugin("kesto.opposing_directions", opposing_directions_activate);
}
