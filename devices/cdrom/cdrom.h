/* devices/cdrom/cdrom.h — the CD-ROM controller, as the console core, the savestate
 * code and the diagnostics see it.
 *
 * Four byte registers at 0x1F801800..0x1F801803 banked by a two-bit index, a
 * parameter and a response FIFO, a data FIFO fed from an eight-sector ring,
 * the interrupt flag and enable pair on interrupt line 2, the command set with
 * its first and second responses, sector reading at single or double speed,
 * DMA channel 3, XA-ADPCM and CD-DA audio into the SPU's CD-audio ring, the lid
 * and the disc roster. The frontend's boot services (init, roster, speed, warm
 * routes) are in devices/device_session.h.
 *
 * devices/cdrom/ holds the controller's files: they read the disc through
 * disc/iso_interface.h and push CD audio into the SPU through
 * devices/spu/spu_cd_audio.h, and call nothing else of the SPU.
 *
 * Everything runs on the emulation thread; no function here locks, allocates
 * or logs on the register, DMA and scheduler paths. Compiles as C11 and C++. */
#ifndef QV_DEVICES_CDROM_H
#define QV_DEVICES_CDROM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Disc speed in force: 1 real speed, 2 or more divides data-read delays,
 * 0 instant (g_instant_max_per_frame sectors per video frame).
 * g_game_divisor is taken when the game proper starts. */
extern int32_t g_disc_speed_divisor;   /* 1 */
extern int32_t g_game_divisor;         /* 1 */
extern int32_t g_instant_max_per_frame; /* 32, 1..4096 */

/* ---- Guest side ---------------------------------------------------------- */
/* addr is the exact byte address 0x1F801800..0x1F801803; others read 0 and
 * write nothing. */
uint32_t cdrom_read(uint32_t addr);
void cdrom_write(uint32_t addr, uint32_t value);

/* Scheduler contract: cycles to the next CD-ROM event (0 due, 0xFFFFFFFF
 * none or irq_mask bit 2 clear), and the catch-up by elapsed cycles.
 * An interrupt already raised on line 2 is no deadline, so the answer never
 * stays 0 while the guest has not acknowledged it. */
uint32_t cdrom_cycles_to_irq(uint32_t irq_mask);
void cdrom_advance(uint32_t cycles);

/* What the scheduler's fast form reads of the drive in line, the head of
 * the controller's state: its pace, worked out again at the end of
 * everything that changes the state (what cdrom_advance and
 * cdrom_cycles_to_irq have to look at), a running read's countdown to its
 * next sector and the scheduled second response. In the paced states:
 * - idle: the query answers 0xFFFFFFFF and the advance does nothing;
 * - a read counting down: the query answers read_delay (0xFFFFFFFF when it
 *   is not positive), and an advance by fewer cycles only takes them off it;
 * - a second response waiting: the query answers the cycles to
 *   pending.due, and an advance that ends before it does nothing. */
#define CDROM_PACE_PLAIN 0u
#define CDROM_PACE_IDLE 1u
#define CDROM_PACE_READ_COUNTDOWN 2u
#define CDROM_PACE_SECOND_WAIT 3u
typedef struct CdromPendingResponse { /* the scheduled second response */
  uint8_t cmd;
  uint32_t active;
  uint32_t phase; /* 1 with every scheduling, otherwise only reported */
  uint64_t due;
} CdromPendingResponse;
typedef struct CdromPaced {
  uint8_t pace; /* CDROM_PACE_* */
  int32_t read_delay;
  CdromPendingResponse pending;
} CdromPaced;
extern CdromPaced *const g_cdrom_paced;

/* The paced query with the clock at now: 1 with the answer in *cycles when
 * the pace gives it, 0 when the whole query has to run. */
static inline int cdrom_paced_query(uint64_t now, uint32_t *cycles) {
  const CdromPaced *c = g_cdrom_paced;
  switch (c->pace) {
    case CDROM_PACE_IDLE: *cycles = 0xFFFFFFFFu; return 1;
    case CDROM_PACE_READ_COUNTDOWN: *cycles = c->read_delay > 0 ? (uint32_t)c->read_delay : 0xFFFFFFFFu; return 1;
    case CDROM_PACE_SECOND_WAIT:
      *cycles = c->pending.due <= now ? 0 : c->pending.due - now > 0x7FFFFFFFu ? 0x7FFFFFFFu : (uint32_t)(c->pending.due - now);
      return 1;
    default: return 0;
  }
}

/* Whether an advance by `cycles` ending at now is one the pace takes alone
 * (cdrom_paced_advance then returns 1); nothing changes. */
static inline int cdrom_paced_takes(uint64_t now, uint32_t cycles) {
  const CdromPaced *c = g_cdrom_paced;
  switch (c->pace) {
    case CDROM_PACE_IDLE: return 1;
    case CDROM_PACE_READ_COUNTDOWN: return c->read_delay > (int32_t)(cycles > 0x7FFFFFFFu ? 0x7FFFFFFFu : cycles);
    case CDROM_PACE_SECOND_WAIT: return now < c->pending.due;
    default: return 0;
  }
}

/* The paced advance by `cycles` ending at now: 1 when the pace took it (a
 * read's countdown shortened, or nothing to do), 0, having changed
 * nothing, when the whole advance has to run. */
static inline int cdrom_paced_advance(uint64_t now, uint32_t cycles) {
  if (!cdrom_paced_takes(now, cycles)) return 0;
  if (g_cdrom_paced->pace == CDROM_PACE_READ_COUNTDOWN)
    g_cdrom_paced->read_delay -= (int32_t)(cycles > 0x7FFFFFFFu ? 0x7FFFFFFFu : cycles);
  return 1;
}
void cdrom_tick(void); /* cdrom_advance(33868) */

int cdrom_has_disc(void);         /* a disc is mounted and the lid closed */
int cdrom_get_setloc_lba(void);   /* -1 when no Setloc since init or a disc change */
int cdrom_get_delivered_lba(void); /* LBA of the last sector read, -1 none */
int cdrom_xa_stream_active(void);

/* DMA channel 3. */
uint32_t cdrom_dma_sector_word_count(void);
int cdrom_dma_ready(void);
uint32_t cdrom_dma_read(void); /* also notes the word in the open DMA history record */

/* The DMA controller feeds the drive's DMA history (below), the one log of
 * CD-ROM transfers into RAM: it opens a record when channel 3 starts a
 * transfer into RAM, with the channel's registers as it has them, and closes
 * it when the transfer ends (its last word moved, a cancel, or a start with
 * no words), before the completion sets its flag; the drive adds its own
 * state at both ends and every word cdrom_dma_read hands out between them.
 * The close names the sector the words copied (copy_lba, -1 none): the
 * controller's sector copy log is read from these records. detach forgets
 * the open record without closing it (a record cannot follow a transfer
 * across a snapshot load). host_write records, whole and closed, bytes the
 * controller wrote for the host as a transfer would (no channel ran, so
 * chcr is 0), leaving an open record open. */
typedef struct CdromDmaStart {
  uint32_t addr;  /* RAM address of the first word */
  uint32_t words; /* requested */
  uint32_t madr, bcr, chcr, dpcr;
  uint32_t dicr; /* bit 31 computed */
} CdromDmaStart;
void cdrom_dma_history_open(const CdromDmaStart *start);
void cdrom_dma_history_close(int completed, uint32_t final_addr, uint32_t dicr, int32_t copy_lba);
void cdrom_dma_history_detach(void);
void cdrom_dma_history_host_write(const CdromDmaStart *start, const uint8_t *data, int32_t copy_lba);

/* ---- Speed and load queries ------------------------------------------------ */
void cdrom_set_speed(int divisor);
void cdrom_notify_game_started(void);
int cdrom_load_in_progress(void);
int cdrom_data_read_active(void);
int cdrom_fmv_stream_pending(void);

/* ---- Savestate boost ---------------------------------------------------------
 * After a savestate or rewind load the drive's pending delays are capped at
 * 4,096 cycles for 180 host frames, so a load does not sit out a long seek. */
void cdrom_accelerate_after_savestate(void);
void cdrom_savestate_boost_vblank(void); /* once per host frame */
int cdrom_savestate_cd_wait_active(void);
int cdrom_savestate_boost_vblanks_remaining(void);
/* While the savestate boost runs, an interrupt flagged over one the guest
 * has not acknowledged yet overwrites it: how often, and the previous and
 * new interrupt numbers and the host frame of the first and the last time
 * (emulation thread; process lifetime). */
extern uint32_t g_cd_overwrite_count;
extern uint32_t g_cd_overwrite_first_prev, g_cd_overwrite_first_new, g_cd_overwrite_first_frame;
extern uint32_t g_cd_overwrite_last_prev, g_cd_overwrite_last_new, g_cd_overwrite_last_frame;
void cdrom_resync_deadlines_after_restore(void);

/* ---- Snapshot (machine snapshot section 11) -----------------------------------
 * Three layouts: 4,935 bytes (registers, FIFOs, read and audio state),
 * 23,739 (+ the sector ring, "CDF2") and 23,744 (+ the Setloc-pending flag,
 * "CDF3"); the writer produces the last. Cycle values are stored relative to
 * the moment of writing. validate changes nothing; read validates first and
 * changes nothing when it refuses. */
#define CDROM_SNAPSHOT_LAYOUT1_BYTES 4935u
#define CDROM_SNAPSHOT_LAYOUT2_BYTES 23739u
#define CDROM_SNAPSHOT_LAYOUT3_BYTES 23744u
uint32_t cdrom_snapshot_bytes(void);
/* buffer of cdrom_snapshot_bytes() bytes, or null to measure; returns the
 * bytes written (measured), 0 when the walk stopped short. */
uint32_t cdrom_snapshot_write(uint8_t *buffer);
int cdrom_snapshot_validate(const uint8_t *bytes, size_t length);
int cdrom_snapshot_read(const uint8_t *bytes, size_t length);

/* ---- Diagnostics ------------------------------------------------------------- */
typedef struct CdromDebugState {
  uint64_t trace_seq;
  uint8_t index_reg, stat_reg, request_reg, irq_enable, irq_flag, mode_reg;
  uint8_t seek_min, seek_sec, seek_sect;
  uint8_t second_response_cmd, queued_cmd, queued_active, queued_param_count;
  int32_t has_disc;
  int32_t param_count, response_read, response_count;
  int32_t data_fifo_pos, data_available, data_fifo_size;
  int32_t reading, read_min, read_sec, read_sect;
  uint8_t read_cmd, filter_file, filter_channel, cd_muted;
  int32_t read_delay, present_delay;
  int32_t second_response_active, second_response_delay, second_response_phase;
  int32_t speed_divisor;
  uint32_t i_stat;
  int32_t last_lba, last_size;
  uint32_t last_frame;
  uint8_t last_mode, last_have_raw;
  uint64_t read_hold_cycles, read_hold_events; /* reserved, stay 0 */
  uint64_t int1_pended, int1_lost, ring_starved, ring_dropped;
  uint64_t accel_waits, accel_wait_cycles;
  uint8_t held_data_ready;
} CdromDebugState;

/* Trace ring: 65,536 entries, every register access and internal event. */
#define CDROM_TRACE_ENTRIES 65536u
typedef struct CdromTraceEntry {
  uint64_t seq;
  uint32_t addr, value;
  uint32_t func, store_pc, frame, i_stat;
  uint8_t kind, width;
  uint8_t index_reg, stat_reg, irq_enable, irq_flag, param_count, response_read, response_count;
  uint8_t data_available, request_reg, mode_reg, second_cmd, second_active, reading, read_cmd;
  int32_t data_pos, data_size, second_delay, read_delay;
} CdromTraceEntry;

/* Command history: 8,192 commands executed ('C') or queued ('Q'). */
#define CDROM_COMMAND_HISTORY_ENTRIES 8192u
typedef struct CdromCommandRecord {
  uint64_t seq, cycle;
  uint32_t frame, func, store_pc, i_stat;
  uint8_t kind, cmd, param_count, params[16];
  uint8_t stat_reg, request_reg, irq_enable, irq_flag, mode_reg;
  uint8_t seek_min, seek_sec, seek_sect, read_min, read_sec, read_sect;
  uint8_t read_cmd, reading, second_cmd, second_active, queued_cmd, queued_active;
  uint8_t response_count, response[16];
  uint8_t zero[3];
} CdromCommandRecord;

/* Sector history: 8,192 sectors the read path took. */
#define CDROM_SECTOR_HISTORY_ENTRIES 8192u
typedef struct CdromSectorRecord {
  uint64_t seq;
  int32_t lba, size;
  uint32_t frame;
  uint8_t mode_reg, have_raw, raw_mode, xa_file, xa_channel, xa_submode, xa_coding;
  uint8_t data_delivered, xa_delivered, skip_reason;
  uint16_t preview_len; /* 128 */
  uint8_t preview[128];
} CdromSectorRecord;

/* Timing records: 4,096 due sectors of data reads. Flags: 0x01 reached the
 * ring, 0x02 went straight to a running DMA, 0x04 its interrupt was held,
 * 0x08 the held interrupt was lost, 0x10 an interrupt was flagged for it,
 * 0x20 that interrupt was raised on line 2. */
#define CDROM_TIMING_ENTRIES 4096u
typedef struct CdromTimingRecord {
  uint64_t seq, due_cycle, buffer_cycle, arm_cycle, exposure_cycle;
  uint32_t frame;
  int32_t lba;
  uint8_t flags;
} CdromTimingRecord;

/* One read burst (sectors to the ring no more than 30 host frames apart). */
#define CDROM_BURST_ENTRIES 128u
typedef struct CdromBurst {
  uint32_t start_frame, last_frame;
  uint64_t start_ms, last_ms; /* host monotonic milliseconds */
  uint32_t sectors, rate, divisor;
} CdromBurst;

/* DMA history: 8,192 channel-3 transfers (and host writes) into RAM; 256
 * bytes each. The start values are taken when the channel starts, the end
 * values when the transfer ends. */
#define CDROM_DMA_HISTORY_ENTRIES 8192u
typedef struct CdromDmaRecord {
  uint64_t seq;
  uint64_t start_cycle;
  uint64_t end_cycle; /* 0 while the transfer runs */
  uint32_t frame_start, frame_end;
  uint32_t addr;       /* RAM address of the first word */
  uint32_t final_addr; /* where the next word would have gone */
  uint32_t words;      /* requested */
  uint32_t words_done; /* moved */
  uint32_t madr, bcr, chcr;
  uint32_t dpcr;
  uint32_t dicr_start, dicr_end; /* bit 31 computed */
  uint32_t i_stat_start, i_stat_end;
  uint32_t func_addr;
  uint32_t last_store_pc;
  int32_t cd_last_lba;
  int32_t cd_setloc_lba;
  int32_t cd_sector_size;  /* bytes of the sector in the data FIFO */
  int32_t cd_data_fifo_pos_start, cd_data_fifo_pos_end;
  int32_t cd_data_available_start, cd_data_available_end;
  uint8_t cd_stat, cd_irq_flag, cd_mode, cd_read_cmd;
  uint8_t first_count, last_count; /* words held in first and last, at most 16 each */
  uint8_t completed;               /* every requested word moved (not cancelled) */
  uint8_t host;                    /* 1: written by the host, not by the channel */
  uint32_t first[16];
  /* The last words moved, at words moved & 15: a fixed part of this 256-byte
   * record, counted by words_done, not a ring of its own. */
  uint32_t last[16];
  int32_t copy_lba; /* the sector the words copied into RAM, -1 none */
} CdromDmaRecord;

typedef struct CdromLastSectorInfo {
  uint32_t data_available;
  int32_t data_pos, data_size, last_lba, last_size;
  uint32_t last_frame;
  uint8_t last_mode, last_have_raw;
} CdromLastSectorInfo;

CdromDebugState *cdrom_debug_snapshot(CdromDebugState *out); /* null gives null */
uint64_t cdrom_debug_get_trace(const CdromTraceEntry **base);
uint64_t cdrom_debug_get_command_history(const CdromCommandRecord **base);
uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord **base);
void cdrom_debug_clear_trace(void);
void cdrom_debug_clear_command_history(void);
void cdrom_debug_clear_sector_history(void);
uint64_t cdrom_debug_get_dma_history(const CdromDmaRecord **base);
void cdrom_debug_clear_dma_history(void); /* the open record too */
int cdrom_debug_copy_last_sector(int offset, int length, uint8_t *dst, CdromLastSectorInfo *info);
uint64_t cdrom_timing_total(void);
int cdrom_timing_record(uint64_t seq, CdromTimingRecord *out);
void cdrom_timing_reset(void);
int cdrom_timing_stats_json(char *buffer, int size);
int cdrom_get_bursts(CdromBurst *out, int capacity);
uint32_t cdrom_get_burst_total(void);
int cdrom_warm_route_stats_json(char *buffer, int size);
uint64_t cdrom_get_dataready_fires(void);

#ifdef __cplusplus
}
#endif
#endif
