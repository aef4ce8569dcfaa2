// tests/harness/memcard_program_test.cpp — the memory-card guest program
// through psx-harness with a card folder: the first run saves a sector, a
// second run of the runner reads it back from the card file.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness_test_util.h"

namespace {

using namespace qv_harness_test;

constexpr size_t kImage = 131072;
constexpr size_t kSaveSector = 0x3F0;

RunResult run_memcard_program(const fs::path &cards, const fs::path &cwd) {
  return run_program({harness_program().string(), "--exe", guest_test_exe("memcard_test").string(), "--game-lib",
                      game_library("memcard_test").string(), "--memcard-dir", cards.string(), "--timeout-s", "120"},
                     cwd);
}

void expect_clean_pass(const RunResult &r) {
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_FALSE(lines_starting(r.output, "tty: PASS ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 0 ").size(), 1u) << r.output;
}

TEST(MemcardProgram, SavesAndReadsBackAfterARestart) {
  ScratchFolder dir;
  const fs::path cards = dir.file("cards");

  const RunResult first = run_memcard_program(cards, dir.path());
  expect_clean_pass(first);
  EXPECT_EQ(lines_starting(first.output, "tty: memcard: no previous save").size(), 1u) << first.output;

  // The save is in the card file, where the formatted card had 0xFF.
  const std::string card = read_bytes(cards / "card1.mcd");
  ASSERT_EQ(card.size(), kImage);
  EXPECT_EQ(card.substr(0, 2), "MC");
  EXPECT_EQ(card.substr(kSaveSector * 128, 22), "QUORVALEN MEMCARD TEST");
  EXPECT_EQ(read_bytes(cards / "card2.mcd").size(), kImage) << "both slots hold a card";

  const RunResult second = run_memcard_program(cards, dir.path());
  expect_clean_pass(second);
  EXPECT_EQ(lines_starting(second.output, "tty: memcard: previous save found").size(), 1u) << second.output;
  EXPECT_EQ(read_bytes(cards / "card1.mcd"), card) << "reading changes nothing";
}

TEST(MemcardProgram, WithoutACardFolderTheSlotsAreEmpty) {
  ScratchFolder dir;
  const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe("memcard_test").string(),
                                   "--game-lib", game_library("memcard_test").string(), "--timeout-s", "120"},
                                  dir.path());
  EXPECT_EQ(lines_starting(r.output, "tty: FAIL memcard: a card answers identify").size(), 1u) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "psx-harness: guest exit status 0 ").empty()) << r.output;
  EXPECT_TRUE(fs::is_empty(dir.path())) << "no card file is made";
}

TEST(MemcardProgram, ACardFolderThatCannotBeMadeIsRefused) {
  ScratchFolder dir;
  write_bytes(dir.file("plain"), "x");
  const RunResult r = run_memcard_program(dir.file("plain") / "cards", dir.path());
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: cannot create the memory-card folder ").size(), 1u) << r.output;
}

}  // namespace
