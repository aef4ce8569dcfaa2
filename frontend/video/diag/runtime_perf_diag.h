// frontend/video/diag/runtime_perf_diag.h — runtime performance diagnostics
// (PSX_RUNTIME_PERF_DIAG): the main thread's time accounts, the snapshot
// record the benchmark window and the periodic "runtime cadence" lines are
// built from, those lines, and the read accessors of the stack sample ring
// (the load-transition ring's are in load_acceleration.h).
//
// The frame diagnostics (frame_diag.cpp) read the switches and keep the
// accounts; this module turns them into lines. Main thread, except the ring
// accessors, which the debug server may call from its own thread.
#pragma once

#include <cstdint>

// The main thread's accounts and where they came from, at one moment.
struct RuntimePerfSnapshot {
  uint64_t time;   // performance counter
  uint64_t frame;  // host frame counter
  uint64_t guest_work, pacer, autocapture, provider_poll;  // tick accounts
  uint64_t dirty_insns, dirty_dispatches;
  uint32_t overlay_loads, overlay_invalidations, overlay_unregistered;
  uint64_t native_dispatches, interpreted_dispatches, stale_blocked;
  uint32_t revalidations;
  uint32_t hot_native_owner;  // most-called native entry since the last snapshot
  uint64_t hot_native_activations;
  uint64_t shadow_calls, divergences;
  uint32_t divergence_addr;
  uint32_t capture_triggers;  // compile requests of the automatic capture
  uint64_t last_dispatch_delta;
  uint32_t captured_regions;
};

// The runtime performance record: the switches and the tick accounts the
// frame diagnostics keep, and the benchmark window.
struct RuntimePerf {
  bool initialised = false;
  bool enabled = false;
  uint32_t interval = 5000;  // ms between cadence lines
  uint64_t frequency = 1;    // performance-counter ticks per second
  uint64_t frame_end = 0;    // counter at the end of the previous host frame
  uint64_t guest_work = 0, pacer = 0, autocapture = 0, provider_poll = 0;  // ticks
  bool bench_set = false, bench_started = false, bench_done = false;
  uint64_t bench_start = 0, bench_end = 0;
  RuntimePerfSnapshot start{};
};
extern RuntimePerf g_runtime_perf;

// What one cadence line reads besides the snapshot.
struct RuntimePerfSample {
  uint64_t spu_frames;  // SPU output tap frames so far
  double audio_fill_ms;
  uint64_t underruns, overflows;
  double correction;
  // OpenGL upload counters (ticks of the performance counter for the times).
  uint64_t gl_calls, gl_rects, gl_pixels, gl_cpu_ticks, gl_tex_ticks, gl_draw_ticks;
  uint64_t load_total_us, load_max_us, load_last_us;  // shard loads
  int vr_active;
  uint64_t vr_pairs, vr_shed, vr_empty, vr_failures;
  double vr_avg_pair_ms, vr_last_pair_ms;
  uint64_t vr_verify, vr_mismatch;
};

// What the diagnostics read outside the frontend; the program binds it
// (runtime_perf_diag_host.cpp), tests a fake.
struct RuntimePerfHost {
  uint64_t (*perf_counter)();
  // Everything of the snapshot but the time and the tick accounts.
  void (*counters)(RuntimePerfSnapshot *out);
  void (*sample)(RuntimePerfSample *out);
  void (*write)(const char *line);  // standard output, one line with its newline
};

// Fills out at performance-counter time t and returns it.
RuntimePerfSnapshot *runtime_perf_snapshot_with(const RuntimePerfHost &host, RuntimePerfSnapshot *out, uint64_t t);
// The periodic lines; called every host frame.
void runtime_perf_diag_tick_with(const RuntimePerfHost &host);
// The benchmark window's line from its two snapshots.
void runtime_perf_bench_line(const RuntimePerfHost &host, const RuntimePerfSnapshot &a, const RuntimePerfSnapshot &b);
// Tests: the record and the tick's previous values cleared.
void runtime_perf_reset_for_test();

// ---- The program's calls -----------------------------------------------------------
RuntimePerfSnapshot *runtime_perf_snapshot(RuntimePerfSnapshot *out, uint64_t t);
void runtime_perf_diag_tick();
void runtime_perf_bench_print(const RuntimePerfSnapshot &a, const RuntimePerfSnapshot &b);

// ---- The stack sample ring (kept by the frame diagnostics) ----------------------------
constexpr uint32_t kStackProfRing = 512;
constexpr uint32_t kStackProfStride = 128;  // frames between samples
extern "C" {
extern uint32_t g_stack_frame_now, g_stack_used_now_kb, g_stack_used_max_kb;
extern uint32_t g_stack_prof[kStackProfRing][2];  // {frame, KiB}
extern uint32_t g_stack_prof_seq;                 // samples written
// The ring as JSON into text (capacity bytes with the terminator); the
// length written.
int stack_profile_json(char *text, int capacity);
}
