// The serial port's snapshot section: a round trip in the middle of a byte,
// the older blob lengths, and refusals that change nothing.
#include <cstring>
#include <functional>

#include "tests/input/sio_fixture.h"
#include "tests/support/golden_bytes.h"

namespace sio_snapshot_test {

using namespace sio_test;
using Bytes = std::vector<uint8_t>;

Bytes snapshot() {
  Bytes b(sio_snapshot_bytes());
  EXPECT_EQ(sio_snapshot_write(b.data(), b.size()), b.size());
  return b;
}

void put32(Bytes &b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// What the port does from now on: every interrupt's cycle offset and the
// bytes the guest reads, over the rest of a pad poll.
struct Future {
  std::vector<uint64_t> irq_offsets;
  Bytes rx;
  bool operator==(const Future &o) const { return irq_offsets == o.irq_offsets && rx == o.rx; }
};

Future play_out() {
  const uint64_t t0 = g_core.now;
  const size_t irqs = g_core.irqs.size();
  Future f;
  run(kByte);
  f.rx.push_back(data_read());
  run(kAckDelay);
  for (uint8_t b : {0x00, 0x00, 0x00}) f.rx.push_back(transfer(b).rx);
  for (size_t i = irqs; i < g_core.irqs.size(); ++i) f.irq_offsets.push_back(g_core.irqs[i].cycle - t0);
  return f;
}

TEST_F(SioTest, SnapshotSizeAndSections) {
  EXPECT_EQ(sio_snapshot_bytes(), 549u);
  uint32_t ends[5] = {};
  EXPECT_EQ(sio_snapshot_section_ends(ends), 549u);
  EXPECT_EQ(std::vector<uint32_t>(ends, ends + 5), (std::vector<uint32_t>{10, 34, 471, 529, 549}));
  Bytes small(548);
  EXPECT_EQ(sio_snapshot_write(small.data(), small.size()), 0u);
}

TEST_F(SioTest, SnapshotRoundTripInTheMiddleOfAByte) {
  sio_set_pad_state_slot(0, 0x1234);
  ctrl(kCtrlPoll);
  transfer(0x01);
  data_write(0x42);
  run(500);  // the command byte is on the wire
  const Bytes blob = snapshot();
  const uint32_t seq = sio_get_seq();
  const Future first = play_out();
  EXPECT_EQ(first.rx, (Bytes{0x41, 0x5A, 0x34, 0x12}));

  // Scramble the port, restore, and play the same future again.
  ctrl(0x0040);
  sio_set_pad_state_slot(0, 0x1234);
  ASSERT_EQ(sio_snapshot_read(blob.data(), blob.size()), 1);
  EXPECT_EQ(snapshot(), blob);
  EXPECT_EQ(sio_get_seq(), seq) << "the byte counter comes from the blob";
  EXPECT_EQ(play_out(), first);
}

// Sections an earlier build wrote, committed as fixtures: each is read back
// and written again byte for byte, so the layout stays what stored
// savestates hold whatever shape the code takes.
TEST_F(SioTest, SectionsWrittenByAnEarlierBuildLoadAndWriteBackTheSameBytes) {
  TempFolder cards;
  struct Golden {
    const char *file;
    std::function<void()> drive;
  };
  const Golden kGolden[] = {
      {"sio_pad_mid_byte.bin",  // a poll's command byte on the wire
       [] {
         sio_set_pad_state_slot(0, 0x1234);
         ctrl(kCtrlPoll);
         transfer(0x01);
         data_write(0x42);
         run(500);
       }},
      {"sio_card_mid_read.bin",  // a sector read in its data bytes, waiting for its /ACK
       [&] {
         memcard_init_slots(cards.path().c_str(), nullptr);
         ctrl(kCtrlPoll);
         for (uint8_t b : {0x81, 0x52, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) transfer(b);
         data_write(0x00);
         run(kByte + 50);
       }},
      {"sio_analog_config.bin",  // an analog pad locked, its motors mapped, still in configuration mode
       [] {
         sio_set_pad_type(0, 1, 0x80, 0x80, 0x80, 0x80);
         ctrl(kCtrlPoll);
         for (uint8_t b : {0x01, 0x43, 0x00, 0x01, 0x00}) transfer(b);
         ctrl(0);
         exchange({0x01, 0x44, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00});
         exchange({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
         ctrl(kCtrlPoll);
         transfer(0x01);
       }},
  };
  for (const Golden &g : kGolden) {
    const Bytes golden = qv::test::golden_bytes(std::string("input/golden/") + g.file, [&] {
      SetUp();
      g.drive();
      return snapshot();
    });
    ASSERT_EQ(golden.size(), 549u) << g.file;
    SetUp();
    ASSERT_EQ(sio_snapshot_validate(golden.data(), golden.size()), 1) << g.file;
    ASSERT_EQ(sio_snapshot_read(golden.data(), golden.size()), 1) << g.file;
    EXPECT_EQ(snapshot(), golden) << g.file << ": written back differently";
  }
}

TEST_F(SioTest, OlderBlobLengths) {
  // A blob that stops after the engine: a dual-motor map, no lock.
  Bytes blob = snapshot();
  blob[547] = 1;  // locked
  ASSERT_EQ(sio_snapshot_read(blob.data(), 537), 1);
  uint8_t small = 1, large = 1;
  ctrl(kCtrlPoll);
  for (uint8_t b : {0x01, 0x43, 0x00, 0x01, 0x00}) transfer(b);
  ctrl(0);
  const auto a = exchange({0x01, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(rx_of(a), (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(sio_get_pad_mode_locked(0), 0);
  EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0);

  // 545 bytes: motors read, JogCon motor zeroed; 547: JogCon command read.
  SetUp();
  sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80);
  blob = snapshot();
  blob[543] = 0x20;  // small motor
  blob[546] = 0x07;  // JogCon command
  ASSERT_EQ(sio_snapshot_read(blob.data(), 545), 1);
  uint8_t cmd = 9;
  EXPECT_EQ(sio_get_pad_rumble(0, nullptr, nullptr), 0x20);
  EXPECT_EQ(sio_get_pad_jogcon_motor(0, &cmd, nullptr), 0);
  ASSERT_EQ(sio_snapshot_read(blob.data(), 547), 1);
  EXPECT_EQ(sio_get_pad_jogcon_motor(0, &cmd, nullptr), 7);
  // The analog device mode follows a restored JogCon mode.
  ctrl(kCtrlPoll);
  for (uint8_t b : {0x01, 0x43, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}) transfer(b);
  ctrl(0);
  exchange({0x01, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(sio_get_pad_analog(0), 0);
  exchange({0x01, 0x44, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(sio_get_pad_analog(0), 2);
}

TEST_F(SioTest, ReplyLengthBeyondTheBlobRestoresAnIdleExchange) {
  ctrl(kCtrlPoll);
  transfer(0x01);
  transfer(0x42);  // answering
  Bytes blob = snapshot();
  ctrl(0);
  blob[28] = 9;  // reply length
  ASSERT_EQ(sio_snapshot_read(blob.data(), blob.size()), 1);
  const Bytes again = snapshot();
  EXPECT_EQ(again[28], 0);
  EXPECT_EQ(again[29], 0);
  EXPECT_EQ(again[30], 0);
  EXPECT_EQ(again[12], 0) << "exchange state idle";
}

// A whole blob's lock byte reads as locked whenever it is not 0, and an
// analog device mode other than JogCon (2) as the analog pad (1): such a
// blob loads, it is not refused.
TEST_F(SioTest, LockAndAnalogDeviceBytesAreNormalised) {
  struct Case {
    const char *what;
    uint8_t lock, device;
    uint8_t lock_after, device_after;
  };
  const Case kCases[] = {
      {"lock 2, device 0", 2, 0, 1, 1},
      {"lock 0xFF, device 3", 0xFF, 3, 1, 1},
      {"lock 0, device 0xFF", 0, 0xFF, 0, 1},
      {"lock 1, JogCon", 1, 2, 1, 2},
  };
  for (const Case &c : kCases) {
    SetUp();
    Bytes blob = snapshot();
    blob[547] = c.lock;
    blob[548] = c.device;
    ASSERT_EQ(sio_snapshot_validate(blob.data(), blob.size()), 1) << c.what;
    ASSERT_EQ(sio_snapshot_read(blob.data(), blob.size()), 1) << c.what;
    const Bytes after = snapshot();
    EXPECT_EQ(after[547], c.lock_after) << c.what;
    EXPECT_EQ(after[548], c.device_after) << c.what;
    EXPECT_EQ(sio_get_pad_mode_locked(0), c.lock_after) << c.what;
  }
}

TEST_F(SioTest, RestoredCountdownRaisesAfterItsRegisterAccesses) {
  Bytes blob = snapshot();
  put32(blob, 517, 1);  // armed
  put32(blob, 521, 3);  // three register accesses
  ASSERT_EQ(sio_snapshot_read(blob.data(), blob.size()), 1);
  EXPECT_EQ(sio_cycles_to_irq(0x80), 3u);
  sio_read(kMode);
  sio_write(kBaud, 0);
  EXPECT_TRUE(g_core.irqs.empty());
  sio_tick(0);  // the bus's step before an I_STAT read counts too
  ASSERT_EQ(g_core.irqs.size(), 1u);
  EXPECT_EQ(g_core.irqs[0].tag, 1);
  EXPECT_EQ(sio_peek_stat() & 0x285, 0x285);
  EXPECT_EQ(sio_peek_ack_visible_reads(), 2);
  sio_tick(0);
  EXPECT_EQ(g_core.irqs.size(), 1u) << "it fires once";
}

TEST_F(SioTest, SnapshotRefusalsChangeNothing) {
  struct Case {
    const char *what;
    size_t offset;
    uint32_t value;
    int width;
    size_t len = 549;
  };
  const Case kCases[] = {
      {"an unknown length", 0, 0, 0, 548},
      {"an empty blob", 0, 0, 0, 0},
      {"STAT bits the port never sets", 2, 0x0008, 2},
      {"pad mode 4", 10, 4, 1},
      {"pad plugged into port 2", 11, 2, 1},
      {"pad exchange state 3", 12, 3, 4},
      {"selected port 2 (of 0 and 1)", 16, 2, 4},
      {"reply index past the reply", 29, 9, 1},
      {"configuration flag 2", 31, 2, 1},
      {"requested mode 4", 32, 4, 2},
      {"card state 23", 34, 23, 4},
      {"card port 2", 38, 2, 4},
      {"card data index past the sector", 175, 129, 4},
      {"card FLAG other than 0x00 and 0x08", 180, 0x01, 1},
      {"held card state 23", 181, 23, 4},
      {"held card data index negative", 324 + 137, 0xFFFFFFFF, 4},
      {"device 3", 467, 3, 4},
      {"timing flag 2", 471, 2, 4},
      {"a byte shifting without the timing flag", 475, 1, 4},
      {"an /ACK pending without the timing flag", 497, 1, 4},
      {"more cycles left than a byte lasts", 480, 1089, 4},
      {"negative cycles left", 480, 0xFFFFFFFF, 4},
      {"a waiting byte with none on the wire", 484, 1, 4},
      {"/ACK further away than the synchronous pulse", 501, 1259, 4},
      {"bus owner 4", 509, 4, 4},
      {"countdown negative", 521, 0x80000000u, 4},
      {"three /ACK-visible reads", 525, 3, 4},
      {"interrupt source 3", 529, 3, 1},
      {"interrupt delay 171", 531, 171, 1},
      {"JogCon motor command 16", 546, 16, 1},
  };
  // A port between bytes of an analog poll: the engine idle, the pad answering.
  sio_set_pad_analog(0, 1, 1, 2, 3, 4);
  ctrl(kCtrlPoll);
  transfer(0x01);
  transfer(0x42);
  const Bytes good = snapshot();
  ASSERT_EQ(good[471], 0) << "timing flag off";
  ASSERT_EQ(sio_snapshot_validate(good.data(), good.size()), 1);
  for (const Case &c : kCases) {
    Bytes bad = good;
    if (c.width == 1) bad[c.offset] = static_cast<uint8_t>(c.value);
    if (c.width == 2) {
      bad[c.offset] = static_cast<uint8_t>(c.value);
      bad[c.offset + 1] = static_cast<uint8_t>(c.value >> 8);
    }
    if (c.width == 4) put32(bad, c.offset, c.value);
    bad.resize(c.len ? c.len : 1);
    const size_t len = c.len;
    EXPECT_EQ(sio_snapshot_validate(bad.data(), len), 0) << c.what;
    EXPECT_EQ(sio_snapshot_read(bad.data(), len), 0) << c.what;
    EXPECT_EQ(snapshot(), good) << c.what << ": nothing changed";
  }
  EXPECT_EQ(sio_snapshot_validate(nullptr, 549), 0);
  EXPECT_EQ(sio_snapshot_read(nullptr, 549), 0);
}

}  // namespace
