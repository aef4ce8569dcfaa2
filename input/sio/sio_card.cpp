// input/sio/sio_card.cpp — the memory-card protocol: the guest's read-sector,
// write-sector and identify exchanges with the card behind either port.
//
// Replies, byte by byte:
//   read     81 52 ...  FF FLAG 5A 5D 00 00 5C 5D MSB LSB, 128 data, checksum, 47
//   write    81 57 ...  FF FLAG 5A 5D 00 MSB LSB, 00 x 127, 00, 5C 5D status
//   identify 81 53 ...  FF FLAG 5A 5D 04 00 00 80
// The card acknowledges every byte but the last. The checksum is MSB XOR LSB
// XOR the 128 data bytes. A written sector is flushed to the card file
// before its status byte can be read, so a "G" always means the file on
// disk holds the sector.
#include <cstring>

#include "diag/trace/fntrace.h"
#include "input/memcard/memcard.h"
#include "input/sio/card_trace.h"
#include "input/sio/sio.h"
#include "input/sio/sio_internal.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/qv_assert.h"

namespace qv::sio {

CardProtocol card = [] {
  CardProtocol c{};
  c.cur.flag = c.rec[0].flag = c.rec[1].flag = kCardFlagFresh;
  return c;
}();

}  // namespace qv::sio

using namespace qv::sio;

namespace {

constexpr uint8_t kCmdRead = 0x52, kCmdIdentify = 0x53, kCmdWrite = 0x57;
constexpr uint8_t kStatusGood = 0x47;       // "G"
constexpr uint8_t kStatusBad = 0x4E;        // "N"
constexpr uint8_t kStatusBadSector = 0xFF;  // sector out of range
// Presentation stops waiting for a card transfer whose bytes stood still
// for ten frame budgets (564,480 cycles each).
constexpr uint64_t kHoldPresentCycles = 5'644'800;

static_assert(kCardSectorBytes == MEMCARD_SECTOR_BYTES, "a transfer moves one card sector");

uint8_t sector_checksum(const CardTxn &t) {
  uint8_t x = t.msb ^ t.lsb;
  for (uint8_t b : t.data) x ^= b;
  return x;
}

// The sector address and transfer of a record; its data and FLAG stay.
void forget_transfer(CardTxn &t) {
  t.state = 0;
  t.cmd = 0;
  t.sector = 0;
  t.msb = t.lsb = 0;
  t.data_idx = 0;
  t.checksum = 0;
}

void load_read_sector(CardTxn &t) {
  if (t.sector >= MEMCARD_SECTORS || memcard_read_sector(static_cast<int>(card.slot), t.sector, t.data) != 0)
    std::memset(t.data, 0xFF, sizeof t.data);
  t.checksum = sector_checksum(t);
}

// The end status of a write, once the checksum byte arrived.
uint8_t judge_write(const CardTxn &t, uint8_t checksum) {
  const bool in_range = t.sector < MEMCARD_SECTORS;
  if (checksum != sector_checksum(t)) return in_range ? kStatusBad : kStatusBadSector;
  if (!in_range) return kStatusBadSector;
  const int slot = static_cast<int>(card.slot);
  if (memcard_write_sector(slot, t.sector, t.data) != 0) return kStatusBad;
  memcard_flush(slot);
  return memcard_last_flush_result(slot) == MEMCARD_FLUSH_WRITTEN ? kStatusGood : kStatusBad;
}

// The read's reply, from the second acknowledge to the end status.
ByteReply read_step(CardTxn &t) {
  switch (t.state) {
    case 6: t.state = 7; return {0x5C, true};
    case 7: t.state = 8; return {0x5D, true};
    case 8: t.state = 9; return {t.msb, true};
    case 9:
      t.data_idx = 0;
      t.state = 10;
      return {t.lsb, true};
    case 10: {
      const uint8_t rx = t.data_idx < kCardSectorBytes ? t.data[t.data_idx] : 0xFF;
      if (++t.data_idx >= kCardSectorBytes) t.state = 11;
      return {rx, true};
    }
    case 11: t.state = 12; return {t.checksum, true};
    case 12: {
      t.state = 0;
      ++card.count.reads_done;
      card_read_summary_record(card.slot, t.cmd, t.sector, t.checksum, t.data_idx, t.data);
      return {t.sector < MEMCARD_SECTORS ? kStatusGood : kStatusBadSector, false};
    }
    default: t.state = 0; return {0xFF, false};
  }
}

// The write's bytes, from the first data byte to the end status.
ByteReply write_step(CardTxn &t, uint8_t byte) {
  switch (t.state) {
    case 13:
      t.data[0] = byte;
      t.data_idx = 1;
      t.state = 14;
      return {t.lsb, true};
    case 14:
      if (t.data_idx < kCardSectorBytes) t.data[t.data_idx] = byte;
      if (++t.data_idx >= kCardSectorBytes) t.state = 15;
      return {0x00, true};
    case 15:
      t.checksum = judge_write(t, byte);
      t.state = 16;
      return {0x00, true};
    case 16: t.state = 17; return {0x5C, true};
    case 17: t.state = 18; return {0x5D, true};
    case 18:
      t.state = 0;
      t.flag = 0x00;  // the card has been written to since it was inserted
      return {t.checksum, false};
    default: t.state = 0; return {0xFF, false};
  }
}

ByteReply step(CardTxn &t, uint8_t byte) {
  QV_ASSERT(t.state < kCardStates && card.slot <= 1);  // the steps reach no other; a snapshot is held to both
  if (t.state >= 6 && t.state <= 12) return read_step(t);
  if (t.state >= 13 && t.state <= 18) return write_step(t, byte);
  switch (t.state) {
    case 0:
      if (byte != 0x81) return {0xFF, false};
      ++card.count.probes;
      card.count.last_caller = g_debug_current_func_addr;
      diag_txn_open(card.slot);
      if (!memcard_is_present(static_cast<int>(card.slot))) return {0xFF, false};
      ++card.count.acked_probes;
      t.state = 1;
      return {0xFF, true};
    case 1:
      t.cmd = byte;
      ++card.count.commands;
      if (byte != kCmdRead && byte != kCmdWrite && byte != kCmdIdentify) {
        t.state = 0;
        return {0xFF, false};
      }
      if (byte == kCmdRead) ++card.count.reads;
      t.state = 2;
      return {t.flag, true};
    case 2: t.state = 3; return {0x5A, true};
    case 3: t.state = t.cmd == kCmdIdentify ? 19 : 4; return {0x5D, true};
    case 4:
      t.msb = byte;
      t.state = 5;
      return {0x00, true};
    case 5:
      t.lsb = byte;
      t.sector = static_cast<uint16_t>(t.msb << 8 | t.lsb);
      t.data_idx = 0;
      if (t.cmd == kCmdWrite) {
        t.state = 13;
        return {t.msb, true};
      }
      load_read_sector(t);
      t.state = 6;
      return {0x00, true};
    case 19: t.state = 20; return {0x04, true};
    case 20: t.state = 21; return {0x00, true};
    case 21: t.state = 22; return {0x00, true};
    case 22: t.state = 0; return {0x80, false};
    default: t.state = 0; return {0xFF, false};
  }
}

}  // namespace

namespace qv::sio {

void card_power_on() {
  card.cur.state = 0;
  for (CardTxn &r : card.rec) {
    r = CardTxn{};
    r.flag = kCardFlagFresh;
  }
  card.hold_armed = 0;
}

void card_reset() {
  card.cur.state = 0;
  card.rec[0].state = card.rec[1].state = 0;
}

void card_deselect(bool card_owned) {
  if (card_owned && card.slot < 2) card.rec[card.slot].flag = card.cur.flag;
  forget_transfer(card.rec[0]);
  forget_transfer(card.rec[1]);
  card.cur.state = 0;
}

void card_hold() {
  if (card.cur.state == 0 || card.slot >= 2) return;
  card.rec[card.slot] = card.cur;
  card.cur.state = 0;
}

bool card_select(uint8_t byte, uint32_t port_index) {
  card.cur = card.rec[port_index];
  if (byte == 0x81) {
    if (card.cur.state != 0) {
      ++card.count.aborts;
      card.count.abort_state = card.cur.state;
      card.count.abort_ctrl = port.ctrl;
      diag_note_abort();
      diag_txn_close(kTxnAbortReselect);
      card.cur.state = 0;
    }
    card.slot = port_index;
    return true;
  }
  if (card.cur.state == 0) return false;
  if (port_index != card.slot) {
    diag_txn_close(kTxnAbortSlot);
    return false;
  }
  if (!diag_txn_is_open()) diag_txn_open(card.slot);
  return true;
}

ByteReply card_process_byte(uint8_t byte) {
  CardTxn &t = card.cur;
  const uint32_t before = t.state;
  const ByteReply r = step(t, byte);
  if (t.state > card.count.max_state) card.count.max_state = t.state;
  diag_txn_byte(byte, r.rx, r.ack);
  if (t.state == 0) {
    const bool done = before == 12 || before == 18 || before == 22;
    diag_txn_close(done ? kTxnSuccess : before == 1 ? kTxnAbortBadCmd : kTxnAbortOther);
  }
  return r;
}

}  // namespace qv::sio

extern "C" {

int32_t sio_card_protocol_active(void) {
  return card.cur.state != 0 || card.rec[0].state != 0 || card.rec[1].state != 0 ? 1 : 0;
}

int sio_hold_present_for_card(void) {
  if (!sio_card_protocol_active()) {
    card.hold_armed = 0;
    return 0;
  }
  const uint32_t seq = port.byte_seq;
  const uint64_t now = psx_get_cycle_count();
  if (!card.hold_armed || seq != card.hold_seq) {
    card.hold_armed = 1;
    card.hold_seq = seq;
    card.hold_cycle = now;
    return 1;
  }
  return now - card.hold_cycle < kHoldPresentCycles ? 1 : 0;
}

}  // extern "C"
