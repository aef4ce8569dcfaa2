// Installing a 50 MB package archive (a manifest and ten deflated 5 MB
// entries) against unpacking the same entries with zlib's own inflate and
// writing them out, timed in the same run. "x_zlib_unpack" is the
// installation's time as a multiple of that least work (the installation
// also checks every CRC-32, reads the manifest and moves the folder).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>

#include "mods/package/mod_packages.h"
#include "tests/disc/disc_fixture.h"
#include "tests/mods/package/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using mod_test::ZipBytes;

// Ten entries of 5 MiB give the 50 that MB_per_s is computed from, so a change to either constant
// needs the same change there.
constexpr size_t kEntries = 10;
constexpr size_t kEntryBytes = 5u << 20;

// Mixes noise, words, runs and back-copies, so the data has both compressible and incompressible
// stretches. A different seed per entry keeps the ten from being copies of one another.
ZipBytes sample_entry(uint32_t seed) {
  std::mt19937 rng(seed);
  const char *words[] = {"texture ", "0x8001F2C0 ", "[[overlay]]\n", "sector ", "\n"};
  ZipBytes b;
  b.reserve(kEntryBytes);
  while (b.size() < kEntryBytes) {
    switch (rng() % 4) {
      case 0:
        for (int i = rng() % 64; i > 0; --i) b.push_back(uint8_t(rng()));
        break;
      case 1:
        for (const char *w = words[rng() % 5]; *w; ++w) b.push_back(uint8_t(*w));
        break;
      case 2:
        b.insert(b.end(), rng() % 100, uint8_t(rng()));
        break;
      default:
        // Up to 40000 bytes this case appends nothing and the loop draws again, so the source
        // cannot lie before the start. The copy begins 1 to 32000 bytes back, within deflate's
        // 32768-byte window, and may overlap its own output: at distance 1 it repeats the last
        // byte.
        if (b.size() > 40000) {
          const size_t from = b.size() - 1 - rng() % 32000;
          for (size_t i = 0, n = 3 + rng() % 250; i < n; ++i) b.push_back(b[from + i]);
        }
    }
  }
  b.resize(kEntryBytes);
  return b;
}

struct Sample {
  disc_test::TempDir dir;
  fs::path archive;
  std::vector<mod_test::ZipItem> items;
  mod_test::ZipLayout layout;
  Sample() {
    const std::string manifest =
        "format_version = 10\nid = \"big\"\nversion = \"1.0.0\"\nname = \"Big\"\n[[target]]\ngame_id = \"kesto\"\n"
        "[[feature]]\nid = \"main\"\nname = \"Main\"\n";
    items.push_back(mod_test::zip_item("manifest.toml", mod_test::text_bytes(manifest), true));
    for (size_t i = 0; i < kEntries; ++i)
      items.push_back(mod_test::zip_item("data/part" + std::to_string(i) + ".bin", sample_entry(uint32_t(i + 1)), true));
    const ZipBytes bytes = mod_test::build_zip(items, {}, &layout);
    archive = dir / "big.psxmod";
    disc_test::write_file(archive, bytes);
  }
};

// Built on the first call, which the benchmark makes before its loop, so generating the archive
// stays out of both sums.
Sample &sample() {
  static Sample s;
  return s;
}

double seconds_of(const std::function<void()> &f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The least work: read the archive, inflate each entry with zlib (whose
// positions the writer reported), write it out.
void zlib_unpack(const Sample &s, const fs::path &out) {
  const ZipBytes bytes = disc_test::read_file(s.archive);
  fs::create_directories(out / "data");
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < s.items.size(); ++i) {
    const uint8_t *local = bytes.data() + s.layout.local[i];
    // The data follows a 30-byte fixed header, the name and the extra field, whose little-endian
    // lengths sit at offsets 26 and 28. For data/part0.bin (14 characters) and no extra field,
    // that is 30 + 14 = 44 bytes past the header.
    const size_t start = s.layout.local[i] + 30 + size_t(local[26] | local[27] << 8) + size_t(local[28] | local[29] << 8);
    // The last entry has no following local header, so the central directory bounds it. Inflate
    // stops at the end of its stream, whatever bytes remain in the span.
    const size_t end = i + 1 < s.items.size() ? s.layout.local[i + 1] : s.layout.central[0];
    buffer.resize(s.items[i].data.size());
    z_stream z{};
    // Negative window bits select raw deflate, as ZIP entries carry no zlib header or trailer.
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t *>(bytes.data() + start);
    z.avail_in = uInt(end - start);
    z.next_out = buffer.data();
    z.avail_out = uInt(buffer.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    std::ofstream(out / s.items[i].name, std::ios::binary).write(reinterpret_cast<const char *>(buffer.data()),
                                                                std::streamsize(buffer.size()));
  }
}

void install_against_zlib(benchmark::State &state) {
  Sample &s = sample();
  double install = 0, reference = 0;
  int round = 0;
  for (auto _ : state) {
    const fs::path root = s.dir / ("mods" + std::to_string(round));
    // The increment comes with the second name, so both folders of a round share a number and each
    // round unpacks into new ones.
    const fs::path plain = s.dir / ("plain" + std::to_string(round++));
    QuorvalenV4::ModPackageManager catalog(root);
    std::string error;
    install += seconds_of([&] {
      if (!catalog.install_archive(s.archive, nullptr, nullptr, &error)) state.SkipWithError(error.c_str());
    });
    reference += seconds_of([&] { zlib_unpack(s, plain); });
    fs::remove_all(root);
    fs::remove_all(plain);
  }
  // Only the two timed sums enter the counters; creating the manager and removing the folders do
  // not. Five rounds totalling 2.5 s give 50 * 5 / 2.5 = 100.
  state.counters["MB_per_s"] = benchmark::Counter(50.0 * double(state.iterations()) / install);
  state.counters["x_zlib_unpack"] = benchmark::Counter(install / reference);
}

BENCHMARK(install_against_zlib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
