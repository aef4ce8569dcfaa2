// Plan commit and installation: the sector indexes, refusals that keep the
// previous plan (an invalid plan, a stock range that does not match, a
// cancel at the end), netplay's verified resources, and commits through the
// catalog that measure the disc once.
#include <gtest/gtest.h>

#include <filesystem>

#include "disc/sha256.h"
#include "mods/mod_services.h"
#include "mods/runtime/plan_commit.h"
#include "mods/runtime/psx_mod_api.h"
#include "tests/disc/disc_fixture.h"
#include "tests/mods/package/catalog_fixture.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace plan_commit_test {

using namespace QuorvalenV4;
namespace fs = std::filesystem;
using disc_test::Bytes;

namespace {

// Installs plans against a 40-sector image in a temporary directory and checks what the runtime
// holds afterwards: the plan, its sector indexes, the error text and the saved selection. Most
// tests build a plan by hand and pass it straight to install_plan, while the last one starts from
// a package on disk and goes through initialize and commit. A plan's fingerprint is one character
// repeated 64 times, so a test can tell which plan is in force. The results land in the global
// runtime_state(), so the fixture clears the catalog root and the disc path at the end.
std::string sha_of(const uint8_t *data, size_t size) {
  uint8_t digest[32];
  psx_sha256_compute(data, size, digest);
  return psx_sha256_hex(digest);
}

// Marks the plan valid by hand, which skips resolution. Each test then adds only the writes,
// overlays or resources it is about.
ModResolution valid_plan(char fingerprint_digit) {
  ModResolution plan;
  plan.valid = true;
  plan.fingerprint = std::string(64, fingerprint_digit);
  return plan;
}

// With the default empty hash the stock bytes under the overlay are not checked. The fixed package
// and feature names are the "pkg/feat" that opens the refusal texts.
ModResolution::Overlay overlay(ModPatchTarget target, uint64_t offset, size_t size, std::string expected = "") {
  ModResolution::Overlay o;
  o.target = target;
  o.offset = offset;
  o.payload.assign(size, 0xAB);
  o.expected_sha256 = std::move(expected);
  o.package = "pkg";
  o.feature = "feat";
  return o;
}

// One byte long, so a disc write falls in exactly one sector: its offset divided by the sector
// size.
ModResolution::Write write(ModPatchTarget target, uint64_t offset) {
  ModResolution::Write w;
  w.target = target;
  w.offset = offset;
  w.expected = {1};
  w.replace = {2};
  return w;
}

class PlanCommit : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Joins the 2048-byte sectors into one array. It is written out as the image and also kept, so
    // that tests can compute expected hashes from the same bytes.
    for (const Bytes &sector : disc_test::iso_volume(40)) cooked.insert(cooked.end(), sector.begin(), sector.end());
    disc_test::write_file(dir / "game.iso", cooked);
    RuntimeMods &s = runtime_state();
    // Set by hand because these tests call install_plan without mod_runtime_initialize.
    s.initialized = 1;
    s.catalog.set_root(dir / "mods");
    s.digest_disc_path = dir / "game.iso";
  }
  void TearDown() override {
    runtime_state().catalog.set_root({});
    runtime_state().digest_disc_path.clear();
    RuntimeTest::TearDown();
  }
  // Captures stdout because an install may print a line for an implicit feature. gtest allows one
  // stdout capture at a time, so a caller must not have one open.
  bool install(ModResolution plan, std::string *error, bool save = false, bool require_verified = false) {
    testing::internal::CaptureStdout();
    const bool ok = install_plan(runtime_state(), std::move(plan), save, require_verified, error);
    out = testing::internal::GetCapturedStdout();
    return ok;
  }
  disc_test::TempDir dir;
  Bytes cooked;
  std::string out;
};

TEST_F(PlanCommit, SectorIndexes) {
  ModResolution plan = valid_plan('a');
  // Index values are positions in plan.writes. Raw sectors have 2352 bytes, so writes 1 and 3 both
  // fall in raw sector 5, and 2048 * 7 is the start of user sector 7. Write 0 targets the main
  // executable and enters no sector index.
  plan.writes = {write(ModPatchTarget::main_exe, 0x80010000u), write(ModPatchTarget::disc_raw, 2352 * 5 + 100),
                 write(ModPatchTarget::disc_user, 2048 * 7), write(ModPatchTarget::disc_raw, 2352 * 5)};
  // An overlay is listed under each sector it touches. Overlay 1 covers user bytes 4095 to 6144
  // and so touches sectors 1, 2 and 3, while overlay 0 fills sector 2 exactly. Overlay 2 covers
  // raw bytes 4703 and 4704, on both sides of the border between raw sectors 1 and 2.
  plan.overlays = {overlay(ModPatchTarget::disc_user, 4096, 2048), overlay(ModPatchTarget::disc_user, 4095, 2050),
                   overlay(ModPatchTarget::disc_raw, 2352 * 2 - 1, 2), overlay(ModPatchTarget::disc_raw, 100, 0)};
  std::string error;
  ASSERT_TRUE(install(std::move(plan), &error)) << error;
  const RuntimeMods &s = runtime_state();
  EXPECT_EQ(s.raw_write_index, (ModSectorIndex{{5, {1, 3}}}));
  EXPECT_EQ(s.user_write_index, (ModSectorIndex{{7, {2}}}));
  EXPECT_EQ(s.user_overlay_index, (ModSectorIndex{{1, {1}}, {2, {0, 1}}, {3, {1}}}));
  EXPECT_EQ(s.raw_overlay_index, (ModSectorIndex{{1, {2}}, {2, {2}}})) << "an overlay without bytes covers nothing";
  EXPECT_EQ(s.main_writes_done, 0);
  EXPECT_EQ(s.commit_done, 1);
  EXPECT_EQ(s.error_text, "");
  EXPECT_EQ(mod_runtime_fingerprint(), std::string(64, 'a'));
}

TEST_F(PlanCommit, RefusedPlansKeepThePreviousOne) {
  std::string error;
  ModResolution first = valid_plan('a');
  first.writes = {write(ModPatchTarget::disc_user, 2048 * 3)};
  ASSERT_TRUE(install(std::move(first), &error)) << error;
  // Bytes 2000 to 2099 cross the sector border at 2048, so the match further down also shows that
  // a stock range may span sectors.
  const std::string good_range = sha_of(cooked.data() + 2000, 100);

  struct Case {
    const char *what;
    std::function<void(ModResolution &)> make;
    std::string error;
  };
  // Each row spoils a valid plan in one way. The range past the image starts on its last byte,
  // 81919, and is 2 bytes long, so it ends one byte too far.
  const Case kCases[] = {
      {"two errors", [](ModResolution &p) { p.valid = false; p.errors = {"one", "two"}; }, "one\ntwo"},
      {"stock range mismatch",
       [](ModResolution &p) { p.overlays = {overlay(ModPatchTarget::disc_user, 2000, 100, std::string(64, '0'))}; },
       "pkg/feat: stock overlay range checksum failed"},
      {"stock range past the image",
       [](ModResolution &p) { p.overlays = {overlay(ModPatchTarget::disc_user, 40 * 2048 - 1, 2, std::string(64, '0'))}; },
       "overlay expected range exceeds stock image"},
      {"netplay without verified resource",
       [](ModResolution &p) {
         // Gives the resource a hash but no size, which is not enough when verified resources are
         // required.
         ModResolution::Resource r;
         r.package = "pkg";
         r.feature = "feat";
         r.id = "rom";
         r.sha256 = std::string(64, 'e');
         p.resources = {r};
       },
       "pkg/feat: netplay requires a verified size and SHA-256 for resource rom"},
  };
  for (const Case &c : kCases) {
    ModResolution plan = valid_plan('b');
    c.make(plan);
    const bool netplay = std::string(c.what).rfind("netplay", 0) == 0;
    EXPECT_FALSE(install(std::move(plan), &error, false, netplay)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(runtime_state().error_text, c.error) << c.what;
    // The fingerprint and the write index must both still be those of the first plan: a refusal
    // may not leave the two out of step.
    EXPECT_EQ(mod_runtime_fingerprint(), std::string(64, 'a')) << c.what;
    EXPECT_EQ(runtime_state().user_write_index, (ModSectorIndex{{3, {0}}})) << c.what;
    EXPECT_EQ(runtime_state().last_resolution.fingerprint, std::string(64, 'b')) << c.what << ": kept for diagnostics";
  }

  // The stock range that does match is installed.
  ModResolution matching = valid_plan('c');
  matching.overlays = {overlay(ModPatchTarget::disc_user, 2000, 100, good_range)};
  EXPECT_TRUE(install(std::move(matching), &error)) << error;
  EXPECT_EQ(mod_runtime_fingerprint(), std::string(64, 'c'));
}

TEST_F(PlanCommit, ACancelAtContentReadyLeavesTheSelectionUnsavedAndTheOldPlan) {
  std::string error;
  ASSERT_TRUE(install(valid_plan('a'), &error));
  std::vector<std::string> steps;
  // Returning false cancels. This happens only at fraction 1, after the other steps have been let
  // through.
  const ModPreparationCallback cancel_at_end = [&](float fraction, const std::string &message) {
    steps.push_back(std::to_string(int(fraction)) + " " + message);
    return fraction < 1;
  };
  {
    // Holds a pointer to the callback, which must therefore outlive the scope. After the block,
    // installs run without it.
    PreparationScope scope(&cancel_at_end);
    EXPECT_FALSE(install(valid_plan('b'), &error, true));
  }
  EXPECT_EQ(error, "Preparation canceled.");
  EXPECT_EQ(steps, std::vector<std::string>{"1 Content ready"});
  // The install was asked to save, yet no file exists: saving comes after the last point where a
  // cancel can arrive.
  EXPECT_FALSE(fs::exists(dir / "mods" / "state.toml"));
  EXPECT_EQ(mod_runtime_fingerprint(), std::string(64, 'a'));

  ModResolution implicit = valid_plan('d');
  // The first pair is the feature that gets switched on, the second is the one that requires it.
  implicit.implicit_features.push_back({"base", "core", "addon", "extra"});
  ASSERT_TRUE(install(std::move(implicit), &error, true)) << error;
  EXPECT_EQ(out, "quorvalen: mod feature base/core activated implicitly (required by addon/extra)\n");
  EXPECT_TRUE(fs::exists(dir / "mods" / "state.toml")) << "saved";
}

// Through the catalog: a package with one guarded main-executable write.
TEST_F(PlanCommit, CommitsThroughTheCatalogMeasureTheDiscOncePerPath) {
  // Drops the state that the fixture set by hand, so that mod_runtime_initialize has to supply it.
  // The image in dir stays.
  RuntimeTest::TearDown();
  RuntimeTest::SetUp();
  const fs::path root = dir / "mods";
  mod_test::install(root, "patch", "1.0.0",
                    mod_test::feature("main", "default_enabled = true\n") +
                        "\n[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0x80010000\n"
                        "expected = \"0102\"\nreplace = \"0304\"\n");
  std::string error;
  ASSERT_TRUE(mod_runtime_initialize(root, "kesto", 0x80010000u, dir / "game.iso", &error)) << error;
  // Cleared after initialize, so that the counts below come from the commits alone.
  mod_clear_commands_and_counters_for_tests();
  // A counter that was never added is absent from the snapshot and reads as 0.
  auto measured = [] {
    const char *names[8];
    uint64_t values[8];
    const int n = psx_mod_counters_snapshot(names, values, nullptr, 8, nullptr);
    for (int i = 0; i < n; ++i)
      if (std::string(names[i]) == "startup.disc_hash") return values[i];
    return uint64_t(0);
  };
  testing::internal::CaptureStdout();
  ASSERT_TRUE(mod_runtime_commit(dir / "game.iso", &error, true)) << error;
  ASSERT_TRUE(mod_runtime_commit(dir / "game.iso", &error, true)) << error;
  EXPECT_EQ(measured(), 1u) << "two offline commits of one disc";
  // Passing false makes this a netplay commit, which does not reuse the digest stored for the
  // path.
  ASSERT_TRUE(mod_runtime_commit(dir / "game.iso", &error, false)) << error;
  EXPECT_EQ(measured(), 2u) << "a netplay commit measures again";
  testing::internal::GetCapturedStdout();
  const RuntimeMods &s = runtime_state();
  EXPECT_EQ(s.disc_digest, sha_of(cooked.data(), cooked.size()));
  ASSERT_EQ(s.committed_plan.writes.size(), 1u);
  EXPECT_EQ(s.committed_plan.writes[0].replace, (std::vector<uint8_t>{3, 4}));
  EXPECT_TRUE(fs::exists(root / "state.toml")) << "offline commits save the selection";

  // The launcher provider's commit keeps its text in the runtime.
  EXPECT_EQ(mod_runtime_provider_commit(nullptr, (dir / "game.iso").c_str()), 1);
  EXPECT_EQ(runtime_state().error_text, "");
  // The provider call returns only 0 or 1, so the reason for a failure has to be read from
  // error_text. The plan committed before stays in force.
  EXPECT_EQ(mod_runtime_provider_commit(nullptr, (dir / "missing.iso").c_str()), 0);
  EXPECT_EQ(runtime_state().error_text, "cannot fingerprint image: " + (dir / "missing.iso").string());
  EXPECT_EQ(mod_runtime_fingerprint(), s.committed_plan.fingerprint);
  mod_clear_commands_and_counters_for_tests();
}

}  // namespace

}  // namespace plan_commit_test
