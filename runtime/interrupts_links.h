// runtime/interrupts_links.h — services the interrupt, exception, dispatch
// and BIOS modules call in parts that a program may link without: the
// savestate, netplay and self-check polls (state/), the GPU's deferred
// present, and the run loop and BIOS-thread layer. They are bound weakly;
// every call site tests the address first and falls back to what the
// service does when it has nothing to do.
#ifndef QV_RUNTIME_INTERRUPTS_LINKS_H
#define QV_RUNTIME_INTERRUPTS_LINKS_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#define QV_WEAK_REF __attribute__((weak))

extern "C" {
// Savestates, rewind, netplay and the self-check.
int32_t psx_netplay_active(void) QV_WEAK_REF;
void psx_netplay_poll_snap(CPUState *cpu, uint32_t pc) QV_WEAK_REF;
int32_t psx_selfcheck_enabled(void) QV_WEAK_REF;
void psx_selfcheck_poll(CPUState *cpu, uint32_t pc) QV_WEAK_REF;
void savestate_poll(CPUState *cpu, uint32_t pc) QV_WEAK_REF;
void psx_rewind_poll(CPUState *cpu, uint32_t pc) QV_WEAK_REF;
void boot_state_trigger_capture(CPUState *cpu) QV_WEAK_REF;
// The GPU's deferred present.
void gpu_vblank_flush_present(void) QV_WEAK_REF;
void gpu_vblank_clear_deferred_present(void) QV_WEAK_REF;
// Run loop and BIOS threads.
int psx_scheduler_top_level_resume_active(void) QV_WEAK_REF;
int psx_is_dispatchable(uint32_t pc) QV_WEAK_REF;
int psx_hle_scheduler_enabled(void) QV_WEAK_REF;
uint32_t psx_sched_current_tcb(CPUState *cpu) QV_WEAK_REF;
void psx_sched_set_current_tcb(CPUState *cpu, uint32_t tcb) QV_WEAK_REF;
void psx_sched_save_context(CPUState *cpu, uint32_t tcb, uint32_t resume_pc) QV_WEAK_REF;
void *psx_fiber_current(void) QV_WEAK_REF;
void psx_fiber_switch(void *fiber) QV_WEAK_REF;
// Kernel-call emulation: reset of its plan when a backend is activated.
void psx_bios_hle_configure(int32_t kernel_calls, int32_t boot_skip) QV_WEAK_REF;
}

// The serial port's card-transfer flag and progress counter as the vertical
// blank's card hold reads them; null restores the serial port's own (tests
// drive the hold through this).
void interrupts_set_serial_probe(int32_t (*card_active)(void), uint32_t (*seq)(void));

namespace links {

inline bool netplay_active() { return psx_netplay_active && psx_netplay_active() != 0; }
inline bool selfcheck_active() { return psx_selfcheck_enabled && psx_selfcheck_enabled() != 0; }
inline bool top_level_resume_active() {
  return psx_scheduler_top_level_resume_active && psx_scheduler_top_level_resume_active() != 0;
}
inline bool dispatchable(uint32_t pc) {
  if (psx_is_dispatchable) return psx_is_dispatchable(pc) != 0;
  return pc != 0 && pc != 0x80000048u;
}
inline bool hle_scheduler() { return !psx_hle_scheduler_enabled || psx_hle_scheduler_enabled() != 0; }
inline void *fiber_current() { return psx_fiber_current ? psx_fiber_current() : nullptr; }

}  // namespace links

#endif
