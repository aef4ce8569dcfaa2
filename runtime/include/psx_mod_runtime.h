/* runtime/include/psx_mod_runtime.h — the mod runtime's hooks, as the console core and the
 * GPU see them.
 *
 * The mod runtime (mods/) does the work: hook dispatch for the committed
 * plan's plugins, the runtime events, and the plugin API's named counters.
 *
 * g_psx_mod_guest_functions is the execution core's (runtime/hooks/run_flags.cpp),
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

/* What the console core and the GPU ask of the mod runtime, as a table
 * mods/ registers at start-up (mod_runtime_register_core_hooks in
 * mods/runtime/core_hooks.cpp, called from register_services in
 * frontend/services/host_services.cpp while the program starts). Each entry carries the name of the mods/
 * function it stands for (mods/mod_runtime.h). Until a table is registered
 * every entry answers as a mod runtime without a session does: no context,
 * no replacement, no hook active, no host output, nothing counted. */
typedef struct PsxModHooks {
  /* Copies the context out and returns its finish flag. */
  int (*mod_runtime_function_entry_context_save)(ModFunctionEntryContext *ctx);
  void (*mod_runtime_function_entry_context_restore)(const ModFunctionEntryContext *ctx);
  void (*mod_runtime_on_vblank)(void);
  /* Adds amount to the named mod counter (pass a string literal). */
  void (*psx_mod_counter_add)(const char *name, uint32_t amount);
  /* Non-zero when a plugin ran in place of the function at addr and set pc. */
  int (*psx_mod_dispatch_guest_function)(CPUState *cpu, uint32_t addr);
  int32_t (*psx_mod_function_entry_active)(void); /* no snapshot may be taken while 1 */
  int32_t (*psx_mod_host_output_scope)(void);     /* non-zero during host-side output */
  /* The hooks translated code calls (psx_mod_function_entry and the two
   * below): non-zero when a hook handled the call; nothing; the address the
   * hooked access uses. */
  int (*mod_runtime_function_entry)(CPUState *cpu, uint32_t func_addr);
  void (*mod_runtime_instruction)(CPUState *cpu, uint32_t pc, uint32_t insn);
  uint32_t (*mod_runtime_memory_address)(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t ea);
} PsxModHooks;

/* Registers a table (copied); null entries, or a null table, answer
 * neutrally. */
void psx_mod_hooks_register(const PsxModHooks *hooks);

/* The registered table; every entry is callable. */
extern PsxModHooks g_psx_mod_hooks;

/* Entries translated code calls at the sites chosen when it was translated
 * (psx_runtime.h includes this header for them); each passes the call to its
 * entry of the registered table. */
/* Non-zero when a hook handled the call and the translated body is skipped. */
int psx_mod_function_entry(CPUState *cpu, uint32_t func_addr);
void psx_mod_instruction(CPUState *cpu, uint32_t pc, uint32_t insn);
/* The address the hooked load or store uses (ea when no hook changes it). */
uint32_t psx_mod_memory_address(const CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t ea);

#ifdef __cplusplus
}
#endif
#endif
