// runtime/exceptions/interrupts_links.h — what the interrupt, exception, dispatch and
// BIOS modules ask of the services around them: the session services above
// the core (savestates, netplay, the self-check) through the hook table
// state/ registers (psx_session.h), the run loop and the BIOS-thread layer
// directly.
#ifndef QV_RUNTIME_INTERRUPTS_LINKS_H
#define QV_RUNTIME_INTERRUPTS_LINKS_H

#include <stdint.h>

#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_session.h"

namespace qv::exceptions {

// The serial port's card-transfer flag and progress counter as the vertical
// blank's card hold reads them; null restores the serial port's own (tests
// drive the hold through this).
void interrupts_set_serial_probe(int32_t (*card_active)(void), uint32_t (*seq)(void));

}  // namespace qv::exceptions

namespace qv::exceptions::links {

inline bool netplay_active() { return g_psx_session.netplay_active() != 0; }
inline bool selfcheck_active() { return g_psx_session.selfcheck_enabled() != 0; }
inline bool top_level_resume_active() { return psx_scheduler_top_level_resume_active() != 0; }
inline bool dispatchable(uint32_t pc) { return psx_is_dispatchable(pc) != 0; }
inline bool hle_scheduler() { return psx_hle_scheduler_enabled() != 0; }
inline void *fiber_current() { return psx_fiber_current(); }

}  // namespace qv::exceptions::links

#endif
