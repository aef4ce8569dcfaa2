// What HD textures add to a CPU-to-VRAM upload. The GPU takes a 64 x 64-word
// upload through GP0 (command, position, size, 2,048 data words) at one of
// 16 places in VRAM, each holding a texture of its own: without a texture
// session (bare), and with a session whose replacements-folder pack holds
// 10,000 entries, one of them for each of the 16 textures, where the
// upload is tracked (a snapshot and its XXH3 hash) and a draw over it is
// then matched against the pack (pack). The two run interleaved so that
// the machine's noise falls on both alike; each counts its fastest round.
// Reported in microseconds per upload and as the ratio pack / bare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <xxhash.h>

#include "gpu/gpu.h"
#include "gpu/gpu_services.h"
#include "textures/duck/duck_texture_pack.h"
#include "textures/gpu_hd_textures.h"
#include "textures/hd_session.h"

namespace {

constexpr int kSide = 64;      // words
constexpr int kPlaces = 16;    // textures, one per place
constexpr int kEntries = 10000;
constexpr int kRound = 64;     // uploads per timed round

int place_x(int i) { return 320 + (i % 8) * kSide; }
int place_y(int i) { return (i / 8) * 256; }

uint16_t texel(int place, int x, int y) { return uint16_t(0x8000 | (place * 977 + x * 31 + y * 7)); }

void upload(int place) {
  gpu_write_gp0(0xA0000000u);
  gpu_write_gp0(uint32_t(place_y(place)) << 16 | uint32_t(place_x(place)));
  gpu_write_gp0(uint32_t(kSide) << 16 | kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; x += 2)
      gpu_write_gp0(uint32_t(texel(place, x, y)) | uint32_t(texel(place, x + 1, y)) << 16);
}

// A pack folder of 10,000 entries: 16 name the textures the bench uploads,
// the rest other uploads of the same size. Creation reads names only, so
// the files stay empty.
std::string make_pack() {
  char pattern[] = "/tmp/qv_texture_bench_XXXXXX";
  const std::string root = mkdtemp(pattern);
  const std::filesystem::path dir = std::filesystem::path(root) / "replacements";
  std::filesystem::create_directories(dir);
  for (int i = 0; i < kEntries; ++i) {
    uint64_t hash = 0x9E3779B97F4A7C15ull * uint64_t(i + 1);
    if (i < kPlaces) {
      std::vector<uint16_t> words;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) words.push_back(texel(i, x, y));
      hash = XXH3_64bits(words.data(), words.size() * 2);
    }
    char name[96];
    std::snprintf(name, sizeof name, "texupload-C16-%016llX-64x64-0-0-64x64.png", static_cast<unsigned long long>(hash));
    std::FILE *f = std::fopen((dir / name).c_str(), "wb");
    if (f) std::fclose(f);
  }
  return root;
}

int g_matched = 0;

void match(int place) {
  const HdTextureSession *s = hd_textures_state().session.get();
  HdTextureDrawQuery q{};
  q.page_x = uint16_t(place_x(place) & ~63);
  q.page_y = uint16_t(place_y(place));
  q.depth = 2;
  q.u_min = uint8_t(place_x(place) - q.page_x);
  q.u_max = uint8_t(q.u_min + kSide - 1);
  q.v_max = kSide - 1;
  q.vram = gpu_get_vram();
  q.vram_words = HD_TEXTURE_VRAM_WORDS;
  DuckTextureMatch m[4];
  size_t n = 0;
  g_matched += duck_texture_pack_match_parts(s->duck_pack, &q, 0, m, 4, &n) == 1 && n == 1;
}

double round_seconds(bool with_pack) {
  static int next = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < kRound; ++k) {
    const int place = next++ % kPlaces;
    upload(place);
    if (with_pack) match(place);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

static void BM_UploadWithTenThousandEntryPack(benchmark::State &state) {
  // The HD-texture entries of the GPU's table, as the program registers them.
  GpuServices services{};
  services.hd_active = gpu_hd_textures_active;
  services.hd_dump_enabled = gpu_hd_textures_dump_enabled;
  services.hd_set_vram = gpu_hd_textures_set_vram;
  services.hd_invalidate = gpu_hd_textures_invalidate;
  services.hd_begin_upload = gpu_hd_textures_begin_upload;
  services.hd_track_upload = gpu_hd_textures_track_upload;
  services.hd_begin_copy = gpu_hd_textures_begin_copy;
  services.hd_end_copy = gpu_hd_textures_end_copy;
  services.hd_observe_draw = gpu_hd_textures_observe_draw;
  gpu_services_register(&services);
  gpu_init();
  const std::string root = make_pack();
  char err[256];
  if (!gpu_hd_textures_configure(root.c_str(), 1, 0, err, sizeof err)) {
    state.SkipWithError(err);
    return;
  }
  double bare = 1e9, pack = 1e9;
  for (auto _ : state) {
    // Without a session the GPU asks nothing more of HD textures.
    std::unique_ptr<HdTextureSession> held = std::move(hd_textures_state().session);
    bare = std::min(bare, round_seconds(false));
    hd_textures_state().session = std::move(held);
    pack = std::min(pack, round_seconds(true));
  }
  gpu_hd_textures_shutdown();
  std::filesystem::remove_all(root);
  state.counters["bare_us_per_upload"] = bare / kRound * 1e6;
  state.counters["pack_us_per_upload"] = pack / kRound * 1e6;
  state.counters["pack_over_bare"] = pack / bare;
  state.counters["matched_share"] = double(g_matched) / double(state.iterations() * kRound);
}
BENCHMARK(BM_UploadWithTenThousandEntryPack)->Iterations(200)->Unit(benchmark::kMillisecond);
