// launcher/launcher_entry_internal.h — the entry function's file rules,
// shared with its tests: launcher-window.ini beside config.ini and the
// netplay status line.
#pragma once

#include <string>

namespace qv::launcher {

// A dimension from the text after "logical_width=" or "logical_height=":
// base-10, leading white space allowed, 200..16384, followed by nothing but
// blanks, tabs and line ends; 0 when refused.
int launcher_window_dimension(const char *text);
// The size file beside config_ini_path (the working folder when the path has
// no folder); false without a config path or when the path would pass 1024 bytes.
bool launcher_window_size_path(const char *config_ini_path, std::string *out);
// Both dimensions from the file, or 1100 x 880 unless both parse.
void launcher_window_size_read(const std::string &path, int *width, int *height);
// Rewrites the three lines when both dimensions lie in 200..16384.
bool launcher_window_size_write(const std::string &path, int width, int height);
// A reason for the status line: bytes below 0x20 become blanks, a double
// quote or a backslash gets a backslash before it.
std::string launcher_json_escape(const std::string &text);
// Replaces path with text through a temporary sibling; false when it cannot.
bool launcher_replace_text(const std::string &path, const std::string &text);

}  // namespace qv::launcher
