// input/sio/sio_internal.h — what the serial port's parts share: the port and
// engine (sio.cpp), the pad protocol (sio_pad.cpp), the card protocol
// (sio_card.cpp), the snapshot (sio_snapshot.cpp) and the diagnostic
// records (sio_diag.cpp). Not for use outside input/.
//
// The pad protocol depends on nothing else of the port: the host-facing
// pad functions link into programs without the console core.
#ifndef QV_INPUT_SIO_INTERNAL_H
#define QV_INPUT_SIO_INTERNAL_H

#include <cstdint>

namespace qv::sio {

// ---- Timing, in guest cycles ----------------------------------------------
constexpr int32_t kByteCycles = 1088;     // one byte on the wire, whatever BAUD holds
constexpr int32_t kAckDelayCycles = 170;  // byte completion to the /ACK pulse
constexpr int32_t kSyncAckCycles = kByteCycles + kAckDelayCycles;  // synchronous pad mode
constexpr int32_t kAckVisibleReads = 2;   // STAT reads that still see /ACK

// ---- STAT and CTRL bits -------------------------------------------------------
constexpr uint16_t kStatTxReady = 0x0001;
constexpr uint16_t kStatRxReady = 0x0002;
constexpr uint16_t kStatTxDone = 0x0004;
constexpr uint16_t kStatAck = 0x0080;
constexpr uint16_t kStatIrq = 0x0200;
constexpr uint16_t kStatBits = kStatTxReady | kStatRxReady | kStatTxDone | kStatAck | kStatIrq;
constexpr uint16_t kStatReset = kStatTxReady | kStatTxDone;

constexpr uint16_t kCtrlTxEnable = 0x0001;
constexpr uint16_t kCtrlSelect = 0x0002;
constexpr uint16_t kCtrlAcknowledge = 0x0010;
constexpr uint16_t kCtrlReset = 0x0040;
constexpr uint16_t kCtrlAckIrqEnable = 0x1000;
constexpr uint16_t kCtrlPort2 = 0x2000;

enum : uint32_t { kDeviceNone = 0, kDevicePad = 1, kDeviceCard = 2 };
// First byte of a selection.
enum : uint32_t { kOwnerNone = 0, kOwnerCard = 1, kOwnerPad = 2, kOwnerOther = 3 };

// A device's answer to one byte.
struct ByteReply {
  uint8_t rx;
  bool ack;
};

// ---- The port and its transfer engine -------------------------------------
struct SioState {
  uint8_t tx_data;
  uint8_t rx_data;  // 0xFF when nothing answered
  uint16_t stat, mode, ctrl, baud;
  uint32_t active_device;  // kDevice*
  uint32_t selected_slot;  // port of the selection, CTRL bit 13 at its first byte
  int32_t timing_active;   // a byte shifts, waits or an /ACK is ahead
  int32_t shift_active;
  uint8_t shift_byte;
  int32_t shift_remaining;
  int32_t shift_ack_irq_en;  // CTRL bit 12 at the byte's write
  int32_t tx_buffered;
  uint8_t tx_buffer;
  int32_t tx_buffer_ack_irq_en;
  int32_t pending_ack;
  int32_t ack_remaining;
  int32_t pending_ack_irq_en;
  int32_t ack_visible_reads;
  uint32_t bus_owner;       // kOwner*
  uint32_t bus_byte_index;  // bytes started since the selection began
  // Register-access countdown interrupt; only a restored snapshot arms it.
  int32_t irq_pending, irq_countdown;
  // Noted at every byte completion for the interrupt log.
  uint8_t irq_pending_source;  // 1 card, 2 other
  uint8_t irq_pending_slot;
  uint8_t irq_pending_delay;
  uint8_t irq_pending_mc_state;
  uint32_t irq_pending_byte_seq;
  uint32_t byte_seq;  // bytes processed (sio_get_seq)
};
extern SioState port;
// Publishes whether the port has timed work (g_psx_sio_busy); called at every
// change of timing_active or irq_pending.
void sio_note_busy();

// PSX_SIO_PAD_SYNC_RX: pad bytes answered at their write, only the /ACK
// timed. Read once (-1 until then); sio_init keeps it.
extern int32_t pad_sync_rx_mode;

// ---- The pad in port 1 -----------------------------------------------------------
constexpr int kPadModeDigital = 0, kPadModeAnalog = 1, kPadModeJogcon = 2, kPadModeNegcon = 3;
constexpr int kPadReplyCap = 34;

struct PadState {
  uint8_t connected;  // bit 0: port 1
  uint16_t buttons;
  uint8_t stick[4];     // left X, left Y, right X, right Y
  uint8_t negcon[3];    // I, II, L
  uint8_t analog;       // mode 0 to 3
  uint8_t analog_device;  // mode 0x44 with 0x01 switches to: 1 or 2
  int16_t type_req;     // requested mode, -1 none
  uint8_t supports_config;
  uint8_t in_config;
  uint8_t locked;
  uint8_t rumble_map[6];  // per poll parameter: 0 small, 1 large, other none
  uint8_t rumble_small, rumble_large;
  uint8_t jogcon_command, jogcon_strength;  // 4 bits each
  int8_t jogcon_last_steering;
  int32_t legacy_cfg;
  // The exchange.
  uint32_t state;  // 0 idle, 1 addressed, 2 answering
  uint8_t current_cmd;
  uint8_t response_idx, response_len;
  uint32_t active_logical;  // port of the addressed pad
  uint8_t response[kPadReplyCap];
};
extern PadState port1_pad;

void pad_power_on();     // every value of the power-on state, unplugged
void pad_idle();         // the exchange only
ByteReply pad_process_byte(uint8_t byte, uint32_t selected_port);
void pad_canonicalize();  // the netplay canonical pad
void pad_set_legacy(int flag);

// ---- The memory-card protocol ----------------------------------------------------
constexpr int kCardSectorBytes = 128;
constexpr uint32_t kCardStates = 23;  // 0 to 22
constexpr uint8_t kCardFlagFresh = 0x08;

// A card transaction: the one running, and one held per port.
struct CardTxn {
  uint32_t state;
  uint8_t cmd;
  uint16_t sector;
  uint8_t msb, lsb;
  uint8_t data[kCardSectorBytes];
  int32_t data_idx;
  uint8_t checksum;  // read: the one to send; write: the end status
  uint8_t flag;
};

struct CardCounters {
  uint32_t probes, acked_probes, commands, reads, reads_done;
  uint32_t aborts, abort_state, abort_ctrl;
  uint32_t max_state;
  uint32_t last_caller;
};

struct CardProtocol {
  CardTxn cur;  // mc_*
  uint32_t slot;  // mc_slot
  CardTxn rec[2];  // mc_slots
  CardCounters count;
  // sio_hold_present_for_card
  int32_t hold_armed;
  uint32_t hold_seq;
  uint64_t hold_cycle;
};
extern CardProtocol card;

void card_power_on();  // idle, records zeroed with a fresh FLAG
void card_reset();     // CTRL reset: every state idle
// Deselect: the owning card's FLAG kept in its record, then every state idle.
void card_deselect(bool card_owned);
// A pad exchange begins while a card transaction is open.
void card_hold();
// The first byte of a selection, other than 0x01, addressed port: the
// port's record is loaded. Returns whether the card takes the byte.
bool card_select(uint8_t byte, uint32_t port);
ByteReply card_process_byte(uint8_t byte);

// ---- Diagnostic records (sio_diag.cpp) --------------------------------------------
enum : uint8_t {
  kTxnSuccess = 1,
  kTxnAbortReselect = 2,
  kTxnAbortReset = 3,
  kTxnAbortSlot = 4,
  kTxnAbortBadCmd = 5,
  kTxnAbortOther = 6
};
enum : uint8_t { kHandoffProbeAbort = 1, kHandoffB7Set = 2, kHandoffB7Clear = 3, kHandoffTx = 4, kHandoffCardAck = 5 };

struct SioCounters {
  uint64_t tx_writes, tx_gated;
  uint16_t last_ctrl_on_tx;
  uint64_t writes_buffered, writes_dropped_busy;
  uint64_t promoted, promoted_card, pad_bytes_in_card_read;
  uint64_t advance_called, advance_with_work;
  uint64_t polls;
};
extern SioCounters counters;

void diag_trace_byte(uint8_t tx, uint8_t rx, uint8_t mc_pre, uint8_t dev_pre, bool aborted);
void diag_irq(uint8_t source, uint8_t slot, uint8_t delay, uint32_t i_stat_before);
void diag_txn_open(uint32_t slot);
void diag_txn_byte(uint8_t tx, uint8_t rx, bool ack);
void diag_txn_close(uint8_t reason);
bool diag_txn_is_open();
void diag_handoff(uint8_t kind, uint8_t byte);
bool diag_handoff_armed();
void diag_handoff_arm();
void diag_sync_audit(uint16_t stat_pre, bool ack, bool armed);
uint8_t diag_take_abort_flag();  // a card abort was counted since the last byte
void diag_note_abort();

}  // namespace qv::sio

#endif
