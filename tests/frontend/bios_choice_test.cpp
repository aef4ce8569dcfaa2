#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "bios_registry_standin.h"
#include "disc/crc32.h"
#include "frontend/choice/bios_choice.h"
#include "frontend/frontend_state.h"
#include "frontend_test_util.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

constexpr uint32_t kScph1001 = 0x37157331u, kScph5501 = 0x8D8CB7E4u;

// 524,288 bytes filled with a seed, the last four bytes chosen so that the
// whole image has the wanted CRC-32.
std::string image_with_crc(uint32_t crc, char seed) {
  std::string img(kBiosImageBytes, seed);
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  auto index_of_top = [&](uint32_t top) {
    for (uint32_t i = 0; i < 256; ++i)
      if ((table[i] >> 24) == top) return i;
    return 0u;
  };
  uint32_t idx[4];
  uint32_t x = ~crc;
  for (int i = 3; i >= 0; --i) {
    idx[i] = index_of_top(x >> 24);
    x = (x ^ table[idx[i]]) << 8;
  }
  uint32_t reg = crc32_update(0xFFFFFFFFu, img.data(), img.size() - 4);
  for (int i = 0; i < 4; ++i) {
    img[img.size() - 4 + i] = static_cast<char>((reg ^ idx[i]) & 0xFF);
    reg = (reg >> 8) ^ table[idx[i]];
  }
  return img;
}

uint32_t crc_of(const std::string &s) { return crc32_compute(s.data(), s.size()); }

class BiosChoice : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    qvtest::TempDirTest::SetUp();
    standin_reset();
    frontend_reset();
    settings_reset();
    frontend_set(&FrontendState::headless, 1);
    openbios_ = image_with_crc(0x0B1050E5u, 'O');
  }
  void TearDown() override {
    frontend_reset();
    settings_reset();
    standin_reset();
    qvtest::TempDirTest::TearDown();
  }
  // The built-in backend, and its image file at bios/openbios.bin under dir_.
  const PsxBiosBackend *install_built_in() {
    qvtest::write_file(dir_ / "bios" / "openbios.bin", openbios_);
    const PsxBiosBackend *b = standin_backend("OPENBIOS", crc_of(openbios_), kBiosImageBytes, true);
    g_bios_standin.backends.push_back(b);
    return b;
  }
  VelderLauncherCBiosVerify verify(const std::string &field) {
    VelderLauncherCBiosVerify rec;
    std::memset(&rec, 0x55, sizeof rec);
    EXPECT_EQ(ae_bios_verify(field.c_str(), &rec), 1);
    return rec;
  }
  std::string openbios_;
};

TEST_F(BiosChoice, ForgedImagesHaveTheWantedCrc) {
  EXPECT_EQ(crc_of(image_with_crc(kScph1001, 'a')), kScph1001);
  EXPECT_EQ(crc_of(image_with_crc(kScph5501, 'b')), kScph5501);
}

TEST_F(BiosChoice, AcceptedImagesText) {
  EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
  install_built_in();
  g_bios_standin.modules_supported = true;
  frontend_set(&FrontendState::bios_exe_dir, dir_.string());
  EXPECT_EQ(bios_accepted_images(),
            "SCPH-1001 (512 KB, built on first use), SCPH-5500 (512 KB, built on first use), SCPH-5501 (512 KB, built "
            "on first use), SCPH-5552 (512 KB, built on first use)");
  g_bios_standin.backends.push_back(standin_backend("SCPH-5501", kScph5501, kBiosImageBytes, false));
  EXPECT_EQ(bios_accepted_images(),
            "SCPH-5501 (512 KB), SCPH-1001 (512 KB, built on first use), SCPH-5500 (512 KB, built on first use), "
            "SCPH-5552 (512 KB, built on first use)");
  g_bios_standin.modules_supported = false;
  EXPECT_EQ(bios_accepted_images(), "SCPH-5501 (512 KB)");
  EXPECT_STREQ(psx_expected_bios_label(), "SCPH1001.BIN");
}

TEST_F(BiosChoice, PathResolution) {
  qvtest::ScopedCwd cwd(dir_);
  qvtest::write_file(dir_ / "bios" / "PSX-SCPH1001.bin", "x");
  qvtest::write_file(dir_ / "roms" / "scph1001.BIN", "y");
  EXPECT_EQ(resolve_bios_path("SCPH1001.BIN", nullptr), dir_ / "bios" / "PSX-SCPH1001.bin") << "same model";
  EXPECT_EQ(resolve_bios_path((dir_ / "roms" / "SCPH1001.bin").c_str(), nullptr), dir_ / "roms" / "scph1001.BIN");
  EXPECT_EQ(resolve_bios_path((dir_ / "roms" / "SCPH-1001.bin").c_str(), nullptr), dir_ / "roms" / "SCPH-1001.bin")
      << "the token of SCPH-1001 is 1001, not SCPH1001";
  EXPECT_EQ(resolve_bios_path("nowhere/qv-unlikely-name.bin", nullptr), fs::path("nowhere/qv-unlikely-name.bin"));
  EXPECT_EQ(resolve_bios_path("/qv-absent/SCPH9999.BIN", nullptr), fs::path("/qv-absent/SCPH9999.BIN"));
  EXPECT_TRUE(resolve_bios_path("", nullptr).empty());
  EXPECT_TRUE(resolve_bios_path(nullptr, nullptr).empty());
}

TEST_F(BiosChoice, BackendByFile) {
  qvtest::write_file(dir_ / "empty.bin", "");
  uint32_t crc = 7;
  uint64_t size = 7;
  EXPECT_EQ(bios_backend_for_file(dir_ / "empty.bin", &crc, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(crc, 7u) << "no CRC for an empty file";
  const PsxBiosBackend *b = install_built_in();
  EXPECT_EQ(bios_backend_for_file(dir_ / "bios" / "openbios.bin", &crc, &size), b);
  EXPECT_EQ(crc, crc_of(openbios_));
  EXPECT_EQ(bios_backend_for_file(dir_ / "missing.bin"), nullptr);
  ASSERT_EQ(::mkfifo((dir_ / "fifo.bin").c_str(), 0600), 0);
  EXPECT_EQ(bios_backend_for_file(dir_ / "fifo.bin"), nullptr) << "a FIFO is refused without waiting for a writer";
}

TEST_F(BiosChoice, LaunchValidation) {
  install_built_in();
  frontend_set(&FrontendState::bios_exe_dir, dir_.string());
  qvtest::write_file(dir_ / "small.bin", std::string(1000, 'x'));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(validate_bios_for_launch(dir_ / "small.bin"));
  char want[128];
  std::snprintf(want, sizeof want, "BIOS Mismatch: That BIOS (1000 bytes, CRC32 %08X) is not an image",
                crc_of(std::string(1000, 'x')));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(want));

  // A known retail image with module support: built on first use.
  g_bios_standin.modules_supported = true;
  qvtest::write_file(dir_ / "SCPH5501.BIN", image_with_crc(kScph5501, 'r'));
  g_bios_standin.acquire_error = "no overlay toolchain beside the executable (or no compiler)";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(validate_bios_for_launch(dir_ / "SCPH5501.BIN"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("Preparing your BIOS: SCPH-5501 is not part of this build, so it will be compiled"));
  EXPECT_THAT(err, HasSubstr("BIOS Not Prepared: Could not build a backend for this BIOS: no overlay toolchain "
                             "beside the executable (or no compiler)\n\nSee the log beside the executable."));
  const PsxBiosBackend *retail = standin_backend("SCPH-5501", kScph5501, kBiosImageBytes, false);
  g_bios_standin.acquire_result = retail;
  g_bios_standin.cached_files = {(dir_ / "SCPH5501.BIN").string()};
  testing::internal::CaptureStderr();
  EXPECT_TRUE(validate_bios_for_launch(dir_ / "SCPH5501.BIN"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::Not(HasSubstr("Preparing")));
  EXPECT_EQ(g_bios_standin.active, retail);
}

TEST_F(BiosChoice, RuntimeDecisionTable) {
  qvtest::ScopedCwd cwd(dir_);
  qvtest::write_file(dir_ / "retail.bin", image_with_crc(kScph5501, 'r'));
  const fs::path built_in_file = fs::absolute("bios/openbios.bin");

  // Built-in only: the command line is ignored.
  const PsxBiosBackend *b0 = install_built_in();
  EXPECT_EQ(resolve_bios_for_runtime("retail.bin", nullptr, true), built_in_file);
  EXPECT_EQ(g_bios_standin.active, b0);

  // Retail possible: a chosen file that exists nowhere is passed over silently.
  g_bios_standin.backends.push_back(standin_backend("SCPH-5501", kScph5501, kBiosImageBytes, false));
  testing::internal::CaptureStderr();
  EXPECT_EQ(resolve_bios_for_runtime("gone.bin", nullptr, true), built_in_file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(resolve_bios_for_runtime("retail.bin", nullptr, true), dir_ / "retail.bin");
  EXPECT_EQ(g_bios_standin.active->image->crc32, kScph5501);
  EXPECT_EQ(resolve_bios_for_runtime("retail.bin", nullptr, false), built_in_file) << "not chosen: not looked at";

  // Built-in not allowed: a refused file ends the choice; no file asks.
  settings_set(&SettingsInForce::openbios_allowed, 0);
  qvtest::write_file(dir_ / "wrong.bin", std::string(1000, 'w'));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_bios_for_runtime("wrong.bin", nullptr, true).empty());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("BIOS Mismatch: That BIOS (1000 bytes"));
  frontend_set(&FrontendState::picker_game_name, "Kesto");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_bios_for_runtime("bios/openbios.bin", nullptr, false).empty());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("Kesto — PlayStation BIOS needed: Kesto requires a PlayStation BIOS.\n\nStep 1 of 2"));
  EXPECT_THAT(err, HasSubstr("This build requires the exact image it was compiled from: SCPH-5501 (512 KB). Usually "
                             "named SCPH1001.BIN and exactly 512 KB."));
  EXPECT_THAT(err, HasSubstr("quorvalen: headless — cannot prompt for 'Kesto — Step 1 of 2: select PlayStation BIOS "
                             "(SCPH-5501 (512 KB))'.\n  Supply it on the command line:  --bios <path>"));

  // The built-in image missing beside the executable.
  settings_set(&SettingsInForce::openbios_allowed, 1);
  fs::remove(built_in_file);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_bios_for_runtime("", nullptr, false).empty());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Bundled BIOS Missing: This build ships its own BIOS (OPENBIOS), but the bundled image is "
                        "missing or does not match.\n\nExpected next to the executable:\nbios/openbios.bin\n\n"
                        "Reinstall or rebuild.\n"));
}

TEST_F(BiosChoice, LauncherVerifyRecords) {
  qvtest::write_file(dir_ / "small.bin", std::string(1000, 'x'));
  qvtest::write_file(dir_ / "scph1001.bin", image_with_crc(kScph1001, 'a'));
  qvtest::write_file(dir_ / "scph5501.bin", image_with_crc(kScph5501, 'b'));
  qvtest::write_file(dir_ / "other.bin", image_with_crc(0x12345678u, 'c'));
  const std::string small = (dir_ / "small.bin").string(), s1001 = (dir_ / "scph1001.bin").string(),
                    s5501 = (dir_ / "scph5501.bin").string(), other = (dir_ / "other.bin").string();
  struct Case {
    const char *what;
    bool built_in, openbios, modules, retail_5501;
    std::vector<std::string> cached;
    std::string field;
    int32_t ok, crc_mismatch, needs;
    std::string status;
  };
  const Case kCases[] = {
      {"empty field", true, true, false, false, {}, "", 1, 0, 0, "Using bundled OpenBIOS."},
      {"empty field, BIOS required", true, false, false, false, {}, "", 0, 0, 0,
       "PlayStation BIOS required (SCPH1001.BIN)."},
      {"built-in only", true, true, false, false, {}, s1001, 0, 0, 0,
       "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the BIOS field to play."},
      {"missing", true, true, true, false, {}, (dir_ / "nope.bin").string(), 0, 0, 0, "BIOS file not found."},
      {"wrong size", true, true, true, false, {}, small, 0, 0, 0,
       "BIOS must be exactly 524288 bytes (got 1000). Use SCPH1001.BIN."},
      {"unknown image, no modules", true, true, false, true, {}, other, 0, 1, 0,
       "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or clear "
       "the field for OpenBIOS."},
      {"registered retail image", true, true, false, true, {}, s5501, 1, 1, 0,
       "CRC32 8D8CB7E4 (this build expects SCPH-1001, CRC32 37157331)."},
      {"known image, not built", true, true, true, false, {}, s1001, 0, 0, 1,
       "SCPH-1001 (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch."},
      {"known image, built", true, true, true, false, {s1001}, s1001, 1, 0, 0, "SCPH-1001 (CRC OK, ready)."},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    standin_reset();
    frontend_reset();
    settings_reset();
    if (c.built_in) g_bios_standin.backends.push_back(standin_backend("OPENBIOS", 1, kBiosImageBytes, true));
    if (c.retail_5501) g_bios_standin.backends.push_back(standin_backend("SCPH-5501", kScph5501, kBiosImageBytes, false));
    settings_set(&SettingsInForce::openbios_allowed, c.openbios);
    g_bios_standin.modules_supported = c.modules;
    g_bios_standin.cached_files = c.cached;
    VelderLauncherCBiosVerify rec = verify(c.field);
    EXPECT_EQ(rec.ok, c.ok);
    EXPECT_EQ(rec.crc_mismatch, c.crc_mismatch);
    EXPECT_EQ(rec.needs_prepare, c.needs);
    EXPECT_EQ(rec.fixed, 0);
    EXPECT_EQ(std::string(rec.text), c.status);
  }
  EXPECT_EQ(ae_bios_verify("x", nullptr), 0);
}

TEST_F(BiosChoice, DiscoveryPrefersTheBiosFolderAndNeverTheBuiltInImage) {
  const fs::path exe = dir_ / "game" / "bin";
  fs::create_directories(exe);
  const PsxBiosBackend *b0 = install_built_in();
  // The built-in image under a discovery name is never accepted.
  qvtest::write_file(exe / "bios" / "SCPH1001.BIN", openbios_);
  EXPECT_TRUE(discover_retail_bios_from(exe).empty());
  (void)b0;
  // A known image whose module can be built is accepted without a backend.
  g_bios_standin.modules_supported = true;
  qvtest::write_file(exe / "scph1001.bin", image_with_crc(kScph1001, 'q'));
  qvtest::write_file(dir_ / "game" / "bios" / "SCPH-1001.BIN", image_with_crc(kScph1001, 'z'));
  EXPECT_EQ(discover_retail_bios_from(exe), exe / "scph1001.bin");
  fs::remove(exe / "scph1001.bin");
  EXPECT_EQ(discover_retail_bios_from(exe), dir_ / "game" / "bios" / "SCPH-1001.BIN") << "one level up";
}

}  // namespace
