// tests/harness/harness_options_test.cpp — the command line of psx-harness:
// what each option sets, and one sentence for every refused command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/harness/harness_options.h"

namespace {

using qv::harness::HarnessOptions;
using qv::harness::parse_harness_options;

// Checks the option parser in-process, without starting psx-harness: nothing here opens the files
// named, so they need not exist. Both tests go through one helper that takes the arguments by
// value and puts a program name in front, because the parser expects them laid out as main
// receives them. The first test reads the filled fields after accepted command lines, the second
// compares the error text of refused ones.
bool parse(std::vector<const char *> args, HarnessOptions &out, std::string &error) {
  args.insert(args.begin(), "psx-harness");
  return parse_harness_options(static_cast<int>(args.size()), args.data(), out, error);
}

TEST(HarnessOptions, EveryOptionLandsInItsField) {
  // One object is reused for all the accepted command lines below, so the test also relies on each
  // successful parse starting again from the defaults. A parser that only overwrote the fields it
  // was given would leave old values behind and fail further down.
  HarnessOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--bios", "b.bin", "--exe", "p.exe", "--game-lib", "p.so", "--frames", "12", "--display-png",
                     "d.png", "--vram-raw", "v.raw", "--ram-raw", "r.raw", "--timeout-s", "2.5", "--memcard-dir", "cards"},
                    o, error))
      << error;
  EXPECT_EQ(o.bios, "b.bin");
  EXPECT_EQ(o.exe, "p.exe");
  EXPECT_EQ(o.game_lib, "p.so");
  EXPECT_EQ(o.frames, 12u);
  EXPECT_EQ(o.display_png, "d.png");
  EXPECT_EQ(o.vram_raw, "v.raw");
  EXPECT_EQ(o.ram_raw, "r.raw");
  EXPECT_DOUBLE_EQ(o.timeout_s, 2.5);
  EXPECT_EQ(o.memcard_dir, "cards");
  EXPECT_TRUE(o.disc.empty());

  ASSERT_TRUE(parse({"--exe", "p.exe", "--disc", "game.cue"}, o, error)) << error;
  EXPECT_EQ(o.exe, "p.exe") << "the program starts from the EXE with the disc in the drive";
  EXPECT_EQ(o.disc, "game.cue");
  ASSERT_TRUE(parse({"--disc", "game.cue", "--game-lib", "boot.so"}, o, error)) << error;
  EXPECT_EQ(o.game_lib, "boot.so") << "the translated code of the program the disc boots";
  // The call before this one set game_lib to boot.so, so finding it empty afterwards shows that
  // the parser cleared it.
  ASSERT_TRUE(parse({"--disc", "game.cue"}, o, error)) << error;
  EXPECT_EQ(o.disc, "game.cue");
  EXPECT_TRUE(o.game_lib.empty());
  // Zero can stand for "no limit" because --frames refuses 0 as a value; the same holds for
  // --timeout-s.
  EXPECT_EQ(o.frames, 0u) << "no frame limit unless asked";
  EXPECT_EQ(o.timeout_s, 0.0) << "no time limit unless asked";

  ASSERT_TRUE(parse({"--disc", "game.cue", "--pad-script", "pad.txt", "--shot", "60:title.png", "--shot",
                     "600:scene.png", "--audio-raw", "sound.raw", "--frame-hashes", "frames.txt"},
                    o, error))
      << error;
  EXPECT_EQ(o.pad_script, "pad.txt");
  // Stops the test if the count is off, as both entries are indexed next. They are expected in
  // command-line order.
  ASSERT_EQ(o.shots.size(), 2u) << "--shot may be given more than once";
  EXPECT_EQ(o.shots[0].frame, 60u);
  EXPECT_EQ(o.shots[0].path, "title.png");
  EXPECT_EQ(o.shots[1].frame, 600u);
  EXPECT_EQ(o.shots[1].path, "scene.png");
  EXPECT_EQ(o.audio_raw, "sound.raw");
  EXPECT_EQ(o.frame_hashes, "frames.txt");
  // The value holds two colons: 5:C:/shots/a.png must split into frame 5 and C:/shots/a.png, so a
  // split at the last colon would fail here. Entry 0 also shows that the two shots of the earlier
  // call are gone.
  ASSERT_TRUE(parse({"--disc", "game.cue", "--shot", "5:C:/shots/a.png"}, o, error)) << error;
  EXPECT_EQ(o.shots[0].path, "C:/shots/a.png") << "the frame ends at the first colon";
  ASSERT_TRUE(parse({"--exe", "p.exe", "--state-dir", "states", "--save-state-at", "30", "--load-state-at", "60"}, o,
                    error))
      << error;
  EXPECT_EQ(o.state_dir, "states");
  EXPECT_EQ(o.save_state_at, 30u);
  EXPECT_EQ(o.load_state_at, 60u);
  // The aspect is kept as two whole numbers, so 16:9 gives 16 and 9 and not a rounded ratio.
  ASSERT_TRUE(parse({"--exe", "p.exe", "--game", "game.toml", "--widescreen", "16:9"}, o, error)) << error;
  EXPECT_EQ(o.game_toml, "game.toml");
  EXPECT_EQ(o.ws_num, 16);
  EXPECT_EQ(o.ws_den, 9);

  // --precision-hooks is a plain switch. It stands last with nothing after it, so treating it as
  // an option with a value would refuse this command line.
  ASSERT_TRUE(parse({"--exe", "p.exe", "--bios-lib", "bios.so", "--lockstep-trace", "t.trace", "--precision-hooks"}, o,
                    error))
      << error;
  EXPECT_EQ(o.bios_lib, "bios.so");
  EXPECT_EQ(o.lockstep_trace, "t.trace");
  EXPECT_TRUE(o.precision_hooks);

  // An empty command line is refused for lack of a program, so help has to be exempt from that
  // demand.
  ASSERT_TRUE(parse({"--help"}, o, error));
  EXPECT_TRUE(o.help) << "--help needs no program";
}

TEST(HarnessOptions, BadCommandLinesAreRefusedWithOneSentence) {
  struct Case {
    std::vector<const char *> args;
    const char *error;
  };
  // Rows carry one fault each, and most supply a program, so the complaint about a missing program
  // cannot hide the one under test. The frame rows sit just outside both ends of the range, 0 and
  // 1000000001, and 5x catches a parser that stops at the first non-digit. The nan row matters
  // because NaN compares false with both bounds, so a check written only as "too small or too
  // large" would let it through.
  const Case kCases[] = {
      {{}, "give the program to run with --exe FILE or --disc FILE"},
      {{"--exe", "a.exe", "--exe", "b.exe"}, "--exe is given twice"},
      {{"--exe", "a.exe", "--verbose"}, "unknown argument '--verbose'"},
      {{"a.exe"}, "unknown argument 'a.exe'"},
      {{"--exe"}, "--exe needs a value"},
      {{"--exe", ""}, "--exe needs a file name"},
      {{"--exe", "a.exe", "--memcard-dir", ""}, "--memcard-dir needs a folder name"},
      {{"--exe", "a.exe", "--frames", "0"}, "--frames must be a whole number from 1 to 1000000000, not '0'"},
      {{"--exe", "a.exe", "--frames", "-3"}, "--frames must be a whole number from 1 to 1000000000, not '-3'"},
      {{"--exe", "a.exe", "--frames", "5x"}, "--frames must be a whole number from 1 to 1000000000, not '5x'"},
      {{"--exe", "a.exe", "--frames", "1000000001"},
       "--frames must be a whole number from 1 to 1000000000, not '1000000001'"},
      {{"--exe", "a.exe", "--frames", "2", "--frames", "3"}, "--frames is given twice"},
      {{"--exe", "a.exe", "--state-dir", ""}, "--state-dir needs a folder name"},
      {{"--exe", "a.exe", "--save-state-at", "30"}, "--save-state-at and --load-state-at need --state-dir"},
      {{"--exe", "a.exe", "--state-dir", "s", "--load-state-at", "0"},
       "--load-state-at must be a whole number from 1 to 1000000000, not '0'"},
      {{"--exe", "a.exe", "--state-dir", "s", "--save-state-at", "5", "--save-state-at", "6"},
       "--save-state-at is given twice"},
      {{"--exe", "a.exe", "--timeout-s", "0"},
       "--timeout-s must be a number of seconds above 0 and at most 86400, not '0'"},
      {{"--exe", "a.exe", "--timeout-s", "nan"},
       "--timeout-s must be a number of seconds above 0 and at most 86400, not 'nan'"},
      {{"--exe", "a.exe", "--timeout-s", "1e9"},
       "--timeout-s must be a number of seconds above 0 and at most 86400, not '1e9'"},
      {{"--disc", "a.cue", "--shot", "title.png"},
       "--shot must be FRAME:FILE with a frame from 1 to 1000000000, not 'title.png'"},
      {{"--disc", "a.cue", "--shot", "0:title.png"},
       "--shot must be FRAME:FILE with a frame from 1 to 1000000000, not '0:title.png'"},
      {{"--disc", "a.cue", "--shot", "60:"}, "--shot must be FRAME:FILE with a frame from 1 to 1000000000, not '60:'"},
      {{"--disc", "a.cue", "--pad-script", "a.txt", "--pad-script", "b.txt"}, "--pad-script is given twice"},
      {{"--disc", "a.cue", "--pad-script", "a.txt", "--pad-input", "binds"},
       "--pad-input and --pad-script both drive port 1's pad; give one of them"},
      {{"--exe", "a.exe", "--widescreen", "16x9"},
       "--widescreen must be an aspect N:D with N and D from 1 to 64, not '16x9'"},
      {{"--exe", "a.exe", "--widescreen", "16:0"},
       "--widescreen must be an aspect N:D with N and D from 1 to 64, not '16:0'"},
      {{"--exe", "a.exe", "--widescreen", "16:9", "--widescreen", "4:3"}, "--widescreen is given twice"},
      {{"--exe", "a.exe", "--game", ""}, "--game needs a file name"},
  };
  for (const Case &c : kCases) {
    // Fresh for each row, so an error text left by the row before cannot satisfy this one.
    HarnessOptions o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error)) << c.error;
    // Compares the whole sentence, unlike the fragment search of the command-line test: any change
    // of wording in the parser needs the same change in the table.
    EXPECT_EQ(error, c.error);
    // Guards the table as well: a sentence with a line break in both places would pass the
    // comparison above but break the one-line refusal of psx-harness.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
