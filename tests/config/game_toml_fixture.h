// tests/config/game_toml_fixture.h — a game.toml (or another TOML file)
// written by the test into a folder of its own (a project root), loaded, and
// the loader's message with the file's path shown as {}. Shared by the
// loader's section tests and the BIOS profile's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "config/config_loader.h"

namespace qv_test {

// A folder of the test's own (a project root) that TOML files are written into.
class TomlDirTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_toml_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_suite()->name() + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / ".git");  // the project root
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::filesystem::path &rel, const std::string &text) {
    std::filesystem::path p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // The message load(path) throws, with the path written as {}; "(loaded)"
  // when it loads.
  template <class Load>
  static std::string failure_of(const std::string &path, Load load) {
    try {
      load(path);
    } catch (const std::exception &e) {
      std::string msg = e.what();
      for (size_t at; (at = msg.find(path)) != std::string::npos;) msg.replace(at, path.size(), "{}");
      return msg;
    }
    return "(loaded)";
  }

  std::filesystem::path dir_;
};

class GameTomlTest : public TomlDirTest {
 protected:
  QuorvalenV4::GameConfig load(const std::string &text) {
    return QuorvalenV4::load_game_config(write("game.toml", text));
  }
  // The message load_game_config throws, with the file's path written as {}.
  std::string failure(const std::string &text) {
    return failure_of(write("game.toml", text).string(),
                      [](const std::string &path) { QuorvalenV4::load_game_config(path); });
  }
};

inline const char kAddresses[] =
    "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"1000\"\nstack_base = \"801FFF00\"\n";
inline const char kRecompiler[] = "[recompiler]\nseeds = \"seeds.txt\"\n";

// A loadable game.toml: [game] with the given keys, then rest.
inline std::string game(const std::string &extra_game_keys = kAddresses, const std::string &rest = kRecompiler) {
  return "[game]\nname = \"Kesto\"\nexe = \"GAME.EXE\"\n" + extra_game_keys + rest;
}
// The minimal file followed by more tables.
inline std::string with(const std::string &tables) { return game() + tables; }

// R3000A words, and a word as the hex text game.toml holds.
constexpr uint32_t special(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t shamt = 0) {
  return rs << 21 | rt << 16 | rd << 11 | shamt << 6 | funct;
}
constexpr uint32_t itype(uint32_t opcode, uint32_t rs, uint32_t rt, uint32_t imm) {
  return opcode << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t kAnd = 36, kSlt = 42, kSltu = 43, kSll = 0, kMult = 24;
constexpr uint32_t kBeq = 4, kBne = 5, kAddi = 8, kAddiu = 9, kSlti = 10, kSltiu = 11, kOri = 13, kLui = 15;
inline std::string hex(uint32_t v) { return fmt::format("\"{:08X}\"", v); }

}  // namespace qv_test
