/*
 * Drives the iso_* disc functions over a raw image of 20 sectors, with a scriptable mod runtime
 * plugged in as a table of hooks. Tests set fields of the global g_mods, which the hooks consult
 * at call time, so the disc can change its appearance while the handle stays open. A read may be
 * served by a hook or by the image and is then open to patching; the tests fix who answers for
 * which sector. SetUp resets the global and installs the hooks before it opens the handle, so each
 * test starts from the defaults.
 */
#include "disc/iso_interface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "diag/telemetry/host_span_ring.h"
#include "disc/cd_sector.h"
#include "disc/iso_reader.h"
#include "tests/disc/disc_fixture.h"

using disc_test::Bytes;
using disc_test::TempDir;

namespace {

// A stand-in mod runtime: an extent of `extent_sectors` appended at
// `extent_at`, a patch that stamps the LBA into the first user byte, and
// optional audio tracks.
struct FakeMods {
  // The extent covers extent_at up to, but not including, extent_at + extent_sectors. A count of 0
  // means there is no extent, whatever extent_at says.
  uint32_t extent_at = 0, extent_sectors = 0;
  bool patch = false;
  int audio_tracks = 0;        // 0 none, else 1 + tracks
  uint32_t audio_leadout = 0;  // cdda_track_start(0)
  int patches_applied = 0;
  bool slow = false;  // every hook takes 200 us, long enough to be a span
};
FakeMods g_mods;

// The two hooks that read sectors call this before they decide whether to serve the sector, so
// reads they decline are slowed as well.
void take_time() {
  if (g_mods.slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// These lambdas capture nothing, which lets them convert to plain function pointers; all their
// state therefore has to live in g_mods.
const IsoModDiscHooks kFakeHooks = {
    [] { return g_mods.extent_at; },
    [](uint32_t n) { return g_mods.extent_sectors ? std::max(n, g_mods.extent_at + g_mods.extent_sectors) : n; },
    [](uint32_t lba, int raw, uint8_t *buf, int length) {
      take_time();
      // Returning 0 declines the sector and leaves it to the disc image.
      if (!g_mods.extent_sectors || lba < g_mods.extent_at || lba >= g_mods.extent_at + g_mods.extent_sectors) return 0;
      if (length < (raw ? 2352 : 2048)) return 0;
      std::memset(buf, 0xA5, raw ? 2352 : 2048);
      return 1;
    },
    [](uint32_t lba, int raw, uint8_t *buf, int) {
      if (!g_mods.patch) return;
      // In a raw Mode 2 sector the user data follows 12 sync, 4 header and 8 subheader bytes,
      // hence offset 24.
      buf[raw ? 24 : 0] = uint8_t(lba);
      ++g_mods.patches_applied;
    },
    [] { return g_mods.audio_tracks; },
    [](int track) { return track == 0 ? g_mods.audio_leadout : track >= 2 ? 1000u + 100u * uint32_t(track) : 0u; },
    [](uint32_t lba, uint8_t *buf, int, int *source) {
      take_time();
      // The result has three meanings: 0 from LBA 5000 on means no sector, 2 for 2000 to 4999
      // names a disc LBA through source and leaves the buffer alone, and 1 below 2000 means the
      // buffer has been filled.
      if (lba >= 5000) return 0;
      if (lba >= 2000) {
        *source = int(lba - 2000);  // served from the disc image
        return 2;
      }
      std::memset(buf, 0x5A, 2352);
      return 1;
    },
};

class IsoInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    g_mods = FakeMods{};
    iso_set_mod_disc_hooks(&kFakeHooks);
    for (uint32_t i = 0; i < 20; ++i) {
      // The user data depends on the sector number, so a read from the wrong LBA shows up as a
      // mismatch.
      const Bytes s = disc_test::mode2_form1_sector(i, disc_test::user_pattern(i).data());
      image_.insert(image_.end(), s.begin(), s.end());
    }
    disc_test::write_file(dir_ / "disc.bin", image_);
    handle_ = iso_open((dir_ / "disc.bin").string().c_str());
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    iso_close(handle_);
    iso_set_mod_disc_hooks(nullptr);
  }
  TempDir dir_;
  // Keeps the bytes of the file in memory, as the reference for raw and CD audio reads: sector n
  // starts at n * 2352.
  Bytes image_;
  void *handle_ = nullptr;
};

// The hooks are installed but have nothing to offer, so every answer must equal that of a separate
// ISOReader on the same file.
TEST_F(IsoInterface, WithoutModsTheReaderAnswers) {
  PS1::ISOReader r;
  ASSERT_TRUE(r.Open((dir_ / "disc.bin").string()));
  EXPECT_EQ(iso_track_count(handle_), r.TrackCount());
  EXPECT_EQ(iso_sector_count(handle_), r.GetSectorCount());
  EXPECT_EQ(iso_cdda_track_count(handle_), 1);
  EXPECT_EQ(iso_cdda_sector_count(handle_), 20u);
  uint8_t buf[2352], want[2352];
  for (uint32_t lba : {0u, 7u, 19u}) {
    ASSERT_EQ(iso_read_sector(handle_, lba, buf, 2048), 1);
    ASSERT_TRUE(r.ReadSector(lba, want));
    EXPECT_EQ(0, std::memcmp(buf, want, 2048));
    ASSERT_EQ(iso_read_raw_sector(handle_, lba, buf, 2352), 1);
    EXPECT_EQ(0, std::memcmp(buf, &image_[lba * 2352], 2352));
    ASSERT_EQ(iso_read_cdda_sector(handle_, lba, buf, 2352), 1);
    EXPECT_EQ(0, std::memcmp(buf, &image_[lba * 2352], 2352));
  }
  // LBA 20 is the first one past the 20 sectors of the image.
  EXPECT_EQ(iso_read_sector(handle_, 20, buf, 2048), 0);
  iso_set_mod_disc_hooks(nullptr);
  ASSERT_EQ(iso_read_sector(handle_, 3, buf, 2048), 1) << "no mod runtime at all answers the same";
}

TEST_F(IsoInterface, ShortBuffersAndNullHandles) {
  uint8_t buf[2352];
  std::memset(buf, 0xEE, sizeof buf);
  // 7 is neither 0 nor 1, so any write to the flag would be noticed.
  int valid = 7;
  struct Case {
    const char *what;
    int result;
  };
  // The calls run while the table is being built, so the untouched-buffer check after the loop
  // covers all of them at once.
  const Case kCases[] = {
      {"user data into 2047 bytes", iso_read_sector(handle_, 0, buf, 2047)},
      {"raw into 2351 bytes", iso_read_raw_sector(handle_, 0, buf, 2351)},
      {"CD audio into 2351 bytes", iso_read_cdda_sector(handle_, 0, buf, 2351)},
      {"Q into 11 bytes", iso_read_subq(handle_, 0, buf, 11, &valid)},
      {"null buffer", iso_read_sector(handle_, 0, nullptr, 2048)},
      {"null handle", iso_read_sector(nullptr, 0, buf, 2048)},
      {"null valid", iso_read_subq(handle_, 0, buf, 12, nullptr)},
  };
  for (const auto &c : kCases) EXPECT_EQ(c.result, 0) << c.what;
  EXPECT_TRUE(std::all_of(buf, buf + sizeof buf, [](uint8_t b) { return b == 0xEE; })) << "buffer untouched";
  EXPECT_EQ(valid, 7);
  // Without a disc the track counts still answer 1, while sector counts and positions answer 0.
  EXPECT_EQ(iso_track_count(nullptr), 1);
  EXPECT_EQ(iso_sector_count(nullptr), 0u);
  EXPECT_EQ(iso_track_start_lba(nullptr, 1), 0u);
  EXPECT_EQ(iso_track_pregap_lba(nullptr, 1), 0u);
  EXPECT_EQ(iso_track_is_audio(nullptr, 1), 0);
  EXPECT_EQ(iso_cdda_track_count(nullptr), 1);
  EXPECT_EQ(iso_cdda_track_is_audio(nullptr, 1), 0);
  EXPECT_EQ(iso_cdda_sector_count(nullptr), 0u);
  iso_close(nullptr);
  EXPECT_EQ(iso_open((dir_ / "none.bin").string().c_str()), nullptr);
  EXPECT_EQ(iso_open(nullptr), nullptr);
}

TEST_F(IsoInterface, AppendedExtentIsOneMoreDataTrack) {
  // The extent begins right behind the image's last sector, 19, so the disc grows from 20 to 30
  // sectors and the extent becomes track 2.
  g_mods.extent_at = 20;
  g_mods.extent_sectors = 10;
  EXPECT_EQ(iso_track_count(handle_), 2);
  EXPECT_EQ(iso_sector_count(handle_), 30u);
  EXPECT_EQ(iso_track_start_lba(handle_, 2), 20u);
  EXPECT_EQ(iso_track_pregap_lba(handle_, 2), 20u);
  EXPECT_EQ(iso_track_is_audio(handle_, 2), 0);
  uint8_t buf[2352];
  ASSERT_EQ(iso_read_sector(handle_, 25, buf, 2048), 1);
  EXPECT_EQ(buf[0], 0xA5);
  ASSERT_EQ(iso_read_raw_sector(handle_, 25, buf, 2352), 1);
  EXPECT_EQ(buf[2351], 0xA5);
  int valid = 0;
  ASSERT_EQ(iso_read_subq(handle_, 20, buf, 12, &valid), 1);
  EXPECT_EQ(valid, 1);
  // Control and address 0x41 mark a data track, then come track 2, index 1, the time within the
  // track (zero at its first sector), a zero byte and the disc time in BCD.
  const uint8_t kQ[10] = {0x41, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x20, 0x00};  // 20 + 150 = 00:02:20
  EXPECT_EQ(0, std::memcmp(buf, kQ, 10));
  // The last two bytes hold the checksum with the low byte first, so it is recomputed here instead
  // of being listed in kQ.
  EXPECT_EQ(PS1::cd_subq_crc(buf), uint16_t(buf[10] | buf[11] << 8));
  ASSERT_EQ(iso_read_subq(handle_, 5, buf, 12, &valid), 1);
  EXPECT_EQ(buf[1], 0x01) << "the disc's own LBAs report its own track";
  ASSERT_EQ(iso_read_subq(handle_, 30, buf, 12, &valid), 1);
  EXPECT_EQ(buf[1], 0x01) << "past the extent the reader answers again";
}

TEST_F(IsoInterface, PatchesApplyToEverySuccessfulRead) {
  g_mods.patch = true;
  uint8_t buf[2352];
  ASSERT_EQ(iso_read_sector(handle_, 7, buf, 2048), 1);
  EXPECT_EQ(buf[0], 7);
  // The patch changes one byte, so the next one must still be the disc's own.
  EXPECT_EQ(buf[1], disc_test::user_pattern(7)[1]);
  ASSERT_EQ(iso_read_raw_sector(handle_, 9, buf, 2352), 1);
  EXPECT_EQ(buf[24], 9);
  EXPECT_EQ(iso_read_sector(handle_, 99, buf, 2048), 0);
  EXPECT_EQ(g_mods.patches_applied, 2) << "a failed read is not patched";
}

TEST_F(IsoInterface, ModAudioTracksReplaceTheCdAudioView) {
  // The count includes data track 1, so 3 means that audio tracks 2 and 3 exist and 4 does not.
  g_mods.audio_tracks = 3;
  g_mods.audio_leadout = 6000;
  EXPECT_EQ(iso_cdda_track_count(handle_), 3);
  EXPECT_EQ(iso_cdda_track_is_audio(handle_, 1), 0);
  EXPECT_EQ(iso_cdda_track_is_audio(handle_, 2), 1);
  EXPECT_EQ(iso_cdda_track_is_audio(handle_, 3), 1);
  EXPECT_EQ(iso_cdda_track_is_audio(handle_, 4), 0);
  // The fake starts track n at 1000 + 100 * n. The hooks have no separate pregap position, so the
  // pregap query returns the start too.
  EXPECT_EQ(iso_cdda_track_start_lba(handle_, 2), 1200u);
  EXPECT_EQ(iso_cdda_track_pregap_lba(handle_, 3), 1300u);
  EXPECT_EQ(iso_cdda_sector_count(handle_), 6000u);
  EXPECT_EQ(iso_track_count(handle_), 1) << "the data view keeps the disc's tracks";
  uint8_t buf[2352];
  ASSERT_EQ(iso_read_cdda_sector(handle_, 1500, buf, 2352), 1);
  EXPECT_EQ(buf[100], 0x5A);
  ASSERT_EQ(iso_read_cdda_sector(handle_, 2003, buf, 2352), 1);
  EXPECT_EQ(0, std::memcmp(buf, &image_[3 * 2352], 2352)) << "source LBA 3 read from the image";
  // LBA 2050 maps to source 50, beyond the image's 20 sectors, so the read fails although the hook
  // accepted it.
  EXPECT_EQ(iso_read_cdda_sector(handle_, 2050, buf, 2352), 0) << "source LBA past the image";
  // The lead-out is at 6000, but the hook declines from 5000 on, and the image does not step in.
  EXPECT_EQ(iso_read_cdda_sector(handle_, 5000, buf, 2352), 0);
}

// Every sector read, the mods' CD audio too, is a "disc_read" span carrying
// its sector, so a slow read shows in the host profile whoever serves it.
TEST_F(IsoInterface, EverySectorReadIsADiscSpanWithItsSector) {
  g_mods.slow = true;
  struct Case {
    const char *what;
    int audio_tracks;
    // The three read functions share this signature, which lets one table drive them all.
    int (*read)(void *, uint32_t, uint8_t *, int);
    uint32_t lba;
  };
  const Case kCases[] = {
      {"a 2048-byte sector", 0, iso_read_sector, 5},
      {"a raw sector", 0, iso_read_raw_sector, 6},
      {"a CD audio sector of the disc", 0, iso_read_cdda_sector, 7},
      {"a mod's CD audio sector", 3, iso_read_cdda_sector, 1500},
      {"a mod's CD audio sector served from the image", 3, iso_read_cdda_sector, 2004},
  };
  uint8_t buf[2352];
  for (const Case &c : kCases) {
    g_mods.audio_tracks = c.audio_tracks;
    g_mods.audio_leadout = c.audio_tracks ? 6000 : 0;
    // The total before the read doubles as the index of the span the read will add.
    const uint64_t before = host_span_total();
    ASSERT_EQ(c.read(handle_, c.lba, buf, int(sizeof buf)), 1) << c.what;
    // Exactly one span is expected, also for LBA 2004, where the hook's answer leads to a second
    // read from the image.
    ASSERT_EQ(host_span_total(), before + 1) << c.what;
    HostSpan span{};
    ASSERT_EQ(host_span_get(before, &span), 1) << c.what;
    EXPECT_EQ(span.kind, HOST_SPAN_DISC_READ) << c.what;
    // The span carries the LBA the caller asked for: 2004, not the source sector 4 behind it.
    EXPECT_EQ(span.aux, c.lba) << c.what;
  }
}

}  // namespace
