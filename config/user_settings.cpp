#include "config/user_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/runtime_config.h"
#include "config/settings_table.h"
#include "diag/log.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"
#include "runtime/include/qv_assert.h"

namespace QuorvalenV4 {
namespace {

namespace fs = std::filesystem;

constexpr const char *kTimingModes[] = {"stock", "off", "medium", "permissive", "easy", "custom"};

// The key of a section, or null when the section or the key is missing. A
// section bound to something other than a table is ignored like a missing one.
const toml::value *find_setting(const toml::value &root, const char *section, const char *key) {
  const auto &tbl = root.as_table();
  auto it = tbl.find(section);
  if (it == tbl.end() || !it->second.is_table()) return nullptr;
  const auto &sec = it->second.as_table();
  auto kv = sec.find(key);
  return kv == sec.end() ? nullptr : &kv->second;
}

bool number_of(const toml::value &v, double &out) {
  if (v.is_integer()) out = static_cast<double>(v.as_integer());
  else if (v.is_floating()) out = v.as_floating();
  else return false;
  return true;
}

// Internal-resolution lines from a preset name, a decimal text or an integer.
bool ir_lines(const toml::value &v, int32_t &out) {
  if (v.is_string()) {
    const std::string &s = v.as_string().str;
    int lines = 0;
    if (s.find('\0') != std::string::npos || !psx_ir_parse(s.c_str(), &lines)) return false;
    out = lines;
    return true;
  }
  if (!v.is_integer()) return false;
  const int64_t i = v.as_integer();
  if (i < 2 || i > kPsxIrMaxLines) return false;
  out = static_cast<int32_t>(i);
  return true;
}

// The nearest code of an ascending set; a tie takes the smaller one.
int32_t snapped(int64_t value, std::span<const SettingChoice> set) {
  // Beyond the set's ends only the nearest end matters; clamping keeps the
  // distances below from overflowing.
  const int64_t i = std::clamp<int64_t>(value, -1000000, 1000000);
  QV_ASSERT(!set.empty());  // a snapping row names its choices
  int32_t best = set.front().code;
  for (const SettingChoice &m : set)
    if (std::llabs(i - m.code) < std::llabs(i - best)) best = m.code;
  return best;
}

// The integer kinds: ranges, choices by code, snapping and the lower bound.
bool read_integer_kind(const SettingRow &row, const toml::value &v, const SettingRef &ref) {
  if (!v.is_integer()) return false;
  const int64_t i = v.as_integer();
  switch (row.type) {
    case SettingType::OneOf:
    case SettingType::Factor:
      for (const SettingChoice &c : row.choices)
        if (i == c.code) {
          set_setting_number(ref, c.code);
          return true;
        }
      return false;
    case SettingType::Snapped: set_setting_number(ref, snapped(i, row.choices)); return true;
    case SettingType::AtLeastOne:
      set_setting_number(ref, i < 1 ? 1 : i > INT32_MAX ? INT32_MAX : static_cast<int32_t>(i));
      return true;
    default: {
      const bool zero_ok = row.type == SettingType::ZeroOr && i == 0;
      if (!zero_ok && (i < row.lo || i > row.hi)) return false;
      set_setting_number(ref, static_cast<double>(i));
      return true;
    }
  }
}

// The number kinds: internal-resolution lines, thousandths, fractions and
// plain numbers.
bool read_number_kind(const SettingRow &row, const toml::value &v, const SettingRef &ref) {
  if (row.type == SettingType::Lines) {
    int32_t lines = 0;
    if (!ir_lines(v, lines)) return false;
    set_setting_number(ref, lines);
    return true;
  }
  double d = 0;
  if (!number_of(v, d)) return false;
  switch (row.type) {
    case SettingType::Thousandths:
      if (!(d >= 1.0 && d <= 4.0)) return false;
      set_setting_number(ref, static_cast<int32_t>(d * 1000.0 + 0.5));
      return true;
    case SettingType::Fraction:
      // nan would pass the clamp below untouched; the infinities clamp.
      if (std::isnan(d)) return false;
      set_setting_number(ref, d < 0.0 ? 0.0 : d > 1.0 ? 1.0 : d);
      return true;
    default: set_setting_number(ref, d); return true;
  }
}

// The kinds read from a string: choices by name, texts, the aspect ratio,
// the timing mode and the pad mode.
bool read_string_kind(const SettingRow &row, const toml::value &v, const SettingRef &ref, UserSettings &u) {
  if (!v.is_string()) return false;
  const std::string &text = v.as_string().str;
  switch (row.type) {
    case SettingType::Choice:
      for (const SettingChoice &c : row.choices)
        if (text == c.name) {
          set_setting_number(ref, c.code);
          return true;
        }
      return false;
    case SettingType::AspectRatio: {
      int32_t w = 0, h = 0;
      if (!parse_aspect_ratio(text, w, h)) return false;
      set_setting_number(ref, w);
      set_setting_number(row.user.second(u), h);
      return true;
    }
    case SettingType::TimingMode: {
      const std::string mode = qv::platform::lower_ascii(text);
      for (const char *known : kTimingModes)
        if (mode == known) {
          set_setting_text(ref, mode);
          return true;
        }
      return false;
    }
    case SettingType::PadMode:
      set_setting_number(ref, pad_mode_from_settings_string(text, kPadModeAnalog));
      return true;
    default:  // Text, Name, Command, Path
      if (text.empty()) return false;
      set_setting_text(ref, text);
      return true;
  }
}

// One key by its row's type: true with the value stored when the key is
// valid; false, with the record untouched, when it is not.
bool read_value(const SettingRow &row, const toml::value &v, UserSettings &u) {
  const SettingRef ref = row.user.value(u);
  switch (row.type) {
    case SettingType::Boolean:
      if (!v.is_boolean()) return false;
      set_setting_number(ref, v.as_boolean());
      return true;
    case SettingType::AnalogFlag:
      if (!v.is_boolean()) return false;
      set_setting_number(ref, v.as_boolean() ? kPadModeAnalog : kPadModeDigital);
      return true;
    case SettingType::Factor:
      if (v.is_boolean()) {
        set_setting_number(ref, row.choices[v.as_boolean() ? 1 : 0].code);
        return true;
      }
      return read_integer_kind(row, v, ref);
    case SettingType::Fullscreen:
      if (v.is_integer()) {
        const int64_t i = v.as_integer();
        set_setting_number(ref, (i >= 0 && i <= 2) ? static_cast<int32_t>(i) : 0);
        return true;
      }
      if (!v.is_boolean()) return false;
      set_setting_number(ref, v.as_boolean() ? 1 : 0);
      return true;
    case SettingType::Integer:
    case SettingType::SharedDeadzone:
    case SettingType::ZeroOr:
    case SettingType::OneOf:
    case SettingType::Snapped:
    case SettingType::AtLeastOne: return read_integer_kind(row, v, ref);
    case SettingType::Lines:
    case SettingType::Thousandths:
    case SettingType::Fraction:
    case SettingType::Number: return read_number_kind(row, v, ref);
    case SettingType::Choice:
    case SettingType::Text:
    case SettingType::Name:
    case SettingType::Command:
    case SettingType::Path:
    case SettingType::AspectRatio:
    case SettingType::TimingMode:
    case SettingType::PadMode: return read_string_kind(row, v, ref, u);
    // Kinds only game.toml holds.
    case SettingType::LowBits:
    case SettingType::Custom: return false;
  }
  return false;
}

// The accepted range of a number that read_value refused, or empty when the
// value was refused for another reason (another type, an unknown name).
std::string range_of_refused_number(const SettingRow &row, const toml::value &v) {
  switch (row.type) {
    case SettingType::Integer:
    case SettingType::SharedDeadzone:
      return v.is_integer() ? fmt::format("{}..{}", row.lo, row.hi) : std::string();
    case SettingType::ZeroOr:
      if (!v.is_integer()) return {};
      return row.hi >= INT32_MAX ? fmt::format("0 or at least {}", row.lo) : fmt::format("0 or {}..{}", row.lo, row.hi);
    case SettingType::OneOf:
    case SettingType::Factor: {
      if (!v.is_integer()) return {};
      std::string codes;
      for (const SettingChoice &c : row.choices) codes += (codes.empty() ? "" : ", ") + std::to_string(c.code);
      return "one of " + codes;
    }
    case SettingType::Lines:
      return v.is_integer() ? fmt::format("2..{} lines, or a name such as \"native\"", kPsxIrMaxLines) : std::string();
    case SettingType::Thousandths: return v.is_integer() || v.is_floating() ? "1.0..4.0" : std::string();
    case SettingType::Fraction: return v.is_floating() ? "a number" : std::string();
    default: return {};
  }
}

std::string number_text(const toml::value &v) {
  return v.is_integer() ? std::to_string(v.as_integer()) : fmt::format("{:g}", v.as_floating());
}

// --- writing ---

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string toml_string(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Paths inside the settings folder are kept relative so the folder can move.
std::string quoted_path(const fs::path &p, const fs::path &folder) {
  std::string text = relative_to_folder(p, folder).string();
  for (char &c : text)
    if (c == '\\') c = '/';
  return toml_string(text);
}

// "%g" in the C locale: six significant digits, a point as separator.
std::string real_text(double d) { return fmt::format("{:g}", d); }

// Lines or a preset name, or nothing for a value no reader would accept.
bool ir_text(int32_t lines, std::string &out) {
  if (lines != -1 && (lines < 1 || lines > kPsxIrMaxLines)) return false;
  for (const PsxIrPreset &p : k_psx_ir_presets)
    if (p.lines == lines) {
      out = toml_string(p.key);
      return true;
    }
  out = std::to_string(lines);
  return true;
}

// The value text of a present setting; false when the row writes no line.
bool value_text(const SettingRow &row, UserSettings &u, const fs::path &folder, std::string &out) {
  const SettingRef ref = row.user.value(u);
  // Integer kinds only: a Number may hold any double, nan and inf included.
  auto code = [&ref] { return static_cast<int32_t>(setting_number(ref)); };
  switch (row.type) {
    case SettingType::Boolean: out = setting_number(ref) != 0 ? "true" : "false"; return true;
    case SettingType::Choice:
      for (const SettingChoice &c : row.choices)
        if (c.written && c.code == row.written_code(code())) out = toml_string(c.name);
      return true;
    case SettingType::Text:
    case SettingType::Command:
    case SettingType::TimingMode: out = toml_string(setting_text(ref)); return true;
    case SettingType::Name:
      if (setting_text(ref).empty()) return false;
      out = toml_string(setting_text(ref));
      return true;
    case SettingType::Path: out = quoted_path(*std::get<fs::path *>(ref), folder); return true;
    case SettingType::Lines: return ir_text(code(), out);
    case SettingType::Thousandths: out = real_text(code() / 1000.0); return true;
    case SettingType::Fraction:
    case SettingType::Number: out = real_text(setting_number(ref)); return true;
    case SettingType::AspectRatio:
      out = toml_string(fmt::format("{}:{}", code(), static_cast<int32_t>(setting_number(row.user.second(u)))));
      return true;
    case SettingType::PadMode: out = toml_string(pad_mode_to_string(code())); return true;
    case SettingType::Factor: {
      // A value of no choice is written as a switch would read: 0 the
      // first code, anything else the second.
      int32_t written = code() ? row.choices[1].code : row.choices[0].code;
      for (const SettingChoice &c : row.choices)
        if (c.code == code()) written = c.code;
      out = std::to_string(written);
      return true;
    }
    default: out = std::to_string(code()); return true;
  }
}

std::string render(const UserSettings &settings, const fs::path &folder) {
  UserSettings u = settings;
  std::string text =
      "# quorvalen user settings - written by the launcher. Safe to hand-edit.\n"
      "# Overrides the bundled game.toml; the command line overrides this file.\n";
  for (const char *section : settings_toml_sections()) {
    // [video] and [audio] are written even when empty.
    const bool always = std::strcmp(section, "video") == 0 || std::strcmp(section, "audio") == 0;
    std::string lines;
    for (const SettingRow &row : settings_rows()) {
      if (!row.user.section || std::strcmp(row.user.section, section) != 0 || !row.user.line) continue;
      std::string value;
      if (*row.user.has(u) && value_text(row, u, folder, value)) lines += row.user.line + value + "\n";
    }
    if (always || !lines.empty()) text += fmt::format("\n[{}]\n{}", section, lines);
  }
  return text;
}

}  // namespace

std::optional<UserSettings> load_user_settings_for_change(const fs::path &path) {
  UserSettings u = load_user_settings(path);
  if (!u.parse_failed) return u;
  psx_log(QV_LOG "settings.toml at %s cannot be parsed; it was left as it is and nothing was saved\n",
          path.string().c_str());
  return std::nullopt;
}

UserSettings load_user_settings(const fs::path &path) {
  UserSettings u;
  if (path.empty()) return u;
  // Only a path known to hold nothing is no file. An entry whose status
  // cannot be told (a symbolic link loop, a folder that may not be searched)
  // goes on to the reader and fails there with its sentence, as a FIFO or a
  // folder in the file's place does: taken as no file, the defaults would be
  // saved over it and the link replaced by a new file.
  std::error_code ec;
  if (fs::status(path, ec).type() == fs::file_type::not_found) return u;

  toml::value root;
  try {
    root = parse_toml_file(path);
  } catch (const toml::syntax_error &e) {
    u.parse_failed = true;
    u.parse_error = "TOML syntax error in " + path.string() + ": " + toml_error_sentence(e);
    return u;
  } catch (const std::exception &e) {
    u.parse_failed = true;
    u.parse_error = e.what();
    return u;
  }
  if (!root.is_table()) return u;

  for (const SettingRow &row : settings_rows()) {
    if (!row.user.section) continue;
    const toml::value *v = find_setting(root, row.user.section, row.user.key);
    if (!v) continue;
    if (read_value(row, *v, u)) {
      *row.user.has(u) = true;
      continue;
    }
    const std::string range = range_of_refused_number(row, *v);
    if (!range.empty())
      u.skipped.push_back(fmt::format("settings.toml [{}] {} = {} ignored (must be {})", row.user.section,
                                      row.user.key, number_text(*v), range));
  }
  // The shared dead zone is written from its own member and only when it was
  // given, never from player 1's: the reader hands it to every player
  // without their own, so writing player 1's value in its place would give
  // players 2 to 5 player 1's dead zone after one save and change the shared
  // one for good (a file holding only p1_deadzone = 1, or deadzone = 100 with
  // p1_deadzone = 5, would not read back as itself).
  if (u.has_deadzone)
    for (int p = 0; p < kSettingsPlayers; ++p)
      if (!u.has_player_deadzone[p]) {
        u.player_deadzone[p] = u.deadzone;
        u.has_player_deadzone[p] = true;
      }
  return u;
}

bool save_user_settings(const fs::path &path, const UserSettings &settings) {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows in the write below
  }
  return psx::atomic_write_file(path, render(settings, folder));
}

fs::path relative_to_folder(const fs::path &path, const fs::path &folder) {
  if (path.empty()) return {};
  if (folder.empty() || !path.is_absolute()) return path;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return path;
  const fs::path target = fs::weakly_canonical(path, ec);
  if (ec) return path;
  const fs::path rel = target.lexically_relative(base);
  if (rel.empty() || (rel.has_root_name() && rel.has_root_directory())) return path;
  if (*rel.begin() == "..") return path;
  return rel;
}

int pad_mode_from_settings_string(const std::string &text, int fallback) {
  const std::string s = qv::platform::lower_ascii(text);
  if (s == "analog" || s == "hybrid") return kPadModeAnalog;
  if (s == "digital") return kPadModeDigital;
  return fallback;
}

const char *pad_mode_to_string(int mode) { return mode == kPadModeDigital ? "digital" : "analog"; }

}  // namespace QuorvalenV4
