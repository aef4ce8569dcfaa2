// tests/dyncode/data_shard_test.cpp — data shards: a call recorded through
// the bus's notes becomes a "PDS1" file named by its entry key and read CRC,
// and a later call with the same key, arguments and read bytes is replayed
// (written bytes, registers, cycles); what poisons a capture; which files
// load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "disc/crc32.h"
#include "runtime/include/psx_code_tracking.h"
#include "dyncode/datashards/data_shards.h"
#include "runtime/include/psx_runtime.h"
#include "tests/dyncode/interp_fixture.h"

namespace data_shard_test {

namespace fs = std::filesystem;
using namespace qv::dyncode_test;

// Drives the data-shard recorder directly: a test sets up guest registers and memory, enters a
// call, performs its accesses through the bus functions and then signals the return. The fixture
// gives each test its own folder, so the file a capture leaves can be found by name and its bytes
// checked. Later entries with the same or changed inputs show whether the call is replayed or
// captured afresh. A recording left open by an entry that was not replayed is dropped by clearing
// g_ds_recording.
constexpr uint32_t kKey = 0x80050000u;
constexpr uint32_t kIn = 0x80010000u, kOut = 0x80010100u, kScratch = 0x1F800010u;
// kRa is also the proof of a replay: a replayed call leaves pc there, as if the function had
// returned.
constexpr uint32_t kSp = 0x801FFF00u, kRa = 0x80012340u;

class DataShards : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    // The process id and test name keep test processes running side by side out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("qv_ds_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    ds_init(root_.c_str(), "GAME");
    ds_reset_for_tests();
    ds_set_enabled(1);
    folder_ = root_ / "GAME" / "datashards";
  }
  void TearDown() override {
    ds_reset_for_tests();
    fs::remove_all(root_);
    InterpTest::TearDown();
  }
  // Sets a0 to a3, sp and ra, the state a call starts from. Only a2 can be varied, which is enough
  // to make one recorded argument differ.
  void call_regs(uint32_t a2 = 3) {
    cpu.gpr[4] = 1;
    cpu.gpr[5] = 2;
    cpu.gpr[6] = a2;
    cpu.gpr[7] = 4;
    cpu.gpr[29] = kSp;
    cpu.gpr[31] = kRa;
  }
  // The recorded function: reads one word, writes it plus one and a
  // scratchpad half, reads back what it wrote, returns the sum in v0.
  void body() {
    // With 0x11223344 at kIn, the word stored at kOut and returned in v0 is 0x11223345.
    const uint32_t v = psx_read_word(kIn);
    psx_write_word(kOut, v + 1);
    EXPECT_EQ(psx_read_word(kOut), v + 1);
    psx_write_half(kScratch, 0xBEEF);
    cpu.gpr[2] = v + 1;
    cpu.gpr[8] = 0x88;
    cpu.hi = 0x77;
    psx_advance_cycles(5000);
  }
  std::string stats() {
    char t[1024];
    ds_stats_json(t, sizeof t);
    return t;
  }
  // Makes one complete capture and returns the path its file should have. The input is stored
  // before the entry, so that setup write is no part of the recording.
  fs::path record() {
    cpu.write_word(kIn, 0x11223344u);
    call_regs();
    EXPECT_EQ(psx_datashard_enter(&cpu, kKey), 0);
    EXPECT_EQ(g_ds_recording, 1);
    body();
    psx_datashard_ret(&cpu);
    EXPECT_EQ(g_ds_recording, 0);
    // The guest word 0x11223344 lies in memory low byte first, and the CRC in the file name covers
    // the bytes in that order.
    const uint8_t in[4] = {0x44, 0x33, 0x22, 0x11};
    char name[32];
    std::snprintf(name, sizeof name, "%08X_%08X.dss", kKey, crc32_compute(in, 4));
    return folder_ / name;
  }
  fs::path root_, folder_;
};

uint32_t u32_at(const std::string &b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

TEST_F(DataShards, ARecordedCallIsWrittenAndReplayedWhenItsInputsMatch) {
  ASSERT_TRUE(fs::is_directory(folder_));
  const fs::path file = record();
  ASSERT_TRUE(fs::exists(file)) << stats();
  std::ifstream in(file, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 124-byte header, one read range of 8 bytes (address and length), its 4 data bytes, two
  // written ranges of 8 bytes each, then 6 written bytes: the word and the half.
  ASSERT_EQ(b.size(), 124u + 8 + 4 + 16 + 6);
  EXPECT_EQ(b.substr(0, 4), "PDS1");
  EXPECT_EQ(u32_at(b, 4), kKey);
  // A lower bound, since the body's memory accesses may be charged on top of the 5000 cycles.
  EXPECT_GE(u32_at(b, 8), 5000u) << "cycles";
  EXPECT_EQ(u32_at(b, 16), 1u) << "one read range: the byte read after its write is no input";
  EXPECT_EQ(u32_at(b, 20), 2u);
  EXPECT_EQ(u32_at(b, 24), 4u);
  EXPECT_EQ(u32_at(b, 28), 6u);
  EXPECT_EQ(u32_at(b, 32 + 8), 3u) << "a2";
  // Slots in this block are not register numbers: r8 sits in slot 7 and HI in slot 17.
  EXPECT_EQ(u32_at(b, 48 + 4 * 7), 0x88u) << "r8";
  EXPECT_EQ(u32_at(b, 48 + 4 * 17), 0x77u) << "hi";
  // Ranges hold RAM offsets, not guest addresses: 0x80010000 is stored as 0x10000.
  EXPECT_EQ(u32_at(b, 124), 0x10000u);
  EXPECT_EQ(u32_at(b, 128), 4u);
  EXPECT_EQ(u32_at(b, 136), 0x10100u);
  EXPECT_EQ(u32_at(b, 144), 0x800010u) << "the scratchpad's index";

  // The same inputs again: answered without running the function.
  cpu.write_word(kOut, 0);
  psx_write_half(kScratch, 0);
  // Every output is cleared first, so the values checked below can only come from the replay.
  cpu.gpr[2] = cpu.gpr[8] = cpu.hi = 0;
  call_regs();
  cpu.pc = 0;
  const uint64_t before = psx_get_cycle_count();
  ASSERT_EQ(psx_datashard_enter(&cpu, kKey), 1) << stats();
  EXPECT_EQ(cpu.pc, kRa);
  EXPECT_EQ(cpu.read_word(kOut), 0x11223345u);
  EXPECT_EQ(psx_read_half(kScratch), 0xBEEFu);
  EXPECT_EQ(cpu.gpr[2], 0x11223345u);
  EXPECT_EQ(cpu.gpr[8], 0x88u);
  EXPECT_EQ(cpu.hi, 0x77u);
  EXPECT_GE(psx_get_cycle_count() - before, 5000u);
  EXPECT_EQ(dirty_ram_is_dirty(kOut), 1) << "the written RAM is modified code for the dispatcher";
  // The comma after the number is part of the match, so a count of 10 would not pass as 1.
  EXPECT_NE(stats().find("\"replays\":1,"), std::string::npos) << stats();
  EXPECT_NE(stats().find("\"bytes_replayed\":6,"), std::string::npos) << stats();

  const struct {
    const char *what;
    uint32_t a2, input;
    const char *counter;
  } rows[] = {
      {"a2 differs", 9, 0x11223344u, "\"verify_fail\":0,"},
      {"a read byte differs", 3, 0x11223345u, "\"verify_fail\":1,"},
  };
  // Row order matters because the counter accumulates: differing arguments are not counted as a
  // failed verification, so it is still 0 before the second row raises it to 1.
  for (const auto &r : rows) {
    cpu.write_word(kIn, r.input);
    call_regs(r.a2);
    EXPECT_EQ(psx_datashard_enter(&cpu, kKey), 0) << r.what;
    EXPECT_EQ(g_ds_recording, 1) << r.what << ": a new capture instead";
    EXPECT_NE(stats().find(r.counter), std::string::npos) << r.what << stats();
    g_ds_recording = 0;
  }
}

// A function that reads one byte and stores one: the byte read is an input
// of the shard (a call with another byte there runs the function again) and
// the byte stored is its output.
TEST_F(DataShards, ByteLoadsAndStoresAreRecordedAsInputsAndOutputs) {
  cpu.write_word(kIn, 0x11223344u);
  call_regs();
  ASSERT_EQ(psx_datashard_enter(&cpu, kKey), 0);
  ASSERT_EQ(g_ds_recording, 1);
  // Byte 1 of the little-endian word 0x11223344 is 0x33.
  const uint32_t b = psx_read_byte(kIn + 1);
  EXPECT_EQ(b, 0x33u);
  psx_write_byte(kOut, b + 1);
  cpu.gpr[2] = b;
  psx_advance_cycles(100);
  psx_datashard_ret(&cpu);
  const uint8_t in[1] = {0x33};
  char name[32];
  std::snprintf(name, sizeof name, "%08X_%08X.dss", kKey, crc32_compute(in, 1));
  const fs::path file = folder_ / name;
  ASSERT_TRUE(fs::exists(file)) << "the read byte names the file: " << stats();
  std::ifstream f(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 32u);
  EXPECT_EQ(u32_at(bytes, 16), 1u) << "one read range";
  EXPECT_EQ(u32_at(bytes, 20), 1u) << "one written range";
  EXPECT_EQ(u32_at(bytes, 24), 1u) << "one byte read";
  EXPECT_EQ(u32_at(bytes, 28), 1u) << "one byte written";
  EXPECT_EQ(u32_at(bytes, 124), 0x10001u);

  // The same byte: replayed, the stored byte put back.
  cpu.write_word(kOut, 0);
  call_regs();
  ASSERT_EQ(psx_datashard_enter(&cpu, kKey), 1) << stats();
  EXPECT_EQ(cpu.read_word(kOut), 0x34u);
  // Another byte where it was read: no replay, a new capture.
  cpu.write_word(kIn, 0x11225544u);
  call_regs();
  EXPECT_EQ(psx_datashard_enter(&cpu, kKey), 0);
  EXPECT_NE(stats().find("\"verify_fail\":1,"), std::string::npos) << stats();
  g_ds_recording = 0;
}

TEST_F(DataShards, WhatPoisonsACapture) {
  const struct {
    const char *what;
    void (*act)(CPUState *);
    const char *counter;
  } rows[] = {
      {"an I/O read", [](CPUState *) { ds_note_read(0x1F801070u, 4); }, "\"poison_mmio\":1"},
      {"a DMA write", [](CPUState *) { ds_note_dma_write(); }, "\"poison_dma\":1"},
      {"a thread switch", [](CPUState *) { ds_note_thread_switch(); }, "\"poison_thread\":1"},
      {"the recorded function again", [](CPUState *c) { psx_datashard_enter(c, kKey); }, "\"poison_stale\":1"},
      {"over 4 MiB touched",
       [](CPUState *) {
         // Two ranges of 0x200000 bytes make exactly 4 MiB; the single scratchpad byte then goes
         // over the limit.
         ds_note_read(0x80000000u, 0x200000);
         ds_note_write(0x80000000u, 0x200000);
         ds_note_write(0x1F800000u, 1);
       },
       "\"poison_budget\":1"},
  };
  for (const auto &r : rows) {
    // Each row starts from zeroed counters, which lets it expect exactly one poisoned capture and
    // none that succeeded.
    ds_reset_for_tests();
    ds_set_enabled(1);
    call_regs();
    ASSERT_EQ(psx_datashard_enter(&cpu, kKey), 0);
    ds_note_read(0x1FC00000u, 4);  // the BIOS ROM is ignored
    EXPECT_EQ(psx_datashard_enter(&cpu, 0x80060000u), 0) << "a nested call of another function is recorded";
    r.act(&cpu);
    psx_datashard_ret(&cpu);
    const std::string st = stats();
    EXPECT_NE(st.find(r.counter), std::string::npos) << r.what << ": " << st;
    EXPECT_NE(st.find("\"captures_poisoned\":1,"), std::string::npos) << r.what;
    EXPECT_NE(st.find("\"captures_ok\":0,"), std::string::npos) << r.what;
    EXPECT_TRUE(fs::is_empty(folder_)) << r.what << ": no file";
  }
}

TEST_F(DataShards, FilesLoadUnderAnyCrcButOnlyForTheirOwnKey) {
  const fs::path file = record();
  ASSERT_TRUE(fs::exists(file));
  fs::rename(file, folder_ / "80050000_DEADBEEF.dss");
  // The name says 80060000 while the copied header still says 80050000.
  fs::copy_file(folder_ / "80050000_DEADBEEF.dss", folder_ / "80060000_00000000.dss");
  std::ofstream(folder_ / "80050000_00000001.dss") << "PDS1 but cut short";
  // Opening a FIFO for reading normally blocks until a writer appears, so a loader that simply
  // opened it would hang here.
  ASSERT_EQ(mkfifo((folder_ / "80050000_00000002.dss").c_str(), 0600), 0);  // passed over without waiting
  ds_reset_for_tests();
  ds_set_enabled(1);

  cpu.write_word(kIn, 0x11223344u);
  call_regs();
  EXPECT_EQ(psx_datashard_enter(&cpu, kKey), 1) << "the CRC is computed again from the data";
  // Of the three files named for this key, only the renamed one counts; the short file and the
  // FIFO add nothing.
  EXPECT_NE(stats().find("\"shards\":1,"), std::string::npos) << stats();
  call_regs();
  EXPECT_EQ(psx_datashard_enter(&cpu, 0x80060000u), 0) << "its header names another key";
  EXPECT_NE(stats().find("\"shards\":1,"), std::string::npos) << stats();
  g_ds_recording = 0;

  ds_set_enabled(0);
  EXPECT_EQ(psx_datashard_enter(&cpu, kKey), 0) << "disabled";
  // rfind with position 0 tests for a prefix. The count stays at 2 because the entry made while
  // disabled is not counted.
  EXPECT_EQ(stats().rfind("\"enabled\":0,\"enters\":2,", 0), 0u) << stats();
}

}  // namespace
