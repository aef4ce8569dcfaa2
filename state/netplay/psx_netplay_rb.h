/* state/netplay/psx_netplay_rb.h — the rollback operations of the netplay interface.
 * Without a session nothing is ever rolled back: every query answers 0 and
 * every action does nothing. */
#ifndef QV_STATE_PSX_NETPLAY_RB_H
#define QV_STATE_PSX_NETPLAY_RB_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero with *out_pc set when rollback offers a pc to resume at after the
 * guest's dispatch ended; always 0 (out_pc untouched). */
int psx_netplay_rb_recover_null_pc(CPUState *cpu, uint32_t *out_pc);
uint32_t psx_netplay_rb_sticky_bb_pc(void);

/* ---- Queries: 0 ---- */
int psx_netplay_rb_top_level_resume_active(void);
int psx_netplay_rb_begin_rewind(uint32_t tick);
int psx_netplay_rb_tip_extend(void);
int psx_netplay_rb_rewind_suppressed(void);
int psx_netplay_rb_fmv_defer_rewind(void);
int psx_netplay_rb_fmv_media_active(void);
int psx_netplay_rb_lockstep_no_invent(void);
int psx_netplay_rb_fmv_settle_active(void);
int psx_netplay_rb_fmv_desync_hold(void);
int psx_netplay_rb_post_fmv_heal_eligible(void);
int psx_netplay_rb_fmv_episode_unsafe(void);
int psx_netplay_rb_media_kf_probe_match(uint32_t tick);
int psx_netplay_rb_media_kf_on_ready(void);
int psx_netplay_rb_media_kf_busy(void);
int psx_netplay_rb_take_promote_sweep(void);
int psx_netplay_rb_fmv_unlock_grace_active(void);
int psx_netplay_rb_boot_dig0_gate(void);
uint32_t psx_netplay_rb_boot_dig0_mismatch_since_ms(void);
int psx_netplay_rb_active(void);
int psx_netplay_rb_is_resimulating(void);
int psx_netplay_rb_tip_holding(void);
uint32_t psx_netplay_rb_episode_target(void);
int psx_netplay_rb_tip_hold_invent_slack(void);
int psx_netplay_rb_tip_hold_rereplay_pending(void);
uint32_t psx_netplay_rb_tip_hold_rereplay_from(void);
int psx_netplay_rb_tip_runway(void);
int psx_netplay_rb_ignore_peer_frame_commit(uint32_t tick);
int psx_netplay_rb_abort_resim_core_mismatch(void);
int psx_netplay_rb_load_pending(void);
int psx_netplay_rb_baseline_fork_cap(void);
int psx_netplay_rb_try_admit(uint32_t tick);
uint32_t psx_netplay_rb_confirmed_frontier(void);
uint32_t psx_netplay_rb_confirmed_remaining(void);
uint32_t psx_netplay_rb_episode_count(void);
uint32_t psx_netplay_rb_take_replay_ticks(void);
uint64_t psx_netplay_rb_replay_ticks_total(void);
int psx_netplay_rb_phase(void);
uint32_t psx_netplay_rb_snap_count(void);
uint32_t psx_netplay_rb_rtt_estimate_ms(void);

/* ---- Actions: nothing ---- */
void psx_netplay_rb_bind(CPUState *cpu);
void psx_netplay_rb_start(void);
void psx_netplay_rb_shutdown(void);
void psx_netplay_rb_cold_reset(void);
void psx_netplay_rb_poll(CPUState *cpu, uint32_t pc);
void psx_netplay_rb_flush_resume(void);
void psx_netplay_rb_request_snap(uint32_t tick);
void psx_netplay_rb_clear_fmv_desync_hold(void);
void psx_netplay_rb_request_post_fmv_heal_kf(void);
void psx_netplay_rb_poll_replay_stall(void);
void psx_netplay_rb_pump(void);
void psx_netplay_rb_boot_dig0_note_local(uint32_t digest);
void psx_netplay_rb_boot_dig0_note_peer(uint32_t digest);
void psx_netplay_rb_tip_hold_block_quiet(void);
void psx_netplay_rb_finish_frame(void);
void psx_netplay_rb_ownership_step(void);

/* Copies the whole record from source to destination and sets the copy's
 * pc to 0; nothing unless both are given. */
void psx_netplay_rb_cpu_for_present_digest(CPUState *destination, const CPUState *source);

#ifdef __cplusplus
}
#endif
#endif
