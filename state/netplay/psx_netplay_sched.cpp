// state/netplay/psx_netplay_sched.cpp — see psx_netplay_sched.h.
#include "state/netplay/psx_netplay_sched.h"

extern "C" {

// The actions keep no state, so they may be called in any order or number without changing a later
// answer.
void np_sched_bind(void) {}
void np_sched_reset_session(void) {}
void np_sched_sync_delay_from_session(void) {}
void np_sched_note_remote_hit(uint32_t) {}
void np_sched_post_admit(uint32_t) {}
void np_sched_set_admit_stall(const char *) {}
void np_sched_clear_admit_stall(void) {}
void np_sched_note_mispredict(uint32_t) {}
void np_sched_note_episode_boundary(uint32_t) {}
void psx_netplay_timesync_on_episode_boundary(uint32_t) {}
void np_sched_arm_absurd_invent_catchup(void) {}

int np_sched_pre_admit(uint32_t) { return 0; }
// Simulation and wire ticks coincide: tick 120 maps to 120, with no delay added.
uint32_t np_sched_wire_for_sim(uint32_t tick) { return tick; }
int np_sched_real_delay_enabled(void) { return 1; }

int np_sched_on_remote_miss(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const char **reason) {
  // The literal has static lifetime, so the caller may keep the pointer.
  if (reason) *reason = "stub";
  return 1;
}

// Unaffected by np_sched_set_admit_stall, which discards its tag; the result is never null.
const char *np_sched_admit_stall_tag(void) { return ""; }

}  // extern "C"
