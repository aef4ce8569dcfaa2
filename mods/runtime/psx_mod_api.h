/* mods/runtime/psx_mod_api.h — the plain-function mod API plugins call besides
 * registration (mods/runtime/mod_plugins.h): commands and counters, ending a
 * hooked function, package function overrides, the disc request provider
 * and the session queries.
 *
 * Everything runs on the emulation thread except psx_mod_run_command, which
 * the debug server's socket thread may call. */
#ifndef QV_MODS_RUNTIME_PSX_MOD_API_H
#define QV_MODS_RUNTIME_PSX_MOD_API_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Commands (16 slots) and counters (128 slots) ------------------------ */

typedef int (*PsxModCommandFn)(const char *argument, char *out, uint32_t out_size);

/* 1 stored (an existing name gets the new function, even with the table
 * full); 0 for a null or empty name, one of 64 characters or more, a null
 * function, or a full table. */
int psx_mod_register_command(const char *name, PsxModCommandFn fn);
/* The command's result, with its text in out (always NUL-terminated); -1
 * with an empty out for an unknown name, and for a null out or size 0 or
 * less (out then untouched). */
int psx_mod_run_command(const char *name, const char *argument, char *out, int32_t out_size);
/* Copies the first min(count, capacity) counters in slot order (any array
 * may be null) and the overflow total; returns the counters in use. Names
 * are the pointers their callers gave. */
int psx_mod_counters_snapshot(const char **names, uint64_t *values, uint64_t *stamps, int capacity,
                              uint64_t *overflow);

/* ---- Hooks ------------------------------------------------------------------ */

/* From an entry hook: ends the hooked guest function once the hook returns.
 * 0 in host-output scope, for another CPU state than the hook's, or outside
 * a plugin call. */
int psx_mod_finish_function(CPUState *cpu);

/* Title netplay entry hooks, kept apart from the plans' hooks. */
int psx_game_register_netplay_function_entry(uint32_t address, void (*entry)(CPUState *, uint32_t));
int psx_game_register_netplay_function_filter(uint32_t address, int (*filter)(CPUState *, uint32_t));

/* ---- Package function overrides ---------------------------------------------- */

/* name is the plugin id or "plugin id:hook name"; the callback returns
 * non-zero when it handled the call (the guest returns to ra). 1 accepted,
 * 0 refused. */
int psx_mod_register_function_override(const char *name, uint32_t address, int (*callback)(CPUState *),
                                       const uint32_t *guard_words, uint32_t guard_count, int32_t cycle_charge);

/* ---- Session ------------------------------------------------------------------ */

/* From an activation callback: the callback that names the disc the game
 * needs now (0 or less: none), setting *ready when the change may happen
 * now. Null clears it. */
void psx_mod_set_disc_request_provider(int (*provider)(int *ready));
/* The mounted disc's index from the host's callback; 0 without one. */
int psx_mod_mounted_disc(void);
/* Non-zero once the game proper has started. */
int psx_mod_game_started(void);

#ifdef __cplusplus
}
#endif
#endif
