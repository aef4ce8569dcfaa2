// runtime/interrupts_links.h — services the interrupt, exception, dispatch
// and BIOS modules call outside the execution core's own library: the
// savestate, netplay and self-check polls (state/) and the GPU's deferred
// present, which a program may link without. They are bound weakly; every
// call site tests the address first and falls back to what the service does
// when it has nothing to do. The run loop and the BIOS-thread layer are the
// core's own and bound normally.
#ifndef QV_RUNTIME_INTERRUPTS_LINKS_H
#define QV_RUNTIME_INTERRUPTS_LINKS_H

#include <stdint.h>

#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_scheduler_run.h"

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
}

// The serial port's card-transfer flag and progress counter as the vertical
// blank's card hold reads them; null restores the serial port's own (tests
// drive the hold through this).
void interrupts_set_serial_probe(int32_t (*card_active)(void), uint32_t (*seq)(void));

namespace links {

inline bool netplay_active() { return psx_netplay_active && psx_netplay_active() != 0; }
inline bool selfcheck_active() { return psx_selfcheck_enabled && psx_selfcheck_enabled() != 0; }
inline bool top_level_resume_active() { return psx_scheduler_top_level_resume_active() != 0; }
inline bool dispatchable(uint32_t pc) { return psx_is_dispatchable(pc) != 0; }
inline bool hle_scheduler() { return psx_hle_scheduler_enabled() != 0; }
inline void *fiber_current() { return psx_fiber_current(); }

}  // namespace links

#endif
