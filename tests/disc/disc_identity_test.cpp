// Disc identity of discs our own writer made: the boot serial and its
// region, the CRC-32 of the data, the TOC and its fingerprint, and the
// netplay expectation checks.
#include "disc/disc_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>

#include "disc/iso_reader.h"
#include "disc/sha256.h"
#include "tests/disc/chd_test_writer.h"
#include "tests/disc/disc_fixture.h"
#include "tools/discimage/disc_image_writer.h"

namespace fs = std::filesystem;
using disc_test::Bytes;
using disc_test::TempDir;
using QuorvalenV4::DiscIdentity;
using QuorvalenV4::identify_disc;
using QuorvalenV4::NetplayDiscExpect;

namespace {

// Bytes of a raw sector, from sync to parity; the track files are cut into pieces of this size.
constexpr uint32_t kRaw = 2352;

// A disc written by psx-discimage: SYSTEM.CNF with the boot line, the files
// given, and audio tracks of those sector counts.
struct FixtureDisc {
  // The layout is the writer's own report of tracks and sectors, which the tests hold against what
  // identify_disc finds. Both members refer to files in the caller's TempDir, so the folder has to
  // outlive them.
  fs::path cue;
  qv::discimage::DiscImageLayout layout;
};

// Lays out a source folder, makes one PCM file per entry of audio_sectors and has the writer build
// the cue sheet and its track files in dir. Several discs can share one dir as long as their names
// differ, because folder, sheet and PCM files all start with the name.
FixtureDisc make_disc(const fs::path &dir, const std::string &name, const std::string &boot,
                      const std::vector<uint32_t> &audio_sectors = {},
                      const std::vector<std::pair<std::string, std::string>> &files = {}) {
  const fs::path folder = dir / (name + "_files");
  fs::create_directories(folder);
  disc_test::write_text(folder / "SYSTEM.CNF", boot + "\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n");
  disc_test::write_text(folder / "MAIN.EXE", std::string(3000, 'x'));
  for (const auto &[path, text] : files) {
    fs::create_directories((folder / path).parent_path());
    disc_test::write_text(folder / path, text);
  }
  qv::discimage::DiscImageSpec spec;
  spec.folder = folder;
  // No volume identifier is set here, and the tests then read "DISC" from a sheet called Disc.cue:
  // it follows the sheet's name.
  spec.cue = dir / (name + ".cue");
  for (size_t i = 0; i < audio_sectors.size(); ++i) {
    const fs::path pcm = dir / (name + "_" + std::to_string(i) + ".raw");
    disc_test::write_file(pcm, disc_test::audio_sector(uint32_t(i)));
    Bytes tone;
    for (uint32_t s = 0; s < audio_sectors[i]; ++s) {
      // Seeds step by 100 per track, so tracks of up to 100 sectors share no seed: track index 1
      // uses 100, 101 and so on.
      const Bytes one = disc_test::audio_sector(uint32_t(i * 100 + s));
      tone.insert(tone.end(), one.begin(), one.end());
    }
    disc_test::write_file(pcm, tone);
    spec.audio_tracks.push_back(pcm);
  }
  FixtureDisc d;
  d.cue = spec.cue;
  std::string error;
  // ASSERT_TRUE needs a function returning void, so a failed write is recorded here and the test
  // goes on with whatever layout was filled in.
  EXPECT_TRUE(qv::discimage::write_disc_image(spec, &d.layout, &error)) << error;
  return d;
}

uint32_t zlib_crc(const Bytes &b) {
  // The inner call with Z_NULL yields zlib's starting value; the outer one runs over the whole
  // buffer at once.
  return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size())));
}

// The TOC text as the fingerprint format defines it.
std::string toc_text(const qv::discimage::DiscImageLayout &l) {
  // The text is put together here on its own, so that the test does not check the fingerprint code
  // against itself. With d data sectors and audio of 3 and 2 sectors the lead-out is d + 150 + 3 +
  // 150 + 2 = d + 305, and the second track's line reads a=1, start d + 150, pregap d. Each byte
  // counts for the hash, the final newline included.
  std::string t = "quorvalen disc toc fingerprint v1\ntracks=" + std::to_string(l.tracks.size()) +
                  "\nleadout=" + std::to_string(l.total_sectors) + "\n";
  for (size_t i = 0; i < l.tracks.size(); ++i)
    t += "t=" + std::to_string(i + 1) + ",a=" + (l.tracks[i].audio ? "1" : "0") +
         ",start=" + std::to_string(l.tracks[i].start_lba) + ",pregap=" + std::to_string(l.tracks[i].pregap_lba) + "\n";
  return t;
}

std::string sha256_hex(const std::string &text) {
  uint8_t d[32];
  psx_sha256_compute(text.data(), text.size(), d);
  return psx_sha256_hex(d);
}

TEST(DiscIdentity, RegionPrefixes) {
  struct Case {
    const char *serial, *region;
  };
  // Besides the known prefixes the table holds a lower-case serial, which has to match as well,
  // and three that give an empty region: an unknown prefix, one too short and an empty string.
  const Case kCases[] = {{"SCUS-94300", "NTSC-U"}, {"SLUS-01234", "NTSC-U"}, {"LSP9-99001", "NTSC-U"},
                         {"SCED-00001", "PAL"},    {"SLED-00001", "PAL"},    {"SCES-12345", "PAL"},
                         {"sles-01234", "PAL"},    {"SCPM-00001", "NTSC-J"}, {"SLPM-00001", "NTSC-J"},
                         {"ESPM-00001", "NTSC-J"}, {"SCPS-10001", "NTSC-J"}, {"SLPS-00007", "NTSC-J"},
                         {"QVTD-00001", ""},       {"SLU", ""},              {"", ""}};
  for (const auto &c : kCases) EXPECT_EQ(QuorvalenV4::region_from_serial(c.serial), c.region) << c.serial;
}

// Runs the whole identification once per spelling of the boot line. The boot files named are not
// on the disc, which holds just SYSTEM.CNF and MAIN.EXE, so the serial has to come from the line's
// text.
TEST(DiscIdentity, SerialRegionChecksumAndToc) {
  struct Case {
    const char *boot;
    const char *serial, *region;
  };
  // The serial is the boot file's name in capitals with the underscore turned into a hyphen and
  // the dot dropped: SLUS_012.34 becomes SLUS-01234. Folders, either kind of slash and blanks
  // around the equals sign make no difference. QVTD shows a serial without a region, PSX.EXE a
  // name that is no serial at all.
  const Case kCases[] = {
      {"BOOT = cdrom:\\SLUS_012.34;1", "SLUS-01234", "NTSC-U"},
      {"BOOT=cdrom:\\GAME\\SCES_123.45;1", "SCES-12345", "PAL"},
      {"BOOT = cdrom:SLPS_000.07;1", "SLPS-00007", "NTSC-J"},
      {"boot = CDROM:/slus_990.01;1", "SLUS-99001", "NTSC-U"},
      {"BOOT = cdrom:\\QVTD_000.01;1", "QVTD-00001", ""},
      {"BOOT = cdrom:\\PSX.EXE;1", "", ""},
  };
  for (const auto &c : kCases) {
    TempDir dir;
    const FixtureDisc d = make_disc(dir.path(), "Disc", c.boot, {3, 2});
    // After the path come the expected serial, the expected CRC, whether that CRC is given,
    // whether to compute the checksum, and the netplay rules. The empty serial and the null
    // pointer ask for no comparison.
    const DiscIdentity id = identify_disc(d.cue, "", 0, false, true, nullptr);
    EXPECT_TRUE(id.image_opened) << c.boot;
    EXPECT_TRUE(id.iso_header_found) << c.boot;
    EXPECT_EQ(id.volume_id, "DISC") << c.boot;
    EXPECT_EQ(id.serial, c.serial) << c.boot;
    EXPECT_EQ(id.region, c.region) << c.boot;
    EXPECT_TRUE(id.checksum_computed) << c.boot;
    // For a cue sheet the checksum covers the first track's file alone; the audio tracks do not
    // enter into it.
    EXPECT_EQ(id.checksum, zlib_crc(disc_test::read_file(d.layout.tracks[0].file)))
        << c.boot << ": the CRC of the data track's file";
    EXPECT_TRUE(id.mounted_cue) << c.boot;
    EXPECT_TRUE(id.toc_read) << c.boot;
    EXPECT_EQ(id.track_count, 3) << c.boot;
    EXPECT_EQ(id.leadout_lba, d.layout.total_sectors) << c.boot;
    EXPECT_EQ(id.toc_fingerprint, sha256_hex(toc_text(d.layout))) << c.boot;
    EXPECT_TRUE(id.netplay_ok) << c.boot;
    EXPECT_EQ(id.error, "") << c.boot;
  }
}

TEST(DiscIdentity, FingerprintIsStableAndNamesOnlyTheToc) {
  TempDir dir;
  const FixtureDisc a = make_disc(dir.path(), "A", "BOOT = cdrom:\\SLUS_012.34;1", {3, 2});
  // Fixed by the fingerprint format and the writer's layout: changes only
  // when one of them does.
  const DiscIdentity id = identify_disc(a.cue, "", 0, false, false, nullptr);
  EXPECT_EQ(id.toc_fingerprint, "938490ae3ac1f18f3597c5f50c8f4c387bbb525cfe1c4fb4a6c1128a9a0b8c41");
  EXPECT_FALSE(id.checksum_computed);
  // Other files on a disc of the same TOC: the same fingerprint, another CRC.
  const FixtureDisc b = make_disc(dir.path(), "B", "BOOT = cdrom:\\SLUS_012.35;1", {3, 2});
  // The comparison below means something only if both discs have the same length; the two boot
  // lines differ in one digit and not in size.
  ASSERT_EQ(b.layout.total_sectors, a.layout.total_sectors);
  const DiscIdentity ib = identify_disc(b.cue, "", 0, false, true, nullptr);
  EXPECT_EQ(ib.toc_fingerprint, id.toc_fingerprint);
  // Just the CRC can tell these two discs apart, as the serial text lies in the data track while
  // the fingerprint sees nothing but track positions.
  EXPECT_NE(ib.checksum, identify_disc(a.cue, "", 0, false, true, nullptr).checksum);
  // Another audio length moves the lead-out: another fingerprint.
  const FixtureDisc c = make_disc(dir.path(), "C", "BOOT = cdrom:\\SLUS_012.34;1", {3, 3});
  // The extra sector is in the last track, so no track start moves; the lead-out alone grows by
  // one.
  EXPECT_NE(identify_disc(c.cue, "", 0, false, false, nullptr).toc_fingerprint, id.toc_fingerprint);
  // Choosing a track file identifies the whole disc through its cue sheet.
  const DiscIdentity via_track = identify_disc(a.layout.tracks[2].file, "", 0, false, false, nullptr);
  EXPECT_TRUE(via_track.used_owning_cue && via_track.mounted_cue);
  EXPECT_EQ(via_track.toc_fingerprint, id.toc_fingerprint);
  EXPECT_EQ(via_track.serial, "SLUS-01234");
}

TEST(DiscIdentity, ExpectedSerialsAndTheBootFileWins) {
  TempDir dir;
  // A.TXT sorts before SYSTEM.CNF, so its text lies first on the disc; the
  // serial still comes from SYSTEM.CNF.
  const FixtureDisc d = make_disc(dir.path(), "Disc", "BOOT = cdrom:\\SLUS_012.34;1", {},
                                  {{"A.TXT", "see cdrom:\\SCES_000.01 for details"}});
  struct Case {
    const char *expected;
    bool matches;
    const char *what;
  };
  // An expected serial matches when it is the boot serial in any case, or when it or its boot-file
  // form occurs somewhere in the data. "A.TXT" matches because the directory record spells it out.
  // The serial reported stays that of the boot line in each case.
  const Case kCases[] = {
      {"SLUS-01234", true, "the boot serial"},
      {"slus-01234", true, "in lower case"},
      {"SCES-00001", true, "its boot-file form SCES_000.01 occurs in the data"},
      {"A.TXT", true, "any text of the data"},
      {"SLUS-99999", false, "nowhere"},
  };
  for (const auto &c : kCases) {
    const DiscIdentity id = identify_disc(d.cue, c.expected, 0, false, false, nullptr);
    EXPECT_EQ(id.serial, "SLUS-01234") << c.what;
    EXPECT_TRUE(id.expected_serial_given) << c.what;
    EXPECT_EQ(id.serial_matches, c.matches) << c.what;
  }
  const uint32_t crc = zlib_crc(disc_test::read_file(d.layout.tracks[0].file));
  DiscIdentity id = identify_disc(d.cue, "", crc, true, true, nullptr);
  EXPECT_TRUE(id.expected_checksum_given && id.checksum_matches);
  // Flipping one bit makes sure that the expected value differs from the real CRC, whatever that
  // is.
  id = identify_disc(d.cue, "", crc ^ 1, true, true, nullptr);
  EXPECT_TRUE(id.expected_checksum_given);
  EXPECT_FALSE(id.checksum_matches);
}

// Packs the same disc into a CHD and compares it with the cue version: serial, TOC and fingerprint
// have to agree, while the checksum covers more than for a cue sheet. Then one damaged and one
// truncated copy show how much of the identity survives.
TEST(DiscIdentity, ChdChecksumCoversEveryRawSector) {
  TempDir dir;
  const FixtureDisc d = make_disc(dir.path(), "Disc", "BOOT = cdrom:\\SCES_123.45;1", {3});
  const Bytes data = disc_test::read_file(d.layout.tracks[0].file);
  const Bytes audio = disc_test::read_file(d.layout.tracks[1].file);  // its pregap stored first
  std::vector<disc_test::ChdTrack> tracks(2);
  tracks[0].type = "MODE2_RAW";
  tracks[1].type = "AUDIO";
  tracks[1].pregap = 150;
  // The V marks a pregap whose sectors are stored in the CHD. The track file already starts with
  // those 150 sectors, so they are passed on with the 3 audio sectors, 153 in all.
  tracks[1].pregap_type = "VAUDIO";
  // Cuts the file into raw sectors; its size has to be a multiple of 2352, or the last piece would
  // reach past the end.
  for (size_t at = 0; at < data.size(); at += kRaw) tracks[0].sectors.emplace_back(&data[at], &data[at] + kRaw);
  for (size_t at = 0; at < audio.size(); at += kRaw) tracks[1].sectors.emplace_back(&audio[at], &audio[at] + kRaw);
  disc_test::ChdWriteOptions options;
  options.codec = "cdzl";
  disc_test::write_file(dir / "Disc.chd", disc_test::write_test_chd(tracks, options));

  // Both rules would refuse this disc if it were mounted from files: it is no cue sheet and has 2
  // tracks, not 5.
  NetplayDiscExpect strict;
  strict.require_cue = true;
  strict.required_tracks = 5;
  const DiscIdentity id = identify_disc(dir / "Disc.chd", "SCES-12345", 0, false, true, &strict);
  EXPECT_TRUE(id.image_opened);
  EXPECT_TRUE(id.iso_header_found);
  EXPECT_EQ(id.volume_id, "DISC");
  EXPECT_EQ(id.serial, "SCES-12345");
  EXPECT_EQ(id.region, "PAL");
  EXPECT_TRUE(id.serial_matches);
  EXPECT_EQ(id.track_count, 2);
  EXPECT_EQ(id.leadout_lba, d.layout.total_sectors);
  EXPECT_EQ(id.toc_fingerprint, identify_disc(d.cue, "", 0, false, false, nullptr).toc_fingerprint);
  // Every raw sector as the reader returns it, audio and pregap included.
  PS1::ISOReader cue;
  ASSERT_TRUE(cue.Open(d.cue.string()));
  // The expected CRC runs over all sectors of the disc in LBA order, read through the cue sheet:
  // the data track, the 150 pregap sectors and the 3 audio sectors.
  Bytes all(size_t(cue.GetSectorCount()) * kRaw);
  for (uint32_t lba = 0; lba < cue.GetSectorCount(); ++lba) ASSERT_TRUE(cue.ReadRawSector(lba, &all[lba * kRaw]));
  EXPECT_TRUE(id.checksum_computed);
  EXPECT_EQ(id.checksum, zlib_crc(all));
  EXPECT_TRUE(id.netplay_ok) << "a CHD is never refused for netplay";
  EXPECT_EQ(id.netplay_message, "");
  EXPECT_EQ(id.error, "");

  // A hunk of the audio track that does not decode: the scan and the serial
  // survive, the checksum does not.
  std::vector<uint64_t> hunks;
  // The writer fills this vector through the pointer, so it has to stay alive while options is in
  // use.
  options.hunk_offsets = &hunks;
  Bytes damaged = disc_test::write_test_chd(tracks, options);
  // The last hunk belongs to the audio track, so damage there leaves SYSTEM.CNF and the track list
  // readable. The checksum needs each sector and therefore has to be given up, not reported over
  // part of the disc.
  damaged[hunks.back() + 40] ^= 0xFF;
  disc_test::write_file(dir / "Damaged.chd", damaged);
  const DiscIdentity dmg = identify_disc(dir / "Damaged.chd", "", 0, false, true, nullptr);
  EXPECT_TRUE(dmg.image_opened && dmg.iso_header_found && dmg.toc_read);
  EXPECT_EQ(dmg.serial, "SCES-12345");
  EXPECT_EQ(dmg.region, "PAL");
  EXPECT_FALSE(dmg.checksum_computed);
  EXPECT_EQ(dmg.error, "The CHD opened, but a raw sector could not be decoded.");

  // A CHD that cannot be decoded.
  Bytes broken = disc_test::read_file(dir / "Disc.chd");
  // Keeps the first 200 bytes only, too little for any sector data to be read.
  broken.resize(200);
  disc_test::write_file(dir / "Broken.chd", broken);
  const DiscIdentity bad = identify_disc(dir / "Broken.chd", "SCES-12345", 0, false, true, nullptr);
  EXPECT_FALSE(bad.image_opened);
  EXPECT_FALSE(bad.toc_read);
  EXPECT_EQ(bad.error, "Could not open or decode the CHD disc image.");
}

// A CHD that chdman makes from a track file checks against that file's
// CRC-32: the whole sectors of a raw track, the user bytes of a cooked one
// (which holds no raw sectors).
TEST(DiscIdentity, ChdChecksumIsThatOfTheTrackFileItWasMadeFrom) {
  std::string why;
  // Without chdman the test counts as skipped, with the reason, and not as failed.
  if (!disc_test::have_chdman(&why)) GTEST_SKIP() << why;
  struct Case {
    const char *what, *cue_mode;
    bool raw;
  };
  const Case kCases[] = {
      {"cooked, from a 2,048-byte image", "MODE1/2048", false},
      {"raw, from a 2,352-byte image", "MODE2/2352", true},
  };
  TempDir dir;
  const std::vector<Bytes> volume = disc_test::iso_volume(200);  // past chdman 0.251's small-map fault
  for (const Case &c : kCases) {
    Bytes bin;
    for (uint32_t lba = 0; lba < volume.size(); ++lba) {
      // A cooked sector is the 2048 user bytes as they are; a raw one adds sync, header,
      // subheader, EDC and ECC. The 200 sectors make 409600 bytes in the first case and 470400 in
      // the second.
      const Bytes s = c.raw ? disc_test::mode2_form1_sector(lba, volume[lba].data()) : volume[lba];
      bin.insert(bin.end(), s.begin(), s.end());
    }
    disc_test::write_file(dir / "t.bin", bin);
    disc_test::write_text(dir / "t.cue", std::string("FILE \"t.bin\" BINARY\n  TRACK 01 ") + c.cue_mode +
                                             "\n    INDEX 01 00:00:00\n");
    std::string out;
    ASSERT_TRUE(disc_test::run_chdman(dir / "t.cue", dir / "t.chd", "cdzl", &out)) << c.what << ": " << out;
    // The CRC of the track file is passed in as the expected one too, so the computed value and
    // the match flag are both checked.
    const DiscIdentity id = identify_disc(dir / "t.chd", "", zlib_crc(bin), true, true, nullptr);
    EXPECT_TRUE(id.checksum_computed) << c.what;
    EXPECT_EQ(id.checksum, zlib_crc(bin)) << c.what;
    EXPECT_TRUE(id.checksum_matches) << c.what;
    EXPECT_EQ(id.error, "") << c.what;
    // The next case uses the same name. With the old CHD gone, run_chdman's check that the file
    // exists speaks for the new one.
    fs::remove(dir / "t.chd");
  }
}

// One row per way a disc can fail to open or to be recognised. Each row states which stages were
// still reached and the exact error text shown to the user.
TEST(DiscIdentity, Failures) {
  TempDir dir;
  const FixtureDisc d = make_disc(dir.path(), "Disc", "BOOT = cdrom:\\SLUS_012.34;1", {2});
  // 40 sectors reach past LBA 16, where a volume descriptor would be, so the image opens and has a
  // TOC but holds no CD001.
  disc_test::write_file(dir / "zeros.bin", Bytes(40 * kRaw, 0));
  // The cue sheet of a dump whose track files are all gone, and one that
  // names a WAVE file.
  const Bytes sheet = disc_test::read_file(d.cue);
  std::string gone(sheet.begin(), sheet.end());
  // The search ends because the new text does not contain the old one. It renames the files inside
  // the sheet only; nothing is written under the new names.
  for (size_t at; (at = gone.find("Disc (")) != std::string::npos;) gone.replace(at, 6, "Gone (");
  disc_test::write_text(dir / "Gone.cue", gone);
  // The file exists, so the sheet below is refused for its type and not for a missing track.
  disc_test::write_text(dir / "Wave.wav", "RIFF");
  disc_test::write_text(dir / "Wave.cue", "FILE \"Wave.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  struct Case {
    const char *what;
    fs::path disc;
    bool opened, header, toc;
    const char *region;
    std::string error;
  };
  const Case kCases[] = {
      {"missing image", dir / "none.bin", false, false, false, "",
       "Could not open the disc image or its CUE-referenced BIN file."},
      {"no volume descriptor", dir / "zeros.bin", true, false, true, "NTSC-J",
       "No ISO9660 CD001 header was found at the standard PS1 disc locations."},
      {"the resolution's notice stands for the error", dir / "Gone.cue", false, false, false, "",
       "The cue sheet \"Gone.cue\" references files that are not next to it: \"Gone (Track 01).bin\", \"Gone (Track "
       "02).bin\"."},
      {"a WAVE sheet", dir / "Wave.cue", false, false, false, "",
       "The cue sheet \"Wave.cue\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector "
       "geometry and cannot be mounted."},
      {"a missing sheet", dir / "None.cue", false, false, false, "", "The cue sheet \"None.cue\" could not be read."},
      {"a folder", dir.path(), false, false, false, "",
       "Could not open the disc image or its CUE-referenced BIN file."},
      {"a pipe, refused without waiting for a writer", dir / "pipe.bin", false, false, false, "",
       "Could not open the disc image or its CUE-referenced BIN file."},
  };
  // Opening a pipe for reading normally blocks until someone writes to it, so a plain open in
  // identify_disc would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
  for (const auto &c : kCases) {
    // The serial passed in explains the NTSC-J of the zero-filled image: a disc that opens without
    // a serial of its own takes its region from the expected one. Where nothing opens, the region
    // stays empty.
    const DiscIdentity id = identify_disc(c.disc, "SLPS-00001", 0, false, true, nullptr);
    EXPECT_EQ(id.image_opened, c.opened) << c.what;
    EXPECT_EQ(id.iso_header_found, c.header) << c.what;
    EXPECT_EQ(id.toc_read, c.toc) << c.what;
    EXPECT_EQ(id.region, c.region) << c.what;
    EXPECT_EQ(id.error, c.error) << c.what;
    EXPECT_EQ(id.netplay_ok, c.toc) << c.what << ": without an expectation only a missing TOC refuses";
  }
}

TEST(DiscIdentity, NetplayExpectations) {
  TempDir dir;
  const FixtureDisc d = make_disc(dir.path(), "Disc", "BOOT = cdrom:\\SLUS_012.34;1", {3, 2});
  const std::string fp = identify_disc(d.cue, "", 0, false, false, nullptr).toc_fingerprint;
  // The data track alone, without its sheet.
  fs::create_directories(dir / "bare");
  fs::copy_file(d.layout.tracks[0].file, dir / "bare" / "Disc.bin");
  // The sheet with its last audio track missing falls back to the data file.
  fs::create_directories(dir / "partial");
  fs::copy_file(d.cue, dir / "partial" / "Disc.cue");
  fs::copy_file(d.layout.tracks[0].file, dir / "partial" / d.layout.tracks[0].file.filename());
  // The third track's file is left out on purpose, which makes the copied sheet incomplete.
  fs::copy_file(d.layout.tracks[1].file, dir / "partial" / d.layout.tracks[1].file.filename());

  struct Case {
    const char *what;
    fs::path disc;
    NetplayDiscExpect expect;
    bool ok;
    std::string message;
  };
  const uint32_t leadout = d.layout.total_sectors;
  // The five values of an expectation are: cue required, number of tracks (0 for no rule), whether
  // the lead-out is checked, the lead-out, and the fingerprint (empty for no rule). Rules are
  // tried in the order cue, tracks, lead-out, fingerprint: the row that breaks the last three
  // reports the track count.
  const Case kCases[] = {
      {"no requirement", d.cue, {}, true, ""},
      {"the full cue", d.cue, {true, 3, true, leadout, fp}, true, ""},
      {"bare data file", dir / "bare" / "Disc.bin", {true, 0, false, 0, ""}, false,
       "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump."},
      {"cue fallback", dir / "partial" / "Disc.cue", {true, 0, false, 0, ""}, false,
       "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump."},
      {"track count", d.cue, {false, 2, false, 0, ""}, false,
       "Disc has 3 track(s); netplay requires 2 (use the supported multi-track .cue dump)."},
      {"lead-out", d.cue, {false, 0, true, 1234, ""}, false,
       "Disc lead-out LBA " + std::to_string(leadout) + " != required 1234."},
      {"fingerprint", d.cue, {false, 0, false, 0, std::string(64, '0')}, false,
       "Disc TOC fingerprint does not match this build's required dump."},
      {"the first broken rule decides", d.cue, {false, 2, true, 1234, std::string(64, '0')}, false,
       "Disc has 3 track(s); netplay requires 2 (use the supported multi-track .cue dump)."},
      {"no TOC", dir / "none.cue", {}, false, "Disc TOC could not be opened for netplay."},
  };
  for (const auto &c : kCases) {
    // Even an expectation without rules is passed as a pointer; a disc whose TOC cannot be read is
    // refused under it as well.
    const DiscIdentity id = identify_disc(c.disc, "", 0, false, false, &c.expect);
    EXPECT_EQ(id.netplay_ok, c.ok) << c.what;
    EXPECT_EQ(id.netplay_message, c.message) << c.what;
    if (c.ok) {
      EXPECT_EQ(id.error, "") << c.what << ": netplay never touches the error";
    }
  }
}

#ifdef QV_FIXTURE_CUE
// Built only when the build defines the path of a finished image, so it checks the build
// function's output and not a disc made in the test.
TEST(DiscIdentity, ImageBuiltByTheCMakeFunction) {
  const DiscIdentity id = identify_disc(QV_FIXTURE_CUE, "QVTD-00001", 0, false, true, nullptr);
  EXPECT_TRUE(id.iso_header_found);
  EXPECT_EQ(id.volume_id, "QV_FIXTURE");
  EXPECT_EQ(id.serial, "QVTD-00001");
  EXPECT_TRUE(id.serial_matches);
  EXPECT_EQ(id.region, "");
  EXPECT_EQ(id.track_count, 2);
  EXPECT_EQ(id.error, "");
  const fs::path folder = fs::path(QV_FIXTURE_CUE).parent_path();
  // 4000 bytes of audio round up to 2 sectors, 4704 bytes. A stored pregap would add 150 sectors
  // to the file; here the sheet declares it instead.
  EXPECT_EQ(fs::file_size(folder / "QVTEST (Track 02).bin"), 2u * kRaw) << "4,000 bytes, the pregap declared";
  const Bytes sheet = disc_test::read_file(QV_FIXTURE_CUE);
  EXPECT_NE(std::string(sheet.begin(), sheet.end()).find("PREGAP 00:02:00"), std::string::npos);
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open(QV_FIXTURE_CUE));
  std::ifstream readme(QV_FIXTURE_README, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string want((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  std::string got(want.size(), '\0');
  EXPECT_EQ(r.ReadFile("DATA/README.TXT", reinterpret_cast<uint8_t *>(got.data()), got.size()), want.size());
  EXPECT_EQ(got, want);
}
#endif

}  // namespace
