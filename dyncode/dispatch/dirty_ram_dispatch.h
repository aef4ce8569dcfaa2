/* dyncode/dispatch/dirty_ram_dispatch.h — the statistics of the dirty-RAM dispatch
 * that diagnostics and the debugger read: the PC table, the dispatch-site
 * records, the counters and the last-refusal and first pc-zero records. */
#ifndef QV_DYNCODE_DIRTY_RAM_DISPATCH_H
#define QV_DYNCODE_DIRTY_RAM_DISPATCH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One dispatch target: open addressing from (phys * 0x9E3779B1) masked to 18
 * bits, linearly probed over at most 128 slots. */
#define DIRTY_RAM_PC_TABLE_SIZE 0x40000u
typedef struct DirtyRamPcEntry {
  uint32_t phys; /* 0 = free */
  uint32_t crc;  /* resident image CRC at the last fresh entry */
  uint64_t dispatches;
  uint64_t insns;
  uint64_t fresh; /* dispatches that did not continue the previous interpreted run */
  uint32_t ra;    /* guest ra at the last fresh entry */
  uint8_t resident;
} DirtyRamPcEntry;
extern DirtyRamPcEntry g_dirty_ram_pc_table[DIRTY_RAM_PC_TABLE_SIZE];

/* Per-frame dispatch counts of one address: a ring of the last 32 closed
 * frames, the frame being counted (0xFFFFFFFF = none yet) and the largest
 * count in one frame. */
typedef struct DirtyRamSiteHistory {
  uint32_t frame;
  uint32_t count;
  uint64_t cycle; /* when the frame's count was closed */
} DirtyRamSiteHistory;
typedef struct DirtyRamSiteRecord {
  DirtyRamSiteHistory history[32];
  uint64_t seq;
  uint32_t cur_count;
  uint32_t cur_frame;
  uint32_t max_per_frame;
} DirtyRamSiteRecord;
extern DirtyRamSiteRecord g_site_dd954;  /* dispatches to 0x8001A954 */
extern DirtyRamSiteRecord g_site_dd264;  /* dispatches to 0x80046264 */
extern DirtyRamSiteRecord g_site_interp; /* the interpreter's calls into 0x8001A954 */

extern uint32_t g_dirty_interp_chain_target; /* where the last interpreted run left off */
extern uint64_t g_dirty_pump_max_gap_insns, g_dirty_pump_count;
extern uint64_t g_dirty_ram_blocks_run, g_dirty_ram_native_handoffs, g_dirty_window_dispatches;
extern uint64_t g_dirty_ram_guard_yields, g_dirty_ram_unsupported_midblock;
extern uint64_t g_sentinel_reach_dirty, g_pczero_count;

/* The last refusal in the middle of a run, or the last instruction guard. */
extern uint32_t g_dirty_ram_last_unsupported_pc;
extern uint32_t g_dirty_ram_last_unsupported_insn;
extern const char *g_dirty_ram_last_unsupported_reason;
extern uint64_t g_dirty_ram_last_unsupported_insns;
extern uint32_t g_dirty_ram_last_unsupported_entry;
extern uint32_t g_dirty_ram_last_unsupported_entry_ra;
extern uint32_t g_dirty_ram_last_unsupported_entry_sp;

/* The first run that ended with pc 0. */
extern uint32_t g_pczero_addr, g_pczero_ra, g_pczero_in_exc, g_pczero_async_rfe, g_pczero_dirty_safe;

/* The debugger's instruction freeze: with shard fingerprint logging on, the
 * nth logged candidate call of the freeze address sets the instruction log's
 * g_insn_log_frozen, which stops it (dyncode/interp/interp_logs.h). */
extern uint32_t g_insn_freeze_addr, g_insn_freeze_nth;
/* Calls of the freeze address counted so far (the count has no global of its
 * own); the restart sets the count and the frozen flag back to 0. */
uint32_t dirty_ram_insn_freeze_count(void);
void dirty_ram_insn_freeze_restart(void);

/* Forgets the switches read once (tests only). */
void dirty_ram_dispatch_forget_switches(void);

/* The debug commands' own state that has no global beside these: the
 * instruction freeze's target, its snapshot and the capture freeze frame are
 * the freeze commands' record (frontend/debug/debug_cmd_freeze.cpp); the
 * ra-load watch and its snapshot, and the s3 change watch, are the debug
 * server's register watches (DebugRegWatches, diag/server/debug_traces.h);
 * the image warm-up counts are overlay_loader_image_warm_loaded and
 * overlay_loader_image_warm_pending (dyncode/loader/overlay_loader.h); and no
 * count of asynchronous-RFE resume points set is kept, since nothing here
 * sets one (the freeze dump reports 0). */

#ifdef __cplusplus
}
#endif
#endif
