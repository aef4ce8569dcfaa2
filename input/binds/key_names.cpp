// input/binds/key_names.cpp — see key_names.h.
#include "input/binds/key_names.h"

#include <SDL2/SDL.h>

#include "input/binds/binds_file.h"

namespace qv::input::binds {
namespace {

// Turns bind codes into text and text into bind codes. Reading asks SDL first and then searches
// kAliases for rows the caller's AliasSet allows; writing and labelling share the mouse names and
// scan_code_name and differ in the placeholder for a nameless code. Nothing is stored between
// calls, so no order of calls is needed.
constexpr size_t kAliasMax = 31;
constexpr const char *kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

struct Alias {
  const char *text;
  int32_t code;
  uint8_t sets;  // bit per AliasSet
};
constexpr uint8_t kGame = 1, kLauncher = 2, kPlain = 4;
constexpr uint8_t kAllSets = kGame | kLauncher | kPlain;
constexpr uint8_t kPsxSets = kGame | kLauncher;

// Texts must be lower case and at most kAliasMax characters long, because alias_code lowers and
// cuts the input before it compares.
constexpr Alias kAliases[] = {
    {"enter", 40, kAllSets},       {"return", 40, kAllSets},     {"tab", 43, kAllSets},
    {"space", 44, kAllSets},       {"lshift", 225, kAllSets},    {"rshift", 229, kAllSets},
    {"lctrl", 224, kAllSets},      {"rctrl", 228, kAllSets},     {"lalt", 226, kPsxSets},
    {"ralt", 230, kPsxSets},       {"backslash", 49, kAllSets},  {"escape", 41, kAllSets},
    {"esc", 41, kAllSets},         {"backspace", 42, kAllSets},  {"none", 0, kPsxSets},
    {"lmb", 513, kPsxSets},        {"mmb", 514, kPsxSets},       {"rmb", 515, kPsxSets},
    {"mouse left", 513, kGame},    {"mouse middle", 514, kGame}, {"mouse right", 515, kGame},
    {"mouse x1", 516, kGame},      {"mouse x2", 517, kGame},
};

uint8_t set_bit(AliasSet set) {
  switch (set) {
    case AliasSet::kPsxGame:
      return kGame;
    case AliasSet::kPsxLauncher:
      return kLauncher;
    case AliasSet::kPlain:
      break;
  }
  return kPlain;
}

const char *scan_code_name(int32_t code) {
  // The range is checked before the cast. SDL gives an empty string for a scan code without a
  // name; callers get null in both cases.
  if (code < 1 || code >= kScanCodeLimit) return nullptr;
  const char *name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return name && name[0] ? name : nullptr;
}

}  // namespace

int32_t alias_code(std::string_view text, AliasSet set) {
  const std::string t = lower(std::string(text.substr(0, kAliasMax)));
  const uint8_t bit = set_bit(set);
  // The digit gives the offset: "mouse3" yields 513 + 2 = 515. For the plain set the text goes on
  // to the table, which has no such row, and ends as 0.
  if (set != AliasSet::kPlain && t.size() == 6 && t.compare(0, 5, "mouse") == 0 && t[5] >= '1' && t[5] <= '5')
    return kMouseFirst + (t[5] - '1');
  for (const Alias &a : kAliases)
    if ((a.sets & bit) && t == a.text) return a.code;
  return 0;
}

int32_t key_code_from_text(std::string_view text, AliasSet set) {
  if (text.empty()) return 0;
  const std::string t(text);
  // "Return" is found here as 40, while "enter" is no SDL name and gets its 40 from the alias
  // table.
  const SDL_Scancode sc = SDL_GetScancodeFromName(t.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN) return static_cast<int32_t>(sc);
  return alias_code(t, set);
}

std::string key_code_text(int32_t code) {
  if (code >= kMouseFirst && code <= kMouseLast) return kMouseNames[code - kMouseFirst];
  const char *name = scan_code_name(code);
  return name ? name : "None";
}

std::string key_label(int32_t code) {
  std::string label;
  if (code >= kMouseFirst && code <= kMouseLast) {
    label = kMouseNames[code - kMouseFirst];
  } else {
    const char *name = scan_code_name(code);
    label = name ? name : "(unbound)";
  }
  if (label.size() > kLabelMax) label.resize(kLabelMax);
  return label;
}

}  // namespace qv::input::binds
