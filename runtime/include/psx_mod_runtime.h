/* runtime/include/psx_mod_runtime.h — the mod runtime's hooks, as the console core and the
 * GPU see them.
 *
 * The mod runtime (mods/) defines these: hook dispatch for the committed
 * plan's plugins, the runtime events, and the plugin API's named counters
 * (128 names, then one overflow total).
 *
 * g_psx_mod_guest_functions is the execution core's (runtime/run_flags.cpp),
 * read by the dispatcher; mods/ defines the functions. */
#ifndef PSX_MOD_RUNTIME_H
#define PSX_MOD_RUNTIME_H

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int g_psx_mod_guest_functions; /* non-zero while guest-function replacements exist */

/* The function-entry hook context saved around a nested exception handler
 * and cleared (restored from all zeros) after a scheduler escape. */
typedef struct ModFunctionEntryContext {
  int depth;       /* function-entry hook depth */
  void *plugin;    /* current plugin */
  CPUState *cpu;   /* hooked CPUState */
  uint8_t finish;  /* 0 or 1 */
} ModFunctionEntryContext;

/* Copies the context out and returns its finish flag. */
int mod_runtime_function_entry_context_save(ModFunctionEntryContext *ctx);
void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext *ctx);

void mod_runtime_on_vblank(void);
/* Once per host frame: the disc the committed plan asks for now (0 none);
 * *arg, set to 0 first, becomes non-zero when the change may happen now
 * (mod_runtime_events.cpp). */
int mod_runtime_disc_request(int *arg);

/* Adds amount to the named mod counter (the name is kept by pointer: pass a
 * string literal); null or empty names are ignored; names beyond the 128th
 * go to one overflow total. */
void psx_mod_counter_add(const char *name, uint32_t amount);

/* Non-zero when a plugin ran in place of the function at addr and set pc. */
int psx_mod_dispatch_guest_function(CPUState *cpu, uint32_t addr);
/* Non-zero when a hook handled the call and the translated body is skipped. */
int psx_mod_function_entry(CPUState *cpu, uint32_t func_addr);
int32_t psx_mod_function_entry_active(void); /* no snapshot may be taken while 1 */
int32_t psx_mod_host_output_scope(void);     /* non-zero during host-side output */
void psx_mod_instruction(CPUState *cpu, uint32_t pc, uint32_t insn);
/* The address the hooked load or store uses (ea when no hook changes it). */
uint32_t psx_mod_memory_address(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t ea);

#ifdef __cplusplus
}
#endif
#endif
