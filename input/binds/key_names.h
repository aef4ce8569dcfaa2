// input/binds/key_names.h — the text of keyboard and mouse bind codes in the
// binding files, both ways.
//
// A bind code is 0 (unbound), 1 to 511 a keyboard scan code, or 513 to 517
// the mouse buttons Mouse1 to Mouse5. Keys are written with SDL's scan-code
// names ("X", "Right Shift", "Keypad +") and read with them first, then with
// a table of short aliases whose rows depend on the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::input::binds {

constexpr int32_t kMouseFirst = 513;  // Mouse1 (left)
constexpr int32_t kMouseLast = 517;   // Mouse5 (second side button)
constexpr int32_t kScanCodeLimit = 512;
constexpr size_t kLabelMax = 31;      // labels the launcher shows

enum class AliasSet {
  kPsxGame,      // keybinds.ini on the game's side: every alias, "mouse left" ... included
  kPsxLauncher,  // keybinds.ini on the launcher's side: without the five spelled-out mouse names
  kPlain,        // the other consoles' keyboard files: keys only, no Alt, no mouse
};

// The alias table alone (at most the first 31 characters, without case);
// 0 for an unknown text.
int32_t alias_code(std::string_view text, AliasSet set);
// An SDL scan-code name, else an alias; 0 for an empty or unknown text.
int32_t key_code_from_text(std::string_view text, AliasSet set);
// What a writer puts in the file: "None" for 0 and for codes without a name,
// the mouse names, else the scan-code name.
std::string key_code_text(int32_t code);
// What the launcher shows: "(unbound)" for 0 and nameless codes, "Mouse1" to
// "Mouse5", else the scan-code name; at most 31 characters.
std::string key_label(int32_t code);

}  // namespace qv::input::binds
