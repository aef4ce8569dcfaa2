// What the window and presentation library takes from the GPU, the
// execution core and the boot, stood in for the display tests: a 320 x 240
// display whose pixels the test sets, the software backend at scale 1.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <SDL2/SDL.h>

#include "display_standins.h"
#include "frontend/video/diag/runtime_perf_diag.h"
#include "frontend/exit/run_exit.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/code_provider.h"
#include "dyncode/dyncode_session.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_scheduler_run.h"
#include "state/netplay/psx_netplay.h"
#include "gpu/gpu.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"

DisplayStandin g_display_standin;
std::atomic<int> g_deferred_present_clears{0};

extern "C" {
uint64_t s_frame_count = 0;

void gpu_get_display_info(GpuDisplayInfo *out) {
  std::memset(out, 0, sizeof *out);
  out->width = g_display_standin.width;
  out->height = g_display_standin.height;
  out->frame_height = g_display_standin.height;
  out->disabled = g_display_standin.disabled;
}
uint32_t gpu_display_pixel_argb(const GpuDisplayInfo *, int, int) { return g_display_standin.colour; }
void gpu_set_vblank_callback(GpuVblankCallback) {}
void gpu_vblank_clear_deferred_present(void) { ++g_deferred_present_clears; }
int gpu_depth24_stage_scanout(const GpuDisplayInfo *, uint32_t *, int, int) { return 0; }
int gpu_depth24_present_hold_tick(void) { return 0; }
int gpu_display_is_depth24(void) { return g_display_standin.depth24; }
void gpu_depth24_upload_span_reset(void) {}
void gpu_depth24_on_savestate_loaded(void) {}
void gpu_get_gp0_stats(uint64_t *nop, uint64_t *fill, uint64_t *draw, uint64_t *env, uint64_t *copy) {
  for (uint64_t *p : {nop, fill, draw, env, copy})
    if (p) *p = 0;
}
void gpu_ws_get_debug(GpuWsDebug *out) { std::memset(out, 0, sizeof *out); }
int32_t psx_ws_dbg_gate_frame_snapshot(void) { return 0; }
void gte_postfx_projection_enable(int) {}
int gte_postfx_projection_read(GTEPostfxProjection *) { return 0; }

// The widescreen engine's answers the OpenGL renderer's native-wide
// surfaces ask through the host: native-wide drawing is off here.
int psx_ws_prim_in_backdrop(void) { return 0; }
int gpu_ws_nw_flat_backdrop_enabled(void) { return 0; }
int gpu_ws_netplay_local_viewport_width(void) { return 0; }
int gpu_ws_background_requires_full_composite(void) { return 0; }
int g_ws_tex_edge_pct = 0;
int gpu_ws_display_width(void) { return 320; }
int gr_backend(void) { return 0; }
int gr_scale(void) { return 1; }
void gr_set_backend(int kind) { g_display_standin.backend_set = kind; }
void gr_refresh_backend(void) {}
void gr_set_scale(int scale) { g_display_standin.scale_set = scale; }
int gr_render_display_hires(uint32_t *, int, int, int, int, int) { return 0; }
int gr_render_wide_display(uint32_t *, int, int, int, int) { return 0; }
int gr_wide_supported(void) { return 0; }
int32_t psx_video_timing_is_pal(void) { return 0; }
uint32_t psx_video_timing_generation(void) { return 0; }
int fntrace_is_game_started(void) { return 0; }
int g_netplay_active_standin = 0;
int32_t psx_netplay_active(void) { return g_netplay_active_standin; }
// The mod API's display aspects live with the video settings, which the
// display tests do not link: their effect on the frontend's record, without
// the checks.
int psx_mod_set_fixed_display_aspect(unsigned num, unsigned den) {
  settings_set(&SettingsInForce::video_aspect_num, int(num));
  settings_set(&SettingsInForce::video_aspect_den, int(den));
  frontend_set(&FrontendState::ws_adaptive_view, 0);
  return 1;
}
int psx_mod_set_adaptive_display_aspect(unsigned num, unsigned den) {
  frontend_set(&FrontendState::ws_adaptive_view, 1);
  frontend_set(&FrontendState::ws_adaptive_max_num, int(num));
  frontend_set(&FrontendState::ws_adaptive_max_den, int(den));
  return 1;
}
int ws_native_wide_active(void) { return 0; }
int ws_nw_extra(void) { return 0; }
int gpu_ws_present_native_43(void) { return 0; }

// The run loop and the boot's teardown, as the host frame reaches them. Netplay and the self-check come from their libraries' least forms,
// the serial port's pads from the input library's.
void psx_scheduler_top_level_resume_clear(void) {}
// Outside the guest run a return to the lobby is only a request.
int g_lobby_return_requested = 0;
void psx_request_return_to_lobby(void) { g_lobby_return_requested = 1; }
int psx_return_to_lobby_requested(void) { return g_lobby_return_requested; }
// The widescreen engine's netplay split view and the serial port's session
// pads, as the netplay glue reaches them.
int g_netplay_viewport_on = 0, g_netplay_viewport_slot = 0;
void gpu_ws_set_netplay_local_viewport(int on, int slot) {
  g_netplay_viewport_on = on;
  g_netplay_viewport_slot = slot;
}
int gpu_last_frame_vertical_split_screen(void) { return 0; }
void sio_netplay_canonicalize_session_pads(int) {}
// Guest memory and the BIOS boot as load acceleration and the movie skip
// reach them: no boot turbo, an empty RAM.
int psx_bios_hle_boot_turbo_active(void) { return 0; }
uint32_t psx_read_byte(uint32_t) { return 0; }
void psx_host_write_half(uint32_t, uint32_t) {}
// The memory layout the savestate slot checks compare: 2 MiB of RAM, no mod
// layout.
uint32_t memory_get_ram_bytes(void) { return 2u << 20; }
int psx_ram_8mb_active(void) { return 0; }
uint32_t psx_mod_memory_layout_cookie(void) { return 0; }
void psx_set_midframe_audio_pump(PsxMidframePumpFn) {}
void shutdown_runtime(void) {}

// Run-time code as the host frame polls it: no capture, no code provider.
// Its library runs on the execution core, which these tests stand in.
uint64_t g_dirty_ram_insns_run = 0;
void overlay_autocapture_tick(void) {}
const CodeProvider *code_provider_active(void) { return nullptr; }

// The guest clock, interrupt line and CD-ROM DMA channel the devices read
// (the host frame's savestate boost reaches the CD-ROM controller), and the
// vblank period the renderer's guest clock reports.
uint64_t psx_cycle_count = 0;
uint32_t g_psx_vblank_cycles = 564480;
uint32_t i_stat = 0;
uint32_t g_debug_last_store_pc = 0;
uint64_t psx_get_cycle_count(void) { return psx_cycle_count; }
void psx_irq_raise(uint32_t, int32_t) {}
int dma_cdrom_transfer_active(void) { return 0; }
// No render pass runs here (host input asks before it lets the mouse act).
int32_t g_psx_render_pass_active = 0;
uint32_t interrupts_get_cycles_since_vblank(void) { return 0; }
}
// Where the run loop would take its escape, the window test catches this.
void end_run_for_window_close() { throw WindowCloseRequested{}; }

// The machine side of the diagnostics and of the widescreen projection is
// not linked here.
void post_load_probe_on_vblank(int, int) {}
void post_load_probe_arm() {}
RuntimePerfSnapshot *runtime_perf_snapshot(RuntimePerfSnapshot *out, uint64_t) {
  *out = RuntimePerfSnapshot{};
  return out;
}
void runtime_perf_diag_tick() {}
void runtime_perf_bench_print(const RuntimePerfSnapshot &, const RuntimePerfSnapshot &) {}
void refresh_widescreen_projection() {}

int psx_ws_prim_is_tagged(void) { return 0; }
