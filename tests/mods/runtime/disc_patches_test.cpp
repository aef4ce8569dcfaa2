// Committed disc patches on a Mode 2 Form 1 disc the test writes: where a
// user-stream write lands in raw and cooked reads, overlays clipped into
// every sector they cross, the guard latch, and the effective disc's file
// lookup and reads.
#include <gtest/gtest.h>

#include <cstring>

#include "disc/iso_interface.h"
#include "mods/mod_disc_content.h"
#include "mods/runtime/disc_files.h"
#include "mods/runtime/plan_commit.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_events.h"
#include "tests/disc/disc_fixture.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace disc_patches_test {

using namespace QuorvalenV4;
using disc_test::Bytes;

namespace {

// Both the volume and the image hold this many sectors. The tests index volume by LBA without a
// bounds check and go up to LBA 34, so the count must stay above that.
constexpr uint32_t kSectors = 40;

// A test builds a ModResolution, usually with user_write, hands it to install and compares what
// cooked and raw read through handle with the stock bytes kept in volume.
class DiscPatches : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The volume stays unmodified after this, so it serves both as the source of guards and as the
    // reference for unpatched reads.
    volume = disc_test::iso_volume(kSectors);
    Bytes image;
    for (uint32_t lba = 0; lba < kSectors; ++lba) {
      const Bytes s = disc_test::mode2_form1_sector(lba, volume[lba].data());
      image.insert(image.end(), s.begin(), s.end());
    }
    disc_test::write_file(dir / "disc.bin", image);
    RuntimeMods &s = runtime_state();
    s.initialized = 1;
    // With no derived disc set, mounted_disc_path falls back to this path, as the end of
    // MountedDiscFollowsTheTray shows.
    s.digest_disc_path = dir / "disc.bin";
    mod_runtime_install_disc_hooks();
    handle = iso_open((dir / "disc.bin").string().c_str());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use handle
    // without checking it.
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override {
    iso_close(handle);
    // The hooks are global to the disc reader, not tied to handle, so they are taken out here or
    // they would stay in place for the next test.
    iso_set_mod_disc_hooks(nullptr);
    RuntimeTest::TearDown();
  }
  // Installs the plan and lets its patches reach the CD-ROM.
  void install(ModResolution plan, bool enable = true) {
    plan.valid = true;
    // The fingerprint is a fixed run of 64 characters so that AFailedGuardLatchesEveryDiscPatchOff
    // can look for it word for word in the rejection message.
    plan.fingerprint = std::string(64, 'c');
    std::string error;
    // What the commit prints is captured and dropped. Standard error is left alone, so a test can
    // capture it around the read it cares about.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(install_plan(runtime_state(), std::move(plan), false, false, &error)) << error;
    testing::internal::GetCapturedStdout();
    // Passing false leaves the plan installed but not yet applied to CD-ROM reads, for tests that
    // look at the state in between.
    if (enable) mod_runtime_enable_disc_patches();
  }
  // The return code is checked here, and the buffer starts out zeroed, so a failed read reports
  // itself at the call instead of only as differing bytes.
  Bytes cooked(uint32_t lba) {
    Bytes b(2048);
    EXPECT_EQ(iso_read_sector(handle, lba, b.data(), 2048), 1);
    return b;
  }
  // A raw read returns the whole 2352-byte sector. In the fixture's Mode 2 Form 1 sectors the user
  // data begins at byte 24, after sync, header and subheader.
  Bytes raw(uint32_t lba) {
    Bytes b(2352);
    EXPECT_EQ(iso_read_raw_sector(handle, lba, b.data(), 2352), 1);
    return b;
  }
  // A guarded user-stream write of the given bytes over the stock ones.
  ModResolution::Write user_write(uint32_t lba, uint32_t at, Bytes replace, bool good_guard = true) {
    ModResolution::Write w;
    w.target = ModPatchTarget::disc_user;
    // The user stream counts 2048 bytes per sector with no gaps, so byte 100 of LBA 30 is offset
    // 30 * 2048 + 100 = 61540. The cast widens the product before the multiplication.
    w.offset = uint64_t(lba) * 2048 + at;
    // The guard takes as many stock bytes as the replacement has, so it must be filled before
    // replace is moved from below. The range at to at + size has to stay inside one sector.
    w.expected.assign(volume[lba].begin() + at, volume[lba].begin() + at + replace.size());
    // Inverting all bits of the first byte guarantees a mismatch whatever the stock byte is. It
    // needs a replacement of at least one byte.
    if (!good_guard) w.expected[0] ^= 0xFF;
    w.replace = std::move(replace);
    return w;
  }

  disc_test::TempDir dir;
  std::vector<Bytes> volume;
  void *handle = nullptr;
};

TEST_F(DiscPatches, UserWriteLandsAfterTheSubheaderOfARawRead) {
  ModResolution plan;
  plan.writes.push_back(user_write(30, 100, {0xDE, 0xAD, 0xBE}));
  install(std::move(plan), false);

  EXPECT_EQ(cooked(30), volume[30]) << "nothing reaches the CD-ROM before disc patches are enabled";
  // The handle was opened long before this call and is not reopened, so the reads below also show
  // that enabling takes effect on a disc already in use.
  mod_runtime_enable_disc_patches();

  Bytes want_user = volume[30];
  want_user[100] = 0xDE, want_user[101] = 0xAD, want_user[102] = 0xBE;
  EXPECT_EQ(cooked(30), want_user);
  const Bytes r = raw(30);
  EXPECT_EQ(0, std::memcmp(r.data() + 24, want_user.data(), 2048)) << "user byte n is raw byte 24 + n";
  // The neighbouring sector must stay stock, which would fail if the offset were split into sector
  // and byte wrongly.
  EXPECT_EQ(cooked(31), volume[31]);
}

TEST_F(DiscPatches, OverlayAcrossThreeSectorsIsClippedIntoEachAndWinsOverAWrite) {
  ModResolution plan;
  // A write in the middle sector, then an overlay from byte 2000 of sector
  // 32 to byte 99 of sector 34 that covers it.
  plan.writes.push_back(user_write(33, 500, {0x11, 0x22}));
  ModResolution::Overlay o;
  o.target = ModPatchTarget::disc_user;
  // The overlay starts at 32 * 2048 + 2000 = 67536 and is 48 + 2048 + 100 = 2196 bytes long: the
  // tail of sector 32, the whole of 33 and the head of 34.
  o.offset = 32ull * 2048 + 2000;
  // As 7 is odd, 256 neighbouring bytes of this pattern are all different, so a payload copied in
  // a few bytes off does not compare equal.
  for (uint32_t i = 0; i < 48 + 2048 + 100; ++i) o.payload.push_back(uint8_t(i * 7 + 1));
  // A copy is kept because o, payload included, is moved into the plan on the next line.
  const Bytes payload = o.payload;
  plan.overlays.push_back(std::move(o));
  install(std::move(plan));

  Bytes want32 = volume[32], want34 = volume[34];
  std::memcpy(want32.data() + 2000, payload.data(), 48);
  // Sector 33 is expected to be pure payload, beginning at payload byte 48, with no trace of the
  // two written bytes at 500. The write's guard names stock bytes, so it has to be compared before
  // the overlay's bytes count there.
  const Bytes want33(payload.begin() + 48, payload.begin() + 48 + 2048);
  std::memcpy(want34.data(), payload.data() + 48 + 2048, 100);
  EXPECT_EQ(cooked(32), want32);
  EXPECT_EQ(cooked(33), want33) << "the overlay's bytes remain where the write also lands";
  EXPECT_EQ(cooked(34), want34);
  EXPECT_EQ(0, std::memcmp(raw(34).data() + 24, want34.data(), 2048));
}

TEST_F(DiscPatches, AFailedGuardLatchesEveryDiscPatchOff) {
  ModResolution plan;
  plan.writes.push_back(user_write(25, 0, {0xAA}));
  // This is the one bad guard, at user byte 8 of sector 26. The write in sector 25 has a good
  // guard of its own and is dropped all the same once this one fails.
  plan.writes.push_back(user_write(26, 8, {0xBB}, false));
  install(std::move(plan));

  Bytes want25 = volume[25];
  want25[0] = 0xAA;
  // Sector 25 has to be read before 26. Installing and enabling did not reject the plan; the bad
  // guard is found when its own sector is read, so until then the good patch is visible.
  EXPECT_EQ(cooked(25), want25);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cooked(26), volume[26]) << "the guard pass changes nothing";
  const std::string err = testing::internal::GetCapturedStderr();
  // The position is given as LBA plus user byte, so a write at byte 8 of sector 26 reads as 26+8.
  EXPECT_NE(err.find("disc mod plan " + std::string(64, 'c') + " rejected at LBA 26+8"), std::string::npos) << err;
  EXPECT_EQ(cooked(25), volume[25]) << "a sector patched before is read unpatched again";
  EXPECT_EQ(0, std::memcmp(raw(25).data() + 24, volume[25].data(), 2048));

  uint32_t size = 0;
  EXPECT_EQ(psx_mod_read_disc_file("SYSTEM.CNF", nullptr, 0, &size), 0) << "effective sectors fail once latched";

  // Even an empty plan, which has no guard that could fail, leaves the flag set.
  install(ModResolution());
  EXPECT_EQ(runtime_state().disc_plan_rejected, 1) << "a new commit does not clear the latch";
}

TEST_F(DiscPatches, PathSpellingsFindTheSameEntry) {
  PS1::ISOReader reader;
  ASSERT_TRUE(reader.Open((dir / "disc.bin").string()));
  uint32_t cnf_lba = 0, cnf_size = 0;
  bool directory = true;
  // This plain lookup supplies the LBA that the other spellings of the same name must lead to.
  ASSERT_TRUE(find_effective_file(reader, "SYSTEM.CNF", cnf_lba, cnf_size, directory));
  EXPECT_FALSE(directory);
  EXPECT_EQ(cnf_size, std::strlen(disc_test::kSystemCnf));

  struct Case {
    const char *path;
    bool found;
    bool directory;
  };
  // Letter case, a leading separator, doubled separators and the direction of the slash do not
  // matter, and a trailing one still finds a directory. The empty path is the root. A version
  // suffix, a parent step and a file used as a directory are not found.
  const Case kCases[] = {
      {"system.cnf", true, false}, {"/SYSTEM.CNF", true, false}, {"\\SYSTEM.CNF", true, false},
      {"SYSTEM.CNF;1", false, false}, {"..", false, false},      {"SYSTEM.CNF/X", false, false},
      {"a//b/c.dat", true, false},  {"A\\B\\", true, true},      {"", true, true},
      {"MOVIE/NOPE.STR", false, false},
  };
  for (const Case &c : kCases) {
    uint32_t lba = 0, size = 0;
    directory = false;
    EXPECT_EQ(find_effective_file(reader, c.path, lba, size, directory), c.found) << c.path;
    // For a failed lookup only the result counts, so the output values are not looked at.
    if (!c.found) continue;
    EXPECT_EQ(directory, c.directory) << c.path;
    // Only the spellings of SYSTEM.CNF have a known LBA to compare with, so the other found paths
    // are checked for their kind alone.
    if (std::string(c.path).find("SYSTEM") != std::string::npos) {
      EXPECT_EQ(lba, cnf_lba) << c.path;
    }
  }
}

TEST_F(DiscPatches, FileReadsSeeThePlanAsSoonAsItIsInstalled) {
  PS1::ISOReader reader;
  ASSERT_TRUE(reader.Open((dir / "disc.bin").string()));
  uint32_t lba = 0, size = 0;
  bool directory = false;
  // The lookup comes before the plan is built because the write needs the file's first sector to
  // aim at.
  ASSERT_TRUE(find_effective_file(reader, "SYSTEM.CNF", lba, size, directory));
  ModResolution plan;
  plan.writes.push_back(user_write(lba, 0, {'b', 'o', 'o', 't'}));
  // Disc patches are not enabled here on purpose of the check: the file API must show the plan
  // even while the CD-ROM still reads stock.
  install(std::move(plan), false);

  // Starting from a value that is not the file's size shows that the call really stores it.
  uint32_t reported = 1;
  ASSERT_EQ(psx_mod_read_disc_file("system.cnf", nullptr, 0, &reported), 1);
  EXPECT_EQ(reported, size) << "a null destination asks for the size";
  std::string text(size, '\0');
  EXPECT_EQ(psx_mod_read_disc_file("SYSTEM.CNF", reinterpret_cast<uint8_t *>(text.data()), size - 1, &reported), 0);
  EXPECT_EQ(reported, 0u) << "one byte short refuses";
  ASSERT_EQ(psx_mod_read_disc_file("SYSTEM.CNF", reinterpret_cast<uint8_t *>(text.data()), size, &reported), 1);
  // The write replaced the first four bytes, so the expected text is the new word followed by the
  // stock file from byte 4 on.
  EXPECT_EQ(text, "boot" + std::string(disc_test::kSystemCnf + 4));

  uint32_t extent_lba = 0, extent_size = 0;
  EXPECT_EQ(psx_mod_disc_file_extent("/SYSTEM.CNF", &extent_lba, &extent_size), 1);
  EXPECT_EQ(extent_lba, lba);
  EXPECT_EQ(psx_mod_disc_file_extent("MOVIE", &extent_lba, &extent_size), 0) << "a directory is no file";
  // The call before left the file's LBA in this variable, so zero shows that a refusal clears the
  // outputs.
  EXPECT_EQ(extent_lba, 0u);

  std::vector<uint8_t> sectors;
  std::string error;
  ASSERT_TRUE(mod_runtime_read_disc_file_sectors("README.TXT", 0, sectors, lba, size, &error)) << error;
  // The file is 3000 bytes long, which takes two sectors of 2048. The size output still gives the
  // file's own length, and the next line uses it to cut off the rest.
  EXPECT_EQ(sectors.size(), 4096u) << "whole sectors";
  EXPECT_EQ(std::string(sectors.begin(), sectors.begin() + size), disc_test::readme_text());
  // The second argument is a size limit: 2999 refuses a file of 3000 bytes, while the 0 passed
  // above let it through.
  EXPECT_FALSE(mod_runtime_read_disc_file_sectors("README.TXT", 2999, sectors, lba, size, &error));
  EXPECT_EQ(error, "README.TXT: unsupported size 3000");
  // The vector held 4096 bytes from the successful read, so a refusal must empty it and not leave
  // the old sectors behind.
  EXPECT_TRUE(sectors.empty());
  EXPECT_FALSE(mod_runtime_read_disc_file_sectors("NONE.BIN", 0, sectors, lba, size, &error));
  EXPECT_EQ(error, "NONE.BIN: not found on the disc");
}

// One sector of each data kind, each with a user-stream write at user byte
// 10 and a raw-stream write at raw byte 30: which reads see which.
TEST_F(DiscPatches, EachSectorKindGetsItsOwnStreams) {
  // One byte throughout: the reader takes a raw image's cooked sectors at
  // byte 24 whatever their mode, so a Mode 1 guard must hold at both places.
  const Bytes user(2048, 0x5A);
  Bytes form2 = disc_test::mode2_form1_sector(2, user.data());
  // Byte 18 is the submode in the subheader, and bit 0x20 marks the sector as Form 2. The rest of
  // the sector stays as the Form 1 builder made it.
  form2[18] |= 0x20;
  form2[22] |= 0x20;  // the submode's second copy
  // The order of assembly fixes the LBAs the cases rely on: Mode 1 is 0, Form 1 is 1, Form 2 is 2.
  // At 2352 bytes each, sector n starts at n * 2352.
  Bytes image = disc_test::mode1_sector(0, user.data());
  const Bytes form1 = disc_test::mode2_form1_sector(1, user.data());
  image.insert(image.end(), form1.begin(), form1.end());
  image.insert(image.end(), form2.begin(), form2.end());
  disc_test::write_file(dir / "kinds.bin", image);
  // The runtime must be pointed at this image before the plan is installed, since the fixture set
  // it to disc.bin.
  runtime_state().digest_disc_path = dir / "kinds.bin";

  ModResolution plan;
  for (uint32_t lba = 0; lba < 3; ++lba) {
    ModResolution::Write w;
    w.target = ModPatchTarget::disc_user;
    w.offset = lba * 2048ull + 10;
    // For the Form 2 sector the guard is read from the image at raw byte 24 + 10, where its user
    // data lies.
    w.expected = {lba == 2 ? image[2 * 2352 + 24 + 10] : user[10]};
    w.replace = {0xE1};
    // The write is copied into the plan, not moved, because the same object is filled again for
    // the raw stream.
    plan.writes.push_back(w);
    w.target = ModPatchTarget::disc_raw;
    // Raw byte 30 lies inside the user data in all three sectors, as user byte 14 in Mode 1 and 6
    // in the other two, so it never meets the write at user byte 10.
    w.offset = lba * 2352ull + 30;
    w.expected = {image[lba * 2352 + 30]};
    w.replace = {0xE2};
    plan.writes.push_back(w);
  }
  install(std::move(plan));
  void *kinds = iso_open((dir / "kinds.bin").string().c_str());
  ASSERT_NE(kinds, nullptr);
  PS1::ISOReader reader;
  ASSERT_TRUE(reader.Open((dir / "kinds.bin").string()));

  struct Case {
    const char *kind;
    uint32_t lba;
    uint32_t user_at;    // where user byte 0 lies in the raw sector
    bool raw_user_pass;  // a raw read also gets the user write
    bool effective;      // the effective disc has user data here
  };
  const Case kCases[] = {{"Mode 1", 0, 16, false, true}, {"Form 1", 1, 24, true, true}, {"Form 2", 2, 24, false, false}};
  for (const Case &c : kCases) {
    uint8_t raw[2352], cooked[2048], effective[2048];
    ASSERT_EQ(iso_read_raw_sector(kinds, c.lba, raw, 2352), 1) << c.kind;
    EXPECT_EQ(raw[30], 0xE2) << c.kind;
    // User byte 10 is raw byte 26 in Mode 1 and 34 in Mode 2. Comparing the test itself with the
    // flag checks both that the write is there and that it is absent.
    EXPECT_EQ(raw[c.user_at + 10] == 0xE1, c.raw_user_pass) << c.kind;
    ASSERT_EQ(iso_read_sector(kinds, c.lba, cooked, 2048), 1) << c.kind;
    EXPECT_EQ(cooked[10], 0xE1) << c.kind << ": a cooked read gets the user stream only";
    EXPECT_NE(cooked[30 - c.user_at], 0xE2) << c.kind;
    ASSERT_EQ(read_effective_user_sector(reader, c.lba, effective), c.effective) << c.kind;
    // The read of the Form 2 sector is expected to fail, so its buffer holds nothing worth
    // checking.
    if (!c.effective) continue;
    EXPECT_EQ(effective[10], 0xE1) << c.kind;
    EXPECT_EQ(effective[30 - c.user_at], 0xE2) << c.kind << ": the raw stream shows through";
  }
  // All six guards were compared during these reads, and one mismatch would have set the latch.
  EXPECT_EQ(runtime_state().disc_plan_rejected, 0);
  iso_close(kinds);
}

// The tray's second disc is read as it is; the first disc of a set is read
// as the derived disc made from it.
TEST_F(DiscPatches, MountedDiscFollowsTheTray) {
  // The resolver is a plain function pointer, so its lambda cannot capture. The string must have
  // static storage for the lambda to reach it and for the returned pointer to stay valid.
  static std::string s_mounted;
  RuntimeMods &s = runtime_state();
  s.effective_disc_path = dir / "derived.bin";
  // The test compares paths, so a single byte is enough content.
  disc_test::write_file(dir / "second.bin", {1});
  struct Case {
    const char *mounted;
    std::filesystem::path want;
  };
  // The original disc maps to the derived one, a different disc to itself, and an empty tray to an
  // empty path, not to the derived disc.
  const Case kCases[] = {
      {"disc.bin", dir / "derived.bin"},
      {"second.bin", dir / "second.bin"},
      {"", {}},
  };
  mod_runtime_set_mounted_disc_resolver([] { return s_mounted.c_str(); }, nullptr);
  for (const Case &c : kCases) {
    s_mounted = *c.mounted ? (dir / c.mounted).string() : std::string();
    EXPECT_EQ(mounted_disc_path(s), c.want) << c.mounted;
  }
  // Clearing the resolver sets up the next check and also keeps it from outliving this test.
  mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
  EXPECT_EQ(mounted_disc_path(s), dir / "derived.bin") << "without the tray: the derived disc";
  s.effective_disc_path.clear();
  EXPECT_EQ(mounted_disc_path(s), dir / "disc.bin");
}

}  // namespace

}  // namespace disc_patches_test
