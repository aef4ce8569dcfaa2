#include "state/session_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/switches.h"

namespace {
int env_int(const char *name, int fallback) {
  const char *v = psx_env_value(name);
  return v && v[0] ? std::atoi(v) : fallback;
}
void env_text(const char *name, char *dst, size_t cap) {
  const char *v = psx_env_value(name);
  if (!v || !v[0]) return;
  std::snprintf(dst, cap, "%s", v);
}
}  // namespace

extern "C" {

void psx_netplay_config_defaults(PsxNetplayConfig *cfg) {
  if (!cfg) return;
  std::memset(cfg, 0, sizeof *cfg);
  cfg->slots = 2;
  cfg->input_player = -1;
  cfg->input_delay = 2;
  cfg->prediction = 4;
  cfg->session_id = 1;
  std::strcpy(cfg->bind, "0.0.0.0:7777");
}

void psx_netplay_apply_env(PsxNetplayConfig *cfg) {
  if (!cfg) return;
  cfg->enabled = env_int("PSX_NETPLAY", cfg->enabled) != 0;
  cfg->slot = env_int("PSX_NET_SLOT", cfg->slot);
  cfg->slots = env_int("PSX_NET_SLOTS", cfg->slots);
  cfg->input_player = env_int("PSX_NET_INPUT_PLAYER", cfg->input_player);
  cfg->input_delay = env_int("PSX_NET_DELAY", cfg->input_delay);
  cfg->prediction = env_int("PSX_NET_PREDICTION", cfg->prediction);
  if (const char *v = psx_env_value("PSX_NET_SESSION_ID"); v && v[0])
    cfg->session_id = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
  env_text("PSX_NET_BIND", cfg->bind, sizeof cfg->bind);
  env_text("PSX_NET_PEER", cfg->peer, sizeof cfg->peer);
  env_text("PSX_NET_TRANSPORT", cfg->transport, sizeof cfg->transport);
  cfg->force_turn = env_int("PSX_NET_FORCE_TURN", cfg->force_turn);
  cfg->mode = env_int("PSX_NET_MODE", cfg->mode);
  cfg->guest_memcard = env_int("PSX_NET_GUEST_MEMCARD", cfg->guest_memcard);
  cfg->host_spectates = env_int("PSX_NET_HOST_SPECTATES", cfg->host_spectates);
}

int host_pause_refuse_netplay(void) { return 0; }
int psx_netplay_start(const PsxNetplayConfig *) { return -1; }
const char *psx_netplay_transport_name(void) { return "none"; }
uint32_t psx_netplay_sim_tick(void) { return 0; }
void psx_netplay_cold_reset(void) {}
void psx_netplay_shutdown(void) {}
void psx_netplay_bind_guest_saves(void) {}
void psx_netplay_bind_cpu(CPUState *) {}
void apply_netplay_local_viewport_aspect(int) {}
void netplay_barrier_admit(int) {}

void netplay_start_failure_text(int, const PsxNetplayConfig *, char *reason, char *system_error, int capacity) {
  if (capacity <= 0) return;
  if (reason) std::snprintf(reason, static_cast<size_t>(capacity), "%s",
                            "This build has no netplay: it was built without the netplay library.");
  if (system_error) system_error[0] = '\0';
}

const PsxLobbyMatchCaps *psx_lobby_match_caps(void) {
  static const PsxLobbyMatchCaps none{};
  return &none;
}
int psx_lobby_handoff_active(void) { return 0; }
int psx_lobby_set_ready(int) { return -1; }
void psx_lobby_clear_launch_pending(void) {}
void psx_lobby_disconnect(void) {}
void psx_lobby_set_disc_fp(const char *) {}

void psx_rewind_set_enabled(int) {}
void psx_rewind_set_depth(int) {}
void psx_rewind_set_interval(int) {}
void psx_rewind_configure(uint32_t, uint32_t) {}
void psx_rewind_set_title_blocked(int) {}
void psx_rewind_shutdown(void) {}

void psx_selfcheck_init(CPUState *, uint32_t, uint32_t) {}
int psx_selfcheck_resim_active(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
}
