// Decode speed of the MDEC: a 320x240 picture of 300 colour macroblocks
// decoded through the DMA entry points and read back, as a movie frame is.
// Reported as macroblocks per second and as the frame's time over the 1 ms
// goal (one core; below 1 meets it). The kernel benchmarks compare the
// vector transforms with their reference forms on the same data.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "devices/mdec.h"
#include "devices/mdec_kernels.h"
#include "tests/devices/mdec_reference_model.h"
#include "tests/devices/mdec_test_util.h"

namespace {

using namespace mdec_test;

constexpr double kFrameGoalSeconds = 1e-3;

struct Prepared {
  mdec_model::Frame frame = mdec_model::make_frame(320, 240);
  std::vector<uint32_t> words = pack(frame.stream);
};
const Prepared &prepared() {
  static const Prepared p;
  return p;
}

void decode_frames(benchmark::State &state, int depth) {
  const Prepared &p = prepared();
  mdec_init();
  set_quant(p.frame.tables.luma, p.frame.tables.chroma);
  set_scale(p.frame.tables.scale);
  const uint32_t cmd = decode_command(depth, false, false, uint32_t(p.words.size()));
  std::vector<uint32_t> out(300 * 768 / 4 + 16);
  uint32_t words_out = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    mdec_dma_write_words(&cmd, 1);
    mdec_dma_write_words(p.words.data(), uint32_t(p.words.size()));
    words_out = mdec_dma_read_words(out.data(), uint32_t(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (words_out * 4 != 300u * (depth == 2 ? 768 : 512)) state.SkipWithError("the frame did not decode whole");
  const double frames = double(state.iterations());
  state.counters["Mmacroblock/s"] = benchmark::Counter(frames * 300 / 1e6, benchmark::Counter::kIsRate);
  state.counters["frame/goal"] = seconds / frames / kFrameGoalSeconds;
}

void BM_Frame320x240_24bit(benchmark::State &state) { decode_frames(state, 2); }
void BM_Frame320x240_15bit(benchmark::State &state) { decode_frames(state, 3); }

// The blocks of the picture, as the decoder sees them before the transform.
const std::vector<std::array<int16_t, 64>> &picture_coefficients() {
  static const std::vector<std::array<int16_t, 64>> blocks = [] {
    const Prepared &p = prepared();
    std::vector<std::array<int16_t, 64>> out;
    uint32_t pos = 0;
    const uint32_t n = uint32_t(p.frame.stream.size());
    while (pos < n) {
      std::array<int16_t, 64> b;
      mdec_kernels::decode_rle_block(p.frame.stream.data(), n, &pos, p.frame.tables.luma, b.data());
      out.push_back(b);
    }
    return out;
  }();
  return blocks;
}

template <bool kVector>
void BM_Idct(benchmark::State &state) {
  const auto &blocks = picture_coefficients();
  int16_t scale[64];
  for (int i = 0; i < 64; ++i) scale[(i % 8) * 8 + i / 8] = int16_t(int16_t(prepared().frame.tables.scale[i]) >> 3);
  mdec_kernels::IdctMatrix m;
  mdec_kernels::idct_prepare(scale, &m);
  alignas(16) int16_t work[64];
  size_t i = 0;
  for (auto _ : state) {
    std::memcpy(work, blocks[i].data(), sizeof work);
    if (kVector) mdec_kernels::idct(work, m);
    else mdec_kernels::idct_reference(work, scale);
    benchmark::DoNotOptimize(work);
    if (++i == blocks.size()) i = 0;
  }
  state.counters["Mblock/s"] = benchmark::Counter(double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

template <bool kVector>
void BM_ColourConversion24(benchmark::State &state) {
  alignas(16) int16_t blocks[6][64];
  for (int b = 0; b < 6; ++b)
    for (int i = 0; i < 64; ++i) blocks[b][i] = int16_t((b * 37 + i * 11) % 256 - 128);
  uint8_t out[768];
  const mdec_kernels::ColorFormat f{true, false, false};
  for (auto _ : state) {
    if (kVector) mdec_kernels::convert_macroblock(blocks, f, out);
    else mdec_kernels::convert_macroblock_reference(blocks, f, out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["Mmacroblock/s"] =
      benchmark::Counter(double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Frame320x240_24bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame320x240_15bit)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Idct, true);
BENCHMARK_TEMPLATE(BM_Idct, false);
BENCHMARK_TEMPLATE(BM_ColourConversion24, true);
BENCHMARK_TEMPLATE(BM_ColourConversion24, false);
