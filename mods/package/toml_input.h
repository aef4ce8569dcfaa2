// mods/package/toml_input.h — how manifest.toml and state.toml reach the TOML
// library: read whole with a size bound, checked for UTF-8 and for nesting
// depth before the library parses them, and the three ways a key is read.
//
// The bounds keep a hostile file from exhausting memory or the stack: the
// library parses nested arrays and inline tables recursively and destroys
// nested tables recursively, so deep nesting (brackets, braces, or dotted
// keys and table headers) would overflow the stack before any rule of ours
// could refuse it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <toml.hpp>

#include "config/toml_text.h"

namespace QuorvalenV4::modpkg {

constexpr uint64_t kMaxTomlFileBytes = 1u << 20;  // 1 MiB
// The nesting bounds are those of every configuration file.
using QuorvalenV4::kMaxTomlNesting;
using QuorvalenV4::toml_nesting_problem;

// Reads and parses one file. Throws std::runtime_error with one sentence for
// a file that cannot be read, is larger than 1 MiB or nests too deep; the
// library's exceptions for text that is not TOML.
toml::value parse_bounded_toml_file(const std::filesystem::path &path);

// A failure of the read as one sentence ("line <n>: <what is wrong>"), as
// every configuration reader words it.
using QuorvalenV4::toml_error_sentence;

// The text as a TOML basic string, for the files this code writes.
std::string quote_toml(const std::string &text);

// Key modes. required: absent or of another type is the library's error.
// optional: absent gives the default, another type the library's error.
// lenient: absent or of another type gives the default.
std::string required_string(const toml::value &table, const char *key);
int64_t required_int(const toml::value &table, const char *key);
bool required_bool(const toml::value &table, const char *key);
std::string optional_string(const toml::value &table, const char *key, const std::string &fallback);
std::string lenient_string(const toml::value &table, const char *key, const std::string &fallback);
int64_t lenient_int(const toml::value &table, const char *key, int64_t fallback);
bool lenient_bool(const toml::value &table, const char *key, bool fallback);

}  // namespace QuorvalenV4::modpkg
