// config/config_internal.h — what the section readers of game.toml share:
// the error helper, key lookups and hex lists.
// Private to config/.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <toml.hpp>

#include "config/config_loader.h"

namespace QuorvalenV4::config_detail {

template <typename... Args>
[[noreturn]] void fail(fmt::format_string<Args...> f, Args &&...args) {
  throw std::runtime_error(fmt::format(f, std::forward<Args>(args)...));
}

// The key's value, or null when the table does not hold it. A value that is
// not a table fails here with the TOML library's own error.
inline const toml::value *find_key(const toml::value &table, const char *key) {
  if (!table.contains(key)) return nullptr;
  return &table.as_table().at(key);
}

inline const std::string &str_of(const toml::value &v) { return v.as_string().str; }

// A TOML array of hex texts, in file order.
inline std::vector<uint32_t> hex_list(const toml::value &v, const std::string &field) {
  std::vector<uint32_t> out;
  for (const toml::value &e : v.as_array()) out.push_back(parse_hex(str_of(e), field));
  return out;
}
inline std::vector<uint32_t> optional_hex_list(const toml::value &table, const char *key, const std::string &field) {
  const toml::value *v = find_key(table, key);
  return v ? hex_list(*v, field) : std::vector<uint32_t>{};
}

// A required hex text of a site table; a missing key is the library's error.
inline uint32_t required_hex(const toml::value &table, const char *key, const std::string &field) {
  return parse_hex(toml::find<std::string>(table, key), field);
}

// KUSEG, KSEG0 and KSEG1 spellings of one location share this address.
constexpr uint32_t physical(uint32_t address) { return address & 0x1FFFFFFFu; }

// The section readers, in the order load_game_config runs them.
void read_netplay(const toml::value &root, GameConfig &cfg);

}  // namespace QuorvalenV4::config_detail
