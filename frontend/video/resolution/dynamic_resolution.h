// frontend/video/resolution/dynamic_resolution.h — the frontend's
// dynamic-resolution driver of the OpenGL renderer's internal scale.
//
// resolution/ holds dynamic resolution: the controllers, their driver and its
// binding to the program; it includes pacing/ and display/.
//
// It sets the two controllers up when the renderer comes up (or dynamic
// resolution is switched on live), measures the host once per guest vertical
// blank, hands the controller in charge a sample (the render-thread one while
// the render thread runs, else the frame-time one), holds them through events
// that would distort the measurements, applies the level they return, writes
// the optional CSV trace (PSX_DYNRES_TRACE) and answers the diagnostic
// queries. Main thread only; the tick allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/render_thread.h"

// (Re)initialises the driver; after the OpenGL context comes up.
void dynres_setup();
// One step per guest vertical blank, after the host frame.
void dynres_tick();
// Makes the renderer draw at level (nothing when it already does).
void dynres_apply_level(int level);
// The level in force (0 while the driver is off) and the load it last saw,
// for the frame report.
int dynres_current_level();
double dynres_current_load();
// Switches the driver off (0) or back on (1, only when the ceiling allows it),
// for the live video settings.
void dynres_set_enabled(int on);
// The frontend's notes to the driver: a savestate load or a host pause loop
// (a two-second hold at the next tick), and the frame pacer's wait, which is
// not load.
void dynres_note_savestate_load();
void dynres_add_pacer_wait_ticks(uint64_t ticks);

extern "C" {
// Enabled, the renderer's level, the floor (0 when disabled), the ceiling;
// each output may be null.
void psx_dynres_summary(int *enabled, int *level, int *floor, int *ceiling);
// Forces a level (0 or less releases); the level in force, or -1 when disabled.
int psx_dynres_force(int level);
// The members of a JSON object, without the braces.
void psx_dynres_status_json(char *text, size_t size);
}

// ---- What the driver reads and drives outside itself ------------------------------------

// Counters of the render thread, each only growing.
struct DynresRenderThreadCosts {
  uint64_t frames_measured;  // rendered frames whose cost was measured
  uint64_t cost_ns;          // their render cost
  uint64_t gpu_frames;       // frames the graphics card timed
  uint64_t gpu_ns;           // their graphics-card time
  uint64_t frames_dropped;
};

// Counters of the present path, each only growing (performance-counter ticks
// and counts): presentation-interpolation time, render-pass cost, time of the
// interpolated pairs, buffer-swap time, pairs presented, swaps.
struct DynresHostLedger {
  uint64_t interp_ticks, pass_ticks, pair_ticks, swap_ticks, pairs, swaps;
};

// The program binds these to the renderer and the frame loop (kSystemHost in
// dynamic_resolution.cpp); tests bind a fake. Every member is required.
struct DynresHost {
  int (*opengl_active)();
  int (*ceiling)();  // largest level the renderer may step to; 0 when it cannot
  void (*stats)(GlDynresStats *out);
  int (*step_now)(int level);  // non-zero when the renderer took or queued the level
  void (*host_ledger)(DynresHostLedger *out);
  int (*render_thread_active)();
  void (*render_thread_costs)(DynresRenderThreadCosts *out);
  int (*render_thread_measure)(int on);  // returns the previous flag
  void (*rt_stats)(RenderThreadStats *out);
  // Frame generation: frames generated and their total cost, both growing.
  void (*frame_gen_counters)(uint64_t *generated, uint64_t *cost_ns);
  void (*frame_gen_hold)(double seconds, int light);
  uint64_t (*perf_counter)();
  uint64_t (*perf_frequency)();
  int (*display_lines)();  // the primary display's pixel height, 0 unknown
  int (*mod_internal_resolution)();
  int (*game_started)();
  int (*fast_forward)();
  int (*fmv_or_no_display)();
  int (*overlay_compile)();
  int (*resimulating)();
  void (*window_pixels)(int *w, int *h);
  double (*frame_period_ms)();
};

// The program's binding (dynamic_resolution.cpp).
const DynresHost &dynres_system_host();

// The driver on a given binding; the entry points above use the program's.
void dynres_driver_setup(const DynresHost &host);
void dynres_driver_tick(const DynresHost &host);
void dynres_driver_apply_level(const DynresHost &host, int level);
void dynres_driver_summary(const DynresHost &host, int *enabled, int *level, int *floor, int *ceiling);
int dynres_driver_force(const DynresHost &host, int level);
void dynres_driver_status_json(const DynresHost &host, char *text, size_t size);
