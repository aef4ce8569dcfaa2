// plugins/kesto/kesto_presentation.h — the option rule of "kesto.brightness".
#pragma once

#include <optional>
#include <string>

namespace qv::plugins::kesto {

// The gamma an option text asks for: a leading number (trailing text
// ignored), 10 or more read as a percentage, clamped to 0.5..3.0; 1.3 when
// absent, unreadable or not finite.
float brightness_gamma(const std::optional<std::string> &text);

}  // namespace qv::plugins::kesto
