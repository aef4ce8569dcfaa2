// frontend/video/frame/load_acceleration.cpp — load acceleration and the movie
// auto-skip.
#include "frontend/video/frame/load_acceleration.h"

#include <atomic>
#include <cstring>

#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"

extern "C" {
uint64_t g_turbo_loads_frames = 0;
}

namespace {
// A load shorter than this many frames is not accelerated: a game polls the
// drive for a frame or two far more often than it loads.
constexpr int kLoadFramesBeforeTurbo = 3;
constexpr int kLoadRunCeiling = 0xFFFFF;
// Frames the skip stays armed after a decode with XA audio: a movie's
// decodes come every second or third vblank.
constexpr int kMovieHoldWithXa = 4;

struct LoadAccelState {
  int load_run = 0;
  int release_run = 0;
  int turbo_present_skip = 0;
  // The previous frame's CD read, loading and turbo states; -1 until the
  // first frame, which therefore always records.
  int prev_cd_read = -1, prev_loading = -1, prev_turbo = -1;
  // Movie skip.
  uint64_t last_mdec = 0;
  int hold = 0;
  int movie_present_skip = 0;
  // Transition ring; the debug server reads it from its own thread.
  LoadTransitionRecord ring[kLoadTransitionRing];
  std::atomic<uint64_t> total{0};
};
LoadAccelState s;

void record_transition(const LoadAccelHost &host, uint32_t frame, int cd_read, int loading, int turbo) {
  const uint64_t n = s.total.load(std::memory_order_relaxed);
  LoadTransitionRecord &r = s.ring[n % kLoadTransitionRing];
  r.frame = frame;
  r.sdl_ms = host.ticks_ms();
  r.load_run = uint16_t(s.load_run > 0xFFFF ? 0xFFFF : s.load_run);
  r.cd_read = uint8_t(cd_read ? 1 : 0);
  r.loading = uint8_t(loading ? 1 : 0);
  r.turbo = uint8_t(turbo ? 1 : 0);
  s.total.store(n + 1, std::memory_order_release);
}
}  // namespace

int load_accel_decide(const LoadAccelHost &host, uint32_t frame) {
  const int loading = host.game_started() && (host.cd_load_in_progress() || host.cd_savestate_wait()) ? 1 : 0;
  int turbo = 0;
  if (!g_settings.turbo_loads_enabled || host.netplay_active() || host.selfcheck_resim()) {
    s.load_run = 0;
    s.release_run = 0;
  } else if (loading) {
    if (s.load_run <= kLoadRunCeiling) ++s.load_run;
    turbo = s.load_run > kLoadFramesBeforeTurbo || s.release_run > 0 ? 1 : 0;
    if (turbo) s.release_run = g_session.mod.turbo_load_release_frames;
  } else {
    s.load_run = 0;
    if (s.release_run > 0) {
      --s.release_run;
      turbo = 1;
    }
  }
  if (host.boot_turbo_active()) turbo = 1;

  const int cd_read = host.cd_data_read_active() ? 1 : 0;
  if (cd_read != s.prev_cd_read || loading != s.prev_loading || turbo != s.prev_turbo)
    record_transition(host, frame, cd_read, loading, turbo);
  s.prev_cd_read = cd_read;
  s.prev_loading = loading;
  s.prev_turbo = turbo;
  return turbo;
}

int movie_skip_step(const LoadAccelHost &host) {
  if (!g_settings.auto_skip_fmv || host.netplay_active() || host.selfcheck_resim()) return 0;
  const uint64_t count = host.mdec_decode_count();
  const bool fresh = count != s.last_mdec;
  s.last_mdec = count;
  const bool xa = host.xa_stream_active() != 0;
  bool act = false;
  if (fresh && xa) {
    s.hold = kMovieHoldWithXa;
    act = true;
  } else if (fresh) {
    if (g_settings.fmv_skip_no_xa) {
      s.hold = g_settings.fmv_skip_no_xa_hold;
      act = s.hold > 0;
    } else if (s.hold > 0) {
      --s.hold;
    }
  } else if (s.hold > 0) {
    --s.hold;
    act = s.hold > 0 && (xa || g_settings.fmv_skip_no_xa);
  }
  if (!act) return 0;
  if (g_settings.fmv_skip_total_table) {
    // The game ends a movie when its frame counter reaches the total in this
    // table; a small total makes it believe the movie is over.
    const uint32_t id = host.read_byte(g_settings.fmv_skip_movie_id) & 0xFF;
    host.write_half(g_settings.fmv_skip_total_table + 2 * id, uint32_t(g_settings.fmv_skip_end_total) & 0xFFFF);
  } else {
    host.press_start();
  }
  return 1;
}

int load_accel_pace_and_thin(const LoadAccelHost &host, int turbo, int movie_skip, double period_ms, int *paced) {
  if (paced) *paced = 0;
  if (turbo) {
    ++g_turbo_loads_frames;
    const int mult = g_session.mod.turbo_load_wall_multiplier;
    if (mult > 1 && period_ms > 0) {
      host.pace_wait(period_ms / mult);
      host.latency_mark(1);
      if (paced) *paced = 1;
    }
    s.turbo_present_skip = (s.turbo_present_skip + 1) % kAccelPresentEvery;
    if (s.turbo_present_skip != 0) return 1;
  }
  if (movie_skip) {
    s.movie_present_skip = (s.movie_present_skip + 1) % kAccelPresentEvery;
    if (s.movie_present_skip != 0) return 1;
  }
  return 0;
}

void movie_skip_reset() {
  s.hold = 0;
  s.last_mdec = 0;
  s.movie_present_skip = 0;
}

void load_accel_reset_for_test() {
  s.load_run = s.release_run = s.turbo_present_skip = 0;
  s.prev_cd_read = s.prev_loading = s.prev_turbo = -1;
  movie_skip_reset();
  s.total.store(0);
  g_turbo_loads_frames = 0;
}

extern "C" uint64_t load_transition_total(void) { return s.total.load(std::memory_order_acquire); }

extern "C" int load_transition_get(uint64_t index, LoadTransitionRecord *out) {
  if (!out) return 0;
  const uint64_t total = s.total.load(std::memory_order_acquire);
  if (index >= total || total - index > kLoadTransitionRing) return 0;
  LoadTransitionRecord copy;
  std::memcpy(&copy, &s.ring[index % kLoadTransitionRing], sizeof copy);
  // The main thread may have reused the slot while it was copied: the record
  // is good only when it is still inside the ring afterwards.
  if (s.total.load(std::memory_order_acquire) - index > kLoadTransitionRing) return 0;
  *out = copy;
  return 1;
}
