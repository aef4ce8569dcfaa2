// input/sio/card_trace.cpp — the card data-store tracker and the card read
// summary. card_data_writes_check is on the RAM store path: while the
// tracker is disarmed it is one predictable branch.
#include "input/sio/card_trace.h"

#include <cstring>

#include "diag/trace/fntrace.h"
#include "runtime/include/psx_runtime.h"

namespace {

// Holds the ring and the single pending byte with the card context it was read in, which a
// matching store copies into its record.
struct DataWrites {
  CardDataWriteRecord ring[CARD_DATA_WRITES_CAP];
  uint32_t head;  // next record
  uint64_t seq;   // records written
  int armed;
  uint8_t byte;
  uint16_t mc_state;
  uint8_t mc_idx;
  uint8_t slot;
};
DataWrites w;

struct ReadSummary {
  CardReadSummaryRecord records[CARD_READ_SUMMARY_CAP];
  uint32_t count;
  uint64_t seq;
};
ReadSummary r;

}  // namespace

extern "C" {

// Only the low byte is compared: armed with 0x41, a word store of 0x12345641 matches and
// 0x00004100 does not. One match disarms, so each arming yields at most one record.
int card_data_writes_check(uint32_t ram_offset, uint32_t value, uint32_t width) {
  if (!w.armed || (value & 0xFF) != w.byte) return 0;
  CardDataWriteRecord &e = w.ring[w.head];
  e.seq = ++w.seq;
  e.cyc = psx_get_cycle_count();
  e.addr = ram_offset;
  e.store_pc = g_debug_last_store_pc;
  e.func = g_debug_current_func_addr;
  e.value = value;
  e.mc_state = w.mc_state;
  e.mc_idx = w.mc_idx;
  e.width = static_cast<uint8_t>(width);
  e.slot = w.slot;
  w.head = (w.head + 1) % CARD_DATA_WRITES_CAP;
  w.armed = 0;
  // The store path's choice depends on the armed flag, so the refresh must follow the change.
  psx_store_plain_refresh();
  return 1;
}

int card_data_writes_armed(void) { return w.armed; }

// Arming again before a match replaces the pending byte and its context, so only the latest byte
// read is tracked.
void card_data_writes_arm(uint8_t byte, uint32_t card_state, int32_t data_idx, uint32_t slot) {
  w.armed = 1;
  psx_store_plain_refresh();
  w.byte = byte;
  w.mc_state = static_cast<uint16_t>(card_state);
  w.mc_idx = static_cast<uint8_t>(data_idx);
  w.slot = static_cast<uint8_t>(slot);
}

// Hands out pointers into the live ring, not copies. Until it fills, the oldest record is at 0;
// afterwards it is at head: with seq 5000, 4096 records are valid and head is 904.
uint32_t card_data_writes_get(const CardDataWriteRecord **records, uint64_t *seq, uint32_t *head) {
  if (records) *records = w.ring;
  if (seq) *seq = w.seq;
  if (head) *head = w.head;
  return w.seq < CARD_DATA_WRITES_CAP ? static_cast<uint32_t>(w.seq) : CARD_DATA_WRITES_CAP;
}

// Clearing also disarms, hence the refresh.
void card_data_writes_reset(void) {
  std::memset(&w, 0, sizeof w);
  psx_store_plain_refresh();
}

void card_read_summary_record(uint32_t slot, uint8_t cmd, uint16_t sector, uint8_t checksum, int32_t data_idx,
                              const uint8_t data[128]) {
  // Once full, later reads leave both count and seq unchanged, keeping the earliest records.
  if (r.count >= CARD_READ_SUMMARY_CAP) return;
  CardReadSummaryRecord &e = r.records[r.count++];
  // Zeroing first leaves the destination 0 until it is set, and the peek bytes 0 when data is
  // null.
  e = CardReadSummaryRecord{};
  e.seq = ++r.seq;
  e.cyc = psx_get_cycle_count();
  e.current_func = g_debug_current_func_addr;
  e.last_store_pc = g_debug_last_store_pc;
  e.sector = sector;
  e.slot = static_cast<uint8_t>(slot);
  e.cmd = cmd;
  e.checksum = checksum;
  e.data_idx = static_cast<uint8_t>(data_idx);
  if (data) std::memcpy(e.data_peek, data, sizeof e.data_peek);
}

uint32_t card_read_summary_get(const CardReadSummaryRecord **records) {
  if (records) *records = r.records;
  return r.count;
}

void card_read_summary_reset(void) { std::memset(&r, 0, sizeof r); }

// Amends the newest record, so it belongs after the record call; with no records it does nothing.
void card_read_summary_set_dest(uint32_t guest_addr) {
  if (r.count) r.records[r.count - 1].dest_ram = guest_addr;
}

}  // extern "C"
