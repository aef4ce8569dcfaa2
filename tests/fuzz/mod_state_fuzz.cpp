// Fuzz target: the mod selection file state.toml. Whatever loads must save,
// and what was saved must load again and save to the same text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "mods/package/mod_packages.h"
#include "tests/fuzz/fuzz_scratch_file.h"

namespace {

std::string read_text(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of its own for this process, removed at exit.
const std::filesystem::path &scratch_root() {
  struct Root {
    std::filesystem::path path;
    Root() : path(fuzz_scratch_file("mod_state", ".d")) { std::filesystem::create_directories(path); }
    ~Root() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Root root;
  return root.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::filesystem::path &root = scratch_root();
  {
    std::ofstream out(root / "state.toml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
  }
  QuorvalenV4::ModPackageManager catalog(root);
  std::string error;
  if (!catalog.load_state(&error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (!catalog.save_state(&error)) return 0;  // a text that is not UTF-8 is refused, not written
  const std::string first = read_text(root / "state.toml");
  QuorvalenV4::ModPackageManager again(root);
  if (!again.load_state(&error) || !again.save_state(&error)) __builtin_trap();
  if (read_text(root / "state.toml") != first) __builtin_trap();
  return 0;
}
