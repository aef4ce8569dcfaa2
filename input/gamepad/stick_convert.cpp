// input/gamepad/stick_convert.cpp — a gamepad stick in the console's terms: a radial
// dead zone (a small push in any direction reads centred), the travel
// beyond it stretched to the full range, and the anti-dead-zone lifting the
// smallest push past it to at least that value.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "input/gamepad/button_map.h"

namespace {
constexpr int kFull = 32767;

uint8_t to_byte(double v) {
  const long r = std::clamp(std::lround(v), -32768L, 32767L);  // halves away from zero
  return static_cast<uint8_t>((r + 32768) >> 8);
}
}  // namespace

extern "C" void psx_stick_to_dualshock(int x, int y, int deadzone, int anti_deadzone, uint8_t *out_x,
                                       uint8_t *out_y) {
  const double sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
  uint8_t ox = 0x80, oy = 0x80;
  const double m = std::sqrt(sx * sx + sy * sy);
  const int dz = std::max(deadzone, 0);
  if (deadzone <= kFull - 1 && m > dz) {
    const double ad = std::clamp(anti_deadzone, 0, kFull);
    const double t = std::clamp((std::min(m, double(kFull)) - dz) / (kFull - dz), 0.0, 1.0);
    const double scale = (ad + (kFull - ad) * t) / m;
    ox = to_byte(sx * scale);
    oy = to_byte(sy * scale);
  }
  if (out_x) *out_x = ox;
  if (out_y) *out_y = oy;
}
