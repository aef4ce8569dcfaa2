// frontend/mod_machine_services.cpp — the console core, GPU, render passes and
// texture session as the mod runtime reaches them (one table, registered once).
#include "frontend/mod_machine_services.h"

#include "gpu/gpu_widescreen.h"
#include "mods/runtime/machine_services.h"
#include "render/framegen/render_pass.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_selectors.h"
#include "state/psx_netplay.h"
#include "textures/gpu_hd_textures.h"

void mod_machine_services_install() {
  // The host's heads-up-display callback and local-view render passes do
  // not exist in this program yet: their slots stay empty.
  static const ModMachineServices kServices = {
      psx_read_byte,
      psx_read_half,
      psx_read_word,
      psx_peek_word,
      psx_host_write_byte,
      dirty_ram_mark_executable_range,
      func_override_add_package_scoped,
      func_override_reset_package_armed,
      func_override_install,
      func_override_active,
      psx_mod_immediate_begin_activation,
      psx_mod_immediate_end_activation,
      [] { return g_psx_mod_immediate_live; },
      psx_mod_immediate_select,
      nullptr,
      psx_projection_reset_session,
      [] { gpu_ws_set_native_scene_predicate(nullptr); },
      psx_ram_reset_size_request,
      gpu_hd_textures_shutdown,
      fntrace_is_game_started,
      [] { return int(psx_netplay_active()); },
      nullptr,
  };
  QuorvalenV4::mod_runtime_set_machine_services(&kServices);
}
