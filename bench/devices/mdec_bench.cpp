// Decode speed of the MDEC: a 320x240 picture of 300 colour macroblocks
// decoded through the DMA entry points and read back, as a movie frame is.
// Reported as macroblocks per second and as the frame's time over the 1 ms
// goal (one core; below 1 meets it). The kernel benchmarks compare the
// vector transforms with their reference forms on the same data; the last
// one measures both on the picture's blocks in one run and reports the
// plain form's time over the vector form's (plain_over_vector).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_kernels.h"
#include "tests/devices/mdec_reference_model.h"
#include "tests/devices/mdec_test_util.h"

namespace {

using namespace mdec_test;

constexpr double kFrameGoalSeconds = 1e-3;

// Member order matters here: words is packed from frame, so frame has to be declared, and
// therefore built, first.
struct Prepared {
  mdec_model::Frame frame = mdec_model::make_frame(320, 240);
  std::vector<uint32_t> words = pack(frame.stream);
};
// Built on the first call and then shared, so every benchmark works on the same picture. Each
// caller fetches it before its timed loop, which keeps the cost of making it out of the results.
const Prepared &prepared() {
  static const Prepared p;
  return p;
}

// Depth 2 selects 24-bit output and 3 selects 15-bit. The reset and the table uploads happen once,
// before the clock starts, and serve every frame of the loop.
void decode_frames(benchmark::State &state, int depth) {
  const Prepared &p = prepared();
  mdec_init();
  set_quant(p.frame.tables.luma, p.frame.tables.chroma);
  set_scale(p.frame.tables.scale);
  const uint32_t cmd = decode_command(depth, false, false, uint32_t(p.words.size()));
  // Sized for the larger format: 300 macroblocks of 768 bytes are 57,600 words. The 16 spare words
  // let a read return more than a whole frame, which the size check after the loop then notices.
  std::vector<uint32_t> out(300 * 768 / 4 + 16);
  uint32_t words_out = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The command word goes first because it carries the count of the parameter words that follow.
    mdec_dma_write_words(&cmd, 1);
    mdec_dma_write_words(p.words.data(), uint32_t(p.words.size()));
    words_out = mdec_dma_read_words(out.data(), uint32_t(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Checks the last frame's size: 57,600 words at 24 bits, 38,400 at 15 bits.
  if (words_out * 4 != 300u * (depth == 2 ? 768 : 512)) state.SkipWithError("the frame did not decode whole");
  const double frames = double(state.iterations());
  state.counters["Mmacroblock/s"] = benchmark::Counter(frames * 300 / 1e6, benchmark::Counter::kIsRate);
  // Half a second for 1,000 frames gives 0.5, half the allowed time.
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
      // Each call moves pos on to the start of the next block, which is what ends the loop.
      qv::mdec::kernels::decode_rle_block(p.frame.stream.data(), n, &pos, p.frame.tables.luma, b.data());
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
  // Transposes the table while scaling it down: entry 10 (row 1, column 2) lands at 17 (row 2,
  // column 1). The inner cast makes the shift act on a signed 16-bit value, so 0x8000 becomes
  // -4096.
  for (int i = 0; i < 64; ++i) scale[(i % 8) * 8 + i / 8] = int16_t(int16_t(prepared().frame.tables.scale[i]) >> 3);
  qv::mdec::kernels::IdctMatrix m;
  qv::mdec::kernels::idct_prepare(scale, &m);
  alignas(16) int16_t work[64];
  size_t i = 0;
  for (auto _ : state) {
    // The transform overwrites its input, so each iteration needs a fresh copy. Both forms pay for
    // that copy within the measured time.
    std::memcpy(work, blocks[i].data(), sizeof work);
    if (kVector) qv::mdec::kernels::idct(work, m);
    else qv::mdec::kernels::idct_reference(work, scale);
    benchmark::DoNotOptimize(work);
    if (++i == blocks.size()) i = 0;
  }
  state.counters["Mblock/s"] = benchmark::Counter(double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

template <bool kVector>
void BM_ColourConversion24(benchmark::State &state) {
  alignas(16) int16_t blocks[6][64];
  // A fixed pattern within -128..127; block 5, entry 63 gives 878 % 256 - 128 = -18.
  for (int b = 0; b < 6; ++b)
    for (int i = 0; i < 64; ++i) blocks[b][i] = int16_t((b * 37 + i * 11) % 256 - 128);
  uint8_t out[768];
  const qv::mdec::kernels::ColorFormat f{true, false, false};
  for (auto _ : state) {
    if (kVector) qv::mdec::kernels::convert_macroblock(blocks, f, out);
    else qv::mdec::kernels::convert_macroblock_reference(blocks, f, out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["Mmacroblock/s"] =
      benchmark::Counter(double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// CPU time of the calling thread, so time spent descheduled does not count against whichever form
// was running.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Takes a copy because nth_element reorders it. An even count yields the upper middle value: {4,
// 1, 3, 2} gives 3. An empty list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The picture's 300 macroblocks through the inverse DCT (the DC-only form
// where a block allows it) and the colour conversion at 24 and at 15 bits:
// the vector forms and the plain forms alternate in each iteration, and the
// outputs must agree.
void BM_KernelsVectorAgainstPlain(benchmark::State &state) {
  const auto &blocks = picture_coefficients();
  int16_t scale[64];
  for (int i = 0; i < 64; ++i) scale[(i % 8) * 8 + i / 8] = int16_t(int16_t(prepared().frame.tables.scale[i]) >> 3);
  qv::mdec::kernels::IdctMatrix m;
  qv::mdec::kernels::idct_prepare(scale, &m);
  // Worked out ahead of the timed part, so the vector form's time does not include the search for
  // blocks whose last 63 coefficients are zero.
  std::vector<bool> dc_only(blocks.size());
  for (size_t b = 0; b < blocks.size(); ++b)
    dc_only[b] = std::all_of(blocks[b].begin() + 1, blocks[b].end(), [](int16_t v) { return v == 0; });
  const size_t macroblocks = blocks.size() / 6;
  // Index 0 holds the vector form's results and index 1 the plain form's, here and in ns and
  // batch.
  std::vector<uint8_t> out[2];
  for (auto &o : out) o.resize(macroblocks * (qv::mdec::kernels::kMacroblockBytes24 + qv::mdec::kernels::kMacroblockBytes15));
  std::vector<double> ns[2], ratio;
  bool agree = true;
  for (auto _ : state) {
    double batch[2];
    for (int plain = 0; plain < 2; ++plain) {
      uint8_t *dst = out[plain].data();
      const double t0 = thread_seconds();
      for (size_t mb = 0; mb < macroblocks; ++mb) {
        alignas(16) int16_t work[6][64];
        for (int k = 0; k < 6; ++k) {
          const size_t b = mb * 6 + size_t(k);
          std::memcpy(work[k], blocks[b].data(), sizeof work[k]);
          // The plain form runs the full transform even on DC-only blocks, so the ratio includes
          // the gain from the shortcut.
          if (plain) qv::mdec::kernels::idct_reference(work[k], scale);
          else if (dc_only[b]) qv::mdec::kernels::idct_dc(work[k], m);
          else qv::mdec::kernels::idct(work[k], m);
        }
        // Both conversions read the same transformed blocks, and their outputs lie one after the
        // other in dst.
        for (const bool rgb24 : {true, false}) {
          const qv::mdec::kernels::ColorFormat f{rgb24, false, false};
          if (plain) qv::mdec::kernels::convert_macroblock_reference(work, f, dst);
          else qv::mdec::kernels::convert_macroblock(work, f, dst);
          dst += rgb24 ? qv::mdec::kernels::kMacroblockBytes24 : qv::mdec::kernels::kMacroblockBytes15;
        }
      }
      batch[plain] = (thread_seconds() - t0) * 1e9 / double(macroblocks);
      ns[plain].push_back(batch[plain]);
      benchmark::DoNotOptimize(out[plain].data());
    }
    // Compared after both timings are taken; one mismatch keeps agree false for the rest of the
    // run.
    agree = agree && out[0] == out[1];
    // Dividing within one iteration pairs measurements taken close together; 3,000 ns against
    // 1,000 ns gives 3. The median is then taken over these ratios.
    ratio.push_back(batch[1] / batch[0]);
  }
  // Returns before the counters are set, so no speeds are reported for differing pictures.
  if (!agree) {
    state.SkipWithError("the vector and plain forms gave different pictures");
    return;
  }
  state.counters["vector_ns_per_macroblock"] = median(ns[0]);
  state.counters["plain_ns_per_macroblock"] = median(ns[1]);
  state.counters["plain_over_vector"] = median(ratio);
}

}  // namespace

// The fixed count gives each median 200 samples.
BENCHMARK(BM_KernelsVectorAgainstPlain)->Iterations(200);
// In this unit the frame goal reads as 1,000.
BENCHMARK(BM_Frame320x240_24bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame320x240_15bit)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Idct, true);
BENCHMARK_TEMPLATE(BM_Idct, false);
BENCHMARK_TEMPLATE(BM_ColourConversion24, true);
BENCHMARK_TEMPLATE(BM_ColourConversion24, false);
