// plugins/kesto/kesto_draw_debug_overlay.cpp — "kesto.debug_overlay": the
// game's own debug overlay, drawn each time its pause handler runs.
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"

namespace kesto = qv::plugins::kesto;

namespace {

int kesto_debug_overlay_prehook(CPUState *cpu) {
  psx_mod_call_guest(cpu, kesto::addr::kDebugOverlayRoutine, cpu->gpr[kesto::kRa], 0, 0, 0, 0);
  return 0;  // the pause handler runs as usual
}
}  // namespace

void kesto_register_debug_overlay_plugin() {
  static constexpr uint32_t kGuard[] = {0x27BDFFD8};
  psx_mod_register_function_override("kesto.debug_overlay", kesto::addr::kPauseHandler, kesto_debug_overlay_prehook,
                                     kGuard, 1, 0);
}
