/* state/netplay/psx_netplay_sched.h — the netplay scheduler's operations (input
 * admission pacing). Without a session there is nothing to pace: actions do
 * nothing and the queries answer as an idle scheduler. */
#ifndef QV_STATE_PSX_NETPLAY_SCHED_H
#define QV_STATE_PSX_NETPLAY_SCHED_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void np_sched_bind(void);
void np_sched_reset_session(void);
void np_sched_sync_delay_from_session(void);
void np_sched_note_remote_hit(uint32_t tick);
void np_sched_post_admit(uint32_t tick);
void np_sched_set_admit_stall(const char *tag);
void np_sched_clear_admit_stall(void);
void np_sched_note_mispredict(uint32_t tick);
void np_sched_note_episode_boundary(uint32_t tick);
void psx_netplay_timesync_on_episode_boundary(uint32_t tick);
void np_sched_arm_absurd_invent_catchup(void);

int np_sched_pre_admit(uint32_t tick);         /* 0 */
uint32_t np_sched_wire_for_sim(uint32_t tick); /* tick */
int np_sched_real_delay_enabled(void);         /* 1 */
/* 1, with "stub" in *reason when reason is given. */
int np_sched_on_remote_miss(uint32_t tick, uint32_t wire, uint32_t lead, uint32_t delay, uint32_t budget,
                            const char **reason);
const char *np_sched_admit_stall_tag(void); /* "" */

#ifdef __cplusplus
}
#endif
#endif
