// mods/runtime/function_overrides.cpp — package function overrides: host
// functions a plugin registers in place of whole guest functions, armed in
// the console core's override table while a committed plan names the
// plugin, and the wrapper that gives an armed override its plugin context.
#include <cstring>

#include "mods/runtime/function_overrides.h"
#include "mods/runtime/machine_services.h"
#include "mods/runtime/psx_mod_api.h"

namespace QuorvalenV4 {

std::vector<FunctionOverride> &function_override_plugins() {
  static std::vector<FunctionOverride> records;
  return records;
}

int invoke_package_override(CPUState *cpu, ModOverrideFn callback, void *plan_plugin) {
  PluginCall call(static_cast<const ModResolution::Plugin *>(plan_plugin), cpu);
  return callback(cpu);
}

void disarm_package_overrides() {
  mod_machine().override_reset_package_armed();
  for (FunctionOverride &o : function_override_plugins()) o.armed = 0;
}

}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" int psx_mod_register_function_override(const char *name, uint32_t address, int (*callback)(CPUState *),
                                                  const uint32_t *guard_words, uint32_t guard_count,
                                                  int32_t cycle_charge) {
  if (!name || !name[0] || (address & 0x1FFFFFFFu) == 0 || (address & 3u) != 0 || !callback ||
      guard_count > 4 || (guard_count > 0 && !guard_words) || cycle_charge < -1)
    return 0;
  const std::string full = name;
  const size_t colon = full.find(':');
  if (colon != std::string::npos && (colon == 0 || colon + 1 == full.size())) return 0;
  for (const FunctionOverride &o : function_override_plugins())
    if (o.name == full && o.address == address) return 0;
  FunctionOverride record;
  record.name = full;
  record.plugin_id = full.substr(0, colon);
  record.address = address;
  record.callback = callback;
  if (guard_count) std::memcpy(record.guard, guard_words, guard_count * sizeof(uint32_t));
  record.guard_count = guard_count;
  record.cycle_charge = cycle_charge;
  function_override_plugins().push_back(std::move(record));
  // A plan may name a plugin that does nothing but override functions; the
  // marker is already set for its second override.
  mod_register_function_override_marker(function_override_plugins().back().plugin_id);
  return 1;
}
