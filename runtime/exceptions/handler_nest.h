// runtime/exceptions/handler_nest.h — the guest's exception handler run nested on the
// host stack as an open exception, for the exceptions the CPU raises in the
// middle of an instruction stream (SYSCALL, refused instructions): the
// handler's RFE ends the nest by an exception escape, and execution goes on
// where the handler returned to.
#ifndef QV_RUNTIME_HANDLER_NEST_H
#define QV_RUNTIME_HANDLER_NEST_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

namespace qv::exceptions {

// Runs the handler at handler; true when it left by RFE (or by a jump into a
// context it restored and a later RFE), false when its dispatch ended
// without one. The caller made the exception entry (EPC, Cause, SR) first.
bool psx_run_handler_nested(CPUState *cpu, uint32_t handler);

}  // namespace qv::exceptions

#endif
