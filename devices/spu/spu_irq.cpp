// devices/spu/spu_irq.cpp — the SPU interrupt: the interrupt address register
// matched against every sound-RAM access the hardware makes.
#include "devices/spu/spu_internal.h"
#include "runtime/include/psx_interrupts.h"

namespace qv::spu {

// The register holds an address in 8-byte units; an access of len bytes at
// addr covers the units from addr >> 3 to its last byte's unit. Only the
// first match raises interrupt 9: the flag holds until the guest writes the
// control register with bit 6 clear.
void spu_irq_check(uint32_t addr, uint32_t len) {
  if (!irq_enabled() || s_spu.irq_flag) return;
  const uint32_t target = s_spu.regs[kIrqAddr];
  const uint32_t first = (addr >> 3) & 0xFFFF;
  const uint32_t last = ((addr & kRamMask) + len - 1) >> 3;
  if (target < first || target > last) return;
  s_spu.irq_flag = 1;
  psx_irq_raise(PSX_IRQ_SPU, static_cast<int32_t>(target * 8));
  spu_event_record(SPU_EVENT_IRQ, 0xFF, target * 8);
}

}  // namespace qv::spu
