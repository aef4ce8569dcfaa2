// Small helpers shared by the frontend tests: a temporary folder per test,
// file writing and reading, and scoped environment and working folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "diag/switches.h"

namespace qvtest {

namespace fs = std::filesystem;

inline fs::path make_temp_dir(const char *prefix) {
  const auto *info = testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::temp_directory_path() /
                 (std::string(prefix) + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline fs::path write_file(const fs::path &p, const std::string &bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

inline std::string read_file(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class TempDirTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("qv_fe_"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// Sets or clears one environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
    psx_switch_cache_reset();
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
    psx_switch_cache_reset();
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path &dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// A 2048-byte-sector image with a primary volume descriptor at sector 16 and
// the given text (a SYSTEM.CNF line, for example) in sector 17.
inline std::string iso_image(const std::string &boot_text, size_t sectors = 24) {
  std::string img(sectors * 2048, '\0');
  const size_t pvd = 16 * 2048;
  img[pvd] = 1;
  img.replace(pvd + 1, 5, "CD001");
  img[pvd + 6] = 1;
  img.replace(pvd + 40, 8, "QVTEST  ");
  img.replace(17 * 2048, boot_text.size(), boot_text);
  return img;
}

}  // namespace qvtest
