// tools/harness/printable.cpp — see printable.h.
#include "tools/harness/printable.h"

#include <cstdint>
#include <cstdio>

namespace qv::harness {

namespace {

// Length of the well-formed UTF-8 character at text[i] for a code point of
// U+00A0 or above, else 0 (C1 controls, overlong forms, surrogates and
// broken sequences).
size_t utf8_char(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i);
  size_t n;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2, cp = b0 & 0x1Fu;
  else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3, cp = b0 & 0x0Fu;
  else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4, cp = b0 & 0x07u;
  else return 0;
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i + k) & 0x3Fu);
  }
  static constexpr uint32_t kLeast[5] = {0, 0, 0xA0, 0x800, 0x10000};
  if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if ((b >= 0x20 && b < 0x7F) || b == '\n' || b == '\t') {
      out += static_cast<char>(b);
      ++i;
    } else if (const size_t n = b >= 0x80 ? utf8_char(text, i) : 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
      ++i;
    }
  }
  return out;
}

}  // namespace qv::harness
