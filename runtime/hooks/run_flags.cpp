// runtime/hooks/run_flags.cpp — the run-mode flags and execution bitmaps that the
// execution core, translated code and the layers above it share.
//
// The core and translated code read these on their hot paths, so the core
// owns them; run-time loaded code (dyncode/), the mod runtime (mods/) and
// render passes (render/) set them once they are built. They stay plain C
// variables because generated C11 code reads them by name.
#include "runtime/include/psx_data_shards.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_render_pass.h"
#include "runtime/include/psx_ws_sites.h"

namespace {
constexpr uint32_t kTextImageLo = 0x10000;         // a PS-X EXE's usual load address
constexpr uint32_t kOverlayRegionFloor = 0x98000;
}  // namespace

extern "C" {
// Run-time loaded code.
uint32_t g_dirty_ram_exec_page_bitmap[PSX_DIRTY_RAM_PAGE_WORDS];
uint32_t g_dirty_ram_exec_pc_bitmap[PSX_DIRTY_RAM_PC_WORDS];
uint32_t g_dirty_ram_dispatch_pc_bitmap[PSX_DIRTY_RAM_PC_WORDS];
uint32_t g_dirty_ram_dispatch_seg_bitmap[3 * PSX_DIRTY_RAM_PC_WORDS];
uint32_t g_dirty_safe_resume_pc = 0;
int g_cosim_dirty_pump_site = 0;
uint32_t g_dirty_interp_active = 0;
uint32_t g_precise_mode = 0;
int g_idle_note_suppress = 0;
int g_call_unit_depth = 0;
uint32_t g_psx_precise_slice = 0;
int g_ls_mode = 0;
int g_ls_replay_active = 0;
int g_ls_suppress_record = 0;
int g_ds_recording = 0;
void (*g_overlay_flush_pending_cycles)(void) = nullptr;
uint32_t g_text_image_lo = kTextImageLo;
uint32_t g_overlay_region_floor = kOverlayRegionFloor;

// The widescreen engine's hooks, for shard libraries and BIOS modules.
void *const *g_psx_ws_shard_hooks = nullptr;
// Test observation (psx_dispatch.h).
PsxObserveFn g_psx_observe = nullptr;

// Mods and render passes.
int g_psx_mod_guest_functions = 0;
int (*g_psx_projection_command)(CPUState *cpu, uint32_t command, bool charge_latency) = nullptr;

void psx_text_image_reset_for_tests(void) {
  g_text_image_lo = kTextImageLo;
  g_overlay_region_floor = kOverlayRegionFloor;
}
}
