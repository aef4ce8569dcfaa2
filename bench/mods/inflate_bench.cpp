// The package archive decoder against zlib's own raw inflate on the same
// stream, timed in the same run. "x_zlib" is our time as a multiple of
// zlib's (goal: at most 2). The data is 32 MiB of mixed text, runs, copies
// and noise, deflated by zlib at level 6; "x_zlib_reference" gives the same
// ratio for the bit-serial reference decoder.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include "mods/package/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The original is kept beside its stream because its size tells each decoder how much output to
// expect.
struct Sample {
  Bytes original;
  Bytes stream;
  Sample() {
    std::mt19937 rng(7);
    const char *words[] = {"[[feature]]\n", "id = \"speed\"\n", "overlay ", "package ", "0x8001F2C0 ", "\n"};
    original.reserve(32u << 20);
    // The last append may pass 32 MiB by up to 251 bytes, since the longest is a 252-byte copy.
    // Nothing trims it, so the decoders take original.size() and not the constant.
    while (original.size() < (32u << 20)) {
      switch (rng() % 5) {
        case 0:
          for (int i = rng() % 48; i > 0; --i) original.push_back(uint8_t(rng()));
          break;
        case 1:
        case 2:
          for (const char *w = words[rng() % 6]; *w; ++w) original.push_back(uint8_t(*w));
          break;
        case 3:
          original.insert(original.end(), rng() % 200, uint8_t(rng()));
          break;
        default:
          if (original.size() > 40000) {
            // The distance is 1 to 32000 bytes, so deflate's window can reach the source; the size
            // test above keeps the index from going below zero.
            const size_t from = original.size() - 1 - rng() % 32000;
            for (size_t i = 0, n = 3 + rng() % 250; i < n; ++i) original.push_back(original[from + i]);
          }
      }
    }
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // With room for deflateBound's worst case, a single Z_FINISH call can compress everything. The
    // bound needs the initialised state, and the vector is cut to total_out afterwards.
    stream.resize(deflateBound(&z, uLong(original.size())));
    z.next_in = original.data();
    z.avail_in = uInt(original.size());
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    deflate(&z, Z_FINISH);
    stream.resize(z.total_out);
    deflateEnd(&z);
  }
};

const Sample &sample() {
  static const Sample s;
  return s;
}

double seconds_of(const std::function<void()> &f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void zlib_inflate(const Sample &s, Bytes &out) {
  // Sizing is part of the measured time, but costs next to nothing when the buffer already has
  // this length.
  out.resize(s.original.size());
  z_stream z{};
  // The -15 must match the deflateInit2 call: raw data with a 32 KiB window.
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t *>(s.stream.data());
  z.avail_in = uInt(s.stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  inflate(&z, Z_FINISH);
  inflateEnd(&z);
}

void inflate_against_zlib(benchmark::State &state) {
  const Sample &s = sample();
  Bytes out;
  double ours = 0, reference = 0, zlib = 0;
  // The three decoders take turns on one stream and one output buffer, so a slow spell on the
  // machine tends to touch all the sums.
  for (auto _ : state) {
    ours += seconds_of([&] {
      if (!QuorvalenV4::modpkg::inflate_deflate(s.stream.data(), s.stream.size(), s.original.size(), out))
        state.SkipWithError("the stream did not decode");
    });
    zlib += seconds_of([&] { zlib_inflate(s, out); });
    reference += seconds_of([&] {
      QuorvalenV4::modpkg::inflate_deflate_reference(s.stream.data(), s.stream.size(), s.original.size(), out);
    });
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["MiB_per_s"] = benchmark::Counter(32.0 * double(state.iterations()) / ours);
  // Ratios of summed times: 0.4 s against zlib's 0.25 s gives 1.6.
  state.counters["x_zlib"] = benchmark::Counter(ours / zlib);
  state.counters["x_zlib_reference"] = benchmark::Counter(reference / zlib);
}

// The time column covers all three decoders together; the counters separate them.
BENCHMARK(inflate_against_zlib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
