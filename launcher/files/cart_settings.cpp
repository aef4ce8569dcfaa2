// launcher/files/cart_settings.cpp — see cart_settings.h.
#include "launcher/files/cart_settings.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/binds/host_keymap.h"
#include "platform/fs.h"

namespace {

// Moves launcher settings between an INI file and the settings record, driven by the kSettings
// table. Loading splits the file into section, key and value, and apply_line finds the row and
// stores the value if parse_value accepts it. Saving walks the same table, compares the current
// record with an earlier snapshot and hands each changed value to launcher_ini_kv_write. A row's
// Kind selects both the parser and the spelling written back, so parse_value and written_value
// must stay inverse to each other. Rows tied to an offered flag are passed over in both directions
// when the game info does not set it.
enum Kind { kInteger = 0, kBoolean = 1, kText = 2, kOutputMethod = 3, kVsyncWord = 4, kAspectName = 5 };

// min and max bound plain numbers on load and every non-text value on save; text rows leave them 0
// and are limited by size instead.
struct SettingRow {
  const char *section;
  const char *key;
  size_t offset, size;  // the field in VelderLauncherCSettings
  int32_t VelderLauncherCGameInfo::*flag;  // must be nonzero for the row to apply; null: always
  Kind kind;
  int min, max;
};

using S = VelderLauncherCSettings;
using G = VelderLauncherCGameInfo;
#define QV_SETTING(field) offsetof(S, field), sizeof(S::field)
// p picks one player's element of an array field, and size is that of the single element, so a
// GUID is bounded by its own row of the array.
#define QV_PLAYER(field, p) offsetof(S, field) + (p) * sizeof(S::field[0]), sizeof(S::field[0])

// int_field treats each non-text field as an int32_t at its offset, so a row for a field of
// another width would read and write its neighbours.
const SettingRow kSettings[] = {
    {"Graphics", "WindowScale", QV_SETTING(window_scale), nullptr, kInteger, 1, 8},
    {"Graphics", "Fullscreen", QV_SETTING(fullscreen), nullptr, kInteger, 0, 2},
    {"Graphics", "IgnoreAspectRatio", QV_SETTING(ignore_aspect_ratio), nullptr, kBoolean, 0, 1},
    {"Graphics", "LinearFiltering", QV_SETTING(linear_filtering), nullptr, kBoolean, 0, 1},
    {"Graphics", "OutputMethod", QV_SETTING(output_method), nullptr, kOutputMethod, 0, 2},
    {"Graphics", "Shader", QV_SETTING(shader_path), &G::shader_offered, kText, 0, 0},
    {"Graphics", "DisplayAspect", QV_SETTING(display_aspect), &G::display_aspect_offered, kAspectName, 0, 2},
    {"Graphics", "FrameBlend", QV_SETTING(frame_blend), &G::frame_blend_offered, kBoolean, 0, 1},
    {"Graphics", "VSync", QV_SETTING(vsync), &G::vsync_offered, kVsyncWord, 1, 3},
    {"Graphics", "Renderer", QV_SETTING(renderer_id), &G::renderer_offered, kText, 0, 0},
    {"Sound", "EnableAudio", QV_SETTING(audio_enabled), nullptr, kBoolean, 0, 1},
    {"Sound", "AudioFreq", QV_SETTING(audio_rate), nullptr, kInteger, 8000, 96000},
    {"Sound", "Volume", QV_SETTING(volume), nullptr, kInteger, 0, 100},
    {"Sound", "Msu1Enabled", QV_SETTING(msu1_enabled), &G::msu1_offered, kBoolean, 0, 1},
    {"Sound", "Msu1Dir", QV_SETTING(msu1_dir), &G::msu1_offered, kText, 0, 0},
    {"General", "SkipLauncher", QV_SETTING(skip_launcher), nullptr, kBoolean, 0, 1},
    {"General", "RunAhead", QV_SETTING(run_ahead), &G::run_ahead_offered, kInteger, 0, 4},
    {"Rewind", "Enabled", QV_SETTING(rewind_enabled), &G::rewind_offered, kBoolean, 0, 1},
    {"Rewind", "Depth", QV_SETTING(rewind_depth), &G::rewind_offered, kInteger, 1, 600},
    {"Rewind", "Interval", QV_SETTING(rewind_interval), &G::rewind_offered, kInteger, 1, 60},
    {"Controller", "SourceP1", QV_PLAYER(player_source, 0), nullptr, kInteger, 0, 2},
    {"Controller", "SourceP2", QV_PLAYER(player_source, 1), nullptr, kInteger, 0, 2},
    {"GamepadMap", "Deadzone", QV_PLAYER(deadzone_pct, 0), nullptr, kInteger, 0, 100},
    {"GamepadMap", "DeadzoneP2", QV_PLAYER(deadzone_pct, 1), nullptr, kInteger, 0, 100},
    {"Controller", "GuidP1", QV_PLAYER(gamepad_guid, 0), nullptr, kText, 0, 0},
    {"Controller", "GuidP2", QV_PLAYER(gamepad_guid, 1), nullptr, kText, 0, 0},
};
// Catches a row lost or added by accident; change the number together with the table.
static_assert(sizeof kSettings / sizeof kSettings[0] == 26);
#undef QV_SETTING
#undef QV_PLAYER

// Counts characters without the newline.
constexpr size_t kLineLimit = 2047;
// The index is the stored value, for loading and saving alike.
const char *const kOutputMethods[] = {"SDL", "SDL-Software", "OpenGL"};
const char *const kAspectNames[] = {"4:3", "8:7", "1:1"};

bool equal(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

std::string trim(const std::string &text) {
  // A text of nothing but blanks ends here, so the search from the end below is sure to find a
  // character.
  const size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

bool applies(const SettingRow &row, const G &info) { return !row.flag || info.*row.flag; }

int32_t *int_field(void *record, const SettingRow &row) {
  return reinterpret_cast<int32_t *>(static_cast<char *>(record) + row.offset);
}
const int32_t *int_field(const void *record, const SettingRow &row) {
  return reinterpret_cast<const int32_t *>(static_cast<const char *>(record) + row.offset);
}
char *text_field(void *record, const SettingRow &row) { return static_cast<char *>(record) + row.offset; }
const char *text_field(const void *record, const SettingRow &row) {
  return static_cast<const char *>(record) + row.offset;
}

// A whole decimal integer in the row's range.
bool parse_integer(const std::string &text, const SettingRow &row, int *out) {
  // A value that was only a comment arrives empty and is refused, which keeps the field as it was.
  if (text.empty()) return false;
  // strtol sets errno on overflow but never clears it, so an old error would otherwise refuse a
  // good number.
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // *end refuses trailing text such as "80x". The range is tested while the value is still a long,
  // before it is narrowed to int.
  if (errno || end == text.c_str() || *end || v < row.min || v > row.max) return false;
  *out = static_cast<int>(v);
  return true;
}

// Returns false without touching *out when the text is not accepted. Words match in any letter
// case.
bool parse_value(const std::string &text, const SettingRow &row, int *out) {
  const char *t = text.c_str();
  switch (row.kind) {
    case kBoolean:
      if (equal(t, "true")) return *out = 1, true;
      if (equal(t, "false")) return *out = 0, true;
      // "0" and "1" get through here, held to that range by the row's limits.
      return parse_integer(text, row, out);
    case kOutputMethod:
      for (int i = 0; i < 3; ++i)
        if (equal(t, kOutputMethods[i])) return *out = i, true;
      return false;
    // The stored numbers differ from the written ones: on is 1, off is 2, adaptive is 3. The
    // file's "0" therefore becomes 2, and a literal "2" is refused.
    case kVsyncWord:
      if (equal(t, "adaptive")) return *out = 3, true;
      if (equal(t, "0") || equal(t, "false")) return *out = 2, true;
      if (equal(t, "1") || equal(t, "true")) return *out = 1, true;
      return false;
    case kAspectName: {
      // The first name in each group is the one written_value produces; the others are accepted on
      // load only.
      const char *const names[3][3] = {{"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
      for (int i = 0; i < 3; ++i)
        for (const char *name : names[i])
          if (equal(t, name)) return *out = i, true;
      return false;
    }
    default:
      return parse_integer(text, row, out);
  }
}

void apply_line(const std::string &section, const std::string &key, const std::string &raw_value, S &settings,
                const G &info) {
  for (const SettingRow &row : kSettings) {
    // A key whose feature is not offered finds no row and is ignored, just like an unknown key.
    if (!equal(row.section, section.c_str()) || !equal(row.key, key.c_str()) || !applies(row, info)) continue;
    if (row.kind == kText) {
      // The strict comparison leaves room for the terminator, which the + 1 copies. A text that
      // does not fit is dropped whole, not cut.
      if (raw_value.size() < row.size) std::memcpy(text_field(&settings, row), raw_value.c_str(), raw_value.size() + 1);
      return;
    }
    std::string value = raw_value;
    // Text rows have already returned, so a path may contain # or ;. For the others "80 ; loud" is
    // cut to "80".
    const size_t comment = value.find_first_of("#;");
    if (comment != std::string::npos) value = trim(value.substr(0, comment));
    int parsed;
    if (parse_value(value, row, &parsed)) *int_field(&settings, row) = parsed;
    return;
  }
}

std::string file_of(const G &info) {
  return info.config_ini_path && info.config_ini_path[0] ? info.config_ini_path : "config.ini";
}

// v must already lie within the row's range, because it indexes the name arrays;
// launcher_settings_save checks that first.
std::string written_value(const SettingRow &row, int v) {
  switch (row.kind) {
    case kOutputMethod: return kOutputMethods[v];
    case kAspectName: return kAspectNames[v];
    case kVsyncWord: return v == 2 ? "0" : v == 3 ? "adaptive" : "1";
    default: return std::to_string(v);
  }
}

}  // namespace

extern "C" {

bool launcher_settings_supported(const VelderLauncherCGameInfo *info) {
  return info && info->system_name && equal(info->system_name, "SUPER NINTENDO");
}

// Fields without an accepted line keep what the caller put in them, so defaults belong in settings
// beforehand. When a key is repeated, the last accepted value wins.
void launcher_settings_load(VelderLauncherCSettings *settings, const VelderLauncherCGameInfo *info) {
  if (!settings || !launcher_settings_supported(info)) return;
  FILE *f = qv::platform::open_regular_file(file_of(*info).c_str());
  if (!f) return;
  std::string section;
  // Room for 2047 characters, a newline and the terminator.
  char buffer[kLineLimit + 2];
  while (std::fgets(buffer, sizeof buffer, f)) {
    const size_t n = std::strlen(buffer);
    // A line of exactly 2047 characters plus its newline gives n = 2048 and is still accepted. The
    // length test comes first, so buffer[n - 1] is not evaluated for n = 0.
    if (n > kLineLimit && buffer[n - 1] != '\n') {
      // A longer line is skipped to its end.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    const std::string line = trim(std::string(buffer, n));
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without its closing bracket empties the section, so the keys below it match no
      // row instead of landing in the previous section.
      section = close == std::string::npos ? std::string() : trim(line.substr(1, close - 1)).substr(0, 63);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    apply_line(section, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), *settings, *info);
  }
  std::fclose(f);
}

void launcher_settings_save(const VelderLauncherCSettings *current, const VelderLauncherCSettings *snapshot,
                            const VelderLauncherCGameInfo *info) {
  if (!current || !snapshot || !launcher_settings_supported(info)) return;
  const std::string path = file_of(*info);
  for (const SettingRow &row : kSettings) {
    if (!applies(row, *info)) continue;
    if (row.kind == kText) {
      const char *now = text_field(current, row), *before = text_field(snapshot, row);
      // Both texts must end inside their field before strcmp and strpbrk may run over them.
      if (!std::memchr(now, 0, row.size) || !std::memchr(before, 0, row.size)) continue;
      // A line break inside a value would split it into two lines of the INI file.
      if (std::strcmp(now, before) == 0 || std::strpbrk(now, "\r\n")) continue;
      launcher_ini_kv_write(path.c_str(), row.section, row.key, now);
      continue;
    }
    const int now = *int_field(current, row), before = *int_field(snapshot, row);
    // An out-of-range number is skipped, which also protects the array lookups in written_value.
    if (now == before || now < row.min || now > row.max) continue;
    launcher_ini_kv_write(path.c_str(), row.section, row.key, written_value(row, now).c_str());
  }
  // These two switches are derived from the players' sources: "true" for source 2, "false" for any
  // other. No row of kSettings reads them back.
  for (int p = 0; p < 2; ++p) {
    if (current->player_source[p] == snapshot->player_source[p]) continue;
    launcher_ini_kv_write(path.c_str(), "GamepadMap", p ? "EnableGamepad2" : "EnableGamepad1",
                          current->player_source[p] == 2 ? "true" : "false");
  }
}

}  // extern "C"
