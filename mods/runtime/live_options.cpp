// mods/runtime/live_options.cpp — the option values the committed plan gives
// a plugin's feature, the option-changed callbacks through which a plugin
// takes a change while the game runs, the live overrides that shadow the
// plan until the next commit, and saving the player's selection.
//
// Emulation thread only; the in-game menu's edits reach it through the
// host's pause service.
#include <cstring>
#include <map>
#include <string>

#include "diag/log.h"
#include "mods/runtime/live_options.h"
#include "mods/runtime/machine_services.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"

namespace QuorvalenV4 {
namespace {

// Registered before start-up, never removed; the last registration wins.
std::map<std::string, PsxModOptionChangedFn> &option_changed_plugins() {
  static std::map<std::string, PsxModOptionChangedFn> callbacks;
  return callbacks;
}

// Live option key to the value that overrides the committed plan's.
std::map<std::string, std::string> &live_option_values() {
  static std::map<std::string, std::string> values;
  return values;
}

// The unit separator keeps the three parts apart: without it, "ab" with "c" and "a" with "bc"
// would share one key.
std::string live_option_key(const char *package, const char *feature, const char *option) {
  return std::string(package) + '\x1F' + feature + '\x1F' + option;
}

// Both flags are needed, since a session is initialised before any plan is committed and
// forgetting a plan clears only commit_done.
bool plan_committed(const RuntimeMods &s) { return s.initialized && s.commit_done; }

bool plan_has_feature(const RuntimeMods &s, const char *package, const char *feature) {
  for (const ModResolution::Plugin &p : s.committed_plan.plugins)
    if (p.package == package && p.feature == feature) return true;
  return false;
}

// Looks up with find, not operator[], so asking about an unknown plugin adds no empty entry.
PsxModOptionChangedFn callback_of(const std::string &plugin_id) {
  const auto &callbacks = option_changed_plugins();
  const auto it = callbacks.find(plugin_id);
  return it == callbacks.end() ? nullptr : it->second;
}

// Needs room for the terminating zero: "on" takes a buffer of at least 3 bytes. A value that does
// not fit is refused whole, never cut short, and an empty value also reports 0.
int copy_out(const std::string &value, char *buffer, uint32_t size) {
  if (value.empty() || size < value.size() + 1) return 0;
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  return 1;
}

}  // namespace

void reset_live_option_overrides() { live_option_values().clear(); }

void mod_clear_option_changed_plugins_for_tests() { option_changed_plugins().clear(); }

}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" {

int psx_mod_register_option_changed_plugin(const char *plugin_id, PsxModOptionChangedFn callback) {
  if (!plugin_id || !*plugin_id || !callback) return 0;
  option_changed_plugins()[plugin_id] = callback;
  return 1;
}

// Capable means that at least one plugin of the feature in the committed plan has a callback; a
// registered plugin outside the plan does not count.
int psx_mod_option_live_capable(const char *package, const char *feature) {
  const RuntimeMods &s = runtime_state();
  if (!package || !feature || !plan_committed(s)) return 0;
  for (const ModResolution::Plugin &p : s.committed_plan.plugins)
    if (p.package == package && p.feature == feature && callback_of(p.id)) return 1;
  return 0;
}

// A live override is looked up first and the committed plan answers only when there is none. An
// override holding an empty text still hides the plan's value, and the call returns 0.
int psx_mod_option_value(const char *package, const char *feature, const char *option, char *buffer, uint32_t size) {
  // Emptied before any check, so a caller that ignores a 0 result still reads a valid, empty
  // string.
  if (buffer && size) buffer[0] = '\0';
  const RuntimeMods &s = runtime_state();
  if (!package || !feature || !option || !buffer || size == 0 || !plan_committed(s)) return 0;
  try {
    const auto &live = live_option_values();
    const auto it = live.find(live_option_key(package, feature, option));
    if (it != live.end()) return copy_out(it->second, buffer, size);
    return copy_out(s.catalog.feature_option_value(s.committed_plan, package, feature, option), buffer, size);
  } catch (...) {
    // Exceptions must not pass through the C interface, so they become the ordinary 0 with an
    // empty buffer.
    buffer[0] = '\0';
    return 0;
  }
}

// Answers for the plugin recorded as running now, and gives 0 when there is none. A null option
// needs no test here, because psx_mod_option_value refuses it.
int psx_mod_current_option_value(const char *option, char *buffer, uint32_t size) {
  if (buffer && size) buffer[0] = '\0';
  const ModResolution::Plugin *p = runtime_state().current_plugin;
  if (!p) return 0;
  return psx_mod_option_value(p->package.c_str(), p->feature.c_str(), option, buffer, size);
}

// Returns 1 when at least one callback accepts the value, 0 when the change is refused, and -1
// during netplay, so the caller can tell that case apart.
int psx_mod_set_option_live(const char *package, const char *feature, const char *option, const char *value) {
  if (!package || !feature || !option || !value) return 0;
  if (mod_machine().netplay_active()) return -1;
  const RuntimeMods &s = runtime_state();
  if (!plan_committed(s) || !plan_has_feature(s, package, feature)) return 0;
  if (!psx_mod_option_live_capable(package, feature)) return 0;

  auto &live = live_option_values();
  const std::string key = live_option_key(package, feature, option);
  const auto previous = live.find(key);
  const bool had_previous = previous != live.end();
  // A copy is needed, because the assignment below overwrites the text that the iterator refers
  // to.
  const std::string previous_value = had_previous ? previous->second : std::string();
  // Stored before the callbacks run, so a callback that reads the option back gets the new value
  // and not the old one.
  live[key] = value;

  bool accepted = false;
  for (const ModResolution::Plugin &p : s.committed_plan.plugins) {
    if (p.package != package || p.feature != feature) continue;
    const PsxModOptionChangedFn callback = callback_of(p.id);
    if (!callback) continue;
    PluginCall call(&p, nullptr);
    // The callback stands left of the || on purpose: with the operands swapped, the first
    // acceptance would keep later callbacks from being called.
    accepted = (callback(option, value) != 0) || accepted;  // every callback hears the change
  }
  if (accepted) return 1;
  // When every callback refuses, the earlier state returns exactly. Erasing a key that was not
  // there before matters, since an empty entry would hide the plan's value.
  if (had_previous)
    live[key] = previous_value;
  else
    live.erase(key);
  return 0;
}

// Needs an initialised session but no committed plan. Live overrides are kept in this file's own
// map, outside the catalog, so saving does not write them.
int psx_mod_save_selection(void) {
  RuntimeMods &s = runtime_state();
  if (!s.initialized) return 0;
  std::string error;
  if (s.catalog.save_state(&error)) return 1;
  psx_log("quorvalen: mods: could not save state.toml: %s\n", error.c_str());
  return 0;
}

}  // extern "C"
