// mods/runtime/hook_tables.h — the active hook tables: the guest hooks of the
// committed plan's plugins, copied in by activation (fill_hook_tables in
// hook_tables.cpp; a title's netplay hooks through
// register_game_netplay_hook) and sorted by physical address, which the
// dispatchers search by bisection. Shared by the files of mods/runtime only;
// emulation thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "mods/runtime/runtime_state.h"

namespace QuorvalenV4 {

struct ActiveFunctionEntryHook {
  uint32_t address = 0;  // physical; the sort key
  PsxModFunctionEntryFn entry = nullptr;
  PsxModFunctionFilterFn filter = nullptr;
  const ModResolution::Plugin *plugin = nullptr;  // null for title netplay hooks
};

struct ActiveInstructionHook {
  uint32_t address = 0;  // physical; the sort key
  uint32_t word = 0;     // the instruction expected there
  PsxModInstructionFn instruction = nullptr;
  const ModResolution::Plugin *plugin = nullptr;
  PsxModMemoryAddressFn memory_address = nullptr;
};

struct HookTables {
  // Stably sorted: records of one address keep plan order, then registration order.
  std::vector<ActiveFunctionEntryHook> function_entry_hooks;
  // Sorted by address; which of two records at one address runs is not fixed.
  std::vector<ActiveFunctionEntryHook> guest_functions;
  // Instruction and memory-address hooks in one table, stably sorted.
  std::vector<ActiveInstructionHook> instruction_hooks;
  // The title's netplay entry hooks: stably sorted, never cleared.
  std::vector<ActiveFunctionEntryHook> game_netplay_entry_hooks;
  int function_entry_depth = 0;  // plugin function entry hooks running now (nested calls each count)
  int host_output_depth = 0;     // host-output hook calls running now
};
extern HookTables g_hook_tables;

// g_psx_mod_function_entry_hooks = both entry tables' sizes.
void update_function_entry_count();
// Copies the hooks of the plan's plugins (plan order, then registration
// order) into the tables, sorts them and publishes the three counts.
void fill_hook_tables(const ModResolution &plan);

}  // namespace QuorvalenV4
