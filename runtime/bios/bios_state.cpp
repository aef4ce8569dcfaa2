// runtime/bios/bios_state.cpp — the active BIOS image and the moment the game
// proper starts.
//
// The bus and the kernel verification read the active backend through the
// copies here (psx_bios_activate fills them). The game has started once the
// dispatcher reaches the game's entry point, or any unchanged game text when
// the text image is registered; that moment is marked once per boot. While
// it is still to come and an entry is known, the dispatch trace hook runs
// the check at every dispatch (fntrace_watch_game_start); once it is marked
// the hook stops asking, so a started game costs the dispatch nothing.
#include "devices/cdrom/cdrom.h"
#include "diag/trace/fntrace.h"
#include "runtime/exceptions/interrupts_links.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

#include <cstdint>

extern "C" {

const PsxBiosBackend *psx_bios_active = nullptr;
PsxBiosImage psx_bios_image = {};
const BiosKernelBody *psx_bios_kernel_bodies = nullptr;
uint32_t psx_bios_kernel_body_count = 0;
const BiosKernelPatchRange *psx_bios_kernel_patch_ranges = nullptr;
uint32_t psx_bios_kernel_patch_range_count = 0;

}  // extern "C"

namespace {
struct GameStart {
  int started = 0;
  uint32_t entry_phys = 0;  // 0: unknown
};
GameStart g;
}  // namespace

extern "C" {

void fntrace_set_game_range(uint32_t entry, uint32_t unused) {
  (void)unused;
  g.started = 0;
  g.entry_phys = entry & 0x1FFFFFFFu;
  fntrace_watch_game_start(g.entry_phys ? fntrace_maybe_mark_game_started : nullptr);
}

void psx_bios_state_reset_for_tests(void) {
  psx_bios_active = nullptr;
  psx_bios_image = PsxBiosImage{};
  psx_bios_kernel_bodies = nullptr;
  psx_bios_kernel_body_count = 0;
  psx_bios_kernel_patch_ranges = nullptr;
  psx_bios_kernel_patch_range_count = 0;
  g = GameStart{};
  fntrace_watch_game_start(nullptr);
}

int fntrace_is_game_started(void) { return g.started; }
void fntrace_restore_game_started(int flag) {
  g.started = flag != 0;
  fntrace_watch_game_start(!g.started && g.entry_phys ? fntrace_maybe_mark_game_started : nullptr);
}

void fntrace_mark_game_started(CPUState *cpu) {
  if (g.started) return;
  g.started = 1;
  fntrace_watch_game_start(nullptr);
  dirty_ram_clear_image_baseline();
  memory_clear_low_boot_scratch();
  cdrom_notify_game_started();
  g_psx_session.boot_state_trigger_capture(cpu);
}

void fntrace_maybe_mark_game_started(CPUState *cpu, uint32_t pc) {
  if (g.started || !g.entry_phys) return;
  if ((pc & 0x1FFFFFFFu) == g.entry_phys ||
      (dirty_ram_text_image_registered() && psx_game_address_in_text(pc) && psx_game_text_native_ok(pc)))
    fntrace_mark_game_started(cpu);
}

}  // extern "C"
