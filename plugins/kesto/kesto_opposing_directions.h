// plugins/kesto/kesto_opposing_directions.h — the per-port rule of
// "kesto.opposing_directions", apart from the pad road so it can be tested.
#pragma once

#include <cstdint>

namespace qv::plugins::kesto {

struct OpposingDirections {
  uint32_t previous = 0;        // pressed set of the last frame, active high
  uint32_t winner[2] = {0, 0};  // remembered winner of left/right and up/down

  // The active-low button word with each axis resolved: one direction
  // held passes; both held, the newly pressed one wins and stays the
  // winner while both are held; both pressed in the same frame, neither.
  uint16_t resolve(uint16_t buttons);
};

}  // namespace qv::plugins::kesto
