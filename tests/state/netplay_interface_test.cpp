// tests/state/netplay_interface_test.cpp — the netplay interface answers as
// a program without netplay: every session, rollback, scheduling and lobby
// operation gives its neutral value, text outputs say "off" or nothing, the
// records are zero-filled, and nothing ever changes what it answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "state/netplay/psx_lobby_client.h"
#include "state/netplay/psx_netplay.h"
#include "state/netplay/psx_netplay_rb.h"
#include "state/netplay/psx_netplay_sched.h"

namespace {

// Pins down what the netplay, rollback, scheduler and lobby calls answer when there is no netplay
// behind them. answers() pairs value-returning calls with their expected results, and
// act_everywhere() runs the operations that return nothing. The first test walks the table, runs
// those operations and walks it again, so an operation that left state behind would show as a
// changed answer. The remaining tests cover results that come back as text, records, output
// pointers or a copied CPU state, including null and undersized buffers.
struct Answer {
  // Printed when the check fails; it plays no part in the call.
  const char *operation;
  // Holds the call together with its fixed arguments. Widening to int64_t lets signed, unsigned
  // and pointer-or-null results share one table. An unsigned 32-bit 0xFFFFFFFF would arrive as
  // 4294967295 and so would not match an expected -1.
  std::function<int64_t()> call;
  // Compared exactly, so an operation that answers another "false-like" value, such as -1 in place
  // of 0, fails.
  int64_t neutral;
};

// Every operation that answers with a value, with its neutral answer.
std::vector<Answer> answers() {
  PsxNetplayConfig cfg;
  // A properly filled configuration shows that start refuses a plausible session too, not just the
  // null one tried further down. The lambda captures a copy, because this local is gone by the
  // time the table is walked.
  psx_netplay_config_defaults(&cfg);
  // Most entries expect 0 for "no" or "nothing", or -1 for a refused request or an absent slot.
  // The exceptions are psx_netplay_poll_admit and np_sched_real_delay_enabled with 1, the input
  // delay with 2 and the liveness timeout with 1500. Calls that return a pointer are reduced to a
  // comparison with null, so their 0 means null. Requests such as connect, create and join are in
  // the table as well, so the second walk also shows that the first one left no trace.
  return {
      {"psx_netplay_start refuses every session", [cfg] { return int64_t(psx_netplay_start(&cfg)); }, -1},
      {"psx_netplay_active", [] { return int64_t(psx_netplay_active()); }, 0},
      {"psx_netplay_is_running", [] { return int64_t(psx_netplay_is_running()); }, 0},
      {"psx_netplay_peer_seats", [] { return int64_t(psx_netplay_peer_seats()); }, 0},
      {"psx_netplay_ice_failed", [] { return int64_t(psx_netplay_ice_failed()); }, 0},
      {"psx_netplay_is_spectator", [] { return int64_t(psx_netplay_is_spectator()); }, 0},
      {"psx_netplay_host_spectates", [] { return int64_t(psx_netplay_host_spectates()); }, 0},
      {"psx_netplay_input_player", [] { return int64_t(psx_netplay_input_player()); }, 0},
      {"psx_netplay_sim_tick", [] { return int64_t(psx_netplay_sim_tick()); }, 0},
      {"psx_netplay_content_note", [] { return int64_t(psx_netplay_content_note("x")); }, 0},
      {"psx_netplay_seat_count", [] { return int64_t(psx_netplay_seat_count()); }, 0},
      {"psx_netplay_sim_pad", [] { return int64_t(psx_netplay_sim_pad(1, nullptr)); }, 0},
      {"psx_netplay_local_view_shed", [] { return int64_t(psx_netplay_local_view_shed()); }, 0},
      {"psx_netplay_local_view", [] {
         // Starts at 7 so that an output the call leaves unwritten is noticed.
         int v[4] = {7, 7, 7, 7};
         const int r = psx_netplay_local_view(320, 240, &v[0], &v[1], &v[2], &v[3]);
         // Folds five checks into one number: the entry gives 0 when the call returned 0 and
         // cleared the four outputs, and 1 otherwise. With one output still at 7 the result is 1,
         // which differs from the neutral 0.
         return r != 0 || v[0] || v[1] || v[2] || v[3] ? int64_t(1) : int64_t(0);
       }, 0},
      {"psx_netplay_ice_stash_from_lobby", [] { return int64_t(psx_netplay_ice_stash_from_lobby()); }, 0},
      {"psx_netplay_ice_stash_held", [] { return int64_t(psx_netplay_ice_stash_held()); }, 0},
      {"psx_netplay_cd_bisect_active", [] { return int64_t(psx_netplay_cd_bisect_active()); }, 0},
      {"psx_netplay_needs_local_sample", [] { return int64_t(psx_netplay_needs_local_sample()); }, 0},
      {"psx_netplay_input_desync", [] { return int64_t(psx_netplay_input_desync()); }, 0},
      {"psx_netplay_peer_disconnected", [] { return int64_t(psx_netplay_peer_disconnected()); }, 0},
      {"psx_netplay_is_host", [] { return int64_t(psx_netplay_is_host()); }, 0},
      {"psx_netplay_request_save", [] { return int64_t(psx_netplay_request_save(1)); }, 0},
      {"psx_netplay_request_load", [] { return int64_t(psx_netplay_request_load(1)); }, 0},
      {"psx_netplay_in_load_barrier", [] { return int64_t(psx_netplay_in_load_barrier()); }, 0},
      {"psx_netplay_consume_load_apply_failed", [] { return int64_t(psx_netplay_consume_load_apply_failed()); }, 0},
      {"psx_netplay_remote_lead", [] { return int64_t(psx_netplay_remote_lead()); }, 0},
      {"psx_netplay_catchup_budget", [] { return int64_t(psx_netplay_catchup_budget()); }, 0},
      {"psx_netplay_resolved_through", [] { return int64_t(psx_netplay_resolved_through()); }, 0},
      {"psx_netplay_hash_confirm_through", [] { return int64_t(psx_netplay_hash_confirm_through()); }, 0},
      {"psx_netplay_rollback_mode", [] { return int64_t(psx_netplay_rollback_mode()); }, 0},
      {"psx_netplay_is_resimulating", [] { return int64_t(psx_netplay_is_resimulating()); }, 0},
      {"psx_netplay_local_slot", [] { return int64_t(psx_netplay_local_slot()); }, -1},
      {"psx_netplay_local_port", [] { return int64_t(psx_netplay_local_port()); }, -1},
      {"psx_netplay_start", [] { return int64_t(psx_netplay_start(nullptr)); }, -1},
      {"psx_netplay_poll_admit", [] { return int64_t(psx_netplay_poll_admit()); }, 1},
      {"psx_netplay_input_delay", [] { return int64_t(psx_netplay_input_delay()); }, 2},
      {"psx_netplay_running_liveness_timeout_ms", [] { return int64_t(psx_netplay_running_liveness_timeout_ms()); },
       1500},
      {"psx_netplay_rb_recover_null_pc", [] { return int64_t(psx_netplay_rb_recover_null_pc(nullptr, nullptr)); }, 0},
      {"psx_netplay_rb_sticky_bb_pc", [] { return int64_t(psx_netplay_rb_sticky_bb_pc()); }, 0},
      {"psx_netplay_rb_top_level_resume_active", [] { return int64_t(psx_netplay_rb_top_level_resume_active()); }, 0},
      {"psx_netplay_rb_begin_rewind", [] { return int64_t(psx_netplay_rb_begin_rewind(1)); }, 0},
      {"psx_netplay_rb_tip_extend", [] { return int64_t(psx_netplay_rb_tip_extend()); }, 0},
      {"psx_netplay_rb_rewind_suppressed", [] { return int64_t(psx_netplay_rb_rewind_suppressed()); }, 0},
      {"psx_netplay_rb_fmv_defer_rewind", [] { return int64_t(psx_netplay_rb_fmv_defer_rewind()); }, 0},
      {"psx_netplay_rb_fmv_media_active", [] { return int64_t(psx_netplay_rb_fmv_media_active()); }, 0},
      {"psx_netplay_rb_lockstep_no_invent", [] { return int64_t(psx_netplay_rb_lockstep_no_invent()); }, 0},
      {"psx_netplay_rb_fmv_settle_active", [] { return int64_t(psx_netplay_rb_fmv_settle_active()); }, 0},
      {"psx_netplay_rb_fmv_desync_hold", [] { return int64_t(psx_netplay_rb_fmv_desync_hold()); }, 0},
      {"psx_netplay_rb_post_fmv_heal_eligible", [] { return int64_t(psx_netplay_rb_post_fmv_heal_eligible()); }, 0},
      {"psx_netplay_rb_fmv_episode_unsafe", [] { return int64_t(psx_netplay_rb_fmv_episode_unsafe()); }, 0},
      {"psx_netplay_rb_media_kf_probe_match", [] { return int64_t(psx_netplay_rb_media_kf_probe_match(1)); }, 0},
      {"psx_netplay_rb_media_kf_on_ready", [] { return int64_t(psx_netplay_rb_media_kf_on_ready()); }, 0},
      {"psx_netplay_rb_media_kf_busy", [] { return int64_t(psx_netplay_rb_media_kf_busy()); }, 0},
      {"psx_netplay_rb_take_promote_sweep", [] { return int64_t(psx_netplay_rb_take_promote_sweep()); }, 0},
      {"psx_netplay_rb_fmv_unlock_grace_active", [] { return int64_t(psx_netplay_rb_fmv_unlock_grace_active()); }, 0},
      {"psx_netplay_rb_boot_dig0_gate", [] { return int64_t(psx_netplay_rb_boot_dig0_gate()); }, 0},
      {"psx_netplay_rb_boot_dig0_mismatch_since_ms",
       [] { return int64_t(psx_netplay_rb_boot_dig0_mismatch_since_ms()); }, 0},
      {"psx_netplay_rb_active", [] { return int64_t(psx_netplay_rb_active()); }, 0},
      {"psx_netplay_rb_is_resimulating", [] { return int64_t(psx_netplay_rb_is_resimulating()); }, 0},
      {"psx_netplay_rb_tip_holding", [] { return int64_t(psx_netplay_rb_tip_holding()); }, 0},
      {"psx_netplay_rb_episode_target", [] { return int64_t(psx_netplay_rb_episode_target()); }, 0},
      {"psx_netplay_rb_tip_hold_invent_slack", [] { return int64_t(psx_netplay_rb_tip_hold_invent_slack()); }, 0},
      {"psx_netplay_rb_tip_hold_rereplay_pending", [] { return int64_t(psx_netplay_rb_tip_hold_rereplay_pending()); },
       0},
      {"psx_netplay_rb_tip_hold_rereplay_from", [] { return int64_t(psx_netplay_rb_tip_hold_rereplay_from()); }, 0},
      {"psx_netplay_rb_tip_runway", [] { return int64_t(psx_netplay_rb_tip_runway()); }, 0},
      {"psx_netplay_rb_ignore_peer_frame_commit", [] { return int64_t(psx_netplay_rb_ignore_peer_frame_commit(1)); },
       0},
      {"psx_netplay_rb_abort_resim_core_mismatch", [] { return int64_t(psx_netplay_rb_abort_resim_core_mismatch()); },
       0},
      {"psx_netplay_rb_load_pending", [] { return int64_t(psx_netplay_rb_load_pending()); }, 0},
      {"psx_netplay_rb_baseline_fork_cap", [] { return int64_t(psx_netplay_rb_baseline_fork_cap()); }, 0},
      {"psx_netplay_rb_try_admit", [] { return int64_t(psx_netplay_rb_try_admit(1)); }, 0},
      {"psx_netplay_rb_confirmed_frontier", [] { return int64_t(psx_netplay_rb_confirmed_frontier()); }, 0},
      {"psx_netplay_rb_confirmed_remaining", [] { return int64_t(psx_netplay_rb_confirmed_remaining()); }, 0},
      {"psx_netplay_rb_episode_count", [] { return int64_t(psx_netplay_rb_episode_count()); }, 0},
      {"psx_netplay_rb_take_replay_ticks", [] { return int64_t(psx_netplay_rb_take_replay_ticks()); }, 0},
      {"psx_netplay_rb_replay_ticks_total", [] { return int64_t(psx_netplay_rb_replay_ticks_total()); }, 0},
      {"psx_netplay_rb_phase", [] { return int64_t(psx_netplay_rb_phase()); }, 0},
      {"psx_netplay_rb_snap_count", [] { return int64_t(psx_netplay_rb_snap_count()); }, 0},
      {"psx_netplay_rb_rtt_estimate_ms", [] { return int64_t(psx_netplay_rb_rtt_estimate_ms()); }, 0},
      {"np_sched_pre_admit", [] { return int64_t(np_sched_pre_admit(1)); }, 0},
      {"np_sched_real_delay_enabled", [] { return int64_t(np_sched_real_delay_enabled()); }, 1},
      {"psx_lobby_connect", [] { return int64_t(psx_lobby_connect("x")); }, -1},
      {"psx_lobby_create", [] { return int64_t(psx_lobby_create("x")); }, -1},
      {"psx_lobby_join", [] { return int64_t(psx_lobby_join("x")); }, -1},
      {"psx_lobby_leave", [] { return int64_t(psx_lobby_leave()); }, -1},
      {"psx_lobby_ice_take_hub", [] { return int64_t(psx_lobby_ice_take_hub()); }, -1},
      {"psx_lobby_kick", [] { return int64_t(psx_lobby_kick("x")); }, -1},
      {"psx_lobby_spectator_slot", [] { return int64_t(psx_lobby_spectator_slot()); }, -1},
      {"psx_lobby_local_wire_slot", [] { return int64_t(psx_lobby_local_wire_slot()); }, -1},
      {"psx_lobby_move_member", [] { return int64_t(psx_lobby_move_member("x", 1)); }, -1},
      {"psx_lobby_mod_xfer_start", [] { return int64_t(psx_lobby_mod_xfer_start()); }, -1},
      {"psx_lobby_mod_xfer_progress", [] { return int64_t(psx_lobby_mod_xfer_progress()); }, -1},
      {"psx_lobby_set_match_caps", [] { return int64_t(psx_lobby_set_match_caps(nullptr)); }, -1},
      {"psx_lobby_member_latency_ms", [] { return int64_t(psx_lobby_member_latency_ms(1)); }, -1},
      {"psx_lobby_send_server_chat", [] { return int64_t(psx_lobby_send_server_chat("x")); }, -1},
      {"psx_lobby_send_signal", [] { return int64_t(psx_lobby_send_signal("x", "x")); }, -1},
      {"psx_lobby_request_turn_credentials", [] { return int64_t(psx_lobby_request_turn_credentials()); }, -1},
      {"psx_lobby_set_ready", [] { return int64_t(psx_lobby_set_ready(1)); }, -1},
      {"psx_lobby_send_chat", [] { return int64_t(psx_lobby_send_chat("x")); }, -1},
      {"psx_lobby_report_chat", [] { return int64_t(psx_lobby_report_chat(1)); }, -1},
      {"psx_lobby_set_blocks", [] { return int64_t(psx_lobby_set_blocks("x")); }, -1},
      {"psx_lobby_automatch_request_rulesets", [] { return int64_t(psx_lobby_automatch_request_rulesets()); }, -1},
      {"psx_lobby_automatch_queue", [] { return int64_t(psx_lobby_automatch_queue(1)); }, -1},
      {"psx_lobby_automatch_cancel", [] { return int64_t(psx_lobby_automatch_cancel()); }, -1},
      {"psx_lobby_automatch_accept", [] { return int64_t(psx_lobby_automatch_accept()); }, -1},
      {"psx_lobby_seat_move_self", [] { return int64_t(psx_lobby_seat_move_self(1)); }, -1},
      {"psx_lobby_seat_swap_request", [] { return int64_t(psx_lobby_seat_swap_request(1)); }, -1},
      {"psx_lobby_seat_swap_respond", [] { return int64_t(psx_lobby_seat_swap_respond(1)); }, -1},
      {"psx_lobby_request_start", [] { return int64_t(psx_lobby_request_start()); }, -1},
      {"psx_lobby_ready_message", [] { return int64_t(psx_lobby_ready_message()); }, -1},
      {"psx_lobby_start_message", [] { return int64_t(psx_lobby_start_message()); }, -1},
      {"psx_lobby_connected", [] { return int64_t(psx_lobby_connected()); }, 0},
      {"psx_lobby_connecting", [] { return int64_t(psx_lobby_connecting()); }, 0},
      {"psx_lobby_list_count", [] { return int64_t(psx_lobby_list_count()); }, 0},
      {"psx_lobby_online_count", [] { return int64_t(psx_lobby_online_count()); }, 0},
      {"psx_lobby_relay_host_pref", [] { return int64_t(psx_lobby_relay_host_pref()); }, 0},
      {"psx_lobby_host_relay_status", [] { return int64_t(psx_lobby_host_relay_status()); }, 0},
      {"psx_lobby_relay_via_ice_pref", [] { return int64_t(psx_lobby_relay_via_ice_pref()); }, 0},
      {"psx_lobby_ice_available", [] { return int64_t(psx_lobby_ice_available()); }, 0},
      {"psx_lobby_host_ice_status", [] { return int64_t(psx_lobby_host_ice_status()); }, 0},
      {"psx_lobby_ice_take_guest_agent", [] { return int64_t(psx_lobby_ice_take_guest_agent() != nullptr); }, 0},
      {"psx_lobby_allow_spectators_pref", [] { return int64_t(psx_lobby_allow_spectators_pref()); }, 0},
      {"psx_lobby_allow_spectators", [] { return int64_t(psx_lobby_allow_spectators()); }, 0},
      {"psx_lobby_max_spectators", [] { return int64_t(psx_lobby_max_spectators()); }, 0},
      {"psx_lobby_spectator_count", [] { return int64_t(psx_lobby_spectator_count()); }, 0},
      {"psx_lobby_local_is_spectator", [] { return int64_t(psx_lobby_local_is_spectator()); }, 0},
      {"psx_lobby_in_lobby", [] { return int64_t(psx_lobby_in_lobby()); }, 0},
      {"psx_lobby_is_host", [] { return int64_t(psx_lobby_is_host()); }, 0},
      {"psx_lobby_need_mods_count", [] { return int64_t(psx_lobby_need_mods_count()); }, 0},
      {"psx_lobby_need_mods_can_transfer", [] { return int64_t(psx_lobby_need_mods_can_transfer()); }, 0},
      {"psx_lobby_decode_match_caps", [] { return int64_t(psx_lobby_decode_match_caps("x", nullptr)); }, 0},
      {"psx_lobby_member_count", [] { return int64_t(psx_lobby_member_count()); }, 0},
      {"psx_lobby_server_chat_count", [] { return int64_t(psx_lobby_server_chat_count()); }, 0},
      {"psx_lobby_member_is_host", [] { return int64_t(psx_lobby_member_is_host(1)); }, 0},
      {"psx_lobby_local_ready", [] { return int64_t(psx_lobby_local_ready()); }, 0},
      {"psx_lobby_all_ready", [] { return int64_t(psx_lobby_all_ready()); }, 0},
      {"psx_lobby_automatch_available", [] { return int64_t(psx_lobby_automatch_available()); }, 0},
      {"psx_lobby_automatch_ruleset_count", [] { return int64_t(psx_lobby_automatch_ruleset_count()); }, 0},
      {"psx_lobby_automatch_state", [] { return int64_t(psx_lobby_automatch_state()); }, 0},
      {"psx_lobby_automatch_queued_secs", [] { return int64_t(psx_lobby_automatch_queued_secs()); }, 0},
      {"psx_lobby_automatch_pool", [] { return int64_t(psx_lobby_automatch_pool()); }, 0},
      {"psx_lobby_seat_swap_incoming", [] { return int64_t(psx_lobby_seat_swap_incoming()); }, 0},
      {"psx_lobby_seat_swap_outgoing", [] { return int64_t(psx_lobby_seat_swap_outgoing()); }, 0},
      {"psx_lobby_chat_count", [] { return int64_t(psx_lobby_chat_count()); }, 0},
      {"psx_lobby_handoff_active", [] { return int64_t(psx_lobby_handoff_active()); }, 0},
      {"psx_lobby_launch_pending", [] { return int64_t(psx_lobby_launch_pending()); }, 0},
      {"psx_lobby_list_get", [] { return int64_t(psx_lobby_list_get(1) != nullptr); }, 0},
      {"psx_lobby_online_get", [] { return int64_t(psx_lobby_online_get(1) != nullptr); }, 0},
      {"psx_lobby_need_mods_get", [] { return int64_t(psx_lobby_need_mods_get(1) != nullptr); }, 0},
      {"psx_lobby_member_get", [] { return int64_t(psx_lobby_member_get(1) != nullptr); }, 0},
      {"psx_lobby_server_chat_get", [] { return int64_t(psx_lobby_server_chat_get(1) != nullptr); }, 0},
      {"psx_lobby_automatch_ruleset_get", [] { return int64_t(psx_lobby_automatch_ruleset_get(1) != nullptr); }, 0},
      {"psx_lobby_automatch_found_get", [] { return int64_t(psx_lobby_automatch_found_get(1) != nullptr); }, 0},
      {"psx_lobby_automatch_room", [] { return int64_t(psx_lobby_automatch_room() != nullptr); }, 0},
      {"psx_lobby_chat_get", [] { return int64_t(psx_lobby_chat_get(1) != nullptr); }, 0},
  };
}

// Everything that does nothing, called with plausible arguments.
void act_everywhere() {
  CPUState cpu{};
  PsxNetPad pad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1, 1};
  (void)pad;
  (void)cpu;
  // From here on no call gives a result to check. Returning normally is the first half of the
  // test; the second half is the table walk that follows. A new operation without a result belongs
  // in this list, one with a result in answers().
  psx_netplay_diag_tick();
  psx_netplay_present_local_view();
  psx_netplay_local_view_clear();
  psx_netplay_ice_stash_discard();
  // No session can be running here, since start refuses each one, so shutdown and cold reset must
  // cope with having nothing to tear down.
  psx_netplay_shutdown();
  psx_netplay_cold_reset();
  // Null must be accepted here, as in the other calls below that are handed a null pointer.
  psx_netplay_stage_local(1, nullptr);
  psx_netplay_pad_trace_dev(1, nullptr);
  psx_netplay_on_rb_snap_loaded();
  psx_netplay_hc_fork_recovery_restart();
  psx_netplay_hc_fork_recovery_clear();
  // Arming is expected to have no effect: the table still wants psx_netplay_cd_bisect_active to be
  // 0 afterwards.
  psx_netplay_cd_bisect_arm(1);
  psx_netplay_touch_peer_liveness();
  psx_netplay_bind_guest_saves();
  psx_netplay_pump();
  psx_netplay_finish_frame();
  // The catch-up budget is 0 at this point and must still read 0 later, so consuming a frame may
  // not push it below zero.
  psx_netplay_catchup_consume_frame();
  psx_netplay_wait_recv(1);
  psx_netplay_bind_cpu(nullptr);
  psx_netplay_poll_snap(nullptr, 1);
  psx_netplay_rb_bind(nullptr);
  // Start is followed at once by shutdown and cold reset, so the second walk sees the state after
  // the whole cycle.
  psx_netplay_rb_start();
  psx_netplay_rb_shutdown();
  psx_netplay_rb_cold_reset();
  psx_netplay_rb_poll(nullptr, 1);
  psx_netplay_rb_flush_resume();
  // The snapshot count must stay at 0 in spite of this request.
  psx_netplay_rb_request_snap(1);
  psx_netplay_rb_clear_fmv_desync_hold();
  // Neither the heal eligibility nor the keyframe busy state may turn on because of this; both are
  // read again as 0.
  psx_netplay_rb_request_post_fmv_heal_kf();
  psx_netplay_rb_poll_replay_stall();
  psx_netplay_rb_pump();
  // Both sides note the same value, and the boot gate and the mismatch time must still be 0
  // afterwards.
  psx_netplay_rb_boot_dig0_note_local(1);
  psx_netplay_rb_boot_dig0_note_peer(1);
  psx_netplay_rb_tip_hold_block_quiet();
  psx_netplay_rb_finish_frame();
  psx_netplay_rb_ownership_step();
  np_sched_bind();
  np_sched_reset_session();
  // The input delay is still expected to read 2 after the scheduler has been told to take its
  // delay from a session that does not exist.
  np_sched_sync_delay_from_session();
  np_sched_note_remote_hit(1);
  np_sched_post_admit(1);
  // The stall is set and then cleared. Its tag is not in the table; TextsAndRecords reads it and
  // expects an empty string.
  np_sched_set_admit_stall("x");
  np_sched_clear_admit_stall();
  np_sched_note_mispredict(1);
  // Neither boundary call may advance the episode count, which the table reads again as 0.
  np_sched_note_episode_boundary(1);
  psx_netplay_timesync_on_episode_boundary(1);
  // Arming a catch-up must leave psx_netplay_catchup_budget at 0.
  np_sched_arm_absurd_invent_catchup();
  // The connect attempt in the first walk was refused, so this disconnects without a connection.
  psx_lobby_disconnect();
  // The name is not kept. TextsAndRecords, which gtest runs after this test by default, expects
  // the display name to be empty, so storing "x" here would break that test and not this one.
  psx_lobby_set_display_name("x");
  psx_lobby_pump();
  // The list stays empty: the table still wants a count of 0 and a null entry.
  psx_lobby_request_list();
  psx_lobby_set_game_identity("x", "x");
  // As with the display name, TextsAndRecords later expects this text to be empty.
  psx_lobby_set_disc_fp("x");
  psx_lobby_set_max_slots(1);
  // Setting a preference to 1 does not make its getter answer 1. The table reads it again as 0,
  // and the same goes for the relay-via-ICE and spectator preferences below.
  psx_lobby_set_relay_host_pref(1);
  psx_lobby_host_relay_release_port();
  psx_lobby_set_relay_via_ice_pref(1);
  psx_lobby_ice_discard();
  // psx_lobby_ice_take_guest_agent gives null in this program, so null is the value a caller would
  // hand back here.
  psx_lobby_ice_destroy_agent(nullptr);
  psx_lobby_set_allow_spectators(1);
  // The offer that psx_lobby_mod_offer returns must remain zero-filled, which TextsAndRecords
  // checks. The match capabilities, BIOS and memory card offers set below follow the same rule.
  psx_lobby_set_mod_offer(nullptr);
  psx_lobby_mod_xfer_cancel();
  psx_lobby_set_local_match_caps(nullptr);
  psx_lobby_resume_waiting_room_rtt();
  psx_lobby_clear_signals();
  psx_lobby_set_ice_signal_accept(1);
  psx_lobby_set_bios_offer(nullptr);
  psx_lobby_set_memcard_offer(nullptr);
  psx_lobby_automatch_refuse_local();
  // Clearing is done with no swap request in either direction, and both swap queries must go on
  // answering 0.
  psx_lobby_seat_swap_clear();
  psx_lobby_chat_clear();
  psx_lobby_set_last_error("x");
  // There is no pending launch to clear; the query answers 0 before and after.
  psx_lobby_clear_launch_pending();
}

TEST(NetplayInterface, EveryOperationGivesItsNeutralAnswerBeforeAndAfterEveryAction) {
  // Built once, so both walks make identical calls with identical arguments, and a difference can
  // come only from state kept between them.
  const std::vector<Answer> table = answers();
  for (const Answer &a : table) EXPECT_EQ(a.call(), a.neutral) << a.operation;
  act_everywhere();
  // The suffix tells a failure caused by leftover state from one that was wrong from the start.
  for (const Answer &a : table) EXPECT_EQ(a.call(), a.neutral) << a.operation << " after the actions";
}

TEST(NetplayInterface, TextsAndRecords) {
  // These must be empty strings, not null: EXPECT_STREQ treats null and "" as different. Callers
  // can therefore print them without a check.
  for (const char *t : {psx_lobby_display_name(), psx_lobby_player_id(), psx_lobby_disc_fp(),
                        psx_lobby_ice_launch_error(), psx_lobby_host_player_id(), psx_lobby_automatch_error()})
    EXPECT_STREQ(t, "");
  // Spelled out here, so this line has to change together with the version the interface reports.
  EXPECT_STREQ(psx_lobby_game_version(), "0.2.4");
  EXPECT_STREQ(psx_netplay_transport_name(), "none");
  EXPECT_STREQ(np_sched_admit_stall_tag(), "");

  // Looks at raw bytes, so it needs no knowledge of the record's members, and a member added later
  // is covered without a change here.
  auto zero = [](const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i)
      if (b[i]) return false;
    return p != nullptr;
  };
  // sizeof does not evaluate its operand, so the record function is called once per line, for the
  // pointer; the second mention merely supplies the type.
  EXPECT_TRUE(zero(psx_lobby_join_info(), sizeof *psx_lobby_join_info())) << "psx_lobby_join_info";
  EXPECT_TRUE(zero(psx_lobby_match_caps(), sizeof *psx_lobby_match_caps())) << "psx_lobby_match_caps";
  EXPECT_TRUE(zero(psx_lobby_mod_offer(), sizeof *psx_lobby_mod_offer())) << "psx_lobby_mod_offer";
  EXPECT_TRUE(zero(psx_lobby_turn_credentials(), sizeof *psx_lobby_turn_credentials())) << "psx_lobby_turn_credentials";
  EXPECT_TRUE(zero(psx_lobby_bios_offer(), sizeof *psx_lobby_bios_offer())) << "psx_lobby_bios_offer";
  EXPECT_TRUE(zero(psx_lobby_memcard_offer(), sizeof *psx_lobby_memcard_offer())) << "psx_lobby_memcard_offer";

  char buf[16];
  // Nonzero at first, so that outputs left alone would be noticed. The sum then checks both with
  // one comparison: it is 0 when both were cleared.
  uint32_t a = 7, b = 7;
  // Filled without a terminator, so the text reads correctly only if the call writes its own.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(psx_netplay_diag_snapshot(buf, sizeof buf, &a, &b), 0);
  EXPECT_STREQ(buf, "off");
  EXPECT_EQ(a + b, 0u);
  a = b = 7;
  // Three bytes hold two characters and the terminator, so "off" is cut to "of". The text is
  // shortened and still terminated, and the two numbers are cleared as usual.
  psx_netplay_admit_wait_info(buf, 3, &a, &b);
  EXPECT_STREQ(buf, "of") << "cut to size - 1";
  EXPECT_EQ(a + b, 0u);
  psx_netplay_link_diag(buf, sizeof buf);
  EXPECT_STREQ(buf, "off");
  // A null buffer is accepted with size 0 and, in the next call, with size 8, so the pointer has
  // to be tested and not just the size. The number outputs are optional too.
  psx_netplay_diag_snapshot(nullptr, 0, nullptr, nullptr);
  psx_netplay_admit_wait_info(nullptr, 8, nullptr, nullptr);
  // Pad buttons are active low: 0xFFFF means nothing pressed and 0 means everything pressed.
  // Starting from 0 shows that the call really writes the idle value, even though it returns 0.
  uint16_t buttons = 0;
  EXPECT_EQ(psx_netplay_live_pad_buttons(&buttons), 0);
  EXPECT_EQ(buttons, 0xFFFF);
  EXPECT_EQ(psx_netplay_live_pad_buttons(nullptr), 0);

  // Null at first, so the text compared below must have been set by the call. The reason is
  // optional, as the later call with a null pointer shows.
  const char *why = nullptr;
  EXPECT_EQ(np_sched_on_remote_miss(1, 2, 3, 4, 5, &why), 1);
  EXPECT_STREQ(why, "stub");
  EXPECT_EQ(np_sched_on_remote_miss(1, 2, 3, 4, 5, nullptr), 1);
  // The simulation number comes back unchanged, with no delay added to it.
  EXPECT_EQ(np_sched_wire_for_sim(1234), 1234u);

  // The buffer holds old text on purpose. A call that reports 0 must still empty it, or a caller
  // that prints it would show text from earlier.
  std::strcpy(buf, "full");
  EXPECT_EQ(psx_lobby_mod_xfer_failed(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "full");
  // The key does not occur in the object. The result is 0 and the output is emptied, the same rule
  // as above.
  EXPECT_EQ(psx_lobby_json_str("{}", "k", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // The refusal sentence has 30 characters and needs 31 bytes, so the 16-byte buffer used so far
  // would cut it short.
  char longer[40];
  EXPECT_EQ(psx_lobby_replay_room("r", longer, sizeof longer), -1);
  EXPECT_STREQ(longer, "this build has no lobby client");
  EXPECT_EQ(psx_lobby_ingest_record("r", longer, sizeof longer), -1);
  EXPECT_STREQ(longer, "this build has no lobby client");
  EXPECT_EQ(psx_lobby_poll_signal(buf, sizeof buf), 0);
  PsxLobbyMatchCaps caps{};
  EXPECT_EQ(psx_lobby_encode_match_caps(&caps, buf, sizeof buf), 0);

  // Spectator slots are numbered from 64, well apart from the player seats checked next.
  EXPECT_EQ(psx_lobby_spectator_slot_base(), 64);
  // Valid seats run from 0 to 7. The refused values lie just outside at both ends, and 64 shows
  // that a spectator slot does not count as a seat.
  for (int seat : {0, 3, 7}) EXPECT_EQ(psx_lobby_seat_valid(seat), 1) << seat;
  for (int seat : {-1, 8, 64}) EXPECT_EQ(psx_lobby_seat_valid(seat), 0) << seat;
}

TEST(NetplayInterface, SettlingALobbySessionBiosAlwaysGivesOpenBios) {
  // Nine bytes is the exact need of "openbios": eight characters and the terminator. The second
  // buffer starts with text to show that it gets emptied.
  char bios[9], second[8] = "keep";
  // Nonzero, so the 0 expected after the call has to be written by it.
  uint32_t out = 5;
  EXPECT_EQ(psx_lobby_settle_session_bios(bios, sizeof bios, &out, second, sizeof second), 0);
  EXPECT_STREQ(bios, "openbios");
  EXPECT_EQ(out, 0u);
  EXPECT_STREQ(second, "");
  // One byte too few. The call refuses with -1 where the diagnostic texts above are cut to fit; a
  // shortened BIOS name would no longer match the real one.
  char small[8];
  EXPECT_EQ(psx_lobby_settle_session_bios(small, sizeof small, &out, nullptr, 0), -1);
  // The name buffer is required, so null is refused even with a sufficient size.
  EXPECT_EQ(psx_lobby_settle_session_bios(nullptr, 9, &out, nullptr, 0), -1);
  // The number and the second text are optional: passing null for both still succeeds.
  EXPECT_EQ(psx_lobby_settle_session_bios(bios, sizeof bios, nullptr, nullptr, 0), 0);
}

TEST(NetplayInterface, PresentDigestCopiesTheCpuWithPcCleared) {
  CPUState src{}, dst{};
  src.gpr[4] = 0x1234;
  // Nonzero, so a plain copy of the whole state would leave 0x80010000 in the destination and fail
  // the check on pc. The register set above proves that the rest is copied.
  src.pc = 0x80010000;
  psx_netplay_rb_cpu_for_present_digest(&dst, &src);
  EXPECT_EQ(dst.gpr[4], 0x1234u);
  EXPECT_EQ(dst.pc, 0u);
  // Null on either side must be tolerated; nothing is compared afterwards.
  psx_netplay_rb_cpu_for_present_digest(nullptr, &src);
  psx_netplay_rb_cpu_for_present_digest(&dst, nullptr);
}

TEST(NetplayInterface, TheLobbyUrlComesFromTheEnvironmentWhenSet) {
  // Removes a value inherited from the shell, then drops the cached one, so that the built-in URL
  // is what gets read. The order matters: a reset before the change could let the old value be
  // cached again.
  unsetenv("PSX_NET_LOBBY_URL");
  psx_switch_cache_reset();
  EXPECT_STREQ(psx_lobby_default_url(), PSX_LOBBY_DEFAULT_URL);
  EXPECT_NE(std::string(PSX_LOBBY_DEFAULT_URL).find(":8765"), std::string::npos);
  // The address comes back exactly as given, trailing slash included.
  setenv("PSX_NET_LOBBY_URL", "ws://lobby.test:9000/", 1);
  psx_switch_cache_reset();
  EXPECT_STREQ(psx_lobby_default_url(), "ws://lobby.test:9000/");
  // Leaves the variable unset and the cache empty, so later tests in this process see the built-in
  // URL again.
  unsetenv("PSX_NET_LOBBY_URL");
  psx_switch_cache_reset();
}

}  // namespace
