// What the start-up configures of run-time loaded code: the compiler tier,
// the toolchain's code-generation check, the native block list and the
// capture store's limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "diag/switches.h"
#include "dyncode/overlay_setup.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from reset module state with no backend override in the environment. The
// environment belongs to the whole process, so TearDown clears the variable again and a value set
// by one test cannot reach the next.
class OverlaySetup : public testing::Test {
 protected:
  void SetUp() override {
    overlay_setup_reset_for_tests();
    unsetenv("PSX_OVERLAY_BACKEND");
    // The cache is dropped after the variable is removed; in the other order, a read in between
    // could cache the old value again.
    psx_switch_cache_reset();
  }
  void TearDown() override {
    unsetenv("PSX_OVERLAY_BACKEND");
    psx_switch_cache_reset();
  }
};

// A known, non-empty name in the environment beats the configured one. Plain "gcc" holds even when
// no gcc is available, while "auto" or no name at all picks gcc if it is there and tcc otherwise.
// Names are case-sensitive: a configured "GCC" with no gcc ends at tcc, where "gcc" would stay
// gcc.
TEST_F(OverlaySetup, BackendTiers) {
  struct Row {
    const char *configured;
    const char *env;
    int gcc_available;
    int tier;
    const char *want;  // the name that decided
  };
  const Row rows[] = {
      {"gcc", nullptr, 0, OVERLAY_TIER_GCC, "gcc"},
      {"tcc", nullptr, 1, OVERLAY_TIER_TCC, "tcc"},
      {"auto-no-gcc", nullptr, 1, OVERLAY_TIER_TCC, "auto-no-gcc"},
      {nullptr, nullptr, 1, OVERLAY_TIER_GCC, "auto"},
      {"auto", nullptr, 0, OVERLAY_TIER_TCC, "auto"},
      {"GCC", nullptr, 0, OVERLAY_TIER_TCC, "GCC"},
      {"gcc", "tcc", 1, OVERLAY_TIER_TCC, "tcc"},
      {"tcc", "", 1, OVERLAY_TIER_TCC, "tcc"},
      {"tcc", "gcc", 0, OVERLAY_TIER_GCC, "gcc"},
      {"gcc", "auto-no-gcc", 1, OVERLAY_TIER_TCC, "auto-no-gcc"},
      {"gcc", "auto", 0, OVERLAY_TIER_TCC, "auto"},
      {"tcc", "GCC", 1, OVERLAY_TIER_TCC, "tcc"},  // an override in capitals is unknown
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.configured ? r.configured : "(none)") + " / " + (r.env ? r.env : "(unset)"));
    if (r.env)
      setenv("PSX_OVERLAY_BACKEND", r.env, 1);
    else
      unsetenv("PSX_OVERLAY_BACKEND");
    psx_switch_cache_reset();
    EXPECT_EQ(overlay_backend_resolve(r.configured, r.gcc_available), r.tier);
    // The message describes the latest resolve, so it is read straight after that call. It gives
    // both the deciding name and the resulting tier, which differ for names such as "auto".
    EXPECT_EQ(std::string(overlay_backend_last_msg()), std::string("backend resolved: want=") + r.want +
                                                           " effective=" + overlay_backend_name(r.tier) +
                                                           " (gcc_toolchain=" + std::to_string(r.gcc_available) +
                                                           ")");
  }
  // Literal numbers instead of the enumerators, so that renumbering the tiers fails here.
  EXPECT_STREQ(overlay_backend_name(1), "gcc");
  EXPECT_STREQ(overlay_backend_name(3), "tcc");
  EXPECT_STREQ(overlay_backend_name(4), "auto-no-gcc");
  EXPECT_STREQ(overlay_backend_name(0), "auto");
}

// Only a header with a readable number that differs from the runtime's hash counts as a mismatch;
// a missing file, line or number passes.
TEST_F(OverlaySetup, ToolchainCodeGenerationCheck) {
  const fs::path dir = fs::path(testing::TempDir()) / "qv_overlay_setup_include";
  fs::create_directories(dir);
  const uint32_t mine = overlay_loader_codegen_hash();
  // The header rows below spell out this same value in hexadecimal and decimal, so a new hash has
  // to be entered in all three places.
  EXPECT_EQ(mine, 0xD99B4244u);
  struct Row {
    const char *what;
    const char *header;  // null: no file
    int usable;
  };
  const Row rows[] = {
      {"no header", nullptr, 1},
      {"the same hash", "#pragma once\n#define PSX_OVERLAY_CODEGEN_HASH 0xD99B4244u\n", 1},
      {"the same hash in decimal", "#define PSX_OVERLAY_CODEGEN_HASH 3650830916\n", 1},
      {"no such line", "#define OTHER 1\n", 1},
      {"the name without a number", "#define PSX_OVERLAY_CODEGEN_HASH\n", 1},
      {"another hash", "#define PSX_OVERLAY_CODEGEN_HASH 0x12345678\n", 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    overlay_setup_reset_for_tests();
    // The directory outlives a row, so the previous header must go or the "no header" case would
    // read it.
    fs::remove(dir / "overlay_codegen_hash.h");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // check opens the file.
    if (r.header) std::ofstream(dir / "overlay_codegen_hash.h") << r.header;
    EXPECT_EQ(autocompile_check_toolchain_hash(dir.c_str(), mine), r.usable);
    OverlaySetupState st{};
    overlay_setup_state(&st);
    EXPECT_EQ(st.toolchain_degraded, r.usable ? 0 : 1);
  }
  EXPECT_EQ(autocompile_check_toolchain_hash("", mine), 1);
  // The directory still holds the mismatching header of the last row, so this result can come only
  // from the zero hash.
  EXPECT_EQ(autocompile_check_toolchain_hash(dir.c_str(), 0), 1) << "a zero runtime hash checks nothing";
  fs::remove_all(dir);
}

TEST_F(OverlaySetup, NativeBlockListAndCaptureStoreLimits) {
  EXPECT_EQ(overlay_loader_native_block_add(0x80100000u), 1);
  // Both addresses reduce to 0x00100000, so the returned count stays at 1.
  EXPECT_EQ(overlay_loader_native_block_add(0xA0100000u), 1) << "the same physical address";
  // Adds 0x00200004 to 0x002000FC, and the count returned climbs from 2 to 64.
  for (uint32_t i = 1; i < 64; ++i) EXPECT_EQ(overlay_loader_native_block_add(0x00200000u + 4 * i), int(i) + 1);
  EXPECT_EQ(overlay_loader_native_block_add(0x00300000u), -1) << "64 kept";

  OverlaySetupState st{};
  EXPECT_EQ(overlay_capture_set_path(std::string(767, 'c').c_str()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(overlay_capture_set_path(std::string(768, 'c').c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvalen: overlay capture path is too long (768 bytes)\n");
  overlay_setup_state(&st);
  EXPECT_EQ(std::string(st.capture_path), std::string(767, 'c')) << "the previous path stays";
  // An empty path is accepted and selects the default file name.
  EXPECT_EQ(overlay_capture_set_path(""), 1);
  overlay_setup_state(&st);
  EXPECT_STREQ(st.capture_path, "overlay_captures.json");

  // The history's names: the game id as a file-name part, the addendum beside
  // the capture file.
  overlay_capture_set_path("/caps/overlay_captures.json");
  overlay_capture_configure_history(0, nullptr, "ZKVQ_627.19 (US)");
  overlay_setup_state(&st);
  // The dot, the space and both parentheses each become an underscore.
  EXPECT_STREQ(st.history_game_id, "ZKVQ_627_19__US_");
  EXPECT_STREQ(st.addendum_path, "/caps/overlay_captures.addendum.jsonl");
  overlay_capture_configure_history(0, nullptr, "");
  overlay_setup_state(&st);
  EXPECT_STREQ(st.history_game_id, "UNKNOWN");

  // A compile command past 8191 characters leaves the compiler off.
  autocompile_configure(std::string(8191, 'x').c_str(), "/w");
  overlay_setup_state(&st);
  EXPECT_EQ(std::string(st.compile_command).size(), 8191u);
  testing::internal::CaptureStderr();
  // Unlike the refused capture path, a refused command does not leave the earlier one in place:
  // the stored command ends up empty.
  autocompile_configure(std::string(8192, 'x').c_str(), "/w");
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  overlay_setup_state(&st);
  EXPECT_STREQ(st.compile_command, "");
}

}  // namespace
