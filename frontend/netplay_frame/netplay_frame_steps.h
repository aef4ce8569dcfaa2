// frontend/netplay_frame/netplay_frame_steps.h — the host frame's steps that only a
// running netplay session takes: the end of a netplay frame (the admit
// barrier, the held tip, catch-up frames, netplay pacing), the thinning of a
// 24-bit movie's presents, and the catch-up hold of the presentation while
// the session re-simulates frames already shown.
//
// The netplay interface of this program never reports a session, so none of
// them acts in the running program; each answers through a table of the
// session's questions (the interface's, kInterface in netplay_frame_steps.cpp)
// that a test replaces. Main thread only.
//
// netplay_frame/ holds these steps and the netplay frame rules without a
// window (netplay_frame_rules.h); it sits below the video subfolder, which
// includes it, and reaches the netplay glue above it (frontend/netplay/)
// only through the table NetplayGlueCalls below.
#pragma once

#include <cstdint>

// The netplay timing of the frames since the last report (PSX_NETPLAY_TIMING).
struct NetplayTimingReport {
  uint64_t frames = 0;
  double guest_ms_per_frame = 0, admit_ms_per_frame = 0, replay_percent = 0;
  uint32_t gap_p95_ms = 0, gap_max_ms = 0;
};

// What the host frame, the presentation, the frame report and the in-game
// menu's services ask of the netplay glue (frontend/netplay/), which lies
// above the video subfolder. frontend/netplay/netplay_frame_glue.cpp fills it
// while the program starts (a static registration), with the glue's
// netplay_barrier_admit, netplay_hold_last_present_tick, netplay_note_present,
// netplay_timing_take and netplay_soft_exit. Until it does, and in a program
// without the glue, the barrier admits at once, nothing is held or noted,
// there is no timing report and a soft exit does nothing.
struct NetplayGlueCalls {
  void (*barrier_admit)(int buttons);
  void (*hold_last_present)(void);
  void (*note_present)(void);  // after every presentation
  bool (*timing_take)(NetplayTimingReport *out);
  void (*soft_exit)(const char *reason);
};
// Registers the glue's table (kept by pointer; null: the answers above).
void netplay_glue_register(const NetplayGlueCalls *calls);
// The registered table, or the one of those answers; never null.
const NetplayGlueCalls &netplay_glue();

struct NetplayFrameSession {
  int (*active)();
  int (*return_to_lobby_requested)();
  void (*barrier_admit)(int buttons);
  void (*flush_resume)();
  int (*is_resimulating)();
  int (*tip_holding)();
  int (*catchup_budget)();
  void (*catchup_consume_frame)();
  int (*display_is_depth24)();
  int (*movie_recent)(int vblanks);  // the MDEC decoded within that many vblanks
  uint32_t (*sim_tick)();
  int (*fmv_media_active)();
  uint32_t (*confirmed_remaining)();
  uint32_t (*episode_target)();
  uint32_t (*now_ms)();
  void (*hold_last_present)();
  const char *(*env)(const char *name);
};
// Null: the netplay interface's answers.
void netplay_frame_set_session_for_test(const NetplayFrameSession *session);

// After a netplay frame's body: the admit barrier with admit_arg, then,
// unless the frame was not to be presented, a return to the lobby is asked,
// the session re-simulates or holds its tip, either a catch-up frame is
// consumed (not during a 24-bit display) or pace() runs.
void netplay_frame_end(int admit_arg, int no_present, void (*pace)());

// While a session shows a 24-bit movie: true for the frames that are not
// presented, one frame in PSX_NET_FMV_PRESENT_DIV (1..8, default 2) being
// shown. The count starts again whenever no such movie plays.
bool netplay_movie_thin_frame();

// While the session re-simulates frames already presented: true when the
// last frame was presented again and this frame ends (a movie under the
// rollback, fewer than 25 confirmed frames left, or a live frame shown
// under 150 ms ago). Otherwise the live frame is presented and the
// watermark of presented frames rises.
bool netplay_catchup_hold();

// Forgets the presented watermark, the live-present time and the movie
// thinning count (a new session, a new boot).
void netplay_frame_steps_reset();
