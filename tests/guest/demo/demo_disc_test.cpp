// tests/guest/demo/demo_disc_test.cpp — the demo disc end to end through
// psx-harness, headless, with the pad driven by a script of presses by
// frame: the BIOS boots it, the title comes up with CD audio, the intro
// movie plays, the scene is entered and played, the round's best score is
// saved to the card and found there by the next run; the pictures at fixed
// frames match their golden CRC-32s, the first seconds are not silent, and
// runs give the same sound and pictures, also with the idle skip on. A demo
// disc without SYSTEM.CNF or cut short shows why on the screen and the run
// stays stable.
//
// A golden CRC that no longer matches leaves the shot as a PNG in the test's
// temporary folder (printed), to be looked at before the CRC is replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disc/iso_reader.h"
#include "platform/process.h"
#include "tests/harness/harness_test_util.h"

namespace demo_disc_test {

using namespace qv_harness_test;

constexpr size_t kRawSector = 2352;
constexpr int kCdRate = 44100;

fs::path demo_dir() { return build_dir() / "demo"; }
fs::path demo_cue() { return demo_dir() / "DEMO.cue"; }
fs::path demo_data_track() { return demo_dir() / "DEMO (Track 01).bin"; }
fs::path demo_library() { return demo_dir() / "demo_game.so"; }

// The playthrough: Start on the title; once the movie has played, forward
// onto the first orb, right and forward onto the second, a jump, and
// Select to end the round.
constexpr const char *kPlaythrough =
    "# frame  buttons\n"
    "100 start\n"
    "106 -\n"
    "420 up\n"
    "470 -\n"
    "480 right\n"
    "500 up+right\n"
    "560 -\n"
    "600 cross\n"
    "604 -\n"
    "700 select\n"
    "706 -\n";

struct Shot {
  const char *what;
  int frame;
  uint32_t crc;  // of the displayed picture's 0xFFRRGGBB pixels
};

// Frame 60: the title; 250: the movie; 450: the scene after the first orb;
// 760: the result with the new best score.
const Shot kShots[] = {
    {"title", 60, 0x71E91D84u},
    {"movie", 250, 0x2C522F42u},  // 15-bit pixels from the MDEC
    {"scene", 450, 0x3CDC64B1u},
    {"result", 760, 0x9CB21871u},
};

std::vector<std::string> harness_args(const ScratchFolder &dir, const std::string &cards, int frames) {
  return {harness_program().string(), "--disc",        demo_cue().string(),    "--game-lib",
          demo_library().string(),    "--memcard-dir", dir.file(cards).string(), "--frames",
          std::to_string(frames),     "--timeout-s",   "300",                  "--pad-script",
          dir.file("pad.txt").string()};
}

// The demo's own lines, in order, without the harness's.
std::vector<std::string> demo_lines(const std::string &output) { return lines_starting(output, "tty: demo: "); }

size_t index_of(const std::vector<std::string> &lines, const std::string &prefix) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return lines.size();
}

uint32_t shot_crc(const std::string &output, int frame, std::string *path) {
  const std::string prefix = "psx-harness: shot at frame " + std::to_string(frame) + ": ";
  for (const std::string &line : lines_starting(output, prefix)) {
    const size_t crc_at = line.rfind("crc32 ");
    const size_t name_end = line.rfind(" (");
    if (crc_at == std::string::npos || name_end == std::string::npos) continue;
    *path = line.substr(prefix.size(), name_end - prefix.size());
    return static_cast<uint32_t>(std::stoul(line.substr(crc_at + 6, 8), nullptr, 16));
  }
  return 0;
}

// Root mean square of the interleaved 16-bit samples in [first, last) frames.
double rms(const std::string &raw, size_t first, size_t last) {
  const size_t frames = raw.size() / 4;
  last = std::min(last, frames);
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * first; i < 2 * last; ++i, ++n) {
    const auto v = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
    sum += double(v) * v;
  }
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Pixels of the shell's message colour (0xE0E0E0) in the rows below the
// boot picture where it writes why a disc does not start.
int message_pixels(const std::string &vram) {
  constexpr int kTop = 204, kRows = 14;
  constexpr uint16_t kColour = 28 | 28 << 5 | 28 << 10;
  if (vram.size() != 1024u * 512u * 2u) return 0;
  int n = 0;
  for (int y = kTop; y < kTop + kRows; ++y)
    for (int x = 0; x < 320; ++x) {
      const size_t at = (size_t(y) * 1024 + size_t(x)) * 2;
      n += (static_cast<uint8_t>(vram[at]) | static_cast<uint8_t>(vram[at + 1]) << 8) == kColour;
    }
  return n;
}

TEST(DemoDisc, PlaysThroughTitleMovieAndSceneAndKeepsTheBestScoreOnTheCard) {
  ScratchFolder dir;
  write_bytes(dir.file("pad.txt"), kPlaythrough);
  std::vector<std::string> argv = harness_args(dir, "cards", 800);
  for (const Shot &s : kShots) argv.insert(argv.end(), {"--shot", std::to_string(s.frame) + ":" + s.what + ".png"});
  argv.insert(argv.end(), {"--audio-raw", "sound.raw"});
  const RunResult r = run_program(argv, dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: frame limit of 800 frames reached").size(), 1u) << r.output;

  // The milestones, in order.
  const std::vector<std::string> lines = demo_lines(r.output);
  const char *const kOrder[] = {
      "tty: demo: start",
      "tty: demo: no save on the memory card",
      "tty: demo: title (",
      "tty: demo: start pressed (",
      "tty: demo: movie start (45 frames)",
      "tty: demo: movie end (45 frames shown)",
      "tty: demo: scene start (",
      "tty: demo: orb collected, score 10",
      "tty: demo: orb collected, score 20",
      "tty: demo: round over, score 20 (",
      "tty: demo: best score 20 saved to the memory card",
  };
  size_t at = 0;
  for (const char *want : kOrder) {
    const size_t found = index_of(lines, want);
    ASSERT_LT(found, lines.size()) << "missing: " << want << "\n" << r.output;
    EXPECT_GE(found, at) << "out of order: " << want << "\n" << r.output;
    at = found;
  }
  EXPECT_EQ(index_of(lines, "tty: demo: sound"), lines.size()) << "every sound was found\n" << r.output;

  for (const Shot &s : kShots) {
    std::string path;
    const uint32_t crc = shot_crc(r.output, s.frame, &path);
    if (crc != s.crc) {
      const fs::path keep = fs::path(::testing::TempDir()) / (std::string("demo_") + s.what + ".png");
      std::error_code ec;
      fs::copy_file(dir.file(path), keep, fs::copy_options::overwrite_existing, ec);
      char want[16];
      std::snprintf(want, sizeof want, "%08X", s.crc);
      ADD_FAILURE() << s.what << " at frame " << s.frame << ": picture CRC-32 " << std::hex << std::uppercase << crc
                    << ", golden " << want << "; the picture is in " << keep.string();
    }
  }

  // The title's CD audio from its start: the first two seconds are heard.
  const std::string sound = read_bytes(dir.file("sound.raw"));
  ASSERT_GT(sound.size(), 4u * 2u * kCdRate);
  EXPECT_GT(rms(sound, 0, 2 * kCdRate), 500.0) << "the first two seconds are silent";

  // The next run finds the score on the card and shows it on the title.
  write_bytes(dir.file("pad.txt"), "");
  std::vector<std::string> again = harness_args(dir, "cards", 80);
  again.insert(again.end(), {"--shot", "60:title_again.png"});
  const RunResult r2 = run_program(again, dir.path());
  ASSERT_EQ(r2.status, 0) << r2.output;
  const std::vector<std::string> lines2 = demo_lines(r2.output);
  EXPECT_LT(index_of(lines2, "tty: demo: best score 20 loaded from the memory card"), lines2.size()) << r2.output;
  const size_t title = index_of(lines2, "tty: demo: title (");
  ASSERT_LT(title, lines2.size()) << r2.output;
  EXPECT_NE(lines2[title].find(", best 20)"), std::string::npos) << lines2[title];
  std::string path;
  EXPECT_NE(shot_crc(r2.output, 60, &path), kShots[0].crc) << "the title shows the best score it found";
}

// Runs from the same fresh card give the same sound, sample for sample, and
// the same picture every frame: two runs as they are, and one with the idle
// skip on (which may skip the BIOS's wait loops, and must not change what
// the console outputs).
TEST(DemoDisc, RunsGiveTheSameSoundAndPicturesAlsoWithTheIdleSkip) {
  ScratchFolder dir;
  write_bytes(dir.file("pad.txt"), kPlaythrough);
  constexpr int kRuns = 3;
  std::string sound[kRuns], frames[kRuns];
  for (int run = 0; run < kRuns; ++run) {
    const std::string n = std::to_string(run);
    std::vector<std::string> argv = harness_args(dir, "cards" + n, 520);
    argv.insert(argv.end(), {"--audio-raw", "sound" + n + ".raw", "--frame-hashes", "frames" + n + ".txt"});
    qv::platform::SpawnOptions opt;
    opt.cwd = dir.path().string();
    if (run == 2) opt.env = {"PSX_IDLE_SKIP=1"};
    RunResult r;
    r.status = qv::platform::run_capture(argv, opt, &r.output);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_LT(index_of(demo_lines(r.output), "tty: demo: orb collected, score 10"), demo_lines(r.output).size())
        << "the run reaches the scene and plays\n"
        << r.output;
    sound[run] = read_bytes(dir.file("sound" + n + ".raw"));
    frames[run] = read_bytes(dir.file("frames" + n + ".txt"));
  }
  EXPECT_EQ(output_lines(frames[0]).size(), 520u);
  EXPECT_GT(sound[0].size(), 4u * 8u * kCdRate) << "about eight seconds of sound";
  const char *const kWhat[kRuns] = {"", "the sound differs between two runs", "the idle skip changes the sound"};
  for (int run = 1; run < kRuns; ++run) {
    EXPECT_TRUE(sound[0] == sound[run]) << kWhat[run];
    const std::vector<std::string> a = output_lines(frames[0]), b = output_lines(frames[run]);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "run " << run << ": the pictures part at this frame";
  }
}

// The pictures of a --frame-hashes file from frame `from` on, each run of
// equal consecutive frames counted once.
std::vector<std::string> pictures_from(const std::string &hashes, size_t from) {
  std::vector<std::string> out;
  const std::vector<std::string> lines = output_lines(hashes);
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string crc = lines[i].substr(lines[i].find(' ') + 1);
    if (out.empty() || out.back() != crc) out.push_back(crc);
  }
  return out;
}

// Savestates taken during the intro movie (a decoded frame half read out by
// DMA, a sector read streaming the next one): each is saved and loaded
// straight away, it loads, and the movie goes on through the same pictures
// as in a run without one. After a load the drive shortens its pending
// delays for a few seconds, which may show a picture some frames early;
// nothing else may differ.
TEST(DemoDisc, SavestatesDuringTheMovieLoadAndItGoesOnThroughTheSamePictures) {
  ScratchFolder dir;
  write_bytes(dir.file("pad.txt"), "100 start\n106 -\n");
  constexpr int kFrames = 420;
  std::vector<std::string> reference_args = harness_args(dir, "cards", kFrames);
  reference_args.insert(reference_args.end(), {"--frame-hashes", "reference.txt"});
  const RunResult reference = run_program(reference_args, dir.path());
  ASSERT_EQ(reference.status, 0) << reference.output;
  const std::string reference_hashes = read_bytes(dir.file("reference.txt"));
  ASSERT_EQ(output_lines(reference_hashes).size(), size_t(kFrames));

  // All but frame 140 find a frame's output half moved by DMA channel 1, at
  // positions from 15 KB to 144 KB of its 150 KB.
  for (int at : {106, 140, 178, 202, 227, 251, 279, 302, 334, 366}) {
    const std::string n = std::to_string(at);
    std::vector<std::string> argv = harness_args(dir, "cards" + n, kFrames);
    argv.insert(argv.end(), {"--state-dir", "states" + n, "--save-state-at", n, "--load-state-at", n,
                             "--frame-hashes", "frames" + n + ".txt"});
    const RunResult r = run_program(argv, dir.path());
    ASSERT_EQ(r.status, 0) << "at frame " << at << "\n" << r.output;
    const std::vector<std::string> lines = output_lines(r.output);
    const size_t start = index_of(lines, "tty: demo: movie start"), loaded = index_of(lines, "psx-harness: loaded slot 1"),
                 end = index_of(lines, "tty: demo: movie end");
    ASSERT_LT(loaded, lines.size()) << "at frame " << at << ": not loaded\n" << r.output;
    EXPECT_TRUE(start < loaded && loaded < end) << "at frame " << at << ": not during the movie\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "psx-harness: savestate refused").size(), 0u) << r.output;

    const std::string hashes = read_bytes(dir.file("frames" + n + ".txt"));
    const std::vector<std::string> frames = output_lines(hashes), reference_frames = output_lines(reference_hashes);
    ASSERT_EQ(frames.size(), size_t(kFrames)) << "at frame " << at;
    EXPECT_TRUE(std::equal(frames.begin(), frames.begin() + at, reference_frames.begin()))
        << "at frame " << at << ": the pictures differ before the load";
    const std::vector<std::string> after = pictures_from(hashes, size_t(at)),
                                   want = pictures_from(reference_hashes, size_t(at));
    const size_t common = std::min(after.size(), want.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + long(common), want.begin()))
        << "at frame " << at << ": the movie goes on through other pictures";
    EXPECT_LE(std::max(after.size(), want.size()) - common, 2u) << "at frame " << at << ": pictures lost or added";
  }
}

// The demo disc without SYSTEM.CNF (its directory record renamed) and cut
// short inside its music: the BIOS shows why below the boot picture, and
// the run goes on to its frame limit and ends normally.
TEST(DemoDisc, ADiscWithoutSystemCnfOrCutShortShowsWhy) {
  ScratchFolder dir;
  const std::string track = read_bytes(demo_data_track());
  PS1::ISOReader reader;
  ASSERT_TRUE(reader.Open(demo_cue().string())) << reader.GetLastError();
  PS1::ISOFileEntry cnf, music;
  ASSERT_TRUE(reader.FindFile("SYSTEM.CNF", &cnf) && reader.FindFile("MUSIC.XA", &music));
  ASSERT_GT(cnf.lba, music.lba + 200) << "SYSTEM.CNF no longer lies beyond the music";

  std::string renamed = track;
  const size_t record = renamed.find("SYSTEM.CNF;1");
  ASSERT_NE(record, std::string::npos);
  ASSERT_LT(record, 30 * kRawSector) << "found outside the volume's directories";
  renamed[record + 2] = 'X';
  write_bytes(dir.file("no_cnf.bin"), renamed);
  write_bytes(dir.file("cut.bin"), track.substr(0, size_t(music.lba + 100) * kRawSector));
  for (const char *bin : {"no_cnf", "cut"})
    write_bytes(dir.file(std::string(bin) + ".cue"), "FILE \"" + std::string(bin) +
                                                         ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");

  struct Case {
    const char *cue;
    const char *message;
  };
  const Case cases[] = {{"no_cnf.cue", "NO SYSTEM.CNF"}, {"cut.cue", "DISC UNREADABLE"}};
  for (const Case &c : cases) {
    const fs::path vram = dir.file(std::string(c.cue) + ".vram");
    const RunResult r = run_program({harness_program().string(), "--disc", dir.file(c.cue).string(), "--frames", "90",
                                     "--timeout-s", "120", "--vram-raw", vram.string()},
                                    dir.path());
    EXPECT_EQ(r.status, 0) << c.cue << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, std::string("tty: bios: ") + c.message).size(), 1u) << c.cue << "\n" << r.output;
    EXPECT_TRUE(demo_lines(r.output).empty()) << c.cue << "\n" << r.output;
    EXPECT_EQ(lines_starting(r.output, "psx-harness: frame limit of 90 frames reached").size(), 1u)
        << c.cue << "\n" << r.output;
    EXPECT_GT(message_pixels(read_bytes(vram)), 100) << c.cue << ": no message below the boot picture";
  }
}

}  // namespace
