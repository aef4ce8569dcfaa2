// platform/printable.cpp — escaping outside text for the terminal.
#include "platform/printable.h"

#include <cstdint>
#include <cstdio>

#include "runtime/include/qv_assert.h"

namespace qv::platform {

namespace {

// Length of the valid UTF-8 sequence of a code point from U+00A0 up that
// starts at text[at], or 0.
size_t printable_sequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return uint8_t(text[i]); };
  const uint8_t lead = byte(at);
  size_t n = 0;
  uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (at + n > text.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(at + i) & 0x3F);
  }
  static constexpr uint32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  QV_ASSERT(n >= 2 && n <= 4);  // only the three lead byte ranges above reach here
  if (cp < kShortest[n] || cp < 0xA0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string printable_text(std::string_view text, PrintableForm form) {
  const bool one_line = form == PrintableForm::kOneLine;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = uint8_t(text[i]);
    if (c == '\\' && one_line) {
      out += "\\\\";
      ++i;
    } else if ((c >= 0x20 && c < 0x7F) || (!one_line && (c == '\n' || c == '\t'))) {
      out += char(c);
      ++i;
    } else if (const size_t n = c >= 0x80 ? printable_sequence(text, i) : 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      ++i;
    }
  }
  return out;
}

}  // namespace qv::platform
