// What native-wide drawing and the high-resolution window cost against the
// same scene at 1x, on the OpenGL renderer on a hidden window.
//
// The scene is a grid of 2,048 Gouraud triangles over a 320 x 240 display,
// its outer columns reaching 53 px past both edges. A frame: the scene drawn
// and the picture presented, waiting for the GPU at the end. Plain: at 1x
// through the VRAM present. Wide: at 1x with a native-wide target, through
// the wide present. Tiled: at 4x with the full-VRAM surface held at 1x by a
// forced texture limit, so the display's columns are a window tile the
// batches are replayed into. Plain and wide run interleaved on one context;
// tiled on a second one, after them. Each counts its fastest frame; reported
// in milliseconds and as the ratios wide / plain and tiled / plain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/render/opengl/gl_bench_window.h"
#include "diag/switches.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/gl_internal.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
constexpr int kCols = 32, kRows = 32, kWide = 426, kMargin = 53;

void draw_scene(int frame) {
  const int x0 = -kMargin, w = 320 + 2 * kMargin;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const int ax = x0 + c * w / kCols, bx = x0 + (c + 1) * w / kCols;
      const int ay = r * 240 / kRows, by = (r + 1) * 240 / kRows;
      const uint16_t k = uint16_t((r * 7 + c * 3 + frame) & 31);
      GL_BACKEND.draw_gouraud_triangle(ax, ay, k, bx, ay, uint16_t(k << 5), ax, by, uint16_t(k << 10));
      GL_BACKEND.draw_gouraud_triangle(bx, ay, uint16_t(k << 5), bx, by, k, ax, by, uint16_t(k << 10));
    }
  }
}

double frame(int n, bool wide) {
  const auto t0 = Clock::now();
  if (wide) {
    GL_BACKEND.wide_configure(kWide, kMargin);
    GL_BACKEND.wide_set_target(0);
  } else {
    GL_BACKEND.wide_configure(0, 0);
  }
  draw_scene(n);
  if (!wide || !gl_renderer_present_wide_fbo(0, 0, 240, 0)) gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  glFinish();
  return since(t0);
}

void BM_WideAndTiledOverPlain(benchmark::State &state) {
  double plain = 1e9, wide = 1e9, tiled = 1e9;
  int n = 0;
  {
    GlBenchWindow w(state, "native-wide bench");
    if (!w.ok()) return;
    sw_set_faithful_authority(0);
    GL_BACKEND.set_draw_area(0, 0, 319, 239);
    for (auto _ : state) {
      plain = std::min(plain, frame(n++, false));
      wide = std::min(wide, frame(n++, true));
    }
  }
  setenv("PSX_GL_MAX_DIM", "3072", 1);
  psx_switch_cache_reset();
  bool tiled_ok = false;
  {
    GlBenchWindow w(state, "native-wide bench", 4);
    tiled_ok = w.ok() && gl_renderer.hiw;
    GL_BACKEND.set_draw_area(0, 0, 319, 239);
    for (int i = 0; tiled_ok && i < int(state.iterations()); ++i) tiled = std::min(tiled, frame(n++, false));
  }
  unsetenv("PSX_GL_MAX_DIM");
  psx_switch_cache_reset();
  state.counters["plain_ms"] = plain * 1e3;
  state.counters["wide_ms"] = wide * 1e3;
  state.counters["wide_over_plain"] = wide / plain;
  if (tiled_ok) {
    state.counters["tiled_4x_ms"] = tiled * 1e3;
    state.counters["tiled_over_plain"] = tiled / plain;
  }
}
BENCHMARK(BM_WideAndTiledOverPlain)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
