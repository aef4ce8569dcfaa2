// The unaligned word accesses (LWL/LWR merges, SWL/SWR) are one text,
// runtime/include/psx_unaligned.h, built twice: into translated game code
// through psx_runtime.h, and into shard libraries through the shard header
// as the toolchain stages it. Both builds are run on a table of hand-checked
// cases, each instruction at each byte offset, and on the same seeded random
// inputs; they must agree with the table and with each other.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/include/psx_cpu_state.h"

extern "C" {
uint32_t unaligned_twins_shard_lwl_merge(uint32_t addr, uint32_t reg, uint32_t w);
uint32_t unaligned_twins_shard_lwr_merge(uint32_t addr, uint32_t reg, uint32_t w);
void unaligned_twins_shard_swl(CPUState *cpu, uint32_t addr, uint32_t reg);
void unaligned_twins_shard_swr(CPUState *cpu, uint32_t addr, uint32_t reg);
uint32_t unaligned_twins_runtime_lwl_merge(uint32_t addr, uint32_t reg, uint32_t w);
uint32_t unaligned_twins_runtime_lwr_merge(uint32_t addr, uint32_t reg, uint32_t w);
void unaligned_twins_runtime_swl(CPUState *cpu, uint32_t addr, uint32_t reg);
void unaligned_twins_runtime_swr(CPUState *cpu, uint32_t addr, uint32_t reg);
}

namespace unaligned_twins_test {

// One aligned word of guest memory behind the CPUState callbacks; the test
// checks that a store touches only that word.
struct Memory {
  uint32_t addr = 0, word = 0;
  int reads = 0, writes = 0;
  bool stray = false;
};
Memory g_mem;

uint32_t read_word(uint32_t addr) {
  ++g_mem.reads;
  if (addr != g_mem.addr) g_mem.stray = true;
  return g_mem.word;
}
void write_word(uint32_t addr, uint32_t value) {
  ++g_mem.writes;
  if (addr != g_mem.addr) g_mem.stray = true;
  g_mem.word = value;
}

using Store = void (*)(CPUState *, uint32_t, uint32_t);

// The memory word after one store of reg at addr over word.
uint32_t stored(Store store, uint32_t addr, uint32_t reg, uint32_t word) {
  CPUState cpu{};
  cpu.read_word = read_word;
  cpu.write_word = write_word;
  g_mem = Memory{addr & ~3u, word, 0, 0, false};
  store(&cpu, addr, reg);
  EXPECT_FALSE(g_mem.stray) << "a store at " << std::hex << addr << " reached another word";
  EXPECT_EQ(g_mem.reads, 1);
  EXPECT_EQ(g_mem.writes, 1);
  return g_mem.word;
}

struct Case {
  const char *what;
  uint32_t addr, reg, word;  // word: memory for a store, the loaded word for a merge
  uint32_t lwl, lwr, swl, swr;
};
// reg 0x11223344 against memory 0xAABBCCDD, little-endian: SWL writes the
// register's top bytes at and below addr, SWR its low bytes at and above.
const Case kCases[] = {
    {"offset 0", 0x80001000u, 0x11223344u, 0xAABBCCDDu, 0xDD223344u, 0xAABBCCDDu, 0xAABBCC11u, 0x11223344u},
    {"offset 1", 0x80001001u, 0x11223344u, 0xAABBCCDDu, 0xCCDD3344u, 0x11AABBCCu, 0xAABB1122u, 0x223344DDu},
    {"offset 2", 0x80001002u, 0x11223344u, 0xAABBCCDDu, 0xBBCCDD44u, 0x1122AABBu, 0xAA112233u, 0x3344CCDDu},
    {"offset 3", 0x80001003u, 0x11223344u, 0xAABBCCDDu, 0xAABBCCDDu, 0x112233AAu, 0x11223344u, 0x44BBCCDDu},
};

TEST(UnalignedTwins, BothBuildsMatchTheHandCheckedTable) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unaligned_twins_runtime_lwl_merge(c.addr, c.reg, c.word), c.lwl);
    EXPECT_EQ(unaligned_twins_shard_lwl_merge(c.addr, c.reg, c.word), c.lwl);
    EXPECT_EQ(unaligned_twins_runtime_lwr_merge(c.addr, c.reg, c.word), c.lwr);
    EXPECT_EQ(unaligned_twins_shard_lwr_merge(c.addr, c.reg, c.word), c.lwr);
    EXPECT_EQ(stored(unaligned_twins_runtime_swl, c.addr, c.reg, c.word), c.swl);
    EXPECT_EQ(stored(unaligned_twins_shard_swl, c.addr, c.reg, c.word), c.swl);
    EXPECT_EQ(stored(unaligned_twins_runtime_swr, c.addr, c.reg, c.word), c.swr);
    EXPECT_EQ(stored(unaligned_twins_shard_swr, c.addr, c.reg, c.word), c.swr);
  }
}

TEST(UnalignedTwins, BothBuildsAgreeOnSeededRandomInputs) {
  std::mt19937 rng(0x5A11u);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t addr = rng(), reg = rng(), word = rng();
    ASSERT_EQ(unaligned_twins_runtime_lwl_merge(addr, reg, word), unaligned_twins_shard_lwl_merge(addr, reg, word))
        << "LWL at " << std::hex << addr;
    ASSERT_EQ(unaligned_twins_runtime_lwr_merge(addr, reg, word), unaligned_twins_shard_lwr_merge(addr, reg, word))
        << "LWR at " << std::hex << addr;
    ASSERT_EQ(stored(unaligned_twins_runtime_swl, addr, reg, word), stored(unaligned_twins_shard_swl, addr, reg, word))
        << "SWL at " << std::hex << addr;
    ASSERT_EQ(stored(unaligned_twins_runtime_swr, addr, reg, word), stored(unaligned_twins_shard_swr, addr, reg, word))
        << "SWR at " << std::hex << addr;
  }
}

}  // namespace unaligned_twins_test
