// The block delta plugin: the KQBD table rules on synthetic tables, and
// the plugin on a disc the test writes (KQ.CDD and KQ.IDX in an ISO 9660
// volume) with the archive loader's variables seeded in guest RAM.
#include <cstring>

#include "disc/sha256.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_block_delta.h"
#include "plugins/kesto/kesto_plugins.h"
#include "tests/disc/disc_fixture.h"
#include "tests/plugins/kesto/kesto_fixture.h"
#include "tests/plugins/kesto/kqbd_builder.h"

namespace kesto_block_delta_test {
using namespace qv::plugins::kesto;
using namespace kesto_test;

// Parser tests feed encoded tables straight to kqbd_parse, kqbd_assemble and kqbd_index_matches,
// while the BlockDelta tests drive the plugin through its two overrides. There the table is
// installed in SetUp, write_disc has to come before activate(), and activation decides whether the
// plugin arms. After that seed_read places the loader's variables, read_start runs the override
// that may move the read's end, and poll runs the one that may replace the buffer. Outcomes are
// read from kReadEnd, the named counters and the fake machine's write log.
TEST(KqbdTable, AWellFormedTableParsesAndAssemblesItsEntries) {
  KqbdSpec spec = two_block_spec();
  const Bytes bytes = spec.encode();
  KqbdTable t;
  std::string error;
  ASSERT_TRUE(kqbd_parse(bytes.data(), bytes.size(), &t, &error)) << error;
  ASSERT_EQ(t.blocks.size(), 2u);
  EXPECT_EQ(t.blocks[0].buffer_size, 4096u);
  EXPECT_EQ(t.largest_buffer, 4096u);
  for (size_t i = 0; i < 2; ++i) {
    Bytes out(spec.blocks[i].revised.size());
    kqbd_assemble(t, t.blocks[i], spec.blocks[i].stock.data(), out.data());
    EXPECT_EQ(out, spec.blocks[i].revised) << "block " << i;
  }
  EXPECT_TRUE(kqbd_index_matches(t, spec.index.data(), spec.index.size()));
  Bytes moved = spec.index;
  put32(moved, 12, 6146);  // entry 3 starts two bytes late
  EXPECT_FALSE(kqbd_index_matches(t, moved.data(), moved.size()));
  // Sixteen bytes still hold the word at 12 where entry 3 starts, but nothing after it, so a
  // matching start alone is not enough.
  EXPECT_FALSE(kqbd_index_matches(t, spec.index.data(), 16)) << "an index too short for entry 3";
}

TEST(KqbdTable, EveryBrokenRuleRefusesTheTable) {
  struct Case {
    const char *what;
    void (*change)(KqbdSpec &spec, Bytes &bytes);
  };
  // The offsets follow the encoded layout: a 128-byte header, then a 96-byte record per block. The
  // second record therefore starts at 224 and the first operation at 128 + 192 = 320.
  const Case kCases[] = {
      {"first entry number 0", [](KqbdSpec &, Bytes &b) { put32(b, 128, 0); }},
      {"operations one byte short", [](KqbdSpec &s, Bytes &b) {
         // The table is encoded again after the change, so the builder lays it out around the
         // shorter operation. The operations then produce 4095 bytes against the 4096 written back
         // at byte 236.
         s.blocks[1].ops[0].length = 99;
         b = s.encode();
         put32(b, 128 + 96 + 12, 4096);  // the revised length the block claims
       }},
      {"bad magic", [](KqbdSpec &, Bytes &b) { b[0] = 'X'; }},
      {"payload digest", [](KqbdSpec &, Bytes &b) { b.back() ^= 1; }},
      {"total size", [](KqbdSpec &, Bytes &b) { b.push_back(0); }},
      {"entries out of order", [](KqbdSpec &, Bytes &b) { put32(b, 128 + 96, 2); }},
      {"offset not a sector multiple", [](KqbdSpec &, Bytes &b) { put32(b, 128 + 4, 4097); }},
      {"entry past the archive", [](KqbdSpec &, Bytes &b) { put32(b, 36, 8192); }},
      {"stock bytes beyond the stock entry", [](KqbdSpec &, Bytes &b) { put32(b, 128 + 192 + 4, 1025); }},
      {"unknown operation kind", [](KqbdSpec &, Bytes &b) { put32(b, 128 + 192, 4); }},
      {"reserved record bytes", [](KqbdSpec &, Bytes &b) { b[128 + 24] = 1; }},
      {"shorter than a header", [](KqbdSpec &, Bytes &b) { b.resize(100); }},
      {"block count 0", [](KqbdSpec &, Bytes &b) { put32(b, 8, 0); }},
  };
  for (const Case &c : kCases) {
    // Each case starts from a fresh spec and encoding, because a change may alter either of them
    // and must not reach the next case.
    KqbdSpec spec = two_block_spec();
    Bytes bytes = spec.encode();
    c.change(spec, bytes);
    std::string error;
    EXPECT_FALSE(kqbd_parse(bytes.data(), bytes.size(), nullptr, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// One ISO 9660 directory record.
Bytes dir_record(const std::string &name, uint32_t lba, uint32_t size) {
  // A record is 33 fixed bytes plus the name, padded to an even length. "KQ.CDD;1" has 8
  // characters, so its record takes 33 + 8 + 1 = 42 bytes.
  Bytes r(33 + name.size() + (name.size() % 2 == 0 ? 1 : 0), 0);
  r[0] = uint8_t(r.size());
  // ISO 9660 stores these numbers twice, little-endian and then big-endian. For sector 40 the
  // value 40 lands in r[2] and in r[9], with the other six bytes zero.
  for (int k = 0; k < 4; ++k) {
    r[2 + k] = uint8_t(lba >> (8 * k));
    r[9 - k] = uint8_t(lba >> (8 * k));
    r[10 + k] = uint8_t(size >> (8 * k));
    r[17 - k] = uint8_t(size >> (8 * k));
  }
  // The volume sequence number 1, again in both byte orders: low byte first at 28, low byte last
  // at 31.
  r[28] = 1;
  r[31] = 1;
  r[32] = uint8_t(name.size());
  std::memcpy(&r[33], name.data(), name.size());
  return r;
}

class BlockDelta : public KestoTest {
 protected:
  static constexpr uint32_t kCddLba = 40, kIdxLba = 32, kName = 0x80090000, kBuffer = 0x80100000;

  void SetUp() override {
    KestoTest::SetUp();
    kesto_register_block_delta_plugin();
    spec = two_block_spec();
    table = spec.encode();
    kesto_block_delta_use_table(table.data(), table.size());
  }
  void TearDown() override {
    // Null with size 0 withdraws the test's table while the member that holds its bytes still
    // exists.
    kesto_block_delta_use_table(nullptr, 0);
    QuorvalenV4::mod_reset_plugin_sessions();
    KestoTest::TearDown();
  }
  // A disc whose root holds KQ.CDD of cdd_size bytes (none when 0) and the
  // given KQ.IDX.
  void write_disc(uint32_t cdd_size, const Bytes &index) {
    // The volume ends eight sectors after the start of KQ.CDD. No archive content is written
    // there: the file exists through its directory record, and its size comes from that record.
    std::vector<Bytes> volume = disc_test::iso_volume(kCddLba + 8);
    Bytes &root = volume[19];
    // Clearing the root sector first leaves the records below as its only entries, packed one
    // after another.
    std::fill(root.begin(), root.end(), 0);
    size_t at = 0;
    std::vector<Bytes> records = {dir_record("KQ.IDX;1", kIdxLba, uint32_t(index.size()))};
    // KQ.CDD goes in front of KQ.IDX, which keeps the directory in ascending name order.
    if (cdd_size) records.insert(records.begin(), dir_record("KQ.CDD;1", kCddLba, cdd_size));
    for (const Bytes &r : records) {
      std::memcpy(&root[at], r.data(), r.size());
      at += r.size();
    }
    // The index is copied into a single sector buffer, so it has to fit in one sector.
    std::memcpy(volume[kIdxLba].data(), index.data(), index.size());
    Bytes image;
    for (uint32_t lba = 0; lba < volume.size(); ++lba) {
      const Bytes s = disc_test::mode2_form1_sector(lba, volume[lba].data());
      image.insert(image.end(), s.begin(), s.end());
    }
    disc_test::write_file(dir / "kesto.bin", image);
    QuorvalenV4::runtime_state().digest_disc_path = dir / "kesto.bin";
  }
  void activate() { QuorvalenV4::mod_invoke_activation_plugin("kesto.block_delta"); }

  // The loader's variables for a read of [start, end) into the buffer.
  void seed_read(uint32_t start, uint32_t end, uint32_t flags) {
    set_word(addr::kReadStart, start);
    set_word(addr::kReadEnd, end);
    set_word(addr::kLoaderFlags, flags);
    // Ten bytes are the nine characters and the terminating zero. The name is seeded twice: at the
    // address read_start passes in a0, and in the loader's own file name variable.
    std::memcpy(ram(kName), "\\KQ.CDD;1", 10);
    std::memcpy(ram(addr::kReadFileName), "\\KQ.CDD;1", 10);
    set_word(addr::kReadDestination, kBuffer);
  }
  int read_start(uint32_t a1 = 0) {
    cpu.gpr[kA0] = kName;
    cpu.gpr[kA1] = a1;
    return override_named("kesto.block_delta:read")(&cpu);
  }
  int poll(uint32_t byte_count, uint32_t result = 1) {
    // The byte count and v0 are set before the call because the override judges the completion
    // from them. The polls in these tests run with loader flags 0x18.
    set_word(addr::kReadByteCount, byte_count);
    cpu.gpr[kV0] = result;  // what the game's poll returned
    return override_named("kesto.block_delta:poll")(&cpu);
  }
  bool dma_written() const {
    // The log keeps growing until it is cleared, so this answers for all writes since the last
    // clear.
    for (const std::string &w : machine->writes)
      if (w.rfind("dma ", 0) == 0) return true;
    return false;
  }

  disc_test::TempDir dir;
  KqbdSpec spec;
  Bytes table;
};

TEST_F(BlockDelta, ArmedOnTheStockDiscItLengthensAndReplacesTheRead) {
  write_disc(spec.cdd_size, spec.index);
  activate();
  ASSERT_EQ(counter("kesto.block_delta.armed"), 1u);

  seed_read(4096, 6144, 0);
  EXPECT_EQ(read_start(), 0);
  // The stock entry is 6144 - 4096 = 2048 bytes and the revised one 4096, so the end moves to 4096
  // + 4096 = 8192. The override still returns 0, having changed only the loader's variable.
  EXPECT_EQ(word(addr::kReadEnd), 8192u) << "lengthened to the revised size";
  EXPECT_EQ(counter("kesto.block_delta.resized"), 1u);
  EXPECT_EQ(counter("kesto.block_delta.resized.b002"), 1u);

  // Only the 2048 stock bytes are placed, although the lengthened read covers 4096. The rebuild
  // depends on the stock part alone.
  std::memcpy(ram(kBuffer), spec.blocks[0].stock.data(), 2048);
  set_word(addr::kLoaderFlags, 0x18);
  EXPECT_EQ(poll(4096), 1);
  EXPECT_TRUE(dma_written());
  EXPECT_EQ(counter("kesto.block_delta.rebuilt.b002"), 1u);

  // The same completion again, with the revised bytes already there.
  machine->writes.clear();
  // The test places the revised bytes itself, so the second poll does not depend on what the fake
  // machine did with the first DMA write.
  std::memcpy(ram(kBuffer), spec.blocks[0].revised.data(), 4096);
  EXPECT_EQ(poll(4096), 1);
  EXPECT_FALSE(dma_written());
  EXPECT_EQ(counter("kesto.block_delta.already_rebuilt"), 1u);
}

TEST_F(BlockDelta, AnEntryOfUnchangedLengthIsNotLengthenedButStillReplaced) {
  write_disc(spec.cdd_size, spec.index);
  activate();
  seed_read(6144, 10240, 0);
  EXPECT_EQ(read_start(), 0);
  EXPECT_EQ(word(addr::kReadEnd), 10240u);
  EXPECT_EQ(counter("kesto.block_delta.target_reads"), 1u);
  EXPECT_EQ(counter("kesto.block_delta.resized"), 0u);
  std::memcpy(ram(kBuffer), spec.blocks[1].stock.data(), 4096);
  set_word(addr::kLoaderFlags, 0x18);
  EXPECT_EQ(poll(4096), 1);
  EXPECT_EQ(counter("kesto.block_delta.rebuilt.b003"), 1u);
}

TEST_F(BlockDelta, ReadsTheGameMakesOtherwiseAreLeftAlone) {
  write_disc(spec.cdd_size, spec.index);
  activate();
  struct Case {
    const char *what;
    uint32_t flags, a1, start, end;
  };
  // Each row departs from the accepted read of 4096 to 6144 in one respect. In the last one the
  // start fits entry 2, but 8192 is not its stock end, so the read is not taken as a target.
  const Case kCases[] = {{"a1 not 0", 0, 1, 4096, 6144},
                         {"flag 0x08 set", 0x08, 0, 4096, 6144},
                         {"not a replaced entry", 0, 0, 2048, 4096},
                         {"another end", 0, 0, 4096, 8192}};
  for (const Case &c : kCases) {
    seed_read(c.start, c.end, c.flags);
    EXPECT_EQ(read_start(c.a1), 0) << c.what;
    EXPECT_EQ(word(addr::kReadEnd), c.end) << c.what;
  }
  EXPECT_EQ(counter("kesto.block_delta.target_reads"), 0u);

  // The stock bytes are not the expected ones: the read stays as it is.
  seed_read(4096, 8192, 0x18);
  // The end is seeded as 8192, the value read_start would have left, so the poll can be tried
  // without it. One flipped bit in the stock part is enough to prevent the replacement.
  std::memcpy(ram(kBuffer), spec.blocks[0].stock.data(), 2048);
  *ram(kBuffer + 5) ^= 1;
  EXPECT_EQ(poll(4096), 1);
  EXPECT_EQ(counter("kesto.block_delta.hash_miss"), 1u);
  EXPECT_FALSE(dma_written());
  EXPECT_EQ(poll(2048), 0) << "a byte count other than the buffer size";
  EXPECT_EQ(poll(4096, 0), 1) << "the game's poll had nothing yet";
}

TEST_F(BlockDelta, ABufferTooCloseToTheEndOfRamIsRefused) {
  write_disc(spec.cdd_size, spec.index);
  activate();
  seed_read(4096, 8192, 0x18);
  set_word(addr::kReadDestination, 0x80200000 - 2048);  // 4096 bytes do not fit
  EXPECT_EQ(poll(4096), 1);
  EXPECT_EQ(counter("kesto.block_delta.bad_buffer"), 1u);
  EXPECT_FALSE(dma_written());
}

TEST_F(BlockDelta, ADiscThatIsNotTheStockOneLeavesThePluginDisabled) {
  struct Case {
    const char *what, *counter;
    uint32_t cdd_size;  // 0: no KQ.CDD
    Bytes index;
  };
  Bytes moved = spec.index;
  // The word at byte 8 is where entry 2 starts. Moving it from 4096 to 2048 changes the index
  // digest and also contradicts the start recorded in the table's block.
  put32(moved, 8, 2048);
  KqbdSpec other = two_block_spec();
  other.index = moved;
  const Bytes other_table = other.encode();  // a table made for the moved index
  const Case kCases[] = {
      {"no KQ.CDD", "kesto.block_delta.disabled_no_cdd", 0, spec.index},
      {"KQ.CDD of another size", "kesto.block_delta.disabled_cdd_size", 32768, spec.index},
      {"KQ.IDX of 7 bytes", "kesto.block_delta.disabled_no_idx", spec.cdd_size, Bytes(spec.index.begin(), spec.index.begin() + 7)},
      {"KQ.IDX of other bytes", "kesto.block_delta.disabled_idx_hash", spec.cdd_size, moved},
  };
  for (const Case &c : kCases) {
    // Counters are cleared for each case, so the expected 1 and 0 belong to this activation alone.
    QuorvalenV4::mod_clear_commands_and_counters_for_tests();
    write_disc(c.cdd_size, c.index);
    activate();
    EXPECT_EQ(counter(c.counter), 1u) << c.what;
    EXPECT_EQ(counter("kesto.block_delta.armed"), 0u) << c.what;
    seed_read(4096, 6144, 0);
    read_start();
    EXPECT_EQ(word(addr::kReadEnd), 6144u) << c.what << ": no read is touched";
  }
  // The index digest matches, but entry 2 does not start where the table says.
  kesto_block_delta_use_table(other_table.data(), other_table.size());
  // The archive size and the index digest both pass here, which leaves the extent check to find
  // entry 2 at 2048 where the block says 4096.
  write_disc(spec.cdd_size, moved);
  activate();
  EXPECT_EQ(counter("kesto.block_delta.disabled_idx_extent"), 1u);

  kesto_block_delta_use_table(nullptr, 0);
  activate();
  EXPECT_EQ(counter("kesto.block_delta.disabled_no_data"), 1u) << "the built-in table is empty";
}

}  // namespace
