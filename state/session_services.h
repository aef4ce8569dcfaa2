/* state/session_services.h — savestates, rewind, the rollback self-check and
 * the netplay interface as the frontend's start-up and boot use them.
 *
 * Rewind, the self-check and netplay are not built yet, so their services
 * answer neutrally: configuration is remembered and ignored, and the netplay
 * interface never starts a session (this build has no netplay
 * library). The netplay session record is filled for real, since the command
 * line builds on its defaults and environment. */
#ifndef QV_STATE_SESSION_SERVICES_H
#define QV_STATE_SESSION_SERVICES_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"
#include "state/savestate.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Netplay session record ------------------------------------------------ */
typedef struct PsxNetplayConfig {
  int enabled;
  int slot;
  int slots;
  int input_player;
  int input_delay;
  int prediction;
  uint32_t session_id;
  char bind[64];
  char peer[64];
  char transport[16];
  int force_turn;
  int mode;
  int guest_memcard;
  int host_spectates;
  char content_fp[65]; /* the session's content fingerprint, 64 hex digits or empty */
} PsxNetplayConfig;

/* Zeroes the record, then slots 2, input player -1, input delay 2,
 * prediction 4, session id 1, bind "0.0.0.0:7777"; null does nothing. */
void psx_netplay_config_defaults(PsxNetplayConfig *cfg);
/* Overrides fields from PSX_NETPLAY and the PSX_NET_* variables. */
void psx_netplay_apply_env(PsxNetplayConfig *cfg);

/* ---- Netplay interface: no session ever runs -------------------------------- */
int host_pause_refuse_netplay(void);           /* 1 while a session runs: always 0 */
int psx_netplay_start(const PsxNetplayConfig *cfg); /* 0 started; always -1 */
const char *psx_netplay_transport_name(void);  /* "none" */
uint32_t psx_netplay_sim_tick(void);           /* 0 */
void psx_netplay_cold_reset(void);
void psx_netplay_shutdown(void);
void psx_netplay_bind_guest_saves(void);
void psx_netplay_bind_cpu(CPUState *cpu);
void apply_netplay_local_viewport_aspect(int netplay);
/* Fills the reason (and, when there is one, the system error) of a start
 * failure; texts of capacity bytes, always terminated. */
void netplay_start_failure_text(int result, const PsxNetplayConfig *cfg, char *reason, char *system_error,
                                int capacity);
void netplay_barrier_admit(int wait_mode);
/* After every presentation: the present-gap statistics of a session
 * (netplay_glue.cpp). */
void netplay_note_present(void);

/* The lobby of the launcher's netplay pages: no lobby in this build. */
typedef struct PsxLobbyMatchCaps {
  uint32_t present;
  int32_t width;
  int32_t height;
  uint32_t transport;
} PsxLobbyMatchCaps;
const PsxLobbyMatchCaps *psx_lobby_match_caps(void); /* a zeroed record */
int psx_lobby_handoff_active(void);                   /* 0 */
int psx_lobby_set_ready(int ready);                   /* -1 */
void psx_lobby_clear_launch_pending(void);
void psx_lobby_disconnect(void);
void psx_lobby_set_disc_fp(const char *fingerprint);

/* ---- Rewind --------------------------------------------------------------------- */
void psx_rewind_set_enabled(int on);
void psx_rewind_set_depth(int depth);
void psx_rewind_set_interval(int interval);
void psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_pc);
void psx_rewind_set_title_blocked(int blocked);
void psx_rewind_shutdown(void);

/* ---- Rollback self-check -------------------------------------------------------- */
void psx_selfcheck_init(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc);
int psx_selfcheck_resim_active(void); /* 0 */
int psx_netplay_is_resimulating(void); /* 0 */

#ifdef __cplusplus
}
#endif
#endif
