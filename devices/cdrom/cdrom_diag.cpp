// devices/cdrom/cdrom_diag.cpp — the CD-ROM controller's diagnostic records: the
// trace ring of every register access and internal event, the command,
// sector and DMA histories, per-sector timing records with their statistics,
// read bursts, counters, the state record, and the start-bisect log lines.
//
// The rings are sequence rings written in place without locks (everything
// runs on the emulation thread); readers copy an entry only when its sequence
// number is the one they expect.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "devices/cdrom/cdrom_internal.h"
#include "diag/switches.h"
#include "diag/trace/fntrace.h"
#include "diag/trace/seq_ring.h"
#include "disc/iso_interface.h"
#include "platform/clock.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_session.h"

// The getters below hand out pointers straight into the rings' storage, so the entry layouts
// matter beyond this code. A field added to or removed from one of these records stops the build
// here when it changes the size.
static_assert(sizeof(CdromTraceEntry) == 64);
static_assert(sizeof(CdromCommandRecord) == 88);
static_assert(sizeof(CdromSectorRecord) == 160);
static_assert(sizeof(CdromTimingRecord) == 56);
static_assert(sizeof(CdromDmaRecord) == 256);

namespace qv::cdrom {

CdromCounters s_cdrom_counters;

namespace {

using qv::diag::SeqRing;

SeqRing<CdromTraceEntry, CDROM_TRACE_ENTRIES> s_trace;
SeqRing<CdromCommandRecord, CDROM_COMMAND_HISTORY_ENTRIES> s_commands;
SeqRing<CdromSectorRecord, CDROM_SECTOR_HISTORY_ENTRIES> s_sectors;

// Static storage zeroes the fields that have no initializer. The three record indices need an
// explicit -1, because 0 is the number of a real record and would make the first marks land on it.
struct Timing {
  SeqRing<CdromTimingRecord, CDROM_TIMING_ENTRIES> records;
  int64_t current = -1;       // the record opened last
  int64_t last_flagged = -1;  // the record whose level 1 was flagged last (for 0x20)
  int64_t held = -1;          // the record whose interrupt is held back
  uint64_t next_due;
  uint64_t stream_starts;
  // Where the statistics window begins: the first record number it counts and the cycle it was
  // opened. cdrom_timing_reset moves both and leaves the ring's contents alone.
  uint64_t window_seq, window_cycle;
  uint64_t probe_count[5], probe_cycles[5];
};
Timing s_timing;

struct DmaHistory {
  SeqRing<CdromDmaRecord, CDROM_DMA_HISTORY_ENTRIES> records;
  CdromDmaRecord *open;  // the record being filled; null between transfers
};
DmaHistory s_dma_history;

SeqRing<CdromBurst, CDROM_BURST_ENTRIES> s_bursts;

// Cycles left until a due time, for display fields of 32 bits. A due of 0 (none) and one already
// reached both give 0, so readers cannot tell them apart here. Longer waits are capped at
// 0x7FFFFFFF, which keeps the cast from going negative.
int32_t bounded_distance(uint64_t due) {
  const uint64_t t = now();
  if (!due || due <= t) return 0;
  return static_cast<int32_t>(std::min<uint64_t>(due - t, 0x7FFFFFFFu));
}

uint8_t data_available() { return s_cdrom.data_fifo.size > 0 && s_cdrom.data_fifo.pos < s_cdrom.data_fifo.size ? 1 : 0; }

// Finds a timing record by number, or null when the index is -1, was not yet issued, or belongs to
// a record whose slot has since been reused. The marks go through this, so one that comes too late
// is dropped instead of altering a newer record.
CdromTimingRecord *timing_at(int64_t seq) {
  if (seq < 0 || static_cast<uint64_t>(seq) >= s_timing.records.total) return nullptr;
  CdromTimingRecord &r = s_timing.records.at(static_cast<uint64_t>(seq));
  return r.seq == static_cast<uint64_t>(seq) ? &r : nullptr;
}

// Writes at most 16 bytes as comma-separated hex, or "-" for none. Sixteen bytes take 2 + 15 * 3 =
// 47 characters, which fits the 64-byte buffers of bisect_command.
void hex_bytes(char *out, size_t cap, const uint8_t *bytes, int count) {
  if (count <= 0) {
    std::snprintf(out, cap, "-");
    return;
  }
  size_t n = 0;
  out[0] = 0;
  // A further byte needs up to three characters and the terminator, so the loop ends while there
  // is still room for them and n cannot run past cap.
  for (int i = 0; i < std::min(count, 16) && n + 4 < cap; ++i)
    n += static_cast<size_t>(std::snprintf(out + n, cap - n, i ? ",%02x" : "%02x", bytes[i]));
}

// Takes the transfer's registers and the drive's state before any word moves. It must run before
// the first dma_record_word, since the FIFO position and availability stored here are what
// dma_record_end's values are compared with.
void dma_record_start(CdromDmaRecord &h, const CdromDmaStart &start) {
  h.start_cycle = psx_get_cycle_count();
  h.frame_start = psx_host_frame32();
  // A transfer that never gets its end record keeps its start address as the final one.
  h.addr = h.final_addr = start.addr;
  h.words = start.words;
  h.madr = start.madr;
  h.bcr = start.bcr;
  h.chcr = start.chcr;
  h.dpcr = start.dpcr;
  h.dicr_start = start.dicr;
  h.i_stat_start = i_stat;
  h.func_addr = g_debug_current_func_addr;
  h.last_store_pc = g_debug_last_store_pc;
  h.cd_last_lba = s_cdrom.last_sector_lba;
  h.cd_sector_size = s_cdrom.data_fifo.size;
  h.cd_data_fifo_pos_start = s_cdrom.data_fifo.pos;
  h.cd_data_available_start = data_available();
  h.cd_stat = s_cdrom.stat_reg;
  h.cd_irq_flag = s_cdrom.irq_flag;
  h.cd_mode = s_cdrom.mode_reg;
  h.cd_read_cmd = s_cdrom.read_cmd;
  h.cd_setloc_lba = s_cdrom.setloc_lba;
  h.copy_lba = -1;
}

void dma_record_end(CdromDmaRecord &h, int completed, uint32_t final_addr, uint32_t dicr, int32_t copy_lba) {
  h.completed = completed ? 1 : 0;
  h.end_cycle = psx_get_cycle_count();
  h.frame_end = psx_host_frame32();
  h.final_addr = final_addr;
  h.dicr_end = dicr;
  h.i_stat_end = i_stat;
  h.cd_data_fifo_pos_end = s_cdrom.data_fifo.pos;
  h.cd_data_available_end = data_available();
  // Every negative LBA is stored as -1, the same value dma_record_start put there, so readers have
  // a single mark for no sector.
  h.copy_lba = copy_lba < 0 ? -1 : copy_lba;
}

// Keeps the first 16 words and, in a small ring, the latest 16. After 20 words, first holds words
// 0 to 15, while last holds words 16 to 19 in places 0 to 3 and words 4 to 15 in the rest. The
// oldest of the latest words is then at words_done & 15 = 4; with 16 words or fewer the order
// starts at place 0.
void dma_record_word(CdromDmaRecord &h, uint32_t word) {
  if (h.words_done < 16) h.first[h.first_count++] = word;
  h.last[h.words_done & 15] = word;
  if (h.last_count < 16) ++h.last_count;
  ++h.words_done;
}

// The next record, numbered; an open record whose slot it takes is
// forgotten, so the words of its transfer cannot land in another record.
CdromDmaRecord &dma_record_push() {
  // The check has to come before the push: it compares the open record with the slot the push is
  // about to fill, and afterwards total has moved on to the next slot.
  if (s_dma_history.open == &s_dma_history.records.at(s_dma_history.records.total)) s_dma_history.open = nullptr;
  return s_dma_history.records.push_numbered(CdromDmaRecord{});
}

}  // namespace

// Stores one access or event together with the register state at the moment of the call. Whether
// an entry shows the state before or after a change therefore depends on where the caller places
// the call.
void trace(char kind, uint32_t addr, uint32_t value, uint8_t width) {
  CdromTraceEntry &e = s_trace.push_numbered();
  e.addr = addr;
  e.value = value;
  e.func = g_debug_current_func_addr;
  e.store_pc = g_debug_last_store_pc;
  e.frame = psx_host_frame32();
  e.i_stat = i_stat;
  e.kind = static_cast<uint8_t>(kind);
  e.width = width;
  e.index_reg = s_cdrom.index_reg;
  e.stat_reg = s_cdrom.stat_reg;
  e.irq_enable = s_cdrom.irq_enable;
  e.irq_flag = s_cdrom.irq_flag;
  e.param_count = static_cast<uint8_t>(s_cdrom.param_count);
  e.response_read = static_cast<uint8_t>(s_cdrom.response_read);
  e.response_count = static_cast<uint8_t>(s_cdrom.response_count);
  e.data_available = data_available();
  e.request_reg = s_cdrom.request_reg;
  e.mode_reg = s_cdrom.mode_reg;
  e.second_cmd = s_cdrom.pending.cmd;
  e.second_active = static_cast<uint8_t>(s_cdrom.pending.active);
  e.reading = static_cast<uint8_t>(s_cdrom.reading);
  e.read_cmd = s_cdrom.read_cmd;
  e.data_pos = s_cdrom.data_fifo.pos;
  e.data_size = s_cdrom.data_fifo.size;
  // The due cycle means something only while a second response is pending; otherwise the entry
  // gets 0. The read delay below is the drive's own countdown and is stored as it is.
  e.second_delay = s_cdrom.pending.active ? bounded_distance(s_cdrom.pending.due) : 0;
  e.read_delay = s_cdrom.read_delay;
}

void history_command(char kind, uint8_t cmd, const uint8_t *params, int count) {
  // The number is taken before the push, which advances total, and written after the memset, which
  // would otherwise wipe it.
  const uint64_t seq = s_commands.total;
  CdromCommandRecord &r = s_commands.push();
  std::memset(&r, 0, sizeof r);
  r.seq = seq;
  r.cycle = now();
  r.frame = psx_host_frame32();
  r.func = g_debug_current_func_addr;
  r.store_pc = g_debug_last_store_pc;
  r.i_stat = i_stat;
  r.kind = static_cast<uint8_t>(kind);
  r.cmd = cmd;
  // The count is limited to the 16 bytes of the parameter FIFO before it serves as the copy
  // length, so a count of 20 stores 16 and a negative one stores none. With null params the count
  // is still recorded and the bytes stay zero.
  r.param_count = static_cast<uint8_t>(std::clamp(count, 0, kFifoBytes));
  if (params) std::memcpy(r.params, params, r.param_count);
  r.stat_reg = s_cdrom.stat_reg;
  r.request_reg = s_cdrom.request_reg;
  r.irq_enable = s_cdrom.irq_enable;
  r.irq_flag = s_cdrom.irq_flag;
  r.mode_reg = s_cdrom.mode_reg;
  r.seek_min = s_cdrom.seek_min;
  r.seek_sec = s_cdrom.seek_sec;
  r.seek_sect = s_cdrom.seek_sect;
  r.read_min = static_cast<uint8_t>(s_cdrom.read_min);
  r.read_sec = static_cast<uint8_t>(s_cdrom.read_sec);
  r.read_sect = static_cast<uint8_t>(s_cdrom.read_sect);
  r.read_cmd = s_cdrom.read_cmd;
  r.reading = s_cdrom.reading ? 1 : 0;
  r.second_cmd = s_cdrom.pending.cmd;
  r.second_active = s_cdrom.pending.active ? 1 : 0;
  r.queued_cmd = s_cdrom.queued.cmd;
  r.queued_active = s_cdrom.queued.active ? 1 : 0;
  // The whole response is recorded, including bytes the guest has already read, since
  // response_read is not taken into account.
  r.response_count = static_cast<uint8_t>(std::clamp(s_cdrom.response_count, 0, kFifoBytes));
  std::memcpy(r.response, s_cdrom.response_fifo, r.response_count);
}

// Most of the record comes from the last_sector fields, so the caller must have updated those for
// this sector first. The preview must point to at least sizeof r.preview readable bytes, because
// that many are copied whatever size says.
void history_sector(int32_t lba, int32_t size, int delivered, int xa_audio, const uint8_t *preview) {
  CdromSectorRecord &r = s_sectors.push_numbered();
  r.lba = lba;
  r.size = size;
  r.frame = psx_host_frame32();
  r.mode_reg = s_cdrom.last_sector_mode;
  r.have_raw = s_cdrom.last_sector_have_raw;
  r.raw_mode = s_cdrom.last_sector_raw_mode;
  r.xa_file = s_cdrom.last_sector_xa_file;
  r.xa_channel = s_cdrom.last_sector_xa_channel;
  r.xa_submode = s_cdrom.last_sector_xa_submode;
  r.xa_coding = s_cdrom.last_sector_xa_coding;
  r.data_delivered = static_cast<uint8_t>(delivered);
  r.xa_delivered = static_cast<uint8_t>(xa_audio);
  // This is 1 for every sector that was not delivered as data, one that went to XA audio included;
  // xa_delivered tells those apart.
  r.skip_reason = delivered ? 0 : 1;
  r.preview_len = sizeof r.preview;
  std::memcpy(r.preview, preview, sizeof r.preview);
}

// Words handed out while no record is open, as after a detach or a clear, are not recorded.
void history_dma_word(uint32_t word) {
  if (CdromDmaRecord *h = s_dma_history.open) dma_record_word(*h, word);
}

// Clears the trace, command and sector rings only. The DMA history, timing records, bursts and
// counters keep their contents.
void diag_clear_rings() {
  cdrom_debug_clear_trace();
  cdrom_debug_clear_command_history();
  cdrom_debug_clear_sector_history();
}

void bisect_read_start(int32_t first_delay) {
  // The switch is looked up once, on the first call, and the answer holds for the rest of the
  // process.
  static const int on = psx_switch("PSX_RB_CD_BISECT");
  if (!on) return;
  std::fprintf(stderr,
               "quorvalen: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
               "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
               static_cast<unsigned long long>(now()), interrupts_get_cycles_since_vblank(), first_delay, s_cdrom.mode_reg,
               speed_divisor(), s_cdrom.read_cmd, read_position_lba(), s_cdrom.read_min, s_cdrom.read_sec, s_cdrom.read_sect, s_cdrom.irq_flag,
               bounded_distance(s_cdrom.irq_present_due));
  std::fflush(stderr);
}

void bisect_command(const char *name, uint8_t cmd, const uint8_t *params, int count) {
  if (!g_psx_session.netplay_cd_bisect_active()) return;
  char ptext[64], rtext[64];
  // A null params pointer is shown as no parameters, although n= in the line still prints the
  // caller's count.
  hex_bytes(ptext, sizeof ptext, params, params ? count : 0);
  hex_bytes(rtext, sizeof rtext, s_cdrom.response_fifo, s_cdrom.response_count);
  // The track count and the track LBA are filled in only for the commands they belong to, 0x13 and
  // 0x14. Other lines show tracks=0 and td_lba=-1.
  const int tracks = cmd == 0x13 && g_drive.iso_handle ? iso_cdda_track_count(g_drive.iso_handle) : 0;
  const int td_lba = cmd == 0x14 ? command_log_gettd_lba() : -1;
  std::fprintf(stderr,
               "quorvalen: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
               "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
               "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
               name, g_psx_session.netplay_sim_tick(), static_cast<unsigned long long>(now()),
               interrupts_get_cycles_since_vblank(), cmd,
               std::clamp(count, 0, kFifoBytes), ptext, s_cdrom.stat_reg, s_cdrom.response_count, rtext, s_cdrom.irq_flag, s_cdrom.mode_reg,
               s_cdrom.reading, static_cast<int>(s_cdrom.pending.active), s_cdrom.pending.active ? bounded_distance(s_cdrom.pending.due) : 0,
               s_cdrom.pending.active ? s_cdrom.pending.cmd : 0, s_cdrom.seek_min, s_cdrom.seek_sec, s_cdrom.seek_sect, s_cdrom.setloc_lba, s_cdrom.read_min,
               s_cdrom.read_sec, s_cdrom.read_sect, tracks, td_lba, g_psx_session.netplay_is_resimulating());
  std::fflush(stderr);
}

// ---- Timing records ------------------------------------------------------------

void timing_reset_bookkeeping() {
  s_timing.next_due = 0;
  s_timing.held = -1;
}

// Sets when the first sector of a read should arrive and counts the delay under probe 0. With
// now() at 1,000,000 and a first delay of 451,584, the sector is due at 1,451,584, and the record
// opened for it measures its lateness from there.
void timing_stream_start(int32_t first_delay) {
  ++s_timing.stream_starts;
  s_timing.next_due = now() + static_cast<uint64_t>(first_delay);
  timing_probe(0, static_cast<uint64_t>(first_delay));
}

// Opens the record of a sector that has just been buffered and makes it the current one. The marks
// that follow apply to this sector, so it must be called before them.
void timing_open(int32_t lba) {
  const uint64_t seq = s_timing.records.total;
  CdromTimingRecord &r = s_timing.records.push();
  std::memset(&r, 0, sizeof r);
  r.seq = seq;
  // Without a schedule the due cycle equals the buffer cycle, so the statistics count the sector
  // as exactly on time.
  r.due_cycle = s_timing.next_due ? s_timing.next_due : now();
  r.buffer_cycle = now();
  r.frame = psx_host_frame32();
  r.lba = lba;
  s_timing.current = static_cast<int64_t>(seq);
}

void timing_mark(uint8_t flags) {
  if (CdromTimingRecord *r = timing_at(s_timing.current)) r->flags |= flags;
}

// The held record is remembered apart from the current one, because further sectors may be opened
// before its interrupt can be flagged.
void timing_mark_held() {
  timing_mark(0x04);
  s_timing.held = s_timing.current;
}

// When a newer sector replaces a held one, this has to run before timing_mark_held. In the other
// order, held would already name the new record and the loss would be charged to it.
void timing_mark_held_lost() {
  if (CdromTimingRecord *r = timing_at(s_timing.held)) r->flags |= 0x08;
  s_timing.held = -1;
}

// Flagged without a hold: the current record gets its arm cycle and becomes the one
// timing_mark_exposed completes.
void timing_mark_armed() {
  if (CdromTimingRecord *r = timing_at(s_timing.current)) {
    r->flags |= 0x10;
    r->arm_cycle = now();
  }
  s_timing.last_flagged = s_timing.current;
}

// The held counterpart of timing_mark_armed. It marks the older, held record even if newer sectors
// have been opened since, so the arm delay covers the time spent held.
void timing_mark_armed_held() {
  if (CdromTimingRecord *r = timing_at(s_timing.held)) {
    r->flags |= 0x10;
    r->arm_cycle = now();
  }
  s_timing.last_flagged = s_timing.held;
  s_timing.held = -1;
}

void timing_mark_exposed() {
  CdromTimingRecord *r = timing_at(s_timing.last_flagged);
  // Only the first exposure counts. A repeated call for the same record leaves its cycle alone, so
  // the measured delay does not grow.
  if (!r || (r->flags & 0x20)) return;
  r->flags |= 0x20;
  r->exposure_cycle = now();
}

void timing_set_next_due(uint64_t due) { s_timing.next_due = due; }

// Adds one event and its cycles to a probe. The index is used unchecked and must be 0 to 4.
void timing_probe(int which, uint64_t cycles) {
  ++s_timing.probe_count[which];
  s_timing.probe_cycles[which] += cycles;
}

// Counts a sector into the newest burst, or opens a new burst after a pause of more than 30
// frames. With the last sector at frame 100, one at frame 130 still joins and one at 131 starts a
// new burst.
void burst_note_sector() {
  const uint32_t frame = psx_host_frame32();
  const uint64_t ms = qv::platform::monotonic_ns() / 1000000u;
  CdromBurst *b = s_bursts.total ? &s_bursts.at(s_bursts.total - 1) : nullptr;
  // The sum is formed in 64 bits so that a last_frame near the 32-bit limit does not wrap and
  // split a burst.
  if (!b || uint64_t{b->last_frame} + 30 < frame) {
    b = &s_bursts.push();
    *b = CdromBurst{};
    b->start_frame = frame;
    b->start_ms = ms;
  }
  ++b->sectors;
  b->last_frame = frame;
  b->last_ms = ms;
  const bool route = s_cdrom.warm_route_active;
  const int idx = s_cdrom.warm_route_active_index;
  // Rate and divisor are rewritten with every sector, so a burst shows the pacing of its latest
  // one. An active warm route supplies its own rate, if its index is valid, and sets the divisor
  // to 0.
  b->rate = static_cast<uint32_t>(route && idx >= 0 && idx < s_cdrom.warm_routes_count ? s_cdrom.warm_routes[idx].rate
                                                                                   : g_instant_max_per_frame);
  b->divisor = route ? 0u : static_cast<uint32_t>(g_disc_speed_divisor);
}

}  // namespace qv::cdrom

using namespace qv::cdrom;

extern "C" {

// Copies the controller's state into the caller's record, which is zeroed first so that a field
// not filled below reads 0. Null in gives null out.
CdromDebugState *cdrom_debug_snapshot(CdromDebugState *out) {
  if (!out) return nullptr;
  std::memset(out, 0, sizeof *out);
  out->trace_seq = s_trace.total;
  out->index_reg = s_cdrom.index_reg;
  out->stat_reg = s_cdrom.stat_reg;
  out->request_reg = s_cdrom.request_reg;
  out->irq_enable = s_cdrom.irq_enable;
  out->irq_flag = s_cdrom.irq_flag;
  out->mode_reg = s_cdrom.mode_reg;
  out->seek_min = s_cdrom.seek_min;
  out->seek_sec = s_cdrom.seek_sec;
  out->seek_sect = s_cdrom.seek_sect;
  out->second_response_cmd = s_cdrom.pending.cmd;
  out->queued_cmd = s_cdrom.queued.cmd;
  out->queued_active = static_cast<uint8_t>(s_cdrom.queued.active);
  out->queued_param_count = static_cast<uint8_t>(s_cdrom.queued.count);
  out->has_disc = no_disc() ? 0 : 1;
  out->param_count = s_cdrom.param_count;
  out->response_read = s_cdrom.response_read;
  out->response_count = s_cdrom.response_count;
  out->data_fifo_pos = s_cdrom.data_fifo.pos;
  // Gives the same answer as data_available(): an empty FIFO has size 0 and fails the comparison
  // at any position.
  out->data_available = std::max(s_cdrom.data_fifo.pos, 0) < s_cdrom.data_fifo.size ? 1 : 0;
  out->data_fifo_size = s_cdrom.data_fifo.size;
  out->reading = s_cdrom.reading;
  out->read_min = s_cdrom.read_min;
  out->read_sec = s_cdrom.read_sec;
  out->read_sect = s_cdrom.read_sect;
  out->read_cmd = s_cdrom.read_cmd;
  out->filter_file = s_cdrom.filter_file;
  out->filter_channel = s_cdrom.filter_channel;
  out->cd_muted = s_cdrom.cd_muted;
  out->read_delay = s_cdrom.read_delay;
  // A 0 here means either that no interrupt is waiting to be presented or that its time has come.
  out->present_delay = bounded_distance(s_cdrom.irq_present_due);
  out->second_response_active = static_cast<int32_t>(s_cdrom.pending.active);
  out->second_response_delay = s_cdrom.pending.active ? bounded_distance(s_cdrom.pending.due) : 0;
  out->second_response_phase = static_cast<int32_t>(s_cdrom.pending.phase);
  out->speed_divisor = g_disc_speed_divisor;
  out->i_stat = i_stat;
  out->last_lba = s_cdrom.last_sector_lba;
  out->last_size = s_cdrom.last_sector_size;
  out->last_frame = s_cdrom.last_sector_frame;
  out->last_mode = s_cdrom.last_sector_mode;
  out->last_have_raw = s_cdrom.last_sector_have_raw;
  out->int1_pended = s_cdrom_counters.int1_pended;
  out->int1_lost = s_cdrom_counters.int1_lost;
  out->ring_starved = s_cdrom_counters.ring_starved;
  out->ring_dropped = s_cdrom_counters.ring_dropped;
  out->accel_waits = s_cdrom_counters.accel_waits;
  out->accel_wait_cycles = s_cdrom_counters.accel_wait_cycles;
  out->held_data_ready = s_cdrom.pending_dataready;
  return out;
}

// Gives access to the ring itself, not a copy. The result counts entries pushed and can exceed the
// number of slots, so a reader has to check an entry's sequence number before using it. The
// command, sector and DMA getters below work the same way.
uint64_t cdrom_debug_get_trace(const CdromTraceEntry **base) {
  if (base) *base = s_trace.slots;
  return s_trace.total;
}

uint64_t cdrom_debug_get_command_history(const CdromCommandRecord **base) {
  if (base) *base = s_commands.slots;
  return s_commands.total;
}

uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord **base) {
  if (base) *base = s_sectors.slots;
  return s_sectors.total;
}

void cdrom_debug_clear_trace(void) {
  s_trace.clear();
}

void cdrom_debug_clear_command_history(void) {
  s_commands.clear();
}

void cdrom_debug_clear_sector_history(void) {
  s_sectors.clear();
}

// Starts the record that history_dma_word fills until it is closed or detached. If another one is
// still open, it stays in the ring without its end values and the words go to the new one.
void cdrom_dma_history_open(const CdromDmaStart *start) {
  CdromDmaRecord &h = dma_record_push();
  dma_record_start(h, *start);
  s_dma_history.open = &h;
}

// With no open record this does nothing. Otherwise it adds the end state and drops the pointer, so
// that later words cannot reach a finished record.
void cdrom_dma_history_close(int completed, uint32_t final_addr, uint32_t dicr, int32_t copy_lba) {
  if (CdromDmaRecord *h = s_dma_history.open) dma_record_end(*h, completed, final_addr, dicr, copy_lba);
  s_dma_history.open = nullptr;
}

// Records a transfer done in one go, start, words and end together, without making it the open
// record; one already open goes on collecting words unless its slot is taken. The data must hold 4
// * words bytes.
void cdrom_dma_history_host_write(const CdromDmaStart *start, const uint8_t *data, int32_t copy_lba) {
  CdromDmaRecord &h = dma_record_push();
  dma_record_start(h, *start);
  h.host = 1;
  for (uint32_t i = 0; i < start->words; ++i) {
    uint32_t w;
    // Copied bytewise because data need not be aligned for a 32-bit read.
    std::memcpy(&w, data + 4 * static_cast<size_t>(i), 4);
    dma_record_word(h, w);
  }
  // The end address follows from the length: 512 words from 0x80010000 end at 0x80010800. The
  // interrupt register is recorded with the same value for start and end.
  dma_record_end(h, 1, start->addr + 4 * start->words, start->dicr, copy_lba);
}

// Lets go of the open record without ending it. It stays in the ring with completed at 0 and the
// start address as its final one.
void cdrom_dma_history_detach(void) { s_dma_history.open = nullptr; }

uint64_t cdrom_debug_get_dma_history(const CdromDmaRecord **base) {
  if (base) *base = s_dma_history.records.slots;
  return s_dma_history.records.total;
}

void cdrom_debug_clear_dma_history(void) {
  s_dma_history.records.clear();
  // The open pointer leads into the ring just cleared; if it were kept, the words of a running
  // transfer would go on being written to a slot that no longer counts as a record.
  s_dma_history.open = nullptr;
}

// Copies part of the last sector and returns the number of bytes copied, or 0 when there is
// nothing to copy. The info record is filled in either case, so a caller may pass a null dst to
// get only that.
int cdrom_debug_copy_last_sector(int offset, int length, uint8_t *dst, CdromLastSectorInfo *info) {
  if (info) {
    std::memset(info, 0, sizeof *info);
    info->data_available = s_cdrom.data_fifo.size > 0 && s_cdrom.data_fifo.pos < s_cdrom.data_fifo.size ? 1 : 0;
    info->data_pos = s_cdrom.data_fifo.pos;
    info->data_size = s_cdrom.data_fifo.size;
    info->last_lba = s_cdrom.last_sector_lba;
    info->last_size = s_cdrom.last_sector_size;
    info->last_frame = s_cdrom.last_sector_frame;
    info->last_mode = s_cdrom.last_sector_mode;
    info->last_have_raw = s_cdrom.last_sector_have_raw;
  }
  // The stored size is limited to the buffer's 2340 bytes, so the copy cannot read beyond it.
  const int size = std::min(s_cdrom.last_sector_size, kSlotBytes);
  if (!dst || size <= 0 || offset < 0 || offset >= size || length <= 0) return 0;
  // For a 2048-byte sector, offset 2000 and length 100 give 48 bytes. Comparing with size - offset
  // avoids adding offset and length, which could overflow.
  const int n = std::min(length, size - offset);
  std::memcpy(dst, s_cdrom.last_sector_buffer + offset, static_cast<size_t>(n));
  return n;
}

uint64_t cdrom_timing_total(void) { return s_timing.records.total; }

int cdrom_timing_record(uint64_t seq, CdromTimingRecord *out) {
  if (!out || !s_timing.records.holds(seq)) return 0;
  const CdromTimingRecord &r = s_timing.records.at(seq);
  // The number in the slot must match as well as the range, so the caller gets the record asked
  // for or nothing.
  if (r.seq != seq) return 0;
  *out = r;
  return 1;
}

// Starts a new statistics window at the next record. Older records stay readable through
// cdrom_timing_record but no longer count; stream starts and probe totals begin again at zero.
void cdrom_timing_reset(void) {
  s_timing.window_seq = s_timing.records.total;
  s_timing.window_cycle = now();
  s_timing.stream_starts = 0;
  std::memset(s_timing.probe_count, 0, sizeof s_timing.probe_count);
  std::memset(s_timing.probe_cycles, 0, sizeof s_timing.probe_cycles);
}

// Walks the records of the window that are still in the ring and writes their statistics as JSON
// members without the enclosing braces, which the caller has to add. The result is snprintf's: the
// full length of the text, so a value of size or more means it was cut short.
int cdrom_timing_stats_json(char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  using u64 = unsigned long long;
  const uint64_t total = s_timing.records.total, start = s_timing.window_seq;
  const uint64_t records = total - start;
  // Records of the window that the ring has already overwritten. If 100 more than
  // CDROM_TIMING_ENTRIES were opened, this is 100, and the figures below describe only the rest.
  const uint64_t dropped = records > CDROM_TIMING_ENTRIES ? records - CDROM_TIMING_ENTRIES : 0;
  uint64_t walked = 0, exact = 0, early = 0, late = 0, late_sum = 0, late_max = 0, bins[5] = {};
  uint64_t armed = 0, arm_sum = 0, arm_max = 0, exposed = 0, exp_sum = 0, exp_max = 0, exp_over = 0;
  uint64_t pended = 0, lost = 0, dma = 0, earliest_due = UINT64_MAX, latest_buffer = 0;
  const uint64_t first = std::max(start, s_timing.records.oldest());
  for (uint64_t seq = first; seq < total; ++seq) {
    const CdromTimingRecord &r = s_timing.records.at(seq);
    // Only records flagged 0x01 enter the figures, so data_sectors can be lower than records minus
    // dropped.
    if (r.seq != seq || !(r.flags & 0x01)) continue;
    ++walked;
    earliest_due = std::min(earliest_due, r.due_cycle);
    latest_buffer = std::max(latest_buffer, r.buffer_cycle);
    // The cycles are unsigned, so early sectors are split off before the subtraction. They enter
    // neither the late bins nor the average.
    if (r.buffer_cycle < r.due_cycle) {
      ++early;
    } else {
      const uint64_t lateness = r.buffer_cycle - r.due_cycle;
      if (lateness == 0) ++exact;
      else ++late;
      late_sum += lateness;
      late_max = std::max(late_max, lateness);
      // Bin 0 is exactly on time, then come up to 64, up to 1024, up to 5000 and more. A lateness
      // of 64 falls in bin 1, 65 in bin 2 and 5001 in bin 4.
      ++bins[lateness == 0 ? 0 : lateness <= 64 ? 1 : lateness <= 1024 ? 2 : lateness <= 5000 ? 3 : 4];
    }
    if (r.flags & 0x10) {
      ++armed;
      // Both this delay and the exposure delay run from the buffering of the sector, not from its
      // due cycle, so a late sector does not inflate them.
      const uint64_t d = r.arm_cycle - r.buffer_cycle;
      arm_sum += d;
      arm_max = std::max(arm_max, d);
    }
    if (r.flags & 0x20) {
      ++exposed;
      const uint64_t d = r.exposure_cycle - r.buffer_cycle;
      exp_sum += d;
      exp_max = std::max(exp_max, d);
      if (d > static_cast<uint64_t>(kSectorCyclesSingle)) ++exp_over;
    }
    if (r.flags & 0x04) ++pended;
    if (r.flags & 0x08) ++lost;
    if (r.flags & 0x02) ++dma;
  }
  // With no record counted, earliest_due is still UINT64_MAX, so the span is set to 0 instead of
  // being computed from it.
  const uint64_t span = walked ? latest_buffer - earliest_due : 0;
  const uint64_t *pc = s_timing.probe_count, *py = s_timing.probe_cycles;
  return std::snprintf(
      buffer, static_cast<size_t>(size),
      "\"stream_starts\":%llu,\"records\":%llu,\"dropped\":%llu,\"data_sectors\":%llu,\"schedule_exact\":%llu,"
      "\"schedule_early\":%llu,\"schedule_late\":%llu,\"late_cycles_avg\":%llu,\"late_cycles_max\":%llu,"
      "\"late_bins\":[%llu,%llu,%llu,%llu,%llu],\"irq_armed\":%llu,\"arm_delay_avg\":%llu,\"arm_delay_max\":%llu,"
      "\"intc_exposed\":%llu,\"exposure_delay_avg\":%llu,\"exposure_delay_max\":%llu,"
      "\"exposure_over_1x_sector\":%llu,\"pended\":%llu,\"lost\":%llu,\"dma_refills\":%llu,"
      "\"data_span_cycles\":%llu,\"window_cycles\":%llu,\"read_start_count\":%llu,\"read_start_cycles\":%llu,"
      "\"pause_count\":%llu,\"pause_cycles\":%llu,\"seek_count\":%llu,\"seek_cycles\":%llu,\"motor_count\":%llu,"
      "\"motor_cycles\":%llu,\"stop_count\":%llu,\"stop_cycles\":%llu,\"latency_upper_cycles\":%llu",
      u64(s_timing.stream_starts), u64(records), u64(dropped), u64(walked), u64(exact), u64(early), u64(late),
      u64(late ? late_sum / late : 0), u64(late_max), u64(bins[0]), u64(bins[1]), u64(bins[2]), u64(bins[3]),
      u64(bins[4]), u64(armed), u64(armed ? arm_sum / armed : 0), u64(arm_max), u64(exposed),
      u64(exposed ? exp_sum / exposed : 0), u64(exp_max), u64(exp_over), u64(pended), u64(lost), u64(dma), u64(span),
      u64(now() - s_timing.window_cycle), u64(pc[0]), u64(py[0]), u64(pc[1]), u64(py[1]), u64(pc[2]), u64(py[2]),
      u64(pc[3]), u64(py[3]), u64(pc[4]), u64(py[4]), u64(py[0] + py[1] + py[2] + py[3] + py[4]));
}

// Copies up to capacity bursts, newest first. Entry 0 is the one burst_note_sector may still be
// adding to, so its counts can grow between calls.
int cdrom_get_bursts(CdromBurst *out, int capacity) {
  if (!out || capacity <= 0) return 0;
  const int n = static_cast<int>(std::min<uint64_t>(uint64_t(capacity), s_bursts.size()));
  for (int i = 0; i < n; ++i) out[i] = s_bursts.view().newest(uint64_t(i));
  return n;
}

uint32_t cdrom_get_burst_total(void) { return static_cast<uint32_t>(s_bursts.total); }

// Writes the warm route figures, like the timing statistics, as JSON members without braces.
int cdrom_warm_route_stats_json(char *buffer, int size) {
  if (!buffer || size <= 0) return size;
  const int idx = s_cdrom.warm_route_active ? s_cdrom.warm_route_active_index : -1;
  // Picks the route to describe: the active one if its index is valid, or the first registered one
  // while none is active. An active route with an invalid index shows none, which prints as
  // arm_lba -1 with 0 entries and rate 0.
  const WarmRoute *shown = idx >= 0 && idx < s_cdrom.warm_routes_count ? &s_cdrom.warm_routes[idx]
                           : !s_cdrom.warm_route_active && s_cdrom.warm_routes_count > 0 ? &s_cdrom.warm_routes[0]
                                                                              : nullptr;
  using u64 = unsigned long long;
  return std::snprintf(buffer, static_cast<size_t>(size),
                       "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,"
                       "\"active_route\":%d,\"arm_lba\":%d,\"route_entries\":%d,\"next_entry\":%d,\"rate\":%d,"
                       "\"matches\":%llu,\"mismatches\":%llu,\"sectors\":%llu,\"consumer_waits\":%llu,"
                       "\"consumer_wait_cycles\":%llu",
                       s_cdrom.warm_route_configured, s_cdrom.warm_route_enabled, s_cdrom.warm_route_armed, s_cdrom.warm_route_active,
                       s_cdrom.warm_routes_count, idx, shown ? shown->arm_lba : -1, shown ? shown->count : 0,
                       s_cdrom.warm_route_next, shown ? shown->rate : 0, u64(s_cdrom.warm_route_matches),
                       u64(s_cdrom.warm_route_mismatches), u64(s_cdrom.warm_route_sectors), u64(s_cdrom.warm_route_consumer_waits),
                       u64(s_cdrom.warm_route_consumer_wait_cycles));
}

uint64_t cdrom_get_dataready_fires(void) { return s_cdrom_counters.dataready_fires; }

}  // extern "C"
