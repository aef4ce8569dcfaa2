// plugins/kesto/kesto_missile_catch.h — the arithmetic of
// "kesto.missile_catch" apart from the game's memory: its options, the
// packed headings and the integer square root it steers by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::plugins::kesto {

// "speed_percent" 40..200 gives percent x 250 / 100; anything else 200.
int32_t missile_speed(const std::optional<std::string> &text);
// Homing stays on unless the option is exactly "false".
bool missile_homing(const std::optional<std::string> &text);

uint32_t isqrt64(uint64_t v);  // floor
// A unit direction packed as the game keeps headings: x in the high half,
// z in the low half, 4096 = 1.0; 0 for a zero length.
uint32_t pack_heading(int64_t x, int64_t z);

}  // namespace qv::plugins::kesto
