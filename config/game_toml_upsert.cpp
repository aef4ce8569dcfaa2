// config/game_toml_upsert.cpp — the game.toml controller key upsert.
//
// Least form: game.toml is left as it is; the launcher's multitap choice
// still applies for the run.
#include "config/game_toml_upsert.h"

namespace QuorvalenV4 {
bool upsert_game_toml_controller_bool(const std::filesystem::path &, const char *, bool) { return false; }
}  // namespace QuorvalenV4
