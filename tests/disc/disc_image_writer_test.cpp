// Our disc-image writer, read back through the disc reader: every sector a
// drive would accept, the files where ISO 9660 lookups find them with their
// exact bytes, and the CD-DA tracks where the TOC puts them.
#include "tools/discimage/disc_image_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "disc/iso_reader.h"
#include "disc/sha256.h"
#include "platform/process.h"
#include "tests/disc/cd_sector_check.h"
#include "tests/disc/disc_fixture.h"

namespace fs = std::filesystem;
using disc_test::Bytes;
using disc_test::TempDir;
using qv::discimage::DiscImageLayout;
using qv::discimage::DiscImageSpec;
using qv::discimage::PregapStyle;
using qv::discimage::write_disc_image;

namespace {

// Bytes of a raw sector: 16 of sync and header, then the 2336 that an XA body supplies.
constexpr uint32_t kRaw = 2352;

// Pseudo-random bytes that depend on the seed alone, so a test can make the expected contents
// again instead of keeping them. The value is taken from bit 23 upwards because the low bits of
// such a generator repeat after a few steps.
Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<uint8_t>(x >> 23);
  }
  return b;
}

// Three XA sector bodies: Form 2 audio, a Form 1 data sector between them,
// Form 2 audio ending the file.
Bytes xa_bodies() {
  Bytes out;
  // File, channel, submode and coding of each sector. Bit 0x20 of the submode marks Form 2: set in
  // 0x64 and 0xE4, clear in 0x08. 0xE4 is 0x64 with the end-of-file bit 0x80 added.
  const uint8_t subheaders[3][4] = {{1, 1, 0x64, 0x01}, {1, 2, 0x08, 0x00}, {1, 1, 0xE4, 0x01}};
  for (int i = 0; i < 3; ++i) {
    // The random bytes also fill the places of EDC and ECC, so these are wrong on input and the
    // writer has to compute them itself. The subheader is then written over the first 8 bytes, in
    // two equal copies.
    Bytes body = pattern(2336, 100 + uint32_t(i));
    std::memcpy(&body[0], subheaders[i], 4);
    std::memcpy(&body[4], subheaders[i], 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

struct FolderFile {
  const char *path;  // on the host, under the folder
  Bytes bytes;
};

// The order counts: tests pick entries by index, with the XA file at 5. The sizes sit on sector
// borders: 0 bytes, exactly 2048, 4097 (two sectors and one byte, so three) and 5000 (also three).
std::vector<FolderFile> fixture_files() {
  const std::string cnf = "BOOT = cdrom:\\GAME\\SLUS_012.34;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
  return {
      {"SYSTEM.CNF", Bytes(cnf.begin(), cnf.end())},
      {"main.exe", pattern(5000, 1)},  // lower case on the host
      {"EMPTY.TXT", {}},
      {"GAME/SLUS_012.34", pattern(2048, 2)},
      {"GAME/B.DAT", pattern(4097, 3)},
      {"MUSIC/SONG.XA", xa_bodies()},
  };
}

void write_folder(const fs::path &root, const std::vector<FolderFile> &files) {
  for (const auto &f : files) {
    // Files in subfolders need their folder first; for one that already exists this does nothing.
    fs::create_directories((root / f.path).parent_path());
    disc_test::write_file(root / f.path, f.bytes);
  }
}

// 44.1 kHz stereo PCM of that many bytes.
Bytes pcm(size_t bytes, uint32_t seed) { return pattern(bytes, 1000 + seed); }

// A valid disc folder, two audio files and a spec that names them. GoogleTest builds a new object
// for each test, so a test may change spec_ or the folder without touching the others.
class DiscImageWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    write_folder(dir_ / "disc", fixture_files());
    disc_test::write_file(dir_ / "a.raw", pcm(12000, 1));     // 5.1 sectors: the last is padded
    disc_test::write_file(dir_ / "b.raw", pcm(3 * kRaw, 2));  // whole sectors
    spec_.folder = dir_ / "disc";
    // The "out" folder is not made here; the writer has to create it.
    spec_.cue = dir_ / "out" / "Test Disc.cue";
    spec_.audio_tracks = {dir_ / "a.raw", dir_ / "b.raw"};
  }
  TempDir dir_;
  DiscImageSpec spec_;
};

TEST_F(DiscImageWriter, EverySectorReadsBackValid) {
  DiscImageLayout layout;
  std::string error;
  ASSERT_TRUE(write_disc_image(spec_, &layout, &error)) << error;
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open(spec_.cue.string())) << r.GetLastError();
  ASSERT_EQ(r.GetSectorCount(), layout.total_sectors);
  // A minimum keeps the loop below from passing on an empty data track.
  ASSERT_GT(layout.data_sectors, 22u);
  uint8_t raw[kRaw];
  for (uint32_t lba = 0; lba < layout.data_sectors; ++lba) {
    ASSERT_TRUE(r.ReadRawSector(lba, raw)) << lba;
    // The checker returns an empty string for a sector in order and otherwise names one fault. It
    // gets the LBA because the header time has to fit the place the sector was read from.
    EXPECT_EQ(disc_test::mode2_sector_fault(raw, lba), "") << "LBA " << lba;
  }
  EXPECT_EQ(r.GetVolumeID(), "TEST_DISC");

  // The check itself sees a damaged sector.
  ASSERT_TRUE(r.ReadRawSector(16, raw));
  struct Damage {
    size_t at;
    const char *fault;
  };
  // Each offset hits another field: 100 lies in the user data, 0x81C (2076) starts the P parity
  // right after the 4-byte EDC at 2072, 0x8C8 (2248) starts the Q parity, 14 is the frame byte of
  // the header and 20 the first byte of the second subheader copy. Bytes 20 and 100 are both
  // covered by the EDC, so the expected names also fix that the copies are compared first.
  for (const Damage &d : {Damage{100, "form 1 EDC"}, Damage{0x81C + 5, "P parity"}, Damage{0x8C8 + 7, "Q parity"},
                          Damage{14, "header time"}, Damage{20, "subheader copies"}}) {
    uint8_t copy[kRaw];
    // Starting from the intact sector again keeps the damage of one case out of the next.
    std::memcpy(copy, raw, kRaw);
    copy[d.at] ^= 0x10;
    EXPECT_EQ(disc_test::mode2_sector_fault(copy, 16), d.fault);
  }
}

TEST_F(DiscImageWriter, FilesAreFoundWithTheirExactBytes) {
  DiscImageLayout layout;
  std::string error;
  ASSERT_TRUE(write_disc_image(spec_, &layout, &error)) << error;
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open(spec_.cue.string())) << r.GetLastError();
  struct Case {
    const char *disc_path;
    size_t fixture;  // index into fixture_files()
  };
  const auto files = fixture_files();
  // The last path uses a backslash and small letters, and the host's "main.exe" is asked for in
  // capitals: a lookup depends on neither case nor kind of slash.
  const Case kCases[] = {{"SYSTEM.CNF", 0}, {"MAIN.EXE", 1}, {"EMPTY.TXT", 2}, {"GAME/SLUS_012.34", 3},
                         {"game\\b.dat", 4}};
  for (const auto &c : kCases) {
    const Bytes &want = files[c.fixture].bytes;
    PS1::ISOFileEntry e;
    ASSERT_TRUE(r.FindFile(c.disc_path, &e)) << c.disc_path;
    EXPECT_FALSE(e.directory) << c.disc_path;
    EXPECT_EQ(e.size, want.size()) << c.disc_path;
    // The buffer is 10 bytes longer than the file, so the returned count shows that reading stops
    // at the file's end and not at the end of the buffer or the sector.
    Bytes got(want.size() + 10, 0xEE);
    EXPECT_EQ(r.ReadFile(c.disc_path, got.data(), got.size()), want.size()) << c.disc_path;
    got.resize(want.size());
    EXPECT_EQ(got, want) << c.disc_path;
  }
  std::vector<std::string> names;
  for (const auto &e : r.ListFiles("")) names.push_back(e.name + (e.directory ? "/" : ""));
  // The listing comes in the order of names, not in that of fixture_files(), and leaves out the
  // "." and ".." records.
  EXPECT_EQ(names, (std::vector<std::string>{"EMPTY.TXT", "GAME/", "MAIN.EXE", "MUSIC/", "SYSTEM.CNF"}));

  // The XA file: its bodies as given, apart from the error-correction
  // fields; its size counts 2048 bytes per sector.
  PS1::ISOFileEntry xa;
  ASSERT_TRUE(r.FindFile("MUSIC/SONG.XA", &xa));
  // The host file has 3 * 2336 = 7008 bytes, but the directory record says 6144.
  EXPECT_EQ(xa.size, 3u * 2048u);
  const Bytes &bodies = files[5].bytes;
  uint8_t raw[kRaw];
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(r.ReadRawSector(xa.lba + i, raw));
    const uint8_t *body = &bodies[i * 2336];
    // Byte 2 of the body is the submode. In Form 2 only the last 4 of the 2336 bytes are the EDC;
    // in Form 1 the 8 subheader bytes and 2048 user bytes are kept, and EDC and ECC follow.
    const size_t kept = (body[2] & 0x20) ? 2332 : 2056;  // Form 2: all but the EDC; Form 1: up to the EDC
    EXPECT_EQ(0, std::memcmp(raw + 16, body, kept)) << "XA sector " << i;
  }
  // The layout the writer reports is where the reader finds the files.
  for (const auto &f : layout.files) {
    PS1::ISOFileEntry e;
    ASSERT_TRUE(r.FindFile(f.path, &e)) << f.path;
    EXPECT_EQ(e.lba, f.lba) << f.path;
    EXPECT_EQ(e.size, f.size) << f.path;
  }
}

// Writes the same disc once with the pregaps stored in the track files and once with them declared
// in the sheet. Sheet text and file sizes differ, yet the reader has to report the same TOC and
// return the same sectors for both.
TEST_F(DiscImageWriter, AudioTracksInTheTocInBothPregapStyles) {
  const char *kCueIndex00 =
      "FILE \"Test Disc (Track 01).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
      "FILE \"Test Disc (Track 02).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
      "FILE \"Test Disc (Track 03).bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n";
  const char *kCuePregap =
      "FILE \"Test Disc (Track 01).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
      "FILE \"Test Disc (Track 02).bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
      "FILE \"Test Disc (Track 03).bin\" BINARY\n  TRACK 03 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n";
  struct Case {
    PregapStyle style;
    const char *cue;
    uint64_t track2_bytes;
  };
  // Track 2 has 6 audio sectors. With the pregap stored its file is 156 * 2352 = 366912 bytes
  // long, without it 14112.
  const Case kCases[] = {{PregapStyle::kIndex00, kCueIndex00, (150 + 6) * kRaw},
                         {PregapStyle::kPregap, kCuePregap, 6 * kRaw}};
  const Bytes a = pcm(12000, 1), b = pcm(3 * kRaw, 2);
  for (const auto &c : kCases) {
    spec_.pregap = c.style;
    DiscImageLayout layout;
    std::string error;
    ASSERT_TRUE(write_disc_image(spec_, &layout, &error)) << error;
    const Bytes cue = disc_test::read_file(spec_.cue);
    EXPECT_EQ(std::string(cue.begin(), cue.end()), c.cue);
    EXPECT_EQ(fs::file_size(dir_ / "out" / "Test Disc (Track 02).bin"), c.track2_bytes);

    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(spec_.cue.string())) << r.GetLastError();
    // The positions below are counted from the end of the data track: pregap at d, track 2 at d +
    // 150, its end and the next pregap at d + 156, track 3 at d + 306, lead-out at d + 309.
    const uint32_t d = layout.data_sectors;
    ASSERT_EQ(r.TrackCount(), 3);
    EXPECT_FALSE(r.TrackIsAudio(1));
    EXPECT_EQ(r.TrackStartLBA(1), 0u);
    EXPECT_TRUE(r.TrackIsAudio(2));
    EXPECT_EQ(r.TrackPregapLBA(2), d);
    EXPECT_EQ(r.TrackStartLBA(2), d + 150);
    EXPECT_TRUE(r.TrackIsAudio(3));
    EXPECT_EQ(r.TrackPregapLBA(3), d + 150 + 6);
    EXPECT_EQ(r.TrackStartLBA(3), d + 150 + 6 + 150);
    EXPECT_EQ(r.GetSectorCount(), d + 150 + 6 + 150 + 3);
    EXPECT_EQ(layout.total_sectors, r.GetSectorCount());
    for (int t = 2; t <= 3; ++t) {
      // The reader numbers tracks from 1, while the layout's vector starts at 0.
      EXPECT_EQ(layout.tracks[size_t(t - 1)].pregap_lba, r.TrackPregapLBA(t));
      EXPECT_EQ(layout.tracks[size_t(t - 1)].start_lba, r.TrackStartLBA(t));
    }

    // Pregaps read as silence; the audio follows byte for byte, the last
    // partial sector of track 2 padded with zeros.
    uint8_t raw[kRaw];
    // First and last sector of either pregap, so that a border off by one would show up as audio.
    for (uint32_t lba : {d, d + 149, d + 156, d + 305}) {
      ASSERT_TRUE(r.ReadRawSector(lba, raw)) << lba;
      EXPECT_TRUE(std::all_of(raw, raw + kRaw, [](uint8_t v) { return v == 0; })) << "pregap LBA " << lba;
    }
    // 12000 bytes of audio in 6 sectors of 2352 leave 2112 zero bytes at the end; track 3 fills
    // its sectors exactly.
    Bytes track2(6 * kRaw, 0), track3(3 * kRaw);
    std::copy(a.begin(), a.end(), track2.begin());
    std::copy(b.begin(), b.end(), track3.begin());
    for (uint32_t i = 0; i < 6; ++i) {
      ASSERT_TRUE(r.ReadRawSector(d + 150 + i, raw));
      EXPECT_EQ(0, std::memcmp(raw, &track2[i * kRaw], kRaw)) << "track 2 sector " << i;
    }
    for (uint32_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(r.ReadRawSector(d + 306 + i, raw));
      EXPECT_EQ(0, std::memcmp(raw, &track3[i * kRaw], kRaw)) << "track 3 sector " << i;
    }
  }
}

// Reads the volume descriptor, path tables, directory records and subheaders as raw bytes at their
// ISO 9660 and CD-XA offsets, since a lookup through the reader would not notice an error in a
// field it does not use.
TEST_F(DiscImageWriter, VolumeStructures) {
  DiscImageLayout layout;
  std::string error;
  ASSERT_TRUE(write_disc_image(spec_, &layout, &error)) << error;
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open(spec_.cue.string())) << r.GetLastError();
  auto le32 = [](const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  auto be32 = [](const uint8_t *p) {
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
  };
  uint8_t pvd[2048], term[2048];
  ASSERT_TRUE(r.ReadSector(16, pvd));
  ASSERT_TRUE(r.ReadSector(17, term));
  // The literal is split after \x01 because a hex escape takes in all hex digits that follow, and
  // C and D are such digits.
  EXPECT_EQ(0, std::memcmp(pvd, "\x01" "CD001\x01", 7));
  EXPECT_EQ(0, std::memcmp(term, "\xff" "CD001\x01", 7));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(pvd + 8), 32), "PLAYSTATION" + std::string(21, ' '));
  // The volume size counts the data track only, and both byte orders have to hold the same number.
  EXPECT_EQ(le32(pvd + 80), layout.data_sectors);
  EXPECT_EQ(be32(pvd + 84), layout.data_sectors);
  EXPECT_EQ(pvd[128] | pvd[129] << 8, 2048);
  EXPECT_EQ(0, std::memcmp(pvd + 1024, "CD-XA001", 8));
  // The creation date is a fixed one. The current time here would make two runs over the same
  // files differ.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(pvd + 813), 16), "2000010100000000");

  // Both path tables (and their copies) name the root and the two folders
  // at the extents the directory records give.
  const uint32_t pt_size = le32(pvd + 132);
  // The L tables are little-endian and the M tables big-endian, and so are the fields that point
  // to them.
  const uint32_t l = le32(pvd + 140), l2 = le32(pvd + 144), m = be32(pvd + 148), m2 = be32(pvd + 152);
  EXPECT_EQ(l, 18u);
  uint8_t lt[2048], lt2[2048], mt[2048], mt2[2048];
  ASSERT_TRUE(r.ReadSector(l, lt) && r.ReadSector(l2, lt2) && r.ReadSector(m, mt) && r.ReadSector(m2, mt2));
  EXPECT_EQ(0, std::memcmp(lt, lt2, 2048));
  EXPECT_EQ(0, std::memcmp(mt, mt2, 2048));
  PS1::ISOFileEntry game, music;
  ASSERT_TRUE(r.FindFile("GAME", &game) && r.FindFile("MUSIC", &music));
  uint32_t root_lba = 0;
  r.GetRootDirectory(&root_lba, nullptr);
  struct Expect {
    std::string id;
    uint32_t lba;
  };
  const Expect kTable[] = {{std::string(1, '\0'), root_lba}, {"GAME", game.lba}, {"MUSIC", music.lba}};
  uint32_t at = 0;
  // An entry holds the identifier's length at 0, the extent at 2, the parent's number at 6 and the
  // identifier from 8 on, padded to an even length. Root, GAME and MUSIC take 10 + 12 + 14 = 36
  // bytes, which has to be the table size in the descriptor. L and M differ in byte order only, so
  // one position serves both.
  for (const auto &e : kTable) {
    ASSERT_EQ(lt[at], e.id.size());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(lt + at + 8), lt[at]), e.id);
    EXPECT_EQ(le32(lt + at + 2), e.lba) << "L table " << e.id;
    EXPECT_EQ(be32(mt + at + 2), e.lba) << "M table " << e.id;
    // Parents are numbered from 1 in table order: both folders lie in the root, and the root is
    // its own parent.
    EXPECT_EQ(lt[at + 6] | lt[at + 7] << 8, 1);
    EXPECT_EQ(mt[at + 6] << 8 | mt[at + 7], 1);
    at += 8 + lt[at] + (lt[at] & 1);
  }
  EXPECT_EQ(at, pt_size);

  // Each directory record carries the CD-XA field with the file's kind, and
  // a file's last sector ends the record and the file.
  uint8_t dir[2048];
  ASSERT_TRUE(r.ReadSector(music.lba, dir));
  size_t pos = dir[0];
  pos += dir[pos];  // past "." and ".."
  const uint8_t *rec = dir + pos;
  ASSERT_EQ(std::string(reinterpret_cast<const char *>(rec + 33), rec[32]), "SONG.XA;1");
  // The CD-XA field is the last 14 bytes of a record, so it is found from the record's end: 33 + 9
  // for "SONG.XA;1" makes 42, and 56 with the field.
  const uint8_t *xa = rec + rec[0] - 14;
  EXPECT_EQ(0, std::memcmp(xa + 6, "XA", 2));
  EXPECT_EQ(xa[4] << 8 | xa[5], 0x3555) << "interleaved Form 2";
  PS1::ISOFileEntry exe;
  ASSERT_TRUE(r.FindFile("MAIN.EXE", &exe));
  uint8_t raw[kRaw];
  ASSERT_TRUE(r.ReadRawSector(exe.lba, raw));
  EXPECT_EQ(raw[18], 0x08);
  ASSERT_TRUE(r.ReadRawSector(exe.lba + 2, raw));
  // Byte 18 is the submode, the third subheader byte. MAIN.EXE has 5000 bytes, so its third sector
  // is the last: 0x89 is the data bit 0x08 with end of record 0x01 and end of file 0x80.
  EXPECT_EQ(raw[18], 0x89);
}

TEST_F(DiscImageWriter, DirectoriesSpanSectorsWithoutSplittingARecord) {
  // With 40 more records of 62 bytes GAME's directory needs two sectors:
  // the first holds ".", "..", B.DAT and FILE0000 to FILE0029.
  std::vector<Bytes> contents;
  // "." and ".." take 48 bytes each and B.DAT 54, together 150. Thirty records of 62 bytes bring
  // that to 2010, and the 38 bytes left cannot hold another one, so FILE0030 starts the next
  // sector. Sizes and seeds vary with i, so a mixed-up record returns the wrong contents.
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "FILE%04d.DAT", i);
    contents.push_back(pattern(size_t(10 + i), uint32_t(i)));
    disc_test::write_file(dir_ / "disc" / "GAME" / name, contents.back());
  }
  spec_.audio_tracks.clear();
  std::string error;
  // The layout is optional; a null pointer leaves it out.
  ASSERT_TRUE(write_disc_image(spec_, nullptr, &error)) << error;
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open((dir_ / "out" / "Test Disc.cue").string())) << r.GetLastError();
  EXPECT_TRUE(fs::exists(dir_ / "out" / "Test Disc.bin")) << "a lone data track keeps the plain name";
  PS1::ISOFileEntry game;
  ASSERT_TRUE(r.FindFile("GAME", &game));
  EXPECT_EQ(game.size, 2u * 2048u);
  // 40 new files plus B.DAT and SLUS_012.34. A reader that stopped at the zeros ending the first
  // sector would find only 31.
  EXPECT_EQ(r.ListFiles("GAME").size(), 42u);
  // The first and last of the new files, and the two on either side of the sector border.
  for (int i : {0, 29, 30, 39}) {
    char name[40];
    std::snprintf(name, sizeof name, "GAME/FILE%04d.DAT", i);
    Bytes got(contents[size_t(i)].size());
    EXPECT_EQ(r.ReadFile(name, got.data(), got.size()), got.size()) << name;
    EXPECT_EQ(got, contents[size_t(i)]) << name;
  }
  EXPECT_EQ(r.GetFileSize("GAME/SLUS_012.34"), 2048u) << "the last record, in the second sector";
}

// Builds the image twice from equal files in different folders and compares all bytes: neither the
// order in which the host lists files, nor their times, nor the path may reach the disc.
TEST_F(DiscImageWriter, OutputDependsOnlyOnTheInputs) {
  spec_.audio_tracks.clear();
  std::string error;
  ASSERT_TRUE(write_disc_image(spec_, nullptr, &error)) << error;
  // The same files written in another order, at another time.
  TempDir other;
  auto files = fixture_files();
  std::reverse(files.begin(), files.end());
  write_folder(other / "disc", files);
  DiscImageSpec again = spec_;
  again.folder = other / "disc";
  // The sheet keeps its name, since the volume identifier is taken from it.
  again.cue = other / "out" / "Test Disc.cue";
  ASSERT_TRUE(write_disc_image(again, nullptr, &error)) << error;
  const Bytes first = disc_test::read_file(dir_ / "out" / "Test Disc.bin");
  EXPECT_EQ(first, disc_test::read_file(other / "out" / "Test Disc.bin"));
  uint8_t digest[32];
  psx_sha256_compute(first.data(), first.size(), digest);
  // Changes when the layout of the writer's images changes.
  EXPECT_EQ(psx_sha256_hex(digest), "1687d92f05437bd7f6d284ebd28e1f5f0af248c5f473fb1b52c46418c68f79b5");
}

// Starts each case from a valid disc and breaks one thing, so the message can come from that
// change alone. The texts are compared in full because the user sees them.
TEST_F(DiscImageWriter, RefusedInputs) {
  struct Case {
    const char *what;
    std::function<void(const TempDir &, DiscImageSpec &)> change;
    std::string error;  // with @ for the fixture's folder
    bool part = false;  // the error only contains the text
  };
  // Creates missing folders too, so a case can put a file into one that the fixture lacks, such as
  // "MY DIR".
  auto put = [](const fs::path &p, const Bytes &b) {
    fs::create_directories(p.parent_path());
    disc_test::write_file(p, b);
  };
  const std::vector<Case> kCases = {
      {"no SYSTEM.CNF", [](const TempDir &d, DiscImageSpec &) { fs::remove(d / "disc" / "SYSTEM.CNF"); },
       "The disc folder \"@/disc\" holds no SYSTEM.CNF."},
      {"not a folder", [](const TempDir &d, DiscImageSpec &s) { s.folder = d / "a.raw"; },
       "The disc folder \"@/a.raw\" is not a folder."},
      {"a name too long", [&](const TempDir &d, DiscImageSpec &) { put(d / "disc" / "TOOLONGNAME.TXT", {1}); },
       "The file name of \"@/disc/TOOLONGNAME.TXT\" is not an ISO 9660 name (1 to 8 of A-Z, 0-9 and _, a dot, and "
       "1 to 3 more)."},
      {"no extension", [&](const TempDir &d, DiscImageSpec &) { put(d / "disc" / "README", {1}); },
       "The file name of \"@/disc/README\" is not an ISO 9660 name (1 to 8 of A-Z, 0-9 and _, a dot, and 1 to 3 "
       "more)."},
      {"a blank in a folder name", [&](const TempDir &d, DiscImageSpec &) { put(d / "disc" / "MY DIR" / "A.B", {1}); },
       "The folder name of \"@/disc/MY DIR\" is not an ISO 9660 name (1 to 8 of A-Z, 0-9 and _)."},
      {"two levels of folders",
       [&](const TempDir &d, DiscImageSpec &) { put(d / "disc" / "GAME" / "SUB" / "A.B", {1}); },
       "The folder \"@/disc/GAME/SUB\" is a second level of subfolders, which the disc cannot hold."},
      {"names equal in upper case", [&](const TempDir &d, DiscImageSpec &) { put(d / "disc" / "Main.EXE", {1}); },
       "have the same name on the disc.", true},
      {"XA file of partial sectors",
       [&](const TempDir &d, DiscImageSpec &) { put(d / "disc" / "MUSIC" / "B.XA", Bytes(2335)); },
       "The XA file \"@/disc/MUSIC/B.XA\" is not made of whole 2336-byte sectors."},
      {"XA subheader copies differ",
       [&](const TempDir &d, DiscImageSpec &) {
         Bytes b(2336 * 2, 0);
         // Sets the submode in the first subheader copy of the second sector and leaves the copy 4
         // bytes later at zero. The message counts sectors from 0, hence "sector 1".
         b[2336 + 2] = 0x64;
         put(d / "disc" / "MUSIC" / "B.XA", b);
       },
       "The XA file \"@/disc/MUSIC/B.XA\" has a sector whose two subheader copies differ (sector 1)."},
      {"audio of partial frames",
       [&](const TempDir &d, DiscImageSpec &s) {
         // 6 bytes are one stereo frame and half of another.
         put(d / "c.raw", Bytes(6));
         s.audio_tracks.push_back(d / "c.raw");
       },
       "The audio file \"@/c.raw\" is not made of whole 16-bit stereo frames (4 bytes each)."},
      {"empty audio",
       [&](const TempDir &d, DiscImageSpec &s) {
         put(d / "c.raw", {});
         s.audio_tracks.push_back(d / "c.raw");
       },
       "The audio file \"@/c.raw\" holds no audio."},
      {"missing audio", [](const TempDir &d, DiscImageSpec &s) { s.audio_tracks.push_back(d / "none.raw"); },
       "The audio file \"@/none.raw\" could not be read."},
      {"bad volume identifier", [](const TempDir &, DiscImageSpec &s) { s.volume_id = "my disc"; },
       "The volume identifier \"my disc\" is not 1 to 32 of A-Z, 0-9 and _."},
      {"output not a cue sheet", [](const TempDir &d, DiscImageSpec &s) { s.cue = d / "out" / "x.bin"; },
       "The output \"@/out/x.bin\" is not a cue sheet (.cue)."},
  };
  for (const auto &c : kCases) {
    // A new folder per case, so files added or removed by one change are not seen by the next.
    TempDir d;
    write_folder(d / "disc", fixture_files());
    disc_test::write_file(d / "a.raw", pcm(12000, 1));
    DiscImageSpec s;
    s.folder = d / "disc";
    s.cue = d / "out" / "x.cue";
    s.audio_tracks = {d / "a.raw"};
    c.change(d, s);
    std::string error;
    EXPECT_FALSE(write_disc_image(s, nullptr, &error)) << c.what;
    std::string want = c.error;
    // The folder's name is known only now, so the placeholder in the expected text is filled in
    // here.
    for (size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, d.path().string());
    if (c.part)
      EXPECT_NE(error.find(want), std::string::npos) << c.what << ": " << error;
    else
      EXPECT_EQ(error, want) << c.what;
    // A refused spec must leave no cue sheet behind.
    EXPECT_FALSE(fs::exists(d / "out" / "x.cue")) << c.what << ": nothing is written";
  }
}

#ifdef QV_DISCIMAGE_EXE
// Runs the command-line program and expects the same four files, byte for byte, as a direct call
// of the library with the same settings. After that come its exit codes: 1 for a disc it refuses,
// 2 for wrong arguments.
TEST_F(DiscImageWriter, CommandLine) {
  auto run = [](std::vector<std::string> args, std::string *out) {
    // The program's path goes in front, as the first element is what gets started.
    args.insert(args.begin(), QV_DISCIMAGE_EXE);
    qv::platform::SpawnOptions opt;
    return qv::platform::run_capture(args, opt, out);
  };
  std::string out;
  ASSERT_EQ(run({"--folder", spec_.folder.string(), "--out", (dir_ / "cli" / "Test Disc.cue").string(), "--audio",
                 (dir_ / "a.raw").string(), "--audio", (dir_ / "b.raw").string(), "--pregap", "pregap"},
                &out),
            0)
      << out;
  // Matches the --pregap pregap given above; otherwise sheet and audio files would differ.
  spec_.pregap = PregapStyle::kPregap;
  std::string error;
  ASSERT_TRUE(write_disc_image(spec_, nullptr, &error)) << error;
  for (const char *f :
       {"Test Disc.cue", "Test Disc (Track 01).bin", "Test Disc (Track 02).bin", "Test Disc (Track 03).bin"})
    EXPECT_EQ(disc_test::read_file(dir_ / "cli" / f), disc_test::read_file(dir_ / "out" / f)) << f;

  EXPECT_EQ(run({"--folder", (dir_ / "a.raw").string(), "--out", (dir_ / "x.cue").string()}, &out), 1);
  EXPECT_EQ(out, "psx-discimage: The disc folder \"" + (dir_ / "a.raw").string() + "\" is not a folder.\n");
  // For wrong arguments the output has to say what is wrong or how to call the program, so the
  // text is checked along with the status.
  EXPECT_EQ(run({"--folder", spec_.folder.string()}, &out), 2) << "no --out";
  EXPECT_NE(out.find("usage: psx-discimage"), std::string::npos);
  EXPECT_EQ(run({"--folder", spec_.folder.string(), "--out", "x.cue", "--pregap", "none"}, &out), 2);
  EXPECT_NE(out.find("--pregap is index00 or pregap, not 'none'"), std::string::npos) << out;
}
#endif

}  // namespace
