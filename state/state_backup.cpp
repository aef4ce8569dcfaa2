// state/state_backup.cpp — the machine kept aside while a snapshot loads
// (state_core.h, MachineBackup).
#include <cstdlib>

#include "runtime/include/psx_cycles.h"
#include "state/state_core.h"

namespace qv::state {

MachineBackup::MachineBackup(CPUState *cpu, uint32_t bios, uint32_t entry) : cpu_(cpu), bios_(bios), entry_(entry) {
  if (!core().save_raw(cpu, bios, entry, &data_, &len_)) {
    std::free(data_);
    data_ = nullptr;
  }
}

void MachineBackup::put_back() {
  if (!data_) return;
  core().load_buffer(data_, len_, bios_, entry_, cpu_);
  // Nothing resynchronises after the machine is put back, so the backup's
  // pipeline timing must not pass for the next load's.
  g_boot_state_cpu_timing_restored = 0;
}

}  // namespace qv::state
