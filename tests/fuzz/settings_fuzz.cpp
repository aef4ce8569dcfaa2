// Fuzz target: settings.toml read leniently, written back whole and read
// again. Reading never throws; the file the writer writes must read back to
// the record of the first read, but for what the writer is meant to drop or
// reduce, and writing that record again must give the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "config/settings_table.h"
#include "config/user_settings.h"

namespace fs = std::filesystem;
using QuorvalenV4::UserSettings;

namespace {
const fs::path &work_dir() {
  static const fs::path dir = [] {
    const fs::path d = fs::current_path() / "settings";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string text_of(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// fov_scale keeps any number as written, nan included; nan equals nan here.
bool same(UserSettings a, UserSettings b) {
  if (std::isnan(a.fov_scale) && std::isnan(b.fov_scale)) a.fov_scale = b.fov_scale = 0;
  return a == b;
}

// The first read as the file the writer makes of it gives it back: the
// sentences about skipped keys and turbo_loads are not written, a real
// number keeps six significant digits, and a path is written relative to
// the folder with forward slashes.
UserSettings as_written(UserSettings u, const fs::path &folder) {
  u.skipped.clear();
  u.has_turbo_loads = false;
  u.turbo_loads = UserSettings{}.turbo_loads;
  for (const QuorvalenV4::SettingRow &row : QuorvalenV4::settings_rows()) {
    if (!row.user.section || !row.user.line) continue;
    const QuorvalenV4::SettingRef ref = row.user.value(u);
    if (auto *d = std::get_if<double *>(&ref)) {
      if (std::isfinite(**d)) **d = std::strtod(fmt::format("{:g}", **d).c_str(), nullptr);
    } else if (auto *p = std::get_if<fs::path *>(&ref)) {
      std::string text = QuorvalenV4::relative_to_folder(**p, folder).string();
      for (char &c : text)
        if (c == '\\') c = '/';
      **p = text;
    }
  }
  return u;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fs::path in = work_dir() / "input.toml", out = work_dir() / "settings.toml";
  std::ofstream(in, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
  const UserSettings first = QuorvalenV4::load_user_settings(in);
  if (first.parse_failed) return 0;
  if (!QuorvalenV4::save_user_settings(out, first)) return 0;
  const std::string written = text_of(out);
  const UserSettings second = QuorvalenV4::load_user_settings(out);
  if (second.parse_failed) __builtin_trap();
  if (!same(as_written(first, work_dir()), second)) __builtin_trap();
  if (!QuorvalenV4::save_user_settings(out, second)) return 0;
  if (text_of(out) != written) __builtin_trap();
  if (!same(QuorvalenV4::load_user_settings(out), second)) __builtin_trap();
  return 0;
}
