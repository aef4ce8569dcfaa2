/*
 * Checks ISOReader on images written to a temporary directory: single raw and cooked files, cue
 * sheets that join files and gaps, images that must be refused, Q subchannel records and the
 * volume descriptor. A typical case writes its files, opens a reader and compares sector counts,
 * tracks, spans or bytes with values worked out by hand from the sheet. Layout cases need only
 * file sizes and use sparse files, while tests that compare content write real sectors. Opening
 * builds the sector map that later calls rely on, and a failed opening must leave the reader
 * closed.
 */
#include "disc/iso_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "disc/cd_sector.h"
#include "tests/disc/disc_fixture.h"

namespace fs = std::filesystem;
using disc_test::Bytes;
using disc_test::TempDir;
using PS1::ISOReader;

namespace {

// A file of the given size whose bytes are not written (sparse), so layouts
// of a real disc's size cost nothing.
void sparse_file(const fs::path &p, uint64_t size) {
  // The file has to exist before resize_file can set its length.
  disc_test::write_file(p, {});
  fs::resize_file(p, size);
}

// A raw image of Mode 2 Form 1 sectors holding the test volume.
Bytes raw_volume(uint32_t sectors) {
  Bytes img;
  const auto vol = disc_test::iso_volume(sectors);
  for (uint32_t i = 0; i < vol.size(); ++i) {
    const Bytes s = disc_test::mode2_form1_sector(i, vol[i].data());
    img.insert(img.end(), s.begin(), s.end());
  }
  return img;
}

// The same volume with only the 2048 user bytes of each sector, hence without any sync pattern.
Bytes cooked_volume(uint32_t sectors) {
  Bytes img;
  for (const auto &s : disc_test::iso_volume(sectors)) img.insert(img.end(), s.begin(), s.end());
  return img;
}

struct SpanRow {
  // The LBA to look up; the remaining fields describe the span expected to contain it.
  uint32_t lba;
  uint32_t first_lba, count;
  // Index of the track file in sheet order, or -1 for a gap that no file backs.
  int32_t segment;
  // Sector within that file where the span starts, which differs from first_lba once a gap has
  // shifted the file. It is 0 for gaps.
  uint32_t first_sector;
};

void expect_spans(const ISOReader &r, const std::vector<SpanRow> &rows, const char *what) {
  for (const auto &row : rows) {
    const auto s = r.SpanForLBA(row.lba);
    // The check is fatal because the lines below dereference the optional. It leaves only this
    // helper, so the calling test goes on with its next case.
    ASSERT_TRUE(s.has_value()) << what << " lba " << row.lba;
    EXPECT_EQ(s->first_lba, row.first_lba) << what << " lba " << row.lba;
    EXPECT_EQ(s->count, row.count) << what << " lba " << row.lba;
    EXPECT_EQ(s->segment, row.segment) << what << " lba " << row.lba;
    EXPECT_EQ(s->first_sector, row.first_sector) << what << " lba " << row.lba;
  }
}

TEST(IsoReader, SingleFilesAreRawOnlyWithTheSyncPattern) {
  TempDir dir;
  struct Case {
    const char *what;
    Bytes bytes;
    uint32_t sectors;
    bool raw;
  };
  // 11760 bytes divide evenly by 2352, yet without the sync pattern the file counts as cooked:
  // 11760 / 2048 gives 5 whole sectors and a remainder that is dropped.
  Bytes no_sync(2352 * 5, 0x11);
  const Case kCases[] = {
      {"raw with sync", raw_volume(32), 32, true},
      {"2352 * n without sync is cooked", no_sync, 2352 * 5 / 2048, false},
      {"cooked volume", cooked_volume(32), 32, false},
      {"a trailing partial sector is never addressable", [] {
         Bytes b = raw_volume(32);
         // 1000 more bytes are less than one raw sector, so the count stays at 32.
         b.resize(b.size() + 1000, 0);
         return b;
       }(), 32, true},
  };
  for (const auto &c : kCases) {
    // Raw and cooked bytes go under the same .iso name, so the extension cannot be what decides.
    disc_test::write_file(dir / "disc.iso", c.bytes);
    ISOReader r;
    ASSERT_TRUE(r.Open((dir / "disc.iso").string())) << c.what;
    EXPECT_EQ(r.GetSectorCount(), c.sectors) << c.what;
    EXPECT_EQ(r.TrackCount(), 1) << c.what;
    EXPECT_EQ(r.TrackStartLBA(1), 0u) << c.what;
    // Starts as the opposite of the expected value, so the check fails if the function never
    // writes its result.
    bool raw = !c.raw;
    EXPECT_TRUE(ISOReader::FirstFileIsRaw((dir / "disc.iso").string(), &raw)) << c.what;
    EXPECT_EQ(raw, c.raw) << c.what;
    uint8_t buf[2352];
    EXPECT_EQ(r.ReadRawSector(0, buf), c.raw) << c.what << ": raw reads need raw sectors";
    EXPECT_FALSE(r.ReadSector(r.GetSectorCount(), buf)) << c.what << ": the sector count is past the end";
  }
}

TEST(IsoReader, TinyFileMountsWithNoSectors) {
  TempDir dir;
  // 7 bytes are shorter than the 12-byte sync pattern and than any sector. The file still opens,
  // as one track with no sectors.
  disc_test::write_file(dir / "tiny.bin", Bytes(7, 0xFF));
  ISOReader r;
  ASSERT_TRUE(r.Open((dir / "tiny.bin").string()));
  EXPECT_EQ(r.GetSectorCount(), 0u);
  EXPECT_EQ(r.TrackCount(), 1);
  uint8_t buf[2352];
  EXPECT_FALSE(r.ReadSector(0, buf));
  EXPECT_FALSE(r.ReadRawSector(0, buf));
  EXPECT_EQ(r.GetVolumeID(), "");
}

// A sheet of one file holding `count` one-sector tracks numbered first,
// first + 1, ... (each number wrapped into 1..wrap).
std::string many_tracks(int count, int first, int wrap) {
  std::string cue = "FILE \"a.bin\" BINARY\n";
  for (int i = 0; i < count; ++i) {
    // With first 1 and wrap 99 the hundredth track is numbered 1 again, so only the track count
    // can be at fault. With first 99 and wrap 1000 two tracks get the numbers 99 and 100, so only
    // the number can.
    const int n = (first - 1 + i) % wrap + 1;
    // Both kinds of track have 2352-byte sectors, which keeps the sheet clear of the error about
    // two sector sizes.
    cue += "TRACK " + std::to_string(n) + (i == 0 ? " MODE2/2352\n" : " AUDIO\n");
    // Frames 0 to 3 stay inside the four sectors of a.bin.
    cue += "INDEX 01 00:00:" + std::to_string(i % 4) + "\n";
  }
  return cue;
}

TEST(IsoReader, RefusedImages) {
  TempDir dir;
  disc_test::write_file(dir / "a.bin", Bytes(2352 * 4, 0));
  disc_test::write_file(dir / "empty.bin", {});
  // The table below keeps pointers into these strings, so they must outlive it.
  const std::string hundred_tracks = many_tracks(100, 1, 99), track_100 = many_tracks(2, 99, 1000);
  struct Case {
    const char *what, *cue, *error;
  };
  // The messages are compared word for word, so a change of wording in the reader has to be
  // repeated here. The file b.wav is never created, which shows that its type is reported ahead of
  // its absence.
  const Case kCases[] = {
      {"missing track file", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
       "The image file \"gone.bin\" cannot be opened."},
      {"WAVE track", "FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nFILE \"b.wav\" WAVE\n",
       "The cue sheet \"disc.cue\" names a track file that is not BINARY; WAVE and MP3 tracks cannot be mounted."},
      {"two sector sizes for one file",
       "FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 MODE1/2048\nINDEX 01 00:00:01\n",
       "The cue sheet \"disc.cue\" gives the track file \"a.bin\" two different sector sizes."},
      {"2336-byte sectors", "FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
       "The track file \"a.bin\" has 2336-byte sectors (MODE2/2336), which cannot be mounted."},
      {"no FILE", "TRACK 01 MODE2/2352\n", "The cue sheet \"disc.cue\" names no track file."},
      {"empty track file", "FILE \"empty.bin\" BINARY\n", "The image file \"empty.bin\" is empty."},
      {"100 tracks", hundred_tracks.c_str(),
       "The cue sheet \"disc.cue\" lists more than the 99 tracks a CD can hold."},
      {"track number 100", track_100.c_str(),
       "The cue sheet \"disc.cue\" numbers a track 100; a CD's tracks are numbered 1 to 99."},
  };
  for (const auto &c : kCases) {
    disc_test::write_text(dir / "disc.cue", c.cue);
    ISOReader r;
    EXPECT_FALSE(r.Open((dir / "disc.cue").string())) << c.what;
    EXPECT_FALSE(r.IsOpen()) << c.what;
    EXPECT_EQ(r.GetLastError(), c.error) << c.what;
    // A refused sheet must leave nothing behind, even when its first track file exists and could
    // be opened.
    EXPECT_EQ(r.GetSectorCount(), 0u) << c.what;
  }
  ISOReader r;
  EXPECT_FALSE(r.Open((dir / "none.iso").string()));
  EXPECT_EQ(r.GetLastError(), "The disc image \"none.iso\" does not exist.");
  // A pipe in an image file's place is refused at once; opening it would
  // wait for a writer.
  ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.cue").c_str(), 0600), 0);
  struct Pipe {
    const char *what, *path, *error;
  };
  disc_test::write_text(dir / "piped.cue", "FILE \"pipe.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
  // A pipe among the image files is reported as not being a plain file, whether it is opened
  // directly or through a sheet. A pipe in the sheet's own place gives the message for an
  // unreadable sheet.
  const Pipe kPipes[] = {
      {"a pipe as the image", "pipe.bin",
       "The image file \"pipe.bin\" is not a plain file (a pipe or a device), so it is not read."},
      {"a pipe as a cue sheet's track file", "piped.cue",
       "The image file \"pipe.bin\" is not a plain file (a pipe or a device), so it is not read."},
      {"a pipe as the cue sheet", "pipe.cue", "The cue sheet \"pipe.cue\" could not be read."},
  };
  for (const Pipe &p : kPipes) {
    EXPECT_FALSE(r.Open((dir / p.path).string())) << p.what;
    EXPECT_EQ(r.GetLastError(), p.error) << p.what;
  }
  bool raw = false;
  // This function looks into the sheet's first file without mounting it, so it needs the same
  // refusal or it would wait on the pipe.
  EXPECT_FALSE(ISOReader::FirstFileIsRaw((dir / "piped.cue").string(), &raw));
}

TEST(IsoReader, FailedOpenClosesTheImageBefore) {
  TempDir dir;
  disc_test::write_file(dir / "disc.bin", raw_volume(32));
  ISOReader r;
  ASSERT_TRUE(r.Open((dir / "disc.bin").string()));
  // The second call names a missing file; the reader must not fall back to the 32 sectors it had
  // open.
  EXPECT_FALSE(r.Open((dir / "none.bin").string()));
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.GetSectorCount(), 0u);
  EXPECT_EQ(r.GetBinPath(), "");
  uint8_t buf[2048];
  EXPECT_FALSE(r.ReadSector(0, buf));
}

TEST(IsoReader, CueLayouts) {
  TempDir dir;
  // 10:02:00 is 602 seconds of 75 frames, or sector 45150, so one.bin with 45200 sectors leaves 50
  // for track 2 after its INDEX 01.
  const uint32_t v = 45200, a = 300, b = 200;
  sparse_file(dir / "one.bin", uint64_t(v) * 2352);
  sparse_file(dir / "a.bin", uint64_t(a) * 2352);
  sparse_file(dir / "b.bin", uint64_t(b) * 2352);
  struct Track {
    int number;
    bool audio;
    // The pregap is the LBA where the track's INDEX 00 or PREGAP begins; without either it equals
    // the start.
    uint32_t start, pregap;
  };
  struct Case {
    const char *what, *cue;
    // The files' sectors plus those that PREGAP and POSTGAP add. An INDEX 00 stretch is already
    // stored in its file and adds nothing.
    uint32_t sectors;
    std::vector<Track> toc;
    std::vector<SpanRow> spans;
  };
  // INDEX 00 in the first sheet splits the file's span at 45000, where the pregap starts, not at
  // 45150. PREGAP in the second puts 150 unbacked sectors at 300, so b.bin starts at 450. POSTGAP
  // in the third adds 75 after file sector 149, so file sector 150 moves to LBA 225 and the total
  // is 375. The last sheet has no added gap, so b.bin is one span from 300 with INDEX 01 at 450.
  const Case kCases[] = {
      {"INDEX 00 inside one file",
       "FILE one.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
       "TRACK 02 AUDIO\nINDEX 00 10:00:00\nINDEX 01 10:02:00\n",
       v,
       {{1, false, 0, 0}, {2, true, 45150, 45000}},
       {{0, 0, 45000, 0, 0}, {44999, 0, 45000, 0, 0}, {45000, 45000, v - 45000, 0, 45000}}},
      {"PREGAP between two files",
       "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
       "FILE b.bin BINARY\nTRACK 02 AUDIO\nPREGAP 00:02:00\nINDEX 01 00:00:00\n",
       a + 150 + b,
       {{1, false, 0, 0}, {2, true, a + 150, a}},
       {{0, 0, a, 0, 0}, {a, a, 150, -1, 0}, {a + 149, a, 150, -1, 0}, {a + 150, a + 150, b, 1, 0}}},
      {"POSTGAP after a track of the same file",
       "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nPOSTGAP 00:01:00\n"
       "TRACK 02 AUDIO\nINDEX 01 00:02:00\n",
       a + 75,
       {{1, false, 0, 0}, {2, true, 150 + 75, 150 + 75}},
       {{0, 0, 150, 0, 0}, {150, 150, 75, -1, 0}, {225, 225, a - 150, 0, 150}}},
      {"INDEX 00 of a later file",
       "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
       "FILE b.bin BINARY\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n",
       a + b,
       {{1, false, 0, 0}, {2, true, a + 150, a}},
       {{0, 0, a, 0, 0}, {a, a, b, 1, 0}}},
  };
  for (const auto &c : kCases) {
    disc_test::write_text(dir / "disc.cue", c.cue);
    ISOReader r;
    ASSERT_TRUE(r.Open((dir / "disc.cue").string())) << c.what << ": " << r.GetLastError();
    EXPECT_EQ(r.GetSectorCount(), c.sectors) << c.what;
    ASSERT_EQ(r.TrackCount(), int(c.toc.size())) << c.what;
    for (const auto &t : c.toc) {
      EXPECT_EQ(r.TrackStartLBA(t.number), t.start) << c.what << " track " << t.number;
      EXPECT_EQ(r.TrackPregapLBA(t.number), t.pregap) << c.what << " track " << t.number;
      EXPECT_EQ(r.TrackIsAudio(t.number), t.audio) << c.what << " track " << t.number;
    }
    expect_spans(r, c.spans, c.what);
    // LBAs count from 0, so the sector count is the first one that no span covers.
    EXPECT_FALSE(r.SpanForLBA(c.sectors).has_value()) << c.what;
    // A track number the sheet does not list gives 0, which is also the start of track 1; the
    // value alone cannot tell them apart.
    EXPECT_EQ(r.TrackStartLBA(9), 0u) << c.what << ": unknown track";
    // Character 5 is the first letter of the file name after "FILE ", so an o picks one.bin. The
    // path returned is that of the sheet's first file.
    EXPECT_EQ(r.GetBinPath(), (dir / (c.cue[5] == 'o' ? "one.bin" : "a.bin")).string()) << c.what;
  }
}

TEST(IsoReader, GapsReadAsZerosAndShiftLaterSectors) {
  TempDir dir;
  // The disc becomes 40 sectors of a.bin, 5 of gap and 10 of b.bin, which puts the first audio
  // sector at LBA 45.
  Bytes a = raw_volume(40);
  Bytes b;
  for (uint32_t i = 0; i < 10; ++i) {
    Bytes s = disc_test::audio_sector(i);
    b.insert(b.end(), s.begin(), s.end());
  }
  disc_test::write_file(dir / "a.bin", a);
  disc_test::write_file(dir / "b.bin", b);
  disc_test::write_text(dir / "disc.cue",
                        "FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                        "FILE \"b.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:00:05\n    INDEX 01 00:00:00\n");
  ISOReader r;
  ASSERT_TRUE(r.Open((dir / "disc.cue").string()));
  ASSERT_EQ(r.GetSectorCount(), 40u + 5 + 10);
  uint8_t buf[2352];
  for (uint32_t lba = 40; lba < 45; ++lba) {
    // Refilled for each sector, so that zeros left from the previous read cannot pass for a
    // result.
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_TRUE(r.ReadSector(lba, buf));
    EXPECT_TRUE(std::all_of(buf, buf + 2048, [](uint8_t x) { return x == 0; })) << lba;
    EXPECT_EQ(buf[2048], 0xEE) << "a user-data read writes 2048 bytes";
    // The raw form of a gap is zeros throughout, without even a sync pattern or header.
    ASSERT_TRUE(r.ReadRawSector(lba, buf));
    EXPECT_TRUE(std::all_of(buf, buf + 2352, [](uint8_t x) { return x == 0; })) << lba;
  }
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(r.ReadRawSector(45 + i, buf));
    EXPECT_EQ(0, std::memcmp(buf, &b[i * 2352], 2352)) << "audio sector " << i;
  }
  // User data of a raw sector is bytes 24 to 2071, whatever the mode.
  ASSERT_TRUE(r.ReadSector(17, buf));
  // Compared with the raw bytes of a.bin, which ties the cooked read to the position of the data
  // in the file.
  EXPECT_EQ(0, std::memcmp(buf, &a[17 * 2352 + 24], 2048));
  const Bytes m1 = disc_test::mode1_sector(0, disc_test::user_pattern(5).data());
  disc_test::write_file(dir / "m1.bin", m1);
  ISOReader r1;
  ASSERT_TRUE(r1.Open((dir / "m1.bin").string()));
  ASSERT_TRUE(r1.ReadSector(0, buf));
  EXPECT_EQ(0, std::memcmp(buf, &m1[24], 2048)) << "Mode 1 sectors too are read at offset 24";
}

TEST(IsoReader, SubchannelQRecords) {
  TempDir dir;
  disc_test::write_file(dir / "data.iso", cooked_volume(32));
  // 45300 sectors keep LBA 45225 of the audio case inside the file.
  sparse_file(dir / "one.bin", uint64_t(45300) * 2352);
  disc_test::write_text(dir / "disc.cue",
                        "FILE one.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                        "TRACK 02 AUDIO\nINDEX 00 10:00:00\nINDEX 01 10:02:00\n");
  struct Case {
    const char *what, *image;
    uint32_t lba;
    // Control and address, track, index, three bytes of time within the track, a zero, three bytes
    // of disc time, then the checksum with its low byte first. Times are minutes, seconds and
    // frames in BCD.
    uint8_t q[12];
  };
  // Disc time runs 150 sectors ahead of the LBA: LBA 16 becomes 166, or 00:02:16. LBA 45225 is 75
  // sectors past the start of track 2 at 45150, so the track time is 00:01:00, and 45225 + 150 =
  // 45375 gives a disc time of 10:05:00. The first byte is 0x41 for data and 0x01 for audio.
  const Case kCases[] = {
      {"LBA 0 of a data disc", "data.iso", 0, {0x41, 0x01, 0x01, 0, 0, 0, 0, 0x02, 0, 0, 0x30, 0x20}},
      {"LBA 16", "data.iso", 16, {0x41, 0x01, 0x01, 0, 0, 0x16, 0, 0x02, 0x16, 0, 0x3A, 0x40}},
      {"75 sectors into audio track 2", "disc.cue", 45225, {0x01, 0x02, 0x01, 0, 0x01, 0, 0x10, 0x05, 0, 0, 0xF9, 0xA4}},
  };
  for (const auto &c : kCases) {
    ISOReader r;
    ASSERT_TRUE(r.Open((dir / c.image).string())) << c.what;
    uint8_t q[12];
    bool valid = false;
    ASSERT_TRUE(r.ReadSubChannelQ(c.lba, q, &valid)) << c.what;
    EXPECT_TRUE(valid);
    EXPECT_EQ(0, std::memcmp(q, c.q, 12)) << c.what;
  }
  // Inside track 2's INDEX 00 stretch the Q record still reports track 1,
  // timed from track 1's start.
  ISOReader r;
  ASSERT_TRUE(r.Open((dir / "disc.cue").string()));
  uint8_t q[12];
  bool valid = false;
  // 45100 lies between INDEX 00 at 45000 and INDEX 01 at 45150.
  ASSERT_TRUE(r.ReadSubChannelQ(45100, q, &valid));
  // The control bits too are those of data track 1, although the sector belongs to the pregap of
  // an audio track.
  EXPECT_EQ(q[0], 0x41);
  EXPECT_EQ(q[1], 0x01);
  EXPECT_EQ(q[2], 0x01);
  EXPECT_EQ(q[3], 0x10);  // 45100 = 10:01:25
  EXPECT_EQ(q[4], 0x01);
  EXPECT_EQ(q[5], 0x25);
  EXPECT_EQ(PS1::cd_subq_crc(q), uint16_t(q[10] | q[11] << 8));
  // Both outputs are required; a null for either makes the call fail.
  EXPECT_FALSE(r.ReadSubChannelQ(0, nullptr, &valid));
  EXPECT_FALSE(r.ReadSubChannelQ(0, q, nullptr));
  ISOReader closed;
  EXPECT_FALSE(closed.ReadSubChannelQ(0, q, &valid));
}

TEST(IsoReader, VolumeDescriptor) {
  TempDir dir;
  disc_test::write_file(dir / "disc.bin", raw_volume(32));
  ISOReader r;
  ASSERT_TRUE(r.Open((dir / "disc.bin").string()));
  EXPECT_EQ(r.GetVolumeID(), "QVTESTDISC") << "blanks inside the name are dropped too";
  uint32_t lba = 0, size = 0;
  r.GetRootDirectory(&lba, &size);
  EXPECT_EQ(lba, 18u);
  // 4096 bytes make the root directory two sectors long, 18 and 19.
  EXPECT_EQ(size, 4096u);

  Bytes audio;
  // Twenty sectors make sure that sector 16 exists and is simply not a volume descriptor.
  for (uint32_t i = 0; i < 20; ++i) {
    Bytes s = disc_test::audio_sector(i);
    audio.insert(audio.end(), s.begin(), s.end());
  }
  disc_test::write_file(dir / "audio.bin", audio);
  disc_test::write_text(dir / "audio.cue", "FILE audio.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  // Reuses the reader that had the data disc open, so the name and root directory of that disc
  // must not carry over.
  ASSERT_TRUE(r.Open((dir / "audio.cue").string()));
  EXPECT_EQ(r.GetVolumeID(), "");
  // The variables still hold 18 and 4096 from the data disc, so the zeros prove that they are
  // written even when there is no volume.
  r.GetRootDirectory(&lba, &size);
  EXPECT_EQ(lba, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(r.TrackIsAudio(1));
}

TEST(IsoReader, FirstFileIsRawOfCueSheets) {
  TempDir dir;
  // The bytes hold no sync pattern. A declared size of 2352 therefore wins over the contents, and
  // the track without a size is sniffed as cooked.
  disc_test::write_file(dir / "a.bin", Bytes(2352 * 2, 0x22));
  struct Case {
    const char *what, *cue;
    bool result, raw;
  };
  const Case kCases[] = {
      {"declared 2352", "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", true, true},
      {"declared 2048", "FILE a.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", true, false},
      {"nothing declared: sniffed", "FILE a.bin BINARY\nTRACK 01 MODE1\nINDEX 01 00:00:00\n", true, false},
      {"declared 2336", "FILE a.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n", false, false},
      {"two sizes", "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 MODE1/2048\nINDEX 01 00:00:01\n",
       false, false},
      {"no FILE", "REM nothing\n", false, false},
      {"missing file", "FILE gone.bin BINARY\n", false, false},
  };
  for (const auto &c : kCases) {
    disc_test::write_text(dir / "disc.cue", c.cue);
    // Preset to the wrong answer, so a successful call has to store the right one.
    bool raw = !c.raw;
    EXPECT_EQ(ISOReader::FirstFileIsRaw((dir / "disc.cue").string(), &raw), c.result) << c.what;
    // On failure only the return value is checked; what happens to the flag is left open.
    if (c.result) {
      EXPECT_EQ(raw, c.raw) << c.what;
    }
  }
  // A null output is refused even for a plain image file that exists.
  EXPECT_FALSE(ISOReader::FirstFileIsRaw((dir / "a.bin").string(), nullptr));
}

}  // namespace
