// state/state_core_machine.cpp — the machine's services to savestates,
// rewind and the self-check (state_core.h): the console core's own
// functions, registered while the program starts.
#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "gpu/gpu.h"
#include "gpu/gpu_display24.h"
#include "mods/mod_netplay.h"
#include "mods/mod_runtime.h"
#include "platform/clock.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_scheduler_run.h"
#include "state/netplay/psx_netplay.h"
#include "state/netplay/psx_netplay_rb.h"
#include "state/savestate/savestate.h"
#include "state/snapshot/boot_state.h"
#include "state/state_core.h"
#include "textures/gpu_hd_textures.h"

namespace qv::state {
namespace {

// Binds the service table to the console core's own functions, with small adapters where one
// service needs several calls or a sampled picture. A static initialiser hands the table to
// register_machine_core, after which core() returns it unless an override is set.
double host_now_ms() { return double(qv::platform::monotonic_ns()) / 1e6; }

void resync(CPUState *cpu) {
  psx_cycles_resync_after_restore(cpu);
  interrupts_resync_after_restore();
  cdrom_accelerate_after_savestate();
}

void resume(uint32_t pc) { psx_scheduler_resume_at(pc); }

// MDEC activity within this many vblanks counts as a movie playing.
constexpr int kMovieRecentVblanks = 8;

// Any one of the three signs is enough, so a movie still counts between decoded frames while its
// audio streams.
int video_playing() {
  return gpu_display_is_depth24() || mdec_recently_active(kMovieRecentVblanks) || cdrom_xa_stream_active() ? 1 : 0;
}

void rewind_thumb(uint32_t *pixels) {
  constexpr int kW = 128, kH = 96;
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const int width = info.width ? info.width : 320, height = info.height ? info.height : 240;
  // Nearest-pixel sampling; the shift by 7 divides by the 128 columns. At 320 x 240, column 64 of
  // row 48 reads pixel (160, 120). The OR binds tighter than the conditional, so only sampled
  // pixels are made opaque and a disabled display stays 0.
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c)
      pixels[r * kW + c] = info.disabled ? 0u : gpu_display_pixel_argb(&info, (c * width) >> 7, r * height / kH) | 0xFF000000u;
}

// Filled by position, so the order must follow CoreServices exactly.
const CoreServices kMachine = {
    host_now_ms,
    psx_irq_resume_context_snapshot_site,
    psx_irq_resume_context_snapshot_pc,
    psx_irq_resume_context_snapshot_safe_at,
    psx_compiled_irq_resume_pc,
    psx_last_irq_check_pc,
    psx_netplay_rb_sticky_bb_pc,
    psx_is_dispatchable,
    psx_mod_function_entry_active,
    psx_hle_scheduler_enabled,
    psx_netplay_active,
    psx_netplay_is_host,
    psx_mod_netplay_savestates_supported,
    boot_state_save,
    boot_state_save_buffer_raw,
    boot_state_load_buffer,
    boot_state_load,
    resync,
    resume,
    savestate_capture_thumb,
    video_playing,
    rewind_thumb,
    gpu_hd_textures_residency_save,
    gpu_hd_textures_residency_load,
};

// The comma expression exists for its side effect: initialising this constant performs the
// registration. kMachine holds only function addresses and is ready before that.
[[maybe_unused]] const bool kRegistered = (register_machine_core(&kMachine), true);

}  // namespace

const CoreServices &machine_core() { return kMachine; }

}  // namespace qv::state
