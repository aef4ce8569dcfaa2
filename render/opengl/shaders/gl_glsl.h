// render/opengl/shaders/gl_glsl.h — shader texts joined from shared pieces at
// compile time, so each program still hands the driver one NUL-terminated
// text and every text is a constant (no start-up order to worry about).
#pragma once

#include <array>
#include <cstddef>

template <size_t... N>
constexpr auto glsl_join(const char (&...parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> out{};
  size_t at = 0;
  auto append = [&](const char *p, size_t n) {
    for (size_t i = 0; i + 1 < n; ++i) out[at++] = p[i];
  };
  (append(parts, N), ...);
  out[at] = '\0';
  return out;
}
