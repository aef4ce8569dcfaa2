// state/netplay/psx_netplay_session.cpp — the session operations, which answer as a program
// without netplay does: no session, nothing pending, every start refused.
#include "state/netplay/psx_netplay.h"

#include <cstdio>
#include <initializer_list>

namespace {

constexpr uint32_t kLivenessTimeoutMs = 1500;
// Equals the default delay of the configuration but is separate from it: PSX_NET_DELAY does not
// change what psx_netplay_input_delay reports.
constexpr int kInputDelay = 2;

// Shared by the three diagnostic text calls. A null buffer or zero size writes nothing, and a
// short buffer gets a cut but terminated text: size 3 yields "of".
void write_off(char *buf, size_t size) {
  if (buf && size) std::snprintf(buf, size, "%s", "off");
}

}  // namespace

extern "C" {

// These answers are constants that read no state, so they hold before, during and after any start
// or shutdown call. Pointer arguments in this group are ignored, so a caller's pad record keeps
// its old contents.
int psx_netplay_is_running(void) { return 0; }
int psx_netplay_peer_seats(void) { return 0; }
int psx_netplay_ice_failed(void) { return 0; }
int psx_netplay_is_spectator(void) { return 0; }
int psx_netplay_host_spectates(void) { return 0; }
int psx_netplay_input_player(void) { return 0; }
uint32_t psx_netplay_sim_tick(void) { return 0; }
int psx_netplay_content_note(const char *) { return 0; }
int psx_netplay_seat_count(void) { return 0; }
int psx_netplay_sim_pad(int, PsxNetPad *) { return 0; }
int psx_netplay_local_view_shed(void) { return 0; }
int psx_netplay_ice_stash_from_lobby(void) { return 0; }
int psx_netplay_ice_stash_held(void) { return 0; }
int psx_netplay_cd_bisect_active(void) { return 0; }
int psx_netplay_needs_local_sample(void) { return 0; }
int psx_netplay_input_desync(void) { return 0; }
int psx_netplay_peer_disconnected(void) { return 0; }
int psx_netplay_is_host(void) { return 0; }
int psx_netplay_request_save(int) { return 0; }
int psx_netplay_request_load(int) { return 0; }
int psx_netplay_in_load_barrier(void) { return 0; }
int psx_netplay_consume_load_apply_failed(void) { return 0; }
int psx_netplay_remote_lead(void) { return 0; }
int psx_netplay_catchup_budget(void) { return 0; }
uint32_t psx_netplay_resolved_through(void) { return 0; }
uint32_t psx_netplay_hash_confirm_through(void) { return 0; }
int psx_netplay_rollback_mode(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }

// Slot and port answer -1 rather than 0, because 0 could be taken for a real index.
int psx_netplay_local_slot(void) { return -1; }
int psx_netplay_local_port(void) { return -1; }
int psx_netplay_local_view(int, int, int *x, int *y, int *w, int *h) {
  // Clears the rectangle even though the call reports no view, so a caller that ignores the result
  // still reads an empty area. Each output may be null.
  for (int *p : {x, y, w, h})
    if (p) *p = 0;
  return 0;
}
// Refuses without looking at the configuration, so even an enabled or null one gives -1 and leaves
// nothing to shut down.
int psx_netplay_start(const PsxNetplayConfig *) { return -1; }

// Unlike the other polls this answers 1: admission is granted at once, so a caller that waits for
// it is not held up.
int psx_netplay_poll_admit(void) { return 1; }
int psx_netplay_input_delay(void) { return kInputDelay; }
uint32_t psx_netplay_running_liveness_timeout_ms(void) { return kLivenessTimeoutMs; }
const char *psx_netplay_transport_name(void) { return "none"; }

// Fills every output that is given and still returns 0, so the text and both numbers are defined
// whatever the caller does with the result.
int psx_netplay_diag_snapshot(char *buf, size_t size, uint32_t *a, uint32_t *b) {
  write_off(buf, size);
  if (a) *a = 0;
  if (b) *b = 0;
  return 0;
}

void psx_netplay_link_diag(char *buf, size_t size) { write_off(buf, size); }

// Gives the same outputs as the snapshot above, but has no result to test.
void psx_netplay_admit_wait_info(char *buf, size_t size, uint32_t *a, uint32_t *b) {
  write_off(buf, size);
  if (a) *a = 0;
  if (b) *b = 0;
}

int psx_netplay_live_pad_buttons(uint16_t *out) {
  // Pad button bits are active low, so all sixteen set means nothing is pressed; 0 would read as
  // every button held.
  if (out) *out = 0xFFFF;
  return 0;
}

void psx_netplay_diag_tick(void) {}
void psx_netplay_present_local_view(void) {}
void psx_netplay_local_view_clear(void) {}
void psx_netplay_ice_stash_discard(void) {}
void psx_netplay_shutdown(void) {}
void psx_netplay_cold_reset(void) {}
void psx_netplay_stage_local(int, const PsxNetPad *) {}
void psx_netplay_pad_trace_dev(int, const PsxNetPad *) {}
void psx_netplay_on_rb_snap_loaded(void) {}
void psx_netplay_hc_fork_recovery_restart(void) {}
void psx_netplay_hc_fork_recovery_clear(void) {}
void psx_netplay_cd_bisect_arm(uint32_t) {}
void psx_netplay_touch_peer_liveness(void) {}
void psx_netplay_bind_guest_saves(void) {}
void psx_netplay_pump(void) {}
void psx_netplay_finish_frame(void) {}
void psx_netplay_catchup_consume_frame(void) {}
void psx_netplay_wait_recv(uint32_t) {}
// The CPU pointer is not kept, so the caller's record may go away at any time.
void psx_netplay_bind_cpu(CPUState *) {}

}  // extern "C"
