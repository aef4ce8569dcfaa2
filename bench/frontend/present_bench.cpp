// Per-frame costs of the software present path at native and 4x scale: the
// sixty-frame smoothing of a changed picture (fingerprint, cut measure and
// blend), the PSX_FRAME_BLEND blend, a screenshot's PNG encoding, and the
// on-screen display's text image rebuild.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frontend/video/osd/host_osd.h"
#include "frontend/video/present/present_rules.h"
#include "frontend/video/present/smooth60.h"
#include "render/framegen/png_writer.h"

namespace {

void BM_Smooth60Blend(benchmark::State &state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  std::vector<uint32_t> a(size_t(w) * h, 0xFF203040u), b(size_t(w) * h, 0xFF304050u), frame;
  Smooth60State st;
  bool flip = false;
  for (auto _ : state) {
    // A, A, B, B, ...: every other frame is a change right after a repeat.
    frame = flip ? b : a;
    smooth_60_present_with(st, true, frame.data(), w, h, true);
    frame = flip ? b : a;
    smooth_60_present_with(st, true, frame.data(), w, h, true);
    flip = !flip;
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_Smooth60Blend)->Args({320, 240})->Args({1280, 960});

void BM_FrameBlend(benchmark::State &state) {
  std::vector<uint32_t> frame(320 * 240, 0xFF808080u);
  frame_blend_reset();
  for (auto _ : state) {
    frame_blend_apply(frame.data(), int(frame.size()));
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_FrameBlend);

void BM_PngEncode(benchmark::State &state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint8_t> rgb(size_t(w) * h * 3, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(qv::framegen::png::png_encode_rgb(rgb.data(), w, h));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgb.size()));
}
BENCHMARK(BM_PngEncode)->Args({640, 480})->Args({2560, 1920});

void BM_OsdTextRebuild(benchmark::State &state) {
  host_osd_reset();
  bool flip = false;
  for (auto _ : state) {
    host_osd_set_status(flip ? "Game 60 FPS  1.00x" : "Game 59 FPS  0.99x");
    const uint32_t *px;
    int w, h;
    benchmark::DoNotOptimize(host_osd_image(&px, &w, &h));
    flip = !flip;
  }
}
BENCHMARK(BM_OsdTextRebuild);

}  // namespace
