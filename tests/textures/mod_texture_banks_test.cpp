// Mod texture banks: definitions and their refusals, the resolver, the
// batching test, packet arenas, tagged packets and their precision
// records. Banks and arenas live for the process, so each test uses bank
// ids of its own and one test makes every arena.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "textures/mod_texture_banks.h"

namespace {

// ---- the machine the arenas come from ----
uint32_t g_next = 0x80800000;
int32_t g_scope = 0;
std::map<uint32_t, uint32_t> g_words;
// A bump allocator. Rounding up with a mask works for powers of two, and an alignment of 0 counts
// as 1. While g_scope is nonzero it gives 0, as a failed allocation.
uint32_t alloc(uint32_t length, uint32_t alignment) {
  if (g_scope) return 0;
  const uint32_t a = alignment ? alignment : 1;
  const uint32_t at = (g_next + a - 1) & ~(a - 1);
  g_next = at + length;
  return at;
}
int32_t scope() { return g_scope; }
// Addresses that no test wrote read as 0, and the read itself always succeeds.
int peek(uint32_t address, uint32_t *out) {
  const auto it = g_words.find(address);
  *out = it == g_words.end() ? 0 : it->second;
  return 1;
}
uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

TEST(ModTextureBanks, DefinitionsAreCopiedOnceAndRefusedOutsideTheirLimits) {
  // Large enough for 1025 x 1 and 1 x 513 as well, so each case with a pointer has real texels
  // behind it and the id and size alone decide.
  const std::vector<uint16_t> big(1025 * 513, 0x1234);
  struct Case {
    const char *what;
    uint32_t id, width, height;
    const uint16_t *pixels;
    int result;
  };
  // Ids are cut to 16 bits: 65,536 becomes 0, which is refused, and 65,541 becomes 5, which the
  // lookups below then find.
  const Case kCases[] = {
      {"id 65,536 is id 0", 65536, 4, 4, big.data(), 0},
      {"a null pointer", 100, 4, 4, nullptr, 0},
      {"1025 wide", 101, 1025, 1, big.data(), 0},
      {"513 high", 102, 1, 513, big.data(), 0},
      {"0 wide", 103, 0, 1, big.data(), 0},
      {"1024 x 512", 104, 1024, 512, big.data(), 1},
      {"id 65,536 + 5 is id 5", 65536 + 5, 2, 2, big.data(), 1},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(psx_mod_define_texture_bank(c.id, c.width, c.height, c.pixels), c.result) << c.what;
  int w = 0, h = 0;
  ASSERT_EQ(mod_texture_bank_pixels(5, &w, &h)[0], 0x1234);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(mod_texture_bank_pixels(101, &w, &h), nullptr);
  // w held 2 from the lookup before, so a failed lookup clears the size.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(mod_texture_bank_pixels(0, &w, &h), nullptr);
  EXPECT_EQ(mod_texture_bank_pixels(5, nullptr, &h), nullptr);

  // The glyph bank: the same texels again are accepted, one changed texel
  // is refused and the first definition stays.
  std::vector<uint16_t> glyphs(256 * 160, 0x7FFF);
  EXPECT_EQ(psx_mod_define_texture_bank(19001, 256, 160, glyphs.data()), 1);
  EXPECT_EQ(psx_mod_define_texture_bank(19001, 256, 160, glyphs.data()), 1);
  glyphs[1000] = 0;
  EXPECT_EQ(psx_mod_define_texture_bank(19001, 256, 160, glyphs.data()), 0);
  EXPECT_EQ(psx_mod_define_texture_bank(19001, 160, 256, glyphs.data()), 0);
  // The caller's texel 1000 is 0 by now; the bank still gives 0x7FFF because it holds its own
  // copy.
  EXPECT_EQ(mod_texture_bank_pixels(19001, &w, &h)[1000], 0x7FFF);
}

std::vector<uint32_t> g_resolved;
// Logs each id it is asked for and defines bank 200 only. The texel is a local, gone on return, so
// the definition has to copy it during the call.
void resolver(uint16_t id) {
  g_resolved.push_back(id);
  int w, h;
  // A lookup made while the resolver runs never calls it again.
  EXPECT_EQ(mod_texture_bank_pixels(201, &w, &h), nullptr);
  const uint16_t texel = 0x5555;
  if (id == 200) psx_mod_define_texture_bank(200, 1, 1, &texel);
}

TEST(ModTextureBanks, AnUndefinedBankIsAskedOfTheResolverOnce) {
  int w = 0, h = 0;
  psx_mod_set_texture_bank_resolver(resolver);
  ASSERT_NE(mod_texture_bank_pixels(200, &w, &h), nullptr);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(mod_texture_bank_pixels(200, &w, &h)[0], 0x5555);  // defined now: not asked again
  EXPECT_EQ(mod_texture_bank_pixels(202, &w, &h), nullptr);
  // Bank 200 was looked up twice but asked for once, and the nested lookups of 201 left no entry.
  EXPECT_EQ(g_resolved, (std::vector<uint32_t>{200, 202}));
  // The resolver is global to the process, so it is taken out before other tests look up undefined
  // banks.
  psx_mod_set_texture_bank_resolver(nullptr);
  EXPECT_EQ(mod_texture_bank_pixels(203, &w, &h), nullptr);
  EXPECT_EQ(g_resolved.size(), 2u);
}

TEST(ModTextureBanks, OnlyBatchedBankDrawsWithoutMaskAndBlendModeTwoJoinABatch) {
  struct Case {
    int batching, selected, mask, semi, result;
  };
  // Joining needs batching on, a bank selected, no mask and a blend mode other than 2. Each
  // refused row breaks just one of these conditions.
  const Case kCases[] = {{1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 1, 0, 3, 1}, {1, 1, 0, 2, 0},
                         {1, 1, 1, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}};
  for (const Case &c : kCases) {
    psx_mod_set_texture_bank_batching(c.batching);
    EXPECT_EQ(mod_texture_bank_batchable(c.selected, c.mask, c.semi), c.result)
        << c.batching << c.selected << c.mask << c.semi;
  }
  psx_mod_set_texture_bank_batching(0);
}

TEST(ModTextureBanks, ArenasTagPacketsAndCarryTheirPrecisionRecords) {
  const ModTextureBankGuest guest = {alloc, scope, peek};
  mod_texture_banks_register_guest(&guest);
  // The bank id is split over the top bytes of two words: 0x07 in word 3 is its low byte and 0x01
  // in word 6 its high byte.
  uint32_t words[9] = {0x34000000, 0, 0, 0x07000000, 0, 0, 0x01000000, 0, 0};  // bank 0x0107
  const uint32_t outside = g_next - 0x100;

  // Allocation: too short, in host-output scope, then the sizes the tests use.
  EXPECT_EQ(psx_mod_alloc_texture_packet_memory(39, 4), 0u);
  g_scope = 1;
  EXPECT_EQ(psx_mod_alloc_texture_packet_memory(4096, 4), 0u);
  g_scope = 0;
  const uint32_t small = psx_mod_alloc_texture_packet_memory(40, 4);
  const uint32_t large = psx_mod_alloc_texture_packet_memory(160, 4);
  ASSERT_NE(small, 0u);
  ASSERT_NE(large, 0u);
  // Starts at 2 because small and large took the first two of 16 places; the two refused requests
  // above used none.
  for (int i = 2; i < 16; ++i) ASSERT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << i;
  EXPECT_EQ(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << "the 17th arena";

  struct Packet {
    const char *what;
    uint32_t address;
    uint32_t count;
    uint32_t command;
    uint16_t bank;
  };
  // Nine words are 36 bytes. From the start they fit in 40; eight bytes in they would end at 44.
  // large | 0xA0000000 turns 0x808... into 0xA08... and must still find the arena.
  const Packet kPackets[] = {
      {"at the start of a 40-byte arena", small, 9, 0x34, 0x0107},
      {"a raw-texture command 0x37", large, 9, 0x37, 0x0107},
      {"through the cached segment", large | 0xA0000000, 9, 0x36, 0x0107},
      {"8 words", large, 8, 0x34, 0},
      {"command 0x30", large, 9, 0x30, 0},
      {"command 0x38", large, 9, 0x38, 0},
      {"eight bytes in: its end leaves the arena", small + 8, 9, 0x34, 0},
      {"outside every arena", outside, 9, 0x34, 0},
  };
  for (const Packet &p : kPackets) {
    words[0] = p.command << 24;
    EXPECT_EQ(mod_texture_packet_bank(p.address, words, p.count), p.bank) << p.what;
  }
  EXPECT_EQ(mod_texture_packet_bank(large, nullptr, 9), 0);

  // Precision records behind a packet at the start of the 160-byte arena.
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Record {
    const char *what;
    uint32_t marker;
    float values[9];
    int result;
  };
  const Record kRecords[] = {
      {"weights of 1, coordinates at the limits", 0x48545031, {1, 0.5f, 1, -2048, 2048, 0, 1, 2, 3}, 1},
      {"a weight of 0", 0x48545031, {0, 0.5f, 1, 0, 0, 0, 0, 0, 0}, 0},
      {"a coordinate of 2048.5", 0x48545031, {1, 1, 1, 0, 0, 2048.5f, 0, 0, 0}, 0},
      {"a NaN", 0x48545031, {1, 1, 1, 0, 0, 0, 0, 0, kNan}, 0},
      {"another marker", 0x48545032, {1, 1, 1, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Record &r : kRecords) {
    // A record follows the 36-byte packet: the marker at 36, then nine floats from 40, three
    // weights and six coordinates, ending at 76. The 160-byte arena has room for that.
    g_words[large + 36] = r.marker;
    for (int i = 0; i < 9; ++i) g_words[large + 40 + 4 * uint32_t(i)] = bits(r.values[i]);
    float weights[3] = {}, coords[6] = {};
    EXPECT_EQ(mod_texture_packet_precision(large, weights, coords), r.result) << r.what;
    if (r.result != 1) continue;
    EXPECT_EQ(weights[1], 0.5f) << r.what;
    EXPECT_EQ(coords[0], -2048.0f) << r.what;
    EXPECT_EQ(coords[5], 3.0f) << r.what;
  }
  // A 40-byte arena holds a packet but never a record.
  g_words[small + 36] = 0x48545031;
  // A whole valid record is written, past small's 40 bytes, so the arena's size is the reason for
  // the refusal.
  for (int i = 0; i < 9; ++i) g_words[small + 40 + 4 * uint32_t(i)] = bits(1);
  float weights[3], coords[6];
  EXPECT_EQ(mod_texture_packet_precision(small, weights, coords), 0);
  // A record whose end would leave the 160-byte arena.
  EXPECT_EQ(mod_texture_packet_precision(large + 88, weights, coords), 0);
  mod_texture_banks_register_guest(nullptr);
}

}  // namespace
