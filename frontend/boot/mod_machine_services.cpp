// frontend/boot/mod_machine_services.cpp — the console core, SPU, GPU,
// render passes and texture session as the mod runtime reaches them (two
// tables, registered once), and the mod runtime's resident-pack reports handed
// to the debug server, and the lobby's match record the netplay commits read.
#include "frontend/boot/mod_machine_services.h"

#include "devices/spu/spu.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/menu/host_overlay.h"
#include "gpu/gpu.h"
#include "gpu/gpu_widescreen.h"
#include "mods/mod_resident.h"
#include "mods/netplay/netplay_plans.h"
#include "mods/runtime/guest_machine.h"
#include "mods/runtime/machine_services.h"
#include "render/framegen/render_pass/local_view.h"
#include "render/framegen/render_pass/render_pass.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_selectors.h"
#include "state/netplay/psx_lobby_client.h"
#include "state/netplay/psx_netplay.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "textures/gpu_hd_textures.h"
#include "textures/mod_texture_banks.h"

#include <algorithm>
#include <cstdint>

namespace {

// The machine as the mod runtime reaches it: memory, overrides, immediates
// and the session resets.
void install_machine_services() {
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
      psx_host_set_hud_draw_cb,
      psx_projection_reset_session,
      [] { gpu_ws_set_native_scene_predicate(nullptr); },
      psx_ram_reset_size_request,
      gpu_hd_textures_shutdown,
      fntrace_is_game_started,
      [] { return int(psx_netplay_active()); },
      psx_mod_local_view_scope,
  };
  QuorvalenV4::mod_runtime_set_machine_services(&kServices);
}

// What guest-facing mod code may do: host writes, allocators, guest calls,
// the SPU, the GPU, the widescreen tags and HD textures.
void install_guest_services() {
  static const ModGuestServices kGuest = {
      .host_write_half = psx_host_write_half,
      .host_write_word = psx_host_write_word,
      .ram_size = [] { return g_psx_ram_size; },
      .mod_memory_alloc = psx_mod_memory_alloc,
      .gpu_dma_memory_alloc = psx_mod_gpu_dma_memory_alloc,
      .dma_host_cdrom_write = dma_host_cdrom_write,
      .host_call_begin = psx_snapshot_host_call_begin,
      .host_call_end = psx_snapshot_host_call_end,
      .dispatch_call = psx_dispatch_call,
      .cycle_uncharged_begin = psx_cycle_uncharged_begin,
      .cycle_uncharged_counted = psx_cycle_uncharged_counted,
      .cycle_uncharged_end = psx_cycle_uncharged_end,
      .cycle_count = psx_get_cycle_count,
      .spu_register_sample_bank = spu_register_sample_bank,
      .spu_bind_next_voice_bank = spu_bind_next_voice_bank,
      .spu_private_voice_play = spu_private_voice_play,
      .spu_private_voice_stop = spu_private_voice_stop,
      .spu_private_voice_volume = spu_private_voice_volume,
      .spu_private_voice_active = spu_private_voice_active,
      .spu_write = spu_write,
      .spu_ctrl_read = spu_ctrl_read,
      .spu_dma_write = spu_dma_write,
      .gpu_set_gp0_source = gpu_set_gp0_source,
      .gpu_write_gp0 = gpu_write_gp0,
      .gpu_write_gp1 = gpu_write_gp1,
      .display_width = [] {
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        return int(info.width);
      },
      .display_height = [] {
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        return int(info.height);
      },
      .ws_x_margin = psx_ws_x_margin,
      .ws_configured_x_reveal = gpu_ws_configured_x_reveal,
      .ws_tag_hud_primitive = gpu_ws_tag_hud_primitive,
      .ws_tag_hud_prim = gpu_ws_tag_hud_prim,
      .ws_tag_world_primitive = gpu_ws_tag_world_primitive,
      .ws_tag_screen_mask_quad = gpu_ws_tag_screen_mask_quad,
      .ws_tag_radial_screen_mask_quad = gpu_ws_tag_radial_screen_mask_quad,
      .ws_tag_feedback_rect = gpu_ws_tag_feedback_rect,
      .ws_set_adaptive_backdrop_preload = gpu_ws_set_adaptive_backdrop_preload,
      .hd_textures_configure = gpu_hd_textures_configure,
      .hd_textures_pack_configured = [] {
        HdTextureDiag diag;
        gpu_hd_textures_get_diag(&diag);
        return diag.root[0] ? 1 : 0;
      },
      .hd_textures_set_dump_enabled = gpu_hd_textures_set_dump_enabled,
      .hd_textures_reload = gpu_hd_textures_reload,
  };
  QuorvalenV4::mod_runtime_set_guest_services(&kGuest);
}

// The debug server's resident-pack reports, the lobby record and the
// mod texture banks' guest access.
void install_reports_and_banks() {
  // The debug server's resident-pack reports: its frame window is signed
  // (a negative upper bound: none) and its buffer sizes are size_t.
  static const DebugResidentSource kResident = {
      [](char *buffer, size_t size) {
        return psx_resident_status_json(buffer, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX)));
      },
      [](char *buffer, size_t size, int64_t frame_lo, int64_t frame_hi, int count) {
        return psx_resident_events_json(buffer, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX)),
                                        frame_lo < 0 ? 0 : static_cast<uint64_t>(frame_lo),
                                        frame_hi < 0 ? UINT64_MAX : static_cast<uint64_t>(frame_hi),
                                        count < 0 ? 0u : static_cast<uint32_t>(count));
      },
  };
  debug_set_resident_source(&kResident);
  QuorvalenV4::mod_runtime_set_lobby_match_source(psx_lobby_match_caps);

  // Packet arenas lie in the GPU-DMA mod memory, which the raw read reaches
  // (the checked peek knows only RAM, scratchpad and ROM).
  static const ModTextureBankGuest kBanks = {
      psx_mod_alloc_gpu_dma_memory, psx_mod_host_output_scope, [](uint32_t address, uint32_t *out) {
        *out = psx_peek_word_untraced(address);
        return 1;
      }};
  mod_texture_banks_register_guest(&kBanks);
}

}  // namespace

void mod_machine_services_install() {
  install_machine_services();
  install_guest_services();
  install_reports_and_banks();
}
