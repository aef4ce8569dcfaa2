/* diag/server/debug_hooks.h — the state behind the debug entry points the
 * running system calls on its hot paths, and the getters through which the
 * crash report and the freeze watchdog read it.
 *
 * Live in every run: the unknown-dispatch record (filled by the
 * dispatcher's fail-fast path before the process stops) and the constant
 * profile text the crash report embeds. The RAM read watch records only
 * while the debug server's start armed a frame, which nothing does in this
 * build. The hooks run on the emulation thread; the getters run on the
 * thread writing a report or dump and read without locks. */
#ifndef QV_DIAG_DEBUG_HOOKS_H
#define QV_DIAG_DEBUG_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_UNKNOWN_DISPATCH_ENTRIES 65536u
#define PSX_UNKNOWN_UNIQUE_SLOTS 1024u
#define PSX_READ_RECORD_CAP 400000u

typedef struct PsxUnknownDispatch {
  uint64_t seq;
  uint32_t addr; /* as dispatched */
  uint32_t phys;
  uint32_t ra, a0, a1;
  uint32_t frame; /* low 32 bits of the host frame */
} PsxUnknownDispatch;

typedef struct PsxUnknownUnique {
  uint32_t phys; /* 0: empty */
  uint64_t count;
} PsxUnknownUnique;

/* One recorded guest access: kind 0 "ramw", 1 "spw", 2 "mmiow", 3 "mmior",
 * 4 "ramr". */
typedef struct PsxReadRecord {
  uint8_t kind;
  uint32_t addr, val, pc, ra;
  uint64_t cycle;
} PsxReadRecord;

/* Appends to the unknown-dispatch ring and counts the physical address. */
void psx_unknown_dispatch_record(uint32_t addr, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1);
uint64_t crash_trace_unknown_seq_get(void);
/* A copy of the entry in slot seq mod 65,536. */
void crash_trace_unknown_get(PsxUnknownDispatch *out, uint64_t seq);
uint32_t psx_unknown_dispatch_unique_count(void);
/* Slot i of the unique-address table (phys 0 and count 0 when empty). */
PsxUnknownUnique psx_unknown_dispatch_unique(uint32_t index);

/* Empties the unique-address table and counts the retained ring entries
 * into it again, in ring order. */
void psx_unknown_dispatch_rebuild_unique(void);

/* The dispatch ring this build never writes: the total is always 0. */
uint64_t crash_trace_dispatch_seq_get(void);
uint32_t crash_trace_dispatch_ring_get(uint32_t index); /* index mod 65,536 */

/* RAM read watch: the window [lo, hi) of guest addresses (any segment; kept
 * physical, as the bus's RAM offsets compare with it), the host frame to
 * record (-1: none) and what was recorded. */
void psx_read_watch_set(uint32_t lo, uint32_t hi, int64_t frame);
/* Arms recording for one host frame (-1: none); count and overflow reset. */
void psx_read_record_arm(int64_t frame);
int64_t psx_read_record_frame(void);
/* Sets the watch window; lo < hi switches the bus's read reports on. */
void psx_read_watch_bounds(uint32_t lo, uint32_t hi);
uint32_t psx_read_record_count(void);
uint32_t psx_read_record_overflow(void);
const PsxReadRecord *psx_read_record_get(uint32_t index); /* null beyond the count */
const char *psx_read_record_kind_name(uint8_t kind);

/* Milliseconds the debug server's socket writes took (0 while none runs),
 * and the clients it dropped (always 0). */
uint64_t debug_server_get_tcp_stall_ms(void);
uint32_t debug_server_get_tcp_drops(void);

/* The call-entry profile the crash report embeds: a constant text in this
 * build. Returns the length. */
int ce_profile_json(char *buffer, int size);

/* Hooks with empty bodies; of them only the serial port's register-write
 * hook is called (by every sio_write). */
void debug_server_cyc_observe(uint32_t pc);
void debug_server_log_call_entry_cpu(void *cpu, uint32_t fn);
void debug_server_trace_write_check(uint32_t addr, uint32_t value, int width);
void debug_server_log_sio_write(uint32_t reg, uint32_t value, int width); /* width in bytes */
/* Stores fn as the function entered last (the table's last_fn_entry). */
void debug_server_log_call_entry_fn(uint32_t fn);

/* Forgets the rings and the watch (tests). */
void debug_hooks_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
