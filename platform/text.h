// platform/text.h — ASCII case and white-space helpers shared by every layer,
// and the UTF-8 check of text read from outside. Bytes outside ASCII pass the
// case and trim helpers unchanged, so UTF-8 text keeps its meaning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::platform {

std::string lower_ascii(std::string s);
std::string uppercase_ascii(std::string s);
// Without leading and trailing spaces, tabs, line ends, vertical tabs and form feeds.
std::string trim_copy(const std::string &s);

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence (no overlong forms, no surrogates, nothing above U+10FFFF), or
// std::string_view::npos when the whole text is UTF-8. TOML text is checked
// with it before the TOML library sees it: toml11 3.7 reads past the end of
// its buffer on a literal string holding an invalid sequence.
size_t utf8_error_offset(std::string_view text);

}  // namespace qv::platform
