#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "disc/chd_file.h"
#include "disc/iso_reader.h"
#include "tests/disc/chd_test_writer.h"
#include "tests/disc/disc_fixture.h"

namespace fs = std::filesystem;
using disc_test::Bytes;
using disc_test::ChdTrack;
using disc_test::TempDir;
using PS1::ISOReader;

namespace {

// The test disc: track 1 holds the ISO volume in Mode 2 Form 1 sectors
// (42, so track 2 starts on a padded frame boundary; the last two have
// parity no drive would accept, so chdman keeps them as they are); track 2
// is audio with a 10-sector INDEX 00 stretch and 24 more silent sectors
// (whole hunks of silence become copies); track 3 is audio after a
// 6-sector PREGAP that no file stores.
struct TestDisc {
  std::vector<Bytes> track1, track2, track3;
};

TestDisc make_disc() {
  TestDisc d;
  const auto vol = disc_test::iso_volume(42);
  for (uint32_t i = 0; i < 42; ++i) {
    Bytes s = disc_test::mode2_form1_sector(i, vol[i].data());
    if (i >= 40) s[0x900] ^= 0x5A;
    d.track1.push_back(s);
  }
  for (uint32_t i = 0; i < 40; ++i) d.track2.push_back(i < 34 ? Bytes(2352, 0) : disc_test::audio_sector(i));
  for (uint32_t i = 0; i < 12; ++i) d.track3.push_back(disc_test::audio_sector(100 + i));
  return d;
}

// One file per track, as disc dumps are usually laid out.
void write_bin_cue(const TempDir &dir, const TestDisc &d) {
  const std::pair<const char *, const std::vector<Bytes> *> files[] = {
      {"t1.bin", &d.track1}, {"t2.bin", &d.track2}, {"t3.bin", &d.track3}};
  for (const auto &[name, sectors] : files) {
    Bytes bin;
    for (const auto &s : *sectors) bin.insert(bin.end(), s.begin(), s.end());
    disc_test::write_file(dir / name, bin);
  }
  disc_test::write_text(dir / "game.cue",
                        "FILE \"t1.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                        "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:10\n"
                        "FILE \"t3.bin\" BINARY\n  TRACK 03 AUDIO\n    PREGAP 00:00:06\n    INDEX 01 00:00:00\n");
}

std::vector<ChdTrack> chd_tracks(const TestDisc &d) {
  return {{"MODE2_RAW", d.track1, 0, "MODE1"},
          {"AUDIO", d.track2, 10, "VAUDIO"},
          {"AUDIO", d.track3, 6, "MODE1"}};
}

// Every LBA of the CHD reads as the cue sheet's does, raw and cooked, and
// the track lists agree.
// (A cue image reads user data at offset 24 of every raw sector, a CHD by
// its track mode, so Mode 1 tracks compare raw only.)
void expect_same_disc(ISOReader &chd, ISOReader &cue, const std::string &what, bool compare_user = true) {
  ASSERT_EQ(chd.GetSectorCount(), cue.GetSectorCount()) << what;
  ASSERT_EQ(chd.TrackCount(), cue.TrackCount()) << what;
  for (int t = 1; t <= cue.TrackCount(); ++t) {
    EXPECT_EQ(chd.TrackStartLBA(t), cue.TrackStartLBA(t)) << what << " track " << t;
    EXPECT_EQ(chd.TrackPregapLBA(t), cue.TrackPregapLBA(t)) << what << " track " << t;
    EXPECT_EQ(chd.TrackIsAudio(t), cue.TrackIsAudio(t)) << what << " track " << t;
  }
  EXPECT_EQ(chd.GetVolumeID(), cue.GetVolumeID()) << what;
  uint8_t a[2352], b[2352];
  for (uint32_t lba = 0; lba < cue.GetSectorCount(); ++lba) {
    ASSERT_TRUE(cue.ReadRawSector(lba, b)) << what << " lba " << lba;
    ASSERT_TRUE(chd.ReadRawSector(lba, a)) << what << " lba " << lba;
    ASSERT_EQ(0, std::memcmp(a, b, 2352)) << what << " raw lba " << lba;
    if (!compare_user) continue;
    ASSERT_TRUE(cue.ReadSector(lba, b));
    ASSERT_TRUE(chd.ReadSector(lba, a));
    ASSERT_EQ(0, std::memcmp(a, b, 2048)) << what << " user lba " << lba;
  }
  EXPECT_FALSE(chd.ReadRawSector(cue.GetSectorCount(), a)) << what;
  if (compare_user) {
    EXPECT_EQ(chd.GetFileSize("SYSTEM.CNF"), std::strlen(disc_test::kSystemCnf)) << what;
  }
}

uint64_t ecc_frames_rebuilt(const fs::path &chd) {
  PS1::ChdFile f;
  std::string error;
  if (!f.open(PS1::chd_file_source(chd), &error)) return 0;
  std::vector<uint8_t> hunk(f.header().hunk_bytes);
  for (uint32_t h = 0; h < f.header().hunk_count; ++h) f.read_hunk(h, hunk.data(), &error);
  return f.ecc_frames_rebuilt();
}

class ChdImages : public ::testing::Test {
 protected:
  void SetUp() override {
    disc_ = make_disc();
    write_bin_cue(dir_, disc_);
    ASSERT_TRUE(cue_.Open((dir_ / "game.cue").string())) << cue_.GetLastError();
  }
  TempDir dir_;
  TestDisc disc_;
  ISOReader cue_;
};

TEST_F(ChdImages, ChdmanImagesReadBackByteForByte) {
  std::string why;
  if (!disc_test::have_chdman(&why)) GTEST_SKIP() << why;
  struct Case {
    const char *codec;
    bool strips_ecc;
  };
  const Case kCases[] = {{"none", false}, {"cdzl", true}, {"cdlz", true}, {"cdlz,cdzl", true}};
  for (const auto &c : kCases) {
    const fs::path chd = dir_ / "game.chd";
    std::string out;
    ASSERT_TRUE(disc_test::run_chdman(dir_ / "game.cue", chd, c.codec, &out)) << c.codec << ": " << out;
    ISOReader r;
    ASSERT_TRUE(r.Open(chd.string())) << c.codec << ": " << r.GetLastError();
    expect_same_disc(r, cue_, c.codec);
    if (c.strips_ecc) {
      EXPECT_EQ(ecc_frames_rebuilt(chd), 40u) << c.codec << ": every valid data sector";
    }
  }
}

TEST_F(ChdImages, ChdmanFlacAndMode1Images) {
  // Two hunks, below the sizes whose map Debian 12's chdman (0.251) damages
  // (see ChdmanCodecsAgainstSectorPatterns): a Mode 1 track (whose parity
  // covers its header) and an audio track.
  std::string why;
  if (!disc_test::have_chdman(&why)) GTEST_SKIP() << why;
  Bytes bin;
  for (uint32_t i = 0; i < 8; ++i) {
    const Bytes s = disc_test::mode1_sector(i, disc_test::user_pattern(i).data());
    bin.insert(bin.end(), s.begin(), s.end());
  }
  for (uint32_t i = 0; i < 8; ++i) {
    const Bytes s = disc_test::audio_sector(i);
    bin.insert(bin.end(), s.begin(), s.end());
  }
  disc_test::write_file(dir_ / "m1.bin", bin);
  disc_test::write_text(dir_ / "m1.cue",
                        "FILE m1.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                        "TRACK 02 AUDIO\nINDEX 01 00:00:08\n");
  ISOReader cue;
  ASSERT_TRUE(cue.Open((dir_ / "m1.cue").string()));
  for (const char *codec : {"cdfl", "cdlz", "cdzl"}) {
    const fs::path chd = dir_ / "m1.chd";
    std::string out;
    ASSERT_TRUE(disc_test::run_chdman(dir_ / "m1.cue", chd, codec, &out)) << codec << ": " << out;
    ISOReader r;
    ASSERT_TRUE(r.Open(chd.string())) << codec << ": " << r.GetLastError();
    expect_same_disc(r, cue, codec, false);
    uint8_t user[2048];
    ASSERT_TRUE(r.ReadSector(3, user));
    EXPECT_EQ(0, std::memcmp(user, disc_test::user_pattern(3).data(), 2048)) << codec << ": Mode 1 user data at 16";
  }
  EXPECT_EQ(ecc_frames_rebuilt(dir_ / "m1.chd"), 8u);
}

// One chdman image per track mode a cue sheet can name, each made from a
// BIN of our own, read back against that BIN. chdman keeps a cooked track's
// own bytes at the start of each frame (2048 user bytes for MODE1 and
// MODE2_FORM1, 2324 for MODE2_FORM2, the 8-byte subheader and the data for
// MODE2), so the user data lies at 0 or 8 there, and at 16 or 24 only in a
// raw frame. A cooked Mode 1 track's raw reads give its sectors made whole
// (header, EDC and parity follow from the user bytes and the position),
// those of a raw dump of the same data; the cooked Mode 2 tracks dropped
// their subheaders, so they hold no raw sector, as a cooked image file
// holds none: their raw reads are refused, and the CD-ROM controller then
// reads the user data.
TEST_F(ChdImages, ChdmanImagesOfEveryTrackModeReadAsTheirBin) {
  std::string why;
  if (!disc_test::have_chdman(&why)) GTEST_SKIP() << why;
  struct Case {
    const char *cue_mode;  // the cue sheet's TRACK mode
    const char *chd_type;  // the TYPE chdman records
    uint32_t stored;       // bytes per sector in the BIN
    std::function<Bytes(uint32_t)> sector;
    uint32_t user_at;      // where the BIN sector holds its 2048 user bytes
    std::function<Bytes(uint32_t)> raw;  // what a raw read gives; none: refused
  };
  auto user = [](uint32_t lba) { return disc_test::user_pattern(lba); };
  auto form2 = [](uint32_t lba) {
    Bytes b = disc_test::user_pattern(lba);
    const Bytes more = disc_test::user_pattern(lba + 1000);
    b.insert(b.end(), more.begin(), more.begin() + (2324 - 2048));
    return b;
  };
  auto mode1 = [](uint32_t lba) { return disc_test::mode1_sector(lba, disc_test::user_pattern(lba).data()); };
  auto mode2 = [](uint32_t lba) { return disc_test::mode2_form1_sector(lba, disc_test::user_pattern(lba).data()); };
  auto audio = [](uint32_t lba) { return disc_test::audio_sector(lba); };
  const Case kCases[] = {
      {"MODE1/2048", "MODE1", 2048, user, 0, mode1},
      {"MODE1/2352", "MODE1_RAW", 2352, mode1, 16, mode1},
      {"MODE2/2336", "MODE2", 2336,
       [mode2](uint32_t lba) {
         const Bytes raw = mode2(lba);
         return Bytes(raw.begin() + 16, raw.end());
       },
       8, nullptr},
      {"MODE2/2352", "MODE2_RAW", 2352, mode2, 24, mode2},
      {"MODE2/2048", "MODE2_FORM1", 2048, user, 0, nullptr},
      {"MODE2/2324", "MODE2_FORM2", 2324, form2, 0, nullptr},
      {"AUDIO", "AUDIO", 2352, audio, 24, audio},
  };
  constexpr uint32_t kSectors = 200;  // past the sizes whose map Debian 12's chdman damages
  for (const Case &c : kCases) {
    Bytes bin;
    std::vector<Bytes> sectors;
    for (uint32_t lba = 0; lba < kSectors; ++lba) {
      sectors.push_back(c.sector(lba));
      ASSERT_EQ(sectors.back().size(), c.stored) << c.cue_mode;
      bin.insert(bin.end(), sectors.back().begin(), sectors.back().end());
    }
    disc_test::write_file(dir_ / "m.bin", bin);
    disc_test::write_text(dir_ / "m.cue",
                          std::string("FILE \"m.bin\" BINARY\n  TRACK 01 ") + c.cue_mode + "\n    INDEX 01 00:00:00\n");
    const fs::path chd = dir_ / "m.chd";
    std::string out;
    ASSERT_TRUE(disc_test::run_chdman(dir_ / "m.cue", chd, "cdzl", &out)) << c.cue_mode << ": " << out;
    PS1::ChdFile file;
    std::string error;
    ASSERT_TRUE(file.open(PS1::chd_file_source(chd), &error)) << c.cue_mode << ": " << error;
    std::string meta;
    ASSERT_EQ(file.metadata(PS1::kChdMetaCdTrack2, 0, 255, &meta, &error), PS1::ChdFile::Meta::kFound);
    EXPECT_NE(meta.find(std::string("TYPE:") + c.chd_type + " "), std::string::npos) << c.cue_mode << ": " << meta;

    ISOReader r;
    ASSERT_TRUE(r.Open(chd.string())) << c.cue_mode << ": " << r.GetLastError();
    ASSERT_EQ(r.GetSectorCount(), kSectors) << c.cue_mode;
    // The first LBA whose user data, or raw read, differs from the BIN's.
    int64_t user_differs = -1, raw_differs = -1, stored_differs = -1;
    uint8_t buf[2352];
    for (uint32_t lba = 0; lba < kSectors; ++lba) {
      if (user_differs < 0 &&
          (!r.ReadSector(lba, buf) || std::memcmp(buf, sectors[lba].data() + c.user_at, 2048) != 0))
        user_differs = lba;
      const bool raw_read = r.ReadRawSector(lba, buf);
      if (raw_differs < 0 && (c.raw ? !raw_read || std::memcmp(buf, c.raw(lba).data(), 2352) != 0 : raw_read))
        raw_differs = lba;
      if (stored_differs < 0 &&
          (r.ReadChdStoredSector(lba, buf) != c.stored || std::memcmp(buf, sectors[lba].data(), c.stored) != 0))
        stored_differs = lba;
    }
    EXPECT_EQ(user_differs, -1) << c.cue_mode << ": user data at offset " << c.user_at << " of the BIN's sector";
    EXPECT_EQ(raw_differs, -1) << c.cue_mode << (c.raw ? ": raw sectors as a raw dump holds them" : ": no raw sector");
    EXPECT_EQ(stored_differs, -1) << c.cue_mode << ": the stored sector is the BIN's sector";
  }
}

// Sector contents for the codec table: each exercises other parts of the
// compressed map (copies of earlier hunks, codec hunks with lengths and
// CRCs, hunks stored plain) and of the CD codecs (stripped ECC or not).
enum class Pattern { kZeros, kMode2Sectors, kRawBytes, kRepeatedHunks, kNoise };

Bytes raw_bytes(uint32_t seed) {
  Bytes s(2352);
  for (uint32_t j = 0; j < 2352; ++j) s[j] = uint8_t(seed * 7 + j * (seed + 1));
  return s;
}

Bytes noise(uint32_t seed) {
  Bytes s(2352);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = uint8_t(x >> 24);
  }
  return s;
}

Bytes pattern_sector(Pattern p, uint32_t lba) {
  constexpr uint32_t kFramesPerHunk = 8;  // chdman's default CD hunk
  // Which earlier hunk each hunk repeats: a copy of hunk 0, the same one
  // again, then the ones after it, a copy further back, and new hunks.
  static const uint32_t kHunkContent[] = {0, 1, 2, 0, 0, 1, 2, 3, 1, 1, 4, 5, 3};
  const uint32_t hunk = lba / kFramesPerHunk;
  switch (p) {
    case Pattern::kZeros:
      return Bytes(2352, 0);
    case Pattern::kMode2Sectors:
      return disc_test::mode2_form1_sector(lba, disc_test::user_pattern(lba).data());
    case Pattern::kRawBytes:
      return raw_bytes(lba);
    case Pattern::kRepeatedHunks: {
      const uint32_t content = hunk < std::size(kHunkContent) ? kHunkContent[hunk] : 100 + hunk;
      return raw_bytes(content * kFramesPerHunk + lba % kFramesPerHunk);
    }
    case Pattern::kNoise:
      return noise(lba);
  }
  return {};
}

// Every codec of chdman against every kind of sector content, each image
// compared sector by sector with its BIN. chdman is the judge of its own
// files: Debian 12's chdman (0.251) writes the compressed map of a small
// image (up to about 8 hunks) with its last bytes zeroed, and refuses such
// a file itself, so those must be refused here too, with the map's
// checksum named, while everything chdman verifies must open and match.
TEST_F(ChdImages, ChdmanCodecsAgainstSectorPatterns) {
  std::string why;
  if (!disc_test::have_chdman(&why)) GTEST_SKIP() << why;
  const char *const kCodecs[] = {"cdzl", "cdlz", "cdfl", "", "none"};  // "": chdman's default list
  struct Case {
    const char *what;
    Pattern pattern;
  };
  const Case kPatterns[] = {{"zero-filled", Pattern::kZeros},
                            {"Mode 2 sectors, each different", Pattern::kMode2Sectors},
                            {"raw bytes, each sector different", Pattern::kRawBytes},
                            {"hunks repeating earlier ones", Pattern::kRepeatedHunks},
                            {"noise", Pattern::kNoise}};
  const uint32_t kSizes[] = {40, 160};
  uint32_t sound = 0;
  for (const uint32_t sectors : kSizes) {
    for (const Case &p : kPatterns) {
      Bytes bin;
      for (uint32_t lba = 0; lba < sectors; ++lba) {
        const Bytes s = pattern_sector(p.pattern, lba);
        bin.insert(bin.end(), s.begin(), s.end());
      }
      disc_test::write_file(dir_ / "t.bin", bin);
      disc_test::write_text(dir_ / "t.cue", "FILE t.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
      for (const char *codec : kCodecs) {
        const std::string what = std::string(p.what) + ", " + std::to_string(sectors) + " sectors, codec " +
                                 (*codec ? codec : "default");
        const fs::path chd = dir_ / "t.chd";
        std::string out;
        ASSERT_TRUE(disc_test::run_chdman(dir_ / "t.cue", chd, codec, &out)) << what << ": " << out;
        ISOReader r;
        const bool opened = r.Open(chd.string());
        if (!disc_test::chdman_verifies(chd, &out)) {
          EXPECT_FALSE(opened) << what << ": chdman refuses its own file, so must we";
          EXPECT_NE(r.GetLastError().find("has a damaged hunk map (its checksum does not match)"), std::string::npos)
              << what << ": " << r.GetLastError();
          continue;
        }
        ++sound;
        ASSERT_TRUE(opened) << what << ": " << r.GetLastError();
        ASSERT_EQ(r.GetSectorCount(), sectors) << what;
        uint8_t a[2352];
        for (uint32_t lba = 0; lba < sectors; ++lba) {
          ASSERT_TRUE(r.ReadRawSector(lba, a)) << what << " lba " << lba;
          ASSERT_EQ(0, std::memcmp(a, &bin[size_t(lba) * 2352], 2352)) << what << " lba " << lba;
        }
      }
    }
  }
  // Images of 160 sectors are beyond chdman's fault; should a chdman refuse
  // them all, this table would test nothing.
  EXPECT_GE(sound, std::size(kPatterns) * std::size(kCodecs));
}

TEST_F(ChdImages, OwnWriterImagesInEveryCodec) {
  // cdzs is beyond the system's chdman: these images come from the test
  // writer, laid out as chdman does.
  for (const char *codec : {"cdzs", "cdfl", "cdzl", "none"}) {
    disc_test::ChdWriteOptions opt;
    opt.codec = codec;
    disc_test::write_file(dir_ / "own.chd", disc_test::write_test_chd(chd_tracks(disc_), opt));
    ISOReader r;
    ASSERT_TRUE(r.Open((dir_ / "own.chd").string())) << codec << ": " << r.GetLastError();
    expect_same_disc(r, cue_, codec);
  }
}

TEST_F(ChdImages, PregapsAndTrackPlacement) {
  struct Case {
    const char *what;
    uint32_t pregap;
    const char *pregap_type;
    uint32_t sectors, start1, first_stored;
  };
  // Track 1 of 20 sectors, track 2 of 6.
  const Case kCases[] = {
      {"pregap stored inside FRAMES", 10, "VMODE1", 26, 10, 0},
      {"pregap stored, lower-case v", 10, "vaudio", 26, 10, 0},
      {"pregap not stored", 10, "MODE1", 36, 10, 10},
      {"stored pregap longer than the track", 30, "V", 26, 20, 0},
      {"no pregap", 0, "MODE1", 26, 0, 0},
  };
  std::vector<Bytes> t1, t2;
  for (uint32_t i = 0; i < 20; ++i) t1.push_back(disc_test::mode2_form1_sector(i, disc_test::user_pattern(i).data()));
  for (uint32_t i = 0; i < 6; ++i) t2.push_back(disc_test::audio_sector(i));
  for (const auto &c : kCases) {
    const std::vector<ChdTrack> tracks = {{"MODE2_RAW", t1, c.pregap, c.pregap_type}, {"AUDIO", t2, 0, "MODE1"}};
    disc_test::write_file(dir_ / "p.chd", disc_test::write_test_chd(tracks, {}));
    ISOReader r;
    ASSERT_TRUE(r.Open((dir_ / "p.chd").string())) << c.what << ": " << r.GetLastError();
    EXPECT_EQ(r.GetSectorCount(), c.sectors) << c.what;
    EXPECT_EQ(r.TrackPregapLBA(1), 0u) << c.what;
    EXPECT_EQ(r.TrackStartLBA(1), c.start1) << c.what;
    const uint32_t track2 = c.sectors - 6;
    EXPECT_EQ(r.TrackStartLBA(2), track2) << c.what;
    uint8_t buf[2352];
    for (uint32_t lba = 0; lba < c.first_stored; ++lba) {
      ASSERT_TRUE(r.ReadRawSector(lba, buf)) << c.what;
      EXPECT_TRUE(std::all_of(buf, buf + 2352, [](uint8_t b) { return b == 0; })) << c.what << " lba " << lba;
    }
    ASSERT_TRUE(r.ReadRawSector(c.first_stored, buf));
    EXPECT_EQ(0, std::memcmp(buf, t1[0].data(), 2352)) << c.what;
    // Track 2's data begins at CHD frame 20 (track 1 rounded up to 4 frames)
    // while its LBAs follow track 1's without padding.
    ASSERT_TRUE(r.ReadRawSector(track2, buf));
    EXPECT_EQ(0, std::memcmp(buf, t2[0].data(), 2352)) << c.what;
  }
}

// Damage done to a good image, and what opening it says.
TEST_F(ChdImages, RefusedImages) {
  std::vector<uint64_t> hunks;
  uint64_t map_at = 0;
  disc_test::ChdWriteOptions opt;
  opt.hunk_offsets = &hunks;
  opt.map_offset = &map_at;
  const Bytes good = disc_test::write_test_chd(chd_tracks(disc_), opt);
  struct Case {
    const char *what;
    std::function<void(Bytes &)> damage;
    const char *error;
  };
  const Case kCases[] = {
      {"needs a parent", [](Bytes &b) { b[110] = 0x42; },
       "needs a parent CHD image, and images that build on a parent cannot be opened"},
      {"unknown codec", [](Bytes &b) { std::memcpy(&b[16], "abcd", 4); },
       "uses the compression \"abcd\", which this program cannot read"},
      {"map checksum", [&](Bytes &b) { b[map_at + 16 + 9] ^= 0x10; }, "has a damaged hunk map"},
      {"map past the end", [&](Bytes &b) { b.resize(map_at + 10); }, "has a damaged hunk map"},
      {"version 4", [](Bytes &b) { b[15] = 4; }, "is a version 4 CHD; only version 5 can be read"},
      {"not a CHD", [](Bytes &b) { b[0] = 'X'; }, "is not a CHD file"},
      {"no hunks that hold CD frames", [](Bytes &b) { b[59] ^= 0x01; }, "damaged header"},
      {"track records 1, 4, 3", [](Bytes &b) {
         const std::string two = "TRACK:2";
         std::search(b.begin(), b.end(), two.begin(), two.end())[6] = '4';
       },
       "has a damaged record of track 2"},
      {"no track at all", [](Bytes &b) { std::memset(&b[48], 0, 8); }, "holds no CD track"},
  };
  for (const auto &c : kCases) {
    Bytes b = good;
    c.damage(b);
    disc_test::write_file(dir_ / "bad.chd", b);
    ISOReader r;
    EXPECT_FALSE(r.Open((dir_ / "bad.chd").string())) << c.what;
    EXPECT_NE(r.GetLastError().find(c.error), std::string::npos) << c.what << ": " << r.GetLastError();
    EXPECT_EQ(r.GetLastError().rfind("The CHD image \"bad.chd\" ", 0), 0u) << r.GetLastError();
  }
}

TEST_F(ChdImages, CorruptHunkFailsOnlyItsOwnReads) {
  std::vector<uint64_t> hunks;
  disc_test::ChdWriteOptions opt;
  opt.hunk_offsets = &hunks;
  Bytes b = disc_test::write_test_chd(chd_tracks(disc_), opt);
  b[hunks[2] + 40] ^= 0xFF;  // hunk 2: frames 16 to 23
  disc_test::write_file(dir_ / "bad.chd", b);
  ISOReader r;
  ASSERT_TRUE(r.Open((dir_ / "bad.chd").string())) << r.GetLastError();
  uint8_t buf[2352], want[2352];
  for (uint32_t lba = 0; lba < 40; ++lba) {
    const bool in_bad_hunk = lba >= 16 && lba < 24;
    EXPECT_EQ(r.ReadRawSector(lba, buf), !in_bad_hunk) << lba;
    if (!in_bad_hunk) {
      ASSERT_TRUE(cue_.ReadRawSector(lba, want));
      EXPECT_EQ(0, std::memcmp(buf, want, 2352)) << lba;
    }
  }
  // Reading the bad hunk again still fails, and does not spoil the cache.
  EXPECT_FALSE(r.ReadRawSector(20, buf));
  ASSERT_TRUE(r.ReadRawSector(15, buf));
  ASSERT_TRUE(cue_.ReadRawSector(15, want));
  EXPECT_EQ(0, std::memcmp(buf, want, 2352));

  PS1::ChdFile f;
  std::string error;
  ASSERT_TRUE(f.open(PS1::chd_file_source(dir_ / "bad.chd"), &error));
  std::vector<uint8_t> hunk(f.header().hunk_bytes);
  EXPECT_FALSE(f.read_hunk(2, hunk.data(), &error));
  EXPECT_NE(error.find("hunk 2"), std::string::npos) << error;
  EXPECT_FALSE(f.read_hunk(f.header().hunk_count, hunk.data(), &error));
}

}  // namespace
