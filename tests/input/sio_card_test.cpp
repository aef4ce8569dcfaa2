// The memory-card protocol through the serial port: read, write and
// identify exchanges with their FLAG and checksums, the card file written
// before the write's status byte, and the queries that keep a transaction
// whole.
#include <functional>
#include <memory>
#include <numeric>

#include "input/sio/card_trace.h"
#include "input/sio/sio_diag.h"
#include "input/sio/sio_internal.h"
#include "tests/input/sio_fixture.h"

namespace sio_card_test {

using namespace sio_test;
using Bytes = std::vector<uint8_t>;

constexpr size_t kImage = 131072;

class CardTest : public SioTest {
 protected:
  void SetUp() override {
    SioTest::SetUp();
    folder_ = std::make_unique<TempFolder>();
    memcard_init_slots(folder_->path().c_str(), nullptr);
    ASSERT_EQ(memcard_is_present(0), 1);
  }
  fs::path card_file(int port) const { return folder_->path() / ("card" + std::to_string(port) + ".mcd"); }
  std::unique_ptr<TempFolder> folder_;
};

uint8_t xor_of(uint8_t msb, uint8_t lsb, const Bytes &data) {
  return std::accumulate(data.begin(), data.end(), static_cast<uint8_t>(msb ^ lsb),
                         [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); });
}

Bytes read_command(uint16_t sector) {
  Bytes b{0x81, 0x52, 0x00, 0x00, static_cast<uint8_t>(sector >> 8), static_cast<uint8_t>(sector)};
  b.resize(b.size() + 4 + 128 + 2, 0x00);
  return b;
}

// Every byte of a write up to and including the checksum; the three status
// bytes follow separately.
Bytes write_command(uint16_t sector, const Bytes &data, uint8_t checksum) {
  Bytes b{0x81, 0x57, 0x00, 0x00, static_cast<uint8_t>(sector >> 8), static_cast<uint8_t>(sector)};
  for (uint8_t v : data) b.push_back(v);
  b.push_back(checksum);
  return b;
}

Bytes pattern(uint8_t seed) {
  Bytes d(128);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(seed + i * 7);
  return d;
}

// Runs a write exchange: the bytes up to the checksum, then what the test
// wants to check, then the status bytes. Returns the whole reply.
std::vector<Answer> write_sector(uint16_t sector, const Bytes &data, uint8_t checksum,
                                 const std::function<void()> &before_status = [] {}) {
  auto a = exchange(write_command(sector, data, checksum), 0, true);
  before_status();
  for (uint8_t b : {0x00, 0x00, 0x00}) a.push_back(transfer(b));
  ctrl(0);
  return a;
}

TEST_F(CardTest, ReadOfAFormattedDirectoryFrame) {
  const auto a = exchange(read_command(0));
  ASSERT_EQ(a.size(), 140u);
  const Bytes rx = rx_of(a);
  EXPECT_EQ(Bytes(rx.begin(), rx.begin() + 10), (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x00}));
  EXPECT_EQ(rx[10], 0x4D);
  EXPECT_EQ(rx[11], 0x43);
  EXPECT_EQ(rx[137], 0x0E) << "the frame's own XOR byte";
  EXPECT_EQ(rx[138], 0x00) << "checksum: the frame's bytes cancel out";
  EXPECT_EQ(rx[139], 0x47);
  for (size_t i = 0; i < 139; ++i) EXPECT_TRUE(a[i].ack) << i;
  EXPECT_FALSE(a[139].ack) << "the end byte ends the exchange";
  EXPECT_EQ(sio_card_protocol_active(), 0);
  EXPECT_EQ(sio_get_mc_read_done(), 1u);
}

TEST_F(CardTest, ReadOutOfRange) {
  const Bytes rx = rx_of(exchange(read_command(0x400)));
  EXPECT_EQ(Bytes(rx.begin() + 10, rx.begin() + 138), Bytes(128, 0xFF));
  EXPECT_EQ(rx[138], 0x04) << "0x04 XOR 0x00, the data cancels";
  EXPECT_EQ(rx[139], 0xFF);
}

TEST_F(CardTest, WriteReachesTheFileBeforeItsStatus) {
  const Bytes data = pattern(0x21);
  const uint16_t sector = 0x0123;
  const size_t offset = sector * 128u;
  bool on_disk = false;
  const auto a = write_sector(sector, data, xor_of(0x01, 0x23, data), [&] {
    const Bytes file = read_file(card_file(1));
    on_disk = file.size() == kImage && Bytes(file.begin() + offset, file.begin() + offset + 128) == data;
  });
  EXPECT_TRUE(on_disk) << "the card file held the sector before the status byte was sent";
  const Bytes rx = rx_of(a);
  EXPECT_EQ(Bytes(rx.begin(), rx.begin() + 7), (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x01, 0x23}));
  EXPECT_EQ(Bytes(rx.begin() + 7, rx.begin() + 135), Bytes(128, 0x00)) << "127 data bytes and the checksum";
  EXPECT_EQ(Bytes(rx.begin() + 135, rx.end()), (Bytes{0x5C, 0x5D, 0x47}));
  EXPECT_FALSE(a.back().ack);
  // The next command reports the card as written to.
  const Bytes read = rx_of(exchange(read_command(sector)));
  EXPECT_EQ(read[1], 0x00);
  EXPECT_EQ(Bytes(read.begin() + 10, read.begin() + 138), data);
  EXPECT_EQ(read[138], xor_of(0x01, 0x23, data));
  EXPECT_EQ(memcard_last_flush_result(0), 0);
}

TEST_F(CardTest, WriteRefusals) {
  struct Case {
    const char *what;
    uint16_t sector;
    bool good_checksum;
    uint8_t status;
  };
  const Case kCases[] = {
      {"bad checksum", 0x0040, false, 0x4E},
      {"sector out of range", 0x0400, true, 0xFF},
      {"bad checksum out of range", 0x0400, false, 0xFF},
  };
  const Bytes before = read_file(card_file(1));
  for (const Case &c : kCases) {
    SetUp();
    const Bytes data = pattern(0x55);
    const uint8_t sum = xor_of(static_cast<uint8_t>(c.sector >> 8), static_cast<uint8_t>(c.sector), data);
    const Bytes rx = rx_of(write_sector(c.sector, data, c.good_checksum ? sum : static_cast<uint8_t>(sum ^ 1)));
    EXPECT_EQ(rx.back(), c.status) << c.what;
    EXPECT_EQ(read_file(card_file(1)), before) << c.what;
    EXPECT_EQ(rx_of(exchange({0x81, 0x53}))[1], 0x00) << c.what << ": the FLAG is cleared all the same";
  }
}

TEST_F(CardTest, WriteToACardThatCannotBeFlushed) {
  // Trailing bytes beyond what may be kept: the card loads but is never
  // written, so the guest is told "N" and the file stays as it was.
  Bytes file(kImage + kImage + 1, 0x00);
  memcard_format(file.data());
  write_file(card_file(1), file);
  memcard_init_slots(folder_->path().c_str(), nullptr);
  ASSERT_EQ(memcard_is_present(0), 1);
  const Bytes data = pattern(1);
  EXPECT_EQ(rx_of(write_sector(5, data, xor_of(0, 5, data))).back(), 0x4E);
  EXPECT_EQ(memcard_last_flush_result(0), -2);
  EXPECT_EQ(read_file(card_file(1)), file);
  uint8_t sector[128];
  ASSERT_EQ(memcard_read_sector(0, 5, sector), 0);
  EXPECT_EQ(Bytes(sector, sector + 128), data) << "the image in memory keeps the sector, dirty";
}

TEST_F(CardTest, Identify) {
  const auto a = exchange({0x81, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(rx_of(a), (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80, 0xFF}));
  EXPECT_EQ(acks_of(a), (std::vector<bool>{true, true, true, true, true, true, true, false, false}));
}

TEST_F(CardTest, EmptyPortAndUnknownCommand) {
  const PsxMemcardSlots only_one{nullptr, 1, nullptr, 0};
  memcard_init_slots(folder_->path().c_str(), &only_one);
  EXPECT_FALSE(exchange({0x81}, 1)[0].ack) << "no card in port 2";
  EXPECT_TRUE(exchange({0x81}, 0)[0].ack);
  const auto a = exchange({0x81, 0x99, 0x00});
  EXPECT_EQ(rx_of(a), (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(a[1].ack) << "an unknown command is not acknowledged";
  EXPECT_EQ(sio_card_protocol_active(), 0);
}

TEST_F(CardTest, FlagSurvivesADeselectPerPort) {
  const Bytes data = pattern(9);
  write_sector(2, data, xor_of(0, 2, data));
  // Deselect right after the FLAG byte of a read: the next selection starts
  // over, and the FLAG of port 1 is still the written-to one.
  const auto a = exchange({0x81, 0x52});
  EXPECT_EQ(a[1].rx, 0x00);
  EXPECT_EQ(sio_card_protocol_active(), 0);
  EXPECT_EQ(rx_of(exchange({0x81, 0x53}))[1], 0x00);
  EXPECT_EQ(rx_of(exchange({0x81, 0x53}, 1))[1], 0x08) << "port 2's card was never written";
}

TEST_F(CardTest, TransactionStaysOpenUntilItsEnd) {
  exchange({0x81, 0x52, 0x00, 0x00, 0x00, 0x00}, 0, true);
  EXPECT_EQ(sio_card_protocol_active(), 1);
  g_core.now = 1000;
  EXPECT_EQ(sio_hold_present_for_card(), 1) << "first call notes the byte counter";
  g_core.now += 5'644'799;
  EXPECT_EQ(sio_hold_present_for_card(), 1);
  g_core.now += 1;
  EXPECT_EQ(sio_hold_present_for_card(), 0) << "a transfer that stood still ten frames is not waited for";
  transfer(0x00);
  EXPECT_EQ(sio_hold_present_for_card(), 1) << "a new byte re-arms the wait";
  ctrl(0);
  EXPECT_EQ(sio_card_protocol_active(), 0);
  EXPECT_EQ(sio_hold_present_for_card(), 0);
  // The transaction log closed it as given up.
  const SioCardTxnRecord *txns = nullptr;
  uint32_t idx = 0;
  int32_t open = 1;
  ASSERT_GE(sio_get_card_txns(&txns, &idx, &open), 1u);
  EXPECT_EQ(open, 0);
  const SioCardTxnRecord &t = txns[(idx + SIO_CARD_TXN_CAP - 1) % SIO_CARD_TXN_CAP];
  EXPECT_EQ(t.end_reason, 6);
  EXPECT_EQ(t.cmd, 0x52);
  EXPECT_EQ(t.bytes, 7);

  // Cancelling the transmitter in the middle of a transaction closes its
  // record as given up too.
  const uint32_t closed = sio_get_card_txns(nullptr, nullptr, nullptr);
  exchange({0x81, 0x52}, 0, true);
  ASSERT_NE(sio_get_card_txn_live(), nullptr);
  data_write(0x00);
  run(100);
  ctrl(0x1002);  // the byte on the wire is dropped
  EXPECT_EQ(sio_get_card_txn_live(), nullptr);
  ASSERT_EQ(sio_get_card_txns(&txns, &idx, &open), closed + 1);
  EXPECT_EQ(txns[(idx + SIO_CARD_TXN_CAP - 1) % SIO_CARD_TXN_CAP].end_reason, 6);
  EXPECT_EQ(txns[(idx + SIO_CARD_TXN_CAP - 1) % SIO_CARD_TXN_CAP].bytes, 2);
  ctrl(0);

  // The log keeps its last 65,536 closed transactions: 1,025 more leave that
  // one in place.
  const uint32_t kept = txns[(idx + SIO_CARD_TXN_CAP - 1) % SIO_CARD_TXN_CAP].txn_seq;
  for (int i = 0; i < 1025; ++i) {
    exchange({0x81, 0x52}, 0, true);
    ctrl(0);
  }
  ASSERT_EQ(sio_get_card_txns(&txns, &idx, &open), closed + 1 + 1025);
  EXPECT_EQ(txns[(idx + SIO_CARD_TXN_CAP - 1 - 1025) % SIO_CARD_TXN_CAP].txn_seq, kept);
}

// A card transaction left open with no device owning the bus (only a
// restored snapshot leaves the port so): a pad exchange holds it in its
// port's record, the next byte other than 0x01 on that port picks it up
// where it stood, the other port's byte finds nothing, and 0x81 gives it up
// for a new transaction.
TEST_F(CardTest, AHeldTransactionGoesOnOnlyOnItsOwnPort) {
  using namespace qv::sio;
  ctrl(kCtrlPoll);
  for (uint8_t b : {0x81, 0x52, 0x00, 0x00, 0x00, 0x00}) transfer(b);  // a read of sector 0, in state 6
  port.active_device = kDeviceNone;
  EXPECT_TRUE(transfer(0x01).ack) << "the pad takes the bus";
  EXPECT_EQ(card.rec[0].state, 6u) << "the read is held in port 1's record";
  EXPECT_EQ(card.cur.state, 0u);
  EXPECT_EQ(sio_card_protocol_active(), 1);
  port.active_device = kDeviceNone;
  Answer a = transfer(0x00);
  EXPECT_EQ(a.rx, 0x5C) << "the read goes on from where it stood";
  EXPECT_TRUE(a.ack);

  port.active_device = kDeviceNone;
  transfer(0x01);
  port.active_device = kDeviceNone;
  ctrl(kCtrlPoll | 0x2000);
  a = transfer(0x00);
  EXPECT_EQ(a.rx, 0xFF) << "port 2 holds no transaction";
  EXPECT_FALSE(a.ack);
  ctrl(kCtrlPoll);
  const uint32_t aborts = card.count.aborts;
  a = transfer(0x81);
  EXPECT_TRUE(a.ack) << "0x81 starts afresh";
  EXPECT_EQ(card.count.aborts, aborts + 1);
  EXPECT_EQ(card.count.abort_state, 7u) << "the held read is given up where it stood";
  EXPECT_EQ(transfer(0x53).rx, 0x08);
  ctrl(0);
  EXPECT_EQ(sio_card_protocol_active(), 0);
}

TEST_F(CardTest, PadAndCardShareTheSelection) {
  // A card that ended its transaction hands the bus to the pad without a
  // new selection.
  ctrl(kCtrlPoll);
  for (uint8_t b : {0x81, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) transfer(b);
  EXPECT_EQ(transfer(0x01).ack, true);
  EXPECT_EQ(transfer(0x42).rx, 0x41);
  ctrl(0);
}

TEST(CardTrace, ReadSummaryKeepsTheFirst32) {
  card_read_summary_reset();
  const uint8_t data[128] = {0xAB};
  for (uint16_t i = 0; i < 40; ++i) card_read_summary_record(0, 0x52, i, 0, 128, data);
  const CardReadSummaryRecord *r = nullptr;
  EXPECT_EQ(card_read_summary_get(&r), 32u);
  EXPECT_EQ(r[31].sector, 31);
  EXPECT_EQ(r[0].data_peek[0], 0xAB);
  card_read_summary_reset();
  EXPECT_EQ(card_read_summary_get(&r), 0u);
  card_read_summary_record(1, 0x52, 7, 0, 128, data);
  EXPECT_EQ(card_read_summary_get(&r), 1u);
  EXPECT_EQ(r[0].sector, 7);
}

TEST(CardTrace, DataStoreTrackerRecordsOnlyTheFirstMatch) {
  card_data_writes_reset();
  EXPECT_EQ(card_data_writes_check(0x100, 0x5A, 1), 0) << "disarmed";
  card_data_writes_arm(0x5A, 10, 3, 1);
  EXPECT_EQ(card_data_writes_check(0x100, 0x11, 1), 0) << "another byte";
  EXPECT_EQ(card_data_writes_check(0x200, 0x775A, 2), 1);
  EXPECT_EQ(card_data_writes_check(0x300, 0x5A, 1), 0) << "the tracker disarmed";
  const CardDataWriteRecord *r = nullptr;
  uint64_t seq = 0;
  uint32_t head = 0;
  ASSERT_EQ(card_data_writes_get(&r, &seq, &head), 1u);
  EXPECT_EQ(r[0].addr, 0x200u);
  EXPECT_EQ(r[0].value, 0x775Au);
  EXPECT_EQ(r[0].width, 2);
  EXPECT_EQ(r[0].mc_state, 10);
  EXPECT_EQ(r[0].slot, 1);
}

TEST_F(CardTest, GuestDataReadsArmTheStoreTracker) {
  card_data_writes_reset();
  exchange({0x81, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // first data byte: 'M'
  EXPECT_EQ(card_data_writes_check(0x40, 0x4D, 1), 1);
}

}  // namespace
