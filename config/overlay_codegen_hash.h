// config/overlay_codegen_hash.h — the 32-bit digest of the game.toml settings
// that reach code generated for run-time loaded code; it names the shard
// cache's folder, so shards compiled under one configuration are never loaded
// under another.
#pragma once

#include <cstdint>

#include "config/config_loader.h"

namespace QuorvalenV4 {
// Not built yet: with no shard ever compiled there is nothing to tell apart,
// and the value is 0 (as when the overlay cache is off).
uint32_t overlay_codegen_config_hash(const GameConfig &cfg);
}  // namespace QuorvalenV4
