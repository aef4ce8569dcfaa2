// frontend/netplay_frame/netplay_frame_steps.cpp — see netplay_frame_steps.h.
#include "frontend/netplay_frame/netplay_frame_steps.h"

#include <cstdio>

#include "devices/mdec/mdec.h"
#include "diag/switches.h"
#include "frontend/netplay_frame/netplay_frame_rules.h"
#include "gpu/gpu_display24.h"
#include "runtime/include/psx_scheduler_run.h"
#include "state/netplay/psx_netplay.h"
#include "state/netplay/psx_netplay_rb.h"

#include <SDL2/SDL.h>

namespace {

constexpr int kMovieRecentVblanks = 8;
constexpr uint32_t kConfirmedReserve = 24;   // fewer left than this: hold
constexpr uint32_t kLivePresentHoldMs = 149;  // a live frame this recent: hold

// Stands in until a table is registered: calls do nothing and no timing report is given, so s_glue
// can be called through without a null check.
const NetplayGlueCalls kNoGlue = {
    [](int) {}, [] {}, [] {}, [](NetplayTimingReport *) { return false; }, [](const char *) {},
};
const NetplayGlueCalls *s_glue = &kNoGlue;

// Entries are positional and must keep the order of NetplayFrameSession. The two lambdas that use
// s_glue look it up at each call, so a table registered later still takes effect.
const NetplayFrameSession kInterface = {
    [] { return int(psx_netplay_active()); },
    psx_return_to_lobby_requested,
    [](int buttons) { s_glue->barrier_admit(buttons); },
    psx_netplay_rb_flush_resume,
    psx_netplay_is_resimulating,
    psx_netplay_rb_tip_holding,
    psx_netplay_catchup_budget,
    psx_netplay_catchup_consume_frame,
    gpu_display_is_depth24,
    [](int vblanks) { return mdec_recently_active(vblanks) ? 1 : 0; },
    psx_netplay_sim_tick,
    psx_netplay_rb_fmv_media_active,
    psx_netplay_rb_confirmed_remaining,
    psx_netplay_rb_episode_target,
    SDL_GetTicks,
    [] { s_glue->hold_last_present(); },
    psx_env_value,
};
const NetplayFrameSession *s_session = &kInterface;

struct NetplayFrameSteps {
  // The movie thinning: the divisor (0 until read) and the frames still to
  // end before the next present.
  uint32_t movie_div = 0;
  uint32_t movie_countdown = 0;
  // The catch-up: the highest simulation tick presented live, when the last
  // live frame was shown (0 none), and the tick of the last catch-up line.
  uint32_t watermark = 0;
  uint32_t live_present_ms = 0;
  uint32_t logged_tick = 0;
};
NetplayFrameSteps s;

// 0 and all ones do not count as ticks. All ones taken as a watermark would make every later tick
// look already shown.
bool tick_valid(uint32_t tick) { return tick != 0 && tick != 0xFFFFFFFFu; }

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its registration.
void netplay_glue_register(const NetplayGlueCalls *calls) { s_glue = calls ? calls : &kNoGlue; }

const NetplayGlueCalls &netplay_glue() { return *s_glue; }

void netplay_frame_set_session_for_test(const NetplayFrameSession *session) {
  s_session = session ? session : &kInterface;
}

// Clears the divisor too, so the environment setting is read again at the next movie.
void netplay_frame_steps_reset() { s = NetplayFrameSteps{}; }

// The lobby request is asked for twice because the barrier in between can itself end the session;
// pacing must then be skipped. flush_resume runs on every path, with or without a session.
void netplay_frame_end(int admit_arg, int no_present, void (*pace)()) {
  const NetplayFrameSession &n = *s_session;
  if (!n.return_to_lobby_requested() && n.active()) n.barrier_admit(admit_arg);
  n.flush_resume();
  if (no_present || n.return_to_lobby_requested() || n.is_resimulating() || n.tip_holding()) return;
  // A catch-up frame skips pace(), which is how a session that lags gains time.
  if (!n.display_is_depth24() && n.catchup_budget() > 0) {
    n.catchup_consume_frame();
    return;
  }
  if (pace) pace();
}

bool netplay_movie_thin_frame() {
  const NetplayFrameSession &n = *s_session;
  if (!n.active() || !n.display_is_depth24() || !n.movie_recent(kMovieRecentVblanks)) {
    s.movie_countdown = 0;
    return false;
  }
  if (!s.movie_div) s.movie_div = netplay_fmv_present_div(n.env("PSX_NET_FMV_PRESENT_DIV"));
  if (s.movie_countdown > 0) {
    --s.movie_countdown;
    return true;
  }
  // The shown frame sets how many are skipped after it. A divisor of 3 shows one and thins two; a
  // divisor of 1 leaves 0 and thins none.
  s.movie_countdown = s.movie_div - 1;
  return false;
}

// Ticks at or below the watermark are repeats. With a watermark of 100, tick 95 is held or shown
// live by the tests below, while tick 101 is always shown and raises the watermark.
bool netplay_catchup_hold() {
  const NetplayFrameSession &n = *s_session;
  if (!n.is_resimulating()) return false;
  const uint32_t tick = n.sim_tick();
  if (!tick_valid(tick)) return false;
  if (tick <= s.watermark) {
    const uint32_t now = n.now_ms();
    // Unsigned subtraction stays right when the millisecond clock wraps. An age of 149 ms still
    // holds; 150 does not.
    const bool live_recent = s.live_present_ms != 0 && now - s.live_present_ms <= kLivePresentHoldMs;
    if (n.fmv_media_active() || n.confirmed_remaining() <= kConfirmedReserve || live_recent) {
      n.hold_last_present();
      return true;
    }
    // 0 means no live present, so a clock reading of 0 is stored as 1.
    s.live_present_ms = now ? now : 1;
    // At most one line for a tick, even if the same tick comes round again at once.
    if (tick != s.logged_tick) {
      s.logged_tick = tick;
      std::fprintf(stderr, "quorvalen: rb catchup frontier_rem=%u sim=%u target=%u present=live\n",
                   n.confirmed_remaining(), tick, n.episode_target());
      std::fflush(stderr);
    }
  }
  // A repeat shown live also arrives here, and the comparison keeps it from lowering the
  // watermark.
  if (tick > s.watermark) s.watermark = tick;
  return false;
}
