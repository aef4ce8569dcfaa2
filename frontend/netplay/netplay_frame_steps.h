// frontend/netplay/netplay_frame_steps.h — the host frame's steps that only a
// running netplay session takes: the end of a netplay frame (the admit
// barrier, the held tip, catch-up frames, netplay pacing), the thinning of a
// 24-bit movie's presents, and the catch-up hold of the presentation while
// the session re-simulates frames already shown.
//
// The netplay interface of this program never reports a session, so none of
// them acts in the running program; each answers through a table of the
// session's questions (the interface's, kInterface in netplay_frame_steps.cpp)
// that a test replaces. Main thread only.
#pragma once

#include <cstdint>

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
