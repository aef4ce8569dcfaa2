// tests/harness/memcard_program_test.cpp — the memory-card guest programs
// through psx-harness with a card folder: the first run saves, a second run
// of the runner reads it back from the card file; memcard_test drives the
// card's protocol itself, cardfile_test uses the BIOS's card functions,
// ioctl_test the BIOS's ioctl on a card file and on the TTY.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness_test_util.h"

namespace memcard_program_test {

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

// A card file too short to be a card is the player's: port 1 stays without
// a card, the file is left as it was, and the start-up says so in one line.
TEST(MemcardProgram, ACardFileTooShortIsLeftAloneAndNamed) {
  ScratchFolder dir;
  const fs::path cards = dir.file("cards");
  fs::create_directories(cards);
  write_bytes(cards / "card1.mcd", "x");
  const RunResult r = run_memcard_program(cards, dir.path());
  const std::string said = "quorvalen: WARNING: memory card 1 (" + (cards / "card1.mcd").string() +
                           ") is 1 byte, shorter than a 131072-byte card image, so port 1 has no card and the file "
                           "stays as it is";
  EXPECT_EQ(lines_starting(r.output, said), std::vector<std::string>{said}) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "quorvalen: WARNING: memory card 2").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: FAIL memcard: a card answers identify").size(), 1u) << r.output;
  EXPECT_EQ(read_bytes(cards / "card1.mcd"), "x");
  EXPECT_EQ(read_bytes(cards / "card2.mcd").size(), kImage);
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

// The card files of the BIOS ("bu00:"): the first run formats the card and
// saves a file of two blocks, the second (a new run of the runner on the
// same card folder) reads it back, renames and deletes it, and a third
// saves again.
RunResult run_cardfile_program(const fs::path &cards, const fs::path &cwd) {
  std::vector<std::string> argv = {harness_program().string(), "--exe", guest_test_exe("cardfile_test").string(),
                                   "--game-lib", game_library("cardfile_test").string(), "--timeout-s", "120"};
  if (!cards.empty()) argv.insert(argv.end(), {"--memcard-dir", cards.string()});
  return run_program(argv, cwd);
}

// The directory frame (1-15) of the card image naming the file, or 0.
int frame_of(const std::string &card, const std::string &name, uint8_t state) {
  for (int f = 1; f <= 15; ++f) {
    const size_t at = size_t(f) * 128;
    if (uint8_t(card[at]) == state && card.compare(at + 10, name.size(), name) == 0 && card[at + 10 + name.size()] == 0)
      return f;
  }
  return 0;
}

TEST(MemcardProgram, TheBiosCardFilesSurviveARestart) {
  ScratchFolder dir;
  const fs::path cards = dir.file("cards");
  const std::string name = "BASLUS-00000QVTEST";

  const RunResult first = run_cardfile_program(cards, dir.path());
  expect_clean_pass(first);
  EXPECT_EQ(lines_starting(first.output, "tty: cardfile: saved").size(), 1u) << first.output;
  std::string card = read_bytes(cards / "card1.mcd");
  ASSERT_EQ(card.size(), kImage);
  const int frame = frame_of(card, name, 0x51);
  ASSERT_NE(frame, 0) << "the save's first directory frame";
  const size_t at = size_t(frame) * 128;
  EXPECT_EQ(uint8_t(card[at + 4]) | uint8_t(card[at + 5]) << 8 | uint8_t(card[at + 6]) << 16, 16384) << "two blocks";
  const int second_block = (uint8_t(card[at + 8]) | uint8_t(card[at + 9]) << 8) + 1;
  ASSERT_GT(second_block, 0);
  ASSERT_LE(second_block, 15);
  EXPECT_EQ(uint8_t(card[size_t(second_block) * 128]), 0x53) << "the last block's frame";
  uint8_t checksum = 0;
  for (size_t i = 0; i < 128; ++i) checksum ^= uint8_t(card[at + i]);
  EXPECT_EQ(checksum, 0) << "the frame's checksum";
  for (size_t i = 0; i < 384; ++i)
    ASSERT_EQ(uint8_t(card[size_t(frame) * 8192 + i]), uint8_t(i * 7 + 13 + 1)) << "data byte " << i;

  const RunResult second = run_cardfile_program(cards, dir.path());
  expect_clean_pass(second);
  EXPECT_EQ(lines_starting(second.output, "tty: cardfile: found the save and deleted it").size(), 1u)
      << second.output;
  card = read_bytes(cards / "card1.mcd");
  EXPECT_EQ(uint8_t(card[at]), 0xA1) << "the first frame is marked deleted";
  EXPECT_EQ(frame_of(card, name, 0x51), 0);

  const RunResult third = run_cardfile_program(cards, dir.path());
  expect_clean_pass(third);
  EXPECT_EQ(lines_starting(third.output, "tty: cardfile: saved").size(), 1u) << third.output;
}

// ioctl on the TTY, on a card file and on descriptors that name nothing:
// every case of the program passes, and none reaches the BIOS's stub for
// functions it lacks.
TEST(MemcardProgram, TheBiosIoctlAnswersForEachDevice) {
  ScratchFolder dir;
  const RunResult r = run_program({harness_program().string(), "--exe", guest_test_exe("ioctl_test").string(),
                                   "--game-lib", game_library("ioctl_test").string(), "--memcard-dir",
                                   dir.file("cards").string(), "--timeout-s", "120"},
                                  dir.path());
  expect_clean_pass(r);
  EXPECT_EQ(lines_starting(r.output, "tty: DONE ioctl: ").size(), 1u) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: bios: ").empty()) << r.output;
}

TEST(MemcardProgram, TheBiosFindsNoCardInAnEmptySlot) {
  ScratchFolder dir;
  const RunResult r = run_cardfile_program({}, dir.path());
  EXPECT_EQ(lines_starting(r.output, "tty: cardfile: no card").size(), 1u) << r.output;
  EXPECT_TRUE(lines_starting(r.output, "tty: FAIL ").empty()) << r.output;
  EXPECT_EQ(lines_starting(r.output, "psx-harness: guest exit status 1 ").size(), 1u) << r.output;
}

}  // namespace
