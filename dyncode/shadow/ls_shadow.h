/* dyncode/shadow/ls_shadow.h — the load/store shadow: native code (compiled game
 * functions, translated blocks, shard functions) is checked against the
 * interpreter. While native code runs, every guest load and store it makes is
 * recorded in one trace of 65,536 entries; afterwards the interpreter replays
 * the same code from a register snapshot with its memory accesses served
 * from, and compared against, the trace. The first difference becomes a
 * divergence report.
 *
 * Three users share the trace, one at a time: shadow-diff runs of the shard
 * loader, a per-block lockstep and a per-function lockstep, both armed by the
 * debugger for a window of frames. Translated code does not call the block
 * leader hook, so no block is recorded and function recordings never start
 * in this system; the function lockstep then counts every function as
 * skipped-unhandled. The console core reaches the memory hooks through the
 * table this layer registers (runtime/include/psx_dyncode_hooks.h). */
#ifndef QV_DYNCODE_LS_SHADOW_H
#define QV_DYNCODE_LS_SHADOW_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LS_TRACE_CAP 65536u

typedef struct LsTraceEntry {
  uint8_t kind; /* 0 read, 1 write */
  uint8_t size; /* 1, 2 or 4 */
  uint32_t addr;
  uint32_t value;
} LsTraceEntry;

/* The memory hooks: the load or store is recorded while recording, served
 * from and compared against the trace while replaying, and passed through
 * otherwise (the load's own value). */
uint32_t ls_read_hook(uint32_t addr, int width, uint32_t value);
void ls_write_hook(uint32_t addr, int width, uint32_t value);
void ls_note_exception_entry(void);
void ls_shadow_record_unreplayable(void);

void ls_suppress_begin(void);
void ls_suppress_end(void);

/* Shadow-diff runs of the shard loader. */
int ls_shadow_record_begin(void);
int ls_shadow_record_end(uint32_t *count_out, int *saw_exception_out);
int ls_shadow_replay_begin(void);
int ls_shadow_replay_end(uint32_t *idx_out, uint32_t *kind_out, uint32_t *pc_out, uint32_t *addr_out,
                         uint32_t *exp_out, uint32_t *act_out);
void ls_shadow_abort(void);

/* Lockstep windows (frames) of the debugger. */
void ls_set_window(uint32_t lo, uint32_t hi);
void ls_set_record_only(int flag);
void ls_func_set_window(uint32_t lo, uint32_t hi);
void ls_func_set_record_only(int flag);
CPUState *ls_at_leader(uint32_t block_address, CPUState *cpu);
void ls_func_enter(uint32_t target, CPUState *cpu);
void ls_func_exit(uint32_t target, CPUState *cpu, int result);
size_t ls_get_diverge_json(char *buffer, size_t size);
size_t ls_get_func_json(char *buffer, size_t size);

/* The trace as it stands (tests and diagnostics). */
uint32_t ls_trace_count(void);
int ls_trace_overflowed(void);
const LsTraceEntry *ls_trace_entries(void);
/* Forgets every recording, replay, window and report (tests only). */
void ls_shadow_reset(void);

#ifdef __cplusplus
}
#endif
#endif
