// VRAM dirty rows.
#include <cstdlib>

#include "diag/switches.h"
#include "gpu/gpu_vram_dirty.h"
#include "tests/gpu/gpu_fixture.h"

namespace {
using VramDirty = GpuTest;

// Checks which of the 512 VRAM rows count as changed after direct marks and after GPU commands.
// The mask holds one bit per row in 64-bit words, so row 256 is bit 0 of word 4. Tracking is a
// global switch, and each test that turns it on turns it off again at its end.
bool row_set(unsigned r) { return (gpu_vram_dirty_mask()[r >> 6] >> (r & 63)) & 1; }

TEST_F(VramDirty, RowsWrapAndRectanglesMarkWholeRows) {
  // Tracking must be on before the clear, because a clear is ignored while it is off.
  gpu_vram_dirty_set_tracking(1);
  gpu_vram_dirty_clear();
  EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
  EXPECT_EQ(gpu_vram_dirty_any(), 0);
  gpu_vram_dirty_mark_rows(510, 4);
  for (unsigned r : {510u, 511u, 0u, 1u}) EXPECT_TRUE(row_set(r)) << r;
  EXPECT_EQ(gpu_vram_dirty_row_count(), 4);
  gpu_vram_dirty_mark_rect(700, 20, 0, 5);  // no width: nothing
  EXPECT_EQ(gpu_vram_dirty_row_count(), 4);
  // A single column is enough to mark a row, so this narrow rectangle marks all 512.
  gpu_vram_dirty_mark_rect(0, 0, 1, 512);
  EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
  gpu_vram_dirty_clear();
  EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
  gpu_vram_dirty_set_tracking(0);
}

TEST_F(VramDirty, TrackingOffReportsEverythingAndIgnoresClear) {
  gpu_vram_dirty_set_tracking(0);
  gpu_vram_dirty_clear();
  EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
  EXPECT_EQ(gpu_vram_dirty_any(), 1);
}

TEST_F(VramDirty, GpuWritesMarkTheirRows) {
  gpu_vram_dirty_set_tracking(1);
  gpu_vram_dirty_clear();
  // The rectangle is 1 wide and 2 high at y 7, so one data word carries both pixels and row 9 must
  // stay unmarked.
  gp0({0xA0000000, 0x00070000, 0x00020001, 0x11111111});  // upload rows 7-8
  open_draw_area();
  gp0({0x60FFFFFF, 0x00200000, 0x00010001});  // 1x1 rectangle at row 32
  gp0({0x02000000, 0x01000000, 0x00010010});  // fill row 256
  EXPECT_TRUE(row_set(7));
  EXPECT_TRUE(row_set(8));
  EXPECT_TRUE(row_set(256));
  EXPECT_FALSE(row_set(9));
  gpu_vram_dirty_set_tracking(0);
}

TEST_F(VramDirty, VerifySwitchIsOffForZeroAndEmpty) {
  // The switch is read once per process; this only checks the rule.
  EXPECT_EQ(psx_switch_parse("0", PSX_SWITCH_SET_NOT_ZERO), 0);
  EXPECT_EQ(psx_switch_parse("", PSX_SWITCH_SET_NOT_ZERO), 0);
  EXPECT_EQ(psx_switch_parse("yes", PSX_SWITCH_SET_NOT_ZERO), 1);
}
}  // namespace
