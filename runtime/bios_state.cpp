// runtime/bios_state.cpp — the active BIOS image and the game-start flag.
//
// Holds what the bus and the kernel verification read of the active BIOS
// backend. The backend registry, the dispatcher and the full game-start
// detection replace the setters here when they are built.
#include "runtime/include/psx_bios.h"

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
  uint32_t entry_phys = 0;
};
GameStart g;
}  // namespace

extern "C" {

void fntrace_set_game_range(uint32_t entry, uint32_t unused) {
  (void)unused;
  g.started = 0;
  g.entry_phys = entry & 0x1FFFFFFFu;
}

int fntrace_is_game_started(void) { return g.started; }
void fntrace_restore_game_started(int flag) { g.started = flag != 0; }

}  // extern "C"
