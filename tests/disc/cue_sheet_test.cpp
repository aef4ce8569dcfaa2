/*
 * Tests the cue sheet parser: FILE and TRACK lines, index and gap times, file lookup beside the
 * sheet, and the answers for sheets that cannot be used. All but the extension test write a sheet
 * into a temporary folder and read it back through parse_cue_sheet. Times are compared as frame
 * counts at 75 per second. Many tests run a table of cases, with a label that names the failing
 * row.
 */
#include "disc/cue_sheet.h"

#include <gtest/gtest.h>

#include "tests/disc/disc_fixture.h"

namespace cue_sheet_test {

namespace fs = std::filesystem;
using namespace QuorvalenV4;
using disc_test::TempDir;

namespace {

// Writes to the same name each time, so a loop can go through its cases in one TempDir. Track
// files put there beforehand stay in place for the lookup.
CueSheet parse(const TempDir &dir, const std::string &text) {
  disc_test::write_text(dir / "disc.cue", text);
  return parse_cue_sheet(dir / "disc.cue");
}

// Only the type word decides the binary flag; a missing type counts as not binary, whatever the
// extension of the name.
TEST(CueSheet, FileLines) {
  TempDir dir;
  disc_test::write_text(dir / "My Game.bin", "x");
  struct Case {
    const char *what, *line, *name;
    bool binary;
  };
  const Case kCases[] = {
      {"quoted name keeps its blanks", "FILE \"My Game.bin\" BINARY", "My Game.bin", true},
      {"unquoted name ends at a blank", "FILE track.bin BINARY", "track.bin", true},
      {"type in lower case still counts", "  file \"a.bin\" binary", "a.bin", true},
      {"WAVE is not binary", "FILE \"a.wav\" WAVE", "a.wav", false},
      {"MP3 is not binary", "FILE a.mp3 MP3", "a.mp3", false},
      {"no type at all", "FILE a.bin", "a.bin", false},
  };
  for (const auto &c : kCases) {
    CueSheet s = parse(dir, std::string(c.line) + "\n");
    // An ASSERT, because the lines below index files[0] and would read past an empty vector.
    ASSERT_EQ(s.files.size(), 1u) << c.what;
    EXPECT_EQ(s.files[0].name, c.name) << c.what;
    EXPECT_EQ(s.files[0].binary, c.binary) << c.what;
    EXPECT_EQ(s.has_non_binary_file(), !c.binary) << c.what;
  }
  // The carriage return must not stick to the type word. The sheet is usable here without any
  // TRACK line, because its one file is binary and exists.
  CueSheet s = parse(dir, "FILE \"My Game.bin\" BINARY\r\n");
  EXPECT_TRUE(s.files[0].exists);
  EXPECT_TRUE(s.usable());
  EXPECT_EQ(s.files[0].path, dir / "My Game.bin");
}

TEST(CueSheet, LinesThatOnlyMentionFileAreNotFileLines) {
  // Mended: a TITLE, REM or CDTEXTFILE line containing FILE used to be taken
  // as a FILE line, making the sheet look non-binary.
  TempDir dir;
  disc_test::write_text(dir / "a.bin", "x");
  const char *kLines[] = {"TITLE \"MY FILE\"", "REM FILE \"x.wav\" WAVE", "CDTEXTFILE \"disc.cdt\"",
                          "PERFORMER \"Profile\""};
  for (const char *line : kLines) {
    // The odd line goes first, so taking it for a FILE line would give two files instead of one.
    CueSheet s = parse(dir, std::string(line) + "\nFILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    ASSERT_EQ(s.files.size(), 1u) << line;
    EXPECT_FALSE(s.has_non_binary_file()) << line;
    EXPECT_EQ(s.tracks.size(), 1u) << line;
  }
}

// AUDIO has a fixed size of 2352. A data mode without a size, or with one that is not accepted
// such as 2324, still makes a track but reports size 0.
TEST(CueSheet, TrackModesAndSectorSizes) {
  TempDir dir;
  struct Case {
    const char *mode;
    bool audio;
    uint32_t size;
  };
  const Case kCases[] = {{"MODE2/2352", false, 2352}, {"AUDIO", true, 2352},      {"MODE1", false, 0},
                         {"MODE2/2336", false, 2336}, {"MODE1/2048", false, 2048}, {"MODE2/2324", false, 0},
                         {"mode1/2352", false, 2352}};
  for (const auto &c : kCases) {
    CueSheet s = parse(dir, std::string("FILE a.bin BINARY\nTRACK 01 ") + c.mode + "\nINDEX 01 00:00:00\n");
    ASSERT_EQ(s.tracks.size(), 1u) << c.mode;
    EXPECT_EQ(s.tracks[0].audio, c.audio) << c.mode;
    EXPECT_EQ(s.tracks[0].sector_size, c.size) << c.mode;
  }
}

// Gap lines count only on their own side of INDEX 01: PREGAP before it, POSTGAP after it. An
// ignored line would show up as a different number, since each gap here has its own length where
// it is repeated.
TEST(CueSheet, IndexPregapAndPostgapPositions) {
  TempDir dir;
  CueSheet s = parse(dir,
                     "FILE a.bin BINARY\n"
                     "  TRACK 01 MODE2/2352\n"
                     "    POSTGAP 00:01:00\n"   // before INDEX 01: ignored
                     "    INDEX 01 00:00:00\n"
                     "    POSTGAP 00:02:00\n"
                     "  TRACK 02 AUDIO\n"
                     "    PREGAP 00:02:00\n"
                     "    INDEX 00 03:00:00\n"
                     "    INDEX 01 03:02:00\n"
                     "    PREGAP 00:05:00\n"    // after INDEX 01: ignored
                     "    INDEX 02 04:00:00\n"  // other indexes: ignored
                     "  TRACK 03 AUDIO\n"
                     "    INDEX 01 00:00:99\n");  // frames above 74 still count
  ASSERT_EQ(s.tracks.size(), 3u);
  // Two seconds, 2 * 75; the ignored first POSTGAP would have given 75.
  EXPECT_EQ(s.tracks[0].postgap, 150u);
  EXPECT_EQ(s.tracks[0].pregap, 0u);
  EXPECT_TRUE(s.tracks[1].has_index00);
  // 03:00:00 is 180 * 75 = 13500, and INDEX 01 two seconds later is 13650.
  EXPECT_EQ(s.tracks[1].index00, 13500u);
  EXPECT_EQ(s.tracks[1].index01, 13650u);
  EXPECT_EQ(s.tracks[1].pregap, 150u);
  EXPECT_EQ(s.tracks[1].postgap, 0u);
  EXPECT_FALSE(s.tracks[2].has_index00);
  EXPECT_EQ(s.tracks[2].index01, 99u);
  EXPECT_EQ(s.data_file_index(), 0u);
}

// A track enters the list only when INDEX 01 arrives while it is open under a FILE. A second INDEX
// 01 does not add it again.
TEST(CueSheet, LinesIgnoredWhereNoTrackCanTakeThem) {
  TempDir dir;
  struct Case {
    const char *what, *text;
    size_t tracks;
  };
  const Case kCases[] = {
      {"INDEX before any FILE", "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", 0},
      {"INDEX under TRACK 00", "FILE a.bin BINARY\nTRACK 00 AUDIO\nINDEX 01 00:00:00\n", 0},
      {"TRACK without INDEX 01", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n", 0},
      {"second INDEX 01 of a track", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 01 00:01:00\n", 1},
      {"a FILE line ends the open track", "FILE a.bin BINARY\nTRACK 01 AUDIO\nFILE b.bin BINARY\nINDEX 01 00:00:00\n", 0},
  };
  for (const auto &c : kCases) EXPECT_EQ(parse(dir, c.text).tracks.size(), c.tracks) << c.what;
}

TEST(CueSheet, TimesAreRangeChecked) {
  // Mended: negative or overflowing times used to reach the layout as
  // wrapped LBAs. Such lines are now ignored like any malformed line.
  TempDir dir;
  struct Case {
    const char *what, *index;
    bool taken;
    uint32_t frames;
  };
  // 01:02:03 is 60 * 75 + 2 * 75 + 3 = 4653 frames. 4294967296 is 2 to the power of 32, which
  // would wrap to 0 in 32 bits and pass for a valid time. The limit of 5940 minutes is 99 hours
  // and is itself still accepted.
  const Case kCases[] = {
      {"plain", "INDEX 01 01:02:03", true, 4500 + 150 + 3},
      {"negative minutes", "INDEX 01 -1:00:00", false, 0},
      {"negative frames", "INDEX 01 00:00:-5", false, 0},
      {"ten-digit minutes", "INDEX 01 4294967296:00:00", false, 0},
      {"minutes past 99 hours", "INDEX 01 6000:00:00", false, 0},
      {"largest time taken", "INDEX 01 5940:00:00", true, kMaxCueFrames},
      {"seconds above 59 still count", "INDEX 01 00:61:00", true, 61 * 75},
  };
  for (const auto &c : kCases) {
    CueSheet s = parse(dir, std::string("FILE a.bin BINARY\nTRACK 01 AUDIO\n") + c.index + "\n");
    // A refused INDEX 01 leaves the sheet with no track at all, so the count shows whether the
    // line was taken.
    ASSERT_EQ(s.tracks.size(), c.taken ? 1u : 0u) << c.what;
    if (c.taken) {
      EXPECT_EQ(s.tracks[0].index01, c.frames) << c.what;
    }
  }
  // A bad PREGAP loses only its own line: the track is still made and its pregap stays 0.
  CueSheet s = parse(dir, "FILE a.bin BINARY\nTRACK 02 AUDIO\nPREGAP 00:-2:00\nINDEX 01 00:00:00\n");
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_EQ(s.tracks[0].pregap, 0u);
}

// The expected paths carry the spelling found on disk, for folder and file name alike. A name that
// matches nothing is joined to the folder as written, so the caller still gets a path to report.
TEST(CueSheet, FileNamesResolveBesideTheSheet) {
  TempDir dir;
  fs::create_directories(dir / "sub");
  disc_test::write_text(dir / "sub" / "track.bin", "x");
  disc_test::write_text(dir / "game.bin", "x");
  struct Case {
    const char *what, *name;
    fs::path want;
  };
  const Case kCases[] = {
      {"backslashes become slashes", "sub\\track.bin", dir / "sub" / "track.bin"},
      {"case differs from the file on disk", "GAME.BIN", dir / "game.bin"},
      {"case differs under a subfolder", "sub\\TRACK.Bin", dir / "sub" / "track.bin"},
      {"missing file stays as written", "missing.bin", dir / "missing.bin"},
  };
  for (const auto &c : kCases) EXPECT_EQ(resolve_cue_relative_file(dir.path(), c.name), c.want) << c.what;
  CueSheet s = parse(dir, "FILE \"GAME.BIN\" BINARY\n");
  EXPECT_TRUE(s.files[0].exists);
  // The name does resolve to something on disk, but only a regular file may count as existing.
  s = parse(dir, "FILE \"sub\" BINARY\n");
  EXPECT_FALSE(s.files[0].exists) << "a folder is not a track file";
}

// A sheet that cannot be opened clears ok, yet data_file_index still answers 0 instead of failing.
// The second sheet can be read, but its track file is absent, so it is not usable either.
TEST(CueSheet, UnreadableSheet) {
  TempDir dir;
  CueSheet s = parse_cue_sheet(dir / "none.cue");
  EXPECT_FALSE(s.ok);
  EXPECT_FALSE(s.usable());
  EXPECT_EQ(s.data_file_index(), 0u);
  s = parse(dir, "FILE a.bin BINARY\n");
  EXPECT_FALSE(s.usable()) << "the track file does not exist";
}

// Track 1 is audio in file 0 and is passed over; track 2 is the first data track and lies in file
// 1.
TEST(CueSheet, DataFileIsTheFileOfTheFirstDataTrack) {
  TempDir dir;
  CueSheet s = parse(dir,
                     "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                     "FILE b.bin BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n");
  EXPECT_EQ(s.data_file_index(), 1u);
}

// Case is ignored on both sides and the whole extension must match, so .cuex is not .cue. A
// leading dot makes ".cue" a bare name without extension, a dot in a folder name does not count,
// and an empty extension matches a name that has none.
TEST(CueSheet, ExtensionsWithoutCase) {
  struct Case {
    const char *path, *ext;
    bool match;
  };
  const Case kCases[] = {{"a/b.CUE", ".cue", true},  {"b.cue", ".CUE", true},   {"b.cue", ".chd", false},
                         {"b.cuex", ".cue", false},  {"noext", "", true},       {".cue", ".cue", false},
                         {"noext", ".cue", false},   {"a.b/c", ".b", false}};
  for (const auto &c : kCases) EXPECT_EQ(path_has_extension_ci(c.path, c.ext), c.match) << c.path << " " << c.ext;
}

}  // namespace

}  // namespace cue_sheet_test
