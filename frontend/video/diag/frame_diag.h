// frontend/video/diag/frame_diag.h — the host frame's optional diagnostics: the
// periodic frame report (PSX_FRAME_REPORT_MS), the runtime performance
// accounts with the benchmark window (PSX_RUNTIME_PERF_DIAG,
// PSX_BENCH_WINDOW), the FPS readout (PSX_FPS_TELEMETRY and the DisplayPerf
// hotkey) and the stack-depth sample. Each costs one flag test per frame
// when off.
//
// diag/ holds the host frame's optional diagnostics; they read pacing/,
// osd/, resolution/ and the renderers' tables, and the frame loop (frame/,
// above them) writes what it counts for them into the globals below.
#pragma once

#include <cstdint>

#include "frontend/video/diag/runtime_perf_diag.h"  // the accounts and the stack sample ring

extern "C" {
extern uint64_t g_frame_report_wait_ticks;  // ticks in the normal pacing step
}
// The frame diagnostics' counters, one record: what the frame loop (frame/,
// main thread) counts for the frame report; never reset.
struct FrameDiagCounters {
  // Frames the host frame's fast-forward step (fast_forward_frame) has
  // fast-forwarded since the program started; the frame report gives the
  // count of each interval.
  uint64_t ff_frames = 0;
};
extern FrameDiagCounters g_frame_diag_counters;

// Frame start (body step 5): frame report, performance bookkeeping and the
// benchmark window, then the performance tick.
void frame_diag_frame_start(uint64_t frame);
// Body step 6: the FPS readout.
void fps_readout_frame(uint64_t frame);
// Body step 7: the stack-depth sample at the address of a local of the body.
void stack_sample(uint64_t frame, const void *local);
// Body step 8: the capture tick and the code provider's poll, timed.
void frame_diag_capture_and_poll();
// Waits on the frame pacer for period_ms; timed into the pacer account when
// diagnostics are on. Returns the ticks waited.
uint64_t frame_pace_wait(double period_ms);
// The exit step: the frame's end stamp.
void frame_diag_frame_end();
// The DisplayPerf hotkey.
void fps_readout_toggle();
// Forgets the FPS readout's base (pauses, loads, session reset).
void frame_diag_session_reset();
// A new run of the guest counts its frames from 1 again: the frame report's
// interval restarts from the new count (the report itself stays on).
void frame_diag_new_run();
