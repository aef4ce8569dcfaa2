// Until controllers exist the serial port reads as an idle, unconnected port.
#include <gtest/gtest.h>

#include "input/sio.h"

namespace {

TEST(SioRegisters, IdlePortOnBothChannels) {
  for (uint32_t base : {0x1F801040u, 0x1F801050u}) {
    sio_write(base + 0x0, 0x01);  // select a pad: nothing answers
    EXPECT_EQ(sio_read(base + 0x0), 0xFFu);
    EXPECT_EQ(sio_read(base + 0x4), 0x0005u);  // TX ready and empty
    sio_write(base + 0x8, 0x000D);
    sio_write(base + 0xA, 0x1003);
    sio_write(base + 0xE, 0x0088);
    EXPECT_EQ(sio_read(base + 0x8), 0x000Du);
    EXPECT_EQ(sio_read(base + 0xA), 0x1003u);
    EXPECT_EQ(sio_read(base + 0xE), 0x0088u);
  }
  EXPECT_EQ(sio_cycles_to_irq(0x80), 0xFFFFFFFFu);
  EXPECT_EQ(sio_card_protocol_active(), 0);
  EXPECT_EQ(sio_hold_present_for_card(), 0);
}

}  // namespace
