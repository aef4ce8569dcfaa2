// config/game_options.h — persistent game options: small guest-RAM fields
// (1 or 2 bytes) whose values are carried from one run of the game to the
// next in a text file.
//
// load_game_options reads the schema shipped beside game.toml
// (game_options.toml). The game_options_* functions arm up to 32 fields,
// read the options file named after the game at start-up, hold its values
// for the store filter (which nothing in translated code calls, so they are
// never written into guest memory), and write the file from the fields'
// guest values at exit. The options file:
//
//   # Persistent game options (issue #5). Written by the runtime on exit.
//   format_version=1
//   <name>=<unsigned value>        one line per armed field, in field order
//
// All on the emulation thread: configuration at start-up, the save in an
// exit handler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace QuorvalenV4 {

// One [[option]] of game_options.toml.
struct GameOption {
  std::string name;            // its key in the options file
  uint32_t addr = 0;           // guest address of the field
  int32_t size = 0;            // 1 or 2 bytes, little-endian in guest RAM
  uint32_t init_store_pc = 0;  // the game's instruction that stores the initial value
  bool has_range = false;      // max (and with it min) given
  int64_t min = 0;
  int64_t max = 0;
};

// The options of the file at path: empty when the path is empty, when no
// file exists there or when it lists no option; throws with a one-sentence
// message on an invalid file (TOML syntax, a missing or mistyped key, a bad
// hexadecimal text, a size other than 1 or 2, max below min).
std::vector<GameOption> load_game_options(const std::filesystem::path &path);

}  // namespace QuorvalenV4

extern "C" {
// Arms min(count, 32) fields (none when path is null or count <= 0) and reads
// the options file at path: a value line counts when its name matches a
// field exactly and its value lies within the field's bounds; a
// format_version above 1 refuses the file's values. A missing file is a
// first run. Either bounds array may be null (no bound). Names are kept to
// their first 31 characters; the path is kept whole.
void game_options_configure(const char *path, const uint32_t *addrs, const uint8_t *sizes, const char *const *names,
                            const int32_t *mins, const int32_t *maxs, int count);
// The value a guest store of value at addr should store: the file's value
// for the first armed field at that address (physically) when the file gave
// one, else value unchanged.
uint32_t psx_game_option_store(uint32_t addr, uint32_t value);
// Writes the options file from the fields' guest values, replacing it
// through a temporary sibling; nothing when no field is armed, or when every
// value is 0 and no file was read. Fit for an exit handler.
void game_options_save_now(void);
// The module's state as one line of JSON, cut to the buffer (always ended by
// a NUL when size > 0); the length the whole text needs.
int game_options_debug_json(char *buffer, int size);
}
