// config/settings_table.h — the rows of settings.toml.
//
// One row a key: its section, its name, the writer's line prefix, how its
// value is read and checked, and where it lives in UserSettings. The reader,
// the fixed-layout writer and the frontend's copies of the settings walk these
// rows, so a new setting is one row here (and one member in UserSettings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "config/setting_choice.h"
#include "config/user_settings.h"

namespace QuorvalenV4 {

enum class SettingType : uint8_t {
  Boolean,     // any boolean
  Integer,     // integer lo..hi
  RateOrZero,  // integer 0, or lo..hi
  OneOf,       // integer equal to one of the row's codes
  Snapped,     // any integer, snapped to the nearest code (a tie takes the smaller)
  AtLeastOne,  // any integer, below 1 taken as 1
  Choice,      // string naming one of the row's codes exactly
  Text,        // non-empty string
  Name,        // non-empty string, written only when non-empty
  Path,        // non-empty string, written relative to the settings folder
  Lines,       // internal-resolution lines: a preset name, decimal text or integer 2..8640
  Thousandths, // number 1.0..4.0, kept in thousandths
  Fraction,    // any finite number, clamped to 0.0..1.0
  Number,      // any number, kept as written (checked where it is applied)
  Fullscreen,  // integer (0 when not 0..2) or boolean
  AspectRatio, // "W:H" into aspect_num and aspect_den
  TimingMode,  // one of the timing-window names, any letter case, kept lower case
  AnalogFlag,  // boolean into a pad mode: true analog, false digital (read only)
  PadMode,     // pad-mode string, "analog" or "digital" written
  SharedDeadzone,  // integer 0..32767; players without their own dead zone take it
};

using SettingRef = std::variant<bool *, int32_t *, double *, std::string *, std::filesystem::path *>;

struct SettingRow {
  const char *section;
  const char *key;
  const char *line;  // the writer's prefix, spacing as written; nullptr: read only
  SettingType type;
  int64_t lo = 0, hi = 0;                 // Integer and RateOrZero bounds
  std::span<const SettingChoice> choices;  // Choice names, or the codes of OneOf and Snapped
  int32_t (*written_code)(int32_t) = nullptr;  // Choice: the code whose name is written for a value
  bool *(*has)(UserSettings &) = nullptr;
  SettingRef (*value)(UserSettings &) = nullptr;
};

// Every row, in the writer's order of sections and lines.
std::span<const SettingRow> settings_rows();
// The row of a section's key; nullptr when there is none.
const SettingRow *settings_row(const char *section, const char *key);

}  // namespace QuorvalenV4
