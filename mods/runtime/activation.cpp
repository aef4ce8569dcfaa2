// mods/runtime/activation.cpp — arming the committed plan for one emulation
// session: the host's HUD hook and every plugin's session are reset, the
// plan's package overrides are armed, the plan's plugins are activated in
// plan order, their guest hooks copied into the active tables and their HUD
// hooks installed. Main thread only.
#include "mods/runtime/activation.h"

#include <algorithm>

#include "mods/runtime/function_overrides.h"
#include "mods/runtime/hook_tables.h"
#include "mods/timing/launch_timing.h"
#include "mods/runtime/machine_services.h"

namespace QuorvalenV4 {
namespace {

// The override's result code when it cannot be armed; 0 when armed.
int arm_override(const RuntimeMods &s, FunctionOverride &o, const ModResolution::Plugin &entry) {
  if (s.netplay_own_view) return 2;  // overrides never change the shared machine in own-view netplay
  return mod_machine().override_add_package_scoped(o.name.c_str(), o.address, o.callback,
                                                   o.guard_count ? o.guard : nullptr, o.guard_count, o.cycle_charge,
                                                   invoke_package_override,
                                                   const_cast<ModResolution::Plugin *>(&entry));
}

const ModResolution::Plugin *first_plan_entry(const ModResolution &plan, const std::string &plugin_id) {
  for (const ModResolution::Plugin &p : plan.plugins)
    if (p.id == plugin_id) return &p;
  return nullptr;
}

// False with the error texts set when an override cannot be armed; the plan
// is then marked not valid and nothing stays armed.
bool arm_package_overrides(RuntimeMods &s) {
  for (FunctionOverride &o : function_override_plugins()) {
    const ModResolution::Plugin *entry = first_plan_entry(s.committed_plan, o.plugin_id);
    if (!entry) continue;
    const int code = arm_override(s, o, *entry);
    if (code == 0) {
      o.armed = 1;
      continue;
    }
    g_runtime_module.override_activation_error =
        "Cannot arm function override " + o.name + " (registration error " + std::to_string(code) + ")";
    s.error_text = g_runtime_module.override_activation_error;
    s.committed_plan.valid = false;
    disarm_package_overrides();
    clear_function_entry_hooks();
    return false;
  }
  return true;
}

// The host's HUD hook while the plan has plugins that draw one.
void draw_plan_huds(int width, int height, void *) {
  for (PsxModHudDrawFn draw : g_runtime_module.hud_hooks) draw(width, height);
}

// The plan's plugins' HUD hooks, each plugin once, in plan order; the host
// hook is installed when there is one.
void install_plan_huds(const ModResolution &plan) {
  std::vector<PsxModHudDrawFn> &hooks = g_runtime_module.hud_hooks;
  for (const ModResolution::Plugin &p : plan.plugins) {
    const PsxModHudDrawFn draw = mod_hud_hook(p.id);
    if (draw && std::find(hooks.begin(), hooks.end(), draw) == hooks.end()) hooks.push_back(draw);
  }
  if (!hooks.empty()) mod_machine().set_hud_draw_callback(draw_plan_huds, nullptr);
}

void activate_plan_plugins(RuntimeMods &s) {
  for (const ModResolution::Plugin &q : s.committed_plan.plugins) {
    HostLaunchTimingScope span(kLaunchPluginCallback, q.package.c_str(), q.feature.c_str());
    PluginCall call(&q, nullptr);
    mod_invoke_activation_plugin(q.id);
    span.set_ok(true);
  }
}

}  // namespace
}  // namespace QuorvalenV4

using namespace QuorvalenV4;

extern "C" void mod_runtime_activate_plugins(void) {
  HostLaunchTimingScope span(kLaunchPluginActivation);
  RuntimeMods &s = runtime_state();
  RuntimeModule &m = g_runtime_module;
  const ModMachineServices &machine = mod_machine();
  // No HUD of the last session draws past here.
  machine.set_hud_draw_callback(nullptr, nullptr);
  m.hud_hooks.clear();
  mod_reset_plugin_sessions();
  m.override_activation_error.clear();
  disarm_package_overrides();
  m.disc_request_provider = nullptr;
  m.disc_request_owner = nullptr;
  machine.projection_reset_session();
  machine.clear_native_scene_predicate();
  machine.ram_reset_size_request();
  machine.hd_textures_shutdown();
  if (!s.initialized || !s.committed_plan.valid) {
    span.set_ok(true);
    return;
  }
  s.disc_extents.clear();
  s.cdda_tracks.clear();
  s.extent_start = 0;
  if (!arm_package_overrides(s)) return;
  machine.override_install();

  {
    // Closed also when a callback unwinds.
    struct OpenActivation {
      RuntimeMods &s;
      explicit OpenActivation(RuntimeMods &r) : s(r) {
        s.activation_open = 1;
        mod_machine().immediate_begin_activation();
      }
      ~OpenActivation() {
        mod_machine().immediate_end_activation();
        s.activation_open = 0;
      }
    } open(s);
    activate_plan_plugins(s);
  }
  clear_function_entry_hooks();
  if (s.initialized && s.committed_plan.valid) {
    fill_hook_tables(s.committed_plan);
    install_plan_huds(s.committed_plan);
  }
  span.set_ok(true);
}

extern "C" const char *mod_runtime_activation_error(void) {
  const std::string &error = g_runtime_module.override_activation_error;
  return error.empty() ? nullptr : error.c_str();
}
