#include "config/toml_text.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace QuorvalenV4 {

size_t utf8_error_offset(std::string_view text) {
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte fixes the length and the range of the first continuation
    // byte, which is what rules out overlong forms, surrogates (U+D800..DFFF)
    // and code points above U+10FFFF.
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (i + 1 >= n || s[i + 1] < lo || s[i + 1] > hi) return i;
    for (size_t k = 2; k < len; ++k)
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) return i;
    i += len;
  }
  return std::string_view::npos;
}

toml::value parse_toml_text(std::string text, const std::string &name) {
  if (const size_t bad = utf8_error_offset(text); bad != std::string_view::npos)
    throw toml::syntax_error(fmt::format("byte {} is not valid UTF-8", bad), toml::source_location());
  std::istringstream in(std::move(text));
  return toml::parse(in, name);
}

toml::value parse_toml_file(const std::filesystem::path &path) {
  std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw std::runtime_error("toml::parse: file open error -> " + path.string());
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f.get())) > 0) bytes.append(buf, n);
  if (std::ferror(f.get())) throw std::runtime_error("toml::parse: file read error -> " + path.string());
  return parse_toml_text(std::move(bytes), path.string());
}

}  // namespace QuorvalenV4
