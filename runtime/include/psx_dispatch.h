/* runtime/include/psx_dispatch.h — the dispatcher and the game tables.
 *
 * Translated code never calls another guest function on the host stack: it
 * leaves the next guest address in pc and returns. The dispatch loop
 * (psx_dispatch_impl, psx_dispatch_layout.h) decides who runs that address:
 * a mod guest function, the kernel-call hook, the A0/B0/C0 call-vector
 * shortcut, a function override, the run-time code layer for game text, or a
 * row of the active BIOS's table, found through that BIOS's layout record.
 * psx_dispatch and psx_dispatch_call go through the active BIOS backend
 * (psx_bios_registry.h). The game's rows are reached through the run-time
 * code layer (psx_dispatch_game_compiled). Compiles as C11 and C++. */
#ifndef PSX_DISPATCH_H
#define PSX_DISPATCH_H

#include <stdint.h>

#include "psx_dispatch_layout.h"
#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*PsxDispatchHook)(CPUState *cpu, uint32_t phys);

extern int g_psx_dispatch_depth;          /* nesting of the dispatch loop */
extern int g_psx_call_bail;               /* an abandoned nested guest call is unwinding */
extern uint64_t g_psx_bail_first;         /* calls found abandoned */
extern uint64_t g_psx_bail_flattened;     /* abandoned calls resumed at the outermost level */
extern uint64_t g_psx_bail_resolved;      /* abandoned calls that reached their own return */
extern uint64_t g_dispatch_static_hits;   /* BIOS table calls */
extern PsxDispatchHook g_psx_bios_hle_hook;      /* kernel-call emulation; null when off */
extern PsxDispatchHook g_psx_func_override_hook; /* function overrides; null when none */

/* Test observation of the machine: while set, called at the head of every
 * dispatch, before every device register access, at every exception entry
 * and at every SYSCALL, with the point's kind and guest address (0 where
 * there is none). Null in the program. */
typedef void (*PsxObserveFn)(uint32_t kind, uint32_t addr);
extern PsxObserveFn g_psx_observe;
#define PSX_OBSERVE_DISPATCH 1u
#define PSX_OBSERVE_DEVICE 2u
#define PSX_OBSERVE_EXCEPTION 3u
#define PSX_OBSERVE_SYSCALL 4u

/* No call unwinding, no kernel-call emulation hook, the remembered table
 * answers in use (tests). */
void psx_dispatch_reset_for_tests(void);
/* Non-zero: every dispatch takes the plain steps, never a remembered table
 * answer (the reference form the differential test compares against). */
void psx_dispatch_use_plain_form(int on);

/* Runs the guest from pc through the active backend; nothing without one. */
void psx_dispatch(CPUState *cpu, uint32_t pc);
/* Runs a guest call until it returns to ra with the stack pointer it had. */
void psx_dispatch_call(CPUState *cpu, uint32_t pc, uint32_t ra);

/* The registered game tables (null before a game registered). */
const PsxGameDispatchLayout *psx_game_layout(void);
/* 1 when the physical address lies in the registered game's text area. */
int psx_game_address_in_text(uint32_t addr);
int psx_game_text_native_ok_full(uint32_t addr);
/* Runs the game function or label at addr when its code is unchanged;
 * 0 when there is none or its text changed. */
int psx_dispatch_game_compiled(CPUState *cpu, uint32_t addr);
/* The two halves of psx_dispatch_game_compiled, for a caller that must do
 * its own work between the test and the run: the row at addr when its code
 * is unchanged (psx_game_text_native_ok's answer, null for 0), and the run
 * of that row, which returns 1. The text check touches no counter when it
 * passes and the caller changes no RAM in between, so a row passed on is
 * the row psx_dispatch_game_compiled would have found and run. */
const GameDispatchEntry *psx_game_text_native_row(uint32_t addr);
int psx_dispatch_game_row(CPUState *cpu, uint32_t addr, const GameDispatchEntry *row);
/* 1 when a game row (function start or label) has exactly this address. */
int psx_game_is_function_entry(uint32_t addr);

/* The moment the game proper starts (snapshot section 18). */
void fntrace_set_game_range(uint32_t entry, uint32_t unused);
int fntrace_is_game_started(void);
void fntrace_restore_game_started(int flag);
void fntrace_maybe_mark_game_started(CPUState *cpu, uint32_t pc);
void fntrace_mark_game_started(CPUState *cpu);

#ifdef __cplusplus
}
#endif
#endif
