// mods/runtime/machine_services.cpp — the registered machine services, with
// every missing slot filled by its harmless stand-in so that callers never
// test for null.
#include "mods/runtime/machine_services.h"

namespace QuorvalenV4 {
namespace {

uint32_t read_nothing(uint32_t) { return 0; }
// Reports failure and leaves the output word untouched, so a caller must check the result before
// using it.
int peek_nothing(uint32_t, uint32_t *) { return 0; }
void write_nothing(uint32_t, uint32_t) {}
int override_refused(const char *, uint32_t, ModOverrideFn, const uint32_t *, uint32_t, int32_t, ModOverrideWrapper,
                     void *) {
  return 2;
}
int int_nothing() { return 0; }
void nothing() {}
void no_hud(ModHudDrawFn, void *) {}
uint32_t select_nothing(uint32_t) { return 0; }

// Filled by position, so the entries must follow the member order of ModMachineServices. Many
// slots share a signature, and a swap between those would still compile.
constexpr ModMachineServices kNoServices = {
    read_nothing, read_nothing, read_nothing, peek_nothing, write_nothing, write_nothing,
    override_refused, int_nothing, nothing, int_nothing,
    nothing, nothing, int_nothing, select_nothing,
    no_hud,
    nothing, nothing, nothing, nothing,
    int_nothing, int_nothing, int_nothing,
};

// All three arguments must have the same function type, so a service paired with a slot of another
// signature fails to compile.
template <typename Fn>
void take(Fn &slot, Fn given, Fn fallback) {
  slot = given ? given : fallback;
}

}  // namespace

ModMachineServices g_mod_machine_services = kNoServices;

void mod_runtime_set_machine_services(const ModMachineServices *services) {
  const ModMachineServices &in = services ? *services : kNoServices;
  const ModMachineServices &d = kNoServices;
  ModMachineServices &m = g_mod_machine_services;
  take(m.read_byte, in.read_byte, d.read_byte);
  take(m.read_half, in.read_half, d.read_half);
  take(m.read_word, in.read_word, d.read_word);
  take(m.peek_word, in.peek_word, d.peek_word);
  take(m.host_write_byte, in.host_write_byte, d.host_write_byte);
  take(m.mark_executable_range, in.mark_executable_range, d.mark_executable_range);
  take(m.override_add_package_scoped, in.override_add_package_scoped, d.override_add_package_scoped);
  take(m.override_reset_package_armed, in.override_reset_package_armed, d.override_reset_package_armed);
  take(m.override_install, in.override_install, d.override_install);
  take(m.override_active, in.override_active, d.override_active);
  take(m.immediate_begin_activation, in.immediate_begin_activation, d.immediate_begin_activation);
  take(m.immediate_end_activation, in.immediate_end_activation, d.immediate_end_activation);
  take(m.immediate_live, in.immediate_live, d.immediate_live);
  take(m.immediate_select, in.immediate_select, d.immediate_select);
  take(m.set_hud_draw_callback, in.set_hud_draw_callback, d.set_hud_draw_callback);
  take(m.projection_reset_session, in.projection_reset_session, d.projection_reset_session);
  take(m.clear_native_scene_predicate, in.clear_native_scene_predicate, d.clear_native_scene_predicate);
  take(m.ram_reset_size_request, in.ram_reset_size_request, d.ram_reset_size_request);
  take(m.hd_textures_shutdown, in.hd_textures_shutdown, d.hd_textures_shutdown);
  take(m.game_started, in.game_started, d.game_started);
  take(m.netplay_active, in.netplay_active, d.netplay_active);
  take(m.local_view_scope, in.local_view_scope, d.local_view_scope);
}

}  // namespace QuorvalenV4
