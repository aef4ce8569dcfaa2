// config/option_readers.h — the readers of game.toml's option-block keys that
// need more than their row's type: lists, tables, keys that read a second key
// or write two members. Private to config/.
#pragma once

#include <filesystem>

#include <toml.hpp>

#include "config/runtime_config.h"

namespace QuorvalenV4 {

// A present key of game.toml's option block, handed to its row's reader.
struct OptionRead {
  const toml::value &value;              // the key's value
  const toml::value &section;            // the table that holds it
  const std::filesystem::path &root;     // the project folder relative paths resolve against
};

void read_languages(const OptionRead &in, RuntimeConfig &rc);
void read_controller_kind(const OptionRead &in, RuntimeConfig &rc);
void read_memcard_dir(const OptionRead &in, RuntimeConfig &rc);
void read_old_warm_route(const OptionRead &in, RuntimeConfig &rc);
void read_warm_routes(const OptionRead &in, RuntimeConfig &rc);
void read_persist_dir(const OptionRead &in, RuntimeConfig &rc);
void read_counter_sites(const OptionRead &in, RuntimeConfig &rc);
void read_region_floor(const OptionRead &in, RuntimeConfig &rc);
void read_native_block(const OptionRead &in, RuntimeConfig &rc);
void read_gate(const OptionRead &in, RuntimeConfig &rc);
void read_bloom(const OptionRead &in, RuntimeConfig &rc);
void read_post_shader(const OptionRead &in, RuntimeConfig &rc);
void read_default_analog(const OptionRead &in, RuntimeConfig &rc);
void read_default_mode(const OptionRead &in, RuntimeConfig &rc);
void read_direct_shortcut(const OptionRead &in, RuntimeConfig &rc);

}  // namespace QuorvalenV4
