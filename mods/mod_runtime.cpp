/*
 * Answers the mod runtime's hooks with neutral results: zero for every query, no action for
 * events, and the unchanged address for a load or store.
 */
#include "mods/mod_runtime.h"

#include <cstring>

extern "C" int mod_runtime_function_entry_context_save(ModFunctionEntryContext *ctx) {
  // Zeroing gives the caller defined contents to pass to the restore call later.
  if (ctx) std::memset(ctx, 0, sizeof *ctx);
  return 0;
}
extern "C" void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext *) {}
extern "C" void mod_runtime_on_vblank(void) {}

extern "C" int psx_mod_dispatch_guest_function(CPUState *, uint32_t) { return 0; }
extern "C" int psx_mod_function_entry(CPUState *, uint32_t) { return 0; }
extern "C" int32_t psx_mod_function_entry_active(void) { return 0; }
extern "C" int32_t psx_mod_host_output_scope(void) { return 0; }
extern "C" void psx_mod_instruction(CPUState *, uint32_t, uint32_t) {}
extern "C" uint32_t psx_mod_memory_address(const CPUState *, uint32_t, uint32_t, uint32_t ea) {
  return ea;
}
