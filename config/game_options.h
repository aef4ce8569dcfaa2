// config/game_options.h — persistent game options: small guest-RAM fields
// whose values are carried from one run to the next.
//
// load_game_options reads the schema shipped beside game.toml
// (game_options.toml); the game_options_* functions arm up to 32 fields,
// read the options file named after the game and write it at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace QuorvalenV4 {

// One option of game_options.toml.
struct GameOption {
  std::string name;            // its key in the options file
  uint32_t addr = 0;           // guest address of the field
  int32_t size = 0;            // 1 or 2 bytes
  uint32_t init_store_pc = 0;  // the instruction that stores the initial value
  bool has_range = false;      // max (and with it min) given
  int64_t min = 0;
  int64_t max = 0;
};

// The options of the file at path: empty when the path is empty, when no
// file exists there or when it lists no option; throws with a one-sentence
// message on an invalid file.
std::vector<GameOption> load_game_options(const std::filesystem::path &path);

}  // namespace QuorvalenV4

extern "C" {
// Arms up to 32 fields and reads the options file at path. Either bounds
// array may be null.
void game_options_configure(const char *path, const uint32_t *addrs, const uint8_t *sizes, const char *const *names,
                            const int32_t *mins, const int32_t *maxs, int count);
// Writes the options file from the fields' guest values; fit for atexit.
void game_options_save_now(void);
}
