// Raw sector reads per second through the disc reader, from a BIN/CUE image
// and from CHD images in each codec, in disc order (a hunk is decompressed
// once per 8 sectors, as a sequential read by the drive does).
//
// "x_2x_drive" is the rate as a multiple of what a double-speed CD-ROM
// drive delivers (150 sectors per second); the goal for cdlz, the codec
// most CHD images use, is at least 10.
//
// The images hold 2,000 Mode 2 Form 1 sectors with valid parity (so the
// CD codecs strip and rebuild it). none, cdzl and cdlz come from chdman
// (skipped without it); cdzs and cdfl from the test writer, since the
// system's chdman cannot write them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "disc/iso_reader.h"
#include "tests/disc/chd_test_writer.h"
#include "tests/disc/disc_fixture.h"

namespace {

constexpr uint32_t kSectors = 2000;
constexpr double kDoubleSpeedSectorsPerSecond = 150.0;

struct Images {
  disc_test::TempDir dir;
  bool chdman = false;
  std::string chdman_why;

  Images() {
    std::vector<std::vector<uint8_t>> sectors;
    disc_test::Bytes bin;
    for (uint32_t i = 0; i < kSectors; ++i) {
      sectors.push_back(disc_test::mode2_form1_sector(i, disc_test::user_pattern(i % 97).data()));
      bin.insert(bin.end(), sectors.back().begin(), sectors.back().end());
    }
    disc_test::write_file(dir / "disc.bin", bin);
    disc_test::write_text(dir / "disc.cue", "FILE disc.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    chdman = disc_test::have_chdman(&chdman_why);
    for (const char *codec : {"none", "cdzl", "cdlz"}) {
      std::string out;
      if (chdman && !disc_test::run_chdman(dir / "disc.cue", dir / (std::string(codec) + ".chd"), codec, &out))
        chdman_why = "chdman failed: " + out;
    }
    for (const char *codec : {"cdzs", "cdfl"}) {
      disc_test::ChdWriteOptions opt;
      opt.codec = codec;
      disc_test::write_file(dir / (std::string(codec) + ".chd"),
                            disc_test::write_test_chd({{"MODE2_RAW", sectors, 0, "MODE1"}}, opt));
    }
  }
};

Images &images() {
  static Images im;
  return im;
}

void read_raw(benchmark::State &state, const char *file) {
  const std::filesystem::path path = images().dir / file;
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(images().chdman_why.c_str());
    return;
  }
  PS1::ISOReader reader;
  if (!reader.Open(path.string())) {
    state.SkipWithError(reader.GetLastError().c_str());
    return;
  }
  uint8_t sector[2352];
  uint32_t lba = 0;
  for (auto _ : state) {
    if (!reader.ReadRawSector(lba, sector)) {
      state.SkipWithError("a sector read failed");
      return;
    }
    benchmark::DoNotOptimize(sector);
    if (++lba == kSectors) lba = 0;
  }
  state.counters["sectors_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_2x_drive"] =
      benchmark::Counter(double(state.iterations()) / kDoubleSpeedSectorsPerSecond, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(read_raw, bin, "disc.cue");
BENCHMARK_CAPTURE(read_raw, chd_none, "none.chd");
BENCHMARK_CAPTURE(read_raw, chd_cdzl, "cdzl.chd");
BENCHMARK_CAPTURE(read_raw, chd_cdlz, "cdlz.chd");
BENCHMARK_CAPTURE(read_raw, chd_cdzs, "cdzs.chd");
BENCHMARK_CAPTURE(read_raw, chd_cdfl, "cdfl.chd");

}  // namespace
