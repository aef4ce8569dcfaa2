/*
 * Answers environment queries from a mutex-guarded map filled on first lookup. Every query ends in
 * lookup, and the flag and integer readers then interpret the cached text, so callers agree on a
 * variable even if the environment changes later.
 */
#include "diag/switches.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {
struct SwitchCache {
  std::mutex lock;
  // std::map keeps element addresses stable, so returned c_str() pointers
  // stay valid while the cache lives.
  std::map<std::string, std::optional<std::string>> values;
};
SwitchCache &cache() {
  static SwitchCache c;
  return c;
}

const std::optional<std::string> &lookup(const char *name) {
  SwitchCache &c = cache();
  std::lock_guard<std::mutex> g(c.lock);
  auto it = c.values.find(name);
  if (it == c.values.end()) {
    const char *v = std::getenv(name);
    // An unset variable is stored as nullopt, so it is not looked up again and stays distinct from
    // one set to empty text.
    it = c.values.emplace(name, v ? std::optional<std::string>(v) : std::nullopt).first;
  }
  // The reference is used after the lock is released, which works because entries are never
  // changed or erased except by psx_switch_cache_reset.
  return it->second;
}
}  // namespace

extern "C" int psx_switch_parse(const char *value, int rule) {
  switch (rule) {
    case PSX_SWITCH_DEFAULT_ON: return !(value && value[0] == '0');
    case PSX_SWITCH_ONLY_ONE: return value && value[0] == '1';
    default: return value && value[0] && value[0] != '0';
  }
}

extern "C" int psx_switch(const char *name) { return psx_switch_rule(name, PSX_SWITCH_SET_NOT_ZERO); }

extern "C" int psx_switch_rule(const char *name, int rule) {
  const auto &v = lookup(name);
  return psx_switch_parse(v ? v->c_str() : nullptr, rule);
}

extern "C" const char *psx_env_value(const char *name) {
  const auto &v = lookup(name);
  return v ? v->c_str() : nullptr;
}

extern "C" long long psx_env_int(const char *name, long long fallback) {
  const char *v = psx_env_value(name);
  if (!v || !v[0]) return fallback;
  char *end = nullptr;
  // Base 0 follows the prefix: "0x10" gives 16 and "010" gives 8. Text after the number is
  // ignored, so "12ab" gives 12.
  long long r = std::strtoll(v, &end, 0);
  if (end == v) return fallback;
  return r;
}

extern "C" long long psx_env_int_clamped(const char *name, long long fallback, long long lo, long long hi) {
  const long long v = psx_env_int(name, fallback);
  return v < lo ? lo : (v > hi ? hi : v);
}

// Ends the life of every pointer psx_env_value has returned.
extern "C" void psx_switch_cache_reset(void) {
  SwitchCache &c = cache();
  std::lock_guard<std::mutex> g(c.lock);
  c.values.clear();
}
