// state/snapshot/boot_state_capture.cpp — the one-shot boot capture: a compressed
// snapshot written at the moment the game proper starts, when a path was
// armed (boot_state_set_capture). Nothing in this program arms one.
#include "state/snapshot/boot_state.h"
#include "state/snapshot/boot_state_internal.h"

namespace qv::state {

BootCapture &boot_capture() {
  static BootCapture *c = new BootCapture();
  return *c;
}

}  // namespace qv::state

extern "C" void boot_state_trigger_capture(CPUState *cpu) {
  qv::state::BootCapture &c = qv::state::boot_capture();
  if (c.path.empty() || !c.save) return;
  const std::string path = c.path;
  c.path.clear();  // one shot, whatever happens
  c.save(cpu, c.bios_checksum, c.entry_pc, path.c_str());
}
