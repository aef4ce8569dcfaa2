/*
 * Fetches option texts through a fixed-size buffer and parses numbers, with nullopt for a missing
 * or unusable value.
 */
#include "plugins/builtin/builtin_options.h"

#include "mods/runtime/psx_mod_api.h"

namespace QuorvalenV4::builtin {

std::optional<std::string> option_of(const char *package, const char *feature, const char *option) {
  char text[kOptionText];
  if (!psx_mod_option_value(package, feature, option, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> current_option(const char *option) {
  char text[kOptionText];
  if (!psx_mod_current_option_value(option, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::optional<uint32_t> positive_decimal(const std::optional<std::string> &text) {
  if (!text || text->empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit sum cannot wrap; "4294967296" is refused at its last digit.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  if (v == 0) return std::nullopt;
  return static_cast<uint32_t>(v);
}

}  // namespace QuorvalenV4::builtin
