// tests/launcher/launcher_test_util.h — what the launcher model's tests
// share: a game record filled as this program's host fills it, and a
// scratch folder that is also the working folder and the program's folder,
// so the sidecars a test writes stay inside it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "tests/input/host_input_util.h"

namespace launcher_test {

using host_input_test::ScratchDir;

// The PlayStation game record: profile "psx", the offered rows, three
// renderer labels, the texture filter and internal resolution tables.
VelderLauncherCGameInfo psx_game();

// A zero-filled settings record with the values a host gives a new player.
VelderLauncherCSettings plain_settings();

// Works in a scratch folder: the working folder and, as "program/" inside
// it, the program's folder; both are restored when the object goes.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  std::string file(const std::string &name) const { return dir_.file(name); }
  std::string program_file(const std::string &name) const { return dir_.file("program/" + name); }
  // Writes bytes (or text) to a file of the folder and returns its path.
  std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const;
  std::string write(const std::string &name, const std::string &text) const;

 private:
  ScratchDir dir_;
  std::string old_cwd_;
};

// While it lives, PATH is an empty folder of the work folder: no desktop
// dialog can run, so every pick opens the launcher's built-in browser.
class NoDesktopDialogs {
 public:
  explicit NoDesktopDialogs(const WorkFolder &folder);
  ~NoDesktopDialogs();

 private:
  std::string old_path_;
};

// The host's disc check as a test wants it: every file is the verified disc
// "QVTS_000.01".
int accept_any_disc(const char *path, VelderLauncherCDiscVerify *out);

// The model lives on the heap: it is larger than a test's stack likes.
std::unique_ptr<LauncherModel> make_model(const VelderLauncherCSettings *settings,
                                          const VelderLauncherCGameInfo *info, const char *rom = nullptr);

// A PlayStation model of plain settings in a work folder.
class PsxModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    info = psx_game();
    settings = plain_settings();
    model = make_model(&settings, &info);
  }
  WorkFolder folder;
  VelderLauncherCGameInfo info;
  VelderLauncherCSettings settings;
  std::unique_ptr<LauncherModel> model;
};

}  // namespace launcher_test
