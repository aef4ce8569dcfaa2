// Appended disc content as the disc reader sees it: extents after the
// disc's last sector (their LBAs, header times and limits) and the CD-audio
// view of appended tracks, from a resource or from the disc's own audio.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "disc/iso_interface.h"
#include "mods/mod_disc_content.h"
#include "mods/runtime/activation.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_events.h"
#include "tests/disc/disc_fixture.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace disc_extents_test {

using namespace QuorvalenV4;
using disc_test::Bytes;

namespace {

// count 2,336-byte sectors, each subheader written twice, each sector
// filled with its own byte.
Bytes extent_sectors(uint32_t count, uint8_t seed) {
  Bytes b(size_t(count) * 2336);
  for (uint32_t n = 0; n < count; ++n) {
    uint8_t *s = b.data() + size_t(n) * 2336;
    // The fill byte wraps after 256 sectors; neighbouring sectors still differ, so reading the
    // wrong one is noticed.
    std::memset(s, uint8_t(seed + n), 2336);
    const uint8_t sub[4] = {1, 0, 0x08, 0};
    std::memcpy(s, sub, 4);
    // The two copies must agree, because an extent whose subheader copies differ is refused.
    std::memcpy(s + 4, sub, 4);
  }
  return b;
}

class DiscExtents : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    commit({mod_test::plan_plugin("ext")});
    RuntimeMods &s = runtime_state();
    // Together with activation_open this imitates a running activation callback, so the tests can
    // call the append functions directly. The pointer leads into the committed plan and holds only
    // while that plan's plugin list is left alone.
    s.current_plugin = &s.committed_plan.plugins[0];
    s.activation_open = 1;
    mod_runtime_install_disc_hooks();
  }
  void TearDown() override {
    // Not every test opens a disc, hence the null check. The file is still there at this point,
    // since dir is destroyed with the fixture after TearDown.
    if (handle) iso_close(handle);
    iso_set_mod_disc_hooks(nullptr);
    RuntimeTest::TearDown();
  }
  // Package and feature match the ones plan_plugin gives the current plugin, and the bytes are
  // moved into shared, constant storage.
  void add_resource(const std::string &id, Bytes bytes) {
    ModResolution::Resource r;
    r.package = "pkg";
    r.feature = "main";
    r.id = id;
    r.media = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    runtime_state().committed_plan.resources.push_back(std::move(r));
  }
  // A 2,048-byte image of that many sectors that takes no room on disk.
  void sparse_disc(uint32_t sectors) {
    const auto path = dir / "big.iso";
    disc_test::write_file(path, {});
    std::filesystem::resize_file(path, uint64_t(sectors) * 2048);
    // The path is needed besides the handle: appends take the disc from the runtime state, while
    // reads go through the handle.
    runtime_state().digest_disc_path = path;
    handle = iso_open(path.string().c_str());
    ASSERT_NE(handle, nullptr);
  }
  // A data track of 20 sectors, then audio with a pregap from 20 and index
  // 01 at 22, to sector 50.
  void disc_with_audio() {
    Bytes image;
    for (uint32_t lba = 0; lba < 50; ++lba) {
      const Bytes s = lba < 20 ? disc_test::mode2_form1_sector(lba, disc_test::user_pattern(lba).data())
                               : disc_test::audio_sector(lba);
      image.insert(image.end(), s.begin(), s.end());
    }
    disc_test::write_file(dir / "disc.bin", image);
    disc_test::write_text(dir / "disc.cue",
                          "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 00 00:00:20\n    INDEX 01 00:00:22\n");
    runtime_state().digest_disc_path = dir / "disc.cue";
    handle = iso_open((dir / "disc.cue").string().c_str());
    ASSERT_NE(handle, nullptr);
  }
  disc_test::TempDir dir;
  void *handle = nullptr;
};

TEST_F(DiscExtents, ExtentsFollowTheDiscAndCarryTheirTime) {
  sparse_disc(200000);
  const Bytes first = extent_sectors(5, 0x10), second = extent_sectors(10, 0x40);
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  add_resource("data", both);
  uint32_t lba = 0;
  ASSERT_EQ(psx_mod_append_disc_extent("data", 0, 5, &lba), 1);
  EXPECT_EQ(lba, 200000u);
  // The offset counts bytes in the resource, here 5 * 2336 = 11680, and not sectors.
  ASSERT_EQ(psx_mod_append_disc_extent("data", first.size(), 10, &lba), 1);
  EXPECT_EQ(lba, 200005u);
  runtime_state().activation_open = 0;

  const int disc_tracks = iso_track_count(handle);
  EXPECT_EQ(iso_sector_count(handle), 200000u) << "nothing shows before disc patches are enabled";
  mod_runtime_enable_disc_patches();
  // The disc's 200000 sectors plus 5 and 10 appended ones.
  EXPECT_EQ(iso_sector_count(handle), 200015u);
  EXPECT_EQ(iso_track_count(handle), disc_tracks + 1);

  uint8_t raw[2352];
  ASSERT_EQ(iso_read_raw_sector(handle, 200000, raw, 2352), 1);
  EXPECT_EQ(0, std::memcmp(raw, "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12));
  // The header time is BCD and includes the 150-frame lead-in: 200000 + 150 = 200150 frames, at 75
  // a second, is 2668 seconds and 50 frames, or 44:28:50.
  EXPECT_EQ(raw[12], 0x44);
  EXPECT_EQ(raw[13], 0x28);
  EXPECT_EQ(raw[14], 0x50);
  EXPECT_EQ(raw[15], 2);
  // After the 12 sync bytes and 4 header bytes come the stored 2336, which fill the 2352 exactly.
  EXPECT_EQ(0, std::memcmp(raw + 16, first.data(), 2336));
  uint8_t user[2048];
  ASSERT_EQ(iso_read_sector(handle, 200007, user, 2048), 1);
  // LBA 200007 is the third sector of the extent starting at 200005; the 8 skipped bytes are its
  // two subheader copies.
  EXPECT_EQ(0, std::memcmp(user, second.data() + 2 * 2336 + 8, 2048)) << "cooked: the Form 1 data after the subheader";
  EXPECT_EQ(iso_read_sector(handle, 200015, user, 2048), 0);
}

TEST_F(DiscExtents, AppendsAreRefusedOutsideTheirBounds) {
  sparse_disc(449000);
  add_resource("data", extent_sectors(851, 0));
  Bytes torn = extent_sectors(3, 0);
  // Byte 5 of the sector lies in the second copy, in bytes 4 to 7, and its partner is byte 1.
  torn[2 * 2336 + 5] ^= 1;  // the third sector's subheader copies differ
  add_resource("torn", torn);
  struct Case {
    const char *what;
    const char *resource;
    uint64_t offset;
    uint32_t count;
    bool open;
    uint32_t want;  // 0: refused
  };
  // With the 150-frame lead-in the first appended sector is at absolute frame 449150. Then 850
  // sectors end at 449999, which is accepted, and 851 end at 450000, which is not. The offset past
  // the resource is one byte beyond its end, where an unsigned size minus offset would wrap to a
  // huge number.
  const Case kCases[] = {
      {"last sector at absolute frame 450,000", "data", 0, 851, true, 0},
      {"last sector at absolute frame 449,999", "data", 0, 850, true, 449000},
      {"subheader copies differ", "torn", 0, 3, true, 0},
      {"not enough bytes after the offset", "data", 2336, 851, true, 0},
      {"offset past the resource", "data", 851ull * 2336 + 1, 1, true, 0},
      {"unknown resource", "none", 0, 1, true, 0},
      {"no sectors", "data", 0, 0, true, 0},
      {"outside activation", "data", 0, 1, false, 0},
  };
  for (const Case &c : kCases) {
    RuntimeMods &s = runtime_state();
    // Both are reset so that the 850 sectors of the accepted row do not push later rows further
    // along the disc.
    s.disc_extents.clear();
    s.extent_start = 0;
    s.activation_open = c.open ? 1 : 0;
    // Starts at a value no row expects, so a refusal is seen to write 0.
    uint32_t lba = 7;
    EXPECT_EQ(psx_mod_append_disc_extent(c.resource, c.offset, c.count, &lba), c.want ? 1 : 0) << c.what;
    EXPECT_EQ(lba, c.want) << c.what;
    EXPECT_EQ(s.disc_extents.size(), c.want ? 1u : 0u) << c.what;
  }
}

TEST_F(DiscExtents, AudioTracksFromAResourceFormTheirOwnView) {
  sparse_disc(100);
  Bytes audio;
  for (uint32_t n = 0; n < 12; ++n) {
    const Bytes s = disc_test::audio_sector(n);
    audio.insert(audio.end(), s.begin(), s.end());
  }
  add_resource("music", audio);
  // The tracks take 2, 3 and 4 sectors one after another from the resource, so they begin at its
  // sectors 0, 2 and 5.
  const PSXModCddaTrack kTracks[] = {
      {"music", 0, 2, 0}, {"music", 2 * 2352, 3, 0}, {"music", 5 * 2352, 4, 0}};
  uint32_t starts[3], lengths[3];
  ASSERT_EQ(psx_mod_append_cdda_tracks(kTracks, 3, starts, lengths), 1);
  // Audio starts at 150 whatever the disc's size, here 100 sectors and 50 in a later test. Each
  // track follows the last: 150 + 2 = 152, then 152 + 3 = 155.
  EXPECT_EQ(starts[0], 150u);
  EXPECT_EQ(starts[1], 152u);
  EXPECT_EQ(starts[2], 155u);
  EXPECT_EQ(lengths[2], 4u);

  // A bad third description leaves the list as it was and zeroes both arrays.
  const PSXModCddaTrack kBad[] = {{"music", 0, 1, 0}, {nullptr, 0, 0, 0}, {"music", 0, 1, 2}};
  // The first description is valid by itself, so the count staying at 3 shows that a call adds
  // either its whole list or nothing.
  ASSERT_EQ(psx_mod_append_cdda_tracks(kBad, 3, starts, lengths), 0);
  EXPECT_EQ(runtime_state().cdda_tracks.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(starts[i] | lengths[i], 0u) << i;
  runtime_state().activation_open = 0;
  mod_runtime_enable_disc_patches();

  // The disc's data track comes first and the three appended tracks are numbered 2 to 4.
  EXPECT_EQ(iso_cdda_track_count(handle), 4);
  EXPECT_EQ(iso_cdda_track_start_lba(handle, 1), 0u);
  EXPECT_EQ(iso_cdda_track_start_lba(handle, 2), 150u);
  EXPECT_EQ(iso_cdda_track_start_lba(handle, 4), 155u);
  EXPECT_EQ(iso_cdda_sector_count(handle), 159u) << "the lead-out";
  EXPECT_EQ(iso_cdda_track_is_audio(handle, 1), 0);
  EXPECT_EQ(iso_cdda_track_is_audio(handle, 4), 1);
  uint8_t buf[2352];
  EXPECT_EQ(iso_read_cdda_sector(handle, 100, buf, 2352), 0) << "the gap before 150 has no audio";
  ASSERT_EQ(iso_read_cdda_sector(handle, 156, buf, 2352), 1);
  // Sector 156 is the second of the track starting at 155, which is sector 5 + 1 = 6 of the
  // resource.
  EXPECT_EQ(0, std::memcmp(buf, audio.data() + 6 * 2352, 2352));
  EXPECT_EQ(iso_read_cdda_sector(handle, 159, buf, 2352), 0);
}

TEST_F(DiscExtents, DiscAudioTracksPlayTheDiscsOwnSectors) {
  disc_with_audio();
  struct Case {
    uint32_t track;
    uint32_t length;  // 0: refused
  };
  // Track 1 holds data, and the disc has no track 3 or 0. Track 2 counts from index 01, without
  // its two pregap sectors: 50 - 22 = 28.
  const Case kCases[] = {{1, 0}, {3, 0}, {0, 0}, {2, 28}};
  for (const Case &c : kCases) {
    // The sector count is left at 0 for a track of the disc; its length is worked out from the
    // disc and handed back.
    const PSXModCddaTrack t = {nullptr, 0, 0, c.track};
    uint32_t start = 9, length = 9;
    EXPECT_EQ(psx_mod_append_cdda_tracks(&t, 1, &start, &length), c.length ? 1 : 0) << c.track;
    EXPECT_EQ(length, c.length) << c.track;
  }
  // An offset has no place with a disc track, so even 1 is refused for the track that was just
  // accepted.
  const PSXModCddaTrack with_offset = {nullptr, 1, 0, 2};
  uint32_t start = 0, length = 0;
  EXPECT_EQ(psx_mod_append_cdda_tracks(&with_offset, 1, &start, &length), 0);
  runtime_state().activation_open = 0;
  mod_runtime_enable_disc_patches();

  uint8_t buf[2352];
  ASSERT_EQ(iso_read_cdda_sector(handle, 150 + 5, buf, 2352), 1);
  // Sector 155 is 5 into the appended track, whose first sector is disc sector 22, so disc sector
  // 27 is expected.
  EXPECT_EQ(0, std::memcmp(buf, disc_test::audio_sector(27).data(), 2352));
}

TEST_F(DiscExtents, AudioLeadOutStaysInsideTheDisc) {
  // Sparse images whose one audio track runs from LBA 1 to their end.
  struct Case {
    uint32_t sectors;
    int accepted;
  };
  // The track has sectors - 1 sectors and starts at 150, and absolute frames add another 150:
  // 449699 + 300 = 449999 passes, 449700 + 300 = 450000 does not.
  const Case kCases[] = {{449700, 1}, {449701, 0}};  // lead-out at absolute frame 449,999 and 450,000
  for (const Case &c : kCases) {
    const auto bin = dir / ("long" + std::to_string(c.sectors) + ".bin");
    disc_test::write_file(bin, {});
    std::filesystem::resize_file(bin, uint64_t(c.sectors) * 2352);
    const auto cue = dir / "long.cue";
    disc_test::write_text(cue, "FILE \"" + bin.filename().string() +
                                   "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    INDEX 01 00:00:01\n");
    runtime_state().digest_disc_path = cue;
    // Without this the second row's track would be placed after the first one and be refused for
    // that reason instead.
    runtime_state().cdda_tracks.clear();
    const PSXModCddaTrack t = {nullptr, 0, 0, 2};
    uint32_t start = 0, length = 0;
    EXPECT_EQ(psx_mod_append_cdda_tracks(&t, 1, &start, &length), c.accepted) << c.sectors;
    EXPECT_EQ(length, c.accepted ? c.sectors - 1 : 0u) << c.sectors;
  }
}

// Plugins append from their activation callbacks; each activation starts
// from an empty list.
TEST_F(DiscExtents, ActivationCallbacksAppend) {
  sparse_disc(300);
  add_resource("data", extent_sectors(4, 0));
  // Being static, it can be written by the callback without a capture.
  static uint32_t s_lba;
  ASSERT_TRUE(mod_register_activation_plugin("ext", [] { psx_mod_append_disc_extent("data", 0, 4, &s_lba); }));
  RuntimeMods &s = runtime_state();
  // Takes back the context that SetUp imitated, so the runtime itself has to open the window and
  // set the plugin.
  s.activation_open = 0;
  s.current_plugin = nullptr;
  for (int round = 0; round < 2; ++round) {
    s_lba = 0;
    mod_runtime_activate_plugins();
    // The second round gives 300 again and not 304, because the extent of the first round has been
    // dropped.
    EXPECT_EQ(s_lba, 300u) << round;
    ASSERT_EQ(s.disc_extents.size(), 1u) << round;
    EXPECT_EQ(s.activation_open, 0);
  }
  EXPECT_EQ(psx_mod_append_disc_extent("data", 0, 4, &s_lba), 0) << "the window is closed";
}

}  // namespace

}  // namespace disc_extents_test
