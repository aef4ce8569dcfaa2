// The CD-ROM controller's own cost, as a multiple of what the console asks of
// it: an XA-ADPCM sector decoded, resampled to 44,100 Hz and mixed through
// the volume matrix (a double-speed stream brings 150 sectors a second), a
// data read through the controller and DMA channel 3 from a raw image on
// disk, and the status poll a guest spins on while it waits for an
// interrupt.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "devices/cdrom/cdrom_audio.h"
#include "devices/device_session.h"
#include "devices/spu/spu.h"
#include "tests/devices/cdrom_standins.h"
#include "tests/disc/disc_fixture.h"

extern "C" uint64_t psx_cycle_count;

namespace {

constexpr double kDoubleSpeedSectorsPerSecond = 150;

// Sectors per second of host time over a double-speed drive's 150.
double times_double_speed(const benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return double(state.iterations()) / seconds / kDoubleSpeedSectorsPerSecond;
}

std::vector<uint8_t> xa_sector(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> raw(2352);
  for (auto &b : raw) b = static_cast<uint8_t>(rng());
  return raw;
}

void xa_sectors(benchmark::State &state, bool stereo, int rate) {
  const std::vector<uint8_t> raw = xa_sector(7);
  std::vector<int16_t> decoded(2 * qv::cdrom::xa::kMaxDecodedFrames), out(2 * qv::cdrom::xa::kMaxOutputFrames);
  int32_t hl[2] = {0, 0}, hr[2] = {0, 0};
  const uint8_t vol[4] = {100, 20, 20, 100};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int n = qv::cdrom::xa::decode_sector(raw.data(), stereo, hl, hr, decoded.data());
    const int k = qv::cdrom::xa::resample(decoded.data(), n, rate, out.data());
    qv::cdrom::xa::apply_volume(out.data(), k, vol);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_double_speed"] = times_double_speed(state, start);
}

void BM_XaSector37800Stereo(benchmark::State &state) { xa_sectors(state, true, 37800); }
void BM_XaSector18900Mono(benchmark::State &state) { xa_sectors(state, false, 18900); }

void command(uint8_t cmd, std::initializer_list<uint8_t> params) {
  cdrom_write(0x1F801800, 0);
  for (uint8_t p : params) cdrom_write(0x1F801802, p);
  cdrom_write(0x1F801801, cmd);
}

void ack() {
  cdrom_write(0x1F801800, 1);
  cdrom_write(0x1F801803, 0x07);
  cdrom_write(0x1F801800, 0);
}

// Steps the clock to the controller's next event.
void step() {
  uint32_t m = cdrom_cycles_to_irq(0xFFFFFFFFu);
  m = m ? (m < 16384 ? m : 16384) : 1;
  psx_cycle_count += m;
  cdrom_advance(m);
}

void BM_DataSectorsThroughDma(benchmark::State &state) {
  constexpr uint32_t kSectors = 2000;
  disc_test::TempDir dir;
  std::vector<uint8_t> image;
  std::vector<uint8_t> user(2048);
  for (uint32_t lba = 0; lba < kSectors; ++lba) {
    for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<uint8_t>(lba + i);
    const auto s = disc_test::mode2_form1_sector(lba, user.data());
    image.insert(image.end(), s.begin(), s.end());
  }
  disc_test::write_file(dir / "bench.bin", image);
  spu_init();
  cdrom_init((dir / "bench.bin").string().c_str());
  cdrom_set_instant_rate(4096);
  cdrom_set_speed(0);
  cdrom_test::g_dma_active = 1;
  command(0x0E, {0x80});
  ack();
  uint32_t lba = 0;
  uint64_t sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (lba % kSectors == 0) {
      command(0x02, {0x00, 0x02, 0x00});
      ack();
      command(0x06, {});
      ack();
      cdrom_write(0x1F801803, 0x80);
    }
    while (!cdrom_dma_ready()) step();
    // The sector's own words: a poll for readiness would take the next
    // sector too while the transfer runs.
    for (uint32_t n = cdrom_dma_sector_word_count(); n > 0; --n) sum += cdrom_dma_read();
    ++lba;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["x_double_speed"] = times_double_speed(state, start);
  cdrom_test::g_dma_active = 0;
  cdrom_set_speed(1);
  cdrom_init("");
}

void BM_StatusPoll(benchmark::State &state) {
  spu_init();
  cdrom_init("");
  command(0x01, {});  // a flagged interrupt, as the guest sees while it polls
  uint32_t v = 0;
  for (auto _ : state) {
    v += cdrom_read(0x1F801800);
    v += cdrom_read(0x1F801803);
  }
  benchmark::DoNotOptimize(v);
  state.counters["reads/s"] = benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_XaSector37800Stereo);
BENCHMARK(BM_XaSector18900Mono);
BENCHMARK(BM_DataSectorsThroughDma);
BENCHMARK(BM_StatusPoll);

}  // namespace
