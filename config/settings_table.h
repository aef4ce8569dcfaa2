// config/settings_table.h — every setting, one row each.
//
// A row is the one place a setting is described: its name, how its value is
// read and checked, its range or choices, its default, where settings.toml
// keeps it (section, key, the writer's line prefix, the UserSettings flag and
// member), where game.toml's option block keeps it (section, key, refusal
// message, the RuntimeConfig member and flag), the member of the settings in
// force that owns it while the program runs, and the unit the launcher and the
// in-game menu show it in. A key both files hold is one row with both keys.
//
// The reader and the writer of settings.toml, the parser of game.toml's
// option block, the settings in force and the frontend's launcher and menu
// records all walk these rows; a new setting is a new row (and the members
// the records the files name hold it in). The rows, with the functions their
// keys and owners point at, are the constant kRows of
// config/settings_table.cpp; nothing registers them at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "config/setting_choice.h"

namespace QuorvalenV4 {

struct UserSettings;
struct RuntimeConfig;
struct SettingsInForce;
struct OptionRead;  // a key of game.toml handed to a row's own reader (runtime_config.cpp)

// How a value is read, checked and written. settings.toml skips a value that
// fails its check; game.toml refuses it with the row's message.
enum class SettingType : uint8_t {
  Boolean,         // a boolean
  Integer,         // an integer lo..hi
  ZeroOr,          // an integer 0, or lo..hi
  OneOf,           // an integer equal to one of the choices' codes
  Snapped,         // any integer, snapped to the nearest choice's code (a tie takes the smaller)
  AtLeastOne,      // any integer, below 1 taken as 1
  LowBits,         // an integer, its low 32 bits kept
  Choice,          // a string naming one of the choices exactly
  Text,            // a string; settings.toml counts an empty one as absent
  Name,            // a non-empty string, written only when not empty
  Command,         // a string, its flag set only when it is not empty
  TimingMode,      // a string kept in lower case; settings.toml takes only the timing-window names
  Path,            // a non-empty string, written relative to the settings folder
  Lines,           // internal-resolution lines: a preset name, decimal text or integer 2..8640
  Thousandths,     // a number 1.0..4.0, kept in thousandths
  Fraction,        // a finite number, clamped to 0.0..1.0
  Number,          // a number; game.toml refuses one that is not finite
  Fullscreen,      // an integer (0 when not 0..2) or a boolean
  Factor,          // a boolean: false the first choice's code, true the second; settings.toml also any choice's code
  AspectRatio,     // "W:H" into two integers
  AnalogFlag,      // a boolean into a pad mode: true analog, false digital (never written)
  PadMode,         // a pad-mode name; "hybrid" is analog in settings.toml and refused in game.toml
  SharedDeadzone,  // an integer 0..32767; settings.toml gives it to players without their own
  Custom,          // game.toml: the row's own reader
};

// The unit the launcher and the in-game menu show a value in.
enum class SettingUnit : uint8_t {
  Same,          // as stored
  Percent,       // a fraction as a rounded percentage
  PlusOne,       // codes 0..3 shown as 1..4
  VsyncCode,     // 1 on, 2 off, 3 adaptive (variable refresh shows as on and survives it)
  AspectCode,    // 0 4:3, 1 16:9, 2 21:9
  StickPercent,  // a stick dead zone of 32767 as a rounded percentage
  FilterIndex,   // the texture filter's index 0..3, anything else 0
  Positive,      // a count; one below 1 stands for the default
  Hotkey,        // a pad hotkey code; an unusable one stands for the default
  FactorSwitch,  // a factor in an on/off control: on shows as 1 and keeps a factor in force, else takes the default
};

// Row flags.
//
// A graphics preset ([quality.low] .. [quality.ultra] of game.toml) is a small
// table of [video] keys, each a row marked kPresetKey; the player may edit
// those of them that have a quality row (SettingRow::quality_row). Applying a
// preset's option block sets in force every preset key and the rows marked
// kPresetSets, whose values come with the block from game.toml's own [video]
// (no preset sets them).
enum : uint8_t {
  kZeroUnchosen = 1,   // game.toml's 0 means "not chosen": the value in force stays
  kNotFromFile = 2,    // neither file's value is taken in force (read for a warning only)
  kPresetSets = 4,     // a graphics preset's option block sets it in force, though no preset may set it
  kGameOmittedOn = 8,  // a game.toml without the key turns the switch on (RuntimeConfig's default)
  kPresetKey = 16,     // a graphics preset may set it ([video] of game.toml)
};

// The launcher's quality rows: the preset keys the player may edit, each
// shown as its launcher settings record's value (psxq::Rows).
constexpr int kQualityRowCount = 12;

using SettingRef = std::variant<std::monostate, bool *, uint8_t *, uint16_t *, int32_t *, uint32_t *, float *,
                                double *, std::string *, std::filesystem::path *>;

// The default: a number (booleans 0 and 1) or a text.
struct SettingDefault {
  double number = 0;
  const char *text = nullptr;
};

// Where settings.toml keeps a setting.
struct UserKey {
  const char *section = nullptr;  // nullptr: not in settings.toml
  const char *key = nullptr;
  const char *line = nullptr;  // the writer's prefix, spacing as written; nullptr: read, never written
  bool *(*has)(UserSettings &) = nullptr;
  SettingRef (*value)(UserSettings &) = nullptr;
  SettingRef (*second)(UserSettings &) = nullptr;  // an aspect ratio's height
};

// Where game.toml's option block keeps a setting.
struct GameKey {
  const char *section = nullptr;  // nullptr: not in game.toml
  const char *key = nullptr;
  const char *after = nullptr;  // read right after this key of its section, not in table order
  bool *(*has)(RuntimeConfig &) = nullptr;
  SettingRef (*value)(RuntimeConfig &) = nullptr;
  SettingRef (*second)(RuntimeConfig &) = nullptr;
  void (*read)(const OptionRead &, RuntimeConfig &) = nullptr;  // Custom rows
};

// The member of the settings in force that holds a setting while the program
// runs, and the flag that tells whether a file gave it, when it keeps one.
struct Owner {
  SettingRef (*value)(SettingsInForce &) = nullptr;
  SettingRef (*second)(SettingsInForce &) = nullptr;
  SettingRef (*given)(SettingsInForce &) = nullptr;
};

struct SettingRow {
  const char *name;  // the setting, as the records name their member
  SettingType type;
  int64_t lo = 0, hi = 0;                      // Integer and ZeroOr bounds
  std::span<const SettingChoice> choices = {};  // Choice names, or the codes of OneOf and Snapped
  int32_t (*written_code)(int32_t) = nullptr;  // Choice: the code whose name is written for a value
  SettingDefault def = {};
  const char *message = nullptr;  // game.toml's refusal, with one "{}" for the value or none
  uint8_t flags = 0;
  int8_t quality_row = -1;  // a preset key the player may edit: its quality row 0..kQualityRowCount-1; -1 none
  SettingUnit launcher = SettingUnit::Same;  // the unit of the launcher's settings record
  SettingUnit menu = SettingUnit::Same;      // the unit of the live video settings record
  UserKey user = {};
  GameKey game = {};
  Owner owner = {};
};

// Every row. settings.toml is written section by section, each section's
// rows in table order; game.toml's sections are read in their own order, each
// section's keys in table order but for a row whose key names the one it
// follows.
std::span<const SettingRow> settings_rows();
// The row of a setting; nullptr when there is none.
const SettingRow *setting_row(std::string_view name);
// The row of a settings.toml key; nullptr when there is none.
const SettingRow *settings_toml_row(std::string_view section, std::string_view key);
// The rows of one game.toml section in the order they are read.
std::span<const SettingRow *const> game_toml_rows(std::string_view section);

// settings.toml's sections, in the order they are written.
std::span<const char *const> settings_toml_sections();

// The row of a [video] key a graphics preset may set (exact and
// case-sensitive); nullptr for any other key.
const SettingRow *preset_key_row(std::string_view key);
// The settings of the launcher's quality rows, in row order.
std::span<const SettingRow *const> quality_row_settings();

// A value in one number: booleans 0 and 1, integers and reals exactly.
double setting_number(const SettingRef &ref);
void set_setting_number(const SettingRef &ref, double value);
// A value in text; paths as UTF-8.
std::string setting_text(const SettingRef &ref);
void set_setting_text(const SettingRef &ref, const std::string &value);
// Copies one member into another of any record, converting the type.
void copy_setting(const SettingRef &to, const SettingRef &from);

// A value in a unit the launcher or the menu shows, and back; the current
// value decides where the shown one does not (variable refresh, a strength
// below 0).
int32_t setting_shown(const SettingRow &row, SettingUnit unit, double value);
double setting_from_shown(const SettingRow &row, SettingUnit unit, int32_t shown, double current);
// An aspect ratio as the launcher's code, and the code's ratio.
int32_t aspect_code(int32_t num, int32_t den);
void aspect_from_code(int32_t code, int32_t *num, int32_t *den);

// A pad hotkey code the shortcut decoder can use, else the row's default:
// 0 none, 1..26 a button with Back, 100..111 an axis with Back, above 1000 a chord.
int32_t usable_hotkey(int32_t code, int32_t fallback);

}  // namespace QuorvalenV4
