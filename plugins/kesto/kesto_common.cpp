/*
 * Wraps the mod API's option and memory reads in typed helpers for the plugins. Flags are built on
 * option(), and percentages on digits_value(); unusable text falls back to a default.
 */
#include "plugins/kesto/kesto_common.h"

#include "mods/runtime/psx_mod_api.h"

namespace qv::plugins::kesto {

std::optional<std::string> option(const char *package, const char *feature, const char *name) {
  char text[256];
  if (!psx_mod_option_value(package, feature, name, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

bool option_flag(const char *package, const char *feature, const char *name, bool fallback) {
  const std::optional<std::string> text = option(package, feature, name);
  return text ? *text == "true" : fallback;
}

std::optional<uint32_t> digits_value(const std::string &text, uint32_t limit) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
    // Checking after each digit keeps the running value far below 64-bit overflow, however long
    // the text is.
    if (value > limit) return std::nullopt;
  }
  return uint32_t(value);
}

uint32_t percent_option(const std::optional<std::string> &text) {
  const std::optional<uint32_t> p = text ? digits_value(*text, 500) : std::nullopt;
  // "150" gives 150, while "155", "40" and "abc" give 100.
  return p && *p >= 50 && *p % 10 == 0 ? *p : 100;
}

int32_t read_signed_half(uint32_t address) { return int16_t(uint16_t(psx_mod_read_half(address))); }

}  // namespace qv::plugins::kesto
