/*
 * Checks how resolve_disc_path turns the file a player picked into a path to mount, a data file
 * and a notice. Tests write sheets and one-byte images into a TempDir, pass one path to the
 * resolver and compare the returned fields. The neighbours in the folder are part of the input:
 * removing or renaming one changes the answer, so they have to be in place before the call.
 */
#include "disc/disc_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/disc/disc_fixture.h"

namespace fs = std::filesystem;
using QuorvalenV4::DiscPathResolution;
using QuorvalenV4::resolve_disc_path;
using disc_test::TempDir;
using disc_test::write_text;

namespace {

// One data track and two audio tracks, each in its own file. Later expectations follow from this:
// the notices count 3 tracks including CD audio, and data_path is Track 1, the only MODE2 track.
const char kThreeTracks[] =
    "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
    "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
    "FILE \"Game (Track 3).bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";

// Only the sheet's name varies. One byte per image is enough because the expectations depend on
// names and presence, not on sector contents.
void write_three_track_set(const TempDir &dir, const std::string &sheet = "Game.cue") {
  for (const char *f : {"Game (Track 1).bin", "Game (Track 2).bin", "Game (Track 3).bin"}) write_text(dir / f, "x");
  write_text(dir / sheet, kThreeTracks);
}

void expect_unchanged(const DiscPathResolution &r, const fs::path &chosen, const char *what) {
  EXPECT_EQ(r.requested, chosen) << what;
  EXPECT_EQ(r.mount_path, chosen) << what;
  EXPECT_EQ(r.data_path, chosen) << what;
  EXPECT_FALSE(r.mounted_cue || r.used_owning_cue || r.cue_fallback) << what;
  EXPECT_EQ(r.notice, "") << what;
}

TEST(DiscPathResolution, ChdAndUnknownExtensionsStayAsChosen) {
  TempDir dir;
  // The sheet makes this a real trial: it names "Game (Track 1).bin", so a resolver that compared
  // stems alone would swap the CHD or the text file for Game.cue.
  write_three_track_set(dir);
  write_text(dir / "Game (Track 1).CHD", "x");
  write_text(dir / "Game (Track 1).txt", "x");
  expect_unchanged(resolve_disc_path(dir / "Game (Track 1).CHD"), dir / "Game (Track 1).CHD",
                   "a CHD beside a sheet that names its stem");
  expect_unchanged(resolve_disc_path(dir / "Game (Track 1).txt"), dir / "Game (Track 1).txt", "not an image");
  expect_unchanged(resolve_disc_path(""), "", "nothing chosen");
}

TEST(DiscPathResolution, RelativePathsAreTakenAgainstTheCurrentFolder) {
  TempDir dir;
  write_text(dir / "solo.iso", "x");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const DiscPathResolution r = resolve_disc_path("solo.iso");
  // The current folder belongs to the whole process, so it is put back before the checks; later
  // tests would otherwise inherit it.
  fs::current_path(before);
  expect_unchanged(r, dir / "solo.iso", "relative single image");
  // A network path is never made absolute.
  EXPECT_EQ(resolve_disc_path("//server/share/game.chd").requested, fs::path("//server/share/game.chd"));
}

TEST(DiscPathResolution, TrackFileIsReplacedByTheSheetThatNamesIt) {
  struct Case {
    const char *what, *sheet, *chosen, *notice;
  };
  const Case kCases[] = {
      {"same-stem sheet", "Game (Track 2).cue", "Game (Track 2).bin",
       "Mounting \"Game (Track 2).cue\" instead of \"Game (Track 2).bin\" so the disc's 3 tracks (including CD audio) "
       "are available."},
      {"sheet under another stem", "Game.cue", "Game (Track 2).bin",
       "Mounting \"Game.cue\" instead of \"Game (Track 2).bin\" so the disc's 3 tracks (including CD audio) are "
       "available."},
      {"the data track chosen, extension in upper case", "Game.cue", "Game (Track 1).BIN", nullptr},
  };
  for (const auto &c : kCases) {
    TempDir dir;
    write_three_track_set(dir, c.sheet);
    // The sheet still says .bin while the file is now .BIN, so on a case-sensitive file system the
    // swap works only if names are matched without regard to case.
    if (!c.notice) fs::rename(dir / "Game (Track 1).bin", dir / c.chosen);
    const DiscPathResolution r = resolve_disc_path(dir / c.chosen);
    EXPECT_EQ(r.requested, dir / c.chosen) << c.what;
    EXPECT_EQ(r.mount_path, dir / c.sheet) << c.what;
    EXPECT_TRUE(r.mounted_cue && r.used_owning_cue) << c.what;
    EXPECT_FALSE(r.cue_fallback) << c.what;
    if (c.notice) {
      EXPECT_EQ(r.data_path, dir / "Game (Track 1).bin") << c.what;
      EXPECT_EQ(r.notice, c.notice) << c.what;
    }
  }
}

TEST(DiscPathResolution, SingleTrackSheetMountsWithoutANotice) {
  TempDir dir;
  write_text(dir / "solo.img", "x");
  // The sheet describes just the chosen image, so mounting it adds no tracks: the swap still sets
  // both flags, but the notice stays empty.
  write_text(dir / "solo.cue", "FILE \"solo.img\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  const DiscPathResolution r = resolve_disc_path(dir / "solo.img");
  EXPECT_EQ(r.mount_path, dir / "solo.cue");
  EXPECT_EQ(r.data_path, dir / "solo.img");
  EXPECT_TRUE(r.mounted_cue && r.used_owning_cue);
  EXPECT_EQ(r.notice, "");
}

TEST(DiscPathResolution, SheetsThatDoNotNameTheFileAreSkipped) {
  TempDir dir;
  write_three_track_set(dir, "Other.cue");
  write_text(dir / "Game (Track 2).cue", "FILE \"elsewhere.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  // This file exists so that the same-stem sheet is usable in itself; what rules it out is that it
  // does not name the chosen file.
  write_text(dir / "elsewhere.bin", "x");
  DiscPathResolution r = resolve_disc_path(dir / "Game (Track 2).bin");
  EXPECT_EQ(r.mount_path, dir / "Other.cue") << "the same-stem sheet names another file";

  // A sheet that names the file but is unusable does not own it either.
  fs::remove(dir / "Game (Track 3).bin");
  r = resolve_disc_path(dir / "Game (Track 2).bin");
  expect_unchanged(r, dir / "Game (Track 2).bin", "no usable sheet names the file");
}

TEST(DiscPathResolution, UsableSheetChosenDirectly) {
  TempDir dir;
  write_text(dir / "intro.bin", "x");
  write_text(dir / "data.bin", "x");
  // The audio file comes first, so taking the sheet's first FILE as data_path would give intro.bin
  // instead of data.bin.
  write_text(dir / "Game.cue",
             "FILE \"intro.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
             "FILE \"data.bin\" BINARY\n  TRACK 02 MODE2/2352\n    INDEX 01 00:00:00\n");
  const DiscPathResolution r = resolve_disc_path(dir / "Game.cue");
  EXPECT_EQ(r.mount_path, dir / "Game.cue");
  EXPECT_EQ(r.data_path, dir / "data.bin") << "the file of the first data track";
  EXPECT_TRUE(r.mounted_cue);
  EXPECT_FALSE(r.used_owning_cue || r.cue_fallback);
  EXPECT_EQ(r.notice, "");
}

TEST(DiscPathResolution, UnusableSheetsFallBackOrSayWhy) {
  struct Case {
    const char *what;
    const char *sheet;               // text of Game.cue; null: no sheet at all
    std::vector<const char *> files;  // files written beside it
    const char *mount;               // expected mount path's name; null: the sheet
    const char *notice;
  };
  // The first three rows fix the fallback order: the data track's file, then the first BINARY file
  // that exists, then an image with the sheet's stem. With only Track 3 present, Tracks 1 and 2
  // are passed over and an audio file is mounted. The later rows have no fallback, so each expects
  // its own reason.
  const Case kCases[] = {
      {"audio track missing: the data file stands in", kThreeTracks, {"Game (Track 1).bin", "Game (Track 2).bin"},
       "Game (Track 1).bin",
       "The cue sheet \"Game.cue\" does not resolve to a usable BINARY payload; falling back to \"Game (Track 1).bin\". "
       "CD audio tracks described by the cue will not be available."},
      {"data file missing: the first existing BINARY file", kThreeTracks, {"Game (Track 3).bin"}, "Game (Track 3).bin",
       "The cue sheet \"Game.cue\" does not resolve to a usable BINARY payload; falling back to \"Game (Track 3).bin\". "
       "CD audio tracks described by the cue will not be available."},
      {"nothing named exists: a same-stem image", kThreeTracks, {"Game.iso"}, "Game.iso",
       "The cue sheet \"Game.cue\" does not resolve to a usable BINARY payload; falling back to \"Game.iso\". CD audio "
       "tracks described by the cue will not be available."},
      {"a WAVE track and nothing to fall back to",
       "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", {"a.wav"}, nullptr,
       "The cue sheet \"Game.cue\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector "
       "geometry and cannot be mounted."},
      {"no FILE line", "TRACK 01 MODE2/2352\n", {}, nullptr, "The cue sheet \"Game.cue\" names no FILE."},
      {"two BINARY files missing",
       "FILE \"Game 1.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "FILE \"Game 2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       {}, nullptr,
       "The cue sheet \"Game.cue\" references files that are not next to it: \"Game 1.bin\", \"Game 2.bin\"."},
      {"the sheet cannot be opened", nullptr, {}, nullptr, "The cue sheet \"Game.cue\" could not be read."},
  };
  for (const auto &c : kCases) {
    TempDir dir;
    if (c.sheet) write_text(dir / "Game.cue", c.sheet);
    for (const char *f : c.files) write_text(dir / f, "x");
    const DiscPathResolution r = resolve_disc_path(dir / "Game.cue");
    EXPECT_EQ(r.requested, dir / "Game.cue") << c.what;
    // Without a fallback, mount_path still holds the sheet's path although the sheet is unusable,
    // so a caller has to look at mounted_cue and the notice as well.
    EXPECT_EQ(r.mount_path, c.mount ? dir / c.mount : dir / "Game.cue") << c.what;
    EXPECT_EQ(r.data_path, r.mount_path) << c.what;
    EXPECT_EQ(r.cue_fallback, c.mount != nullptr) << c.what;
    EXPECT_FALSE(r.mounted_cue || r.used_owning_cue) << c.what;
    EXPECT_EQ(r.notice, c.notice) << c.what;
  }
}

}  // namespace
