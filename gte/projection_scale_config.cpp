// gte/projection_scale_config.cpp — the field-of-view scale ([video]
// fov_scale of game.toml). Read on its own, leniently: any fault is one
// warning line and the console's own field of view.
#include "gte/projection_scale_config.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <toml.hpp>

#include "diag/log.h"
#include "platform/text.h"

namespace {

constexpr double kMaxScale = 8.0;

double read_scale(const char *path) {
  std::ifstream file(path ? path : "", std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + (path ? path : "(no path)"));
  std::ostringstream bytes;
  bytes << file.rdbuf();
  // The TOML library reads past its buffer on some text that is not UTF-8.
  if (const size_t bad = qv::platform::utf8_error_offset(bytes.str()); bad != std::string_view::npos)
    throw std::runtime_error(std::string(path) + ": byte " + std::to_string(bad) + " is not valid UTF-8");
  std::istringstream in(bytes.str());
  const toml::value root = toml::parse(in, path);
  if (!root.is_table() || !root.contains("video")) return 1.0;
  const toml::value &video = root.at("video");
  if (!video.is_table()) throw std::runtime_error("[video] is not a table");
  if (!video.contains("fov_scale")) return 1.0;
  const toml::value &v = video.at("fov_scale");
  double scale;
  if (v.is_floating()) scale = v.as_floating();
  else if (v.is_integer()) scale = static_cast<double>(v.as_integer());
  else throw std::runtime_error("must be a number");
  if (!std::isfinite(scale) || !(scale > 0.0) || scale > kMaxScale) throw std::runtime_error("must be > 0 and <= 8");
  return scale;
}

}  // namespace

extern "C" double psx_projection_scale_load_config(const char *game_toml_path) {
  try {
    return read_scale(game_toml_path);
  } catch (const std::exception &e) {
    psx_log(QV_LOG "[video] fov_scale ignored (%s); using 1.0 (faithful)\n", e.what());
    return 1.0;
  }
}
