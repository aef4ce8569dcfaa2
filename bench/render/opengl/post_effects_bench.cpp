// What each built-in post-effect preset adds to a present: the present of
// the same scene plain, with fxaa, fxaa_hq and bloom, at the internal scale
// of the argument (1x and 4x), on a 640 x 480 hidden window.
//
// Each round draws the scene (a precise 3D triangle, a bloom source, and 2D
// rectangles with hard edges) and times only the present with its swap,
// waiting for the GPU before and after. The four forms run interleaved so
// the machine's noise falls on all of them; each counts its fastest present.
// Reported in milliseconds and as the ratio of each preset to the plain
// present.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/render/opengl/gl_bench_window.h"
#include "render/opengl/gl_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

void draw_scene() {
  GL_BACKEND.fill_rect(0, 0, 320, 240, 0);
  const int x[3] = {20, 200, 40}, y[3] = {20, 60, 220};
  GL_BACKEND.set_precise_triangle(1, x[0] << 16, y[0] << 16, x[1] << 16, y[1] << 16, x[2] << 16, y[2] << 16);
  GL_BACKEND.set_depth_triangle(1, 2000, 2000, 2000);
  GL_BACKEND.draw_flat_triangle(x[0], y[0], x[1], y[1], x[2], y[2], 0x001C);
  for (int i = 0; i < 8; ++i) GL_BACKEND.draw_flat_rect(210 + i * 12, 20 + i * 25, 9, 20, 0x7FFF);
}

// One present of the freshly drawn scene, in seconds.
double present_once() {
  draw_scene();
  glFinish();
  const auto t0 = Clock::now();
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  glFinish();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Form {
  const char *name;
  float bloom;
  int post_aa;
};
constexpr Form kForms[] = {{"plain", 0.0f, 0}, {"fxaa", 0.0f, 1}, {"fxaa_hq", 0.0f, 2}, {"bloom", 1.0f, 0}};

void BM_PresetOverPlainPresent(benchmark::State &state) {
  GlBenchWindow window(state, "post effects bench", int(state.range(0)));
  if (!window.ok()) return;
  GL_BACKEND.set_color_modulation(128, 128, 128, 1);
  double best[4] = {1e9, 1e9, 1e9, 1e9};
  for (auto _ : state) {
    for (int f = 0; f < 4; ++f) {
      gl_renderer_set_bloom(kForms[f].bloom);
      gl_renderer_set_post_aa(kForms[f].post_aa);
      present_once();  // the first present of a form builds its programs and surfaces
      best[f] = std::min(best[f], present_once());
    }
  }
  gl_renderer_set_bloom(0.0f);
  gl_renderer_set_post_aa(0);
  for (int f = 0; f < 4; ++f) {
    state.counters[std::string(kForms[f].name) + "_ms"] = best[f] * 1e3;
    if (f) state.counters[std::string(kForms[f].name) + "_over_plain"] = best[f] / best[0];
  }
}
// Argument: the internal scale.
BENCHMARK(BM_PresetOverPlainPresent)->Arg(1)->Arg(4)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
