// tests/launcher/launcher_test_util.cpp — see launcher_test_util.h.
#include "tests/launcher/launcher_test_util.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "launcher/model/model_sidecars.h"

namespace launcher_test {

namespace {
// Builds the ready-made game record, settings, scratch folders and models that the launcher's
// tests start from. psx_game stores pointers to the static tables below, so its record stays
// usable after the function returns. WorkFolder and NoDesktopDialogs change state of the whole
// process (working folder, program folder, PATH) and undo it in their destructors, so two of a
// kind must nest. make_model joins settings and a game record into an initialised model.
const char *const kRenderers[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
const char *const kFilterLabels[] = {"Nearest", "Bilinear", "xBR"};
// Pairs with kFilterLabels by index, yet a value is not its index: "xBR" at index 2 stands for 3.
const int32_t kFilterValues[] = {0, 1, 3};
const char *const kIrLabels[] = {"Native", "720p", "1080p", "1440p", "4K", "5K", "8K", "Match display"};
const int32_t kIrValues[] = {1, 720, 1080, 1440, 2160, 2880, 4320, -1};
const char *const kShortcuts[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};
}  // namespace

VelderLauncherCGameInfo psx_game() {
  VelderLauncherCGameInfo info;
  // Clears the record first, so a field not set below reads as zero or null.
  std::memset(&info, 0, sizeof info);
  info.title = "Kesto";
  info.system_name = "PLAYSTATION";
  info.profile_id = "psx";
  info.content_noun = "Disc";
  info.player_slots = 2;
  info.input_sources_offered = info.pad_modes_offered = 1;
  info.window_size_offered = info.renderer_offered = info.internal_resolution_offered = 1;
  info.antialiasing_offered = info.texture_filter_offered = info.screen_kind_offered = 1;
  info.spu_hq_offered = info.fmv_filter_offered = info.scanlines_offered = 1;
  info.rewind_offered = info.vsync_offered = info.perspective_texturing_offered = 1;
  info.dynamic_resolution_offered = info.render_threads_offered = 1;
  info.deadzone_steps = 1;
  info.host_bindings = 1;
  info.renderer_labels = kRenderers;
  info.renderer_count = 3;
  info.texture_filter_labels = kFilterLabels;
  info.texture_filter_values = kFilterValues;
  info.texture_filter_count = 3;
  info.internal_resolution_labels = kIrLabels;
  info.internal_resolution_values = kIrValues;
  info.internal_resolution_count = 8;
  info.assist_shortcut_labels = kShortcuts;
  info.assist_shortcut_count = 4;
  // Static because the record keeps only the pointer; a plain local array would be gone once the
  // function returns.
  static const int32_t kShortcutHotkeys[] = {14, 15, 4, 17};  // Rewind, SaveStateMenu, Turbo, TurboToggle
  info.assist_shortcut_hotkeys = kShortcutHotkeys;
  return info;
}

VelderLauncherCSettings plain_settings() {
  VelderLauncherCSettings s;
  std::memset(&s, 0, sizeof s);
  s.window_scale = 2;
  s.window_width = 1280;
  s.renderer = 1;
  s.supersampling = 1;
  s.internal_resolution = 1;
  s.fmv_filter = 4;
  s.vsync = 1;
  s.rewind_depth = 100;
  s.rewind_interval = 4;
  s.audio_rate = 44100;
  s.volume = 100;
  return s;
}

WorkFolder::WorkFolder() {
  char cwd[PATH_MAX];
  // Read before the chdir below. If it fails, old_cwd_ stays empty and the destructor leaves the
  // working folder alone.
  if (::getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
  std::filesystem::create_directories(dir_.path() / "program");
  if (::chdir(dir_.path().c_str()) != 0) std::perror("chdir");
  lm_set_program_folder((dir_.path() / "program").c_str());
}

// The body runs before dir_ is destroyed, so the process has left the scratch folder by then.
WorkFolder::~WorkFolder() {
  lm_set_program_folder(nullptr);
  if (!old_cwd_.empty() && ::chdir(old_cwd_.c_str()) != 0) std::perror("chdir");
}

std::string WorkFolder::write(const std::string &name, const std::vector<uint8_t> &bytes) const {
  const std::string path = file(name);
  // Creates missing parent folders, so a name such as "games/game.cue" works in a fresh folder.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f) {
    // An empty vector may have a null data pointer, so nothing is written and the file is left
    // empty.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

std::string WorkFolder::write(const std::string &name, const std::string &text) const {
  return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::unique_ptr<LauncherModel> make_model(const VelderLauncherCSettings *settings,
                                          const VelderLauncherCGameInfo *info, const char *rom) {
  auto model = std::make_unique<LauncherModel>();
  launcher_model_init(model.get(), settings, info, rom);
  return model;
}

NoDesktopDialogs::NoDesktopDialogs(const WorkFolder &folder) {
  const char *path = std::getenv("PATH");
  // getenv may return null, which a std::string cannot be built from.
  old_path_ = path ? path : "";
  std::filesystem::create_directories(folder.file("empty-bin"));
  setenv("PATH", folder.file("empty-bin").c_str(), 1);
}

NoDesktopDialogs::~NoDesktopDialogs() { setenv("PATH", old_path_.c_str(), 1); }

int accept_any_disc(const char *, VelderLauncherCDiscVerify *out) {
  std::snprintf(out->serial, sizeof out->serial, "QVTS_000.01");
  out->serial_ok = 1;
  out->status = 1;
  return 1;
}

}  // namespace launcher_test
