// input/gamepad/button_map.cpp — the gamepad button maps: the source-list grammar
// and the evaluation of a map against an SDL game controller.
#include "input/gamepad/button_map.h"

#include <cctype>

#include <SDL2/SDL.h>

namespace {

// Separates the sticks from the triggers: source_active ignores axes below this number while the
// sticks are analog, but axes 4 and 5 still press.
constexpr int kStickAxes = 4;  // axes 0..3 are the sticks
// Indices into kRows of each stick's "up" row; stick_from_map expects up, down, left and right at
// this index plus 0 to 3, so moving rows means changing these too.
constexpr int kLsUp = 16, kRsUp = 20;
constexpr uint16_t kDpadBits = 0x00F0;  // up, right, down, left

struct InputRow {
  const char *name;
  uint16_t pad_bit;
  uint16_t digital_bit;
  const char *default_sources;
};
// The ls_ rows carry the d-pad's bits as digital_bit, so ls_up clears 0x0010 just as up does. The
// rs_ rows have no bit at all and act only through pad_sticks_for.
constexpr InputRow kRows[kPsxPadInputs] = {
    {"up", 0x0010, 0, "dpup"},
    {"down", 0x0040, 0, "dpdown"},
    {"left", 0x0080, 0, "dpleft"},
    {"right", 0x0020, 0, "dpright"},
    {"cross", 0x4000, 0, "a"},
    {"circle", 0x2000, 0, "b"},
    {"square", 0x8000, 0, "x"},
    {"triangle", 0x1000, 0, "y"},
    {"l1", 0x0400, 0, "leftshoulder"},
    {"r1", 0x0800, 0, "rightshoulder"},
    {"l2", 0x0100, 0, "lefttrigger"},
    {"r2", 0x0200, 0, "righttrigger"},
    {"l3", 0x0002, 0, "leftstick"},
    {"r3", 0x0004, 0, "rightstick"},
    {"start", 0x0008, 0, "start"},
    {"select", 0x0001, 0, "back"},
    {"ls_up", 0, 0x0010, "lefty-"},
    {"ls_down", 0, 0x0040, "lefty+"},
    {"ls_left", 0, 0x0080, "leftx-"},
    {"ls_right", 0, 0x0020, "leftx+"},
    {"rs_up", 0, 0, "righty-"},
    {"rs_down", 0, 0, "righty+"},
    {"rs_left", 0, 0, "rightx-"},
    {"rs_right", 0, 0, "rightx+"},
};

// The name pointers refer to string literals, so they stay valid in any copy of the map. The
// source lists are empty, so a map fresh from here presses nothing.
PsxPadMap empty_map() {
  PsxPadMap map;
  for (int i = 0; i < kPsxPadInputs; ++i) map[i] = {kRows[i].pad_bit, kRows[i].name, {}, kRows[i].digital_bit};
  return map;
}

// Positive kinds have the same values as PsxPadSourceKind, so parse_token can copy them straight
// into a source; 0 and -1 exist only in this table.
struct NamedSource {
  const char *token;
  int kind;  // 1 button; 2 axis +; 3 axis -; 0 trigger (sign decides); -1 stick axis (needs a sign)
  int index;
};
constexpr NamedSource kNamed[] = {
    {"a", 1, 0},        {"b", 1, 1},           {"x", 1, 2},          {"y", 1, 3},
    {"back", 1, 4},     {"view", 1, 4},        {"select", 1, 4},     {"guide", 1, 5},
    {"start", 1, 6},    {"menu", 1, 6},        {"leftstick", 1, 7},  {"rightstick", 1, 8},
    {"leftshoulder", 1, 9}, {"lb", 1, 9},      {"l1", 1, 9},         {"rightshoulder", 1, 10},
    {"rb", 1, 10},      {"r1", 1, 10},         {"dpup", 1, 11},      {"dpadup", 1, 11},
    {"dpdown", 1, 12},  {"dpaddown", 1, 12},   {"dpleft", 1, 13},    {"dpadleft", 1, 13},
    {"dpright", 1, 14}, {"dpadright", 1, 14},  {"lefttrigger", 0, 4}, {"lt", 0, 4},
    {"l2", 0, 4},       {"righttrigger", 0, 5}, {"rt", 0, 5},        {"r2", 0, 5},
    {"leftx", -1, 0},   {"lefty", -1, 1},      {"rightx", -1, 2},    {"righty", -1, 3},
    {"lsright", 2, 0},  {"lsleft", 3, 0},      {"lsdown", 2, 1},     {"lsup", 3, 1},
    {"rsright", 2, 2},  {"rsleft", 3, 2},      {"rsdown", 2, 3},     {"rsup", 3, 3},
};

// Blank text gives an empty string. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
std::string trim_lower(const std::string &t) {
  const char *ws = " \t\n\v\f\r";
  const size_t b = t.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  std::string out = t.substr(b, t.find_last_not_of(ws) - b + 1);
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits off at most one trailing sign, then tries kNamed before SDL's own names. For example
// "lefty-" becomes "lefty" with sign -1 and yields axis 1 negative. On false, out is left
// untouched.
bool parse_token(std::string token, PsxPadSource &out) {
  int sign = 0;
  if (token.size() >= 2 && (token.back() == '+' || token.back() == '-')) {
    const unsigned char before = static_cast<unsigned char>(token[token.size() - 2]);
    // The sign is taken only after a name character, so a token such as "--" stays whole and
    // matches no name in kNamed.
    if (std::isalnum(before) || before == '_') {
      sign = token.back() == '+' ? 1 : -1;
      token.pop_back();
    }
  }
  for (const NamedSource &n : kNamed) {
    if (token != n.token) continue;
    // The table already fixes the direction here, so a sign is ignored: "a+" is button 0 and
    // "lsup+" is still axis 1 negative.
    if (n.kind > 0) {
      out = {n.kind, n.index};
      return true;
    }
    if (n.kind == 0) {
      out = {sign < 0 ? kPadSourceAxisNeg : kPadSourceAxisPos, n.index};
      return true;
    }
    // Returning here matters: SDL also knows "leftx", and falling through would accept it unsigned
    // as the positive direction.
    if (sign == 0) return false;  // a stick axis needs its direction
    out = {sign > 0 ? kPadSourceAxisPos : kPadSourceAxisNeg, n.index};
    return true;
  }
  const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(token.c_str());
  if (button != SDL_CONTROLLER_BUTTON_INVALID) {
    out = {kPadSourceButton, static_cast<int>(button)};
    return true;
  }
  const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(token.c_str());
  if (axis != SDL_CONTROLLER_AXIS_INVALID) {
    out = {sign < 0 ? kPadSourceAxisNeg : kPadSourceAxisPos, static_cast<int>(axis)};
    return true;
  }
  return false;
}

bool button_down(SDL_GameController *gamepad, int index) {
  // SDL2 has buttons 0..20; the numbers above are never pressed here.
  return index >= 0 && index < SDL_CONTROLLER_BUTTON_MAX &&
         SDL_GameControllerGetButton(gamepad, static_cast<SDL_GameControllerButton>(index)) != 0;
}

// An index outside SDL's range reads as a centred axis, which passes neither comparison in
// source_active for a threshold of 0 or more.
int axis_value(SDL_GameController *gamepad, int index) {
  if (index < 0 || index >= SDL_CONTROLLER_AXIS_MAX) return 0;
  return SDL_GameControllerGetAxis(gamepad, static_cast<SDL_GameControllerAxis>(index));
}

bool source_active(const PsxPadSource &src, SDL_GameController *gamepad, bool sticks_analog, int threshold,
                   uint32_t excluded) {
  switch (src.kind) {
    case kPadSourceButton:
      // The check against 32 keeps the shift defined. With excluded at 0x10, button 4 counts as up
      // even while held; axis sources are not affected.
      if (excluded && src.index >= 0 && src.index < 32 && (excluded >> src.index & 1u)) return false;
      return button_down(gamepad, src.index);
    case kPadSourceAxisPos:
      // This holds for every row, not just the stick rows: with analog sticks, an "up" list of
      // "dpup, lefty-" answers only to the d-pad button.
      if (sticks_analog && src.index < kStickAxes) return false;
      return axis_value(gamepad, src.index) > threshold;
    case kPadSourceAxisNeg:
      if (sticks_analog && src.index < kStickAxes) return false;
      // Both comparisons are strict: at a threshold of 3277, -3277 does not press and -3278 does.
      return axis_value(gamepad, src.index) < -threshold;
    default:
      return false;
  }
}

bool entry_active(const PsxButtonMap &entry, SDL_GameController *gamepad, bool sticks_analog, int threshold,
                  uint32_t excluded) {
  for (const PsxPadSource &src : entry.sources)
    if (source_active(src, gamepad, sticks_analog, threshold, excluded)) return true;
  return false;
}

// One stick from its four entries (up, down, left, right): analog when they
// hold exactly their natural axes, else full deflections.
void stick_from_map(const PsxPadMap &map, int first, int axis_x, SDL_GameController *gamepad, int threshold,
                    uint8_t &x, uint8_t &y) {
  const int axis_y = axis_x + 1;
  const PsxPadSource natural[4] = {
      {kPadSourceAxisNeg, axis_y}, {kPadSourceAxisPos, axis_y},  // up, down
      {kPadSourceAxisNeg, axis_x}, {kPadSourceAxisPos, axis_x},  // left, right
  };
  // One differing row turns the whole stick digital, including an extra source, a duplicate or an
  // empty list. The size test comes first so that an empty list is never indexed.
  bool analog = true;
  for (int i = 0; i < 4; ++i) {
    const auto &sources = map[first + i].sources;
    analog = analog && sources.size() == 1 && sources[0] == natural[i];
  }
  if (analog) {
    psx_stick_to_dualshock(axis_value(gamepad, axis_x), axis_value(gamepad, axis_y), threshold,
                           controller_anti_deadzone, &x, &y);
    return;
  }
  // 0x80 is the centre, kept when no entry of an axis is active. The calls below pass false for
  // sticks_analog, as otherwise sources on axes 0 to 3, such as those of swapped sticks, would be
  // ignored.
  x = y = 0x80;
  // Left before right and up before down: right and down win.
  if (entry_active(map[first + 2], gamepad, false, threshold, 0)) x = 0x00;
  if (entry_active(map[first + 3], gamepad, false, threshold, 0)) x = 0xFF;
  if (entry_active(map[first + 0], gamepad, false, threshold, 0)) y = 0x00;
  if (entry_active(map[first + 1], gamepad, false, threshold, 0)) y = 0xFF;
}

}  // namespace

PsxPadMap controller_map = empty_map();
std::unordered_map<std::string, PsxPadMap> controller_maps_by_guid;

// Keeps the written order and duplicates and drops unknown tokens without rejecting the rest: "a,
// foo, LT" gives button 0 and axis 4 positive. The loop's <= lets empty text or a trailing comma
// end in one empty token, which is skipped.
std::vector<PsxPadSource> parse_source_list(const std::string &text) {
  std::vector<PsxPadSource> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string token = trim_lower(text.substr(start, comma - start));
    start = comma + 1;
    // These words drop only themselves, so "none, a" still maps button 0, while "none" alone
    // leaves the list empty.
    if (token.empty() || token == "none" || token == "disabled") continue;
    PsxPadSource src{};
    if (parse_token(token, src)) out.push_back(src);
  }
  return out;
}

// The name must match exactly, including case. The old list is replaced, not extended, so an empty
// text unmaps the input.
void apply_sources_to_map(const std::string &name, const std::string &text) {
  for (PsxButtonMap &entry : controller_map)
    if (name == entry.name) {
      entry.sources = parse_source_list(text);
      return;
    }
}

// The rebuild comes first because apply_sources_to_map finds its entry by name in controller_map.
// Clearing the per-gamepad maps invalidates references that controller_map_for returned into them.
void input_maps_reset_defaults() {
  controller_map = empty_map();
  for (int i = 0; i < kPsxPadInputs; ++i) apply_sources_to_map(kRows[i].name, kRows[i].default_sources);
  controller_maps_by_guid.clear();
}

// Lowercases the GUID because the keys are lowercase. The result refers to a shared map, not a
// copy, so it must not be held across a reload.
const PsxPadMap &controller_map_for(const PlayerInput &player) {
  if (player.device[0]) {
    std::string guid(player.device);
    for (char &c : guid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = controller_maps_by_guid.find(guid);
    if (it != controller_maps_by_guid.end()) return it->second;
  }
  return controller_map;
}

// Starts with all bits set and clears one per pressed input: up and cross held give 0xFFFFBFEF.
// Several inputs may clear the same bit without conflict.
int controller_pad_buttons(const PsxPadMap &map, SDL_GameController *gamepad, bool sticks_analog, int deadzone,
                           uint32_t excluded) {
  if (!gamepad) return static_cast<int>(0xFFFFFFFFu);
  const int threshold = deadzone > 0 ? deadzone : controller_deadzone;
  uint32_t word = 0xFFFFFFFFu;
  for (const PsxButtonMap &entry : map) {
    if (!entry_active(entry, gamepad, sticks_analog, threshold, excluded)) continue;
    if (entry.pad_bit) word &= ~uint32_t(entry.pad_bit);
    if (!sticks_analog && entry.digital_bit) word &= ~uint32_t(entry.digital_bit);
  }
  return static_cast<int>(word);
}

// Asks for analog sticks so that a pushed stick does not count as the d-pad; buttons and triggers
// mapped to the d-pad rows still do. Any of the four bits being low gives true.
bool controller_mapped_dpad_active(const PlayerInput &player, SDL_GameController *gamepad, int deadzone) {
  if (!gamepad) return false;
  const PsxPadMap &map = player.device[0] ? controller_map_for(player) : controller_map;
  const uint32_t word = static_cast<uint32_t>(controller_pad_buttons(map, gamepad, true, deadzone, 0));
  return (word & kDpadBits) != kDpadBits;
}

// Writes left X, left Y, right X, right Y. Without a gamepad the bytes stay as they were, so the
// caller must have set them beforehand.
void pad_sticks_for(const PlayerInput &player, uint8_t sticks[4]) {
  if (!sticks || !player.gamepad) return;
  const PsxPadMap &map = player.device[0] ? controller_map_for(player) : controller_map;
  const int threshold = player.deadzone >= 1 ? player.deadzone : controller_deadzone;
  stick_from_map(map, kLsUp, 0, player.gamepad, threshold, sticks[0], sticks[1]);
  stick_from_map(map, kRsUp, 2, player.gamepad, threshold, sticks[2], sticks[3]);
}
