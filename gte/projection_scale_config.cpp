// gte/projection_scale_config.cpp — the field-of-view scale ([video]
// fov_scale of game.toml). Read on its own, leniently: any fault is one
// warning line and the console's own field of view.
#include "gte/projection_scale_config.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <toml.hpp>

#include "diag/log.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace {

constexpr double kMaxScale = 8.0;

// The file's bytes, opened as a regular file only: a FIFO or a device in
// its place is refused at once instead of holding the start-up.
std::string read_bytes(const char *path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(path ? qv::platform::open_regular_file(path) : nullptr,
                                                     &std::fclose);
  if (!f) {
    const int err = errno;
    throw std::runtime_error(std::string("cannot read ") + (path ? path : "(no path)") + ": " + std::strerror(err));
  }
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
  if (std::ferror(f.get())) throw std::runtime_error(std::string("cannot read ") + path);
  return bytes;
}

double read_scale(const char *path) {
  const std::string bytes = read_bytes(path);
  // The TOML library reads past its buffer on some text that is not UTF-8.
  if (const size_t bad = qv::platform::utf8_error_offset(bytes); bad != std::string_view::npos)
    throw std::runtime_error(std::string(path) + ": byte " + std::to_string(bad) + " is not valid UTF-8");
  std::istringstream in(bytes);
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
