// config/game_options.cpp — persistent game options.
//
// Least form: the schema is not read yet, so no game has options; nothing is
// armed, read or written.
#include "config/game_options.h"

namespace QuorvalenV4 {
std::vector<GameOption> load_game_options(const std::filesystem::path &) { return {}; }
}  // namespace QuorvalenV4

extern "C" void game_options_configure(const char *, const uint32_t *, const uint8_t *, const char *const *,
                                       const int32_t *, const int32_t *, int) {}

extern "C" void game_options_save_now(void) {}
