// launcher/launcher_window_file.cpp — launcher-window.ini beside config.ini,
// and the escaping of the netplay status line (launcher_entry_internal.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_entry_internal.h"
#include "platform/fs.h"

namespace qv::launcher {

namespace {

constexpr int kDefaultWidth = 1100, kDefaultHeight = 880;
constexpr int kDimensionMin = 200, kDimensionMax = 16384;
constexpr size_t kSizeFileLimit = 1024;
constexpr char kSizeFileName[] = "launcher-window.ini";

}  // namespace

bool launcher_replace_text(const std::string &path, const std::string &text) {
  return qv::platform::publish_file(path, text) == qv::platform::Publish::kOk;
}

// Returns 0 for anything unusable, which no accepted size can equal because the minimum is 200.
// "1280\n" gives 1280; "1280px" and "199" give 0. Trailing blanks must pass because fgets keeps
// the newline.
int launcher_window_dimension(const char *text) {
  if (!text) return 0;
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // errno catches values too large for long; the range test makes the later cast to int lossless.
  if (errno || end == text || v < kDimensionMin || v > kDimensionMax) return 0;
  for (const char *p = end; *p; ++p)
    if (*p != '\t' && *p != '\n' && *p != '\r' && *p != ' ') return 0;
  return static_cast<int>(v);
}

bool launcher_window_size_path(const char *config_ini_path, std::string *out) {
  out->clear();
  if (!config_ini_path || !config_ini_path[0]) return false;
  const char *slash = std::strrchr(config_ini_path, '/'), *backslash = std::strrchr(config_ini_path, '\\');
  const char *sep = slash > backslash ? slash : backslash;
  // Keeps the separator, so "cfg/config.ini" gives "cfg/"; a bare file name gives an empty folder
  // and a relative result.
  const std::string folder = sep ? std::string(config_ini_path, static_cast<size_t>(sep - config_ini_path + 1)) : "";
  // sizeof counts the terminator, so the finished path with its null fits in 1024 bytes.
  if (folder.size() + sizeof kSizeFileName > kSizeFileLimit) return false;
  *out = folder + kSizeFileName;
  return true;
}

void launcher_window_size_read(const std::string &path, int *width, int *height) {
  *width = kDefaultWidth;
  *height = kDefaultHeight;
  FILE *f = qv::platform::open_regular_file(path.c_str());
  if (!f) return;
  int w = 0, h = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    // A repeated key overrides the earlier one, even when its value is bad and resets the size to
    // 0.
    if (std::strncmp(line, "logical_width=", 14) == 0) w = launcher_window_dimension(line + 14);
    if (std::strncmp(line, "logical_height=", 15) == 0) h = launcher_window_dimension(line + 15);
  }
  std::fclose(f);
  // Sizes are taken only as a pair: one missing or bad value leaves both defaults.
  if (w && h) {
    *width = w;
    *height = h;
  }
}

bool launcher_window_size_write(const std::string &path, int width, int height) {
  // Same limits as the reader, so a written size reads back unchanged.
  if (width < kDimensionMin || width > kDimensionMax || height < kDimensionMin || height > kDimensionMax) return false;
  char text[160];
  std::snprintf(text, sizeof text, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                width, height);
  return launcher_replace_text(path, text);
}

std::string launcher_json_escape(const std::string &text) {
  std::string out;
  for (const char c : text) {
    // Without the unsigned cast, UTF-8 bytes would be negative where char is signed and turn into
    // spaces.
    if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out;
}

}  // namespace qv::launcher
