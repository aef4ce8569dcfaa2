// mods/runtime/core_hooks.cpp — this module's entries of the console core's
// table (runtime/include/psx_mod_runtime.h).
#include "mods/mod_runtime.h"

// Hands the console core a single table of this module's functions, so that the core reaches them
// through the registered pointers.
extern "C" void mod_runtime_register_core_hooks(void) {
  // Static storage keeps the table's address valid after this function returns, which matters
  // because registration is given a pointer to it.
  static const PsxModHooks kHooks = {
      .mod_runtime_function_entry_context_save = mod_runtime_function_entry_context_save,
      .mod_runtime_function_entry_context_restore = mod_runtime_function_entry_context_restore,
      .mod_runtime_on_vblank = mod_runtime_on_vblank,
      .psx_mod_counter_add = psx_mod_counter_add,
      .psx_mod_dispatch_guest_function = psx_mod_dispatch_guest_function,
      .psx_mod_function_entry_active = psx_mod_function_entry_active,
      .psx_mod_host_output_scope = psx_mod_host_output_scope,
      .mod_runtime_function_entry = mod_runtime_function_entry,
      .mod_runtime_instruction = mod_runtime_instruction,
      .mod_runtime_memory_address = mod_runtime_memory_address,
  };
  psx_mod_hooks_register(&kHooks);
}
