// Code-modification tracking: dirty pages, the text-image guard and the
// kernel verification with patch ranges.
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/include/psx_overlay_loader.h"
#include "runtime/bus/bus_internal.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_files.h"

namespace {

using Tracking = Machine;

// A page is 4 KiB and a bitmap word covers 32 of them, so 0x1000 is page 1 and sets bit 1, which
// reads as 2. The generation moves when a page turns dirty, not on each store.
TEST_F(Tracking, OnlyKernelPagesAreMarkedByStores) {
  uint32_t gen = g_dirty_ram_code_gen;
  psx_write_word(0x80020000, 1);
  EXPECT_EQ(dirty_ram_get_bitmap_word(0), 0u);
  EXPECT_EQ(g_dirty_ram_code_gen, gen);
  psx_write_word(0x80001000, 1);
  EXPECT_EQ(dirty_ram_get_bitmap_word(0), 2u);
  EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
  psx_write_byte(0x80001004, 1);
  EXPECT_EQ(g_dirty_ram_code_gen, gen + 1) << "page already dirty";
}

TEST_F(Tracking, DirtinessByRegion) {
  // Marks page 0x20. The address 0xA0220004 reaches the same page: without its segment it is
  // 0x220004, and RAM repeats after 2 MiB, which leaves 0x20004.
  dirty_ram_mark_executable_range(0x20000, 4);
  struct Case {
    uint32_t addr;
    int dirty;
  };
  const Case kCases[] = {
      {0x80098000, 1},  // at the overlay floor
      {0x80010000, 0},  // clean text page
      {0x80020004, 1},  // marked executable
      {0xA0220004, 1},  // its mirror
      {0x9FC00000, 0},  // ROM
      {0x80008000, 0},  // kernel page, not stored to
      {0x1F800000, 0},
  };
  for (const Case &c : kCases) EXPECT_EQ(dirty_ram_is_dirty(c.addr), c.dirty) << std::hex << c.addr;
  // The switch turns the clean text page dirty but leaves the kernel page to its own store
  // tracking, so that one still answers 0.
  set_env("PSX_FORCE_INTERP", "1");
  EXPECT_EQ(dirty_ram_is_dirty(0x80010000), 1);
  EXPECT_EQ(dirty_ram_is_dirty(0x80008000), 0);
}

TEST_F(Tracking, ExecutableRangesClampToRam) {
  dirty_ram_mark_executable_range(0x1FF000, 0x10000);  // runs past the end of RAM
  // 0x1FF000 is page 511, which is bit 31 of word 15, the last page of 2 MiB. The rest of the
  // range is cut off.
  EXPECT_EQ(dirty_ram_get_bitmap_word(15), 0x80000000u);
  // Neither a range that starts past RAM nor one of zero length may move the generation, since no
  // page changes state.
  uint32_t gen = g_dirty_ram_code_gen;
  dirty_ram_mark_executable_range(0x200000, 4);  // beyond RAM: ignored
  dirty_ram_mark_executable_range(0x1000, 0);
  EXPECT_EQ(g_dirty_ram_code_gen, gen);
  // Clearing the baseline drops marks inside the text image only, so a page above it keeps its
  // bit.
  dirty_ram_clear_image_baseline();
  EXPECT_EQ(dirty_ram_get_bitmap_word(15), 0x80000000u) << "above the text image";
}

// The three bodies lie back to back from 0x540 to 0x800, leaving 0x500..0x540 and 0x800..0x900 in
// the window without a body. The patch range 0x620..0x630 falls in the second body.
struct KernelFixture : Machine {
  // Window 0x500..0x900 from ROM offset 0x1E4D4; three bodies and one patch range.
  BiosKernelBody bodies[3] = {{0x540, 0x540, 0x600}, {0x600, 0x600, 0x700}, {0x700, 0x700, 0x800}};
  BiosKernelPatchRange patches[1] = {{0x620, 0x630}};

  void SetUp() override {
    // Must run first: the lines after it fill in state and copy through RAM and ROM pointers that
    // need a machine already set up.
    Machine::SetUp();
    psx_bios_image.kbless_ram_lo = 0x500;
    psx_bios_image.kbless_ram_hi = 0x900;
    psx_bios_image.kbless_rom_off = 0x1E4D4;
    // The globals point into this fixture's own arrays, so they are usable only while the fixture
    // lives.
    psx_bios_kernel_bodies = bodies;
    psx_bios_kernel_body_count = 3;
    psx_bios_kernel_patch_ranges = patches;
    psx_bios_kernel_patch_range_count = 1;
    // The BIOS copies its kernel: RAM 0x500.. gets ROM 0x1E4D4.., as DMA would.
    std::memcpy(memory_get_ram_ptr() + 0x500, memory_get_bios_ptr() + 0x1E4D4, 0x400);
  }
};

TEST_F(KernelFixture, BodiesVerifyAgainstTheRomSkippingPatchRanges) {
  PsxKernelBlessStats before;  // the counters run for the process; the verdicts are this boot's
  psx_kernel_bless_stats(&before);
  // Changed through the raw pointer, not a store, so no tracking sees it. The verdicts below
  // depend on the comparison alone.
  memory_get_ram_ptr()[0x624] ^= 0xFF;  // inside the patch range
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
  memory_get_ram_ptr()[0x744] ^= 0xFF;  // outside any patch range
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x700), 0);
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x544), 0) << "not an entry";
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x900), 0) << "outside the window";
  // The byte is right again, but the raw write does not drop the cached verdict, so the body stays
  // refused.
  memory_get_ram_ptr()[0x744] ^= 0xFF;
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x700), 0) << "a mismatch stays until invalidated";
  PsxKernelBlessStats st;
  psx_kernel_bless_stats(&st);
  // The two verdict counts are compared as absolute numbers, 0x600 and 0x540 verified and 0x700
  // mismatched, while patch_skips is measured against the value read at the start.
  EXPECT_EQ(st.verified, 2u);
  EXPECT_EQ(st.mismatched, 1u);
  EXPECT_EQ(st.patch_skips, before.patch_skips + 1);
  // The byte at 0x744 is widened to a word, so the store puts zeros into 0x745..0x747. It makes
  // the next question compare again instead of repeating the old answer.
  psx_write_word(0x80000744, memory_get_ram_ptr()[0x744] | 0u);  // a store into the body drops its verdict
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x700), 0) << "re-verified: the stored word differs";
}

TEST_F(KernelFixture, StoresDropOnlyTheirBodyAndDmaDropsAll) {
  ASSERT_EQ(psx_kernel_bless_dispatchable(0x540), 1);
  ASSERT_EQ(psx_kernel_bless_dispatchable(0x600), 1);
  PsxKernelBlessStats before;
  psx_kernel_bless_stats(&before);
  uint32_t keep = 0;
  psx_peek_word(0x80000640, &keep);
  // Whether the stored value differs is not looked at. Only the body holding 0x640 loses its
  // verdict, so the verified count goes from 2 to 1 and one invalidation is counted.
  psx_write_word(0x80000640, keep);  // same bytes, but the verdict is dropped
  PsxKernelBlessStats st;
  psx_kernel_bless_stats(&st);
  EXPECT_EQ(st.verified, 1u);
  EXPECT_EQ(st.invalidations, before.invalidations + 1);
  // 0x800..0x900 touches no body, only the window. That is enough to drop the verdict of 0x540
  // too.
  dirty_ram_mark_executable_range(0x800, 0x100);  // overlaps the window
  psx_kernel_bless_stats(&st);
  EXPECT_EQ(st.verified, 0u);
}

TEST_F(KernelFixture, PatchRangesSwitchedOffCompareEverything) {
  set_env("PSX_KERNEL_PATCH_RANGES", "0");
  psx_kernel_bless_reset_for_boot();
  // The same byte is accepted while the patch range counts; with the ranges off it is an ordinary
  // mismatch.
  memory_get_ram_ptr()[0x624] ^= 0xFF;
  EXPECT_EQ(psx_kernel_bless_dispatchable(0x600), 0);
}

TEST_F(KernelFixture, WindowBeyondTheRomStops) {
  const qv::test::TestFolder folder("WindowBeyondTheRomStops");  // what its stop writes stays there
  // The window is 0x2500 - 0x500 = 0x2000 bytes long, and 0x7F000 + 0x2000 = 0x81000 lies past the
  // ROM's end at 0x80000.
  psx_bios_image.kbless_rom_off = 0x7F000;
  psx_bios_image.kbless_ram_lo = 0x500;
  psx_bios_image.kbless_ram_hi = 0x2500;
  // The reset accepts the bad window; the stop comes with the first question about a body, which
  // therefore runs inside the death test's child process.
  psx_kernel_bless_reset_for_boot();
  EXPECT_EXIT(psx_kernel_bless_dispatchable(0x540), ::testing::ExitedWithCode(1),
              "FATAL: psx_bios_image kbless window \\[0x7F000,\\+0x2000\\) exceeds the 524288-byte ROM");
}

TEST(KernelPatchCompare, WalksRangesInOrder) {
  uint8_t ram[0x100] = {}, rom[0x100] = {};
  const BiosKernelPatchRange ranges[] = {{0x10, 0x14}, {0x20, 0x30}, {0x80, 0x90}};
  uint64_t skips = 0;
  // The body 0x00..0x40 meets the first two ranges and ends before the third at 0x80, so two skips
  // are counted. The counter is optional, as the calls below with a null pointer show.
  EXPECT_EQ(psx_kernel_patch_cmp(ranges, 3, ram, rom, 0, 0, 0x00, 0x40, &skips), 0);
  EXPECT_EQ(skips, 2u);
  ram[0x25] = 1;
  EXPECT_EQ(psx_kernel_patch_cmp(ranges, 3, ram, rom, 0, 0, 0x00, 0x40, nullptr), 0);
  // 0x35 lies after the second range, so the comparison has to resume at 0x30 to find it. The
  // change at 0x25 is still there and still skipped.
  ram[0x35] = 1;
  EXPECT_EQ(psx_kernel_patch_cmp(ranges, 3, ram, rom, 0, 0, 0x00, 0x40, nullptr), 1);
  EXPECT_EQ(psx_kernel_patch_cmp(ranges, 3, ram, rom, 0, 0, 0x22, 0x2C, nullptr), 0) << "body inside a range";
  // The end of a range is exclusive: 0x20..0x30 ends at 0x30, while 0x20 is where it starts and no
  // other range ends there.
  EXPECT_EQ(psx_kernel_patch_ends_at(ranges, 3, 0x30), 1);
  EXPECT_EQ(psx_kernel_patch_ends_at(ranges, 3, 0x20), 0);
}

// A text image of three pages, 0x10 to 0x12, with the same bytes in RAM and in the registered
// reference. Byte i holds i * 7 cut to 8 bits, so image[0x1010] is 0x70.
struct TextFixture : Machine {
  std::vector<uint8_t> image = std::vector<uint8_t>(0x3000);
  void SetUp() override {
    Machine::SetUp();
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    std::memcpy(memory_get_ram_ptr() + 0x10000, image.data(), image.size());
    dirty_ram_register_text_image(0x10000, image.data(), static_cast<uint32_t>(image.size()));
  }
};

TEST_F(TextFixture, RangesNeedNonEmptyPairsInsideTheImage) {
  const PsxCodeRange empty[] = {{0x80010000, 0}};
  // Starts inside the image but ends at 0x13100, past its end at 0x13000. A range has to fit
  // entirely.
  const PsxCodeRange outside[] = {{0x80012F00, 0x200}};
  const PsxCodeRange clean[] = {{0x80010000, 0x2000}};
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(empty, 1), 0);
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(outside, 1), 0);
  memory_get_ram_ptr()[0x10010] ^= 1;  // clean pages are accepted without reading RAM
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(clean, 1), 1);
  memory_get_ram_ptr()[0x10010] ^= 1;
}

TEST_F(TextFixture, ModifiedPagesAreComparedExactly) {
  const PsxCodeRange range[] = {{0x80011000, 0x100}};
  // Goes through the store path with the value already there, which must not flag the page.
  // Flagging it would send later checks of this page to the byte comparison.
  psx_write_byte(0x80011010, image[0x1010]);  // same byte: not modified
  EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 0u);
  psx_write_byte(0x80011010, image[0x1010] ^ 0x55);
  // 0x11010 is in page 0x11, so the flag is bit 17 of word 0.
  EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << 0x11);
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(range, 1), 0);
  uint64_t count = 0;
  PsxTextMismatch last;
  dirty_ram_text_exact_mismatch_stats(&count, &last);
  EXPECT_EQ(count, 1u);
  // The record names the physical address of the first differing byte and the byte the image has
  // there, 0x70, not the 0x25 now in RAM.
  EXPECT_EQ(last.addr, 0x11010u);
  EXPECT_EQ(last.ref, image[0x1010]);
  EXPECT_EQ(dirty_ram_text_native_ok(0x80011000), 0);
  EXPECT_EQ(dirty_ram_text_diverged_pages(), 1u);
  psx_write_byte(0x80011010, image[0x1010]);  // restored bytes: the exact comparison passes
  // Two answers part here. The range check compares the bytes again and accepts them, while the
  // check by address goes by the diverged mark, which restoring the bytes does not remove.
  EXPECT_EQ(dirty_ram_text_native_ok_ranges(range, 1), 1);
  EXPECT_EQ(dirty_ram_text_native_ok(0x80011000), 0) << "diverged pages stay refused";
  uint8_t blessed = image[0x1010];
  dirty_ram_text_bless(0x11010, &blessed, 1);  // equal bytes: nothing changes
  EXPECT_EQ(dirty_ram_text_diverged_bitmap_word(0), 1u << 0x11);
  uint8_t changed = 0xEE;
  psx_write_byte(0x80011010, changed);
  // 0xEE differs from the 0x70 in the image, so this bless takes effect: the diverged mark goes
  // and the page is accepted with its new byte.
  dirty_ram_text_bless(0x11010, &changed, 1);
  EXPECT_EQ(dirty_ram_text_diverged_bitmap_word(0), 0u);
  EXPECT_EQ(dirty_ram_text_native_ok(0x80011000), 1);
}

// The dispatch-time check answers clean functions itself and hands every
// other case to the plain search; in every case it must answer what the
// plain search answers and leave the same counters and mismatch record.
TEST_F(TextFixture, TextCheckMatchesThePlainSearch) {
  struct Case {
    const char *what;
    std::vector<PsxCodeRange> ranges;
    std::function<void()> setup;
  };
  // Builds a store to run later. An xor of 0 writes the image's own byte back, any other value
  // makes the byte differ; off and xor_with are captured by value because the lambda outlives the
  // call.
  const auto store = [this](uint32_t off, uint8_t xor_with) {
    return [this, off, xor_with] { psx_write_byte(0x80010000u + off, image[off] ^ xor_with); };
  };
  const Case kCases[] = {
      {"one clean page", {{0x80010100, 0x80}}, [] {}},
      {"clean pages across a page boundary", {{0x80010F00, 0x1200}}, [] {}},
      {"two clean ranges", {{0x80010000, 0x40}, {0x80012000, 0x40}}, [] {}},
      {"a modified page with the same bytes back", {{0x80011000, 0x100}}, [=] {
         // The first store flags the page as modified, and the second restores the byte without
         // clearing the flag. The page then needs the byte comparison although nothing differs.
         store(0x1010, 0x55)();
         store(0x1010, 0)();
       }},
      {"a modified page that differs", {{0x80011000, 0x100}}, store(0x1010, 0x55)},
      {"the second range differs", {{0x80010000, 0x40}, {0x80011000, 0x100}}, store(0x1020, 1)},
      {"an empty range", {{0x80010000, 0}}, [] {}},
      {"a range leaving the text", {{0x80012F00, 0x200}}, [] {}},
      {"a range before the text", {{0x8000FF00, 0x40}}, [] {}},
      {"a page marked executable", {{0x80012000, 0x40}}, [] { dirty_ram_mark_executable_range(0x12000, 4); }},
      {"no ranges", {}, [] {}},
      {"force-interpret", {{0x80010100, 0x80}}, [this] { set_env("PSX_FORCE_INTERP", "1"); }},
  };
  struct Outcome {
    int answer;
    uint64_t blocked, mismatches;
    PsxTextMismatch last;
  };
  // Each form from a fresh machine with the case's stores made.
  const auto run = [this](const Case &c, bool reference) {
    // Builds the machine again, image included, so that the stores of an earlier case or of the
    // other form are gone.
    SetUp();
    c.setup();
    // Both counters are read after the case's stores and subtracted later, so the outcome holds
    // only what this one check added.
    const uint64_t blocked = g_text_native_blocked;
    uint64_t mismatches = 0;
    PsxTextMismatch last{};
    dirty_ram_text_exact_mismatch_stats(&mismatches, &last);
    // The case without ranges passes a null pointer, a count of 0 and a start address of 0; both
    // forms must cope with that.
    const PsxCodeRange *r = c.ranges.empty() ? nullptr : c.ranges.data();
    const int n = static_cast<int>(c.ranges.size());
    const uint32_t from = r ? r[0].addr : 0;
    Outcome o{};
    o.answer = reference ? dirty_ram_text_native_ok_ranges_reference(r, n, from)
                         : dirty_ram_text_native_ok_ranges_from(r, n, from);
    o.blocked = g_text_native_blocked - blocked;
    dirty_ram_text_exact_mismatch_stats(&o.mismatches, &o.last);
    o.mismatches -= mismatches;
    return o;
  };
  for (const Case &c : kCases) {
    const Outcome fast = run(c, false), plain = run(c, true);
    EXPECT_EQ(fast.answer, plain.answer) << c.what;
    EXPECT_EQ(fast.blocked, plain.blocked) << c.what;
    EXPECT_EQ(fast.mismatches, plain.mismatches) << c.what;
    EXPECT_EQ(std::memcmp(&fast.last, &plain.last, sizeof fast.last), 0) << c.what;
  }
}

TEST_F(TextFixture, RestoreResyncFindsChangedPages) {
  // Changed behind the store path, as a restored RAM image would be, so no flag is set yet. The
  // resync has to compare RAM with the image to find page 0x12, which is bit 18.
  memory_get_ram_ptr()[0x12000] ^= 1;
  overlay_watch_invalidate_after_ram_restore();
  EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << 0x12);
}

TEST_F(Tracking, OverlayWatchCountsWritesPerPage) {
  overlay_watch_set_range(0x40000, 0x2000);
  uint32_t before = overlay_watch_pagegen_sum(0x40000, 0x2000);
  psx_write_word(0x80041000, 5);
  psx_write_word(0x80043000, 5);  // not watched
  EXPECT_EQ(overlay_watch_pagegen_sum(0x40000, 0x2000), before + 1);
  // Ending the watch stops the counting but keeps the page's count, so the sum stays at before + 1
  // instead of falling back.
  overlay_watch_clear_range(0x40000, 0x2000);
  psx_write_word(0x80041000, 6);
  EXPECT_EQ(overlay_watch_pagegen_sum(0x40000, 0x2000), before + 1);
}

TEST_F(Tracking, BitmapSectionFromTwoMegabytesIntoEight) {
  dirty_ram_mark_executable_range(0x1FF000, 4);
  std::vector<uint8_t> buf(dirty_ram_snapshot_bytes());
  // 2 MiB is 512 pages, one bit each, which makes 16 words or 64 bytes. With 8 MiB there are 64
  // words.
  ASSERT_EQ(buf.size(), 64u);
  ASSERT_EQ(dirty_ram_snapshot_write(buf.data(), buf.size()), 64u);
  psx_mod_set_main_ram_8mb(1);
  ASSERT_EQ(memory_init(write_bios_file("bios", PSX_BIOS_ROM_BYTES).c_str()), 1);
  // Takes back the request only. The RAM already set up stays at 8 MiB, so the mark at 0x7FF000
  // below still lands in word 63, and the later memory_init returns to 2 MiB.
  psx_ram_reset_size_request();
  dirty_ram_mark_executable_range(0x7FF000, 4);
  EXPECT_EQ(dirty_ram_snapshot_read(buf.data(), 63), 0);
  EXPECT_EQ(dirty_ram_get_bitmap_word(63), 0x80000000u) << "refused: bitmap unchanged";
  ASSERT_EQ(dirty_ram_snapshot_read(buf.data(), 64), 1);
  EXPECT_EQ(dirty_ram_get_bitmap_word(15), 0x80000000u);
  // A short section replaces the whole bitmap: the words it does not carry are cleared, among them
  // word 63 that was marked above.
  for (uint32_t i = 16; i < 64; ++i) EXPECT_EQ(dirty_ram_get_bitmap_word(i), 0u) << i;
  ASSERT_EQ(memory_init(write_bios_file("bios", PSX_BIOS_ROM_BYTES).c_str()), 1);
  std::vector<uint8_t> too_long(68);
  EXPECT_EQ(dirty_ram_snapshot_validate(too_long.data(), too_long.size()), 0) << "more words than 2 MiB holds";
}

}  // namespace
