// Software rasteriser throughput at native resolution: flat, shaded and
// textured triangles, rectangles and fills, in megapixels per second.
// Each iteration draws a 256 x 256 square (two triangles or one rectangle)
// at one of 16 positions, 65,536 pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "gpu/sw/sw_raster.h"
#include "gpu/sw/sw_span.h"
#include "platform/clock.h"

namespace {
constexpr int kSide = 256;
constexpr double kPixels = kSide * kSide;

std::vector<uint16_t> &vram() {
  static std::vector<uint16_t> v(1024 * 512);
  return v;
}

// A bound rasteriser with an 8-bit texture at page x 640 (CLUT at row 500),
// a 4-bit one at page x 768 (CLUT at row 501) and a 15-bit one at x 832.
void setup() {
  auto &v = vram();
  sw_renderer_init(v.data());
  sw_renderer_set_scale(1);
  sw_set_draw_area(0, 0, 1023, 511);
  for (int y = 0; y < 256; y++) {
    for (int x = 0; x < 128; x++) v[y * 1024 + 640 + x] = (uint16_t)(((x * 2) ^ y) | (((x * 2 + 1) ^ y) & 255) << 8);
    for (int x = 0; x < 64; x++) v[y * 1024 + 768 + x] = (uint16_t)(x * 0x1111 + y);
    for (int x = 0; x < 64; x++) v[y * 1024 + 832 + x] = (uint16_t)(1 + x * 31 + y);
  }
  for (int i = 0; i < 256; i++) {
    v[500 * 1024 + i] = (uint16_t)(1 + i * 127);
    v[501 * 1024 + i] = (uint16_t)(1 + i * 2047);
  }
  sw_set_color_modulation(96, 128, 160, 0);
  sw_set_semi_transparency(0, 0);
  sw_set_mask_bits(0, 0);
}

inline void origin(int i, int &x, int &y) {
  x = (i & 3) * 64;
  y = ((i >> 2) & 3) * 32;
}

void report(benchmark::State &state) {
  state.counters["Mpixel/s"] =
      benchmark::Counter((double)state.iterations() * kPixels / 1e6, benchmark::Counter::kIsRate);
}

// One draw(x, y) per iteration, the origin moving over a 4 x 4 grid, then
// the fill rate.
template <class Draw>
void draw_over_grid(benchmark::State &state, Draw draw) {
  int i = 0;
  for (auto _ : state) {
    int x, y;
    origin(i++, x, y);
    draw(x, y);
  }
  report(state);
}

void BM_FlatTriangles(benchmark::State &state) {
  setup();
  draw_over_grid(state, [&](int x, int y) {
    sw_draw_flat_triangle(x, y, x + kSide, y, x, y + kSide, 0x1234);
    sw_draw_flat_triangle(x + kSide, y, x, y + kSide, x + kSide, y + kSide, 0x4321);
  });
}

void BM_FlatTrianglesBlended(benchmark::State &state) {
  setup();
  sw_set_semi_transparency(1, 0);
  draw_over_grid(state, [&](int x, int y) {
    sw_draw_flat_triangle(x, y, x + kSide, y, x, y + kSide, 0x1234);
    sw_draw_flat_triangle(x + kSide, y, x, y + kSide, x + kSide, y + kSide, 0x4321);
  });
}

void BM_GouraudTriangles(benchmark::State &state) {
  setup();
  draw_over_grid(state, [&](int x, int y) {
    sw_draw_gouraud_triangle(x, y, 0x001F, x + kSide, y, 0x03E0, x, y + kSide, 0x7C00);
    sw_draw_gouraud_triangle(x + kSide, y, 0x03E0, x, y + kSide, 0x7C00, x + kSide, y + kSide, 0x7FFF);
  });
}

void textured(benchmark::State &state, uint16_t page, uint16_t clut_y) {
  setup();
  draw_over_grid(state, [&](int x, int y) {
    sw_draw_textured_triangle(x, y, 0, 0, x + kSide, y, 255, 0, x, y + kSide, 0, 255, 0, clut_y, page);
    sw_draw_textured_triangle(x + kSide, y, 255, 0, x, y + kSide, 0, 255, x + kSide, y + kSide, 255, 255, 0,
                              clut_y, page);
  });
}

void BM_TexturedTriangles8BitClut(benchmark::State &state) { textured(state, 10 | 1 << 7, 500); }
void BM_TexturedTriangles4BitClut(benchmark::State &state) { textured(state, 12, 501); }
void BM_TexturedTriangles15Bit(benchmark::State &state) { textured(state, 13 | 2 << 7, 0); }

void BM_ShadedTexturedTriangles8BitClut(benchmark::State &state) {
  setup();
  const uint16_t page = 10 | 1 << 7;
  draw_over_grid(state, [&](int x, int y) {
    sw_draw_shaded_textured_triangle(x, y, 0, 0, 0x808080, x + kSide, y, 255, 0, 0xFF4020, x, y + kSide, 0, 255,
                                     0x2040FF, 0, 500, page, 0);
    sw_draw_shaded_textured_triangle(x + kSide, y, 255, 0, 0xFF4020, x, y + kSide, 0, 255, 0x2040FF, x + kSide,
                                     y + kSide, 255, 255, 0x808080, 0, 500, page, 0);
  });
}

void BM_FlatRects(benchmark::State &state) {
  setup();
  draw_over_grid(state, [&](int x, int y) {
    sw_draw_flat_rect(x, y, kSide, kSide, 0x1234);
  });
}

void BM_TexturedRects8BitClut(benchmark::State &state) {
  setup();
  draw_over_grid(state, [&](int x, int y) {
    sw_draw_textured_rect(x, y, kSide, kSide, 0, 0, 0, 500, 10 | 1 << 7);
  });
}

void BM_Fills(benchmark::State &state) {
  setup();
  draw_over_grid(state, [&](int x, int y) {
    sw_fill_rect(x, y, kSide, kSide, 0x1234);
  });
}

// The Gouraud span's two forms on the same spans, in alternating batches:
// the fixed-point runs against the float form they are held equal to.
// Spans of 16 to 271 pixels whose channels change by up to range(0) across
// them (4: smooth shading, 31: the steepest); reported as how many times
// faster the fixed-point form is. The rasteriser takes the runs only where
// they are long (gpu/sw/sw_triangle.cpp).
void BM_GouraudSpanFixedAgainstFloat(benchmark::State &state) {
  const int steepest = static_cast<int>(state.range(0));
  constexpr int kSpans = 64;
  struct Span {
    int span, lc[3], dc[3];
  };
  Span spans[kSpans];
  uint32_t x = 12345;
  const auto next = [&x](int n) {
    x = x * 1664525u + 1013904223u;
    return static_cast<int>((x >> 8) % static_cast<uint32_t>(n));
  };
  for (Span &sp : spans) {
    sp.span = 16 + next(256);
    for (int c = 0; c < 3; c++) {
      sp.lc[c] = next(32 - steepest);
      sp.dc[c] = next(steepest + 1);
    }
  }
  std::vector<uint16_t> line(512);
  uint16_t *out = line.data();
  double fixed_s = 0, float_s = 0;
  int64_t pixels = 0;
  for (auto _ : state) {
    const uint64_t t0 = qv::platform::thread_cpu_ns();
    for (const Span &sp : spans)
      qv::sw::gouraud_span_fixed(0, sp.span, sp.span, sp.lc, sp.dc, [out](int i, int count, uint16_t c) {
        qv::sw::fill_pixels(out + i, count, c);
      });
    benchmark::DoNotOptimize(out);
    const uint64_t t1 = qv::platform::thread_cpu_ns();
    for (const Span &sp : spans)
      qv::sw::gouraud_span_float(0, sp.span, sp.span, sp.lc, sp.dc, [out](int i, uint16_t c) { out[i] = c; });
    benchmark::DoNotOptimize(out);
    const uint64_t t2 = qv::platform::thread_cpu_ns();
    fixed_s += static_cast<double>(t1 - t0) * 1e-9;
    float_s += static_cast<double>(t2 - t1) * 1e-9;
    for (const Span &sp : spans) pixels += sp.span;
  }
  state.counters["fixed_ns_per_pixel"] = fixed_s * 1e9 / static_cast<double>(pixels ? pixels : 1);
  state.counters["float_ns_per_pixel"] = float_s * 1e9 / static_cast<double>(pixels ? pixels : 1);
  state.counters["fixed_times_faster"] = fixed_s > 0 ? float_s / fixed_s : 0;
}

// Untextured rows under blending, in alternating batches: the run loop
// chosen once per row by blend mode and mask check against the per-pixel
// pipeline it is held equal to, over rows of 8 to 263 pixels in blend mode
// range(0); reported as how many times faster the run loop is.
void BM_BlendedRunAgainstPixels(benchmark::State &state) {
  setup();
  sw_set_semi_transparency(1, static_cast<int>(state.range(0)));
  std::vector<uint16_t> line(512);
  for (size_t i = 0; i < line.size(); i++) line[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  uint16_t *out = line.data();
  double run_s = 0, pixel_s = 0;
  int64_t pixels = 0;
  for (auto _ : state) {
    const uint64_t t0 = qv::platform::thread_cpu_ns();
    for (int n = 8; n < 264; n++) qv::sw::plot_color_run(out, n, static_cast<uint16_t>(0x1234 + n));
    benchmark::DoNotOptimize(out);
    const uint64_t t1 = qv::platform::thread_cpu_ns();
    for (int n = 8; n < 264; n++)
      for (int i = 0; i < n; i++) qv::sw::plot_color(out + i, static_cast<uint16_t>(0x1234 + n));
    benchmark::DoNotOptimize(out);
    const uint64_t t2 = qv::platform::thread_cpu_ns();
    run_s += static_cast<double>(t1 - t0) * 1e-9;
    pixel_s += static_cast<double>(t2 - t1) * 1e-9;
    pixels += (8 + 263) * 256 / 2;
  }
  state.counters["run_ns_per_pixel"] = run_s * 1e9 / static_cast<double>(pixels ? pixels : 1);
  state.counters["pixel_ns_per_pixel"] = pixel_s * 1e9 / static_cast<double>(pixels ? pixels : 1);
  state.counters["run_times_faster"] = run_s > 0 ? pixel_s / run_s : 0;
}

BENCHMARK(BM_FlatTriangles);
BENCHMARK(BM_FlatTrianglesBlended);
BENCHMARK(BM_GouraudTriangles);
BENCHMARK(BM_TexturedTriangles8BitClut);
BENCHMARK(BM_TexturedTriangles4BitClut);
BENCHMARK(BM_TexturedTriangles15Bit);
BENCHMARK(BM_ShadedTexturedTriangles8BitClut);
BENCHMARK(BM_FlatRects);
BENCHMARK(BM_TexturedRects8BitClut);
BENCHMARK(BM_Fills);
BENCHMARK(BM_GouraudSpanFixedAgainstFloat)->Arg(4)->Arg(31);
BENCHMARK(BM_BlendedRunAgainstPixels)->Arg(0)->Arg(2);
}  // namespace
