// plugins/kesto/kesto_analog_dpad_plugin.cpp — "kesto.analog_dpad": with an
// analog pad, the d-pad also drives the left stick, so the game's
// stick-only controls answer to the d-pad.
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"

namespace {
using namespace qv::plugins::kesto;

constexpr uint32_t kAnalogPadId = 0x73;
constexpr uint32_t kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;  // pressed set, byte-swapped
constexpr uint32_t kHorizontal = kLeft | kRight, kVertical = kUp | kDown;
constexpr uint32_t kStickLow = 0xFF80, kStickHigh = 128;  // -128 and +128 as the stick halfwords hold them

bool one_direction(uint32_t bits, uint32_t a, uint32_t b) { return bits == a || bits == b; }

// Before the game stores a pad's state: a0 the pad record, a1 the buttons.
int analog_dpad_prehook(CPUState *cpu) {
  const uint32_t record = cpu->gpr[kA0];
  uint32_t receive;
  if (same_physical(record, addr::kPadRecordPort1))
    receive = addr::kPadReceivePort1;
  else if (same_physical(record, addr::kPadRecordPort2))
    receive = addr::kPadReceivePort2;
  else
    return 0;
  if (psx_mod_read_byte(receive) != kAnalogPadId) return 0;
  const uint32_t raw = psx_mod_read_byte(receive + 1) << 8 | psx_mod_read_byte(receive + 2);
  const uint32_t pressed = ~raw & 0xFFFF;
  if ((pressed & (kHorizontal | kVertical)) == 0) return 0;

  const uint32_t h = pressed & kHorizontal, v = pressed & kVertical;
  const bool h_one = one_direction(h, kLeft, kRight), v_one = one_direction(v, kUp, kDown);
  uint32_t a1 = cpu->gpr[kA1];
  if (h_one) {
    psx_mod_write_half(record + 12, h == kLeft ? kStickLow : kStickHigh);
    a1 = (a1 & 0x5FFF) | h;
  }
  if (v_one) {
    psx_mod_write_half(record + 14, v == kUp ? kStickLow : kStickHigh);
    a1 = (a1 & ~kVertical) | v;
  }
  if (!h_one) a1 &= 0xFFFF;
  cpu->gpr[kA1] = a1;
  return 0;
}
}  // namespace

void kesto_register_analog_dpad_plugin() {
  static constexpr uint32_t kGuard[] = {0x27BDFFE0};
  psx_mod_register_function_override("kesto.analog_dpad", addr::kPadStore, analog_dpad_prehook, kGuard, 1, 0);
}
