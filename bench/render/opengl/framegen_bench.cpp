// What one generated frame costs against one rendered frame of the same
// scene, on the OpenGL renderer at 1x on a hidden window.
//
// The scene is a mesh of 3,200 flat triangles under a camera move. A
// rendered frame: the mesh drawn and the picture presented and swapped. A
// generated frame: frame generation's tick at half of the source period
// (placement of every vertex, replay of the recorded frame into the
// generation surface, the uncovered margins, present and swap; or, with
// depth reprojection, the warp of the captured real picture, the resolve and
// the objects-only replay). Both wait
// for the GPU at the end and run interleaved so the machine's noise falls
// on both; each counts its fastest frame. Reported in milliseconds and as
// the ratio generated / rendered.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/render/opengl/gl_bench_window.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "tests/render/opengl/gl_fg_scene.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
constexpr int kGrid = 41;  // 40 x 40 cells, two triangles each

double rendered_frame(const fgs::Mesh &m) {
  const auto t0 = Clock::now();
  fgs::draw_mesh(m);
  gl_renderer_present_vram(0, 0, fgs::kW, fgs::kH, 0, 0);
  glFinish();
  return since(t0);
}

double generated_frame() {
  const auto t0 = Clock::now();
  fgs::generate_half();
  glFinish();
  return since(t0);
}

void BM_GeneratedOverRendered(benchmark::State &state) {
  GlBenchWindow window(state, "frame generation bench");
  if (!window.ok()) return;
  const fgs::Mesh older = fgs::mesh({0, 0, 0}, kGrid), newer = fgs::mesh({24, -8, 0}, kGrid);
  fgs::plan_pair(older, newer, int(state.range(0)));
  if (!glfg.fit.ok) {
    state.SkipWithError("the camera fit refused the scene");
    return;
  }
  double rendered = 1e9, generated = 1e9;
  for (auto _ : state) {
    rendered = std::min(rendered, rendered_frame(newer));
    generated = std::min(generated, generated_frame());
  }
  glfg.on = 0;
  fg_surfaces_free();
  rp_free();
  fg_release_capture();
  state.counters["rendered_ms"] = rendered * 1e3;
  state.counters["generated_ms"] = generated * 1e3;
  state.counters["generated_over_rendered"] = generated / rendered;
}
// Argument 0: display-list replay; 1: depth reprojection.
BENCHMARK(BM_GeneratedOverRendered)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
