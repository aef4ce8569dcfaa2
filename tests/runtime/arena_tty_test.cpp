// Mod memory arenas, the GPU packet key, the render-pass journal, and the
// guest TTY and segment-miss recorders. The arenas live for the process, so
// each test works above the fill levels it finds.
#include <string>

#include "runtime/include/psx_guest_tty.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

using Arenas = Machine;

// Calls the runtime's allocation, snapshot, journal and recording functions directly and checks
// their results and the global counters behind them. The arena tests share fill levels that
// allocations move up, so addresses are worked out from the level found at the start and any
// borrowed level is put back. Memory is reached through psx_read_word and psx_write_word, often
// through a second address of the same bytes. The TTY and segment-miss tests begin with a reset
// and can therefore expect exact counts.
TEST_F(Arenas, AllocationAlignsAndRefuses) {
  uint32_t base = 0x9F000000u + mod_memory_used;
  ASSERT_EQ(mod_memory_used % 16, 0u) << "tests leave the arena 16-aligned";
  struct Case {
    uint32_t length, alignment, expected;
  };
  // Alignment 0 is accepted; 3, 8192, a zero length and a length of 1 MiB are refused with 0. A
  // refusal takes no space: 16 bytes and then 4 fill up to base + 20, which is where the last
  // request starts.
  const Case kCases[] = {
      {16, 0, base},          {4, 16, base + 16},  {1, 3, 0},     {1, 8192, 0},
      {0, 4, 0},              {0x100000, 1, 0},    {12, 4, base + 20},
  };
  for (const Case &c : kCases) EXPECT_EQ(psx_mod_memory_alloc(c.length, c.alignment), c.expected) << c.length;
  EXPECT_EQ(psx_read_word(base), 0u);
  psx_write_word(base + 4, 0x12345678);
  EXPECT_EQ(psx_read_word(base & 0x1FFFFFFF), 0u);
  EXPECT_EQ(psx_read_word((base + 4) & 0x1FFFFFFF), 0x12345678u) << "KUSEG alias of the window";
  // Takes the level to the next multiple of 16, which the assertion at the top of this test relies
  // on when it runs again.
  psx_mod_memory_alloc(16 - (mod_memory_used % 16), 1);
}

TEST_F(Arenas, GpuDmaArenaAndPacketKeys) {
  const uint32_t start = mod_gpu_dma_memory_used;
  EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(10, 0), 0x80800000u + start) << "no alignment: right at the fill level";
  // Rounds up to the next 4096: a start of 0 gives 10 + 4095, cut down to 4096. The bytes skipped
  // count as used, so the level ends at page + 64.
  const uint32_t page = (start + 10 + 4095) & ~4095u;
  EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(64, 4096), 0x80800000u + page);
  EXPECT_EQ(mod_gpu_dma_memory_used, page + 64);
  const uint32_t level = mod_gpu_dma_memory_used;
  mod_gpu_dma_memory_used = 0x100;  // the key tests use a fill level of 0x100
  struct Case {
    uint32_t addr, key;
  };
  // Below the fill level the key keeps the arena address without its segment bits. At or above it
  // the address is folded into 2 MiB of RAM, so 0x80800100 becomes 0x100. The low two bits are
  // cleared in both cases.
  const Case kKeys[] = {{0x808000FC, 0x008000FC}, {0x80800100, 0x00000100}, {0xA0012345, 0x00012344},
                        {0x80212344, 0x00012344}, {0x00800000, 0x00800000}};
  for (const Case &c : kKeys) EXPECT_EQ(psx_gpu_packet_key(c.addr), c.key) << std::hex << c.addr;
  EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x8000FC), 0x8000FCu);
  EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x012346), 0x012344u);
  // 0xF0 + 0x10 ends exactly at the fill level and fits; one more byte does not, and an empty
  // range is never contained.
  EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x808000F0, 0x10), 1);
  EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x808000F0, 0x11), 0);
  EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x808000F0, 0), 0);
  psx_write_word(0x808000FC, 0xCAFEF00D);
  EXPECT_EQ(psx_read_word(0x008000FC), 0xCAFEF00Du);
  EXPECT_EQ(psx_read_word(0x00800100), 0u) << "beyond the fill level";
  // The level belongs to the process. The checks above are EXPECT, so a failing one still gets
  // here.
  mod_gpu_dma_memory_used = level;
}

TEST_F(Arenas, SnapshotNeedsIdenticalArenas) {
  // When this test runs alone the arena is empty, and the probe below would lie in front of it.
  if (!mod_memory_used) psx_mod_memory_alloc(32, 16);
  std::vector<uint8_t> snap(psx_mod_memory_snapshot_bytes());
  // A 16-byte header, then the used part of both arenas.
  ASSERT_EQ(snap.size(), 16u + mod_memory_used + mod_gpu_dma_memory_used);
  ASSERT_EQ(psx_mod_memory_snapshot_write(snap.data(), snap.size()), snap.size());
  const uint32_t probe = 0x1F000000u + mod_memory_used - 4;
  // Written after the snapshot, so a load that went through would replace this value and be
  // noticed.
  psx_write_word(probe, 0x0BADF00D);
  EXPECT_EQ(psx_mod_memory_snapshot_read(snap.data(), snap.size() - 1), 0);
  std::vector<uint8_t> bad = snap;
  bad[0] = 2;  // version
  EXPECT_EQ(psx_mod_memory_snapshot_read(bad.data(), bad.size()), 0);
  EXPECT_EQ(psx_read_word(probe), 0x0BADF00Du) << "refused: the arenas are as they were";
  uint32_t cookie = psx_mod_memory_layout_cookie();
  psx_mod_memory_alloc(16, 16);  // the layout changed: the old section no longer fits
  EXPECT_NE(psx_mod_memory_layout_cookie(), cookie);
  EXPECT_EQ(psx_mod_memory_snapshot_read(snap.data(), snap.size()), 0);
  EXPECT_EQ(psx_read_word(probe), 0x0BADF00Du);
}

TEST_F(Arenas, RenderPassJournalsArenaPagesOnceAndRollsBack) {
  if (!mod_memory_used) psx_mod_memory_alloc(32, 16);
  const uint32_t a = 0x9F000000u;
  psx_write_word(a, 0x11111111);
  // The counter is never reset here, so the test compares against the value it found.
  uint64_t pages = g_render_pass_mod_pages;
  uint64_t hash = render_pass_mod_arenas_hash();
  g_psx_render_pass_active = 1;
  psx_write_word(a, 0x22222222);
  psx_write_word(a + 4, 0x33333333);
  psx_write_word(0x80001000, 0x44444444);  // RAM: handled by the render-pass planner
  psx_write_half(0x1F801C00, 0x1234);      // SPU: dropped, reason 0
  uint64_t spu_drops = g_render_pass_dropped_writes[0];
  g_psx_render_pass_active = 0;
  // The two writes fall on one page, which is journalled once; the RAM and SPU writes add no page.
  EXPECT_EQ(g_render_pass_mod_pages, pages + 1);
  // Writes during the pass do reach the arena. The journal holds the earlier contents, which the
  // rollback puts back after the pass has ended.
  EXPECT_EQ(psx_read_word(a), 0x22222222u);
  EXPECT_NE(render_pass_mod_arenas_hash(), hash);
  EXPECT_GE(spu_drops, 1u);
  render_pass_mod_arenas_rollback();
  EXPECT_EQ(psx_read_word(a), 0x11111111u);
  EXPECT_EQ(render_pass_mod_arenas_hash(), hash);
}

TEST(GuestTty, LinesSplitAtTwoHundredFiftySixAndDropCarriageReturns) {
  psx_guest_tty_reset();
  testing::internal::CaptureStderr();
  // With no newline in the 300 characters, the split comes from the length: 256 go out as one
  // line, and the newline that follows ends the other 44.
  for (int i = 0; i < 300; ++i) psx_guest_tty_putchar(i < 256 ? 'a' : 'b');
  psx_guest_tty_putchar('\n');
  for (char c : std::string("x\r\ny")) psx_guest_tty_putchar(static_cast<uint8_t>(c));
  psx_guest_tty_putchar('\n');
  std::string err = testing::internal::GetCapturedStderr();
  std::string expected = "tty: " + std::string(256, 'a') + "\n" + "tty: " + std::string(44, 'b') + "\n" +
                         "tty: x\n" + "tty: y\n";
  EXPECT_EQ(err, expected);
}

TEST(GuestTty, SnapshotKeepsTheNewestSixtyFourKilobytes) {
  psx_guest_tty_reset();
  // Keeps the 70,000 characters out of the test's own output.
  testing::internal::CaptureStderr();
  for (uint32_t i = 0; i < 70000; ++i) psx_guest_tty_putchar('A' + (i % 26));
  testing::internal::GetCapturedStderr();
  std::vector<char> buf(100000);
  uint64_t total = 0;
  // The buffer is larger than what is kept, so 65,536 is the recorder's limit; 70,000 - 65,536 =
  // 4,464 characters have been dropped.
  EXPECT_EQ(psx_guest_tty_snapshot(buf.data(), buf.size(), &total), 65536u);
  EXPECT_EQ(total, 70000u);
  EXPECT_EQ(buf[0], 'A' + (4464 % 26)) << "the oldest kept is character 4,464";
  EXPECT_EQ(buf[65535], 'A' + (69999 % 26));
  // Without a buffer the call returns the count that would fit the given size, and the total may
  // be null too.
  EXPECT_EQ(psx_guest_tty_snapshot(nullptr, 10, nullptr), 10u);
}

TEST(SegmentMisses, UniqueEntriesCountAndOrder) {
  psx_segment_miss_reset();
  psx_segment_miss_record_kind(0x80001000, 0xA0001000, 0, 0, 0, 1);
  psx_segment_miss_record_kind(0x80001000, 0x00001000, 0, 0, 0, 0);
  psx_segment_miss_record(0x80001000, 0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) psx_segment_miss_record(0x80000500, 0, 0, 0, 0);
  for (int i = 0; i < 5; ++i) psx_segment_miss_record(0x80002000, 0, 0, 0, 0);
  psx_segment_miss_record(0, 0, 0, 0, 0);  // counted in the ring only
  uint32_t addrs[4], homes[4], kinds[4];
  uint64_t counts[4];
  // Highest count first, and the lower address first on a tie: 0x80000500 and 0x80001000 both have
  // 3. The total checked below is 3 + 3 + 5 + 1 = 12.
  ASSERT_EQ(psx_segment_miss_summary(addrs, homes, counts, kinds, 4), 3u);
  EXPECT_EQ(addrs[0], 0x80002000u);
  EXPECT_EQ(addrs[1], 0x80000500u);
  EXPECT_EQ(addrs[2], 0x80001000u);
  EXPECT_EQ(counts[2], 3u);
  EXPECT_EQ(homes[2], 0xA0001000u) << "keeps the home of the first record";
  EXPECT_STREQ(psx_segment_miss_kind_name(kinds[2]), "bios");
  EXPECT_EQ(psx_segment_miss_total(), 12u);
  EXPECT_EQ(psx_segment_miss_summary(nullptr, nullptr, nullptr, nullptr, 0), 0u);
}

TEST(SegmentMisses, FullUniqueTableStillAdvancesTheRing) {
  psx_segment_miss_reset();
  // Starts at 1 because address 0 gets no entry in the unique table.
  for (uint32_t i = 1; i <= 1024; ++i) psx_segment_miss_record(i * 4, 0, 0, 0, 0);
  EXPECT_EQ(psx_segment_miss_unique(), 1024u);
  psx_segment_miss_record(0x80100000, 0, 0, 0, 0);
  EXPECT_EQ(psx_segment_miss_unique(), 1024u);
  EXPECT_EQ(psx_segment_miss_total(), 1025u);
  PsxSegmentMiss last;
  // Records are indexed from 0, so 1024 is the one added after the table was full.
  psx_segment_miss_get(&last, 1024);
  EXPECT_EQ(last.addr, 0x80100000u);
}

TEST(SegmentMisses, NoteFindsTheHomeAlias) {
  psx_segment_miss_reset();
  // Stands in for a lookup that knows code in KSEG0 alone: the top three address bits must be 100.
  auto kseg0_only = [](uint32_t a) { return (a & 0xE0000000u) == 0x80000000u ? 1 : 0; };
  EXPECT_EQ(psx_segment_miss_note(0x00012340, kseg0_only, 0, 0, 0), 0x80012340u);
  EXPECT_EQ(psx_segment_miss_note(0x80012340, kseg0_only, 0, 0, 0), 0u) << "found where asked";
  EXPECT_EQ(psx_segment_miss_total(), 1u);
  // Finds the same alias as note does but records nothing, so the total stays at 1.
  EXPECT_EQ(psx_segment_miss_home(0xA0012340, kseg0_only), 0x80012340u);
  EXPECT_EQ(psx_segment_miss_total(), 1u);
}

}  // namespace
