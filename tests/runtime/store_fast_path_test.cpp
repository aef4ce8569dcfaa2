// The store fast path of translated code: which RAM stores may skip the bus
// (g_psx_store_plain, the per-page table, psx_plain_store_at), and that the
// runtime withdraws it while anything of the store pipeline has work and
// gives it back when that ends.
#include <cstring>

#include "input/card_trace.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_overlay_loader.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

using StoreFastPath = Machine;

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
  psx_write_word(0x80100010u, 7);
  EXPECT_NE(psx_plain_store_at(0x80100000u, 3), 0) << "its rows cleared by a store";

  // The text guard compares stores with the image until the page differs.
  static uint8_t image[0x2000];
  std::memset(image, 0, sizeof image);
  dirty_ram_register_text_image(0x20000u, image, sizeof image);
  EXPECT_EQ(psx_plain_store_at(0x80020000u, 3), 0) << "an unmodified text page";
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
  psx_write_byte(0x80100000u, 0x5A);
  EXPECT_NE(g_psx_store_plain, 0u) << "it disarms at the store it records";

  g_psx_track_last_store = 1;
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
  EXPECT_NE(g_psx_store_plain, 0u) << "a host store's scope has ended";
}

}  // namespace
