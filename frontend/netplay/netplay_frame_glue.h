// frontend/netplay/netplay_frame_glue.h — where the host frame, the start-up
// and the presentation consult the netplay interface: the pause veto, the
// present statistics and the held frame of a waiting session, the split
// view, the software-GPU lock, and the start barrier with its per-frame
// admission wait.
//
// The netplay interface of this program never reports a session, so the
// pause veto never refuses, nothing is recorded, the barrier is never
// entered and the lock has no caller; the split view is switched off at
// each plugin activation. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/netplay_frame/netplay_frame_steps.h"  // NetplayTimingReport
#include "input/sio/sio_pad.h"

extern "C" {
// 1 while a session runs, whatever the reason: the host pause stack's
// refusal probe.
int host_pause_refuse_netplay(const char *reason);
// After every presentation: the gap since the previous one, while a
// session runs and PSX_NETPLAY_TIMING is on (read once).
void netplay_note_present(void);
// Presents the last frame again while a session waits, at most once per
// hold interval (the frame period, 8 to 33 ms).
void netplay_hold_last_present_tick(void);
// The split view for this player's port when on and game.toml asks for a
// vertical split with an aspect; switched off otherwise.
void apply_netplay_local_viewport_aspect(int on);
// Locks rendering to a CPU-authoritative GPU for a session: the software
// rasteriser at 1x, presented by OpenGL at the configured scale when OpenGL
// is active, else by the SDL software path.
void psx_frontend_netplay_force_sw_gpu(void);
// The start barrier (buttons below 0: the barrier samples the local pad
// itself) and the per-frame admission (buttons: the frame's pad word). Ends
// the session in order (netplay_soft_exit) on a dead peer, a boot-digest
// mismatch, a failed shared load, a stall, the window's close or Escape.
void netplay_barrier_admit(int buttons);
}

// The netplay timing of the frames since the last report (PSX_NETPLAY_TIMING,
// NetplayTimingReport in netplay_frame_steps.h): the frames the admit barrier counted, the guest's and the barrier's time per
// frame, the rollback's replay share and the present gaps.
// True with the report when the timing is on and frames were counted since
// the last call; the counters and the gap samples then start again.
bool netplay_timing_take(NetplayTimingReport *out);

// What the admission wait asks of the session and of the host, as a table a
// test can put in place of the netplay interface's (kInterface in
// netplay_frame_glue.cpp; null: the interface's).
struct NetplayAdmitSession {
  uint32_t (*now_ms)();
  int (*is_running)();  // the link is up
  void (*admit_wait_info)(char *stall, size_t size, uint32_t *tick, uint32_t *unused);
  void (*pump)();
  void (*touch_peer_liveness)();
  int (*peer_disconnected)();
  uint32_t (*boot_mismatch_since_ms)();
  int (*consume_load_apply_failed)();
  int (*in_load_barrier)();
  uint32_t (*sim_tick)();
  int (*remote_lead)();
  void (*link_diag)(char *buf, size_t size);
  void (*lobby_pump)();
  int (*input_desync)();
  int (*needs_local_sample)();
  int (*tip_holding)();
  void (*stage_local)(int slot, const PsxNetPad *pad);
  int (*poll_admit)();  // 1: the frame is admitted
  void (*flush_resume)();
  int (*media_kf_busy)();
  int (*fmv_under_rollback)();  // a movie plays under an active rollback that is not re-simulating
  void (*wait_recv)(uint32_t ms);
  void (*soft_exit)(const char *reason);
  int (*return_to_lobby_requested)();
};
void netplay_admit_set_session_for_test(const NetplayAdmitSession *session);
// The local pad the barrier stages for a pad word (below 0: the player's own
// host input; a headless run without a word: the neutral pad).
PsxNetPad netplay_local_pad(int buttons);
