/* mods/mod_runtime.h — the mod runtime's hooks. The console core and the GPU
 * reach them through the table this module registers
 * (runtime/include/psx_mod_runtime.h); the callers above the core call them
 * by name. Also the hook flags the interpreter reads (dyncode/). */
#ifndef QV_MODS_MOD_RUNTIME_H
#define QV_MODS_MOD_RUNTIME_H

#include "runtime/include/psx_mod_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers this module's entries of the core's table (PsxModHooks). */
void mod_runtime_register_core_hooks(void);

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
int32_t psx_mod_function_entry_active(void); /* no snapshot may be taken while 1 */
int32_t psx_mod_host_output_scope(void);     /* non-zero during host-side output */

/* What translated code's hook sites reach (psx_mod_function_entry and its
 * two neighbours pass the call on): non-zero when a hook handled the call
 * and the translated body is skipped; nothing yet; the address the hooked
 * load or store uses (ea when no hook changes it). */
int mod_runtime_function_entry(CPUState *cpu, uint32_t func_addr);
void mod_runtime_instruction(CPUState *cpu, uint32_t pc, uint32_t insn);
uint32_t mod_runtime_memory_address(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t ea);

extern int g_psx_mod_function_entry_hooks; /* non-zero while function-entry hooks are registered */
extern int g_psx_mod_instruction_hooks;    /* non-zero while instruction hooks are registered */

#ifdef __cplusplus
}
#endif
#endif
