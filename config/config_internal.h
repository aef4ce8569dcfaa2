// config/config_internal.h — what the section readers of game.toml share:
// the error helper, key lookups, hex lists and the fields of an R3000A word.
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
#include "config/toml_text.h"

namespace QuorvalenV4::config_detail {

template <typename... Args>
[[noreturn]] void fail(fmt::format_string<Args...> f, Args &&...args) {
  throw std::runtime_error(fmt::format(f, std::forward<Args>(args)...));
}

// Runs the game options file's reader; a key the TOML library could not
// read (a required key missing, a value of another type) leaves as one
// sentence after the file's path ("<path>: line 3: bad_cast to string (the
// actual type is integer)") instead of the library's excerpt of the file.
// The reader's own refusals pass unchanged. game.toml and BIOS profiles let
// the library's errors through as they are.
template <typename Read>
auto reading_keys(const std::string &where, Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const toml::exception &e) {
    fail("{}: {}", where, toml_error_sentence(e));
  } catch (const std::out_of_range &e) {  // toml::find's missing key
    fail("{}: {}", where, toml_error_sentence(e));
  }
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

// The file name of a path as written in a configuration file, whichever
// separator it uses.
inline std::string last_component(const std::string &path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// KUSEG, KSEG0 and KSEG1 spellings of one location share this address.
constexpr uint32_t physical(uint32_t address) { return address & 0x1FFFFFFFu; }

// The fields of an R3000A instruction word.
struct InsnFields {
  uint32_t opcode, rs, rt, rd, shamt, funct, imm;
};
constexpr InsnFields fields_of(uint32_t w) {
  return {w >> 26, (w >> 21) & 31, (w >> 16) & 31, (w >> 11) & 31, (w >> 6) & 31, w & 63, w & 0xFFFF};
}

// Opcodes and SPECIAL function codes the site checks name.
constexpr uint32_t kOpSpecial = 0, kOpBeq = 4, kOpBne = 5, kOpAddi = 8, kOpAddiu = 9, kOpSlti = 10, kOpSltiu = 11,
                   kOpOri = 13, kOpLui = 15;
constexpr uint32_t kFunctAnd = 36, kFunctSlt = 42, kFunctSltu = 43;

// A SPECIAL instruction with this function code and shamt 0 (bits 10..0).
constexpr bool is_special(uint32_t w, uint32_t funct) { return (w >> 26) == kOpSpecial && (w & 0x7FF) == funct; }

// The readers of the widescreen tables, in the order load_game_config runs them.
void read_netplay(const toml::value &root, GameConfig &cfg);
void read_widescreen(const toml::value &root, GameConfig &cfg);
void read_widescreen_cull(const toml::value &cull, GameConfig &cfg);
void read_signed_x_bounds(const toml::value &sites, GameConfig &cfg);
void read_aspect_cone(const toml::value &cone, GameConfig &cfg);

}  // namespace QuorvalenV4::config_detail
