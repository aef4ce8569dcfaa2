// config/overlay_codegen_hash.h — the 32-bit digest of the game.toml settings
// that reach code generated for run-time loaded code; it names the shard
// cache's folder, so shards compiled under one configuration are never loaded
// under another.
#pragma once

#include <cstdint>

#include "config/config_loader.h"

namespace QuorvalenV4 {
// FNV-1a over the settings that reach generated code (the widescreen, cull
// and mod instruction sites, the recompiler patches and the load-charge
// batch); nothing else of the record takes part. Independent of the order of
// entries in game.toml and, where sites are compared physically, of their
// KSEG spelling.
uint32_t overlay_codegen_config_hash(const GameConfig &cfg);
}  // namespace QuorvalenV4
