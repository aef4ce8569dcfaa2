// The audio bring-up on SDL's disk audio driver, which plays in real time
// into a file: the device's rate in each mode, one device at a time, and a
// legacy-mode device that consumes the console's 44,100 frames per second
// whatever the player's output frequency (so the sound keeps its pitch).
// The SPU and the execution core are stood in; each test runs in its own
// process under CTest, since the legacy switch is read once per process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "devices/spu/spu.h"
#include "frontend/frontend_state.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "runtime/include/psx_interrupts.h"

namespace fs = std::filesystem;

extern "C" {
// The SPU with nothing to say, and the core's registration points.
void spu_catch_up(void) {}
uint32_t spu_output_available(void) { return 0; }
uint32_t spu_output_pop(int16_t *, uint32_t) { return 0; }
void spu_output_drop(uint32_t) {}
void spu_output_flush(void) {}
void spu_set_output_gate(SpuOutputGateFn) {}
void psx_set_midframe_audio_pump(PsxMidframePumpFn) {}
int psx_netplay_is_resimulating(void) { return 0; }
int psx_selfcheck_resim_active(void) { return 0; }
int host_volume_get(void) { return 100; }
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPi = 3.14159265358979323846;

class AudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() / ("qv_audio_" + std::to_string(::getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    g_audio = AudioOutput{};
    frontend_reset();
    settings_reset();
  }
  void TearDown() override {
    psx_audio_shut_down();
    SDL_Quit();
    fs::remove(file_);
  }
  fs::path file_;
};

TEST_F(AudioDevice, RingModeOpensAtThePlayersFrequency) {
  setenv("QUORVALEN_AUDIO_LEGACY", "0", 1);
  if (audio_legacy_mode()) GTEST_SKIP() << "the legacy switch was read as on in this process";
  settings_set(&SettingsInForce::audio_freq, 48000);
  settings_set(&SettingsInForce::audio_buffer_ms, 120);
  psx_audio_bring_up(1);
  ASSERT_NE(g_audio.device, 0u);
  EXPECT_EQ(g_audio.host_rate, 48000);
  ASSERT_TRUE(g_audio.drc_ready);
  EXPECT_EQ(s_drc.cfg.output_rate, 48000.0);
  EXPECT_EQ(s_drc.cfg.input_rate, 44100.0);
  EXPECT_EQ(s_drc.cfg.target_fill_ms, 120.0);
  EXPECT_EQ(s_drc.cfg.max_fill_ms, 280.0);

  // One device at a time: a second open is refused and the first plays on.
  const PsxSdlAudioSpec want{44100, kPsxAudioFormatS16, 2, 1024, nullptr, nullptr};
  EXPECT_EQ(psx_sdl_audio_open(&want, nullptr), 0u);
  EXPECT_EQ(psx_sdl_audio_resume(g_audio.device), 0);

  psx_audio_shut_down();
  EXPECT_EQ(g_audio.device, 0u);
  EXPECT_FALSE(g_audio.drc_ready);
  EXPECT_EQ(s_drc.ring, nullptr);
  EXPECT_EQ(psx_sdl_audio_resume(1), -1) << "no device";
}

TEST_F(AudioDevice, LegacyModePlaysTheConsolesRateWhateverTheOutputFrequency) {
  setenv("QUORVALEN_AUDIO_LEGACY", "1", 1);
  if (!audio_legacy_mode()) GTEST_SKIP() << "the legacy switch was read as off in this process";
  settings_set(&SettingsInForce::audio_freq, 48000);
  psx_audio_bring_up(1);
  ASSERT_NE(g_audio.device, 0u);
  EXPECT_FALSE(g_audio.drc_ready) << "no ring in the legacy mode";
  EXPECT_EQ(g_audio.host_rate, 44100);

  // Two seconds of the console's sound, a 441 Hz tone, queued at once: a
  // device that plays it at the right pitch takes two seconds to drain it
  // (a device at 48,000 Hz would take 1.84).
  const int frames = 2 * 44100;
  std::vector<int16_t> tone(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i)
    tone[2 * size_t(i)] = tone[2 * size_t(i) + 1] = int16_t(std::lrint(10000.0 * std::sin(2 * kPi * i / 100.0)));
  const auto t0 = Clock::now();
  ASSERT_EQ(psx_sdl_audio_queue(g_audio.device, tone.data(), uint32_t(tone.size() * 2)), 0);
  while (psx_sdl_audio_queued_size(g_audio.device) > 0 && Clock::now() - t0 < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_GT(seconds, 1.9);
  psx_audio_shut_down();

  // The file holds the tone at the device's rate: 100 samples per period.
  const std::string raw = [&] {
    std::FILE *f = std::fopen(file_.c_str(), "rb");
    std::string s;
    if (!f) return s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }();
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  size_t first = 0;
  while (2 * first < s.size() && std::abs(int(s[2 * first])) < 1000) ++first;
  const size_t count = 44100;  // one second of it
  ASSERT_LE(2 * (first + count), s.size());
  int crossings = 0;
  for (size_t i = first + 1; i < first + count; ++i) crossings += (s[2 * (i - 1)] < 0) != (s[2 * i] < 0);
  EXPECT_NEAR(crossings / 2.0, 441.0, 2.0);
}

}  // namespace
