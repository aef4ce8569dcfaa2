// runtime/exceptions/exception_state.h — state shared by the interrupt check
// (interrupts.cpp), exception entry and return (exception.cpp) and the idle
// skip (idle_skip.cpp). One record, defined in exception.cpp.
//
// runtime/exceptions/ holds those three with the nested handlers, SYSCALL and
// the refused instructions; it reaches the session services above the core
// only through interrupts_links.h.
#ifndef QV_RUNTIME_EXCEPTION_STATE_H
#define QV_RUNTIME_EXCEPTION_STATE_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

namespace qv::exceptions {

struct ExceptionState {
  int32_t in_exception = 0;         // 1 while a handler runs nested
  int32_t nest_depth = 0;           // handler runs open
  uint64_t entries_total = 0;
  uint64_t reentry_blocks = 0;
  uint64_t cooldown_until = 0;      // no delivery before this cycle; 0 none
  uint32_t compiled_resume_pc = 0;  // latched by the check and the dispatch entry
  uint32_t last_check_pc = 0;
  uint64_t last_check_cycle = UINT64_MAX;  // UINT64_MAX: none
  uint64_t epoch = 0;               // one per entry, for the shard loader's fix-up
  void *owner_fiber = nullptr;      // fiber that entered the open exception
  int32_t escape_catchers = 0;      // nested handler runs able to take an escape
  int32_t sched_escape_catchers = 0;  // run loops whose catch is in place (SchedulerEscapeScope)
  int32_t defer_pending = 0;        // a thread switch the handler made, carried out later
  uint32_t defer_from = 0;          // TCB addresses
  uint32_t defer_target = 0;
  int32_t host_call_depth = 0;
  uint32_t state_code = 0;          // 0x100 delivered, 0x201..0x204 refusals
};
extern ExceptionState s_exception;

// Delivers the interrupt the check decided on (entry, nested run, return).
void exception_deliver(CPUState *cpu);
// Runs a thread switch the last handler deferred (outside exceptions).
void exception_try_deferred_switch(CPUState *cpu);
// Clears what interrupts_init and the resync after a snapshot load clear.
void exception_reset_state();
// Each file forgets the environment switches it cached (tests only; see
// psx_runtime_switches_reset, and interrupts_forget_switches, which forgets
// those of the whole folder and of the traps).
void exception_forget_switches();
void idle_skip_forget_switches();
void interrupts_forget_switches();

}  // namespace qv::exceptions

// psx_check_interrupts_dispatch_entry with the whole check wherever the
// entry was not checked at this cycle; the tests hold the two equal.
extern "C" void psx_check_interrupts_dispatch_entry_reference(CPUState *cpu, uint32_t pc);

#endif
