// devices/cdrom/cdrom_read.cpp — data reads: pacing, the sector ring, the held
// data-ready interrupt and DMA channel 3.
//
// A running read takes one sector per sector time at the read position and
// decides where it goes: to the ring (data), to the XA decoder (real-time
// audio) or nowhere (filtered audio). The ring keeps eight sectors so that a
// guest slow to acknowledge loses nothing until it is eight behind; the data
// FIFO is a copy of one slot that the guest drains through the data register
// or DMA.
#include <algorithm>
#include <cstring>

#include "devices/cdrom/cdrom_internal.h"
#include "diag/switches.h"
#include "diag/trace/event_ring.h"
#include "disc/iso_interface.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/qv_assert.h"

namespace qv::cdrom {

namespace {

int32_t sector_cycles() { return (s_cdrom.mode_reg & kModeDoubleSpeed) ? kSectorCyclesDouble : kSectorCyclesSingle; }

bool warm_route_active() { return s_cdrom.warm_route_active != 0; }

bool valid_route_index() {
  return s_cdrom.warm_route_active_index >= 0 && s_cdrom.warm_route_active_index < s_cdrom.warm_routes_count;
}

int32_t warm_route_delay() {
  if (!valid_route_index()) return kWarmRouteFallbackDelay;
  return std::max(kMinPacedDelay, kFrameCycles / s_cdrom.warm_routes[s_cdrom.warm_route_active_index].rate);
}

int32_t instant_delay() { return std::max(kMinPacedDelay, kFrameCycles / std::max(1, g_instant_max_per_frame)); }

// Audio and filtered reads keep real timing: the guest plays them as they come.
bool real_time_read() { return s_cdrom.xa_stream_active || (s_cdrom.mode_reg & (kModeXaAdpcm | kModeXaFilter)); }

// The guest has not taken the previous sector: its interrupt is held back,
// or one is flagged and no DMA is draining the FIFO.
bool consumer_lags() { return s_cdrom.pending_dataready || (s_cdrom.irq_flag != 0 && !dma_cdrom_transfer_active()); }

void burst_and_route_note() {
  burst_note_sector();
  if (warm_route_active()) ++s_cdrom.warm_route_sectors;
}

void hold_dataready() {
  if (s_cdrom.pending_dataready) {
    ++s_cdrom_counters.int1_lost;
    trace('P', 0, static_cast<uint32_t>(s_cdrom.last_sector_lba));
    timing_mark_held_lost();
  }
  ++s_cdrom_counters.int1_pended;
  s_cdrom.pending_dataready = 1;
  s_cdrom.pending_dataready_stat = s_cdrom.stat_reg;
  s_cdrom.pending_dataready_slot = s_cdrom.ring_write;
  timing_mark_held();
}

// The position stops at the furthest LBA a snapshot section can hold: one
// sector further, every section written after it would be refused on load.
// A read there hands out its last sector again, some 3,700 minutes in, where
// no disc reaches.
void advance_read_position() {
  if (read_position_lba() >= kMaxLba) return;
  if (++s_cdrom.read_sect > 74) {
    s_cdrom.read_sect = 0;
    if (++s_cdrom.read_sec >= 60) {
      s_cdrom.read_sec = 0;
      ++s_cdrom.read_min;
    }
  }
}

}  // namespace

bool warm_route_holds_read() { return warm_route_active() && consumer_lags(); }

void reset_last_sector() {
  std::memset(s_cdrom.last_sector_buffer, 0, sizeof s_cdrom.last_sector_buffer);
  s_cdrom.last_sector_lba = -1;
  s_cdrom.last_sector_size = 0;
  s_cdrom.last_sector_frame = 0;
  s_cdrom.last_sector_mode = s_cdrom.last_sector_have_raw = s_cdrom.last_sector_raw_mode = 0;
  s_cdrom.last_sector_xa_file = s_cdrom.last_sector_xa_channel = s_cdrom.last_sector_xa_submode = s_cdrom.last_sector_xa_coding = 0;
}

void clear_ring_and_fifo() {
  std::memset(&s_cdrom.data_fifo, 0, sizeof s_cdrom.data_fifo);
  s_cdrom.request_reg &= 0x7F;
  for (SectorSlot &slot : s_cdrom.ring) slot.size = slot.pos = 0;
  s_cdrom.ring_read = s_cdrom.ring_write = 0;
}

uint8_t data_fifo_take_byte() {
  SectorSlot &f = s_cdrom.data_fifo;
  QV_ASSERT_HOT(f.size > 0 && f.size <= kSlotBytes && f.pos >= 0 && f.pos < f.size);
  return f.data[f.pos++];
}

void start_read_stream(uint8_t cmd) {
  stop_cdda();
  s_cdrom.stat_reg &= 0x7F;
  clear_ring_and_fifo();
  s_cdrom.pending_dataready = 0;
  s_cdrom.pending_dataready_stat = 0;
  s_cdrom.pending_present_due = 0;
  if (s_cdrom.mode_reg & kModeXaAdpcm) {
    reset_xa_stream();
    reset_cd_audio();
  }
  if (s_cdrom.setloc_pending) {
    s_cdrom.read_min = s_cdrom.seek_min;
    s_cdrom.read_sec = s_cdrom.seek_sec;
    s_cdrom.read_sect = s_cdrom.seek_sect;
  }
  s_cdrom.setloc_pending = 0;
  s_cdrom.read_cmd = cmd;
  int32_t d = (s_cdrom.mode_reg & kModeDoubleSpeed) ? kSectorCyclesSingle : 2 * kSectorCyclesSingle;
  if (!s_cdrom.xa_stream_active && !(s_cdrom.mode_reg & (kModeXaAdpcm | kModeXaFilter))) {
    if (warm_route_active()) d = warm_route_delay();
    else if (speed_divisor() != 0) d = std::max(kMinPacedDelay, d / speed_divisor());
    else d = instant_delay();
  }
  s_cdrom.read_delay = d;
  s_cdrom.stat_reg |= kStatReading;
  s_cdrom.reading = 1;
  timing_stream_start(d);
  event_ring_record_aux(9, 18, d);
  bisect_read_start(d);
}

namespace {

// A sector as read: its user data, and the raw sector with its header and
// XA subheader when the image holds them.
struct ReadSector {
  bool have_raw = false;
  uint8_t mode = 0, file = 0, channel = 0, submode = 0, coding = 0;
};

ReadSector read_image_sector(int32_t lba, uint8_t *raw, uint8_t *data) {
  ReadSector r;
  void *iso = g_drive.iso_handle;
  if (iso && iso_read_raw_sector(iso, static_cast<uint32_t>(lba), raw, kRawSectorBytes)) {
    r.have_raw = true;
    std::memcpy(data, raw + 24, kDataBytes);
    r.mode = raw[15];
    if (r.mode == 2) {
      r.file = raw[16];
      r.channel = raw[17];
      r.submode = raw[18];
      r.coding = raw[19];
    }
  } else if (!iso || !iso_read_sector(iso, static_cast<uint32_t>(lba), data, kDataBytes)) {
    std::memset(data, 0, kDataBytes);
  }
  return r;
}

// Whether the sector goes to the data ring; an XA end-of-file owed to the
// program is noted (and pauses the read with auto-pause on).
bool route_sector(const ReadSector &r, int xa) {
  const bool end_of_audio_file = (r.submode & 0x84) == 0x84;
  const bool filter_match = r.file == s_cdrom.filter_file && r.channel == s_cdrom.filter_channel;
  const bool realtime_audio = r.mode == 2 && (r.submode & kSubmodeRealTimeAudio) == kSubmodeRealTimeAudio;
  const bool filter = (s_cdrom.mode_reg & kModeXaFilter) != 0;
  bool to_ring, owes_end;
  if (xa) {
    to_ring = false;
    owes_end = end_of_audio_file;
  } else if (filter) {
    // The filter keeps undecoded sound away from the program; without it a
    // sector the decoder did not play (muted, a coding it cannot play) is
    // data.
    to_ring = !realtime_audio;
    owes_end = end_of_audio_file && filter_match;
  } else {
    to_ring = true;
    owes_end = end_of_audio_file;
  }
  if (owes_end) {
    s_cdrom.xa_data_end_pending = 1;
    if (s_cdrom.mode_reg & kModeAutoPause) stop_read();
  }
  return to_ring;
}

// The sector into the next ring slot: the whole sector from the header on,
// or the user data alone, as the mode asks.
void sector_to_ring(int32_t lba, bool have_raw, const uint8_t *raw, const uint8_t *data) {
  QV_ASSERT(s_cdrom.ring_write >= 0 && s_cdrom.ring_write < kRingSlots);
  const int slot_index = (s_cdrom.ring_write + 1) % kRingSlots;
  SectorSlot &slot = s_cdrom.ring[slot_index];
  if (slot.size > 0 && slot.pos < slot.size) ++s_cdrom_counters.ring_dropped;
  std::memset(slot.data, 0, sizeof slot.data);
  if ((s_cdrom.mode_reg & kModeWholeSector) && have_raw) {
    std::memcpy(slot.data, raw + 12, kSlotBytes);
    slot.size = kSlotBytes;
  } else if (s_cdrom.mode_reg & kModeWholeSector) {
    const int32_t a = lba + 150;
    slot.data[0] = to_bcd(a / 4500);
    slot.data[1] = to_bcd(a / 75 % 60);
    slot.data[2] = to_bcd(a % 75);
    slot.data[3] = 0x02;
    std::memcpy(slot.data + 12, data, kDataBytes);
    slot.size = kSynthSectorBytes;
  } else {
    std::memcpy(slot.data, data, kDataBytes);
    slot.size = kDataBytes;
  }
  slot.pos = 0;
  s_cdrom.ring_write = slot_index;
  std::memcpy(s_cdrom.last_sector_buffer, slot.data, kSlotBytes);
  s_cdrom.last_sector_size = slot.size;
  burst_and_route_note();
}

void note_last_sector(int32_t lba, const ReadSector &r) {
  s_cdrom.last_sector_lba = lba;
  s_cdrom.last_sector_frame = psx_host_frame32();
  s_cdrom.last_sector_mode = s_cdrom.mode_reg;
  s_cdrom.last_sector_have_raw = r.have_raw ? 1 : 0;
  s_cdrom.last_sector_raw_mode = r.mode;
  s_cdrom.last_sector_xa_file = r.file;
  s_cdrom.last_sector_xa_channel = r.channel;
  s_cdrom.last_sector_xa_submode = r.submode;
  s_cdrom.last_sector_xa_coding = r.coding;
}

}  // namespace

int read_sector_at_position() {
  const int32_t lba = read_position_lba();
  advance_read_position();

  static uint8_t raw[kRawSectorBytes];
  static uint8_t data[kDataBytes];
  const ReadSector r = read_image_sector(lba, raw, data);
  const int xa = r.have_raw ? xa_decode_sector(raw, lba, r.mode, r.file, r.channel, r.submode, r.coding) : 0;
  const bool to_ring = route_sector(r, xa);
  if (to_ring) {
    sector_to_ring(lba, r.have_raw, raw, data);
  } else {
    std::memcpy(s_cdrom.last_sector_buffer, data, kDataBytes);
    std::memset(s_cdrom.last_sector_buffer + kDataBytes, 0, kSlotBytes - kDataBytes);
    s_cdrom.last_sector_size = kDataBytes;
  }
  note_last_sector(lba, r);
  history_sector(lba, s_cdrom.last_sector_size, to_ring ? 1 : 0, xa ? 1 : 0, s_cdrom.last_sector_buffer);
  trace('S', 0, static_cast<uint32_t>(lba));
  if (!to_ring)
    trace('s', 0, uint32_t{r.file} << 24 | uint32_t{r.channel} << 16 | uint32_t{r.submode} << 8 | r.coding);
  return to_ring ? 1 : 0;
}

void read_step(int32_t elapsed) {
  if (!s_cdrom.reading) return;
  if (warm_route_active() && consumer_lags()) {
    ++s_cdrom.warm_route_consumer_waits;
    s_cdrom.warm_route_consumer_wait_cycles += static_cast<uint64_t>(elapsed);
    return;
  }
  if (!real_time_read() && !(s_cdrom.mode_reg & kModeWholeSector) && speed_divisor() != 1 && consumer_lags() &&
      s_cdrom.accel_block_accum < sector_cycles()) {
    // An accelerated read waits for a slow guest, but never longer than
    // the drive itself would have taken for the sector.
    ++s_cdrom_counters.accel_waits;
    s_cdrom_counters.accel_wait_cycles += static_cast<uint64_t>(elapsed);
    s_cdrom.accel_block_accum += elapsed;
    return;
  }
  s_cdrom.read_delay -= elapsed;
  if (s_cdrom.read_delay > 0) return;

  timing_open(read_position_lba());
  if (s_cdrom.irq_flag != 0 && dma_cdrom_transfer_active()) {
    if (read_sector_at_position()) {
      timing_mark(0x01 | 0x02);
      s_cdrom.ring_read = s_cdrom.ring_write;
      if (s_cdrom.request_reg & 0x80) refill_data_fifo();
    }
  } else if (s_cdrom.irq_flag != 0) {
    if (read_sector_at_position()) {
      timing_mark(0x01);
      hold_dataready();
    }
  } else {
    if (s_cdrom.data_fifo.size > 0 && s_cdrom.data_fifo.pos < s_cdrom.data_fifo.size) trace('O', 0, static_cast<uint32_t>(s_cdrom.data_fifo.pos));
    const int to_ring = read_sector_at_position();
    if (to_ring) timing_mark(0x01);
    if (s_cdrom.xa_data_end_pending) {
      s_cdrom.xa_data_end_pending = 0;
      response_set1(s_cdrom.stat_reg);
      flag_irq(4);
    } else if (to_ring) {
      response_set1(s_cdrom.stat_reg);
      s_cdrom.ring_read = s_cdrom.ring_write;
      if (s_cdrom.request_reg & 0x80) refill_data_fifo();
      flag_irq(1);
      timing_mark_armed();
      ++s_cdrom_counters.dataready_fires;
    }
  }

  if (!s_cdrom.reading) return;  // an auto-pause at the end of an XA file stopped it
  s_cdrom.accel_block_accum = 0;
  int32_t step;
  if (real_time_read()) step = sector_cycles();
  else if (warm_route_active()) step = warm_route_delay();
  else if (speed_divisor() != 0) step = std::max(kMinPacedDelay, sector_cycles() / speed_divisor());
  else step = instant_delay();
  s_cdrom.read_delay += step;
  if (s_cdrom.read_delay <= 0) s_cdrom.read_delay = step;
  timing_set_next_due(now() + static_cast<uint64_t>(s_cdrom.read_delay));
}

}  // namespace qv::cdrom

using namespace qv::cdrom;

namespace {
// At least one whole word of the sector is unread.
bool dma_word_left() {
  const SectorSlot &f = s_cdrom.data_fifo;
  return f.size > 0 && f.pos + 3 < f.size;
}
}  // namespace

extern "C" {

uint32_t cdrom_dma_sector_word_count(void) {
  if (s_cdrom.data_fifo.size > 0) return static_cast<uint32_t>(s_cdrom.data_fifo.size + 3) / 4;
  return (s_cdrom.mode_reg & kModeWholeSector) ? 585u : 512u;
}

int cdrom_dma_ready(void) {
  if (!(s_cdrom.request_reg & 0x80)) return 0;
  SectorSlot &f = s_cdrom.data_fifo;
  if (dma_cdrom_transfer_active() && (f.size <= 0 || f.pos >= f.size)) refill_data_fifo();
  // A transfer longer than the sector waits here for the next one.
  if (dma_word_left()) return 1;
  if (s_cdrom.ring_read != s_cdrom.ring_write) ++s_cdrom_counters.ring_starved;
  return 0;
}

uint32_t cdrom_dma_read(void) {
  uint32_t w = 0;
  if ((s_cdrom.request_reg & 0x80) && dma_word_left()) {
    for (int i = 0; i < 4; ++i) w |= uint32_t{data_fifo_take_byte()} << (8 * i);
    static const int trace_dma = psx_switch("PSX_CD_DMA_TRACE");
    if (trace_dma) trace('D', 0, w, 4);
  }
  history_dma_word(w);  // a word the drive does not hold still moves, as 0
  return w;
}

}  // extern "C"
