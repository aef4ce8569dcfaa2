// The machine snapshot's cost. Rewind and the rollback self-check take a raw
// snapshot every few frames, so its cost is measured as "frame_pct": the
// host time of one snapshot in percent of one console frame (1/59.94 s).
// Cases:
// - raw, incremental: VRAM dirty tracking on, 16 VRAM rows changed between
//   snapshots (the raw writer copies only those into its mirror);
// - raw, full: dirty tracking off, the whole VRAM read back every time;
// - file: the compressed form a savestate file holds (level-1 zlib);
// - load raw: applying a raw snapshot (validation included);
// - frame digests: the state digests the rollback self-check takes at the
//   end of every frame of a window (core parts, GPU and VRAM, SPU and MDEC,
//   CD-ROM, scratchpad, DMA, serial-port sections).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_vram_dirty.h"
#include "state/netplay/netplay_state_digest.h"
#include "state/snapshot/boot_state.h"
#include "tests/state/machine_fixture.h"

namespace {

using namespace qv_state_test;

constexpr double kFrameSeconds = 1.0 / 59.94;

// Times the measured operation of each iteration; reports its mean in
// percent of the frame period.
class FrameShare {
 public:
  template <typename Fn>
  void time(Fn &&fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    total_ += std::chrono::steady_clock::now() - t0;
    ++count_;
  }
  void report(benchmark::State &state) const {
    if (count_) state.counters["frame_pct"] = 100.0 * (total_.count() / double(count_)) / kFrameSeconds;
  }

 private:
  std::chrono::duration<double> total_{0};
  uint64_t count_ = 0;
};

void raw_into(std::vector<uint8_t> &buffer) {
  BootStateWriter w{};
  w.buffer = buffer.data();
  w.capacity = buffer.size();
  w.raw = 1;
  if (!boot_state_save_to(&w, &cpu(), bios_checksum(), kEntryPc) || w.buffer != buffer.data()) std::abort();
}

void BM_RawSnapshotIncremental(benchmark::State &state) {
  ensure_machine_ran();
  gpu_vram_dirty_set_tracking(1);
  std::vector<uint8_t> buffer(16u << 20);
  raw_into(buffer);
  uint16_t v = 0;
  FrameShare share;
  for (auto _ : state) {
    state.PauseTiming();
    for (int row = 0; row < 16; ++row) gr_vram_write(row * 7, 100 + row * 20, ++v);
    state.ResumeTiming();
    share.time([&] { raw_into(buffer); });
  }
  gpu_vram_dirty_set_tracking(0);
  share.report(state);
}

void BM_RawSnapshotFull(benchmark::State &state) {
  ensure_machine_ran();
  std::vector<uint8_t> buffer(16u << 20);
  FrameShare share;
  for (auto _ : state) share.time([&] { raw_into(buffer); });
  share.report(state);
}

void BM_FileSnapshot(benchmark::State &state) {
  ensure_machine_ran();
  FrameShare share;
  size_t size = 0;
  for (auto _ : state) {
    share.time([&] {
      uint8_t *data = nullptr;
      if (!boot_state_save_buffer(&cpu(), bios_checksum(), kEntryPc, &data, &size)) std::abort();
      std::free(data);
    });
  }
  state.counters["bytes"] = double(size);
  share.report(state);
}

void BM_LoadRaw(benchmark::State &state) {
  ensure_machine_ran();
  const std::vector<uint8_t> snap = raw_snapshot();
  FrameShare share;
  for (auto _ : state)
    share.time([&] {
      if (!boot_state_load_buffer(snap.data(), snap.size(), bios_checksum(), kEntryPc, &cpu())) std::abort();
    });
  share.report(state);
}

void BM_FrameDigests(benchmark::State &state) {
  ensure_machine_ran();
  FrameShare share;
  uint32_t sink = 0;
  for (auto _ : state)
    share.time([&] {
      NetplayCoreDigestParts core;
      netplay_core_digest_parts(&cpu(), &core);
      NetplaySioDigestParts sio;
      netplay_sio_digest_parts(&sio);
      sink ^= core.core ^ netplay_av_digest() ^ netplay_aux_digest() ^ netplay_cdrom_digest() ^
              netplay_spad_digest() ^ netplay_dma_digest() ^ sio.t;
    });
  benchmark::DoNotOptimize(sink);
  share.report(state);
}

BENCHMARK(BM_RawSnapshotIncremental)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSnapshotFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameDigests)->Unit(benchmark::kMicrosecond);

}  // namespace
