// plugins/builtin/builtin_options.h — how the built-in plugins read their
// option texts: a boolean is true only as exactly "true", a number only as
// a whole base-10 integer above zero; a missing option is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace QuorvalenV4::builtin {

constexpr unsigned kOptionText = 256;

// The option's text as the committed plan (or a live change) gives it, for
// a fixed package and feature; nullopt when absent.
std::optional<std::string> option_of(const char *package, const char *feature, const char *option);
// The same for the current plugin's own feature.
std::optional<std::string> current_option(const char *option);

inline bool is_true(const std::optional<std::string> &text) { return text && *text == "true"; }

// A positive decimal up to 2^32 - 1; nullopt for anything else.
std::optional<uint32_t> positive_decimal(const std::optional<std::string> &text);

}  // namespace QuorvalenV4::builtin
