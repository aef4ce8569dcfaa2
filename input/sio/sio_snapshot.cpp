// input/sio/sio_snapshot.cpp — the serial port's section of the machine
// snapshot: 549 bytes, little-endian, packed, in four parts (registers to
// offset 10, pad to 34, cards to 471, transfer engine to 529) and a tail of
// motor and mode bytes. Older blobs stop after the interrupt bookkeeping
// (537 bytes), the motors (545) or the JogCon bytes (547).
//
// One field list (sio_fields) lays the blob out for writing and reading. A
// blob is read into copies of the port, pad and card records and checked
// whole before anything changes: every field must hold a value a running port
// can hold, so a restored port never indexes past its buffers or waits on a
// transfer its engine does not time.
#include <cstring>
#include <utility>

#include "diag/snapshot_fields.h"
#include "input/sio/sio.h"
#include "input/sio/sio_internal.h"
#include "runtime/include/qv_assert.h"

using namespace qv::sio;

namespace {

constexpr size_t kBlob = SIO_SNAPSHOT_BYTES;
constexpr size_t kBlobJogcon = 547, kBlobMotors = 545, kBlobEngine = 537;
constexpr uint32_t kSectionEnds[5] = {10, 34, 471, 529, 549};
constexpr size_t kPadReplyInBlob = 8;
constexpr size_t kCountdownMax = 0xFFFF;  // register accesses

// A card transaction after its state.
template <class Io, class T>
constexpr void txn_tail(Io &io, T &t) {
  io(t.cmd, t.sector, t.msb, t.lsb, t.data, t.data_idx, t.checksum, t.flag);
}

// The blob, in order, cut at len: P, Pad and Card are SioState, PadState
// and CardProtocol (const when written). The running transaction holds the
// card slot between its state and the rest.
template <class Io, class P, class Pad, class Card>
constexpr void sio_fields(Io &io, P &port, Pad &pad, Card &card, size_t len) {
  io(port.tx_data, port.rx_data, port.stat, port.mode, port.ctrl, port.baud);
  io(pad.analog, pad.connected, pad.state, port.selected_slot);
  for (size_t i = 0; i < kPadReplyInBlob; ++i) io(pad.response[i]);
  io(pad.response_len, pad.response_idx, pad.current_cmd, pad.in_config, pad.type_req);
  io(card.cur.state, card.slot);
  txn_tail(io, card.cur);
  for (auto &t : card.rec) {
    io(t.state);
    txn_tail(io, t);
  }
  io(port.active_device, port.timing_active, port.shift_active, port.shift_byte, port.shift_remaining,
     port.tx_buffered, port.tx_buffer, port.shift_ack_irq_en, port.tx_buffer_ack_irq_en, port.pending_ack,
     port.ack_remaining, port.pending_ack_irq_en, port.bus_owner, port.bus_byte_index);
  io(port.irq_pending, port.irq_countdown, port.ack_visible_reads);
  io(port.irq_pending_source, port.irq_pending_slot, port.irq_pending_delay, port.irq_pending_mc_state,
     port.irq_pending_byte_seq);
  if (len < kBlobMotors) return;
  io(pad.rumble_map, pad.rumble_small, pad.rumble_large);
  if (len < kBlobJogcon) return;
  io(pad.jogcon_last_steering, pad.jogcon_command);
  if (len < kBlob) return;
  io(pad.locked, pad.analog_device);
}

struct Records {
  SioState port;
  PadState pad;
  CardProtocol card;
};

template <size_t Len>
constexpr size_t kBytes =
    qv::diag::snapshot::size_of<Records>([](auto &io, auto &r) { sio_fields(io, r.port, r.pad, r.card, Len); });
static_assert(kBytes<kBlob> == kBlob && kBytes<kBlobJogcon> == kBlobJogcon && kBytes<kBlobMotors> == kBlobMotors &&
              kBytes<kBlobEngine> == kBlobEngine);

// A blob as read: the records with the blob's fields replaced.
Records s_staged;

void decode(const uint8_t *in, size_t len) {
  s_staged = Records{port, port1_pad, card};
  qv::diag::snapshot::Reader r{in};
  sio_fields(r, s_staged.port, s_staged.pad, s_staged.card, len);
}

bool flag01(int32_t v) { return v == 0 || v == 1; }
bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool txn_ok(const CardTxn &t) {
  return t.state < kCardStates && in_range(t.data_idx, 0, kCardSectorBytes) &&
         (t.flag == kCardFlagFresh || t.flag == 0);
}

bool blob_ok(const Records &b, size_t len) {
  const SioState &s = b.port;
  const PadState &p = b.pad;
  if (s.stat & ~kStatBits) return false;
  // Pad.
  if (p.analog > kPadModeNegcon || p.connected > 1 || p.state > 2 || s.selected_slot > 1) return false;
  if (p.response_len <= kPadReplyInBlob && p.response_idx > p.response_len) return false;
  if (p.in_config > 1) return false;
  if (p.type_req != -1 && !in_range(p.type_req, 0, kPadModeNegcon)) return false;
  // Cards.
  if (!txn_ok(b.card.cur) || !txn_ok(b.card.rec[0]) || !txn_ok(b.card.rec[1]) || b.card.slot > 1) return false;
  // Engine.
  if (s.active_device > kDeviceCard || s.bus_owner > kOwnerOther) return false;
  if (!flag01(s.timing_active) || !flag01(s.shift_active) || !flag01(s.tx_buffered) || !flag01(s.pending_ack) ||
      !flag01(s.shift_ack_irq_en) || !flag01(s.tx_buffer_ack_irq_en) || !flag01(s.pending_ack_irq_en) ||
      !flag01(s.irq_pending))
    return false;
  if (!in_range(s.shift_remaining, 0, kByteCycles) || !in_range(s.ack_remaining, 0, kSyncAckCycles)) return false;
  if (s.tx_buffered && !s.shift_active) return false;  // a byte waits only behind one on the wire
  if ((s.shift_active || s.pending_ack) && !s.timing_active) return false;  // work the engine would never walk
  if (!in_range(s.irq_countdown, 0, static_cast<int32_t>(kCountdownMax))) return false;
  if (!in_range(s.ack_visible_reads, 0, kAckVisibleReads)) return false;
  if (s.irq_pending_source > 2 || s.irq_pending_slot > 1 ||
      (s.irq_pending_delay != 0 && s.irq_pending_delay != kAckDelayCycles) ||
      s.irq_pending_mc_state >= kCardStates)
    return false;
  // Tail.
  if (len >= kBlobJogcon && p.jogcon_command > 0x0F) return false;
  // The lock and the analog device mode are normalised on apply, not refused.
  return true;
}

bool length_ok(size_t len) { return len == kBlob || len == kBlobJogcon || len == kBlobMotors || len == kBlobEngine; }

// What the blob leaves out or an older blob lacks is worked out on the
// copies, which then replace the records.
void apply(Records &b, size_t len) {
  b.port.byte_seq = b.port.irq_pending_byte_seq;
  PadState &p = b.pad;
  p.active_logical = b.port.selected_slot;
  if (p.response_len > kPadReplyInBlob) {  // a reply the blob could not hold: the exchange starts over
    p.state = 0;
    p.current_cmd = 0;
    p.response_idx = 0;
    p.response_len = 0;
  }
  if (len == kBlobEngine) {
    static constexpr uint8_t kDualMotorMap[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(p.rumble_map, kDualMotorMap, sizeof kDualMotorMap);
    p.rumble_small = p.rumble_large = 0;
  }
  if (len <= kBlobMotors) {
    p.jogcon_command = p.jogcon_strength = 0;
    p.jogcon_last_steering = 0;
  }
  if (len != kBlob) {
    p.locked = 0;
    p.analog_device = p.analog == kPadModeJogcon ? kPadModeJogcon : kPadModeAnalog;
  } else {
    // Any other byte than these two modes reads as their nearest sense: a
    // set lock, the analog pad.
    p.locked = p.locked ? 1 : 0;
    if (p.analog_device != kPadModeJogcon) p.analog_device = kPadModeAnalog;
  }
  port = b.port;
  sio_note_busy();
  port1_pad = b.pad;
  card = b.card;
}

}  // namespace

extern "C" {

size_t sio_snapshot_bytes(void) { return kBlob; }

size_t sio_snapshot_write(uint8_t *out, size_t cap) {
  if (!out || cap < kBlob) return 0;
  qv::diag::snapshot::Writer w{out};
  sio_fields(w, std::as_const(port), std::as_const(port1_pad), std::as_const(card), kBlob);
  // What is written must load again.
  QV_ASSERT(w.size() == kBlob);
  QV_ASSERT(sio_snapshot_validate(out, w.size()));
  return w.size();
}

int sio_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in || !length_ok(len)) return 0;
  decode(in, len);
  return blob_ok(s_staged, len) ? 1 : 0;
}

int sio_snapshot_read(const uint8_t *in, size_t len) {
  if (!in || !length_ok(len)) return 0;
  decode(in, len);
  if (!blob_ok(s_staged, len)) return 0;
  apply(s_staged, len);
  return 1;
}

uint32_t sio_snapshot_section_ends(uint32_t out[5]) {
  if (out) std::memcpy(out, kSectionEnds, sizeof kSectionEnds);
  return kSectionEnds[4];
}

}  // extern "C"
