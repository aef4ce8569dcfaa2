// state/netplay/psx_netplay_config.cpp — the netplay session configuration: its
// defaults and the environment overrides read at start-up.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "diag/switches.h"
#include "mods/mod_netplay.h"
#include "state/netplay/psx_netplay.h"

namespace {

// An array rather than a pointer, so that sizeof counts the text with its terminator when the
// defaults copy it.
constexpr char kDefaultBind[] = "0.0.0.0:7777";
constexpr int32_t kDefaultSeats = 2, kDefaultDelay = 2, kDefaultPrediction = 4;

// Set and non-empty, or null.
const char *env_text(const char *name) {
  // An empty variable counts as unset, so it cannot blank out a default.
  const char *v = psx_env_value(name);
  return v && v[0] ? v : nullptr;
}

// A signed decimal number as the C library's atoi reads it (leading blanks
// skipped, stops at the first non-digit, no digits give 0), held to the
// range of int32.
int32_t decimal(const char *text) {
  const long v = std::strtol(text, nullptr, 10);
  // These two limits matter where long is 64 bits wide: "3000000000" parses whole and is cut here
  // to 2147483647 instead of wrapping in the cast.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

// Leaves the field alone when the variable is unset, but text without digits does overwrite it,
// with 0.
void env_int(const char *name, int32_t &field) {
  if (const char *v = env_text(name)) field = decimal(v);
}

void env_flag(const char *name, int32_t &field) {
  // Looks at the first character only: "0" and "01" clear the flag, while "1" and "no" both set
  // it.
  if (const char *v = env_text(name)) field = v[0] != '0';
}

// Cut at 63 characters.
void env_address(const char *name, char (&field)[64]) {
  if (const char *v = env_text(name)) {
    // The bounded scan yields at most 63, which leaves room for the terminator written below.
    const size_t n = strnlen(v, sizeof field - 1);
    std::memcpy(field, v, n);
    field[n] = '\0';
  }
}

}  // namespace

extern "C" {

// Zeroes the whole record first, so each field not assigned afterwards, the peer address among
// them, starts at zero.
void psx_netplay_config_defaults(PsxNetplayConfig *cfg) {
  if (!cfg) return;
  std::memset(cfg, 0, sizeof *cfg);
  cfg->slots = kDefaultSeats;
  cfg->input_player = -1;
  cfg->input_delay = kDefaultDelay;
  cfg->prediction = kDefaultPrediction;
  cfg->session_id = 1;
  std::memcpy(cfg->bind, kDefaultBind, sizeof kDefaultBind);
}

// Overwrites only what the environment sets, so it must run after the defaults, which would erase
// its work.
void psx_netplay_apply_env(PsxNetplayConfig *cfg) {
  if (!cfg) return;
  if (psx_switch("PSX_NETPLAY")) cfg->enabled = 1;
  env_int("PSX_NET_SLOT", cfg->slot);
  env_int("PSX_NET_SLOTS", cfg->slots);
  env_int("PSX_NET_INPUT_PLAYER", cfg->input_player);
  env_int("PSX_NET_DELAY", cfg->input_delay);
  env_int("PSX_NET_PREDICTION", cfg->prediction);
  // Parsed as unsigned to keep the upper half of the range: "4000000000" survives here, where
  // decimal() would cap it.
  if (const char *v = env_text("PSX_NET_SESSION_ID")) cfg->session_id = uint32_t(std::strtoul(v, nullptr, 10));
  env_address("PSX_NET_BIND", cfg->bind);
  env_address("PSX_NET_PEER", cfg->peer);
  if (const char *v = env_text("PSX_NET_TRANSPORT")) {
    // Spellings are matched exactly; "Ice" matches neither line and leaves the transport as it
    // was.
    if (!std::strcmp(v, "ice") || !std::strcmp(v, "ICE")) cfg->transport = PSX_NET_TRANSPORT_ICE;
    if (!std::strcmp(v, "lan") || !std::strcmp(v, "LAN")) cfg->transport = PSX_NET_TRANSPORT_LAN;
  }
  if (psx_switch("PSX_NET_FORCE_TURN")) cfg->force_turn = 1;
  if (const char *v = env_text("PSX_NET_MODE")) {
    if (!std::strcmp(v, "rollback") || !std::strcmp(v, "rb")) cfg->mode = PSX_NET_MODE_ROLLBACK;
    if (!std::strcmp(v, "delay") || !std::strcmp(v, "delay-sync")) cfg->mode = PSX_NET_MODE_DELAY;
  }
  env_flag("PSX_NET_GUEST_MEMCARD", cfg->guest_memcard);
  env_flag("PSX_NET_HOST_SPECTATES", cfg->host_spectates);
  // Comes last so that it overrules a rollback mode from PSX_NET_MODE as well as one already in
  // the record.
  if (!psx_mod_netplay_rollback_supported()) cfg->mode = PSX_NET_MODE_DELAY;
}

}  // extern "C"
