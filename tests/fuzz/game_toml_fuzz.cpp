// Fuzz target: game.toml through the whole loader. Any text either loads into
// a GameConfig or is refused with one exception; a load must never crash,
// hang or read outside its buffers (the TOML library itself included).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>

#include "config/config_loader.h"
#include "config/overlay_codegen_hash.h"

namespace fs = std::filesystem;

namespace {
// A project folder of its own under the fuzzer's working folder, so relative
// paths in the text resolve there and nothing outside is written.
const fs::path &work_file() {
  static const fs::path file = [] {
    const fs::path dir = fs::current_path() / "project";
    fs::create_directories(dir / ".git");
    return dir / "game.toml";
  }();
  return file;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fs::path &file = work_file();
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
  try {
    const QuorvalenV4::GameConfig cfg = QuorvalenV4::load_game_config(file);
    if (cfg.config_path != file) __builtin_trap();
    (void)QuorvalenV4::overlay_codegen_config_hash(cfg);  // every accepted record hashes
  } catch (const std::exception &) {
    // A refusal is an answer.
  }
  return 0;
}
