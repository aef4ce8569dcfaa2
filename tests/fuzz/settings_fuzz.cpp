// Fuzz target: settings.toml read leniently, written back whole and read
// again. Reading never throws; what the writer writes must read back to the
// same record, and writing that record again must give the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
  if (!QuorvalenV4::save_user_settings(out, second)) return 0;
  if (text_of(out) != written) __builtin_trap();
  if (!same(QuorvalenV4::load_user_settings(out), second)) __builtin_trap();
  return 0;
}
