// The render thread, measured two ways.
//
// Ring: commands per second from one producer through a 4 MiB ring to an
// executor that only reads each payload (a flat triangle's 28 bytes), with a
// frame end every 1,000 commands and a limit of 2 frames ahead: the ring's
// own ceiling, without any drawing. Against the same records written by one
// thread into a plain buffer of the same size (the floor of any ring).
//
// Emulation thread per triangle: frames of 2,000 flat triangles and a
// present, drawn by the OpenGL renderer at 1x on a hidden window at once
// (immediate: batches, draw calls and the swap on the emulation thread) and
// recorded for the render thread (recorded: the records and the frame
// boundary, less the time spent waiting for the render thread to catch up).
// Both run interleaved so the machine's noise falls on both; each counts its
// fastest frame. Reported in nanoseconds per triangle and as the ratio
// recorded / immediate.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/render/opengl/gl_bench_window.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_backend/gl_rt.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// ---- ring ----
std::atomic<uint64_t> g_sum{0};
void read_payload(void *, const RenderCommandHeader *h, const void *payload) {
  uint32_t w[7];
  std::memcpy(w, payload, sizeof w);
  g_sum.fetch_add(w[0] + w[6] + h->serial, std::memory_order_relaxed);
}
int no_context(void *, int) { return 1; }

constexpr int kRingCommands = 2000000;
constexpr uint64_t kRingBytes = 4194304;
constexpr int kCommandsPerFrame = 1000;

double plain_buffer_seconds() {
  static std::vector<uint8_t> buffer(kRingBytes);
  const auto t0 = Clock::now();
  uint64_t pos = 0;
  for (int i = 0; i < kRingCommands; ++i) {
    if (pos + 48 > kRingBytes) pos = 0;
    uint32_t *p = reinterpret_cast<uint32_t *>(buffer.data() + pos + 16);
    for (int k = 0; k < 7; ++k) p[k] = uint32_t(i + k);
    pos += 48;
    benchmark::DoNotOptimize(p);
  }
  benchmark::ClobberMemory();
  return since(t0);
}

void BM_RingCommandsPerSecond(benchmark::State &state) {
  double best = 1e9, plain = 1e9;
  for (auto _ : state) {
    const RenderThreadConfig c{kRingBytes, 2, read_payload, no_context, nullptr, nullptr};
    if (!rt_start(&c)) {
      state.SkipWithError("the ring did not start");
      return;
    }
    const auto t0 = Clock::now();
    for (int i = 0; i < kRingCommands; ++i) {
      uint32_t *p = static_cast<uint32_t *>(rt_cmd_begin(9, 0, 28));
      for (int k = 0; k < 7; ++k) p[k] = uint32_t(i + k);
      rt_cmd_commit();
      if (i % kCommandsPerFrame == kCommandsPerFrame - 1) rt_frame_end();
    }
    rt_drain();
    best = std::min(best, since(t0));
    rt_stop();
    plain = std::min(plain, plain_buffer_seconds());
  }
  state.counters["mcommands_per_s"] = kRingCommands / best / 1e6;
  state.counters["ns_per_command"] = best / kRingCommands * 1e9;
  state.counters["ring_over_plain_buffer"] = best / plain;
}
BENCHMARK(BM_RingCommandsPerSecond)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- triangles on the emulation thread ----
constexpr int kTriangles = 2000;

void triangles(const GpuRenderBackend &b, int frame) {
  for (int i = 0; i < kTriangles; ++i) {
    const int x = (i * 37 + frame) % 300, y = (i * 53) % 220;
    b.draw_flat_triangle(x, y, x + 18, y + 3, x + 6, y + 17, uint16_t(i * 97 & 0x7FFF));
  }
}

double immediate_frame(int frame) {
  const auto t0 = Clock::now();
  triangles(GL_BACKEND, frame);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  return since(t0);
}

double recorded_frame(int frame) {
  RenderThreadStats before{};
  rt_get_stats(&before);
  const auto t0 = Clock::now();
  triangles(*gl_backend_get(), frame);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  gl_renderer_render_thread_frame_boundary();
  const double spent = since(t0);
  RenderThreadStats after{};
  rt_get_stats(&after);
  const double waited = double(after.frame_limit_wait_ns - before.frame_limit_wait_ns +
                               after.ring_full_wait_ns - before.ring_full_wait_ns) / 1e9;
  return spent - waited;
}

void BM_EmulationThreadPerTriangle(benchmark::State &state) {
  GlBenchWindow window(state, "render thread bench");
  if (!window.ok()) return;
  double immediate = 1e9, recorded = 1e9;
  int frame = 0;
  for (auto _ : state) {
    immediate = std::min(immediate, immediate_frame(frame++));
    gl_renderer_render_thread_start(2);
    for (int k = 0; k < 3; ++k) recorded = std::min(recorded, recorded_frame(frame++));
    gl_renderer_render_thread_stop();
  }
  state.counters["immediate_ns_per_tri"] = immediate / kTriangles * 1e9;
  state.counters["recorded_ns_per_tri"] = recorded / kTriangles * 1e9;
  state.counters["recorded_over_immediate"] = recorded / immediate;
}
BENCHMARK(BM_EmulationThreadPerTriangle)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
