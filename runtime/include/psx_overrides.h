/* runtime/include/psx_overrides.h — host functions in place of guest functions.
 *
 * When the dispatcher is about to run a guest function at a registered
 * address, the host function runs instead: nonzero means it handled the call
 * (the guest function is skipped, execution goes on at ra, the entry's cost
 * is charged), zero lets the guest function run. An entry may be guarded by
 * up to four guest code words expected at its address, so it never fires on
 * other code. At most 128 entries; addresses compare physically. Package
 * entries belong to the mod runtime's plan and are removed together.
 * Main thread only; the table changes only between dispatches.
 * Compiles as C11 and C++. */
#ifndef PSX_OVERRIDES_H
#define PSX_OVERRIDES_H

#include <stdint.h>

#include "psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_FUNC_OVERRIDE_CAP 128
#define PSX_FUNC_OVERRIDE_NAME 64
#define PSX_FUNC_OVERRIDE_GUARD_MAX 4

/* Registration results. */
#define PSX_FUNC_OVERRIDE_ADDED 0
#define PSX_FUNC_OVERRIDE_FULL 1
#define PSX_FUNC_OVERRIDE_BAD_ARGS 2
#define PSX_FUNC_OVERRIDE_EXISTS 3

typedef int (*PsxFuncOverrideFn)(CPUState *cpu);
typedef int (*PsxFuncOverrideWrapper)(CPUState *cpu, PsxFuncOverrideFn fn, void *context);

/* cost: cycles charged when the call is handled; 0 or less charges nothing,
 * -1 is the mod runtime's "no cost"; below -1 is refused. */
int func_override_add(const char *name, uint32_t address, PsxFuncOverrideFn fn, int32_t cost);
/* guard_count 1..4. */
int func_override_add_guarded(const char *name, uint32_t address, PsxFuncOverrideFn fn, const uint32_t *guard_words,
                              uint32_t guard_count, int32_t cost);
/* A package entry; guard_count 0..4 (0 ignores the words). */
int func_override_add_package(const char *name, uint32_t address, PsxFuncOverrideFn fn, const uint32_t *guard_words,
                              uint32_t guard_count, int32_t cost);
/* As the previous, called through wrapper (wrapper and context required). */
int func_override_add_package_scoped(const char *name, uint32_t address, PsxFuncOverrideFn fn,
                                     const uint32_t *guard_words, uint32_t guard_count, int32_t cost,
                                     PsxFuncOverrideWrapper wrapper, void *context);

/* Installs the dispatcher hook when entries exist, else removes it. */
void func_override_install(void);
/* The hook func_override_install installs. It answers 0 and touches
 * nothing for an address its filter does not name, so the dispatcher may
 * test the filter (runtime/dispatch/overrides_state.h) instead of calling
 * it. */
int func_override_hook(CPUState *cpu, uint32_t phys);
/* Removes every package entry (the rest keep their order); returns how many. */
int func_override_reset_package_armed(void);
/* 1 while an override's host function runs. */
int func_override_active(void);
/* From inside an override: runs the overridden guest function itself. */
void func_override_call_original(CPUState *cpu);
/* Runs a guest function as a nested call returning to return_address; ra is
 * put back afterwards. */
void func_override_guest_call(CPUState *cpu, uint32_t address, uint32_t return_address);

int func_override_count(void);
int func_override_get(int index, char *name, uint32_t name_size, uint32_t *address, uint64_t *calls);
int func_override_get_ex(int index, char *name, uint32_t name_size, uint32_t *address, uint64_t *calls,
                         uint64_t *guard_mismatches, uint32_t *guard_count, int32_t *cost);
/* Empties the table and removes the hook (tests). */
void func_override_clear_all(void);

#ifdef __cplusplus
}
#endif
#endif
