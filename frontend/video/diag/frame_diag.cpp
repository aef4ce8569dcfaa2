// frontend/video/diag/frame_diag.cpp — frame diagnostics.
#include "frontend/video/diag/frame_diag.h"

#include <pthread.h>

#include <cstdio>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "diag/switches.h"
#include "diag/telemetry/host_span_ring.h"
#include "diag/telemetry/video_telemetry.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/code_provider.h"
#include "dyncode/dyncode_session.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/frontend_state.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "frontend/video/diag/runtime_perf_diag.h"
#include "frontend/video/diag/frame_rules.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/pacing/frame_pacing.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "frontend/renderer_host/renderer_host.h"
#include "runtime/include/psx_timers.h"
#include "state/netplay/psx_netplay.h"
#include "diag/log.h"

extern "C" {
uint64_t g_frame_report_wait_ticks = 0;
}
FrameDiagCounters g_frame_diag_counters;

namespace {
// Divisor for the speed figure when the video timing is not PAL: 120 game frames in one second
// read as 2.00x.
constexpr double kNtscRate = 59.93999999999999;

struct FrameDiagState {
  // Frame report.
  int report_ms = -1;  // -1 until read
  // Bases of the current report interval. The sources are running totals, so each report prints
  // the difference from these and then moves them forward.
  uint64_t first_ms = 0, last_ms = 0, last_frame = 0, last_counter = 0, last_wait = 0;
  uint64_t last_rt_wait = 0, last_rt_busy = 0, last_gen = 0, last_real = 0, last_ff = 0, last_gen_wide = 0;
  // FPS readout.
  int fps_enabled = -1;
  uint64_t fps_last_time = 0, fps_last_frame = 0;
  // Stack.
  uintptr_t stack_base = 0;
  // Set once the lookup has been tried, even if it failed, so the pthread query runs once; after a
  // failure stack_base stays 0.
  bool stack_known = false;
};
FrameDiagState s;

RuntimePerf &perf = g_runtime_perf;

// Prints one report per interval. The first call prints nothing: it reads the interval and takes
// the starting bases, so a rate always covers a span that was really measured.
void frame_report(uint64_t frame) {
  const uint64_t now_ms = psx_host_mono_ms();  // no SDL needed: headless runs report too
  if (s.report_ms < 0) {
    s.report_ms = frame_report_interval_parse(psx_env_value("PSX_FRAME_REPORT_MS"));
    s.first_ms = s.last_ms = now_ms;
    s.last_frame = frame;
    s.last_counter = host_perf_counter();
    s.last_wait = g_frame_report_wait_ticks;
    s.last_ff = g_frame_diag_counters.ff_frames;
    if (s.report_ms != 0) {
      psx_log_out("quorvalen: frame report every %d ms\n", s.report_ms);
    }
    return;
  }
  // An interval of 0 means the report is off. Otherwise the time is tested on each frame, so a
  // report comes on the first frame at or past the interval, and the rates divide by the time that
  // really passed.
  if (s.report_ms == 0 || now_ms - s.last_ms < uint64_t(s.report_ms)) return;
  const uint64_t counter = host_perf_counter();
  const double secs = double(counter - s.last_counter) / double(host_perf_frequency());
  uint64_t rt_wait = 0, rt_busy = 0;
  int rt_running = 0;
  gl_host().render_thread_times(&rt_wait, &rt_busy, &rt_running);
  uint64_t gen = 0, real = 0;
  gl_host().frame_gen_counts(&gen, &real);
  const uint64_t gen_wide = gl_host().frame_gen_wide_count();
  FrameReportValues v =
      frame_report_rates(frame, frame - s.last_frame, now_ms - s.last_ms, now_ms - s.first_ms, secs,
                         double(g_frame_report_wait_ticks - s.last_wait) / double(host_perf_frequency()),
                         double(rt_wait - s.last_rt_wait) * 1e-9);
  // The render thread's times are scaled by 1e-9, from nanoseconds to seconds: 500000000 of busy
  // time over a 1 s interval gives 50%. Without a running render thread the figure is 0, and the
  // test keeps a zero interval from being a divisor.
  if (secs > 0) {
    v.render_busy = rt_running ? double(rt_busy - s.last_rt_busy) * 100.0 * 1e-9 / secs : 0.0;
    v.gen_fps = double(gen - s.last_gen) / secs;
    v.real_fps = double(real - s.last_real) / secs;
  } else {
    v.emu_busy = 0;
  }
  v.dynres = dynres_current_level();
  v.load = dynres_current_load();
  const uint64_t ff = g_frame_diag_counters.ff_frames;
  v.ff_frames = ff - s.last_ff;
  v.gen_wide = gen_wide - s.last_gen_wide;
  // Generated frames that were not wide. This needs s.last_gen from the previous report, so the
  // bases may only move after it: 60 generated with 45 wide leaves 15.
  v.gen_43 = gen - s.last_gen - v.gen_wide;
  psx_log_out("%s", frame_report_line(v).c_str());
  // All bases move together, to the values read above rather than to fresh ones, so the time spent
  // printing falls into the next interval instead of being lost.
  s.last_ms = now_ms;
  s.last_frame = frame;
  s.last_counter = counter;
  s.last_wait = g_frame_report_wait_ticks;
  s.last_rt_wait = rt_wait;
  s.last_rt_busy = rt_busy;
  s.last_gen = gen;
  s.last_real = real;
  s.last_gen_wide = gen_wide;
  s.last_ff = ff;
}

// Runs from the first frame start. The initialised flag is set before the switch is read, so a
// disabled run does not come back here on every frame.
void perf_init() {
  perf.initialised = true;
  perf.enabled = psx_switch("PSX_RUNTIME_PERF_DIAG") != 0;
  if (!perf.enabled) return;
  perf.frequency = host_perf_frequency() ? host_perf_frequency() : 1;
  if (const char *v = psx_env_value("PSX_RUNTIME_PERF_DIAG_MS")) {
    // A rejected value leaves perf.interval as it was, because the parser writes only on success.
    if (!perf_diag_interval_parse(v, &perf.interval))
      psx_log("quorvalen: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='%s'\n", v);
  }
  if (const char *v = psx_env_value("PSX_BENCH_WINDOW")) {
    perf.bench_set = bench_window_parse(v, &perf.bench_start, &perf.bench_end);
    if (!perf.bench_set)
      psx_log(
          "quorvalen: ignoring invalid PSX_BENCH_WINDOW='%s' (expected start:end, start >= 1, end > start)\n",
          v);
  }
  psx_log_out("quorvalen: runtime perf diagnostics enabled: interval=%u ms", perf.interval);
  if (perf.bench_set)
    psx_log_out(", bench=%llu:%llu", static_cast<unsigned long long>(perf.bench_start),
                static_cast<unsigned long long>(perf.bench_end));
  psx_log_out("\n");
  std::fflush(stdout);
}

// Takes one snapshot at the start of each bound and prints the difference once. With 100:400 the
// account covers frames 100 to 399. Both bounds are matched by equality, so a run that never
// passes through the start frame measures nothing.
void bench_window(uint64_t frame, uint64_t t) {
  if (!perf.bench_set || perf.bench_done) return;
  if (frame == perf.bench_start && !perf.bench_started) {
    runtime_perf_snapshot(&perf.start, t);
    perf.bench_started = true;
  }
  if (!perf.bench_started || frame != perf.bench_end) return;
  RuntimePerfSnapshot end;
  runtime_perf_snapshot(&end, t);
  runtime_perf_bench_print(perf.start, end);
  perf.bench_done = true;
}
}  // namespace

void frame_diag_frame_start(uint64_t frame) {
  frame_report(frame);
  if (!perf.initialised) perf_init();
  if (perf.enabled) {
    const uint64_t t = host_perf_counter();
    // Time from the last frame's end stamp to this start is charged to the guest. There is no
    // stamp before the first frame, and the comparison keeps the unsigned subtraction from
    // wrapping. It comes before bench_window so that a snapshot taken now includes it.
    if (perf.frame_end != 0 && perf.frame_end <= t) perf.guest_work += t - perf.frame_end;
    bench_window(frame, t);
  }
  runtime_perf_diag_tick();
}

void fps_readout_frame(uint64_t frame) {
  if (s.fps_enabled < 0) s.fps_enabled = psx_switch("PSX_FPS_TELEMETRY");
  // Frames inside the netplay load barrier leave the readout untouched; the bases stay where they
  // were.
  if (!s.fps_enabled || psx_netplay_in_load_barrier()) return;
  const uint64_t now = host_perf_counter();
  const uint64_t freq = host_perf_frequency();
  // A time of 0 means there is no base: this frame only sets one, and the readout appears at least
  // a second later. The toggle and the session reset use this to start afresh.
  if (s.fps_last_time == 0) {
    s.fps_last_time = now;
    s.fps_last_frame = frame;
    // The title is saved only while none is held. Later updates append to this saved text, so
    // reading the window again would pick up an earlier readout as part of the name.
    if (sdl_window && g_frontend.fps_base_title.empty()) frontend_set(&FrontendState::fps_base_title, SDL_GetWindowTitle(sdl_window));
    return;
  }
  if (now - s.fps_last_time < freq) return;
  const double secs = double(now - s.fps_last_time) / double(freq);
  const double game_fps = double(frame - s.fps_last_frame) / secs;
  const double speed = game_fps / (psx_video_timing_is_pal() ? 50.0 : kNtscRate);
  // Stays 0 unless interpolation is on and OpenGL is active; then it is the configured rate, or
  // the host refresh rate if none is set. At 0 the Display part is left out.
  double display = 0;
  if (g_settings.frame_interpolation && g_session.gl_active)
    display = g_settings.frame_interpolation_fps > 0 ? g_settings.frame_interpolation_fps : (g_host_refresh_hz > 0 ? g_host_refresh_hz : 0);
  if (!g_frontend.headless && sdl_window) {
    char title[256];
    int n = display > 0 ? std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx | Display %.0f fps]",
                                        g_frontend.fps_base_title.c_str(), game_fps, speed, display)
                        : std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx]", g_frontend.fps_base_title.c_str(),
                                        game_fps, speed);
    PsxVideoCadence cad{};
    psx_video_telemetry_cadence(1000, 0, &cad);
    // snprintf returns the length it wanted, so a value of 256 or more means the title was already
    // cut and there is no room to append.
    if (n >= 0 && size_t(n) < sizeof title)
      std::snprintf(title + n, sizeof title - size_t(n), " [Present %.1f fps, %u hitch, max %u ms]", cad.fps,
                    cad.hitches, cad.max_us / 1000);
    SDL_SetWindowTitle(sdl_window, title);
  }
  if (!g_frontend.headless) {
    char status[96];
    if (display > 0) std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx | Display %.0f FPS", game_fps, speed, display);
    else std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx", game_fps, speed);
    host_osd_set_status(status);
  }
  NetplayTimingReport np;
  if (netplay_glue().timing_take(&np))
    psx_log("[FPS] game: %.1f fps (%.2fx) | frames: %llu | guest=%.2f ms/f admit=%.2f ms/f replay=%.0f%% "
            "present_gap_p95=%u ms max=%u ms (n=%llu)\n",
            game_fps, speed, static_cast<unsigned long long>(frame), np.guest_ms_per_frame, np.admit_ms_per_frame,
            np.replay_percent, np.gap_p95_ms, np.gap_max_ms, static_cast<unsigned long long>(np.frames));
  else
    psx_log("[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", game_fps, speed,
            static_cast<unsigned long long>(frame));
  s.fps_last_time = now;
  s.fps_last_frame = frame;
}

// If no frame has read the switch yet, the hotkey reads it here and takes the opposite, so the
// first press always changes what the user would have seen.
void fps_readout_toggle() {
  if (s.fps_enabled < 0) s.fps_enabled = !psx_switch("PSX_FPS_TELEMETRY");
  else s.fps_enabled = !s.fps_enabled;
  s.fps_last_time = 0;
  s.fps_last_frame = 0;
  if (!s.fps_enabled) {
    // The plain title must go back to the window before the saved copy is cleared; the next
    // switch-on reads it from the window again.
    if (sdl_window && !g_frontend.fps_base_title.empty()) SDL_SetWindowTitle(sdl_window, g_frontend.fps_base_title.c_str());
    host_osd_set_status(nullptr);
    frontend_set(&FrontendState::fps_base_title, {});
    host_osd_push("FPS readout off", 1500);
  } else {
    frontend_set(&FrontendState::fps_base_title, {});
    host_osd_push("FPS readout on", 1500);
  }
}

// Measures depth as the distance from the top of the stack down to the given local: 20480 bytes
// give 20 KB. The top is looked up once, for the thread of the first call, so later calls must
// come from that same thread.
void stack_sample(uint64_t frame, const void *local) {
  if (!s.stack_known) {
    s.stack_known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void *addr = nullptr;
      size_t size = 0;
      // pthread_attr_getstack gives the lowest address, so adding the size gives the high end,
      // where a downward-growing stack starts.
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) s.stack_base = uintptr_t(addr) + size;
      pthread_attr_destroy(&attr);
    }
  }
  const uintptr_t here = uintptr_t(local);
  // With an unknown base of 0 the comparison fails and the depth reads 0 instead of a wrapped
  // number.
  const uint32_t kb = here < s.stack_base ? uint32_t((s.stack_base - here) / 1024) : 0;
  g_stack_frame_now = uint32_t(frame);
  g_stack_used_now_kb = kb;
  if (kb > g_stack_used_max_kb) g_stack_used_max_kb = kb;
  if (frame % kStackProfStride == 0) {
    // The sequence number counts samples without wrapping to the ring size; the remainder picks
    // the slot, so the oldest sample is overwritten. It advances after the slot is filled.
    uint32_t *slot = g_stack_prof[g_stack_prof_seq % kStackProfRing];
    slot[0] = uint32_t(frame);
    slot[1] = kb;
    ++g_stack_prof_seq;
  }
}

void frame_diag_capture_and_poll() {
  // The clock is read only when diagnostics are on; the zeros are never used otherwise. The host
  // spans are recorded either way.
  const uint64_t t0 = perf.enabled ? host_perf_counter() : 0;
  uint64_t span = host_span_begin();
  overlay_autocapture_tick();
  host_span_end(HOST_SPAN_AUTOCAPTURE_TICK, span, 0);
  const uint64_t t1 = perf.enabled ? host_perf_counter() : 0;
  span = host_span_begin();
  const CodeProvider *provider = code_provider_active();
  if (provider && provider->poll_main) provider->poll_main();
  host_span_end(HOST_SPAN_PROVIDER_POLL, span, 0);
  if (perf.enabled) {
    perf.autocapture += t1 - t0;
    perf.provider_poll += host_perf_counter() - t1;
  }
}

uint64_t frame_pace_wait(double period_ms) {
  const uint64_t t0 = host_perf_counter();
  frame_pacer_wait(&s_frame_pacer, period_ms);
  const uint64_t waited = host_perf_counter() - t0;
  // Dynamic resolution gets the measured wait even with diagnostics off; only the pacer account
  // depends on perf.enabled.
  dynres_add_pacer_wait_ticks(waited);
  if (perf.enabled) perf.pacer += waited;
  return waited;
}

void frame_diag_frame_end() {
  // The next frame start subtracts this stamp to get the guest's time, so it belongs after the
  // host frame's other work.
  if (perf.enabled) perf.frame_end = host_perf_counter();
}

void frame_diag_new_run() {
  if (s.report_ms < 0) return;  // not read yet: the first frame sets the bases
  s.first_ms = s.last_ms = psx_host_mono_ms();
  // The new run counts from 1, so keeping the old base would make the unsigned frame difference
  // wrap. The wait and fast-forward totals keep running, so their bases are taken again instead of
  // zeroed.
  s.last_frame = 0;
  s.last_counter = host_perf_counter();
  s.last_wait = g_frame_report_wait_ticks;
  s.last_ff = g_frame_diag_counters.ff_frames;
}

void frame_diag_session_reset() {
  // Dropping the base keeps the paused or loading time out of the next rate. The saved title is
  // kept, since the window may still show a readout.
  s.fps_last_time = 0;
  s.fps_last_frame = 0;
}
