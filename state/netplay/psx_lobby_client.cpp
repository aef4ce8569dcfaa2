// state/netplay/psx_lobby_client.cpp — see psx_lobby_client.h. Nothing here opens a
// connection.
#include "state/netplay/psx_lobby_client.h"

#include <cstdio>

#include "diag/switches.h"

namespace {

// Answers the whole lobby interface with fixed values, so callers can run their normal paths and
// find no lobby there. Nothing is stored between calls, so call order does not matter and no
// setter changes what a getter later returns. A few functions do a little work: one looks up an
// environment setting, one range-checks a seat number, and several write text into the caller's
// buffer, where null or zero-sized buffers are tested before any write.
constexpr int kSettleBiosMinBuffer = 9;  // "openbios" and its terminator

// Writes only the first byte, which is enough to make the buffer a terminated empty string; later
// bytes keep their old content. The size test matters even for a non-null pointer, since a
// zero-sized buffer has no first byte to write.
void empty(char *buf, size_t size) {
  if (buf && size) buf[0] = '\0';
}

}  // namespace

extern "C" {

// The setting is looked up on each call. Null is tested before the first character is read, and a
// variable set to nothing counts as unset. The caller does not own the returned pointer, so it
// must not free it.
const char *psx_lobby_default_url(void) {
  const char *url = psx_env_value("PSX_NET_LOBBY_URL");
  return url && url[0] ? url : PSX_LOBBY_DEFAULT_URL;
}

int psx_lobby_connect(const char *) { return -1; }
int psx_lobby_create(const char *) { return -1; }
int psx_lobby_join(const char *) { return -1; }
int psx_lobby_leave(void) { return -1; }
int psx_lobby_ice_take_hub(void) { return -1; }
int psx_lobby_kick(const char *) { return -1; }
int psx_lobby_spectator_slot(void) { return -1; }
// Zero would not do as the failure value here, because 0 is a seat that psx_lobby_seat_valid
// accepts, while -1 is rejected by it.
int psx_lobby_local_wire_slot(void) { return -1; }
int psx_lobby_move_member(const char *, int) { return -1; }
int psx_lobby_mod_xfer_start(void) { return -1; }
int psx_lobby_mod_xfer_progress(void) { return -1; }
// The caps are not kept, so psx_lobby_match_caps still returns its zero-filled record afterwards.
int psx_lobby_set_match_caps(const PsxLobbyMatchCaps *) { return -1; }
int psx_lobby_member_latency_ms(int) { return -1; }
int psx_lobby_send_server_chat(const char *) { return -1; }
int psx_lobby_send_signal(const char *, const char *) { return -1; }
int psx_lobby_request_turn_credentials(void) { return -1; }
int psx_lobby_set_ready(int) { return -1; }
int psx_lobby_send_chat(const char *) { return -1; }
int psx_lobby_report_chat(int) { return -1; }
int psx_lobby_set_blocks(const char *) { return -1; }
int psx_lobby_automatch_request_rulesets(void) { return -1; }
int psx_lobby_automatch_queue(int) { return -1; }
int psx_lobby_automatch_cancel(void) { return -1; }
int psx_lobby_automatch_accept(void) { return -1; }
int psx_lobby_seat_move_self(int) { return -1; }
int psx_lobby_seat_swap_request(int) { return -1; }
int psx_lobby_seat_swap_respond(int) { return -1; }
int psx_lobby_request_start(void) { return -1; }
int psx_lobby_ready_message(void) { return -1; }
int psx_lobby_start_message(void) { return -1; }

int psx_lobby_connected(void) { return 0; }
int psx_lobby_connecting(void) { return 0; }
// Counts and getters agree: a loop up to the count never runs, and a getter called directly
// returns null for every index, 0 included.
int psx_lobby_list_count(void) { return 0; }
const char *psx_lobby_list_get(int) { return nullptr; }
int psx_lobby_online_count(void) { return 0; }
const char *psx_lobby_online_get(int) { return nullptr; }
int psx_lobby_relay_host_pref(void) { return 0; }
int psx_lobby_host_relay_status(void) { return 0; }
int psx_lobby_relay_via_ice_pref(void) { return 0; }
int psx_lobby_ice_available(void) { return 0; }
int psx_lobby_host_ice_status(void) { return 0; }
// No agent is ever handed out, which is why psx_lobby_ice_destroy_agent can ignore its argument.
void *psx_lobby_ice_take_guest_agent(void) { return nullptr; }
int psx_lobby_allow_spectators_pref(void) { return 0; }
int psx_lobby_allow_spectators(void) { return 0; }
int psx_lobby_max_spectators(void) { return 0; }
int psx_lobby_spectator_count(void) { return 0; }
int psx_lobby_local_is_spectator(void) { return 0; }
int psx_lobby_in_lobby(void) { return 0; }
int psx_lobby_is_host(void) { return 0; }
int psx_lobby_need_mods_count(void) { return 0; }
const char *psx_lobby_need_mods_get(int) { return nullptr; }
int psx_lobby_need_mods_can_transfer(void) { return 0; }
// The buffer is left untouched, not even emptied, so after a 0 the caller must not read it as text
// unless it was initialised beforehand. The same holds for the outputs of
// psx_lobby_decode_match_caps and psx_lobby_poll_signal.
int psx_lobby_encode_match_caps(const PsxLobbyMatchCaps *, char *, size_t) { return 0; }
int psx_lobby_decode_match_caps(const char *, PsxLobbyMatchCaps *) { return 0; }
int psx_lobby_member_count(void) { return 0; }
const char *psx_lobby_member_get(int) { return nullptr; }
int psx_lobby_server_chat_count(void) { return 0; }
const char *psx_lobby_server_chat_get(int) { return nullptr; }
int psx_lobby_member_is_host(int) { return 0; }
int psx_lobby_poll_signal(char *, size_t) { return 0; }
int psx_lobby_local_ready(void) { return 0; }
int psx_lobby_all_ready(void) { return 0; }
int psx_lobby_automatch_available(void) { return 0; }
int psx_lobby_automatch_ruleset_count(void) { return 0; }
const char *psx_lobby_automatch_ruleset_get(int) { return nullptr; }
int psx_lobby_automatch_state(void) { return 0; }
uint32_t psx_lobby_automatch_queued_secs(void) { return 0; }
int psx_lobby_automatch_pool(void) { return 0; }
const char *psx_lobby_automatch_found_get(int) { return nullptr; }
const char *psx_lobby_automatch_room(void) { return nullptr; }
int psx_lobby_seat_swap_incoming(void) { return 0; }
int psx_lobby_seat_swap_outgoing(void) { return 0; }
int psx_lobby_chat_count(void) { return 0; }
const char *psx_lobby_chat_get(int) { return nullptr; }
int psx_lobby_handoff_active(void) { return 0; }
int psx_lobby_launch_pending(void) { return 0; }

// These return a literal, not null, so callers may print or compare the text without a null test.
const char *psx_lobby_display_name(void) { return ""; }
const char *psx_lobby_player_id(void) { return ""; }
const char *psx_lobby_disc_fp(void) { return ""; }
const char *psx_lobby_ice_launch_error(void) { return ""; }
const char *psx_lobby_host_player_id(void) { return ""; }
const char *psx_lobby_automatch_error(void) { return ""; }
const char *psx_lobby_game_version(void) { return PSX_LOBBY_GAME_VERSION; }

const PsxLobbyJoinInfo *psx_lobby_join_info(void) {
  // The empty braces zero every field, so the char arrays read as empty strings. Seat 0 is also a
  // valid seat number, so the empty room or the zero seats count is what shows that nothing was
  // joined.
  static const PsxLobbyJoinInfo none{};
  return &none;
}
const PsxLobbyMatchCaps *psx_lobby_match_caps(void) {
  static const PsxLobbyMatchCaps none{};
  return &none;
}
const PsxLobbyModOffer *psx_lobby_mod_offer(void) {
  static const PsxLobbyModOffer none{};
  return &none;
}
const PsxLobbyTurnCredentials *psx_lobby_turn_credentials(void) {
  static const PsxLobbyTurnCredentials none{};
  return &none;
}
const PsxLobbyBiosOffer *psx_lobby_bios_offer(void) {
  static const PsxLobbyBiosOffer none{};
  return &none;
}
const PsxLobbyMemcardOffer *psx_lobby_memcard_offer(void) {
  static const PsxLobbyMemcardOffer none{};
  return &none;
}

int psx_lobby_spectator_slot_base(void) { return PSX_LOBBY_SPECTATOR_SLOT_BASE; }
// The unsigned cast lets one comparison check both bounds: -1 becomes a huge value and fails, 7
// passes, 8 fails, and so does the spectator base 64.
int psx_lobby_seat_valid(int seat) { return unsigned(seat) < PSX_LOBBY_SEATS ? 1 : 0; }

int psx_lobby_mod_xfer_failed(char *buf, size_t size) {
  empty(buf, size);
  return 0;
}

int psx_lobby_json_str(const char *, const char *, char *buf, size_t size) {
  // No parsing takes place, so the result is 0 even if the key is in the text, and whatever the
  // buffer held is lost.
  empty(buf, size);
  return 0;
}

int psx_lobby_replay_room(const char *, char *buf, size_t size) {
  // The full message needs 31 bytes with its terminator; snprintf cuts it to fit and still
  // terminates it, so a size of 8 yields "this bu".
  if (buf && size) std::snprintf(buf, size, "%s", "this build has no lobby client");
  return -1;
}

int psx_lobby_ingest_record(const char *, char *buf, size_t size) {
  if (buf && size) std::snprintf(buf, size, "%s", "this build has no lobby client");
  return -1;
}

int psx_lobby_settle_session_bios(char *buf, size_t size, uint32_t *out, char *buf2, size_t size2) {
  // Checked before any output is written, so on -1 neither out nor buf2 has changed. A size of 8
  // is refused because the name would be cut to "openbio".
  if (!buf || size < kSettleBiosMinBuffer) return -1;
  std::snprintf(buf, size, "%s", "openbios");
  if (out) *out = 0;
  empty(buf2, size2);
  return 0;
}

void psx_lobby_disconnect(void) {}
void psx_lobby_set_display_name(const char *) {}
void psx_lobby_pump(void) {}
void psx_lobby_request_list(void) {}
void psx_lobby_set_game_identity(const char *, const char *) {}
void psx_lobby_set_disc_fp(const char *) {}
void psx_lobby_set_max_slots(int) {}
void psx_lobby_set_relay_host_pref(int) {}
void psx_lobby_host_relay_release_port(void) {}
void psx_lobby_set_relay_via_ice_pref(int) {}
void psx_lobby_ice_discard(void) {}
void psx_lobby_ice_destroy_agent(void *) {}
void psx_lobby_set_allow_spectators(int) {}
void psx_lobby_set_mod_offer(const PsxLobbyModOffer *) {}
void psx_lobby_mod_xfer_cancel(void) {}
void psx_lobby_set_local_match_caps(const PsxLobbyMatchCaps *) {}
void psx_lobby_resume_waiting_room_rtt(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(int) {}
void psx_lobby_set_bios_offer(const PsxLobbyBiosOffer *) {}
void psx_lobby_set_memcard_offer(const PsxLobbyMemcardOffer *) {}
void psx_lobby_automatch_refuse_local(void) {}
void psx_lobby_seat_swap_clear(void) {}
void psx_lobby_chat_clear(void) {}
void psx_lobby_set_last_error(const char *) {}
void psx_lobby_clear_launch_pending(void) {}

}  // extern "C"
