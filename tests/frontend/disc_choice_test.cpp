#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

#include "disc/disc_identity.h"
#include "frontend/choice/disc_choice.h"
#include "frontend/frontend_state.h"
#include "platform/runtime_paths.h"
#include "tests/disc/chd_test_writer.h"
#include "tests/disc/disc_fixture.h"
#include "frontend_test_util.h"

namespace fs = std::filesystem;
using QuorvalenV4::DiscIdentity;
using QuorvalenV4::identify_disc;
using QuorvalenV4::resolve_disc_path;
using testing::HasSubstr;

// The lobby as the launcher's disc check reaches it: the last fingerprint
// it was handed, and how many times.
std::string g_lobby_disc_fp;
// Counts for the whole process, and the fixtures do not clear it. LauncherVerifyRecord expects 0
// and later 2, so a test that runs before it must not reach the lobby.
int g_lobby_disc_fp_calls = 0;
// C linkage lets the frontend's call link to this definition. A null pointer is stored as "(null)"
// because a std::string cannot be built from null, and so that it stays distinct from an empty
// fingerprint.
extern "C" void psx_lobby_set_disc_fp(const char *fingerprint) {
  g_lobby_disc_fp = fingerprint ? fingerprint : "(null)";
  ++g_lobby_disc_fp_calls;
}

namespace {

// Each track has its own file, so the lead-out depends on all three file sizes. Track 2 keeps its
// two-second pregap inside its file, between INDEX 00 and INDEX 01.
const char kCue3[] =
    "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
    "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
    "FILE \"Game (Track 3).bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";

// A raw (2352-byte sector) image of n sectors with the sync pattern, a PVD at
// sector 16 and the text in the user data of sector 17.
std::string raw_image(const std::string &text, size_t n = 24) {
  // The zero fill matters: header and subheader bytes stay zero, and so does the volume name in
  // the descriptor. n must be at least 18 for sector 17 to exist.
  std::string img(n * 2352, '\0');
  // The sync pattern is 00, ten FF bytes, 00. Writing from byte 1 leaves both zero ends as the
  // fill made them.
  for (size_t s = 0; s < n; ++s) img.replace(s * 2352 + 1, 10, std::string(10, '\xff'));
  // User data of a raw Mode 2 sector starts after 12 sync, 4 header and 8 subheader bytes, so the
  // descriptor begins at 16 * 2352 + 24 = 37656.
  const size_t pvd = 16 * 2352 + 24;
  img[pvd] = 1;
  img.replace(pvd + 1, 5, "CD001");
  img[pvd + 6] = 1;
  // Replaces as many bytes as it inserts, so the image keeps its size. Text longer than 2048 bytes
  // would run over the rest of the sector and into the next one.
  img.replace(17 * 2352 + 24, text.size(), text);
  return img;
}

class DiscIdentityTest : public qvtest::TempDirTest {};

TEST_F(DiscIdentityTest, BootSerialScan) {
  struct Case {
    std::string text, serial;
  };
  // A serial loses its dot and turns the underscore into a hyphen, and a folder before the name is
  // skipped. The third row shows that a first BOOT entry without a serial does not end the scan.
  // The last row stops right after the device name, so nothing may be read past the given length.
  const Case kCases[] = {
      {"BOOT = cdrom:\\ZKVQ_627.19;1\r\nTCB = 4", "ZKVQ-62719"},
      {"BOOT=cdrom:\\GAME\\ABCD_123.45;1", "ABCD-12345"},
      {"BOOT = CDROM:/ab_cd.1;1 BOOT = cdrom:SLUS_012.34;1", "SLUS-01234"},
      {"BOOT = cdrom:\\PSX.EXE;1", ""},
      {"cdrom", ""},
  };
  for (const auto &c : kCases)
    EXPECT_EQ(QuorvalenV4::scan_boot_serial(reinterpret_cast<const uint8_t *>(c.text.data()), c.text.size()), c.serial)
        << c.text;
  // The region comes from the four-letter prefix in either case. A prefix cut to three letters or
  // an unknown one gives an empty region, not an error.
  EXPECT_EQ(QuorvalenV4::region_from_serial("SLE"), "");
  EXPECT_EQ(QuorvalenV4::region_from_serial("sles-01234"), "PAL");
  EXPECT_EQ(QuorvalenV4::region_from_serial("SCPS-10001"), "NTSC-J");
  EXPECT_EQ(QuorvalenV4::region_from_serial("ZKVQ-62719"), "");
}

TEST_F(DiscIdentityTest, HeaderProbesSerialsAndChecksum) {
  qvtest::write_file(dir_ / "raw.bin", raw_image("BOOT = cdrom:\\SLUS_012.34;1"));
  // The expected serial is given in lower case and must still match. This is the one call here
  // whose fifth argument is true, and the one that expects a computed checksum.
  DiscIdentity id = identify_disc(dir_ / "raw.bin", "slus-01234", 0, false, true, nullptr);
  EXPECT_TRUE(id.image_opened);
  EXPECT_TRUE(id.iso_header_found);
  // raw_image leaves the name field of the descriptor at zero, which must read as an empty name.
  EXPECT_EQ(id.volume_id, "");
  EXPECT_EQ(id.serial, "SLUS-01234");
  EXPECT_EQ(id.region, "NTSC-U");
  EXPECT_TRUE(id.serial_matches);
  EXPECT_TRUE(id.checksum_computed);
  EXPECT_TRUE(id.toc_read);
  EXPECT_EQ(id.track_count, 1);
  EXPECT_EQ(id.leadout_lba, 24u);
  EXPECT_EQ(id.toc_fingerprint.size(), 64u);
  EXPECT_EQ(id.error, "");

  // An image of 39,703 bytes is only probed at the 2048-byte location; one of
  // 34,815 bytes is not probed at all.
  std::string cooked = qvtest::iso_image("BOOT = cdrom:\\ABCD_123.45;1", 20);
  // One byte short of 39704, where sector 16's user data would end in the raw layout: 37656 +
  // 2048. The boot text at 17 * 2048 = 34816 is still inside the file.
  cooked.resize(39703);
  qvtest::write_file(dir_ / "short.iso", cooked);
  id = identify_disc(dir_ / "short.iso", "ABCD-12345", 0, false, false, nullptr);
  EXPECT_TRUE(id.iso_header_found);
  EXPECT_EQ(id.volume_id, "QVTEST");
  // One byte short of 34816, the end of sector 16 in 2048-byte sectors. That also cuts off all of
  // sector 17, so no serial is left to give a region.
  cooked.resize(34815);
  qvtest::write_file(dir_ / "shorter.iso", cooked);
  id = identify_disc(dir_ / "shorter.iso", "ABCD-12345", 0, false, false, nullptr);
  EXPECT_FALSE(id.iso_header_found);
  EXPECT_EQ(id.error, "No ISO9660 CD001 header was found at the standard PS1 disc locations.");
  EXPECT_EQ(id.region, "");

  id = identify_disc(dir_ / "missing.bin", "", 0, false, false, nullptr);
  EXPECT_FALSE(id.image_opened);
  EXPECT_EQ(id.error, "Could not open the disc image or its CUE-referenced BIN file.");
  // Neither this file nor missing.bin exists. The extension alone, in upper case here, selects the
  // CHD wording of the error.
  id = identify_disc(dir_ / "game.CHD", "", 0, false, false, nullptr);
  EXPECT_EQ(id.error, "Could not open or decode the CHD disc image.");
}

TEST_F(DiscIdentityTest, TrackFilesResolveToTheirCueSheet) {
  qvtest::write_file(dir_ / "Game (Track 1).bin", raw_image(""));
  qvtest::write_file(dir_ / "Game (Track 2).bin", std::string(2352 * 10, '\0'));
  qvtest::write_file(dir_ / "Game (Track 3).bin", std::string(2352 * 5, '\0'));
  qvtest::write_file(dir_ / "Game.cue", kCue3);
  // Picking an audio track must mount the whole disc: the sheet that lists the file becomes the
  // mount path, and the data track becomes the data path.
  auto r = resolve_disc_path(dir_ / "Game (Track 2).bin");
  EXPECT_EQ(r.mount_path, dir_ / "Game.cue");
  EXPECT_EQ(r.data_path, dir_ / "Game (Track 1).bin");
  EXPECT_TRUE(r.mounted_cue && r.used_owning_cue);
  EXPECT_EQ(r.notice, "Mounting \"Game.cue\" instead of \"Game (Track 2).bin\" so the disc's 3 tracks (including CD "
                      "audio) are available.");
  // A CHD is not looked up in the cue sheet, even when its stem equals that of a listed track.
  EXPECT_TRUE(resolve_disc_path(dir_ / "Game (Track 2).CHD").notice.empty());

  DiscIdentity id = identify_disc(dir_ / "Game.cue", "", 0, false, false, nullptr);
  EXPECT_EQ(id.track_count, 3);
  // The lead-out is the sum of the file lengths in sectors, 39 here. The pregap adds nothing, as
  // it lies within the second file.
  EXPECT_EQ(id.leadout_lba, 24u + 10u + 5u);
  QuorvalenV4::NetplayDiscExpect e;
  // More tracks than required is a mismatch too, not just fewer.
  e.required_tracks = 2;
  QuorvalenV4::apply_netplay_disc_expect(id, e);
  EXPECT_FALSE(id.netplay_ok);
  EXPECT_EQ(id.netplay_message, "Disc has 3 track(s); netplay requires 2 (use the supported multi-track .cue dump).");

  // With one listed file gone the sheet cannot be mounted, so the resolver falls back to the data
  // track alone.
  fs::remove(dir_ / "Game (Track 3).bin");
  r = resolve_disc_path(dir_ / "Game.cue");
  EXPECT_TRUE(r.cue_fallback);
  EXPECT_EQ(r.mount_path, dir_ / "Game (Track 1).bin");
}

// Puts the global frontend state and settings back to their defaults before and after each test,
// so that no expected serial, map or netplay flag carries over.
class DiscChoice : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    frontend_reset();
    settings_reset();
    // Set after the reset so that the reset cannot undo it. The tests below rely on it: they read
    // messages from stderr and expect the picker to be refused.
    frontend_set(&FrontendState::headless, 1);
  }
  void TearDown() override {
    frontend_reset();
    settings_reset();
    qvtest::TempDirTest::TearDown();
  }
};

TEST_F(DiscChoice, RosterIndexAndExpectedSerials) {
  const std::vector<fs::path> roster = {"/x/disc1.bin", "/y/disc2.bin"};
  // Only the stem counts: folder, extension and case all differ from the entry "/y/disc2.bin", yet
  // its zero-based index is returned. The files need not exist.
  EXPECT_EQ(roster_index_for_disc(roster, dir_ / "DISC2.CUE"), 1);
  EXPECT_EQ(roster_index_for_disc(roster, "disc3.cue"), -1);
  EXPECT_EQ(roster_index_for_disc(roster, ""), -1);

  EXPECT_EQ(expected_serial_for_disc("a/DISC1.cue", "ZKVQ-62719"), "ZKVQ-62719") << "no per-disc serials";
  // Once a per-disc map is present it replaces the game-wide serial altogether, so a disc missing
  // from it gets an empty serial rather than the fallback.
  frontend_set(&FrontendState::disc_serials, {{"DISC1", "ZKVQ-62719"}});
  EXPECT_EQ(expected_serial_for_disc("a/disc1.bin", "X"), "ZKVQ-62719");
  EXPECT_EQ(expected_serial_for_disc("a/bonus.bin", "X"), "") << "an unlisted disc expects no serial";
}

TEST_F(DiscChoice, NetplayExpectationsPerDisc) {
  QuorvalenV4::NetplayDiscExpect expect;
  expect.required_disc_fp = "game-wide";
  expect.required_tracks = 2;
  frontend_set(&FrontendState::netplay_disc_expect, expect);
  EXPECT_EQ(netplay_expect_for_disc("a/disc1.cue").required_disc_fp, "game-wide") << "no per-disc map";
  // Unlike the serial map, this one overrides the fingerprint alone, and a disc it does not list
  // keeps the game-wide expectation.
  frontend_set(&FrontendState::disc_netplay_fps, {{"DISC1", "fp-of-disc-1"}});
  const QuorvalenV4::NetplayDiscExpect one = netplay_expect_for_disc("a/disc1.cue");
  EXPECT_EQ(one.required_disc_fp, "fp-of-disc-1") << "a lower-case stem finds its upper-case entry";
  EXPECT_EQ(one.required_tracks, 2) << "the rest is the game's";
  EXPECT_EQ(netplay_expect_for_disc("a/Disc2.bin").required_disc_fp, "game-wide") << "another stem";
}

TEST_F(DiscChoice, LaunchCheckMessages) {
  qvtest::write_file(dir_ / "other.iso", qvtest::iso_image("BOOT = cdrom:\\SLUS_999.99;1"));
  // 40000 bytes leave room for the descriptor in both sector layouts, so the warning comes from
  // the missing header and not from a short file.
  qvtest::write_file(dir_ / "noheader.bin", std::string(40000, '\0'));
  // A dump cut short: its volume descriptor spans 40 sectors, the file holds 24.
  std::string cut = qvtest::iso_image("BOOT = cdrom:\\ZKVQ_627.19;1");
  // The other images leave this size field at zero and draw no truncation warning. The serial in
  // this one is the expected one, so its length is the only thing to report.
  const size_t pvd = 16 * 2048;
  cut[pvd + 80] = 40;   // volume space size, little-endian half
  cut[pvd + 87] = 40;   // and big-endian half
  qvtest::write_file(dir_ / "cut.iso", cut);
  qvtest::write_file(dir_ / "broken.chd", std::string(4096, '\x5A'));  // there, but no CHD
  struct Case {
    fs::path disc;
    bool ok;
    const char *message;
  };
  // A disc that opens but looks wrong draws a warning and may still launch (ok is true). One that
  // cannot be opened or decoded stops the launch. The texts ending in "Selected path:" leave out
  // the path that follows, since the folder differs per run.
  const Case kCases[] = {
      {dir_ / "missing.bin", false,
       "Disc Image Not Found: Could not open the disc image or its CUE-referenced BIN file.\n\nSelected path:\n"},
      {dir_ / "other.iso", true,
       "Disc Image Warning: The disc header is readable, but it does not contain the expected game ID ZKVQ-62719 "
       "in the early disc metadata.\n\nThis may be the wrong game or a corrupt image."},
      {dir_ / "noheader.bin", true,
       "Disc Image Warning: No ISO9660 CD001 header was found at the standard PS1 disc locations."},
      {dir_ / "cut.iso", true,
       "Disc Image Warning: The disc image ends early: it holds 24 of the 40 sectors its file system spans, so it "
       "is probably truncated.\n\nThis may be the wrong game or a corrupt image."},
      {dir_ / "broken.chd", false,
       "Disc Image Unreadable: Could not open or decode the CHD disc image.\n\nSelected path:\n"},
  };
  for (const auto &c : kCases) {
    testing::internal::CaptureStderr();
    // The expected serial goes in as lower case, while the warning shows it in upper case.
    EXPECT_EQ(validate_disc_for_launch(c.disc, "zkvq-62719"), c.ok) << c.disc;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message));
  }
}

TEST_F(DiscChoice, RuntimeChoiceOrder) {
  qvtest::write_file(dir_ / "good.iso", qvtest::iso_image("BOOT = cdrom:\\ZKVQ_627.19;1"));
  // Makes the relative "good.iso" below resolve. It goes out of scope before TearDown removes the
  // folder, so the process is not left in a deleted one.
  qvtest::ScopedCwd cwd(dir_);
  testing::internal::CaptureStderr();
  // --disc naming a missing file ends the choice, whatever else is configured.
  EXPECT_TRUE(resolve_disc_for_runtime(dir_ / "good.iso", (dir_ / "gone.bin").c_str(), "ZKVQ-62719", nullptr).empty());
  // Ends this capture before the next one starts, since gtest allows one stderr capture at a time.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("Disc Image Not Found"));
  // A relative configured path is found where it points.
  EXPECT_EQ(resolve_disc_for_runtime("good.iso", nullptr, "ZKVQ-62719", nullptr), dir_ / "good.iso");
  // Nothing usable: the picker, which a headless run refuses.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_disc_for_runtime("", nullptr, "", nullptr).empty());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Supply it on the command line:  --disc <path>"));
}

TEST_F(DiscChoice, LauncherVerifyRecord) {
  qvtest::write_file(dir_ / "other.iso", qvtest::iso_image("BOOT = cdrom:\\SLUS_999.99;1"));
  qvtest::write_file(dir_ / "good.iso", qvtest::iso_image("BOOT = cdrom:\\ZKVQ_627.19;1"));
  VelderLauncherCDiscVerify rec;
  // 0 means there was nothing to check or nowhere to write. Any other call returns 1, even for an
  // unreadable disc, and the verdict is in status.
  EXPECT_EQ(ae_disc_verify("", &rec), 0);
  EXPECT_EQ(ae_disc_verify("x", nullptr), 0);
  frontend_set(&FrontendState::lnch_expected_serial, "ZKVQ-62719");
  frontend_set(&FrontendState::session_disc_fp, "stale");
  // Fills the record with junk so that the zero and empty fields expected below must have been
  // written by the call.
  std::memset(&rec, 0x55, sizeof rec);
  ASSERT_EQ(ae_disc_verify((dir_ / "other.iso").c_str(), &rec), 1);
  EXPECT_STREQ(rec.serial, "SLUS-99999");
  EXPECT_STREQ(rec.region, "NTSC-U");
  EXPECT_EQ(rec.serial_ok, 1);
  // The serial differs from the expected one. That shows in status, while serial_ok stays 1.
  EXPECT_EQ(rec.status, 3);
  EXPECT_EQ(rec.netplay_match, 1) << "netplay is not available";
  EXPECT_EQ(rec.track_count, 0);
  EXPECT_STREQ(rec.fingerprint, "");
  // The check clears a fingerprint left from an earlier disc even when netplay is off.
  EXPECT_EQ(g_frontend.session_disc_fp, "");
  // The region row is the disc's own: a serial of no known region leaves it
  // empty, and the game's own disc is verified all the same.
  ASSERT_EQ(ae_disc_verify((dir_ / "good.iso").c_str(), &rec), 1);
  EXPECT_EQ(rec.status, 1);
  EXPECT_STREQ(rec.serial, "ZKVQ-62719");
  EXPECT_STREQ(rec.region, "");
  // A well-formed serial that is neither the expected one nor of a known region: the region stays
  // empty as for good.iso, but the status is 3.
  qvtest::write_file(dir_ / "stranger.iso", qvtest::iso_image("BOOT = cdrom:\\QQQQ_111.11;1"));
  ASSERT_EQ(ae_disc_verify((dir_ / "stranger.iso").c_str(), &rec), 1);
  EXPECT_STREQ(rec.region, "");
  EXPECT_EQ(rec.status, 3);
  // No game.toml: nothing to confirm the disc against; a readable disc is
  // verified whether its serial names a region or not.
  frontend_set(&FrontendState::lnch_expected_serial, "");
  ASSERT_EQ(ae_disc_verify((dir_ / "good.iso").c_str(), &rec), 1);
  EXPECT_STREQ(rec.region, "");
  EXPECT_EQ(rec.status, 1);
  ASSERT_EQ(ae_disc_verify((dir_ / "other.iso").c_str(), &rec), 1);
  EXPECT_STREQ(rec.region, "NTSC-U");
  EXPECT_EQ(rec.status, 1) << "a serial of a known region";
  frontend_set(&FrontendState::lnch_expected_serial, "ZKVQ-62719");
  // An unreadable disc shows the expected serial.
  ASSERT_EQ(ae_disc_verify((dir_ / "gone.iso").c_str(), &rec), 1);
  EXPECT_STREQ(rec.serial, "ZKVQ-62719");
  EXPECT_EQ(rec.status, 3);
  EXPECT_EQ(g_lobby_disc_fp_calls, 0) << "without netplay the lobby is not told";

  // With netplay the disc's fingerprint goes to the record, the session and
  // the lobby, at every check.
  frontend_set(&FrontendState::lnch_netplay_available, true);
  ASSERT_EQ(ae_disc_verify((dir_ / "good.iso").c_str(), &rec), 1);
  EXPECT_EQ(std::strlen(rec.fingerprint), 64u);
  EXPECT_EQ(g_frontend.session_disc_fp, rec.fingerprint);
  EXPECT_EQ(g_lobby_disc_fp, rec.fingerprint);
  // Copied because the next check overwrites the record.
  const std::string good_fp = rec.fingerprint;
  // Same serial as good.iso but 64 sectors instead of 24, so only the lead-out can tell the two
  // tables of contents apart.
  qvtest::write_file(dir_ / "longer.iso", qvtest::iso_image("BOOT = cdrom:\\ZKVQ_627.19;1", 64));
  ASSERT_EQ(ae_disc_verify((dir_ / "longer.iso").c_str(), &rec), 1);
  EXPECT_EQ(g_lobby_disc_fp, rec.fingerprint);
  EXPECT_NE(g_lobby_disc_fp, good_fp) << "another table of contents, another fingerprint";
  EXPECT_EQ(g_lobby_disc_fp_calls, 2);
  frontend_set(&FrontendState::lnch_netplay_available, false);
}

// The declared CRC-32 of a CHD: verified only when it was computed and
// matches; a CHD whose last hunk does not decode has no CRC, and is a
// warning. (The disc is long enough for that hunk to lie past the sectors
// the serial scan reads.)
TEST_F(DiscChoice, LauncherVerifyRecordChecksTheDeclaredCrc) {
  constexpr uint32_t kSectors = 8200;
  const std::string iso = qvtest::iso_image("BOOT = cdrom:\\SLUS_999.99;1", kSectors);
  std::vector<disc_test::ChdTrack> tracks(1);
  tracks[0].type = "MODE2_RAW";
  disc_test::Bytes raw;
  // The same sectors go into the CHD and into raw, so the CRC below covers the decoded 2352-byte
  // sectors and not the compressed file.
  for (uint32_t lba = 0; lba < kSectors; ++lba) {
    tracks[0].sectors.push_back(disc_test::mode2_form1_sector(lba, reinterpret_cast<const uint8_t *>(&iso[lba * 2048])));
    raw.insert(raw.end(), tracks[0].sectors.back().begin(), tracks[0].sectors.back().end());
  }
  const uint32_t crc = static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), raw.data(), static_cast<uInt>(raw.size())));
  disc_test::ChdWriteOptions options;
  options.codec = "cdzl";
  std::vector<uint64_t> hunks;
  // The writer fills this vector with the file offset of each hunk, so it must outlive the
  // write_test_chd call.
  options.hunk_offsets = &hunks;
  const disc_test::Bytes chd = disc_test::write_test_chd(tracks, options);
  disc_test::write_file(dir_ / "good.chd", chd);
  disc_test::Bytes damaged = chd;
  // Flips a byte inside the last compressed hunk. Working on a copy keeps good.chd intact for the
  // first two cases.
  damaged[hunks.back() + 40] ^= 0xFF;
  disc_test::write_file(dir_ / "damaged.chd", damaged);
  // With no expected serial the CRC alone decides the status. Otherwise SLUS-99999 could fail the
  // disc first.
  frontend_set(&FrontendState::lnch_expected_serial, "");
  struct Case {
    const char *what;
    const char *disc;
    uint32_t declared;
    int status;
  };
  // Flipping the lowest bit always gives a different CRC. The damaged disc is paired with the CRC
  // of the intact data, so its status 2 shows that a CRC that cannot be computed counts as
  // unconfirmed.
  const Case kCases[] = {
      {"the declared CRC matches", "good.chd", crc, 1},
      {"another CRC", "good.chd", crc ^ 1, 2},
      {"no CRC could be computed", "damaged.chd", crc, 2},
  };
  for (const Case &c : kCases) {
    frontend_set(&FrontendState::lnch_expected_crc, c.declared);
    frontend_set(&FrontendState::lnch_has_crc, true);
    VelderLauncherCDiscVerify rec;
    ASSERT_EQ(ae_disc_verify((dir_ / c.disc).c_str(), &rec), 1) << c.what;
    // Holds for the damaged disc too, because the serial is found in early sectors that still
    // decode.
    EXPECT_STREQ(rec.region, "NTSC-U") << c.what;
    EXPECT_EQ(rec.status, c.status) << c.what;
  }
  frontend_set(&FrontendState::lnch_has_crc, false);
}

}  // namespace
