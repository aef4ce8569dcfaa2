// Until the devices exist, their registers must read like idle hardware, so a
// guest that polls them moves on instead of spinning.
#include <gtest/gtest.h>

#include "devices/cdrom.h"

namespace {

TEST(CdromRegisters, StatusShowsTheIndexWithAnEmptyParameterFifoAndNoEvents) {
  for (uint32_t index = 0; index < 4; ++index) {
    cdrom_write(0x1F801800, index);
    EXPECT_EQ(cdrom_read(0x1F801800), index | 0x18);
  }
  EXPECT_EQ(cdrom_cycles_to_irq(0xFFFFFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(cdrom_dma_ready(), 0);
  EXPECT_LT(cdrom_get_setloc_lba(), 0);
}

TEST(CdromSpeed, GameStartTakesTheGameDivisor) {
  g_game_divisor = 3;
  cdrom_notify_game_started();
  EXPECT_EQ(g_disc_speed_divisor, 3);
  CdromDebugState st;
  EXPECT_EQ(cdrom_debug_snapshot(&st), &st);
  EXPECT_EQ(st.speed_divisor, 3);
  EXPECT_EQ(cdrom_debug_snapshot(nullptr), nullptr);
  g_game_divisor = g_disc_speed_divisor = 1;
}

}  // namespace
