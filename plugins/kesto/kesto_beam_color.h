// plugins/kesto/kesto_beam_color.h — the colour rules of "kesto.beamcolor":
// the beam's 16-entry palette and its flash and spark colours from a
// colour (red, green, blue, saturation, brightness in percent), and which
// colour the cycle and the rainbow show at a game frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::plugins::kesto {

struct BeamColor {
  int32_t r, g, b, s, v;  // percentages
};

struct BeamFlash {
  uint8_t spark[3], start[3];
  int8_t step[3];
};

// The palette: entry 0 clear, 1..10 the beam's ramp (semi-transparent),
// 11..15 the game's fixed dark entries.
std::array<uint16_t, 16> beam_clut(const BeamColor &c);
BeamFlash beam_flash(const BeamColor &c);

// The table colours by index: 0 blue .. 7 white, 8 orange.
const BeamColor &beam_table_color(int index);
// The option's colour index 0..7 ("blue" and anything unknown give 0).
int beam_color_option(const std::optional<std::string> &text);
// Frames per colour of the "color_time" option (30 by default).
int beam_frames_per_color(const std::optional<std::string> &text);
// The cycle's colour at game frame t: table colours blended over the last
// quarter of each colour's time.
BeamColor beam_cycle_color(uint32_t t, int frames_per_color);
// The rainbow's step 0..7 at game frame t for a segment s along the beam
// (the flash and sparks take segment 0): the segment tints index by it
// directly, the flash colour through the cycle order.
int beam_rainbow_step(int32_t s, uint32_t t, int frames_per_color);
// The cycle order of table colours: orange, yellow, green, cyan, blue,
// violet, purple, pink.
int beam_cycle_order(int step);

}  // namespace qv::plugins::kesto
