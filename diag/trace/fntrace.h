/* diag/trace/fntrace.h — the per-dispatch trace hook and its rings.
 *
 * fntrace_record runs at the head of every dispatch, before the target is
 * looked up (BIOS module libraries call it through their host table). In
 * order it: lets the mod runtime and the text translation see the dispatch,
 * keeps the dispatch tail (every dispatch) and the stack-domain ring (the
 * stack pointer leaving its 64 KiB window), feeds the parity trace while it
 * is armed, reports a change of the dispatcher's flattened-bail count, runs
 * the game-start check while one is watched, and keeps the long function
 * trace while it is armed. It changes no guest register.
 *
 * Everything here belongs to the emulation thread: the rings have one
 * writer and no lock words, and their readers (debug commands, the exit
 * trace) run on the same thread. With no tracing armed the hook costs a few
 * stores and tests, and never allocates, logs or locks.
 *
 * g_debug_current_func_addr is the trace's own; the dispatcher sets it. */
#ifndef QV_DIAG_FNTRACE_H
#define QV_DIAG_FNTRACE_H

#include "diag/diag_sources.h"
#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

extern uint32_t g_debug_current_func_addr; /* guest function executing now */

/* ---- Dispatch tail: every dispatch, entry n in slot n mod 128 ------------ */
#define PSX_DISP_TAIL_ENTRIES 128u
typedef struct PsxDispTailEntry {
  uint64_t cycle; /* guest cycle at the dispatch */
  uint32_t pc;    /* the address as the dispatcher received it */
  uint32_t ra;
  uint32_t sp;
} PsxDispTailEntry;
extern PsxDispTailEntry g_disp_tail[PSX_DISP_TAIL_ENTRIES];
extern uint64_t g_disp_tail_seq;

/* ---- Stack domains: the stack pointer left its 64 KiB window ---------------- */
#define PSX_SPDOM_ENTRIES 512u
typedef struct PsxSpdomEntry {
  uint64_t seq;
  uint64_t cycle;
  uint32_t prev_sp;
  uint32_t sp;
  uint32_t pc;
  uint32_t ra;
  uint32_t thread; /* current thread control block (guest word at word 0x108), 0 without one */
  uint32_t frame;  /* low 32 bits of the host frame */
} PsxSpdomEntry;
extern PsxSpdomEntry g_spdom_ring[PSX_SPDOM_ENTRIES];
extern uint64_t g_spdom_seq;

/* ---- Function trace: armed dispatches, entry n in slot n mod 4,194,304 ---- */
#define PSX_FNTRACE_RING_ENTRIES 4194304u
typedef struct PsxFnTraceEntry {
  uint32_t frame; /* low 32 bits of the host frame */
  uint32_t pc;
  uint32_t ra;
  uint32_t a0, a1, a2, a3;
  uint32_t s3;
  uint32_t sp;
} PsxFnTraceEntry;
extern PsxFnTraceEntry g_fntrace_ring[PSX_FNTRACE_RING_ENTRIES];
extern uint64_t g_fntrace_seq; /* entries written */

#define PSX_FNTRACE_ARM_TARGETS 32u

/* The dispatch hook. */
void fntrace_record(CPUState *cpu, uint32_t pc);

/* What the hook's common form reads (emulation thread only). */
typedef struct FntraceHot {
  int32_t full;           /* non-zero: the hook takes its full path */
  uint32_t spdom_prev_sp; /* the stack pointer the last domain change (or first dispatch) left */
  uint64_t last_flat;     /* the flattened-bail count last seen */
} FntraceHot;
extern FntraceHot g_fntrace_hot;
/* The steps after the tail, when nothing is hooked, armed or watched. */
void fntrace_record_after_tail(CPUState *cpu, uint32_t pc);

/* The dispatch-tail entry of one dispatch. */
static inline void fntrace_note_tail(uint32_t pc, uint32_t ra, uint32_t sp) {
  PsxDispTailEntry *tail = &g_disp_tail[g_disp_tail_seq % PSX_DISP_TAIL_ENTRIES];
  tail->pc = pc;
  tail->ra = ra;
  tail->sp = sp;
  ++g_disp_tail_seq;
  tail->cycle = psx_diag_cycle_count();
}

/* The hook's steps when nothing is hooked, armed or watched; the rare ones
 * run out of line. */
static inline void fntrace_record_common(CPUState *cpu, uint32_t pc) {
  const uint32_t ra = cpu->gpr[31], sp = cpu->gpr[29];
  fntrace_note_tail(pc, ra, sp);
  if (((g_fntrace_hot.spdom_prev_sp ^ sp) > 0xFFFFu) | (*g_psx_diag.bail_flattened != g_fntrace_hot.last_flat)) {
    fntrace_record_after_tail(cpu, pc);
    return;
  }
  if ((pc & 0x1FFFFFC0u) == 0) *g_psx_diag.insn_log_frozen = 1;
}

/* fntrace_record with its common steps in line, for the dispatch loop. */
static inline void fntrace_record_inline(CPUState *cpu, uint32_t pc) {
  if (g_fntrace_hot.full) {
    fntrace_record(cpu, pc);
    return;
  }
  fntrace_record_common(cpu, pc);
}

/* 0 clears the arming; 0xFFFFFFFF records every dispatch; any other value
 * is added as a target (a repeat, or a 33rd target, is ignored). */
void fntrace_arm(int32_t pc);
void fntrace_arm_clear(void);
uint32_t fntrace_arm_count(void);
uint32_t fntrace_arm_get(uint32_t index); /* 0 at or above the count */
/* Arms from the text of the environment variable named: tokens separated by
 * blanks, commas and semicolons; "all" in any case records everything,
 * numbers (0x hexadecimal, leading 0 octal, else decimal) arm as
 * fntrace_arm does, anything else is skipped. Unset: nothing. */
void fntrace_arm_from_env(const char *name);
void fntrace_clear(void); /* the function trace's total back to 0 */
/* Forgets every ring, the arming and the cached PSX_FNTRACE_ALL (tests). */
void fntrace_reset_for_tests(void);

/* The game-start check the dispatch hook runs while the game has not
 * started and its entry is known; null stops it. The execution core sets
 * it (it owns the rule and the flag) and clears it once the game started. */
typedef void (*FntraceGameStartFn)(CPUState *cpu, uint32_t pc);
void fntrace_watch_game_start(FntraceGameStartFn check);

/* Works out again whether the hook must take its full path; called by every
 * change of a dispatch hook, the parity trace's arming, the game-start
 * watch or the function trace's arming. */
void fntrace_refresh_full_path(void);

/* Adapters the parity and device traces use. */
uint32_t parity_rw_cb(void *cpu, uint32_t addr); /* guest word through the CPUState's reader */
uint32_t parity_host_frame(void);                /* low 32 bits of the host frame */
uint64_t parity_host_cycle(void);                /* guest cycle count */

#ifdef __cplusplus
}
#endif
#endif
