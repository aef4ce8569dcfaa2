// The store fast path of translated code: which RAM stores may skip the bus
// (g_psx_store_plain, the per-page table, psx_plain_store_at), and that the
// runtime withdraws it while anything of the store pipeline has work and
// gives it back when that ends.
#include <cstring>
#include <vector>

#include "diag/trace/parity_trace.h"
#include "input/sio/card_trace.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/bus/bus_internal.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_overlay_loader.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

using StoreFastPath = Machine;

// The align argument is a mask of address bits that must be clear: 3 for a word, 1 for a
// half-word, 0 for a byte. 0x80100002 & 3 is 2, so that word is refused. Mirrors are judged by the
// RAM they reach; 0x80300000 wraps at 2 MiB to offset 0x100000, the same page as the first row.
TEST_F(StoreFastPath, OnlyPlainRamPagesTakeStoresDirectly) {
  struct Case {
    const char *what;
    uint32_t addr, align;
    int plain;
  };
  const Case kCases[] = {
      {"a data word above the kernel", 0x80100000u, 3, 1},
      {"its KUSEG and KSEG1 mirrors", 0x00100004u, 3, 1},
      {"KSEG1", 0xA0100008u, 3, 1},
      {"a RAM mirror past 2 MiB", 0x80300000u, 3, 1},
      {"a byte at an odd address", 0x80100001u, 0, 1},
      {"a misaligned word", 0x80100002u, 3, 0},
      {"a misaligned half-word", 0x80100001u, 1, 0},
      {"the kernel's pages (dirty bitmap, title guards)", 0x80001000u, 3, 0},
      {"the lowest words", 0x80000000u, 3, 0},
      {"the watched word's page", 0x80079000u, 3, 0},
      {"the scratchpad", 0x1F800000u, 3, 0},
      {"I/O", 0x1F801070u, 3, 0},
      {"KSEG2", 0xC0100000u, 3, 0},
  };
  for (const Case &c : kCases) EXPECT_EQ(psx_plain_store_at(c.addr, c.align) != 0, c.plain != 0) << c.what;
}

TEST_F(StoreFastPath, TrackedPagesLeaveTheFastPathUntilTheirStoreIsDone) {
  // Code run by the interpreter: the next store clears the page's rows.
  dirty_ram_note_executed(0x100000u);
  EXPECT_EQ(psx_plain_store_at(0x80100000u, 3), 0) << "an executed page";
  // The store hits another word of the page than the one queried, since tracking is by page and
  // not by word.
  psx_write_word(0x80100010u, 7);
  EXPECT_NE(psx_plain_store_at(0x80100000u, 3), 0) << "its rows cleared by a store";

  // The text guard compares stores with the image until the page differs.
  static uint8_t image[0x2000];
  // Two pages of zeros, static so that the bytes outlive this call for as long as the guard
  // compares stores with them.
  std::memset(image, 0, sizeof image);
  dirty_ram_register_text_image(0x20000u, image, sizeof image);
  EXPECT_EQ(psx_plain_store_at(0x80020000u, 3), 0) << "an unmodified text page";
  // Writing 0 over an image of zeros makes no difference to it, so the page has to stay guarded.
  // The store of 1 below is the first that differs, and it frees its own page only.
  psx_write_word(0x80020004u, 0);
  EXPECT_EQ(psx_plain_store_at(0x80020000u, 3), 0) << "a store of the image's own bytes";
  psx_write_word(0x80020004u, 1);
  EXPECT_NE(psx_plain_store_at(0x80020000u, 3), 0) << "a modified text page";
  EXPECT_EQ(psx_plain_store_at(0x80021000u, 3), 0) << "the other text page";

  overlay_watch_set_range(0x30000u, 0x1000u);
  EXPECT_EQ(psx_plain_store_at(0x80030000u, 3), 0) << "a watched overlay page";
  overlay_watch_clear_range(0x30000u, 0x1000u);
  EXPECT_NE(psx_plain_store_at(0x80030000u, 3), 0);
}

TEST_F(StoreFastPath, StoresAreNotPlainWhileATrackerOrModeSeesThem) {
  EXPECT_NE(g_psx_store_plain, 0u) << "a booted machine";

  card_data_writes_arm(0x5A, 0, 0, 0);
  EXPECT_EQ(g_psx_store_plain, 0u) << "the card data tracker armed";
  // The value matches the 0x5A the tracker was armed with, so this one store is recorded and ends
  // the tracking.
  psx_write_byte(0x80100000u, 0x5A);
  EXPECT_NE(g_psx_store_plain, 0u) << "it disarms at the store it records";

  parity_trace_arm(1);
  EXPECT_EQ(g_psx_store_plain, 0u) << "the parity trace armed: it notes every store";
  parity_trace_arm(0);
  EXPECT_NE(g_psx_store_plain, 0u) << "the parity trace disarmed";

  g_psx_track_last_store = 1;
  // Assigning the tracker variable directly runs no code that could update the flag, so the
  // refresh has to be called by hand after each change.
  psx_store_plain_refresh();
  EXPECT_EQ(g_psx_store_plain, 0u) << "the idle skip's store tracker";
  g_psx_track_last_store = 0;
  psx_store_plain_refresh();

  PsxCycleWindowSave save{};
  ASSERT_TRUE(psx_cycle_freeze_begin(&save, 1000, nullptr));
  EXPECT_EQ(g_psx_store_plain, 0u) << "a render pass journals its stores";
  psx_cycle_freeze_end(&save);
  EXPECT_NE(g_psx_store_plain, 0u) << "the pass has ended";

  psx_host_write_word(0x80100000u, 1);
  // The flag can only be looked at once the host store has returned; what counts is that it is not
  // left withdrawn.
  EXPECT_NE(g_psx_store_plain, 0u) << "a host store's scope has ended";
}

// What a store leaves behind for everyone who may look: the bytes, the
// counters, the code-tracking and store-page tables, the watched-word ring,
// the card tracker's record and the parity watch's last writer.
struct StoreOutcome {
  std::vector<uint8_t> ram, store_pages;
  std::vector<uint32_t> exec_pages, dirty;
  uint64_t stores, d44_seq, card_seq;
  uint32_t last_addr, last_val, d44_new, d44_pc, d44_madr, diverged, card_value, card_pc, parity_pc, store_plain;
  uint32_t word_after;  // the word once the render pass, if any, has ended

  // Compares every field, so a field added to the struct joins the comparison without further
  // work, provided capture_store fills it.
  bool operator==(const StoreOutcome &) const = default;
};

StoreOutcome capture_store(uint32_t addr) {
  // Starts from zeros: fields whose tracker recorded nothing, and word_after, which the caller
  // fills in later, must not hold leftovers that would make equal outcomes differ.
  StoreOutcome o{};
  o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
  o.store_pages.assign(g_psx_store_page, g_psx_store_page + PSX_DIRTY_RAM_PAGES);
  o.exec_pages.assign(g_dirty_ram_exec_page_bitmap, g_dirty_ram_exec_page_bitmap + PSX_DIRTY_RAM_PAGE_WORDS);
  for (uint32_t i = 0; i < dirty_ram_get_bitmap_word_count(); ++i) o.dirty.push_back(dirty_ram_get_bitmap_word(i));
  o.stores = g_guest_store_count;
  o.last_addr = g_guest_last_store_addr;
  o.last_val = g_guest_last_store_val;
  o.d44_seq = g_d44_seq;
  // The ring has 32 slots and the sequence number counts stores, so the newest is at (seq - 1) &
  // 31. At sequence 0 that gives slot 31, which holds nothing from this run, hence the zeros
  // chosen below.
  const PsxWatchedStore &w = g_d44_ring[(g_d44_seq - 1) & 31];
  o.d44_new = g_d44_seq ? w.new_value : 0;
  o.d44_pc = g_d44_seq ? w.store_pc : 0;
  o.d44_madr = g_d44_seq ? w.dma_madr : 0;
  o.diverged = dirty_ram_text_diverged_pages();
  const CardDataWriteRecord *records = nullptr;
  uint32_t head = 0;
  card_data_writes_get(&records, &o.card_seq, &head);
  if (o.card_seq) {
    // head is the slot the next record will take. Adding the capacity before subtracting 1 keeps
    // the index in range when head is 0, where the newest record is in the last slot.
    const CardDataWriteRecord &r = records[(head + CARD_DATA_WRITES_CAP - 1) % CARD_DATA_WRITES_CAP];
    o.card_value = r.value;
    o.card_pc = r.store_pc;
  }
  // The last writer is only visible through a logged read, so one is noted here and its entry
  // fetched. Without an entry parity_pc stays 0.
  parity_trace_note_read(addr, 0, 0);
  ParityTraceEntry e{};
  if (parity_trace_reads_get(&e, 1)) o.parity_pc = e.writer_pc[0];
  o.store_plain = g_psx_store_plain;
  return o;
}

TEST_F(StoreFastPath, DmaWordStoresMatchTheBusStore) {
  struct Case {
    const char *what;
    uint32_t addr, value;
    // A plain function pointer, so the lambdas below may capture nothing; image can be used in
    // them because it is static.
    void (*arrange)();
    bool render_pass;
  };
  static uint8_t image[0x1000];
  const Case kCases[] = {
      {"a data word", 0x80100000u, 0x12345678u, [] {}, false},
      {"KUSEG", 0x00100004u, 1, [] {}, false},
      {"KSEG1", 0xA0100008u, 2, [] {}, false},
      {"a mirror past 2 MiB", 0x80300010u, 3, [] {}, false},
      {"the top of RAM", 0x801FFFFCu, 4, [] {}, false},
      {"the kernel window", 0x80001000u, 5, [] {}, false},
      {"the lowest words", 0x80000004u, 6, [] {}, false},
      {"the watched word", 0x80000000u + qv::bus::kWatchedRamWord, 7, [] {}, false},
      {"a word over translated code", 0x80100010u, 8, [] { dirty_ram_note_executed(0x100000u); }, false},
      {"an unmodified text page", 0x80020004u, 9,
       [] { dirty_ram_register_text_image(0x20000u, image, sizeof image); }, false},
      {"a watched overlay page", 0x80030000u, 10, [] { overlay_watch_set_range(0x30000u, 0x1000u); }, false},
      {"the card tracker armed", 0x80100000u, 0x5A, [] { card_data_writes_arm(0x5A, 0, 0, 0); }, false},
      {"a parity watch armed", 0x80100000u, 11,
       [] {
         const uint32_t watch = 0x100000u;
         parity_trace_config(0, 0, 0, 4, &watch, 1);
         parity_trace_arm(1);
       },
       false},
      {"the last store tracked", 0x80100000u, 12, [] { g_psx_track_last_store = 1; }, false},
      {"the card guard's store pc", 0x80100000u, 13, [] { g_debug_last_store_pc = 0x1CE4; }, false},
      {"a render pass", 0x80100000u, 14, [] {}, true},
      {"the scratchpad", 0x1F800010u, 15, [] {}, false},
  };
  for (const Case &c : kCases) {
    StoreOutcome got[2];
    // Pass 0 stores through the bus and gives the reference, pass 1 uses the DMA store. Each pass
    // rebuilds the machine and clears the trackers first, so both start from the same state and
    // only the store differs.
    for (int fast = 0; fast < 2; ++fast) {
      SetUp();
      card_data_writes_reset();
      g_d44_seq = 0;
      parity_trace_config(0, 0, 0, 4, nullptr, 0);
      parity_trace_reset();
      c.arrange();
      PsxCycleWindowSave save{};
      if (c.render_pass) { ASSERT_TRUE(psx_cycle_freeze_begin(&save, 1000, nullptr)); }
      ++g_dma_exec_depth;  // a transfer's context
      g_dma_initiator_pc = 0x80012340u;
      // Must follow the row's arrangement and the transfer context, as some of these are plain
      // assignments that do not update the flag themselves.
      psx_store_plain_refresh();
      (fast ? psx_dma_ram_write_word : psx_write_word)(c.addr, c.value);
      // Captured while the transfer context and the render pass are still in force, before the
      // cleanup can alter the flag or the journalled RAM.
      got[fast] = capture_store(c.addr);
      --g_dma_exec_depth;
      g_dma_initiator_pc = 0;
      psx_store_plain_refresh();
      if (c.render_pass) psx_cycle_freeze_end(&save);
      // Read after the pass has ended, so the two stores must also agree on what the end of a pass
      // leaves in RAM.
      got[fast].word_after = psx_peek_word_untraced(c.addr);
      // Undoes what the row may have armed, so that it does not reach the next pass.
      overlay_watch_clear_range(0x30000u, 0x1000u);
      parity_trace_arm(0);
      g_psx_track_last_store = 0;
    }
    EXPECT_TRUE(got[0] == got[1]) << c.what;
  }
}

}  // namespace
