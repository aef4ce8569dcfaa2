// The three encoder programs: what the build made through
// cmake/encoders.cmake is byte for byte what the library makes of the same
// inputs; bad input gets one sentence and exit status 1 and leaves an
// existing output alone; the same input gives the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/disc/disc_fixture.h"
#include "tests/tools/encoders/encoder_test_util.h"
#include "tools/encoders/image_input.h"
#include "tools/encoders/mdec_movie.h"
#include "tools/encoders/pcm_input.h"
#include "tools/encoders/spu_adpcm_encoder.h"
#include "tools/encoders/xa_encoder.h"

namespace encoder_tools_test {

namespace fs = std::filesystem;

namespace {

using namespace qv::encoders;
using disc_test::read_file;

// The folder is set by the build; the encoders' results are expected in its `out` subfolder,
// beside the inputs they were made from.
const fs::path kFixtures = QV_ENCODER_FIXTURES;

// Runs one encoder and captures what it prints. args is taken by value so that the program's path
// can go in front, and *out is emptied first because the tests reuse one string for several runs.
int run(const char *exe, std::vector<std::string> args, std::string *out) {
  args.insert(args.begin(), exe);
  out->clear();
  return qv::platform::run_capture(args, qv::platform::SpawnOptions{}, out);
}

// Encodes the same fixture files again in this process and compares with the files already on
// disk. The settings written here have to agree with those the build gives the programs; changing
// one side alone fails the test.
TEST(EncoderTools, BuildTimeOutputsMatchTheLibrary) {
  const fs::path out = kFixtures / "out";
  // Sample 2800 is the start of block 100 (100 * 28), well inside the 8,400-sample tone.
  EXPECT_EQ(read_file(out / "TONE.ADP"),
            spu_adpcm_encode(read_pcm_input(kFixtures / "tone.wav", 1).samples, {true, 2800}));

  // The two sources differ in kind and length: a WAV of 5,000 samples a channel and a headerless
  // file of 3,000.
  const std::vector<std::vector<int16_t>> music = {read_pcm_input(kFixtures / "music.wav", 2).samples,
                                                   read_pcm_input(kFixtures / "second.raw", 2).samples};
  EXPECT_EQ(read_file(out / "MUSIC.XA"), xa_encode(music, {37800, true, 2, 4}));

  // The PNG frames (the second with alpha) are the raw frames' pixels.
  const std::vector<uint8_t> movie = mdec_build_movie(read_raw_frames(kFixtures / "frames.rgb", 32, 32), 3);
  // RAW.MDV and PNG.MDV are held against one movie, so this also proves that the PNG reader drops
  // the second frame's alpha without touching its colours.
  EXPECT_EQ(read_file(out / "RAW.MDV"), movie);
  EXPECT_EQ(read_file(out / "PNG.MDV"), movie);
  EXPECT_EQ(read_file(out / "PNG.XA"), form1_sector_bodies(movie, 1, 0));
}

TEST(EncoderTools, BadInputGetsOneSentenceAndLeavesTheOutputAlone) {
  disc_test::TempDir dir;
  const std::string in = dir.path().string() + "/";
  disc_test::write_file(dir / "stereo.wav", encoder_test::wav_bytes({1, 2, 3, 4}, 2, 37800));
  disc_test::write_file(dir / "mono44.wav", encoder_test::wav_bytes({1, 2, 3, 4}, 1, 44100));
  // Three bytes are one 16-bit sample and a half.
  disc_test::write_file(dir / "odd.raw", {1, 2, 3});
  disc_test::write_text(dir / "text.png", "not a picture");
  // One byte more than a 32 x 32 frame (3,073 against 3,072), so the file does not divide into
  // whole frames.
  disc_test::write_file(dir / "frames.rgb", std::vector<uint8_t>(32 * 32 * 3 + 1, 7));
  // Exactly one 40 x 32 frame, so the file size is right and only the width, which is no multiple
  // of 16, can be refused.
  disc_test::write_file(dir / "f40.rgb", std::vector<uint8_t>(40 * 32 * 3, 7));
  fs::create_directories(dir / "folder");
  const std::string out = in + "out.bin";
  // One run of one program. The expected text leaves out the program's name and the line end,
  // which the loop adds.
  struct Case {
    const char *what;
    const char *exe;
    std::vector<std::string> args;
    std::string error;  // after "<tool>: "
  };
  // Where a case breaks two rules, the expected sentence fixes which check speaks first:
  // `--loop-start -28` is refused before the stereo input, and `--qscale 0` before text.png is
  // found not to be a picture. Other cases clear the way for the check they want: "XA stereo from
  // mono" passes `--rate 44100` so that the rate fits and only the channel count is wrong.
  const Case kCases[] = {
      {"missing input", QV_ADPCM_ENCODE_EXE, {"--out", out, in + "none.wav"},
       "The input file \"" + in + "none.wav\" does not exist."},
      {"stereo sound", QV_ADPCM_ENCODE_EXE, {"--out", out, in + "stereo.wav"},
       "The input \"" + in + "stereo.wav\" is stereo; SPU voices play mono sounds."},
      {"loop start inside a block", QV_ADPCM_ENCODE_EXE, {"--out", out, "--loop-start", "1", in + "odd.raw"},
       "The raw PCM file \"" + in + "odd.raw\" is not made of whole 16-bit samples (2 bytes each)."},
      {"loop start not a number", QV_ADPCM_ENCODE_EXE, {"--out", out, "--loop-start", "-28", in + "stereo.wav"},
       "The value of --loop-start must be a whole number from 0 to 999999999, not \"-28\"."},
      {"unknown option", QV_ADPCM_ENCODE_EXE, {"--out", out, "--speed", "2", in + "stereo.wav"},
       "The option --speed is not known (see --help)."},
      {"option without value", QV_ADPCM_ENCODE_EXE, {in + "stereo.wav", "--out"}, "The option --out needs a value."},
      {"XA from 44.1 kHz", QV_XA_ENCODE_EXE, {"--out", out, in + "mono44.wav"},
       "The input \"" + in + "mono44.wav\" is sampled at 44100 Hz, not 37800 Hz."},
      {"XA stereo from mono", QV_XA_ENCODE_EXE, {"--out", out, "--stereo", "--rate", "44100", in + "mono44.wav"},
       "The input \"" + in + "mono44.wav\" is mono; --stereo needs two channels."},
      {"XA rate", QV_XA_ENCODE_EXE, {"--out", out, "--rate", "22050", in + "odd.raw"},
       "The raw PCM file \"" + in + "odd.raw\" is not made of whole 16-bit samples (2 bytes each)."},
      {"XA without output", QV_XA_ENCODE_EXE, {in + "stereo.wav"}, "Name the output with --out (see --help)."},
      {"XA into a folder", QV_XA_ENCODE_EXE, {"--out", in + "folder", "--stereo", in + "stereo.wav"},
       "The output \"" + in + "folder\" could not be written (atomic replace failed)."},
      {"frame not a PNG", QV_MDEC_ENCODE_EXE, {"--out", out, in + "text.png"},
       "The frame \"" + in + "text.png\" is not a PNG image."},
      {"raw frames of the wrong size", QV_MDEC_ENCODE_EXE, {"--out", out, "--raw", in + "frames.rgb", "--size", "32x32"},
       "The raw frame file \"" + in + "frames.rgb\" is not made of whole 32 x 32 RGB frames (3072 bytes each)."},
      {"frame width not a multiple of 16", QV_MDEC_ENCODE_EXE,
       {"--out", out, "--raw", in + "f40.rgb", "--size", "40x32"},
       "A frame of 40 x 32 pixels cannot be coded: width and height must be multiples of 16, at most 1024 x 512."},
      {"size without x", QV_MDEC_ENCODE_EXE, {"--out", out, "--raw", in + "f40.rgb", "--size", "40"},
       "The value of --size must be WIDTHxHEIGHT, not \"40\"."},
      {"quantiser scale 0", QV_MDEC_ENCODE_EXE, {"--out", out, "--qscale", "0", in + "text.png"},
       "The value of --qscale must be a whole number from 1 to 63, not \"0\"."},
      {"PNG and raw frames", QV_MDEC_ENCODE_EXE, {"--out", out, "--raw", in + "f40.rgb", in + "text.png"},
       "Give either PNG frames or --raw with --size, not both or neither."},
      {"no output", QV_MDEC_ENCODE_EXE, {in + "text.png"}, "Name an output with --out or --sectors (see --help)."},
  };
  for (const Case &c : kCases) {
    // Written anew before each run, so a case that damaged the output cannot spoil the next one's
    // check.
    disc_test::write_text(out, "keep");
    std::string output;
    EXPECT_EQ(run(c.exe, c.args, &output), 1) << c.what;
    const std::string tool = fs::path(c.exe).filename().string();
    // The whole output is compared, so a second message or an added usage text fails the case too.
    EXPECT_EQ(output, tool + ": " + c.error + "\n") << c.what;
    EXPECT_EQ(read_file(out), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << c.what;
  }
  // Six inputs and out.bin make seven. The subfolder is not a regular file and is not counted; a
  // leftover from the failed replace of `folder` would show up here if it lay beside it.
  size_t files = 0;
  for (const auto &e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 7u) << "no temporary file is left behind";
}

TEST(EncoderTools, SameInputSameBytesIntoNewFolders) {
  disc_test::TempDir dir;
  const std::string a = (dir / "a" / "b" / "x.xa").string(), b = (dir / "x.xa").string();
  std::string output;
  const std::string music = (kFixtures / "music.wav").string();
  // Covers three situations: a target whose parent folders do not exist yet, one in an existing
  // folder, and one that is already there and gets replaced. The files compared below therefore
  // come from the second and third runs.
  for (const std::string &target : {a, b, a})
    ASSERT_EQ(run(QV_XA_ENCODE_EXE, {"--stereo", "--out", target, music}, &output), 0) << output;
  EXPECT_EQ(read_file(a), read_file(b));
  // The command line names neither a rate nor anything else beyond `--stereo`, so this also pins
  // the program's defaults to these settings.
  EXPECT_EQ(read_file(a), xa_encode({read_pcm_input(music, 2).samples}, {37800, true, 1, 0}));
  size_t files = 0;
  // Recursive, because one of the two outputs lies two folders down.
  for (const auto &e : fs::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "no temporary file is left behind";

  for (const char *exe : {QV_MDEC_ENCODE_EXE, QV_ADPCM_ENCODE_EXE, QV_XA_ENCODE_EXE}) {
    EXPECT_EQ(run(exe, {"--help"}, &output), 0) << exe;
    // rfind with position 0 can match only at the very start, so the result is 0 when the output
    // begins with the usage line and npos otherwise.
    EXPECT_EQ(output.rfind("usage: " + fs::path(exe).filename().string(), 0), 0u) << output;
  }
}

}  // namespace

}  // namespace encoder_tools_test
