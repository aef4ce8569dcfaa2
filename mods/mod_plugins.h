// mods/mod_plugins.h — the registry of the plugins compiled into the
// program, and the registration calls they make.
//
// Every plugin registers under its id what it offers: four callbacks
// (activation, session reset, vblank, savestate restore), a heads-up-display
// hook, guest hooks
// (function entry hooks and filters, guest functions at synthetic
// addresses, instruction-site and memory-address hooks) and a marker for
// package function overrides. Nothing registered runs by itself: a plugin
// acts only when a committed plan names its id.
//
// Registration runs on one thread before main's work, through the explicit
// list of plugins/plugin_list.cpp (title plugins first; plugins_register_all,
// called from quorvalen_main in frontend/boot/program_main.cpp), into the
// records of plugin_registry.cpp; afterwards the registry is only read,
// without a lock, from the emulation thread and the launcher's commit
// thread. Ids follow the package id rule (1 to 96 characters of a-z, 0-9,
// "-", "." and "_", not starting or ending with "."); the first registration
// of a slot or an address wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/include/psx_cpu_state.h"

extern "C" {

typedef void (*PsxModPluginCallback)(void);
// A plugin's heads-up display, drawn over each presented picture (the
// drawable's width and height in pixels) while the session's plan names the
// plugin. It runs on the presenting thread, outside any plugin context: it
// draws, and calls nothing of the mod API.
typedef void (*PsxModHudDrawFn)(int width, int height);
// A function entry hook and a guest function: the CPU state and the guest
// address it was reached at.
typedef void (*PsxModFunctionEntryFn)(CPUState *cpu, uint32_t address);
// Non-zero ends the hooked guest function (pc becomes ra).
typedef int (*PsxModFunctionFilterFn)(CPUState *cpu, uint32_t address);
typedef void (*PsxModInstructionFn)(CPUState *cpu, uint32_t address);
// Returns the effective address the hooked load or store uses.
typedef uint32_t (*PsxModMemoryAddressFn)(const CPUState *cpu, uint32_t address, uint32_t instruction,
                                          uint32_t effective_address);

// 1 accepted, 0 refused (null or invalid id, null callback, slot taken).
int psx_mod_register_activation_plugin(const char *id, PsxModPluginCallback callback);
int psx_mod_register_session_reset_plugin(const char *id, PsxModPluginCallback callback);
int psx_mod_register_vblank_plugin(const char *id, PsxModPluginCallback callback);
int psx_mod_register_savestate_plugin(const char *id, PsxModPluginCallback callback);
int psx_mod_register_hud_plugin(const char *id, PsxModHudDrawFn draw);

// Guest hooks, forwarded to the namespaced registration below.
int psx_mod_register_function_entry_plugin(const char *id, uint32_t address, PsxModFunctionEntryFn entry);
int psx_mod_register_function_filter_plugin(const char *id, uint32_t address, PsxModFunctionFilterFn filter);
int psx_mod_register_guest_function_plugin(const char *id, uint32_t address, PsxModFunctionEntryFn function);
int psx_mod_register_instruction_plugin(const char *id, uint32_t address, uint32_t instruction,
                                        PsxModInstructionFn callback);
int psx_mod_register_memory_address_plugin(const char *id, uint32_t address, uint32_t instruction,
                                           PsxModMemoryAddressFn callback);

}  // extern "C"

namespace QuorvalenV4 {

// A function entry hook has the entry callback only, a filter the filter
// only; both keep the address as registered. A guest function keeps its
// physical address (& 0x1FFFFFFF) and its function in the entry slot.
struct ModFunctionEntryHook {
  uint32_t address = 0;
  PsxModFunctionEntryFn entry = nullptr;
  PsxModFunctionFilterFn filter = nullptr;
};

// An instruction hook has the instruction callback, a memory-address hook
// the other; the address is physical (& 0x1FFFFFFF).
struct ModInstructionHook {
  uint32_t address = 0;
  uint32_t word = 0;  // the instruction expected at the address
  PsxModInstructionFn instruction = nullptr;
  PsxModMemoryAddressFn memory_address = nullptr;
};

struct RegisteredPlugin {
  PsxModPluginCallback savestate = nullptr;
  PsxModPluginCallback activation = nullptr;
  PsxModPluginCallback session_reset = nullptr;
  PsxModPluginCallback vblank = nullptr;
  PsxModHudDrawFn hud = nullptr;
  std::vector<ModFunctionEntryHook> function_entry_hooks;
  std::vector<ModFunctionEntryHook> guest_functions;
  std::vector<ModInstructionHook> instruction_hooks;  // instruction and memory-address hooks
  bool override_marker = false;  // the plugin registered a package function override
};

// ---- Registration ------------------------------------------------------------

bool mod_register_activation_plugin(const std::string &id, PsxModPluginCallback callback);
bool mod_register_session_reset_plugin(const std::string &id, PsxModPluginCallback callback);
bool mod_register_vblank_plugin(const std::string &id, PsxModPluginCallback callback);
bool mod_register_savestate_plugin(const std::string &id, PsxModPluginCallback callback);
bool mod_register_hud_plugin(const std::string &id, PsxModHudDrawFn draw);

// Refused: address 0, a null callback, or an entry hook or filter of this
// plugin at the same address in its low 29 bits.
bool mod_register_function_entry_plugin(const std::string &id, uint32_t address, PsxModFunctionEntryFn entry);
bool mod_register_function_filter_plugin(const std::string &id, uint32_t address, PsxModFunctionFilterFn filter);
// The address must be word-aligned, at most 0xBFFFFFFF, with its physical
// address in the synthetic window 0x0F000000..0x0FFFFFFF, and taken by no
// plugin yet.
bool mod_register_guest_function_plugin(const std::string &id, uint32_t address, PsxModFunctionEntryFn function);
// The address must be at most 0xBFFFFFFF with none of the bits 0x1F800003
// (word-aligned, physical address below 0x00800000). An instruction hook is
// refused where this plugin has any instruction-list record; a memory-address
// hook (a load or store word) only where it has one with the same word.
bool mod_register_instruction_plugin(const std::string &id, uint32_t address, uint32_t word,
                                     PsxModInstructionFn callback);
bool mod_register_memory_address_plugin(const std::string &id, uint32_t address, uint32_t word,
                                        PsxModMemoryAddressFn callback);
// Marks a plugin that overrides package functions; false when already marked.
bool mod_register_function_override_marker(const std::string &id);

// Runs a plugin list's registration functions once per process, in order;
// a second call with a function already run skips it.
void mod_register_plugin_list(void (*const *registrations)(), size_t count);

// ---- Queries -----------------------------------------------------------------

// True when the id registered any callback, hook or the override marker.
bool mod_plugin_registered(const std::string &id);
// Ids, ascending, with an activation, session-reset or vblank callback, a
// HUD hook, an entry hook or filter, or a guest function (what a plan can
// make run).
std::vector<std::string> mod_registered_plugin_ids();
// The id's HUD hook, null when it has none.
PsxModHudDrawFn mod_hud_hook(const std::string &id);
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string &id);
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string &id);
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string &id);

// Call the slot's callback when the id has one; nothing otherwise.
void mod_invoke_activation_plugin(const std::string &id);
void mod_invoke_vblank_plugin(const std::string &id);
void mod_invoke_savestate_plugin(const std::string &id);
// Every registered session-reset callback, in ascending id order.
void mod_reset_plugin_sessions();

void mod_clear_plugins_for_tests();

// ---- Audit -------------------------------------------------------------------

struct ModPluginAudit {
  std::vector<std::string> undeclared;  // registered ids no manifest declares
  std::vector<std::string> declared;    // plugin ids the manifests declare, ascending
  std::vector<std::string> errors;      // one sentence per unreadable manifest or folder
  size_t manifests = 0;                 // manifests read without error
};

// Reads every "manifest.toml" below the folders with the catalog's manifest
// reader and compares the declared plugin ids with the registered ones.
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::filesystem::path> &folders);

}  // namespace QuorvalenV4
