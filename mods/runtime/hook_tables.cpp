// mods/runtime/hook_tables.cpp — the active hook tables that activation fills
// from the committed plan's plugins, the counts guest code tests before it
// calls in, and the title's netplay entry hooks.
#include "mods/runtime/hook_tables.h"

#include <algorithm>

#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"

// Gathers the hooks of a plan's plugins into address-sorted tables and publishes their sizes as
// plain integers, so a zero count means there is nothing to search. fill_hook_tables appends and
// clear_function_entry_hooks empties, so a refill needs a clear first. Netplay hooks arrive
// separately through the two C functions, live in their own table and survive every clear. The
// function entry count covers both entry tables, so it is recomputed whenever either one changes.
int g_psx_mod_function_entry_hooks = 0;
int g_psx_mod_instruction_hooks = 0;

namespace QuorvalenV4 {
namespace {

// Drops the top three address bits, so the mirrors 0x80010000 and 0xA0010000 both become
// 0x00010000 and match one record.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

// Compares nothing but the address: records at one address count as equal, which lets stable_sort
// keep their registration order.
template <typename Record>
bool by_address(const Record &a, const Record &b) {
  return a.address < b.address;
}

// Registering the same address, entry and filter again succeeds without adding a record, so a hook
// never runs twice for one call site. The comparison uses the masked address, so a mirror of a
// registered address is a duplicate too.
int register_game_netplay_hook(uint32_t address, PsxModFunctionEntryFn entry, PsxModFunctionFilterFn filter) {
  std::vector<ActiveFunctionEntryHook> &table = g_hook_tables.game_netplay_entry_hooks;
  const uint32_t physical = address & kPhysicalMask;
  for (const ActiveFunctionEntryHook &h : table)
    if (h.address == physical && h.entry == entry && h.filter == filter) return 1;
  table.push_back({physical, entry, filter, nullptr});
  std::stable_sort(table.begin(), table.end(), by_address<ActiveFunctionEntryHook>);
  update_function_entry_count();
  return 1;
}

}  // namespace

HookTables g_hook_tables;

void update_function_entry_count() {
  g_psx_mod_function_entry_hooks =
      int(g_hook_tables.function_entry_hooks.size() + g_hook_tables.game_netplay_entry_hooks.size());
}

// Netplay hooks stay, so with three plugin hooks and two netplay hooks the entry count drops from
// 5 to 2, not to 0.
void clear_function_entry_hooks() {
  g_hook_tables.function_entry_hooks.clear();
  g_hook_tables.guest_functions.clear();
  g_hook_tables.instruction_hooks.clear();
  update_function_entry_count();
  g_psx_mod_guest_functions = 0;
  g_psx_mod_instruction_hooks = 0;
}

// Each record keeps a pointer to its plugin inside the plan, so the plan must stay in place, with
// its plugin list unchanged, until the tables are cleared.
void fill_hook_tables(const ModResolution &plan) {
  HookTables &t = g_hook_tables;
  for (const ModResolution::Plugin &r : plan.plugins)
    for (const ModFunctionEntryHook &h : mod_function_entry_hooks(r.id))
      t.function_entry_hooks.push_back({h.address & kPhysicalMask, h.entry, h.filter, &r});
  std::stable_sort(t.function_entry_hooks.begin(), t.function_entry_hooks.end(), by_address<ActiveFunctionEntryHook>);
  update_function_entry_count();

  for (const ModResolution::Plugin &r : plan.plugins)
    for (const ModFunctionEntryHook &h : mod_guest_functions(r.id))
      t.guest_functions.push_back({h.address, h.entry, nullptr, &r});
  std::sort(t.guest_functions.begin(), t.guest_functions.end(), by_address<ActiveFunctionEntryHook>);
  g_psx_mod_guest_functions = int(t.guest_functions.size());

  for (const ModResolution::Plugin &r : plan.plugins)
    for (const ModInstructionHook &h : mod_instruction_hooks(r.id))
      t.instruction_hooks.push_back({h.address, h.word, h.instruction, &r, h.memory_address});
  std::stable_sort(t.instruction_hooks.begin(), t.instruction_hooks.end(), by_address<ActiveInstructionHook>);
  g_psx_mod_instruction_hooks = int(t.instruction_hooks.size());
}

}  // namespace QuorvalenV4

extern "C" {

int psx_game_register_netplay_function_entry(uint32_t address, void (*entry)(CPUState *, uint32_t)) {
  if (address == 0 || !entry) return 0;
  return QuorvalenV4::register_game_netplay_hook(address, entry, nullptr);
}

int psx_game_register_netplay_function_filter(uint32_t address, int (*filter)(CPUState *, uint32_t)) {
  if (address == 0 || !filter) return 0;
  return QuorvalenV4::register_game_netplay_hook(address, nullptr, filter);
}

}  // extern "C"
