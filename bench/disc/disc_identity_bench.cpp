// Disc identity with its checksum, the launcher's "verify disc": how long a
// whole-image identification takes next to the least work it must do.
//
// The image is written by our own writer: a 32 MiB file on the data track
// and one CD-DA track. "x_plain_read_crc" is the identification's time as a
// multiple of the least work it must do, timed in the same run: for the
// BIN/CUE image, reading the data file and running the CRC over it in 1 MiB
// pieces (goal: at most 1.5; the serial scan adds one pass over 16 MiB held
// in memory); for the CHD image (zlib hunks, the test writer), reading every
// raw sector through the disc reader (goal: at most 2, since the serial scan
// decodes the hunks of its 16 MiB a second time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <vector>

#include "disc/crc32.h"
#include "disc/disc_identity.h"
#include "disc/iso_reader.h"
#include "tests/disc/chd_test_writer.h"
#include "tests/disc/disc_fixture.h"
#include "tools/discimage/disc_image_writer.h"

namespace {

constexpr size_t kFileBytes = 32u << 20;
constexpr size_t kPieceBytes = 1u << 20;
constexpr uint32_t kRaw = 2352;

struct Images {
  disc_test::TempDir dir;
  qv::discimage::DiscImageLayout layout;
  std::string error;

  Images() {
    const auto folder = dir / "files";
    std::filesystem::create_directories(folder);
    disc_test::write_text(folder / "SYSTEM.CNF", "BOOT = cdrom:\\SLUS_012.34;1\r\n");
    disc_test::Bytes big(kFileBytes);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 2654435761u >> 24);
    disc_test::write_file(folder / "BIG.DAT", big);
    disc_test::Bytes tone;
    for (uint32_t s = 0; s < 300; ++s) {
      const auto one = disc_test::audio_sector(s);
      tone.insert(tone.end(), one.begin(), one.end());
    }
    disc_test::write_file(dir / "tone.raw", tone);
    qv::discimage::DiscImageSpec spec;
    spec.folder = folder;
    spec.cue = dir / "disc.cue";
    spec.audio_tracks = {dir / "tone.raw"};
    if (!qv::discimage::write_disc_image(spec, &layout, &error)) return;
    const disc_test::Bytes data = disc_test::read_file(layout.tracks[0].file);
    const disc_test::Bytes audio = disc_test::read_file(layout.tracks[1].file);
    std::vector<disc_test::ChdTrack> tracks(2);
    tracks[0].type = "MODE2_RAW";
    tracks[1] = {"AUDIO", {}, 150, "VAUDIO"};
    for (size_t at = 0; at < data.size(); at += kRaw) tracks[0].sectors.emplace_back(&data[at], &data[at] + kRaw);
    for (size_t at = 0; at < audio.size(); at += kRaw) tracks[1].sectors.emplace_back(&audio[at], &audio[at] + kRaw);
    disc_test::ChdWriteOptions opt;
    opt.codec = "cdzl";
    disc_test::write_file(dir / "disc.chd", disc_test::write_test_chd(tracks, opt));
  }
};

Images &images() {
  static Images im;
  return im;
}

double seconds_of(const std::function<void()> &f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void plain_read_crc(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> piece(kPieceBytes);
  uint32_t crc = 0xFFFFFFFFu;
  while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0)
    crc = crc32_update(crc, piece.data(), size_t(in.gcount()));
  benchmark::DoNotOptimize(crc);
}

void raw_sector_crc(const std::filesystem::path &image) {
  PS1::ISOReader r;
  if (!r.Open(image.string())) return;
  uint8_t raw[kRaw];
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t lba = 0; lba < r.GetSectorCount(); ++lba)
    if (r.ReadRawSector(lba, raw)) crc = crc32_update(crc, raw, kRaw);
  benchmark::DoNotOptimize(crc);
}

void identify(benchmark::State &state, const char *file, bool chd) {
  Images &im = images();
  if (!im.error.empty()) {
    state.SkipWithError(im.error.c_str());
    return;
  }
  const std::filesystem::path path = im.dir / file;
  double identify_seconds = 0;
  for (auto _ : state) {
    identify_seconds += seconds_of([&] {
      const QuorvalenV4::DiscIdentity id = QuorvalenV4::identify_disc(path, "SLUS-01234", 0, false, true, nullptr);
      if (!id.checksum_computed || !id.error.empty()) state.SkipWithError(id.error.c_str());
      benchmark::DoNotOptimize(id.checksum);
    });
  }
  double reference_seconds = 0;
  for (int64_t i = 0; i < state.iterations(); ++i)
    reference_seconds += seconds_of([&] {
      if (chd)
        raw_sector_crc(path);
      else
        plain_read_crc(im.layout.tracks[0].file);
    });
  // Of the data the checksum covers: the data file, or every raw sector.
  const double mib =
      (chd ? double(im.layout.total_sectors) * kRaw : double(std::filesystem::file_size(im.layout.tracks[0].file))) /
      (1 << 20);
  state.counters["MiB_per_s"] = benchmark::Counter(mib * double(state.iterations()) / identify_seconds);
  state.counters["x_plain_read_crc"] = benchmark::Counter(identify_seconds / reference_seconds);
}

BENCHMARK_CAPTURE(identify, bin_cue, "disc.cue", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(identify, chd_cdzl, "disc.chd", true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
