// config/toml_text.h — the one door through which configuration text reaches
// the TOML library.
//
// TOML text must be UTF-8, and the library (toml11 3.7) reads past the end of
// its buffer on a literal string holding an invalid sequence. It also parses
// nested arrays and inline tables recursively and destroys nested tables
// recursively, so deep nesting (brackets, braces, or dotted keys and table
// headers) overflows the stack before any rule of ours could refuse it. Every
// reader of a configuration file (game.toml, settings.toml,
// game_options.toml, BIOS profiles, psx-translate's --game-toml, mod
// manifests) parses through these functions, which refuse such text before
// the library sees it; TOML readers in other layers check with
// qv::platform::utf8_error_offset the same way.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include <toml.hpp>

namespace QuorvalenV4 {

// Open arrays and inline tables at one point, and parts of one dotted key or
// table header; each a separate bound.
constexpr int kMaxTomlNesting = 32;
// A configuration file larger than this is refused unread.
constexpr uint64_t kMaxConfigFileBytes = 16u << 20;  // 16 MiB

// The first nesting bound the text breaks, as a sentence; empty when it
// keeps them.
std::string toml_nesting_problem(std::string_view text);

// Parses TOML text; name is the file name the library's messages carry.
// Text that is not UTF-8 throws toml::syntax_error whose message is
// "byte <offset> is not valid UTF-8", text that nests too deep one whose
// message is toml_nesting_problem's sentence (callers name the file as they
// do for every syntax error); other syntax errors are the library's own.
toml::value parse_toml_text(std::string text, const std::string &name);

// Reads a whole file and parses it as parse_toml_text does. Only a regular
// file is read, opened without waiting (a FIFO in a configuration file's
// place is refused at once instead of holding the start-up); one that cannot
// be opened or read, or is larger than kMaxConfigFileBytes, throws
// std::runtime_error with one sentence naming the file.
toml::value parse_toml_file(const std::filesystem::path &path);

// A failure of a parse or of a key's read as one sentence: the library's
// reports (a headline, then an excerpt of the file with a caret and a note,
// then hints) become "line <n>: <headline> (<note>)", without the library's
// function name; the line is the one the report points at, left out when it
// names none. Any other exception gives the first line of its text.
std::string toml_error_sentence(const std::exception &e);

}  // namespace QuorvalenV4
