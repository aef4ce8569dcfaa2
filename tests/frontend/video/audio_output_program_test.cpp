// The game's sound through the whole program: quorvalen-game's road with the
// SPU voice guest program in place of the BIOS shell, in a hidden window,
// with SDL's disk audio driver writing what the device plays to a file. The
// program keys a voice on with a 441 Hz sine; once the resampling ring has
// primed, the file must hold that tone at the device's rate, unbroken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../frontend_test_util.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kToneHz = 441.0;

uint32_t le32(const std::string &s, size_t at) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

class AudioOutputProgram : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    qvtest::TempDirTest::SetUp();
    exe_ = dir_ / "quorvalen-spu-runner";
    fs::copy_file(QV_SPU_RUNNER, exe_);
    fs::create_directories(dir_ / "bios");
    fs::copy_file(QV_OPENBIOS_ROM, dir_ / "bios" / "openbios.bin");
    const std::string exe = qvtest::read_file(QV_SPU_VOICE_EXE);
    ASSERT_GT(exe.size(), 2048u);
    qvtest::write_file(dir_ / "GAME.EXE", exe);
    char text_size[16];
    std::snprintf(text_size, sizeof text_size, "%X", le32(exe, 0x1C));
    qvtest::write_file(dir_ / "seeds.txt", "");
    qvtest::write_file(dir_ / "game.toml",
                       std::string("[game]\nname = \"SPU voice\"\nid = \"QVTS_000.02\"\nexe = \"GAME.EXE\"\n"
                                   "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"") +
                           text_size + "\"\nstack_base = \"801FFF00\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
    qvtest::write_file(dir_ / "disc.iso", qvtest::iso_image("BOOT = cdrom:\\QVTS_000.02;1"));
  }
  void TearDown() override {
    if (proc_.pid > 0) qv::platform::kill_group(proc_);
    qvtest::TempDirTest::TearDown();
  }

  // Runs the program to its end with the audio written to audio.raw; the
  // exit status, or -1 (after killing it) when it still runs after two
  // minutes.
  int run(const std::string &settings, std::vector<std::string> env) {
    qvtest::write_file(dir_ / "settings.toml", settings);
    env.push_back("QV_RUNNER_EXE=GAME.EXE");
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + (dir_ / "audio.raw").string());
    qv::platform::SpawnOptions opt;
    opt.cwd = dir_.string();
    opt.env = std::move(env);
    std::string error;
    const std::vector<std::string> args = {exe_.string(), "--hidden-window", "--renderer", "software", "--game",
                                           "game.toml", "--disc", "disc.iso"};
    if (!qv::platform::spawn(args, opt, &proc_, &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    // Everything the program writes is read, to its end, before it is
    // waited for: a closed pipe would end it with SIGPIPE.
    const auto end = Clock::now() + std::chrono::seconds(120);
    char buf[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) {
        qv::platform::kill_group(proc_);
        proc_.pid = -1;
        return -1;
      }
      pollfd p{proc_.output_fd, POLLIN, 0};
      if (::poll(&p, 1, int(left)) <= 0) continue;
      const long n = qv::platform::read_output(proc_, buf, sizeof buf);
      if (n <= 0) break;
      out_.append(buf, size_t(n));
    }
    const int status = qv::platform::wait(proc_);
    proc_.pid = -1;
    return status;
  }

  std::vector<int16_t> captured() const {
    const std::string raw = qvtest::read_file(dir_ / "audio.raw");
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
  }

  fs::path exe_;
  qv::platform::Process proc_;
  std::string out_;
};

// What a stretch of the left channel holds. A loaded machine may stall the
// emulation long enough to starve the device now and then (it fades out and
// back in); the pitch is measured over the frames that sound.
struct ToneReading {
  double hz = 0;
  int peak = 0;
  size_t gap_frames = 0;      // frames in runs of more than 8 near-silent frames
  double right_left_gap = 0;  // largest |right - left|: the voice plays both sides alike
};

ToneReading read_tone(const std::vector<int16_t> &s, size_t first, size_t frames, double rate) {
  constexpr size_t kGapRun = 8;
  ToneReading r;
  int crossings = 0;
  size_t quiet = 0;
  for (size_t i = first; i < first + frames; ++i) {
    const int16_t l = s[2 * i], rr = s[2 * i + 1];
    if (i > first && (s[2 * (i - 1)] < 0) != (l < 0)) ++crossings;
    r.peak = std::max(r.peak, std::abs(int(l)));
    r.right_left_gap = std::max(r.right_left_gap, std::fabs(double(rr) - double(l)));
    if (std::abs(int(l)) < 64) {
      if (++quiet == kGapRun + 1) r.gap_frames += kGapRun + 1;
      else if (quiet > kGapRun + 1) ++r.gap_frames;
    } else {
      quiet = 0;
    }
  }
  r.hz = crossings / 2.0 / (double(frames - r.gap_frames) / rate);
  return r;
}

// The first frame of sound: the ring primed and the voice was keyed on.
size_t first_sound(const std::vector<int16_t> &s) {
  for (size_t i = 0; i + 1 < s.size() / 2; ++i)
    if (std::abs(int(s[2 * i])) > 2000) return i;
  return s.size();
}

TEST_F(AudioOutputProgram, TheGuestsVoiceReachesTheDeviceAtItsRate) {
  ASSERT_EQ(run("[audio]\nfrequency = 48000\n", {}), 0) << out_;
  // The program's exit status is its failed checks.
  EXPECT_THAT(out_, testing::HasSubstr("runner: guest exit status 0\n"));
  const std::vector<int16_t> s = captured();
  const double rate = 48000.0;
  const size_t start = first_sound(s);
  ASSERT_LT(start, s.size() / 2) << "no sound in " << s.size() / 2 << " frames";
  // The voice plays for 240 vblanks (4 s); listen to 2.5 s of it, from
  // 0.5 s after the sound began.
  const size_t first = start + size_t(0.5 * rate), frames = size_t(2.5 * rate);
  ASSERT_LE(first + frames, s.size() / 2) << "the sound stopped early";
  const ToneReading r = read_tone(s, first, frames, rate);
  // The rate control may run the conversion up to half a percent off.
  EXPECT_NEAR(r.hz, kToneHz, kToneHz * 0.012);
  EXPECT_GT(r.peak, 6000);
  EXPECT_LT(r.peak, 20000);
  EXPECT_LT(r.gap_frames, frames / 50) << "the sound broke off";
  EXPECT_LT(r.right_left_gap, 64.0);
}

}  // namespace
