// mods/plugin_registry.cpp — the registry of compiled-in plugins:
// the callback slots, the guest hooks each plugin offers, the override
// marker, and the plain C entry points plugins call.
#include "mods/mod_plugins.h"

#include <map>
#include <set>

#include "mods/package/value_rules.h"

namespace QuorvalenV4 {
namespace {

// Dropping the top three bits makes the mirrors of one location equal: 0x80010000 and 0xA0010000
// both become 0x00010000.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
// Addresses from 0xC0000000 up are not mirrors of physical memory, though the mask would make them
// look so. Hence this limit is tested on the unmasked address.
constexpr uint32_t kHighestGuestAddress = 0xBFFFFFFFu;
// Guest functions live at synthetic physical addresses no console memory uses.
constexpr uint32_t kGuestFunctionFirst = 0x0F000000u;
constexpr uint32_t kGuestFunctionLast = 0x0FFFFFFFu;
// An instruction site must be a word of main RAM (physical below 8 MiB).
constexpr uint32_t kInstructionSiteForbiddenBits = 0x1F800003u;

// The map is built on first use, so a registration that runs during static initialisation finds it
// ready whatever the order of the source files. Inserting into a std::map moves no element, so
// references to a plugin survive later registrations, and iteration goes in id order.
std::map<std::string, RegisteredPlugin> &registry() {
  static std::map<std::string, RegisteredPlugin> plugins;
  return plugins;
}

// The member pointer picks the slot, so one function serves the callbacks that share this type.
// The first registration wins: a second one for the same id and slot is refused, even with the
// same callback. Id and callback are checked before registry()[id], which would otherwise create
// an entry for a refused call.
bool register_callback(const std::string &id, PsxModPluginCallback callback,
                       PsxModPluginCallback RegisteredPlugin::*slot) {
  if (!modpkg::valid_id(id) || !callback) return false;
  PsxModPluginCallback &stored = registry()[id].*slot;
  if (stored) return false;
  stored = callback;
  return true;
}

int register_plain(const char *id, PsxModPluginCallback callback, PsxModPluginCallback RegisteredPlugin::*slot) {
  // The null test has to come first, because building a std::string from a null pointer is
  // undefined.
  return id && register_callback(id, callback, slot) ? 1 : 0;
}

// Entry hooks and filters share one list, so a plugin gets one of the two per address. Addresses
// are compared in physical form but stored as given: after 0x80010000, the same plugin is refused
// 0xA0010000. Other plugins may still hook that address, since only this plugin's list is
// searched.
bool register_entry_or_filter(const std::string &id, uint32_t address, PsxModFunctionEntryFn entry,
                              PsxModFunctionFilterFn filter) {
  if (!modpkg::valid_id(id) || address == 0 || (!entry && !filter)) return false;
  // May create the plugin, but a new one has an empty list, so the loop cannot refuse it and no
  // empty entry stays behind.
  RegisteredPlugin &plugin = registry()[id];
  for (const ModFunctionEntryHook &h : plugin.function_entry_hooks)
    if ((h.address & kPhysicalMask) == (address & kPhysicalMask)) return false;
  plugin.function_entry_hooks.push_back({address, entry, filter});
  return true;
}

// The low two bits demand word alignment and bits 23 to 28 demand a physical address below
// 0x00800000. So 0x80012344 passes, 0x80012346 fails on alignment and 0x80800000 fails on bit 23.
bool instruction_site_ok(uint32_t address) {
  return address <= kHighestGuestAddress && (address & kInstructionSiteForbiddenBits) == 0;
}

// The loads and stores whose effective address a memory-address hook may see.
bool load_or_store(uint32_t word) {
  // The top six bits of a MIPS instruction are its opcode: 0x8C820004 >> 26 is 0x23, a load word.
  switch (word >> 26) {
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:  // LB..LWR
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2E:                       // SB..SWR
    case 0x32: case 0x3A:                                                        // LWC2, SWC2
      return true;
    default:
      return false;
  }
}

// Hands out a copy, so the caller can keep or walk it while plugins go on registering. An unknown
// id gives a null pointer or an empty list and, thanks to find, creates no entry.
template <typename Field>
Field copy_of(const std::string &id, Field RegisteredPlugin::*field) {
  const auto it = registry().find(id);
  return it == registry().end() ? Field{} : it->second.*field;
}

// An unknown id or an empty slot is silently skipped, so callers need not ask first whether the
// plugin has this callback.
void invoke(const std::string &id, PsxModPluginCallback RegisteredPlugin::*slot) {
  const auto it = registry().find(id);
  if (it != registry().end() && it->second.*slot) (it->second.*slot)();
}

}  // namespace

bool mod_register_activation_plugin(const std::string &id, PsxModPluginCallback callback) {
  return register_callback(id, callback, &RegisteredPlugin::activation);
}
bool mod_register_session_reset_plugin(const std::string &id, PsxModPluginCallback callback) {
  return register_callback(id, callback, &RegisteredPlugin::session_reset);
}
bool mod_register_vblank_plugin(const std::string &id, PsxModPluginCallback callback) {
  return register_callback(id, callback, &RegisteredPlugin::vblank);
}
bool mod_register_savestate_plugin(const std::string &id, PsxModPluginCallback callback) {
  return register_callback(id, callback, &RegisteredPlugin::savestate);
}
// Follows the same first-one-wins rule as register_callback, written out because the draw function
// has a type of its own.
bool mod_register_hud_plugin(const std::string &id, PsxModHudDrawFn draw) {
  if (!modpkg::valid_id(id) || !draw) return false;
  PsxModHudDrawFn &stored = registry()[id].hud;
  if (stored) return false;
  stored = draw;
  return true;
}

bool mod_register_function_entry_plugin(const std::string &id, uint32_t address, PsxModFunctionEntryFn entry) {
  // The null filter marks the record as an entry hook; mod_register_function_filter_plugin does
  // the reverse.
  return entry && register_entry_or_filter(id, address, entry, nullptr);
}

bool mod_register_function_filter_plugin(const std::string &id, uint32_t address, PsxModFunctionFilterFn filter) {
  return filter && register_entry_or_filter(id, address, nullptr, filter);
}

bool mod_register_guest_function_plugin(const std::string &id, uint32_t address, PsxModFunctionEntryFn function) {
  if (!modpkg::valid_id(id) || !function) return false;
  const uint32_t physical = address & kPhysicalMask;
  // The upper limit is needed besides the physical range: 0xCF000000 masks to 0x0F000000 and would
  // otherwise pass.
  if ((address & 3u) != 0 || address > kHighestGuestAddress || physical < kGuestFunctionFirst ||
      physical > kGuestFunctionLast)
    return false;
  // Unlike hooks, a guest function's address must be free across the plugins of the whole
  // registry. The search comes before registry()[id], so a refusal creates no entry.
  for (const auto &[other, plugin] : registry())
    for (const ModFunctionEntryHook &h : plugin.guest_functions)
      if (h.address == physical) return false;
  // The physical form is stored, which is what lets the search above compare addresses without
  // masking: 0x8F000010 is kept as 0x0F000010.
  registry()[id].guest_functions.push_back({physical, function, nullptr});
  return true;
}

bool mod_register_instruction_plugin(const std::string &id, uint32_t address, uint32_t word,
                                     PsxModInstructionFn callback) {
  if (!callback || !modpkg::valid_id(id) || !instruction_site_ok(address)) return false;
  const uint32_t physical = address & kPhysicalMask;
  RegisteredPlugin &plugin = registry()[id];
  // The word plays no part here: one hook of either kind at this address in this plugin is enough
  // to refuse the callback.
  for (const ModInstructionHook &h : plugin.instruction_hooks)
    if (h.address == physical) return false;
  plugin.instruction_hooks.push_back({physical, word, callback, nullptr});
  return true;
}

bool mod_register_memory_address_plugin(const std::string &id, uint32_t address, uint32_t word,
                                        PsxModMemoryAddressFn callback) {
  if (!load_or_store(word) || !callback || !modpkg::valid_id(id) || !instruction_site_ok(address)) return false;
  const uint32_t physical = address & kPhysicalMask;
  RegisteredPlugin &plugin = registry()[id];
  // Narrower than the test for instruction callbacks: only a memory-address hook with the same
  // address and word stands in the way. Order therefore matters. A memory-address hook can join an
  // instruction callback already at its address, but not the other way round.
  for (const ModInstructionHook &h : plugin.instruction_hooks)
    if (h.address == physical && h.word == word && h.memory_address) return false;
  plugin.instruction_hooks.push_back({physical, word, nullptr, callback});
  return true;
}

// The marker carries no callback. It records a fact about the id, and by itself makes
// mod_plugin_registered return true.
bool mod_register_function_override_marker(const std::string &id) {
  if (!modpkg::valid_id(id)) return false;
  bool &marker = registry()[id].override_marker;
  if (marker) return false;
  marker = true;
  return true;
}

void mod_register_plugin_list(void (*const *registrations)(), size_t count) {
  static std::set<void (*)()> done;
  // A function is noted as done before it is called, so lists that overlap, or a registration that
  // passes its own list again, still run it once. Null entries are skipped.
  for (size_t i = 0; i < count; ++i)
    if (registrations[i] && done.insert(registrations[i]).second) registrations[i]();
}

bool mod_plugin_registered(const std::string &id) {
  const auto it = registry().find(id);
  if (it == registry().end()) return false;
  const RegisteredPlugin &p = it->second;
  return p.savestate || p.activation || p.session_reset || p.vblank || p.hud || !p.function_entry_hooks.empty() ||
         !p.guest_functions.empty() || !p.instruction_hooks.empty() || p.override_marker;
}

// Narrower than mod_plugin_registered: an id with nothing but a savestate callback, instruction
// hooks or the override marker is left out. The ids come out sorted, as the map keeps them.
std::vector<std::string> mod_registered_plugin_ids() {
  std::vector<std::string> ids;
  for (const auto &[id, p] : registry())
    if (p.activation || p.session_reset || p.vblank || p.hud || !p.function_entry_hooks.empty() ||
        !p.guest_functions.empty())
      ids.push_back(id);
  return ids;
}

PsxModHudDrawFn mod_hud_hook(const std::string &id) { return copy_of(id, &RegisteredPlugin::hud); }

std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string &id) {
  return copy_of(id, &RegisteredPlugin::function_entry_hooks);
}
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string &id) {
  return copy_of(id, &RegisteredPlugin::guest_functions);
}
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string &id) {
  return copy_of(id, &RegisteredPlugin::instruction_hooks);
}

void mod_invoke_activation_plugin(const std::string &id) { invoke(id, &RegisteredPlugin::activation); }
void mod_invoke_vblank_plugin(const std::string &id) { invoke(id, &RegisteredPlugin::vblank); }
void mod_invoke_savestate_plugin(const std::string &id) { invoke(id, &RegisteredPlugin::savestate); }

void mod_reset_plugin_sessions() {
  // Callbacks run in id order while the map is being walked. One that registers a plugin leaves
  // the iterator valid; one that clears the registry would not.
  for (const auto &[id, p] : registry())
    if (p.session_reset) p.session_reset();
}

// Empties the registry only. The functions mod_register_plugin_list has already run stay
// remembered, so passing them again does not run them.
void mod_clear_plugins_for_tests() { registry().clear(); }

}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" {

// The C entry points turn the bool results into 1 for accepted and 0 for refused, and stop a null
// id before it becomes a std::string.
int psx_mod_register_activation_plugin(const char *id, PsxModPluginCallback callback) {
  return register_plain(id, callback, &RegisteredPlugin::activation);
}
int psx_mod_register_session_reset_plugin(const char *id, PsxModPluginCallback callback) {
  return register_plain(id, callback, &RegisteredPlugin::session_reset);
}
int psx_mod_register_vblank_plugin(const char *id, PsxModPluginCallback callback) {
  return register_plain(id, callback, &RegisteredPlugin::vblank);
}
int psx_mod_register_hud_plugin(const char *id, PsxModHudDrawFn draw) {
  return id && mod_register_hud_plugin(id, draw) ? 1 : 0;
}
int psx_mod_register_savestate_plugin(const char *id, PsxModPluginCallback callback) {
  return register_plain(id, callback, &RegisteredPlugin::savestate);
}

int psx_mod_register_function_entry_plugin(const char *id, uint32_t address, PsxModFunctionEntryFn entry) {
  return id && address && entry && mod_register_function_entry_plugin(id, address, entry) ? 1 : 0;
}
int psx_mod_register_function_filter_plugin(const char *id, uint32_t address, PsxModFunctionFilterFn filter) {
  return id && address && filter && mod_register_function_filter_plugin(id, address, filter) ? 1 : 0;
}
int psx_mod_register_guest_function_plugin(const char *id, uint32_t address, PsxModFunctionEntryFn function) {
  return id && mod_register_guest_function_plugin(id, address, function) ? 1 : 0;
}
// Address 0 is not refused here as it is for function hooks: it is an aligned word of main RAM and
// passes instruction_site_ok.
int psx_mod_register_instruction_plugin(const char *id, uint32_t address, uint32_t instruction,
                                        PsxModInstructionFn callback) {
  return id && mod_register_instruction_plugin(id, address, instruction, callback) ? 1 : 0;
}
int psx_mod_register_memory_address_plugin(const char *id, uint32_t address, uint32_t instruction,
                                           PsxModMemoryAddressFn callback) {
  return id && mod_register_memory_address_plugin(id, address, instruction, callback) ? 1 : 0;
}

}  // extern "C"
