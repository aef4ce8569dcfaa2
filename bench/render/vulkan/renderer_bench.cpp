// The same draw-heavy frame through the three renderers' backend tables:
// the software rasteriser, the OpenGL renderer on Mesa's llvmpipe and the
// Vulkan renderer on Mesa's lavapipe, all at 1x. A frame is a textured
// background, 2,000 flat and Gouraud triangles, 600 sprites of three colour
// depths, 200 semi-transparent rectangles and lines, and a VRAM read that
// waits for the frame (one read-back on the GPU renderers). Needs a
// display (xvfb-run); prints each renderer's time per frame against the
// software rasteriser's, measured in this run.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/vulkan/vk_backend.h"

namespace {
using Backend = const GpuRenderBackend &;

// Function-local static, zero-filled on first use and alive until exit, so the pointer each
// backend's init receives stays valid. All three benchmarks share this one array.
std::vector<uint16_t> &vram() {
  static std::vector<uint16_t> v(1024 * 512);
  return v;
}

void textures(Backend b) {
  std::vector<uint16_t> px(256 * 256);
  // The product passes 16 bits and wraps, yet no texel comes out 0, a value the console leaves
  // undrawn. At x = 1, y = 1: 7 ^ 3 = 4, 4 * 37 + 1 = 149.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) px[size_t(y) * 256 + x] = uint16_t(1 + ((x * 7) ^ (y * 3)) * 37);
  b.vram_transfer_in(512, 0, 256, 256, px.data());
  std::vector<uint16_t> clut(256);
  // 0x0421 adds one to each 5-bit channel, so entries 1 to 31 are greys (31 gives 0xFFFF); from 32
  // on the channels carry into each other. Entry 0 stays transparent.
  for (int i = 0; i < 256; ++i) clut[size_t(i)] = uint16_t(i == 0 ? 0 : 0x8000 | i * 0x0421);
  b.vram_transfer_in(0, 500, 256, 1, clut.data());
}

// One frame; the pseudo-random walk is the same for every renderer.
void frame(Backend b) {
  uint32_t seed = 12345;
  // Gives 0 to n - 1; n must be positive. The low 8 bits are dropped because they repeat with
  // short periods in such a generator. The first call, rnd(300), turns the seed into 87628868,
  // shifts it to 342300 and returns 0.
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  b.set_semi_transparency(0, 0);
  b.set_mask_bits(0, 0);
  b.set_color_modulation(128, 128, 128, 0);
  b.draw_textured_rect(0, 0, 320, 240, 0, 0, 0, 0, 8 | 2 << 7);
  // No shape in the frame reaches past x = 338 or y = 241, so the texels at x = 512 and the
  // palette on row 500 survive, and one upload serves every frame.
  for (int i = 0; i < 1000; ++i) {
    const int x = rnd(300), y = rnd(220);
    b.draw_flat_triangle(x, y, x + 20 + rnd(20), y + rnd(10), x + rnd(10), y + 20, uint16_t(rnd(0x7FFF)));
    b.draw_gouraud_triangle(x, y, uint16_t(rnd(0x7FFF)), x + 24, y + 4, uint16_t(rnd(0x7FFF)), x + 6, y + 22,
                            uint16_t(rnd(0x7FFF)));
  }
  // Page 8 starts at x = 8 * 64 = 512, where the texels were put; bits 7 and 8 choose 4-bit, 8-bit
  // or direct colour. The sprites take the three in turn, 200 each.
  const uint16_t pages[3] = {8, 8 | 1 << 7, 8 | 2 << 7};
  for (int i = 0; i < 600; ++i)
    b.draw_textured_rect(rnd(300), rnd(220), 16, 16, rnd(200), rnd(200), 0, 500, pages[i % 3]);
  b.set_semi_transparency(1, 0);
  for (int i = 0; i < 200; ++i) {
    b.draw_flat_rect(rnd(280), rnd(200), 32, 32, uint16_t(rnd(0x7FFF)));
    b.draw_line(rnd(320), rnd(240), rnd(320), rnd(240), 0x7FFF);
  }
  b.set_semi_transparency(0, 0);
}

// Keyed by renderer name. The library may call a benchmark several times while it settles the
// iteration count; each call overwrites the entry, so the last one counts. A skipped renderer has
// none.
std::map<std::string, double> g_ms_per_frame;

// The first finish keeps the texture upload out of the timing; the one in the loop charges each
// frame with its own outstanding work.
template <class Finish>
void run(benchmark::State &state, Backend b, const char *name, Finish finish) {
  textures(b);
  finish();
  int frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    frame(b);
    benchmark::DoNotOptimize(b.vram_read(100, 100));
    finish();
    ++frames;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  g_ms_per_frame[name] = ms / frames;
}

void BM_Software(benchmark::State &state) {
  SW_BACKEND.set_scale(1);
  SW_BACKEND.init(vram().data());
  sw_set_faithful_authority(0);
  run(state, SW_BACKEND, "software", [] {});
}

SDL_Window *window(Uint32 flags) {
  // SDL is started once and left running for the next benchmark. A null return covers a missing
  // display, a failed start and a failed window alike.
  if (!std::getenv("DISPLAY") || (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_Init(SDL_INIT_VIDEO) != 0)) return nullptr;
  return SDL_CreateWindow("quorvalen renderer bench", 0, 0, 640, 480, flags | SDL_WINDOW_HIDDEN);
}

void BM_OpenGl(benchmark::State &state) {
  // SDL reads these attributes when it creates the window and the context, so they have to come
  // first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window *w = window(SDL_WINDOW_OPENGL);
  if (!w) return state.SkipWithError("no display");
  GL_BACKEND.init(vram().data());
  GL_BACKEND.set_scale(1);
  gl_renderer_set_cpu_auth_dual(0);
  gl_renderer_set_swap_interval(0);
  if (!gl_renderer_init_context(w)) return state.SkipWithError("no OpenGL 3.3");
  sw_set_faithful_authority(0);
  run(state, GL_BACKEND, "opengl", [] { gl_renderer_sync_cpu(); });
  // The context belongs to the window, so the renderer is shut down before the window goes.
  gl_renderer_shutdown();
  SDL_DestroyWindow(w);
}

void BM_Vulkan(benchmark::State &state) {
  // The Vulkan loader reads this variable when it looks for drivers, so it is set before the
  // window and the renderer. A value already in the environment wins, which lets a run pick
  // another driver.
  if (!std::getenv("VK_ICD_FILENAMES")) setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
  SDL_Window *w = window(SDL_WINDOW_VULKAN);
  if (!w) return state.SkipWithError("no display");
  VK_BACKEND.init(vram().data());
  VK_BACKEND.set_scale(1);
  vk_renderer_set_present_mode(0);
  if (!vk_renderer_init_context(w)) return state.SkipWithError("no Vulkan");
  sw_set_faithful_authority(0);
  run(state, VK_BACKEND, "vulkan", [] { vk_renderer_sync_cpu(); });
  vk_renderer_shutdown();
  SDL_DestroyWindow(w);
}

}  // namespace

// Wall time decides when a run is long enough, since work on a driver's own threads would not show
// in this thread's CPU time.
BENCHMARK(BM_Software)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_OpenGl)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Vulkan)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Ratios wait until all benchmarks have run. If a filter leaves the software one out there is no
  // baseline and nothing is printed; with 4 ms for software and 6 ms for OpenGL, the latter shows
  // 1.50.
  const auto sw = g_ms_per_frame.find("software");
  if (sw != g_ms_per_frame.end())
    for (const auto &[name, ms] : g_ms_per_frame)
      std::printf("%s: %.3f ms per frame, %.2f x the software rasteriser's time\n", name.c_str(), ms,
                  ms / sw->second);
  if (SDL_WasInit(0)) SDL_Quit();
  return 0;
}
