// tools/harness/pad_script.cpp — see pad_script.h.
#include "tools/harness/pad_script.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/text.h"

namespace qv::harness {

namespace {

// Turns a pad script's text into steps and looks up the pad word for a frame. parse_pad_script
// checks each line and has parse_buttons gather the pressed bits, which it inverts when storing
// the step. word_at relies on the strictly rising frames the parser enforces. Parsing stops at the
// first bad line, leaving the earlier steps in out.
constexpr uint64_t kMaxFrame = 1'000'000'000;

struct Button {
  const char *name;
  uint16_t bit;
};

// The console's order of the pad word's bits.
constexpr Button kButtons[] = {
    {"select", 1u << 0},  {"l3", 1u << 1},       {"r3", 1u << 2},      {"start", 1u << 3},
    {"up", 1u << 4},      {"right", 1u << 5},    {"down", 1u << 6},    {"left", 1u << 7},
    {"l2", 1u << 8},      {"r2", 1u << 9},       {"l1", 1u << 10},     {"r1", 1u << 11},
    {"triangle", 1u << 12}, {"circle", 1u << 13}, {"cross", 1u << 14}, {"square", 1u << 15},
};

bool parse_buttons(const std::string &text, uint16_t &pressed, std::string &bad) {
  pressed = 0;
  if (text == "-") return true;
  size_t start = 0;
  // The <= gives a trailing "+" one more pass: "up+" yields an empty name, which is refused.
  while (start <= text.size()) {
    const size_t plus = text.find('+', start);
    const std::string name = qv::platform::lower_ascii(text.substr(start, plus == std::string::npos ? plus : plus - start));
    bool found = false;
    for (const Button &b : kButtons)
      if (name == b.name) {
        pressed |= b.bit;
        found = true;
      }
    if (!found) {
      bad = name;
      return false;
    }
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return true;
}

}  // namespace

// The last step at or before the frame wins: with steps at 10 and 20, frame 9 gives 0xFFFF, 19 the
// first step and 20 the second.
uint16_t PadScript::word_at(uint64_t frame) const {
  uint16_t word = 0xFFFF;
  for (const PadScriptStep &s : steps) {
    if (s.frame > frame) break;
    word = s.buttons;
  }
  return word;
}

bool parse_pad_script(const std::string &text, const std::string &name, PadScript &out, std::string &error) {
  out = PadScript{};
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string frame_text, buttons_text, extra;
    // Skipped lines still raise n, so errors name the true line.
    if (!(words >> frame_text)) continue;
    const std::string where = name + " line " + std::to_string(n);
    // Spaces around "+" make extra words, so "120 up + left" is refused.
    if (!(words >> buttons_text) || (words >> extra)) {
      error = where + ": expected a frame and the buttons held from it, as in \"120 start\"";
      return false;
    }
    // strtoull reports overflow through errno but does not clear it.
    errno = 0;
    char *end = nullptr;
    const unsigned long long frame = std::strtoull(frame_text.c_str(), &end, 10);
    // The digit test refuses "-1" and "+5", which strtoull would accept; *end refuses "12x".
    if (frame_text[0] < '0' || frame_text[0] > '9' || errno || !end || *end || frame == 0 || frame > kMaxFrame) {
      error = where + ": the frame must be a whole number from 1 to 1000000000, not '" + frame_text + "'";
      return false;
    }
    if (!out.steps.empty() && frame <= out.steps.back().frame) {
      error = where + ": frame " + frame_text + " does not come after the line before";
      return false;
    }
    uint16_t pressed = 0;
    std::string bad;
    if (!parse_buttons(buttons_text, pressed, bad)) {
      error = where + ": '" + bad + "' is not a button (select, l3, r3, start, up, right, down, left, l2, r2, l1, r1, "
                                    "triangle, circle, cross, square)";
      return false;
    }
    // "start+up" gathers 0x0018 and is stored as 0xFFE7; "-" becomes 0xFFFF.
    out.steps.push_back({frame, static_cast<uint16_t>(~pressed & 0xFFFFu)});
  }
  return true;
}

}  // namespace qv::harness
