// The serial port's registers and transfer engine: the byte timeline, the
// /ACK pulse and interrupt 7, the buffered byte, cancel, select and reset.
#include "tests/input/sio_fixture.h"

#include "input/sio/sio_diag.h"
#include "input/sio/sio_internal.h"

namespace sio_port_test {

using namespace sio_test;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMaskSio = 0x80;

size_t irq_count() { return g_core.irqs.size(); }

TEST_F(SioTest, PadPollByteTimeline) {
  ctrl(kCtrlPoll);
  const uint64_t t0 = g_core.now;
  data_write(0x01);
  EXPECT_EQ(stat() & 0x7, 0u) << "transmitter busy, nothing received";
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), uint32_t(kByte));
  EXPECT_EQ(sio_cycles_to_irq(0), kNone) << "no interrupt can be delivered with bit 7 masked";
  run(kByte - 1);
  EXPECT_EQ(stat() & 0x2, 0u) << "one cycle short of the byte";
  run(1);
  EXPECT_EQ(stat() & 0x287, 0x7u) << "byte complete; /ACK still ahead";
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), uint32_t(kAckDelay));
  run(kAckDelay - 1);
  EXPECT_EQ(irq_count(), 0u);
  run(1);
  ASSERT_EQ(irq_count(), 1u);
  EXPECT_EQ(g_core.irqs[0].line, 7u);
  EXPECT_EQ(g_core.irqs[0].tag, 0);
  EXPECT_EQ(g_core.irqs[0].cycle - t0, uint64_t(kByte + kAckDelay));
  EXPECT_EQ(stat() & 0x280, 0x280u) << "first STAT read sees /ACK and the request";
  EXPECT_EQ(stat() & 0x080, 0x080u) << "second read still sees /ACK";
  EXPECT_EQ(stat() & 0x080, 0u) << "third read: /ACK dropped";
  EXPECT_EQ(stat() & 0x200, 0x200u) << "the request stays until acknowledged";
  ctrl(kCtrlPoll | 0x10);
  EXPECT_EQ(stat() & 0x280, 0u);
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), kNone);
}

TEST_F(SioTest, DataReadsAndGatedWrites) {
  ctrl(kCtrlPoll);
  data_write(0x01);
  run(kByte);
  EXPECT_EQ(data_read(), 0xFF);
  EXPECT_EQ(stat() & 0x2, 0u) << "the first read empties the receiver";
  EXPECT_EQ(data_read(), 0xFF) << "a second read returns the same byte";
  ctrl(0);

  const uint64_t gated = sio_get_tx_gated(), writes = sio_get_tx_writes();
  const uint32_t seq = sio_get_seq();
  ctrl(0x1002);  // selected, transmitter disabled
  const uint16_t before = stat();
  data_write(0x01);
  run(kByte + kAckDelay);
  EXPECT_EQ(stat(), before);
  EXPECT_EQ(sio_get_seq(), seq) << "no byte processed";
  EXPECT_EQ(irq_count(), 0u);
  EXPECT_EQ(sio_get_tx_gated(), gated + 1);
  EXPECT_EQ(sio_get_tx_writes(), writes + 1);
  EXPECT_EQ(sio_get_last_ctrl_on_tx(), 0x1002);
}

TEST_F(SioTest, WaitingByteTakesItsOwnInterruptBitAndAThirdIsLost) {
  ctrl(0x0003);  // no /ACK interrupt for the first byte
  data_write(0x01);
  ctrl(kCtrlPoll);  // the second byte is written with bit 12 set
  data_write(0x42);
  data_write(0x00);  // lost: one on the wire, one waiting
  EXPECT_EQ(stat() & 0x4, 0u);
  run(kByte);
  EXPECT_EQ(stat() & 0x7, 0x6u) << "the waiting byte went on the wire at once";
  EXPECT_EQ(data_read(), 0xFF);
  // The first byte's /ACK: its own bit was clear, but CTRL bit 12 is set now.
  run(kAckDelay);
  ASSERT_EQ(irq_count(), 1u);
  ctrl(kCtrlPoll | 0x10);
  run(kByte - kAckDelay);
  EXPECT_EQ(data_read(), 0x41) << "the command byte was answered";
  run(kAckDelay);
  EXPECT_EQ(irq_count(), 2u);
  ctrl(kCtrlPoll | 0x10);
  run(10 * kByte);
  EXPECT_EQ(irq_count(), 2u) << "the third byte never went out";
  int64_t pace[16];
  sio_get_pace_state(pace);
  EXPECT_EQ(pace[9], 1) << "one write waited";
  EXPECT_EQ(pace[10], 1) << "one write was dropped";
}

TEST_F(SioTest, InterruptEnabledAfterTheWriteStillFires) {
  ctrl(0x0003);
  data_write(0x01);
  run(kByte);
  ctrl(kCtrlPoll);
  run(kAckDelay);
  EXPECT_EQ(irq_count(), 1u);
}

TEST_F(SioTest, AckWithoutInterruptEnableSetsOnlyTheLevel) {
  ctrl(0x0003);
  data_write(0x01);
  run(kByte + kAckDelay);
  EXPECT_EQ(irq_count(), 0u);
  EXPECT_EQ(stat() & 0x280, 0x080u);
}

TEST_F(SioTest, ClearingTransmitEnableCancelsTheByte) {
  ctrl(kCtrlPoll);
  data_write(0x01);
  run(500);
  const uint32_t seq = sio_get_seq();
  ctrl(0x1002);
  EXPECT_EQ(stat() & 0x5, 0x5u);
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), kNone);
  run(5 * kByte);
  EXPECT_EQ(sio_get_seq(), seq) << "the byte never completed";
  EXPECT_EQ(irq_count(), 0u);
}

TEST_F(SioTest, SelectionRouting) {
  struct Case {
    const char *what;
    int port;
    bool pad_plugged;
    bool ack;
  };
  const Case kCases[] = {
      {"port 1 with a pad", 0, true, true},
      {"port 1 unplugged", 0, false, false},
      {"port 2 never holds a pad", 1, true, false},
  };
  for (const Case &c : kCases) {
    SetUp();
    sio_set_pad_connected(0, c.pad_plugged ? 1 : 0);
    const auto a = exchange({0x01}, c.port);
    EXPECT_EQ(a[0].rx, 0xFF) << c.what;
    EXPECT_EQ(a[0].ack, c.ack) << c.what;
  }
  // A byte nobody answers: 0xFF and no receive flag.
  ctrl(kCtrlPoll);
  data_write(0x33);
  run(kByte);
  EXPECT_EQ(stat() & 0x7, 0x5u);
  EXPECT_EQ(data_read(), 0xFF);
}

TEST_F(SioTest, DeselectAndResetReturnToIdle) {
  // Deselect in the middle of an exchange: the next selection starts afresh.
  exchange({0x01, 0x42});
  EXPECT_EQ(rx_of(exchange({0x01, 0x42, 0x00, 0x00, 0x00})), (std::vector<uint8_t>{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));

  // Reset: registers back to their reset values, work dropped.
  sio_write(kMode, 0x000D);
  sio_write(kBaud, 0x0088);
  ctrl(kCtrlPoll);
  data_write(0x01);
  ctrl(0x0040);
  EXPECT_EQ(sio_read(kMode), 0u);
  EXPECT_EQ(sio_read(kCtrl), 0u);
  EXPECT_EQ(sio_read(kBaud), 0u);
  EXPECT_EQ(stat(), 0x0005u);
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), kNone);
}

TEST_F(SioTest, RegisterWindow) {
  sio_write(kMode, 0x000D);
  sio_write(kBaud, 0x0088);
  EXPECT_EQ(sio_read(kMode), 0x000Du);
  EXPECT_EQ(sio_read(kBaud), 0x0088u);
  for (uint32_t addr : {0x1F801050u, 0x1F801054u, 0x1F801058u, 0x1F80105Au, 0x1F80105Eu, 0x1F80104Cu}) {
    sio_write(addr, 0xFFFF);
    EXPECT_EQ(sio_read(addr), 0u) << std::hex << addr;
  }
  EXPECT_EQ(sio_read(kMode), 0x000Du) << "the second port's writes land nowhere";
}

TEST_F(SioTest, SynchronousPadModeAnswersAtTheWrite) {
  struct ModeGuard {
    ModeGuard() { qv::sio::pad_sync_rx_mode = 1; }
    ~ModeGuard() { qv::sio::pad_sync_rx_mode = 0; }
  } guard;
  ctrl(kCtrlPoll);
  const uint64_t t0 = g_core.now;
  data_write(0x01);
  EXPECT_EQ(stat() & 0x287, 0x002u) << "answered at once, /ACK ahead";
  EXPECT_EQ(data_read(), 0xFF);
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), uint32_t(kByte + kAckDelay));
  run(kByte + kAckDelay);
  ASSERT_EQ(irq_count(), 1u);
  EXPECT_EQ(g_core.irqs[0].cycle - t0, uint64_t(kByte + kAckDelay));
  ctrl(kCtrlPoll | 0x10);
  data_write(0x42);
  EXPECT_EQ(data_read(), 0x41);
  uint32_t audit[21];
  sio_get_card_arm_audit(audit);
  EXPECT_EQ(audit[7 + 0], 2u) << "two pad bytes audited";
  EXPECT_EQ(audit[7 + 1], 2u) << "both armed an interrupt";
}

TEST_F(SioTest, TickWalksWhateverTheTimingFlag) {
  const uint64_t advances = sio_get_advance_called();
  ctrl(kCtrlPoll);
  data_write(0x01);
  sio_tick(kByte + kAckDelay);
  EXPECT_EQ(irq_count(), 1u);
  EXPECT_EQ(sio_get_advance_called(), advances);
}

}  // namespace
