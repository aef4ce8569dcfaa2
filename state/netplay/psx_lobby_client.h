/* state/netplay/psx_lobby_client.h — the netplay lobby client, as the launcher's
 * netplay pages and the mod runtime use it. This program has no lobby
 * client: no connection is ever made, requests fail (-1), queries answer 0,
 * empty texts or zero-filled records, and the launcher's netplay pages stay
 * hidden. */
#ifndef QV_STATE_PSX_LOBBY_CLIENT_H
#define QV_STATE_PSX_LOBBY_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_LOBBY_DEFAULT_URL "ws://127.0.0.1:8765/"
#define PSX_LOBBY_GAME_VERSION "0.2.4"
#define PSX_LOBBY_SPECTATOR_SLOT_BASE 64
#define PSX_LOBBY_SEATS 8

#define PSX_LOBBY_MATCH_ENTRIES 16

/* One package of the host's content offer: the version it runs and its
 * netplay feature list (features joined by ",", each optionally "=" and
 * option settings). */
typedef struct PsxLobbyMatchEntry {
  char package_id[96];
  char version[96];
  char features[392];
} PsxLobbyMatchEntry;

/* What a match asks of every player: the presentation, and the host's
 * content offer the mod runtime commits to (present is its valid flag). */
typedef struct PsxLobbyMatchCaps {
  uint32_t present;
  int32_t width;
  int32_t height;
  uint32_t transport;
  char plan_fp[72]; /* the host's plan fingerprint, or a title's settings fingerprint */
  int32_t entry_count;
  PsxLobbyMatchEntry entries[PSX_LOBBY_MATCH_ENTRIES];
} PsxLobbyMatchCaps;

typedef struct PsxLobbyJoinInfo {
  char room[64];
  char host_player_id[64];
  int32_t seat;
  int32_t seats;
} PsxLobbyJoinInfo;

typedef struct PsxLobbyModOffer {
  uint32_t count;
  char plan_fp[65];
} PsxLobbyModOffer;

typedef struct PsxLobbyTurnCredentials {
  char url[128];
  char user[64];
  char credential[64];
  uint32_t ttl_s;
} PsxLobbyTurnCredentials;

typedef struct PsxLobbyBiosOffer {
  uint32_t present;
  uint32_t has_openbios;
  uint32_t retail_crc;
} PsxLobbyBiosOffer;

typedef struct PsxLobbyMemcardOffer {
  uint32_t present;
  uint32_t bytes;
  uint32_t crc;
} PsxLobbyMemcardOffer;

/* PSX_NET_LOBBY_URL when set and non-empty, else PSX_LOBBY_DEFAULT_URL. */
const char *psx_lobby_default_url(void);

/* ---- Requests: -1 ---- */
int psx_lobby_connect(const char *url);
int psx_lobby_create(const char *room);
int psx_lobby_join(const char *room);
int psx_lobby_leave(void);
int psx_lobby_ice_take_hub(void);
int psx_lobby_kick(const char *player_id);
int psx_lobby_spectator_slot(void);
int psx_lobby_local_wire_slot(void);
int psx_lobby_move_member(const char *player_id, int seat);
int psx_lobby_mod_xfer_start(void);
int psx_lobby_mod_xfer_progress(void);
int psx_lobby_set_match_caps(const PsxLobbyMatchCaps *caps);
int psx_lobby_member_latency_ms(int member);
int psx_lobby_send_server_chat(const char *text);
int psx_lobby_send_signal(const char *to, const char *payload);
int psx_lobby_request_turn_credentials(void);
int psx_lobby_set_ready(int ready);
int psx_lobby_send_chat(const char *text);
int psx_lobby_report_chat(int message);
int psx_lobby_set_blocks(const char *player_ids);
int psx_lobby_automatch_request_rulesets(void);
int psx_lobby_automatch_queue(int ruleset);
int psx_lobby_automatch_cancel(void);
int psx_lobby_automatch_accept(void);
int psx_lobby_seat_move_self(int seat);
int psx_lobby_seat_swap_request(int seat);
int psx_lobby_seat_swap_respond(int accept);
int psx_lobby_request_start(void);
int psx_lobby_ready_message(void);
int psx_lobby_start_message(void);

/* ---- Queries: 0 or null ---- */
int psx_lobby_connected(void);
int psx_lobby_connecting(void);
int psx_lobby_list_count(void);
const char *psx_lobby_list_get(int index);
int psx_lobby_online_count(void);
const char *psx_lobby_online_get(int index);
int psx_lobby_relay_host_pref(void);
int psx_lobby_host_relay_status(void);
int psx_lobby_relay_via_ice_pref(void);
int psx_lobby_ice_available(void);
int psx_lobby_host_ice_status(void);
void *psx_lobby_ice_take_guest_agent(void);
int psx_lobby_allow_spectators_pref(void);
int psx_lobby_allow_spectators(void);
int psx_lobby_max_spectators(void);
int psx_lobby_spectator_count(void);
int psx_lobby_local_is_spectator(void);
int psx_lobby_in_lobby(void);
int psx_lobby_is_host(void);
int psx_lobby_need_mods_count(void);
const char *psx_lobby_need_mods_get(int index);
int psx_lobby_need_mods_can_transfer(void);
int psx_lobby_encode_match_caps(const PsxLobbyMatchCaps *caps, char *buf, size_t size);
int psx_lobby_decode_match_caps(const char *text, PsxLobbyMatchCaps *out);
int psx_lobby_member_count(void);
const char *psx_lobby_member_get(int index);
int psx_lobby_server_chat_count(void);
const char *psx_lobby_server_chat_get(int index);
int psx_lobby_member_is_host(int index);
int psx_lobby_poll_signal(char *buf, size_t size);
int psx_lobby_local_ready(void);
int psx_lobby_all_ready(void);
int psx_lobby_automatch_available(void);
int psx_lobby_automatch_ruleset_count(void);
const char *psx_lobby_automatch_ruleset_get(int index);
int psx_lobby_automatch_state(void);
uint32_t psx_lobby_automatch_queued_secs(void);
int psx_lobby_automatch_pool(void);
const char *psx_lobby_automatch_found_get(int index);
const char *psx_lobby_automatch_room(void);
int psx_lobby_seat_swap_incoming(void);
int psx_lobby_seat_swap_outgoing(void);
int psx_lobby_chat_count(void);
const char *psx_lobby_chat_get(int index);
int psx_lobby_handoff_active(void);
int psx_lobby_launch_pending(void);

/* ---- Texts: "" ---- */
const char *psx_lobby_display_name(void);
const char *psx_lobby_player_id(void);
const char *psx_lobby_disc_fp(void);
const char *psx_lobby_ice_launch_error(void);
const char *psx_lobby_host_player_id(void);
const char *psx_lobby_automatch_error(void);
const char *psx_lobby_game_version(void); /* PSX_LOBBY_GAME_VERSION */

/* ---- Records: zero-filled statics ---- */
const PsxLobbyJoinInfo *psx_lobby_join_info(void);
const PsxLobbyMatchCaps *psx_lobby_match_caps(void);
const PsxLobbyModOffer *psx_lobby_mod_offer(void);
const PsxLobbyTurnCredentials *psx_lobby_turn_credentials(void);
const PsxLobbyBiosOffer *psx_lobby_bios_offer(void);
const PsxLobbyMemcardOffer *psx_lobby_memcard_offer(void);

int psx_lobby_spectator_slot_base(void); /* 64 */
int psx_lobby_seat_valid(int seat);      /* 1 for seats 0 to 7 */

/* ---- Text outputs (null buffers and zero sizes are skipped) ---- */
int psx_lobby_mod_xfer_failed(char *buf, size_t size);                 /* empties buf; 0 */
int psx_lobby_json_str(const char *json, const char *key, char *buf, size_t size); /* empties buf; 0 */
/* "this build has no lobby client" into buf; -1. */
int psx_lobby_replay_room(const char *room, char *buf, size_t size);
int psx_lobby_ingest_record(const char *record, char *buf, size_t size);
/* The BIOS a lobby session agrees on: "openbios" into buf (at least 9
 * bytes), *out = 0, buf2 emptied; 0. A null or smaller buf: -1. */
int psx_lobby_settle_session_bios(char *buf, size_t size, uint32_t *out, char *buf2, size_t size2);

/* ---- Actions: nothing ---- */
void psx_lobby_disconnect(void);
void psx_lobby_set_display_name(const char *name);
void psx_lobby_pump(void);
void psx_lobby_request_list(void);
void psx_lobby_set_game_identity(const char *game_id, const char *version);
void psx_lobby_set_disc_fp(const char *fingerprint);
void psx_lobby_set_max_slots(int slots);
void psx_lobby_set_relay_host_pref(int on);
void psx_lobby_host_relay_release_port(void);
void psx_lobby_set_relay_via_ice_pref(int on);
void psx_lobby_ice_discard(void);
void psx_lobby_ice_destroy_agent(void *agent);
void psx_lobby_set_allow_spectators(int on);
void psx_lobby_set_mod_offer(const PsxLobbyModOffer *offer);
void psx_lobby_mod_xfer_cancel(void);
void psx_lobby_set_local_match_caps(const PsxLobbyMatchCaps *caps);
void psx_lobby_resume_waiting_room_rtt(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(int on);
void psx_lobby_set_bios_offer(const PsxLobbyBiosOffer *offer);
void psx_lobby_set_memcard_offer(const PsxLobbyMemcardOffer *offer);
void psx_lobby_automatch_refuse_local(void);
void psx_lobby_seat_swap_clear(void);
void psx_lobby_chat_clear(void);
void psx_lobby_set_last_error(const char *text);
void psx_lobby_clear_launch_pending(void);

#ifdef __cplusplus
}
#endif
#endif
