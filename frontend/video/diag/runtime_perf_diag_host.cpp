// frontend/video/diag/runtime_perf_diag_host.cpp — the runtime performance
// diagnostics bound to run-time code, the audio path, the OpenGL renderer
// and the VR bridge.
#include <cstdio>

#include "devices/spu/audio_trace.h"
#include "diag/log.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/dyncode_session.h"
#include "dyncode/overlay_setup.h"
#include "frontend/services/host_services.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/video/diag/runtime_perf_diag.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/framegen/vr/vr_bridge.h"
#include "render/opengl/gpu_gl_renderer.h"

namespace {
// Fills the performance diagnostics from the live modules and hands their output to the log. One
// gatherer reads the running totals of the dirty-RAM interpreter, overlay loader and capture, and
// another reads audio, renderer, load timing and VR figures. Both sit with the clock and the line
// writer in one constant table, which the public functions pass to the shared diagnostics code, so
// this side only gathers and prints.
void counters(RuntimePerfSnapshot *o) {
  o->frame = s_frame_count;
  o->dirty_insns = g_dirty_ram_insns_run;
  o->dirty_dispatches = g_dirty_window_dispatches;
  OverlayLoaderCounters c{};
  overlay_loader_get_counters(&c);
  o->overlay_loads = c.loads;
  o->overlay_invalidations = c.invalidations;
  o->overlay_unregistered = c.unregistered;
  o->native_dispatches = c.native_dispatches;
  o->interpreted_dispatches = c.interpreted_dispatches;
  o->stale_blocked = c.stale_blocked;
  o->revalidations = c.revalidations;
  o->hot_native_owner = overlay_loader_take_hot_native(&o->hot_native_activations);
  overlay_loader_get_shadow_summary(&o->shadow_calls, &o->divergences, &o->divergence_addr);
  // The status call writes 64-bit counts, so the request count passes through a local and is
  // narrowed below; past 4,294,967,295 it wraps to 0.
  uint64_t requests = 0;
  overlay_autocapture_get_status(nullptr, &requests, &o->last_dispatch_delta);
  o->capture_triggers = uint32_t(requests);
  o->captured_regions = overlay_capture_count();
}

void sample(RuntimePerfSample *o) {
  AudioTraceStats st{};
  audio_trace_get_stats(&st);
  // Only the first entry of the frame counts is reported.
  o->spu_frames = st.frames[0];
  psx_audio_out_stats(&o->audio_fill_ms, nullptr, &o->underruns, &o->overflows, &o->correction, nullptr, nullptr);
  // The renderer's names differ from the sample's: flushes become calls, and convert, upload and
  // blit ticks become CPU, texture and draw ticks. These are raw ticks, while the load timing
  // below is in microseconds.
  GlRuntimeDiag gl{};
  gl_renderer_runtime_diag(&gl);
  o->gl_calls = gl.flushes;
  o->gl_rects = gl.rects;
  o->gl_pixels = gl.pixels;
  o->gl_cpu_ticks = gl.convert_ticks;
  o->gl_tex_ticks = gl.upload_ticks;
  o->gl_draw_ticks = gl.blit_ticks;
  overlay_loader_get_load_timing(&o->load_total_us, &o->load_max_us, &o->load_last_us);
  o->vr_active = psx_openxr_session_active(0, 0);
  // Without a VR session the fields below keep whatever the caller put in the sample, so read them
  // only when vr_active is set.
  if (!o->vr_active) return;
  RenderStereoStats stereo{};
  render_stereo_get_stats(&stereo);
  RenderPassStats pass{};
  render_pass_get_stats(&pass);
  o->vr_pairs = stereo.published;
  o->vr_shed = stereo.shed;
  o->vr_empty = stereo.skipped;
  o->vr_failures = stereo.failed;
  o->vr_avg_pair_ms = stereo.avg_pair_ms;
  o->vr_last_pair_ms = stereo.last_pair_ms;
  o->vr_verify = pass.verify_checks;
  o->vr_mismatch = pass.verify_mismatch;
}

// The line goes through "%s" so that a percent sign in it is printed and not taken as a format.
// The flush pushes buffered standard output on at once.
void write_line(const char *line) {
  psx_log_out("%s", line);
  std::fflush(stdout);
}

// Filled by position: the entries must stay in the member order of RuntimePerfHost, and counters
// and sample must keep matching their slots' signatures.
const RuntimePerfHost kSystem = {host_perf_counter, counters, sample, write_line};
}  // namespace

RuntimePerfSnapshot *runtime_perf_snapshot(RuntimePerfSnapshot *out, uint64_t t) {
  return runtime_perf_snapshot_with(kSystem, out, t);
}
void runtime_perf_diag_tick() { runtime_perf_diag_tick_with(kSystem); }
void runtime_perf_bench_print(const RuntimePerfSnapshot &a, const RuntimePerfSnapshot &b) {
  runtime_perf_bench_line(kSystem, a, b);
}
