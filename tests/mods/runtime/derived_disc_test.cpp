// Derived discs: a VCDIFF patch made with xdelta3 -e from the fixture disc,
// decoded through the runtime's own path, published into the cache and
// reused without the decoder; the checks that leave no temporary file
// behind; and the player's cancel of a decoder that never finishes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "disc/sha256.h"
#include "mods/runtime/image_fingerprints.h"
#include "mods/runtime/plan_commit.h"
#include "platform/process.h"
#include "tests/disc/disc_fixture.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace derived_disc_test {

using namespace QuorvalenV4;
namespace fs = std::filesystem;
using disc_test::Bytes;

namespace {

// Serves both as the encoder that makes the patch and as the default decoder, so the tests are
// skipped where it is absent.
const char kXdelta3[] = "/usr/bin/xdelta3";

// Gives the hash as hex text, the form in which the plan holds its expected checksums.
std::string sha_of(const Bytes &b) {
  uint8_t digest[32];
  psx_sha256_compute(b.data(), b.size(), digest);
  return psx_sha256_hex(digest);
}

// Sets an environment variable for one scope and puts the former value back at its end. The name
// is kept as a bare pointer, so it must outlive the object; the callers pass literals.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char *old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_.empty()) unsetenv(name_);
    else setenv(name_, old_.c_str(), 1);
  }

 private:
  const char *name_;
  std::string old_;
};

class DerivedDisc : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The skip returns from SetUp. The test body is then left out, but TearDown still runs, so it
    // must cope with fields that were not filled in.
    if (!fs::is_regular_file(kXdelta3)) GTEST_SKIP() << "xdelta3 is not installed (scripts/setup-deps)";
    for (const Bytes &sector : disc_test::iso_volume(40)) {
      // The sector number comes from the bytes gathered so far: after 20 sectors of 2352 bytes the
      // next one is LBA 20.
      const Bytes r = disc_test::mode2_form1_sector(uint32_t(stock.size() / 2352), sector.data());
      stock.insert(stock.end(), r.begin(), r.end());
    }
    derived = stock;
    // Starts 24 bytes into sector 20, after its sync, header and subheader. The 3000 bytes reach
    // past that sector, whose remaining room is 2328, and overwrite the first 672 bytes of sector
    // 21.
    for (size_t i = 0; i < 3000; ++i) derived[2352 * 20 + 24 + i] = uint8_t(i * 13);  // a changed file
    derived.resize(derived.size() + 2352, 0x11);                                      // and a sector more
    disc_test::write_file(dir / "game.bin", stock);
    disc_test::write_text(dir / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    disc_test::write_file(dir / "derived.bin", derived);
    fs::create_directories(dir / "pkg");
    std::string output;
    ASSERT_EQ(qv::platform::run_capture({kXdelta3, "-e", "-f", "-s", (dir / "game.bin").string(), (dir / "derived.bin").string(),
                                     (dir / "pkg" / "disc.vcdiff").string()},
                                    {}, &output),
              0)
        << output;
    // With the wanted image gone, a correct result can come only from applying the patch to the
    // stock disc.
    fs::remove(dir / "derived.bin");

    RuntimeMods &s = runtime_state();
    s.catalog.root = dir / "mods";
    // The runtime is given the cue sheet, while the patch was made against the bin file that the
    // sheet names.
    s.digest_disc_path = dir / "game.cue";
    // The fingerprint names the cached file, so output() has to build the same path from it.
    plan.fingerprint = std::string(64, 'c');
    ModResolution::DerivedDisc d;
    d.kind = "vcdiff";
    d.patch = dir / "pkg" / "disc.vcdiff";
    d.patch_sha256 = sha_of(disc_test::read_file(d.patch));
    d.output_size = derived.size();
    d.output_sha256 = sha_of(derived);
    d.package = "pkg";
    plan.derived_discs.push_back(d);
  }
  void TearDown() override {
    // The runtime state is global, so paths into this test's temporary folder are cleared before
    // the folder goes.
    runtime_state().catalog.root.clear();
    runtime_state().digest_disc_path.clear();
    RuntimeTest::TearDown();
  }
  fs::path cache() const { return dir / "mods" / "cache"; }
  fs::path output() const { return cache() / (plan.fingerprint + ".bin"); }
  // Files of the cache folder other than the published disc.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a cache folder that does not exist yields an empty list instead of an
    // exception.
    for (const auto &e : fs::directory_iterator(cache(), ec))
      if (e.path() != output()) names.push_back(e.path().filename().string());
    return names;
  }
  // Runs the runtime's own function with the decoder chosen through the environment for this one
  // call. Standard output goes to log, which shows whether a disc was built or served from the
  // cache.
  bool materialize(fs::path &out, std::string &error, const char *decoder = kXdelta3) {
    ScopedEnv env("QUORVALEN_XDELTA3", decoder);
    testing::internal::CaptureStdout();
    const bool ok = materialize_derived_disc(runtime_state(), plan, out, &error);
    log = testing::internal::GetCapturedStdout();
    return ok;
  }

  disc_test::TempDir dir;
  Bytes stock, derived;
  ModResolution plan;
  std::string log;
};

TEST_F(DerivedDisc, DecodedCachedAndReusedWithoutTheDecoder) {
  fs::path out;
  std::string error;
  ASSERT_TRUE(materialize(out, error)) << error;
  EXPECT_EQ(out, output());
  EXPECT_EQ(disc_test::read_file(out), derived);
  EXPECT_EQ(log, "quorvalen: building derived disc for pkg...\nquorvalen: cached derived disc " + output().string() + "\n");
  EXPECT_TRUE(leftovers().empty());

  // A decoder that does not exist cannot have run: the cache serves.
  ASSERT_TRUE(materialize(out, error, "/nonexistent/xdelta3")) << error;
  EXPECT_EQ(out, output());
  EXPECT_EQ(log, "");

  // A cached file of the right size but other bytes is not trusted.
  Bytes torn = derived;
  // One flipped byte keeps the size right, so only a check of the contents can notice it.
  torn[100] ^= 0xFF;
  disc_test::write_file(output(), torn);
  // With the decoder missing, the failure itself proves that the damaged file was refused: had it
  // been accepted, the call would have succeeded as above.
  ASSERT_FALSE(materialize(out, error, "/nonexistent/xdelta3"));
  EXPECT_EQ(error, "this mod needs the trusted xdelta3 decoder, but it is missing: /nonexistent/xdelta3");
  ASSERT_TRUE(materialize(out, error)) << error;
  EXPECT_EQ(disc_test::read_file(out), derived) << "rebuilt";

  // No derived disc in the plan: the stock image.
  ModResolution none;
  ASSERT_TRUE(materialize_derived_disc(runtime_state(), none, out, &error));
  // The path still held the cached disc from the call before, so success must also clear it.
  EXPECT_EQ(out, fs::path());
}

TEST_F(DerivedDisc, ChecksThatFailLeaveNoTemporaryFile) {
  const ModResolution::DerivedDisc good = plan.derived_discs[0];
  struct Case {
    const char *what;
    std::function<void(ModResolution::DerivedDisc &)> spoil;
    std::string error;
  };
  const Case kCases[] = {
      {"wrong size", [](ModResolution::DerivedDisc &d) { d.output_size += 1; }, "pkg: derived disc has the wrong output size"},
      {"wrong hash", [](ModResolution::DerivedDisc &d) { d.output_sha256 = std::string(64, '0'); },
       "pkg: derived disc checksum failed"},
      {"patch hash", [](ModResolution::DerivedDisc &d) { d.patch_sha256 = std::string(64, '0'); },
       "pkg: derived-disc patch checksum failed"},
      {"decoder fails",
       [&](ModResolution::DerivedDisc &d) {
         d.patch = dir / "pkg" / "junk.vcdiff";  // not a VCDIFF patch
         disc_test::write_text(d.patch, "not a patch\n");
         // The hash is made to match the junk file, so the patch checksum passes and the decoder
         // itself has to reject it.
         d.patch_sha256 = sha_of(disc_test::read_file(d.patch));
       },
       "trusted xdelta3 decoder failed with exit code "},
  };
  for (const Case &c : kCases) {
    plan.derived_discs[0] = good;
    c.spoil(plan.derived_discs[0]);
    // A starting value that is not empty shows that a failure clears the path rather than leaving
    // it alone.
    fs::path out = "unchanged";
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(materialize(out, error)) << c.what;
    testing::internal::GetCapturedStderr();
    // Tests for a prefix, because in the last row the decoder's exit code follows the text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    EXPECT_EQ(out, fs::path()) << c.what;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(leftovers().empty()) << c.what << ": " << leftovers().front();
    EXPECT_FALSE(fs::exists(output())) << c.what;
  }
}

// A decoder that never finishes is waited for until the player cancels the
// preparation; it is then stopped and leaves nothing behind.
TEST_F(DerivedDisc, ADecoderThatNeverFinishesIsStoppedWhenThePlayerCancels) {
  // With exec the sleep takes the shell's place, so stopping the decoder process stops the sleep
  // too and leaves no child of the shell running.
  disc_test::write_text(dir / "slow-decoder", "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(dir / "slow-decoder", fs::perms::owner_all);
  fs::path out;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  int polls = 0;
  const ModPreparationCallback cancel = [&](float, const std::string &message) {
    EXPECT_EQ(message, "Building the derived disc");
    // Answers true at polls 1 and 2 and false at 3. The later count of exactly 3 shows that the
    // callback is not asked again after it has canceled.
    return ++polls < 3;
  };
  bool built = true;
  {
    // The committing thread's preparation callback reaches the decoder's wait.
    ScopedEnv env("QUORVALEN_XDELTA3", (dir / "slow-decoder").string());
    PreparationScope scope(&cancel);
    built = materialize_derived_disc(runtime_state(), plan, out, &error);
  }
  EXPECT_FALSE(built);
  EXPECT_EQ(error, "Preparation canceled.");
  EXPECT_EQ(polls, 3);
  // The limit is well under the decoder's 30 seconds, so waiting for it to end by itself would
  // fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the decoder was stopped";
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace

}  // namespace derived_disc_test
