// input/sio_snapshot.cpp — the serial port's section of the machine
// snapshot: 549 bytes, little-endian, packed, in four parts (registers to
// offset 10, pad to 34, cards to 471, transfer engine to 529) and a tail of
// motor and mode bytes. Older blobs stop after the interrupt bookkeeping
// (537 bytes), the motors (545) or the JogCon bytes (547).
//
// A blob is checked whole before anything changes: every field must hold a
// value a running port can hold, so a restored port never indexes past its
// buffers or waits on a transfer its engine does not time.
#include <cstring>

#include "diag/le_cursor.h"
#include "input/sio.h"
#include "input/sio_internal.h"

using namespace sio_internal;

namespace {

// Packs the live port, pad and card records into a flat run of bytes and restores them from one.
// sio_snapshot_write streams the records straight out. Loading takes three steps: decode fills a
// separate Blob, blob_ok judges it, and apply copies it over the live records, so a refused blob
// leaves them as they were. The byte order is spelled out twice, in sio_snapshot_write and in
// decode, with write_txn and read_txn as the matching pair for stored card transactions. A field
// added, moved or resized on one side must change on the other, or the fields after it are read
// from wrong offsets.
constexpr size_t kBlob = SIO_SNAPSHOT_BYTES;
// The length alone tells which form a blob has: 537 plus six map bytes and two motor bytes is 545,
// two JogCon bytes make 547, the lock and the device mode make 549.
constexpr size_t kBlobJogcon = 547, kBlobMotors = 545, kBlobEngine = 537;
// Offsets where parts end, not sizes. The running transaction with card_slot takes 147 bytes and
// the two stored ones 143 each, so the cards reach 34 + 147 + 286 = 467; active_device's four
// bytes close that part at 471.
constexpr uint32_t kSectionEnds[5] = {10, 34, 471, 529, 549};
constexpr size_t kCardRecordBytes = 143;
// A live reply may be longer than this. Its length is still written in full, which is how apply
// can tell that the stored bytes are incomplete.
constexpr size_t kPadReplyInBlob = 8;
constexpr size_t kCountdownMax = 0xFFFF;  // register accesses



// Serves the two stored transactions only. The running one has card.slot between its state and its
// command, so sio_snapshot_write spells it out.
void write_txn(psx::LeWriter &w, const CardTxn &t) {
  w.u32(t.state);
  w.u8(t.cmd);
  w.u16(t.sector);
  w.u8(t.msb);
  w.u8(t.lsb);
  w.bytes(t.data, sizeof t.data);
  // Signed fields go out as their 32-bit two's complement pattern and come back through i32, so
  // the sign survives.
  w.u32(static_cast<uint32_t>(t.data_idx));
  w.u8(t.checksum);
  w.u8(t.flag);
}

// Each read is its own statement because the cursor moves with every call; the order here is the
// layout.
CardTxn read_txn(psx::LeReader &r) {
  CardTxn t{};
  t.state = r.u32();
  t.cmd = r.u8();
  t.sector = r.u16();
  t.msb = r.u8();
  t.lsb = r.u8();
  r.bytes(t.data, sizeof t.data);
  t.data_idx = r.i32();
  t.checksum = r.u8();
  t.flag = r.u8();
  return t;
}

// Everything the blob holds, decoded; applied only once checked.
struct Blob {
  SioState port;
  uint8_t pad_analog, pad_connected;
  uint32_t pad_state;
  uint8_t response[kPadReplyInBlob];
  uint8_t response_len, response_idx, current_cmd, in_config;
  // Kept as the raw 16 bits, where 0xFFFF stands for -1; apply narrows it.
  uint16_t type_req;
  CardTxn cur;
  uint32_t card_slot;
  CardTxn rec[2];
  uint8_t rumble_map[6];
  uint8_t rumble_small, rumble_large;
  int8_t jogcon_last_steering;
  uint8_t jogcon_command;
  uint8_t locked, analog_device;
};

// The reader is given no length, so the caller must have passed len through length_ok first:
// everything up to byte 537 is read unconditionally.
Blob decode(const uint8_t *in, size_t len) {
  // Port members that have no place in the blob keep this initial value, and apply copies the port
  // record whole.
  Blob b{};
  psx::LeReader r{in};
  SioState &s = b.port;
  s.tx_data = r.u8();
  s.rx_data = r.u8();
  s.stat = r.u16();
  s.mode = r.u16();
  s.ctrl = r.u16();
  s.baud = r.u16();
  b.pad_analog = r.u8();
  b.pad_connected = r.u8();
  b.pad_state = r.u32();
  s.selected_slot = r.u32();
  r.bytes(b.response, sizeof b.response);
  b.response_len = r.u8();
  b.response_idx = r.u8();
  b.current_cmd = r.u8();
  b.in_config = r.u8();
  b.type_req = r.u16();
  b.cur.state = r.u32();
  b.card_slot = r.u32();
  b.cur.cmd = r.u8();
  b.cur.sector = r.u16();
  b.cur.msb = r.u8();
  b.cur.lsb = r.u8();
  r.bytes(b.cur.data, sizeof b.cur.data);
  b.cur.data_idx = r.i32();
  b.cur.checksum = r.u8();
  b.cur.flag = r.u8();
  b.rec[0] = read_txn(r);
  b.rec[1] = read_txn(r);
  s.active_device = r.u32();
  s.timing_active = r.i32();
  s.shift_active = r.i32();
  s.shift_byte = r.u8();
  s.shift_remaining = r.i32();
  s.tx_buffered = r.i32();
  s.tx_buffer = r.u8();
  s.shift_ack_irq_en = r.i32();
  s.tx_buffer_ack_irq_en = r.i32();
  s.pending_ack = r.i32();
  s.ack_remaining = r.i32();
  s.pending_ack_irq_en = r.i32();
  s.bus_owner = r.u32();
  s.bus_byte_index = r.u32();
  s.irq_pending = r.i32();
  s.irq_countdown = r.i32();
  s.ack_visible_reads = r.i32();
  s.irq_pending_source = r.u8();
  s.irq_pending_slot = r.u8();
  s.irq_pending_delay = r.u8();
  s.irq_pending_mc_state = r.u8();
  s.irq_pending_byte_seq = r.u32();
  // The tests build on one another: a longer form contains the whole of each shorter one, so the
  // fields must stay in this order.
  if (len >= kBlobMotors) {
    r.bytes(b.rumble_map, sizeof b.rumble_map);
    b.rumble_small = r.u8();
    b.rumble_large = r.u8();
  }
  if (len >= kBlobJogcon) {
    b.jogcon_last_steering = static_cast<int8_t>(r.u8());
    b.jogcon_command = r.u8();
  }
  if (len >= kBlob) {
    b.locked = r.u8();
    b.analog_device = r.u8();
  }
  return b;
}

bool flag01(int32_t v) { return v == 0 || v == 1; }
bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool txn_ok(const CardTxn &t) {
  // The upper bound is inclusive: an index standing just past a full sector is a valid resting
  // place.
  return t.state < kCardStates && in_range(t.data_idx, 0, kCardSectorBytes) &&
         (t.flag == kCardFlagFresh || t.flag == 0);
}

bool blob_ok(const Blob &b, size_t len) {
  const SioState &s = b.port;
  if (s.stat & ~kStatBits) return false;
  // Pad.
  if (b.pad_analog > kPadModeNegcon || b.pad_connected > 1 || b.pad_state > 2 || s.selected_slot > 1) return false;
  // Length 5 with index 5 passes, with index 6 it is refused. A length above 8 passes with any
  // index, since apply then clears both.
  if (b.response_len <= kPadReplyInBlob && b.response_idx > b.response_len) return false;
  if (b.in_config > 1) return false;
  if (b.type_req != 0xFFFF && b.type_req > kPadModeNegcon) return false;
  // Cards.
  if (!txn_ok(b.cur) || !txn_ok(b.rec[0]) || !txn_ok(b.rec[1]) || b.card_slot > 1) return false;
  // Engine.
  if (s.active_device > kDeviceCard || s.bus_owner > kOwnerOther) return false;
  // These flags take four bytes each in the blob, so a value such as 2 can arrive and has to be
  // refused here.
  if (!flag01(s.timing_active) || !flag01(s.shift_active) || !flag01(s.tx_buffered) || !flag01(s.pending_ack) ||
      !flag01(s.shift_ack_irq_en) || !flag01(s.tx_buffer_ack_irq_en) || !flag01(s.pending_ack_irq_en) ||
      !flag01(s.irq_pending))
    return false;
  if (!in_range(s.shift_remaining, 0, kByteCycles) || !in_range(s.ack_remaining, 0, kSyncAckCycles)) return false;
  // With the next test this forms a chain: tx_buffered needs shift_active, which in turn needs
  // timing_active.
  if (s.tx_buffered && !s.shift_active) return false;  // a byte waits only behind one on the wire
  if ((s.shift_active || s.pending_ack) && !s.timing_active) return false;  // work the engine would never walk
  if (!in_range(s.irq_countdown, 0, static_cast<int32_t>(kCountdownMax))) return false;
  if (!in_range(s.ack_visible_reads, 0, kAckVisibleReads)) return false;
  if (s.irq_pending_source > 2 || s.irq_pending_slot > 1 ||
      (s.irq_pending_delay != 0 && s.irq_pending_delay != kAckDelayCycles) ||
      s.irq_pending_mc_state >= kCardStates)
    return false;
  // Tail.
  if (len >= kBlobJogcon && b.jogcon_command > 0x0F) return false;
  // Tested only when the bytes were really read; in shorter blobs these members hold just decode's
  // initial zeros.
  if (len >= kBlob && (b.locked > 1 || (b.analog_device != kPadModeAnalog && b.analog_device != kPadModeJogcon)))
    return false;
  return true;
}

bool length_ok(size_t len) { return len == kBlob || len == kBlobJogcon || len == kBlobMotors || len == kBlobEngine; }

// Expects a Blob that blob_ok accepted for the same len. Pad members not named here keep their
// live values.
void apply(const Blob &b, size_t len) {
  SioState s = b.port;
  // The blob has no byte_seq of its own, so it takes the number saved with the interrupt and the
  // two agree after a load.
  s.byte_seq = s.irq_pending_byte_seq;
  port = s;

  pad.analog = b.pad_analog;
  pad.connected = b.pad_connected;
  pad.active_logical = s.selected_slot;
  // Only eight reply bytes were saved, so a longer exchange cannot go on; it returns to state 0
  // with an empty reply.
  if (b.response_len > kPadReplyInBlob) {
    pad.state = 0;
    pad.current_cmd = 0;
    pad.response_idx = 0;
    pad.response_len = 0;
  } else {
    pad.state = b.pad_state;
    pad.current_cmd = b.current_cmd;
    pad.response_idx = b.response_idx;
    pad.response_len = b.response_len;
  }
  std::memcpy(pad.response, b.response, sizeof b.response);
  pad.in_config = b.in_config;
  // 0xFFFF masks to 0xFF, which becomes -1; the small mode numbers pass through unchanged.
  pad.type_req = static_cast<int8_t>(b.type_req & 0xFF);

  card.cur = b.cur;
  card.slot = b.card_slot;
  card.rec[0] = b.rec[0];
  card.rec[1] = b.rec[1];

  // Reads pad.analog, so it must stay below the line that restores it.
  const uint8_t derived_device = pad.analog == kPadModeJogcon ? kPadModeJogcon : kPadModeAnalog;
  if (len == kBlobEngine) {
    static constexpr uint8_t kDualMotorMap[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(pad.rumble_map, kDualMotorMap, sizeof kDualMotorMap);
    pad.rumble_small = pad.rumble_large = 0;
  } else {
    std::memcpy(pad.rumble_map, b.rumble_map, sizeof b.rumble_map);
    pad.rumble_small = b.rumble_small;
    pad.rumble_large = b.rumble_large;
  }
  if (len <= kBlobMotors) {
    pad.jogcon_command = pad.jogcon_strength = 0;
    pad.jogcon_last_steering = 0;
  } else {
    pad.jogcon_last_steering = b.jogcon_last_steering;
    pad.jogcon_command = b.jogcon_command;
  }
  if (len == kBlob) {
    pad.locked = b.locked;
    pad.analog_device = b.analog_device;
  } else {
    pad.locked = 0;
    pad.analog_device = derived_device;
  }
}

}  // namespace

extern "C" {

size_t sio_snapshot_bytes(void) { return kBlob; }

// Writes the newest form only. On a null buffer or a cap below 549 it returns 0 and leaves the
// buffer untouched.
size_t sio_snapshot_write(uint8_t *out, size_t cap) {
  if (!out || cap < kBlob) return 0;
  psx::LeWriter w{out};
  const SioState &s = port;
  w.u8(s.tx_data);
  w.u8(s.rx_data);
  w.u16(s.stat);
  w.u16(s.mode);
  w.u16(s.ctrl);
  w.u16(s.baud);
  w.u8(pad.analog);
  w.u8(pad.connected);
  w.u32(pad.state);
  w.u32(s.selected_slot);
  w.bytes(pad.response, kPadReplyInBlob);
  w.u8(pad.response_len);
  w.u8(pad.response_idx);
  w.u8(pad.current_cmd);
  w.u8(pad.in_config);
  // Sign extension turns -1 into 0xFFFF, the one value above the mode range that blob_ok lets
  // through.
  w.u16(static_cast<uint16_t>(pad.type_req));
  const CardTxn &c = card.cur;
  w.u32(c.state);
  w.u32(card.slot);
  w.u8(c.cmd);
  w.u16(c.sector);
  w.u8(c.msb);
  w.u8(c.lsb);
  w.bytes(c.data, sizeof c.data);
  w.u32(static_cast<uint32_t>(c.data_idx));
  w.u8(c.checksum);
  w.u8(c.flag);
  write_txn(w, card.rec[0]);
  write_txn(w, card.rec[1]);
  w.u32(s.active_device);
  w.u32(static_cast<uint32_t>(s.timing_active));
  w.u32(static_cast<uint32_t>(s.shift_active));
  w.u8(s.shift_byte);
  w.u32(static_cast<uint32_t>(s.shift_remaining));
  w.u32(static_cast<uint32_t>(s.tx_buffered));
  w.u8(s.tx_buffer);
  w.u32(static_cast<uint32_t>(s.shift_ack_irq_en));
  w.u32(static_cast<uint32_t>(s.tx_buffer_ack_irq_en));
  w.u32(static_cast<uint32_t>(s.pending_ack));
  w.u32(static_cast<uint32_t>(s.ack_remaining));
  w.u32(static_cast<uint32_t>(s.pending_ack_irq_en));
  w.u32(s.bus_owner);
  w.u32(s.bus_byte_index);
  w.u32(static_cast<uint32_t>(s.irq_pending));
  w.u32(static_cast<uint32_t>(s.irq_countdown));
  w.u32(static_cast<uint32_t>(s.ack_visible_reads));
  w.u8(s.irq_pending_source);
  w.u8(s.irq_pending_slot);
  w.u8(s.irq_pending_delay);
  w.u8(s.irq_pending_mc_state);
  w.u32(s.irq_pending_byte_seq);
  w.bytes(pad.rumble_map, sizeof pad.rumble_map);
  w.u8(pad.rumble_small);
  w.u8(pad.rumble_large);
  w.u8(static_cast<uint8_t>(pad.jogcon_last_steering));
  w.u8(pad.jogcon_command);
  w.u8(pad.locked);
  w.u8(pad.analog_device);
  return static_cast<size_t>(w.p - out);
}

// Works on a local Blob, so it can be called at any time without disturbing the running port.
int sio_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in || !length_ok(len)) return 0;
  return blob_ok(decode(in, len), len) ? 1 : 0;
}

int sio_snapshot_read(const uint8_t *in, size_t len) {
  if (!in || !length_ok(len)) return 0;
  const Blob b = decode(in, len);
  if (!blob_ok(b, len)) return 0;
  apply(b, len);
  return 1;
}

// out may be null when only the total is wanted; otherwise it must have room for five values. The
// last end is also the blob's size.
uint32_t sio_snapshot_section_ends(uint32_t out[5]) {
  if (out) std::memcpy(out, kSectionEnds, sizeof kSectionEnds);
  return kSectionEnds[4];
}

}  // extern "C"
