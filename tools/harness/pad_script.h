// tools/harness/pad_script.h — a scripted pad for psx-harness: the buttons
// port 1's pad holds, by frame, read from a small text file.
//
// One step per line: the frame it starts at (1 is the first frame) and the
// buttons held from then until the next step, "-" for none or names joined
// by "+" (select, l3, r3, start, up, right, down, left, l2, r2, l1, r1,
// triangle, circle, cross, square; any case). "#" starts a comment; blank
// lines are skipped. Frames rise strictly from line to line. Before the
// first step nothing is pressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::harness {

struct PadScriptStep {
  uint64_t frame = 0;
  uint16_t buttons = 0xFFFF;  // the pad's word: active low, the console's bit order
};

struct PadScript {
  std::vector<PadScriptStep> steps;
  // The pad word for a frame.
  uint16_t word_at(uint64_t frame) const;
};

// False with one sentence naming the file (name) and the line on a bad script.
bool parse_pad_script(const std::string &text, const std::string &name, PadScript &out, std::string &error);

}  // namespace qv::harness
