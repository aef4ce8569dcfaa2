// devices/cdrom/cdrom_internal.h — the CD-ROM controller's state and what its files
// share. Not for use outside devices/cdrom*.
//
// Every time is in guest CPU cycles (33,868,800 per second) and "now" is
// psx_cycle_count, which the scheduler has already moved to the end of the
// step before it calls cdrom_advance. Disc positions are held as minute,
// second and sector numbers (not BCD); their LBA is
// (minute * 60 + second) * 75 + sector - 150.
#ifndef QV_DEVICES_CDROM_INTERNAL_H
#define QV_DEVICES_CDROM_INTERNAL_H

#include <cstdint>

#include "devices/cdrom/cdrom.h"
#include "devices/device_session.h"
#include "runtime/include/psx_runtime.h"

namespace qv::cdrom {

constexpr uint32_t kRegBase = 0x1F801800u;
constexpr int kFifoBytes = 16;
constexpr int kSlotBytes = 2340;  // header, subheader, data and error correction of a raw sector
constexpr int kRingSlots = 8;
constexpr int kRawSectorBytes = 2352;
constexpr int kDataBytes = 2048;
constexpr int kSynthSectorBytes = 2060;  // 12-byte header in front of 2048 data bytes
// The furthest LBA the drive addresses. Reads run on past a disc's end (the
// sectors there read as zeros) but stop advancing here, far beyond any disc.
constexpr int32_t kMaxLba = 0x00FFFFFF;

constexpr uint64_t kPresentDelay = 5000;         // flagged -> visible to the interrupt controller
constexpr uint64_t kHeldDeliveryDelay = 500;     // acknowledge -> held data-ready delivered
constexpr int32_t kSectorCyclesSingle = 451584;  // 75 sectors per second
constexpr int32_t kSectorCyclesDouble = 225792;
constexpr int32_t kFrameCycles = 564480;  // the budget of one video frame
constexpr int32_t kMinPacedDelay = 500;
constexpr uint64_t kLidCycleCycles = 67737600;  // two seconds open
constexpr int kBoostVblanks = 180;
constexpr int32_t kBoostDelayCap = 4096;
constexpr int32_t kWarmRouteFallbackDelay = 17640;  // 564,480 / 32 sectors per frame
constexpr int32_t kPresentReportCap = 0x7FFFFFFF;

// Status byte bits.
constexpr uint8_t kStatError = 0x01, kStatMotor = 0x02, kStatSeekError = 0x04, kStatShellOpen = 0x10,
                  kStatReading = 0x20, kStatSeeking = 0x40, kStatPlaying = 0x80;
// Mode bits.
constexpr uint8_t kModeAutoPause = 0x02, kModeReport = 0x04, kModeXaFilter = 0x08, kModeWholeSector = 0x20,
                  kModeXaAdpcm = 0x40, kModeDoubleSpeed = 0x80;
// Submode bits of an XA sector: ADPCM sound, and real-time. Only a sector
// with both is sound to the drive; audio without the real-time bit is data.
constexpr uint8_t kSubmodeAudio = 0x04, kSubmodeRealTime = 0x40;
constexpr uint8_t kSubmodeRealTimeAudio = kSubmodeAudio | kSubmodeRealTime;

struct SectorSlot {
  uint8_t data[kSlotBytes];
  int32_t size;  // bytes valid; 0 empty
  int32_t pos;   // data FIFO: next byte the guest reads; ring slot: == size once copied out (consumed)
};

using PendingResponse = CdromPendingResponse;

struct QueuedCommand {  // written while an interrupt was pending
  uint8_t cmd;
  uint8_t params[kFifoBytes];
  uint32_t count;
  uint32_t active;
};

struct LidState {
  uint64_t close_due;    // 0 when none
  uint8_t open;
  uint8_t shell_opened;  // shell-open bit still owed to one GetStat
};

constexpr int kMaxWarmRoutes = 16;
constexpr int kMaxWarmRouteEntries = 64;
struct WarmRoute {
  int32_t arm_lba;
  int32_t lbas[kMaxWarmRouteEntries];
  int32_t count;  // 1..64
  int32_t rate;   // sectors per frame, 1..4096
};

// What the scheduler's advance and query have to look at, worked out again
// (refresh_pace) at the end of everything that changes the state: every
// register write but a bank selection, every advance that took the plain
// path, the reset, a snapshot and the lid. Zero is always right: the plain
// path. The others name the states the drive spends nearly all its steps in,
// where one test stands for all the plain path's tests.
enum class Pace : uint8_t {
  kPlain = CDROM_PACE_PLAIN,
  kIdle = CDROM_PACE_IDLE,                     // nothing pending; a flagged level, if any, already raised and let through
  kReadCountdown = CDROM_PACE_READ_COUNTDOWN,  // only a read counting down to its next sector, nothing flagged or held
  kSecondWait = CDROM_PACE_SECOND_WAIT,        // only a second response waiting for its due cycle, nothing flagged
};

// The controller. cdrom_init resets all of it except what the comment of
// each group says survives. Its head (CdromPaced: the pace, the read
// countdown and the second response) is what the scheduler's fast advance
// and query read, on one cache line.
struct alignas(64) CdromState : CdromPaced {
  Pace pace_now() const { return static_cast<Pace>(pace); }

  // Registers and FIFOs.
  uint8_t index_reg, stat_reg, request_reg, irq_enable, irq_flag, mode_reg;
  uint8_t param_fifo[kFifoBytes];
  int32_t param_count;
  uint8_t response_fifo[kFifoBytes];
  int32_t response_count, response_read;
  SectorSlot data_fifo;
  SectorSlot ring[kRingSlots];
  int32_t ring_write, ring_read;

  // Positions and the running read.
  uint8_t seek_min, seek_sec, seek_sect;
  int32_t setloc_lba;  // -1: none since init or a disc change
  int32_t setloc_pending, setloc_seek_far;
  int32_t read_min, read_sec, read_sect;
  int32_t reading;
  uint8_t read_cmd;
  uint8_t filter_file, filter_channel, cd_muted;

  // Responses and interrupt presentation.
  QueuedCommand queued;
  uint64_t irq_present_due;  // 0: no wait
  uint32_t intc_request_latched;
  uint32_t irq_generation, intc_latched_generation;
  uint8_t pending_dataready, pending_dataready_stat;
  int32_t pending_dataready_slot;
  uint64_t pending_present_due;  // 0: not yet scheduled

  // Lid.
  LidState lid;
  int32_t lid_irq_pending;

  // The last sector the read path took.
  uint8_t last_sector_buffer[kSlotBytes];
  int32_t last_sector_lba, last_sector_size;
  uint32_t last_sector_frame;
  uint8_t last_sector_mode, last_sector_have_raw, last_sector_raw_mode;
  uint8_t last_sector_xa_file, last_sector_xa_channel, last_sector_xa_submode, last_sector_xa_coding;
  int32_t xa_data_end_pending;
  int32_t accel_block_accum;

  // CD-DA.
  int32_t cdda_playing, cdda_track, cdda_lba, cdda_delay, cdda_data_end_pending;
  uint64_t cdda_sectors_played;

  // XA stream.
  int32_t xa_stream_active;
  uint8_t xa_stream_file, xa_stream_channel, xa_stream_coding;
  int32_t xa_hist_l[2], xa_hist_r[2];

  // Warm routes (registration lives until the next init).
  WarmRoute warm_routes[kMaxWarmRoutes];
  int32_t warm_routes_count;
  int32_t warm_route_configured, warm_route_enabled;
  int32_t warm_route_armed, warm_route_armed_lba;
  int32_t warm_route_active, warm_route_active_index;
  int32_t warm_route_next, warm_route_last_lba;
  uint64_t warm_route_matches, warm_route_mismatches, warm_route_sectors;
  uint64_t warm_route_consumer_waits, warm_route_consumer_wait_cycles;

  int32_t savestate_boost_vblanks;
};

// What survives cdrom_init: the mounted image (unless a new path is given),
// the volume matrices, the disc roster and the speed settings.
struct DriveSession {
  void *iso_handle;
  uint8_t cd_pending_vol[4] = {128, 0, 0, 128};  // LL, LR, RL, RR as written
  uint8_t cd_decode_vol[4] = {128, 0, 0, 128};   // as applied
  char roster[8][1024];
  int32_t roster_count;
  int32_t disc_selected;
};

extern CdromState s_cdrom;
extern DriveSession g_drive;

// ---- Shared helpers (cdrom.cpp) ----------------------------------------------
// In line: the scheduler's advance and query read it several times a step.
inline uint64_t now() { return psx_cycle_count; }
inline int32_t msf_to_lba(int32_t m, int32_t sec, int32_t f) { return (m * 60 + sec) * 75 + f - 150; }
inline uint8_t to_bcd(int32_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }
inline int32_t from_bcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }
int32_t read_position_lba();
bool no_disc();  // no image mounted, or the lid open
inline int speed_divisor() { return g_disc_speed_divisor; }

void response_clear();
void response_push(uint8_t b);
void response_set1(uint8_t b);
void flag_irq(uint8_t level);
// Counts an interrupt flagged over an unacknowledged one while the savestate
// boost runs (cdrom_savestate_boost.cpp).
void note_boost_overwrite(uint8_t previous, uint8_t level);
void present();
void refill_data_fifo();
void stop_read();
void stop_cdda();
void reset_xa_stream();
void reset_cd_audio();
Pace pace_of_state();
inline void refresh_pace() { s_cdrom.pace = static_cast<uint8_t>(pace_of_state()); }
// The plain forms of the scheduler's advance and query, kept as the reference
// the fast forms (cdrom_advance, cdrom_cycles_to_irq) are tested against.
void advance_reference(uint32_t cycles);
uint32_t cycles_to_irq_reference(uint32_t irq_mask);

// ---- Commands (cdrom_commands.cpp) ---------------------------------------------
void execute_command(uint8_t cmd);
void run_queued_command();
void process_second_response();
int32_t motor_delay(int32_t base);
int32_t command_log_gettd_lba();  // the LBA the last GetTD reported, -1 for other commands

// ---- Read path and DMA (cdrom_read.cpp) ------------------------------------------
void start_read_stream(uint8_t cmd);
void read_step(int32_t elapsed);
int read_sector_at_position();  // reads, advances the read position; 1 when it reached the ring
bool warm_route_holds_read();
void reset_last_sector();
void clear_ring_and_fifo();
// The next unread byte of the data FIFO, for the data register and DMA
// alike. Past the end both read 0 and the position stays at the end.
uint8_t data_fifo_take_byte();

// ---- Roster, lid, speed, warm routes (cdrom_roster.cpp) ---------------------------
void lid_step();
void lid_open();  // a disc swap or re-insertion
// Delivers the shell-open interrupt a lid opening left pending, once the
// guest has acknowledged every flag; true when it was delivered.
bool lid_irq_deliver();
void warm_route_reset_tracking();
void warm_route_offer(int32_t lba);
void warm_routes_clear();

// ---- Audio (cdrom_audio.cpp) -------------------------------------------------------
int xa_decode_sector(const uint8_t *raw, int32_t lba, uint8_t mode_byte, uint8_t file, uint8_t channel,
                     uint8_t submode, uint8_t coding);
void cdda_step(int32_t elapsed);

// ---- Diagnostics (cdrom_diag.cpp) ----------------------------------------------------
void trace(char kind, uint32_t addr, uint32_t value, uint8_t width = 0);
void history_command(char kind, uint8_t cmd, const uint8_t *params, int count);
void history_sector(int32_t lba, int32_t size, int delivered, int xa_audio, const uint8_t *preview);
// Notes a word cdrom_dma_read handed out in the open DMA history record.
void history_dma_word(uint32_t word);
void diag_clear_rings();
void bisect_command(const char *name, uint8_t cmd, const uint8_t *params, int count);
void bisect_read_start(int32_t first_delay);
// Timing bookkeeping of data reads.
void timing_reset_bookkeeping();
void timing_stream_start(int32_t first_delay);
void timing_open(int32_t lba);
void timing_mark(uint8_t flags);       // on the record opened last
void timing_mark_held();               // the open record's interrupt is now held
void timing_mark_held_lost();          // the held record was replaced
void timing_mark_armed_held();         // the held record's interrupt was flagged
void timing_mark_armed();              // the record opened last got its interrupt flagged
void timing_mark_exposed();            // the last flagged record reached the interrupt controller
void timing_set_next_due(uint64_t due);
void timing_probe(int which, uint64_t cycles);  // 0 read start, 1 pause, 2 seek, 3 motor, 4 stop
void burst_note_sector();

// The controller's counters, read by the diagnostics (cdrom_get_debug,
// cdrom_get_dataready_fires). Defined in cdrom_diag.cpp; counted where the
// events happen; never reset (process lifetime).
struct CdromCounters {
  uint64_t ring_starved;      // a data read found the FIFO empty while sectors waited in the ring
  uint64_t ring_dropped;      // a sector overwrote a ring slot the guest had not read to its end
  uint64_t int1_pended;       // INT1 (data ready) held until the interrupt flag clears
  uint64_t int1_lost;         // a held INT1 replaced by a newer one
  uint64_t dataready_fires;   // INT1 flagged, at once or after a hold
  uint64_t accel_waits;       // accelerated reads that waited for a slow guest
  uint64_t accel_wait_cycles; // the cycles they waited
};
extern CdromCounters s_cdrom_counters;

}  // namespace qv::cdrom

#endif
