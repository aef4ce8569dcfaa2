// mods/runtime/runtime_events.cpp — what the mod runtime does while the game
// runs: the plan's main-executable writes at the game's entry, the plugins'
// vblank callbacks, the writes again after a savestate restore, and the host
// frame's poll for a disc a plugin asks for. Emulation thread only.
#include "mods/runtime/runtime_events.h"

#include <map>

#include "diag/log.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/machine_services.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"

namespace QuorvalenV4 {
namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

bool is_main(const ModResolution::Write &w) { return w.target == ModPatchTarget::main_exe; }

void write_bytes(uint32_t address, const std::vector<uint8_t> &bytes) {
  const ModMachineServices &m = mod_machine();
  for (size_t i = 0; i < bytes.size(); ++i) m.host_write_byte(address + uint32_t(i), bytes[i]);
  if (!bytes.empty()) m.mark_executable_range(address & kPhysicalMask, uint32_t(bytes.size()));
}

void apply_main_write(const ModResolution::Write &w) {
  const uint32_t address = uint32_t(w.offset);
  if (w.fields.empty()) {
    write_bytes(address, w.replace);
    return;
  }
  for (const ModResolution::Write::Field &f : w.fields) write_bytes(address + uint32_t(f.offset), f.replace);
}

void apply_main_writes(const ModResolution &plan) {
  for (const ModResolution::Write &w : plan.writes)
    if (is_main(w)) apply_main_write(w);
}

bool has_main_write(const ModResolution &plan) {
  for (const ModResolution::Write &w : plan.writes)
    if (is_main(w)) return true;
  return false;
}

// The first guarded address whose byte passes neither check, or nothing.
// accepted holds bytes a byte may also equal (the plan's own bytes).
bool guards_hold(const ModResolution &plan, const std::map<uint32_t, uint8_t> *accepted, uint32_t &failed_at) {
  const ModMachineServices &m = mod_machine();
  for (const ModResolution::Write &w : plan.writes) {
    if (!is_main(w)) continue;
    for (size_t i = 0; i < w.expected.size(); ++i) {
      const uint32_t address = uint32_t(w.offset) + uint32_t(i);
      const uint8_t found = uint8_t(m.read_byte(address));
      if (found == w.expected[i]) continue;
      if (accepted) {
        const auto it = accepted->find(address);
        if (it != accepted->end() && it->second == found) continue;
      }
      failed_at = address;
      return false;
    }
  }
  return true;
}

// What the plan would leave in memory, a later write replacing an earlier one.
std::map<uint32_t, uint8_t> planned_bytes(const ModResolution &plan) {
  std::map<uint32_t, uint8_t> bytes;
  auto note = [&](uint32_t address, const std::vector<uint8_t> &b) {
    for (size_t i = 0; i < b.size(); ++i) bytes[address + uint32_t(i)] = b[i];
  };
  for (const ModResolution::Write &w : plan.writes) {
    if (!is_main(w)) continue;
    if (w.fields.empty()) note(uint32_t(w.offset), w.replace);
    for (const ModResolution::Write::Field &f : w.fields) note(uint32_t(w.offset + f.offset), f.replace);
  }
  return bytes;
}

void call_savestate_callbacks(RuntimeMods &s) {
  for (const ModResolution::Plugin &p : s.committed_plan.plugins) {
    PluginCall call(&p, nullptr);
    mod_invoke_savestate_plugin(p.id);
  }
}

bool plugins_may_act(const RuntimeMods &s) { return s.initialized && s.committed_plan.valid && !s.netplay_own_view; }

}  // namespace
}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" {

void mod_runtime_on_dispatch(uint32_t address) {
  RuntimeMods &s = runtime_state();
  if (!s.initialized || s.main_writes_done || (address & kPhysicalMask) != s.entry_address) return;
  const ModResolution &plan = s.committed_plan;
  uint32_t failed_at = 0;
  if (!guards_hold(plan, nullptr, failed_at)) {
    psx_log("quorvalen: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
            plan.fingerprint.c_str(), failed_at);
    s.main_writes_done = 1;
    s.main_writes_rejected = 1;
    return;
  }
  apply_main_writes(plan);
  s.main_writes_done = 1;
  if (!plan.writes.empty()) psx_log_out("quorvalen: applied mod plan %s\n", plan.fingerprint.c_str());
}

void mod_runtime_on_vblank(void) {
  ++g_runtime_module.vblanks;
  RuntimeMods &s = runtime_state();
  if (!plugins_may_act(s)) return;
  for (const ModResolution::Plugin &p : s.committed_plan.plugins) {
    PluginCall call(&p, nullptr);
    mod_invoke_vblank_plugin(p.id);
  }
}

void mod_runtime_on_savestate_loaded(void) {
  RuntimeMods &s = runtime_state();
  if (!plugins_may_act(s)) return;
  const ModResolution &plan = s.committed_plan;
  // Only writes applied at the entry are applied again unchecked. After a
  // rejection at the entry (the executable is not the one the plan was made
  // for) the guards decide, as before the entry: writing unchecked would
  // patch bytes the plan never saw.
  if (!s.main_writes_done || s.main_writes_rejected) {
    // The state may have been saved with or without the plan applied: a
    // guarded byte may hold the stock byte or the plan's own.
    const std::map<uint32_t, uint8_t> planned = planned_bytes(plan);
    uint32_t failed_at = 0;
    if (!guards_hold(plan, &planned, failed_at)) {
      psx_log("quorvalen: mod plan %s rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
              plan.fingerprint.c_str(), failed_at);
      s.main_writes_done = 0;
      s.main_writes_rejected = 0;
      return;
    }
  }
  apply_main_writes(plan);
  s.main_writes_done = 1;
  s.main_writes_rejected = 0;
  call_savestate_callbacks(s);
  if (has_main_write(plan))
    psx_log_out("quorvalen: reapplied mod plan %s after savestate restore\n", plan.fingerprint.c_str());
}

void psx_mod_set_disc_request_provider(int (*provider)(int *ready)) {
  RuntimeModule &m = g_runtime_module;
  if (!provider) {
    m.disc_request_provider = nullptr;
    m.disc_request_owner = nullptr;
    return;
  }
  const RuntimeMods &s = runtime_state();
  if (!plugins_may_act(s) || !s.activation_open || !s.current_plugin || mod_machine().netplay_active()) return;
  m.disc_request_provider = provider;
  m.disc_request_owner = s.current_plugin;
}

int mod_runtime_disc_request(int *ready) {
  if (!ready) return 0;
  *ready = 0;
  const RuntimeModule &m = g_runtime_module;
  const RuntimeMods &s = runtime_state();
  if (!m.disc_request_provider || !plugins_may_act(s) || mod_machine().netplay_active()) return 0;
  if (!mod_machine().game_started()) return 0;
  PluginCall call(m.disc_request_owner, nullptr);
  return m.disc_request_provider(ready);
}

void mod_runtime_set_mounted_disc_resolver(ModMountedDiscPathFn path, ModMountedDiscIndexFn index) {
  g_runtime_module.mounted_disc_path = path;
  g_runtime_module.mounted_disc_index = index;
}

int psx_mod_mounted_disc(void) {
  return g_runtime_module.mounted_disc_index ? g_runtime_module.mounted_disc_index() : 0;
}

void mod_runtime_enable_disc_patches(void) { runtime_state().disc_patches_enabled = 1; }

int psx_mod_game_started(void) { return mod_machine().game_started(); }

}  // extern "C"
