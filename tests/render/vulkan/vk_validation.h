// tests/render/vulkan/vk_validation.h — the Khronos validation layer for a
// test process: on for every Vulkan instance the process (or a program it
// starts with env()) creates, writing every message to a log file of its
// own; any line in that file fails the test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vktest {

inline const char *kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
inline const char *kValidationManifest = "/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json";

class Validation {
 public:
  // A settings file and an empty log in a folder of this process.
  explicit Validation(const std::string &tag) {
    dir_ = std::filesystem::temp_directory_path() / ("qv_vkval_" + tag + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    log_ = dir_ / "validation.log";
    std::ofstream(dir_ / "vk_layer_settings.txt")
        << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
        << "khronos_validation.log_filename = " << log_.string() << "\n"
        << "khronos_validation.report_flags = error,warn,perf\n";
    clear();
  }
  ~Validation() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static bool layer_installed() { return std::filesystem::exists(kValidationManifest); }
  // The environment of a Vulkan process: lavapipe unless the caller names
  // another driver, the layer, its settings.
  std::vector<std::string> env(const char *icd = kLavapipe) const {
    return {std::string("VK_ICD_FILENAMES=") + icd, "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation",
            "VK_LAYER_SETTINGS_PATH=" + dir_.string()};
  }
  // The same for this process (before any Vulkan instance exists).
  void apply_here() const {
    if (!std::getenv("VK_ICD_FILENAMES")) setenv("VK_ICD_FILENAMES", kLavapipe, 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    setenv("VK_LAYER_SETTINGS_PATH", dir_.string().c_str(), 1);
  }
  std::string messages() const {
    std::ifstream f(log_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void clear() const { std::ofstream(log_, std::ios::trunc).flush(); }

 private:
  std::filesystem::path dir_, log_;
};

}  // namespace vktest
