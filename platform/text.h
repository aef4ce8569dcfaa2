// platform/text.h — ASCII case and white-space helpers shared by every layer.
// Bytes outside ASCII pass unchanged, so UTF-8 text keeps its meaning.
#pragma once

#include <string>

namespace platform {

std::string lower_ascii(std::string s);
std::string uppercase_ascii(std::string s);
// Without leading and trailing spaces, tabs, line ends, vertical tabs and form feeds.
std::string trim_copy(const std::string &s);

}  // namespace platform
