// The serial port's registers and transfer engine: the byte timeline, the
// /ACK pulse and interrupt 7, the buffered byte, cancel, select and reset.
#include "tests/input/sio_fixture.h"

#include "input/sio/sio_diag.h"
#include "input/sio/sio_internal.h"

namespace sio_port_test {

using namespace sio_test;

// What sio_cycles_to_irq returns when no interrupt is on its way or the mask blocks it.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMaskSio = 0x80;

size_t irq_count() { return g_core.irqs.size(); }

TEST_F(SioTest, PadPollByteTimeline) {
  ctrl(kCtrlPoll);
  const uint64_t t0 = g_core.now;
  data_write(0x01);
  EXPECT_EQ(stat() & 0x7, 0u) << "transmitter busy, nothing received";
  // The forecast runs to the port's next event, not to the interrupt itself: 1088 cycles to the
  // end of the byte now, then 170 more to /ACK once it is complete.
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), uint32_t(kByte));
  EXPECT_EQ(sio_cycles_to_irq(0), kNone) << "no interrupt can be delivered with bit 7 masked";
  run(kByte - 1);
  EXPECT_EQ(stat() & 0x2, 0u) << "one cycle short of the byte";
  run(1);
  // The mask 0x287 keeps bits 0 and 2 (transmitter), 1 (byte received), 7 (/ACK level) and 9
  // (interrupt request). The value 7 means both transmitter bits and the receive bit are set, with
  // no /ACK yet.
  EXPECT_EQ(stat() & 0x287, 0x7u) << "byte complete; /ACK still ahead";
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), uint32_t(kAckDelay));
  run(kAckDelay - 1);
  EXPECT_EQ(irq_count(), 0u);
  run(1);
  ASSERT_EQ(irq_count(), 1u);
  EXPECT_EQ(g_core.irqs[0].line, 7u);
  EXPECT_EQ(g_core.irqs[0].tag, 0);
  EXPECT_EQ(g_core.irqs[0].cycle - t0, uint64_t(kByte + kAckDelay));
  // Reading STAT changes it: after an /ACK two reads see the level and the third finds it gone. An
  // extra stat() call here would shift the expectations that follow.
  EXPECT_EQ(stat() & 0x280, 0x280u) << "first STAT read sees /ACK and the request";
  EXPECT_EQ(stat() & 0x080, 0x080u) << "second read still sees /ACK";
  EXPECT_EQ(stat() & 0x080, 0u) << "third read: /ACK dropped";
  EXPECT_EQ(stat() & 0x200, 0x200u) << "the request stays until acknowledged";
  // CTRL bit 4 clears the pending request; the remaining bits keep the selection as it was.
  ctrl(kCtrlPoll | 0x10);
  EXPECT_EQ(stat() & 0x280, 0u);
  EXPECT_EQ(sio_cycles_to_irq(kMaskSio), kNone);
}

// The byte trace and the interrupt log keep their last 1,048,576 records:
// the last record before 65,540 more bytes and 52,432 more interrupts (past
// rings of 65,536 and 16,384) is still there.
TEST_F(SioTest, TheByteTraceAndTheInterruptLogKeepTheirDepth) {
  const std::vector<uint8_t> poll = {0x01, 0x42, 0x00, 0x00, 0x00};
  exchange(poll);
  const SioTraceRecord *trace = nullptr;
  const SioIrqRecord *irqs = nullptr;
  uint32_t tidx = 0, iidx = 0;
  const uint32_t byte_seq = sio_get_trace(&trace, &tidx);
  const uint32_t irq_seq = sio_get_irq_ring(&irqs, &iidx);
  // The index names the slot to be written next, so the newest record is one before it. Adding the
  // capacity first keeps the unsigned subtraction from wrapping when the index is 0.
  const uint32_t last_byte = trace[(tidx + SIO_TRACE_CAP - 1) % SIO_TRACE_CAP].seq;
  const uint32_t last_irq = irqs[(iidx + SIO_IRQ_LOG_CAP - 1) % SIO_IRQ_LOG_CAP].seq;
  // Each digital poll moves five bytes and raises four interrupts, as the last byte is not
  // acknowledged: 13108 * 5 = 65540 and 13108 * 4 = 52432.
  for (int i = 0; i < 13108; ++i) exchange(poll);
  const uint32_t bytes = sio_get_trace(&trace, &tidx) - byte_seq;
  const uint32_t raised = sio_get_irq_ring(&irqs, &iidx) - irq_seq;
  ASSERT_EQ(bytes, 65540u);
  ASSERT_EQ(raised, 52432u);
  // After that many new records the old newest one lies the same number of slots further back; its
  // sequence number shows that it was not overwritten.
  EXPECT_EQ(trace[(tidx + SIO_TRACE_CAP - 1 - bytes) % SIO_TRACE_CAP].seq, last_byte);
  EXPECT_EQ(irqs[(iidx + SIO_IRQ_LOG_CAP - 1 - raised) % SIO_IRQ_LOG_CAP].seq, last_irq);
}

TEST_F(SioTest, DataReadsAndGatedWrites) {
  ctrl(kCtrlPoll);
  data_write(0x01);
  run(kByte);
  EXPECT_EQ(data_read(), 0xFF);
  EXPECT_EQ(stat() & 0x2, 0u) << "the first read empties the receiver";
  EXPECT_EQ(data_read(), 0xFF) << "a second read returns the same byte";
  ctrl(0);

  // The counters are compared as differences because the byte above has already moved them.
  const uint64_t gated = sio_get_tx_gated(), writes = sio_get_tx_writes();
  const uint32_t seq = sio_get_seq();
  // Bit 0, transmit enable, is clear, while select and the /ACK interrupt bit stay set.
  ctrl(0x1002);  // selected, transmitter disabled
  const uint16_t before = stat();
  data_write(0x01);
  // Waits out a full byte and its /ACK, so a byte sent by mistake would show in every check below.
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
  // Bit 1 reports the first byte received, and bit 0 stays clear because the second one is already
  // being sent.
  EXPECT_EQ(stat() & 0x7, 0x6u) << "the waiting byte went on the wire at once";
  EXPECT_EQ(data_read(), 0xFF);
  // The first byte's /ACK: its own bit was clear, but CTRL bit 12 is set now.
  run(kAckDelay);
  ASSERT_EQ(irq_count(), 1u);
  ctrl(kCtrlPoll | 0x10);
  // The second byte started when the first ended, and 170 cycles of it went by while waiting for
  // /ACK, so 918 are left.
  run(kByte - kAckDelay);
  EXPECT_EQ(data_read(), 0x41) << "the command byte was answered";
  run(kAckDelay);
  EXPECT_EQ(irq_count(), 2u);
  ctrl(kCtrlPoll | 0x10);
  // Ten byte times are ample for a queued third byte to go out and be acknowledged.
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
  // Bit 12 is set after the byte is complete but before its /ACK. The interrupt still comes
  // because the enable counts at the moment of the pulse, not only at the write.
  ctrl(kCtrlPoll);
  run(kAckDelay);
  EXPECT_EQ(irq_count(), 1u);
}

TEST_F(SioTest, AckWithoutInterruptEnableSetsOnlyTheLevel) {
  ctrl(0x0003);
  data_write(0x01);
  run(kByte + kAckDelay);
  EXPECT_EQ(irq_count(), 0u);
  // Bit 7, the /ACK level, is set while bit 9, the request, stays clear.
  EXPECT_EQ(stat() & 0x280, 0x080u);
}

TEST_F(SioTest, ClearingTransmitEnableCancelsTheByte) {
  ctrl(kCtrlPoll);
  data_write(0x01);
  // Stops part of the way through the 1088-cycle byte, so that there is a transfer to cancel.
  run(500);
  const uint32_t seq = sio_get_seq();
  ctrl(0x1002);
  // Both transmitter bits return at once, without waiting for the cancelled byte's time to run
  // out.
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
    // Each row starts from a reset port, so no interrupt or selection carries over from the row
    // before.
    SetUp();
    sio_set_pad_connected(0, c.pad_plugged ? 1 : 0);
    const auto a = exchange({0x01}, c.port);
    // The first answer is 0xFF with or without a pad, so only the acknowledge tells the rows
    // apart.
    EXPECT_EQ(a[0].rx, 0xFF) << c.what;
    EXPECT_EQ(a[0].ack, c.ack) << c.what;
  }
  // A byte nobody answers: 0xFF and no receive flag.
  ctrl(kCtrlPoll);
  // 0x33 is not an address the pad answers to, so the transfer ends with the transmitter bits set
  // and the receive bit clear: 0x5, where the pad's answer gives 0x7.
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
  // Bit 6 resets the port while a byte is on the wire; the forecast below shows that the byte was
  // dropped with the registers.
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
  // Covers the second port's registers and 0x1F80104C, the gap between CTRL and BAUD: all of them
  // ignore writes and read as zero.
  for (uint32_t addr : {0x1F801050u, 0x1F801054u, 0x1F801058u, 0x1F80105Au, 0x1F80105Eu, 0x1F80104Cu}) {
    sio_write(addr, 0xFFFF);
    EXPECT_EQ(sio_read(addr), 0u) << std::hex << addr;
  }
  EXPECT_EQ(sio_read(kMode), 0x000Du) << "the second port's writes land nowhere";
}

// Every address of the window at every width, as the bus hands guest
// accesses over: the window is 32 bits wide and each register answers in
// its own lanes, so a byte of CTRL or BAUD is that register's, not its
// neighbour's.
TEST_F(SioTest, EveryAddressAndWidthReachesTheRegisterItsLanesHold) {
  // STAT 0x0205: an acknowledged byte's request pending, /ACK gone, the
  // received 0xFF read.
  ctrl(kCtrlPoll);
  data_write(0x01);
  run(kByte + kAckDelay);
  // Three reads use up the /ACK level: two see it and the third drops it. After that STAT stays at
  // 0x0205, so the loops below can read it freely.
  for (int i = 0; i < 3; ++i) stat();
  EXPECT_EQ(data_read(), 0xFF);
  // Run again before each write row, so that every row starts from the same three values and its
  // expected result stands on its own.
  const auto base = [] {
    sio_write(kMode, 0xA10D);
    sio_write(kCtrl, 0x3D28);  // no select, no pulse: changes nothing but itself
    sio_write(kBaud, 0x5588);
  };
  base();
  ASSERT_EQ(stat(), 0x0205u);

  struct Read {
    uint32_t addr;
    int width;
    // Wide reads join the lanes, low address first: at 0x1F801048 MODE 0xA10D is the low half and
    // CTRL 0x3D28 the high half, giving 0x3D28A10D. At 0x1F80104C the low half is the empty gap,
    // giving 0x55880000.
    uint32_t want;
  };
  const Read kReads[] = {
      {0x1F801040, 1, 0xFF},       {0x1F801041, 1, 0x00},       {0x1F801042, 1, 0x00},   {0x1F801043, 1, 0x00},
      {0x1F801040, 2, 0x00FF},     {0x1F801042, 2, 0x0000},     {0x1F801040, 4, 0xFF},   {0x1F801044, 1, 0x05},
      {0x1F801045, 1, 0x02},       {0x1F801046, 1, 0x00},       {0x1F801047, 1, 0x00},   {0x1F801044, 2, 0x0205},
      {0x1F801046, 2, 0x0000},     {0x1F801044, 4, 0x0205},     {0x1F801048, 1, 0x0D},   {0x1F801049, 1, 0xA1},
      {0x1F80104A, 1, 0x28},       {0x1F80104B, 1, 0x3D},       {0x1F80104C, 1, 0x00},   {0x1F80104D, 1, 0x00},
      {0x1F80104E, 1, 0x88},       {0x1F80104F, 1, 0x55},       {0x1F801048, 2, 0xA10D}, {0x1F80104A, 2, 0x3D28},
      {0x1F80104C, 2, 0x0000},     {0x1F80104E, 2, 0x5588},     {0x1F801048, 4, 0x3D28A10D},
      {0x1F80104C, 4, 0x55880000}, {0x1F801050, 4, 0},          {0x1F80105A, 2, 0},      {0x1F80105E, 2, 0},
  };
  for (const Read &r : kReads)
    EXPECT_EQ(sio_read_width(r.addr, r.width), r.want) << std::hex << r.addr << " width " << r.width;

  struct Write {
    uint32_t addr;
    int width;
    uint32_t value;
    // All three registers after the write, so that a spill into a neighbour shows. Storing 0x77 at
    // 0x1F801049 changes only MODE's high byte: 0xA10D becomes 0x770D.
    uint16_t mode, ctrl, baud;
  };
  // The values that land in CTRL's low byte keep bits 4 and 6 clear; an acknowledge or reset there
  // would change STAT and break the 0x0205 check in the loop.
  const Write kWrites[] = {
      {0x1F801048, 1, 0x77, 0xA177, 0x3D28, 0x5588},       {0x1F801049, 1, 0x77, 0x770D, 0x3D28, 0x5588},
      {0x1F80104A, 1, 0xA8, 0xA10D, 0x3DA8, 0x5588},       {0x1F80104B, 1, 0x0C, 0xA10D, 0x0C28, 0x5588},
      {0x1F80104C, 1, 0xFF, 0xA10D, 0x3D28, 0x5588},       {0x1F80104D, 1, 0xFF, 0xA10D, 0x3D28, 0x5588},
      {0x1F80104E, 1, 0x44, 0xA10D, 0x3D28, 0x5544},       {0x1F80104F, 1, 0x44, 0xA10D, 0x3D28, 0x4488},
      {0x1F801048, 2, 0x1234, 0x1234, 0x3D28, 0x5588},     {0x1F80104A, 2, 0x0C08, 0xA10D, 0x0C08, 0x5588},
      {0x1F80104C, 2, 0xFFFF, 0xA10D, 0x3D28, 0x5588},     {0x1F80104E, 2, 0x00C0, 0xA10D, 0x3D28, 0x00C0},
      {0x1F801048, 4, 0x0C080001, 0x0001, 0x0C08, 0x5588}, {0x1F80104C, 4, 0x0044FFFF, 0xA10D, 0x3D28, 0x0044},
      {0x1F801044, 4, 0xFFFFFFFF, 0xA10D, 0x3D28, 0x5588}, {0x1F801050, 4, 0xFFFFFFFF, 0xA10D, 0x3D28, 0x5588},
      {0x1F80105A, 2, 0xFFFF, 0xA10D, 0x3D28, 0x5588},
  };
  for (const Write &w : kWrites) {
    base();
    sio_write_width(w.addr, w.value, w.width);
    EXPECT_EQ(sio_read(kMode), w.mode) << std::hex << w.addr << " width " << w.width;
    EXPECT_EQ(sio_read(kCtrl), w.ctrl) << std::hex << w.addr << " width " << w.width;
    EXPECT_EQ(sio_read(kBaud), w.baud) << std::hex << w.addr << " width " << w.width;
    EXPECT_EQ(stat(), 0x0205u) << std::hex << w.addr << " width " << w.width;
  }
}

// DATA is the low byte of its word: only an access of that byte takes the
// received byte or sends one, and a store of CTRL's other byte never gives
// its acknowledge pulse again.
TEST_F(SioTest, OnlyDatasLowByteMovesBytesAndCtrlsPulsesAreNotKept) {
  ctrl(kCtrlPoll);
  const uint32_t seq = sio_get_seq();
  sio_write_width(kData + 1, 0x01, 1);
  sio_write_width(kData + 2, 0x0101, 2);
  // Long enough for a byte started by either store to complete and be counted.
  run(kByte + kAckDelay);
  EXPECT_EQ(sio_get_seq(), seq) << "bits 8-31 of DATA send nothing";
  // Only the low byte 0x01 is sent; the FF bytes above it are ignored.
  sio_write_width(kData, 0xFFFFFF01u, 4);
  run(kByte);
  EXPECT_EQ(sio_get_seq(), seq + 1);
  // The upper lanes are read before the low byte, because the word read further down empties the
  // receiver.
  EXPECT_EQ(sio_read_width(kData + 1, 1), 0u);
  EXPECT_EQ(sio_read_width(kData + 2, 2), 0u);
  EXPECT_EQ(stat() & 0x2, 0x2u) << "reads of DATA's upper lanes leave the received byte";
  EXPECT_EQ(sio_read_width(kData, 4), 0xFFu);
  EXPECT_EQ(stat() & 0x2, 0u);

  run(kAckDelay);
  ASSERT_EQ(irq_count(), 1u);
  sio_write_width(kCtrl, kCtrlPoll | 0x0010, 2);  // acknowledge
  EXPECT_EQ(stat() & 0x200, 0u);
  // A second byte sets the request again, so that the next store has something it could wrongly
  // clear.
  data_write(0x42);
  run(kByte + kAckDelay);
  ASSERT_EQ(irq_count(), 2u);
  // The value is 0x10, the same pattern as the acknowledge bit, but at this address it lands in
  // bits 8 to 15. CTRL stays 0x1003 and the request must survive.
  sio_write_width(kCtrl + 1, kCtrlPoll >> 8, 1);
  EXPECT_EQ(stat() & 0x200, 0x200u) << "the high byte's store acknowledged again";
  EXPECT_EQ(sio_read(kCtrl), kCtrlPoll);
}

TEST_F(SioTest, SynchronousPadModeAnswersAtTheWrite) {
  // The mode is a variable that SetUp() does not reset. The destructor restores it even when an
  // ASSERT leaves the test early, so later cases do not inherit it.
  struct ModeGuard {
    ModeGuard() { qv::sio::pad_sync_rx_mode = 1; }
    ~ModeGuard() { qv::sio::pad_sync_rx_mode = 0; }
  } guard;
  ctrl(kCtrlPoll);
  const uint64_t t0 = g_core.now;
  data_write(0x01);
  // The receive bit is set right at the write, while both transmitter bits are still clear.
  EXPECT_EQ(stat() & 0x287, 0x002u) << "answered at once, /ACK ahead";
  EXPECT_EQ(data_read(), 0xFF);
  // With the answer already given, no separate byte step is left: the forecast covers the whole
  // 1088 + 170 = 1258 cycles, so the interrupt comes no earlier than in the normal mode.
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
