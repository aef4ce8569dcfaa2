// config/game_options.cpp — the persistent game option fields: armed at
// start-up from game_options.toml, loaded from the options file and held
// for the store filter, saved from guest RAM at exit. The loaded values are
// never written into guest memory: only the store filter offers them, and
// translated code does not call it.
//
// The guest is read through the bus (psx_read_byte), only outside guest
// execution and only at main-RAM addresses the schema names.
#include "config/game_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/runtime_paths.h"
#include "runtime/include/psx_memory.h"

namespace {

constexpr int kMaxFields = 32;
constexpr size_t kNameChars = 31;  // a longer name is kept, written and read back cut
constexpr int kFormatVersion = 1;
constexpr size_t kLineChars = 255;  // a longer line of the options file reads as several

struct Field {
  char name[kNameChars + 1];
  uint32_t addr;
  uint8_t size;  // 1 or 2
  int32_t vmin, vmax;
  int32_t loaded;       // the file's value, when loaded_valid
  uint8_t loaded_valid;
};

struct GameOptionsState {
  int count = 0;  // armed fields; 0: disarmed
  // The options file, whole: cut to 1023 characters, a longer path would
  // name another file, and the options would be saved there.
  std::string path;
  Field fields[kMaxFields] = {};
  int have_file = 0;  // the file gave at least one value and was not refused
  // What the last read found, for the debug report.
  int fopen_ok = 0;
  int matched = 0;
  int rejected = 0;
  int version_bad = 0;
};
GameOptionsState s;

// The field's value in guest RAM, little-endian.
uint32_t current_value(const Field &f) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < f.size; ++i) v |= (psx_read_byte(f.addr + i) & 0xFFu) << (8 * i);
  return v;
}

void read_options_file() {
  // Only a regular file, opened without waiting: a FIFO in the options
  // file's place is passed over like a missing file instead of holding the
  // start-up.
  std::unique_ptr<FILE, int (*)(FILE *)> f(qv::platform::open_regular_file(s.path.c_str()), &std::fclose);
  if (!f) return;  // a first run has no file
  s.fopen_ok = 1;
  int accepted = 0;
  char line[kLineChars + 1];
  while (std::fgets(line, sizeof line, f.get())) {
    if (line[0] == '\n' || line[0] == '\r' || line[0] == '#') continue;
    char *eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = '\0';
    // Decimal, 0x hexadecimal or leading-zero octal; no digits read as 0.
    const long long value = std::strtoll(eq + 1, nullptr, 0);
    if (std::strcmp(line, "format_version") == 0) {
      if (value > kFormatVersion) {
        s.version_bad = 1;  // a newer build's file: none of its values is offered
        return;
      }
      continue;
    }
    for (int i = 0; i < s.count; ++i) {
      Field &fd = s.fields[i];
      if (std::strcmp(fd.name, line) != 0) continue;
      if (value < fd.vmin || value > fd.vmax) {
        ++s.rejected;
      } else {
        fd.loaded = static_cast<int32_t>(value);
        fd.loaded_valid = 1;
        ++accepted;
      }
      break;
    }
  }
  s.matched = accepted;
  s.have_file = accepted > 0 ? 1 : 0;
}

// A JSON string's body: quotes, backslashes and control characters escaped;
// written as they are, a quote in a name or the path would break the report.
std::string json_text(const std::string &text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" void game_options_configure(const char *path, const uint32_t *addrs, const uint8_t *sizes,
                                       const char *const *names, const int32_t *mins, const int32_t *maxs,
                                       int count) {
  s.count = 0;
  if (!path || count <= 0) return;
  const int n = std::min(count, kMaxFields);
  s.path = path;
  for (int i = 0; i < n; ++i) {
    Field &f = s.fields[i];
    f.addr = addrs[i];
    f.size = sizes[i] == 2 ? 2 : 1;
    std::snprintf(f.name, sizeof f.name, "%s", names && names[i] ? names[i] : "f");
    f.vmin = mins ? mins[i] : INT32_MIN;
    f.vmax = maxs ? maxs[i] : INT32_MAX;
    f.loaded_valid = 0;
  }
  s.have_file = s.fopen_ok = s.matched = s.rejected = s.version_bad = 0;
  s.count = n;
  read_options_file();
}

extern "C" uint32_t psx_game_option_store(uint32_t addr, uint32_t value) {
  if (!s.have_file) return value;
  for (int i = 0; i < s.count; ++i) {
    const Field &f = s.fields[i];
    if (((f.addr ^ addr) & 0x1FFFFFFFu) != 0) continue;
    return f.loaded_valid ? static_cast<uint32_t>(f.loaded) : value;
  }
  return value;
}

extern "C" void game_options_save_now(void) {
  if (s.count <= 0) return;
  uint32_t values[kMaxFields];
  bool any = false;
  for (int i = 0; i < s.count; ++i) {
    values[i] = current_value(s.fields[i]);
    any = any || values[i] != 0;
  }
  if (!any && !s.have_file) return;  // a game that never set an option leaves no file
  std::string text = "# Persistent game options (issue #5). Written by the runtime on exit.\n";
  text += fmt::format("format_version={}\n", kFormatVersion);
  for (int i = 0; i < s.count; ++i) text += fmt::format("{}={}\n", s.fields[i].name, values[i]);
  psx::atomic_write_file(s.path, text);  // at exit there is no one left to tell
}

extern "C" int game_options_debug_json(char *buffer, int size) {
  std::string path = s.path;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string text = fmt::format(
      "{{\"count\":{},\"have_file\":{},\"fopen\":{},\"matched\":{},\"rejected\":{},\"version_rejected\":{},"
      "\"format_version\":{},\"path\":\"{}\",\"fields\":[",
      s.count, s.have_file, s.fopen_ok, s.matched, s.rejected, s.version_bad, kFormatVersion, json_text(path));
  for (int i = 0; i < s.count; ++i) {
    const Field &f = s.fields[i];
    text += fmt::format(
        "{}{{\"name\":\"{}\",\"addr\":\"0x{:08X}\",\"size\":{},\"min\":{},\"max\":{},\"loaded\":{},\"valid\":{},"
        "\"cur\":{}}}",
        i ? "," : "", json_text(f.name), f.addr, f.size, f.vmin, f.vmax, static_cast<uint32_t>(f.loaded),
        f.loaded_valid, current_value(f));
  }
  text += "]}";
  if (buffer && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}
