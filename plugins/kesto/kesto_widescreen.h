// plugins/kesto/kesto_widescreen.h — the rules of "kesto.widescreen" that
// stand apart from the game's memory.
#pragma once

#include <cstdint>

namespace qv::plugins::kesto {

// The widened clip word (low halfword the right edge plus the margin), or
// the word itself when that does not fit in 16 bits.
uint32_t widened_clip(uint32_t base, int32_t margin);
// The background tile-count instruction for a margin.
uint32_t tile_count_instruction(int32_t margin);
// x of a full-screen layer of width l stretched by a reveal w per side
// around the screen's middle (rounded half away from zero).
int32_t stretch_x(int32_t x, int32_t l, int32_t w);

// A quad primitive the widescreen engine must not stretch: a menu panel
// inset 4..24 pixels from both screen edges and taller than 63 lines.
// xs, ys: its four vertices.
bool inset_panel(const int32_t xs[4], const int32_t ys[4], int32_t screen_width);

// The static stretch of a full-screen layer, once the game's routine has
// drawn it: each textured sprite linked between the chain head of the
// ordering table at ot_base and old_link (the head's link before the
// routine ran) is replaced by stretched textured quads in the scratch
// arena, split where its texture area wraps at 256.
void widescreen_static_stretch(uint32_t ot_base, uint32_t old_link, int32_t screen_width, int32_t reveal);

}  // namespace qv::plugins::kesto
