// mods/runtime/function_overrides.h — the registry of package function
// overrides (registered before start-up by the plugins'
// psx_mod_register_function_override calls, from the list of
// plugins/plugin_list.cpp; never removed; only the armed flags follow the
// committed plan). Shared by the files of mods/runtime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mods/runtime/machine_services.h"
#include "mods/runtime/runtime_state.h"

namespace QuorvalenV4 {

struct FunctionOverride {
  std::string name;       // the plugin id, or "plugin id:hook name"
  std::string plugin_id;  // the part before the first ":"
  uint32_t address = 0;   // as registered; the core compares it physically
  ModOverrideFn callback = nullptr;
  uint32_t guard[4] = {};  // the function's expected first words
  uint32_t guard_count = 0;
  int32_t cycle_charge = -1;  // charged when the call is handled; 0 or less charges nothing
  uint8_t armed = 0;          // armed in the core's table by the last activation
};

// In registration order.
std::vector<FunctionOverride> &function_override_plugins();

// The wrapper the core calls an armed override through: the override runs
// in the plugin context of its plan plugin entry.
int invoke_package_override(CPUState *cpu, ModOverrideFn callback, void *plan_plugin);

// Removes the package overrides from the core's table and clears every
// armed flag.
void disarm_package_overrides();

}  // namespace QuorvalenV4
