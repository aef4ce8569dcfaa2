/* state/netplay/psx_netplay.h — the netplay interface. This folder holds it with
 * its configuration, the pad sample, the lobby client, the state digests,
 * the BIOS agreement, the seat mapping and the match texts; it reads the
 * devices and the mod session and includes nothing else of state/.
 *
 * This program has no netplay library: no session ever starts, so every
 * session operation answers neutrally (nothing active, nothing to wait for,
 * starting refuses) and no socket is ever opened. The rest of the program
 * asks these questions on its hot paths and acts on the answers as a
 * single-player program.
 *
 * Real here: the session configuration with its defaults and environment
 * overrides (read at start-up), and the pad sample with its normalisation,
 * which every pad source uses. */
#ifndef QV_STATE_PSX_NETPLAY_H
#define QV_STATE_PSX_NETPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "input/sio/sio_pad.h"
#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The pad sample -------------------------------------------------------- */
/* PsxNetPad, the 8-byte pad sample, is the serial port's (input/sio/sio_pad.h). */
#define PSX_NET_PAD_TYPE_NEGCON 3u
/* Stick values from 105 to 151 read as centred. */
#define PSX_NET_PAD_DEAD_LOW 105u
#define PSX_NET_PAD_DEAD_HIGH 151u

/* Marks the pad present, resets a type above 3 to 0, centres all axes of a
 * type-0 pad, applies the dead band to the four axes of types 1 and 2 and to
 * the NeGcon's twist only. Null does nothing. */
void psx_netplay_normalize_pad(PsxNetPad *pad);
/* Hands the serial port's session-pad reset the value 1. */
void psx_netplay_release_pads(void);

/* ---- The session configuration -------------------------------------------- */
#define PSX_NET_TRANSPORT_AUTO 0
#define PSX_NET_TRANSPORT_ICE 1
#define PSX_NET_TRANSPORT_LAN 2
#define PSX_NET_MODE_DELAY 0
#define PSX_NET_MODE_ROLLBACK 1
#define PSX_NET_SEAT_TABLE 9

/* Built by the frontend before the command line is parsed. The hand-off
 * words are copied from the launcher's launch record; nothing here reads
 * them. */
typedef struct PsxNetplayConfig {
  int32_t enabled;        /* PSX_NETPLAY, --netplay and every --net- option */
  int32_t slot;           /* local slot: PSX_NET_SLOT, --net-slot */
  int32_t handoff_active; /* the launcher hand-off */
  uint32_t handoff_word;
  int32_t host_spectates; /* PSX_NET_HOST_SPECTATES */
  int32_t handoff_seated;
  int32_t seat_table[PSX_NET_SEAT_TABLE]; /* -1 = none */
  int32_t slots;                          /* seat count: PSX_NET_SLOTS (2) */
  int32_t room_size;
  uint32_t seat_mask;
  int32_t input_player; /* PSX_NET_INPUT_PLAYER, --net-input-player (-1 none) */
  int32_t input_delay;  /* frames: PSX_NET_DELAY, --net-delay (2) */
  int32_t prediction;   /* frames: PSX_NET_PREDICTION (4) */
  int32_t handoff_flags[3];
  int32_t force_turn; /* force relay: PSX_NET_FORCE_TURN */
  int32_t transport;  /* PSX_NET_TRANSPORT_*: PSX_NET_TRANSPORT */
  int32_t mode;       /* PSX_NET_MODE_*: PSX_NET_MODE */
  int32_t guest_memcard;
  char content_fp[65]; /* 64 lowercase hex digits or empty (the frontend) */
  uint32_t session_id; /* PSX_NET_SESSION_ID, --net-session-id (1) */
  char bind[64];       /* host:port: PSX_NET_BIND, --net-bind ("0.0.0.0:7777") */
  char peer[64];       /* PSX_NET_PEER, --net-peer */
} PsxNetplayConfig;

/* Zeroes the record, then seat count 2, input player -1, input delay 2,
 * prediction 4, session id 1, bind "0.0.0.0:7777". Null does nothing. */
void psx_netplay_config_defaults(PsxNetplayConfig *cfg);
/* The PSX_NETPLAY and PSX_NET_* overrides; last, a title netplay profile
 * without rollback forces delay-based mode. Null does nothing. */
void psx_netplay_apply_env(PsxNetplayConfig *cfg);

/* ---- Session operations: the neutral answers ------------------------------ */
int32_t psx_netplay_active(void);        /* 0 */
int psx_netplay_is_running(void);        /* 0 */
int psx_netplay_peer_seats(void);        /* 0 */
int psx_netplay_ice_failed(void);        /* 0 */
int psx_netplay_is_spectator(void);      /* 0 */
int psx_netplay_host_spectates(void);    /* 0 */
int psx_netplay_input_player(void);      /* 0 */
uint32_t psx_netplay_sim_tick(void);     /* 0 */
int psx_netplay_content_note(const char *note); /* 0 */
int psx_netplay_seat_count(void);        /* 0 */
int psx_netplay_sim_pad(int slot, PsxNetPad *out); /* 0, out untouched */
int psx_netplay_local_view_shed(void);   /* 0 */
int psx_netplay_ice_stash_from_lobby(void); /* 0 */
int psx_netplay_ice_stash_held(void);    /* 0 */
int psx_netplay_cd_bisect_active(void);  /* 0 */
int psx_netplay_needs_local_sample(void); /* 0 */
int psx_netplay_input_desync(void);      /* 0 */
int psx_netplay_peer_disconnected(void); /* 0 */
int psx_netplay_is_host(void);           /* 0 */
int psx_netplay_request_save(int slot);  /* 0 */
int psx_netplay_request_load(int slot);  /* 0 */
int psx_netplay_in_load_barrier(void);   /* 0 */
int psx_netplay_consume_load_apply_failed(void); /* 0 */
int psx_netplay_remote_lead(void);       /* 0 */
int psx_netplay_catchup_budget(void);    /* 0 */
uint32_t psx_netplay_resolved_through(void);     /* 0 */
uint32_t psx_netplay_hash_confirm_through(void); /* 0 */
int psx_netplay_rollback_mode(void);     /* 0 */
int psx_netplay_is_resimulating(void);   /* 0 */

int psx_netplay_local_slot(void);                   /* -1 */
int psx_netplay_local_port(void);                   /* -1 */
/* The part of a display_w x display_h picture this player is shown; non-zero
 * with the rectangle. 0 here, the outputs zeroed (null ones skipped). */
int psx_netplay_local_view(int display_w, int display_h, int *x, int *y, int *w, int *h); /* 0 */
int psx_netplay_start(const PsxNetplayConfig *cfg); /* -1: every session is refused */

int psx_netplay_poll_admit(void);                     /* 1: admitted */
int psx_netplay_input_delay(void);                    /* 2 */
uint32_t psx_netplay_running_liveness_timeout_ms(void); /* 1500 */
const char *psx_netplay_transport_name(void);         /* "none" */

/* Text outputs: "off" (cut to the buffer); the outputs are zeroed. Null
 * buffers, zero sizes and null outputs are skipped. */
int psx_netplay_diag_snapshot(char *buf, size_t size, uint32_t *a, uint32_t *b); /* 0 */
void psx_netplay_link_diag(char *buf, size_t size);
void psx_netplay_admit_wait_info(char *buf, size_t size, uint32_t *a, uint32_t *b);
int psx_netplay_live_pad_buttons(uint16_t *out); /* *out = 0xFFFF; 0 */

/* Nothing to do without a session. */
void psx_netplay_diag_tick(void);
void psx_netplay_present_local_view(void);
void psx_netplay_local_view_clear(void);
void psx_netplay_ice_stash_discard(void);
void psx_netplay_shutdown(void);
void psx_netplay_cold_reset(void);
void psx_netplay_stage_local(int slot, const PsxNetPad *pad);
void psx_netplay_pad_trace_dev(int slot, const PsxNetPad *pad);
void psx_netplay_on_rb_snap_loaded(void);
void psx_netplay_hc_fork_recovery_restart(void);
void psx_netplay_hc_fork_recovery_clear(void);
void psx_netplay_cd_bisect_arm(uint32_t lba);
void psx_netplay_touch_peer_liveness(void);
void psx_netplay_bind_guest_saves(void);
void psx_netplay_pump(void);
void psx_netplay_finish_frame(void);
void psx_netplay_catchup_consume_frame(void);
void psx_netplay_wait_recv(uint32_t timeout_ms);
void psx_netplay_bind_cpu(CPUState *cpu);
void psx_netplay_poll_snap(CPUState *cpu, uint32_t pc);

#ifdef __cplusplus
}
#endif
#endif
