// render/framegen/render_pass/render_pass_tables.cpp — the tables render passes
// are given by the renderer and the frontend, the session record, and the
// device-read guard the memory bus consults during a pass.
#include <chrono>

#include "diag/log.h"
#include "diag/trace/fntrace.h"
#include "render/framegen/render_pass/render_pass_internal.h"

namespace qv::framegen::render_pass {
// One record for the whole program: the transaction, the read guard and the statistics getter
// share it, and render_pass_reset_session assigns a fresh SessionState over it.
SessionState g_rp;
}  // namespace qv::framegen::render_pass

namespace {
using qv::framegen::render_pass::g_rp;

// These neutral functions fill table entries that were not supplied, so callers can invoke a
// member without testing it for null.
int unavailable() { return RENDER_PASS_CANNOT; }
int begin_refused(int, int, int, int, int, uint32_t, int) { return 0; }
int view_begin_refused(int, int, int, int) { return 0; }
int stereo_begin_refused(int, int, int, int, int) { return 0; }
void pass_end_none(uint32_t, int) {}
int end_refused(int) { return 0; }
int stereo_end_refused(int, int) { return 0; }
uint64_t no_leaks() { return 0; }
// Answers 1 because verify_rollback takes 0 as a VRAM mismatch.
int verified() { return 1; }
void no_diag(RenderPassBeginDiag *dst) {
  if (dst) *dst = RenderPassBeginDiag{};
}
int no_ledger(double) { return 0; }
void nothing() {}
uint32_t no_plan(uint32_t, uint32_t, uint32_t *, uint32_t, uint32_t *candidates) {
  if (candidates) *candidates = 0;
  return 0;
}
int flip_kept(int flag) { return flag; }
// steady_clock does not go backwards, so tick differences taken around a pass cannot underflow.
// The unit is the nanosecond and has to agree with ns_frequency.
uint64_t host_ns() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
uint64_t ns_frequency() { return 1000000000ull; }
void nothing_drawn(RenderPassDrawCounts *out) {
  if (out) *out = RenderPassDrawCounts{};
}

// Filled by position, so the order has to follow the members of RenderPassRenderer. no_leaks,
// host_ns and ns_frequency share one signature, and a swap among them would still compile.
const RenderPassRenderer kNoRenderer = {
    unavailable,   unavailable,    unavailable, begin_refused, view_begin_refused, stereo_begin_refused,
    pass_end_none, end_refused,    stereo_end_refused, no_leaks, verified,         no_diag,
    no_ledger,     nothing,        no_plan,     flip_kept,     host_ns,            ns_frequency,
    nothing_drawn};

int off() { return 0; }
uint64_t zero() { return 0; }
int refuse_setting(unsigned) { return 0; }
int no_option(const char *, const char *, const char *, char *, uint32_t) { return 0; }
const RenderPassHost kNoHost = {off, zero, zero, refuse_setting, refuse_setting, refuse_setting, no_option};

// Both live tables start as the neutral ones, so they can be called before anything is registered.
RenderPassRenderer s_renderer = kNoRenderer;
RenderPassHost s_host = kNoHost;
double s_us_per_tick = 0;  // 0: not computed since the renderer was registered

template <typename T>
void take(T &slot, T given, T neutral) {
  // The slot is overwritten in either case, so an entry absent from a new table does not survive
  // from the one registered before.
  slot = given ? given : neutral;
}

bool refused_read(uint32_t p) {
  // Bounds are inclusive and physical: 0x1F801803 is refused, 0x1F801804 is not.
  return (p >= 0x1F801040u && p <= 0x1F80105Fu)     // serial ports
         || (p >= 0x1F801800u && p <= 0x1F801803u)  // CD-ROM
         || (p >= 0x1F801820u && p <= 0x1F801827u)  // MDEC
         || (p >= 0x1F801C00u && p <= 0x1F801FFFu); // SPU
}
}  // namespace

extern "C" {

void render_pass_register_renderer(const RenderPassRenderer *r) {
  // Null puts the neutral table back. Entries are copied, so the caller's struct need not outlive
  // the call, though the functions it points to must stay callable.
  const RenderPassRenderer &g = r ? *r : kNoRenderer;
  const RenderPassRenderer &n = kNoRenderer;
  take(s_renderer.pass_unavailable, g.pass_unavailable, n.pass_unavailable);
  take(s_renderer.stereo_unavailable, g.stereo_unavailable, n.stereo_unavailable);
  take(s_renderer.local_view_unavailable, g.local_view_unavailable, n.local_view_unavailable);
  take(s_renderer.pass_begin, g.pass_begin, n.pass_begin);
  take(s_renderer.local_view_begin, g.local_view_begin, n.local_view_begin);
  take(s_renderer.stereo_begin, g.stereo_begin, n.stereo_begin);
  take(s_renderer.pass_end, g.pass_end, n.pass_end);
  take(s_renderer.local_view_end, g.local_view_end, n.local_view_end);
  take(s_renderer.stereo_end, g.stereo_end, n.stereo_end);
  take(s_renderer.leaks, g.leaks, n.leaks);
  take(s_renderer.verify_vram, g.verify_vram, n.verify_vram);
  take(s_renderer.begin_diag, g.begin_diag, n.begin_diag);
  take(s_renderer.note_cost, g.note_cost, n.note_cost);
  take(s_renderer.service_presents, g.service_presents, n.service_presents);
  take(s_renderer.plan, g.plan, n.plan);
  take(s_renderer.set_flip_shown, g.set_flip_shown, n.set_flip_shown);
  take(s_renderer.draw_counts, g.draw_counts, n.draw_counts);
  // The clock comes whole from one side: ticks of one with the other's rate mean nothing.
  const bool clock = g.perf_ticks && g.perf_frequency;
  s_renderer.perf_ticks = clock ? g.perf_ticks : n.perf_ticks;
  s_renderer.perf_frequency = clock ? g.perf_frequency : n.perf_frequency;
  // The cached rate belonged to the previous clock; 0 makes the next render_pass_us_per_tick ask
  // again.
  s_us_per_tick = 0;
}

const RenderPassRenderer *render_pass_renderer(void) { return &s_renderer; }

double render_pass_us_per_tick(void) {
  if (s_us_per_tick == 0) {
    const uint64_t f = s_renderer.perf_frequency();
    // A frequency of 10,000,000 gives 0.1 microseconds per tick. A reported 0 becomes 1.0, which
    // avoids the division and also leaves the cache nonzero.
    s_us_per_tick = f ? 1000000.0 / double(f) : 1.0;
  }
  return s_us_per_tick;
}

void render_pass_register_host(const RenderPassHost *h) {
  const RenderPassHost &g = h ? *h : kNoHost;
  take(s_host.fast_forward, g.fast_forward, kNoHost.fast_forward);
  take(s_host.frame_count, g.frame_count, kNoHost.frame_count);
  take(s_host.mono_ms, g.mono_ms, kNoHost.mono_ms);
  take(s_host.set_frame_interpolation, g.set_frame_interpolation, kNoHost.set_frame_interpolation);
  take(s_host.set_frame_interpolation_blend, g.set_frame_interpolation_blend, kNoHost.set_frame_interpolation_blend);
  take(s_host.set_frame_interpolation_source, g.set_frame_interpolation_source,
       kNoHost.set_frame_interpolation_source);
  take(s_host.option_value, g.option_value, kNoHost.option_value);
}

const RenderPassHost *render_pass_host(void) { return &s_host; }

int render_pass_netplay_enabled(void) { return g_rp.netplay_allowed; }

// Reads of devices the checkpoint does not hold would consume state the
// rollback cannot give back, so they end the pass.
int render_pass_mmio_read_allowed(uint32_t phys, int width) {
  // busy is set from just before the guest runs until the rollback, so reads outside a pass go
  // through unhindered.
  if (!g_rp.busy || !refused_read(phys)) return 1;
  RenderPassStats &st = g_rp.stats;
  ++st.device_reads;
  st.last_device_read = phys;
  st.last_device_read_width = uint32_t(width);
  // Makes render_transaction drop the pass even when the guest function still returns success.
  g_rp.device_read_fault = 1;
  if (g_rp.pass_cpu && g_rp.device_read_lines++ < qv::framegen::render_pass::kFaultLines)
    psx_log_out(QV_LOG "render pass device read=0x%08X pc=0x%08X function=0x%08X ra=0x%08X last_store=0x%08X\n",
                phys, g_rp.pass_cpu->pc, g_debug_current_func_addr, g_rp.pass_cpu->gpr[31],
                g_rp.last_store_pc ? *g_rp.last_store_pc : 0u);
  g_rp.attempt.reason = "device_read";
  qv::framegen::render_pass::keep_failure();
  // Disarmed before the throw, so a second refused read or a watchdog overrun during unwinding
  // cannot throw again. run_guest catches Abort by type and does not look at the number.
  if (g_rp.abort_armed) {
    g_rp.abort_armed = 0;
    throw qv::framegen::render_pass::Abort{2};
  }
  // Reached when no catcher is armed: the bus is told to refuse and the fault flag does the rest.
  return 0;
}

}  // extern "C"
