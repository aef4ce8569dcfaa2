/*
 * Turns text into an int or a double. The psx_env readers take it from the switch cache and leave
 * value untouched when unset; psx_parse_real works on the caller's text and is strict.
 */
#include "diag/switch_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "diag/switches.h"

extern "C" int psx_env_flag(const char *name, int *value) {
  const char *v = psx_env_value(name);
  if (!v) return 0;
  *value = psx_switch_parse(v, PSX_SWITCH_SET_NOT_ZERO);
  return 1;
}

extern "C" int psx_env_decimal(const char *name, int *value) {
  const char *v = psx_env_value(name);
  if (!v) return 0;
  *value = std::atoi(v);
  return 1;
}

extern "C" int psx_env_real(const char *name, double *value) {
  const char *v = psx_env_value(name);
  if (!v) return 0;
  *value = std::strtod(v, nullptr);
  return 1;
}

extern "C" int psx_parse_real(const char *text, double *out) {
  if (!text || !text[0]) return 0;
  char *end = nullptr;
  errno = 0;
  const double d = std::strtod(text, &end);
  if (end == text || errno == ERANGE) return 0;
  while (*end == ' ' || *end == '\t') ++end;
  // strtod accepts "inf" and "nan", so isfinite has to turn them away; "1.5x" fails on the
  // leftover x.
  if (*end != '\0' || !std::isfinite(d)) return 0;
  *out = d;
  return 1;
}
