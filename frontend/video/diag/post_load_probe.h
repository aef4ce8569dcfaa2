// frontend/video/diag/post_load_probe.h — the post-load probe: a diagnostic of
// stalls after a savestate or rewind load (PSX_POST_LOAD_PROBE=1).
//
// Every load arms it for 300 vertical blanks; on each it writes one status
// line to standard error with the guest's program counters, the presentation
// counters and the per-vblank deltas of the scheduler, interrupt, dirty-RAM,
// run-time code and CD-ROM counters (all lines for the first 32 vblanks,
// then every 15th and the last). A vblank without a GP0 word is a stall; the
// program counters seen during a stall are tallied (eight of each kind) and
// listed when it ends or the probe finishes. Main thread.
#pragma once

#include <cstdint>

// Everything the probe reads at one vblank. Counters are the running totals
// (the probe subtracts); the OpenGL present values and the largest advance
// chunk are taken and cleared by the sampler.
struct PostLoadSample {
  uint32_t live_pc, ra, irq_pc, resume_pc, func, store, idle;
  int unit_depth, dispatch_depth;
  uint64_t gl_skipped, gl_swaps, gl_dirty_marks;  // since the previous take
  int gl_forced;                                  // forced presents still due
  int rect_dirty;
  uint32_t fb_w, fb_h, fb_x, fb_y;
  int disabled, depth24;
  uint64_t gp0_words;
  int cd_pending, cd_cmd, cd_delay, cd_reading, cd_read_delay, cd_xa, cd_wait, cd_boost;
  int exception_depth, cooldown;
  uint32_t istat, imask;
  uint64_t vblank_raised, vblank_delivered, vblank_acked;
  uint32_t tcb;
  int gp9f8, gpA48;
  uint64_t dirty_blocks, dirty_insns, dirty_pumps, stores;
  uint32_t sr, cause;
  uint64_t cycles;
  uint64_t check_path[6];  // entry, fast status, no function, mid, evaluated, delivered
  uint64_t ci_skip[6];     // unit, suppressed, none, status, delivered, entered
  uint64_t advance_calls, advance_sum, services;
  uint32_t advance_max;    // largest chunk since the previous sample
  uint64_t idle_skips, idle_cycles, horizon_hits, horizon_cycles;
  uint64_t perf_counter, perf_frequency;
};

// What the probe reads and drives; the program binds the machine
// (post_load_probe_host.cpp), tests a fake.
struct PostLoadProbeHost {
  void (*sample)(PostLoadSample *out);
  // Turns the scheduler's cycle-advance diagnostics on (zeroing its
  // counters and resetting the OpenGL present probe) or off.
  void (*cycle_diag)(int on);
  void (*write)(const char *line);  // one line, with its newline
};

constexpr int kPostLoadProbeVblanks = 300;

// Arming after a load: reads PSX_POST_LOAD_PROBE once (on when its value
// starts with '1').
void post_load_probe_arm_with(const PostLoadProbeHost &host);
void post_load_probe_vblank_with(const PostLoadProbeHost &host, int turbo, int reached);
// Tests: the switch as given (-1 reads it again) and the state cleared.
void post_load_probe_reset_for_test(int enabled);

// The program's calls.
// Once per host frame with the frame's turbo state and whether it reached
// presentation.
void post_load_probe_on_vblank(int turbo, int reached);
// After every savestate or rewind load: arms the probe for 300 vblanks when
// PSX_POST_LOAD_PROBE is on.
void post_load_probe_arm();
