// runtime/syscall.cpp — the SYSCALL trap of translated code.
//
// Critical sections (a0 = 1, 2) are done natively and ChangeThread (a0 = 3)
// goes to the BIOS-thread layer. Every other code is a real exception: the
// R3000A entry is made on the CPUState and the guest's handler runs nested
// as an open exception, like interrupt delivery, so that the handler's RFE
// ends the nest by an exception escape and execution goes on where the
// handler returned to (normally the instruction after the SYSCALL). Without
// the open exception the handler's return would only be dispatched further
// and every SYSCALL would nest one more dispatch loop.
#include <cstdio>

#include "diag/crash_trace.h"
#include "runtime/exception_state.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_traps.h"
#include "runtime/neighbours.h"

namespace {

constexpr uint32_t kSrBev = 1u << 22;
constexpr uint32_t kCauseExcCode = 0x7Cu;
constexpr uint32_t kExcSyscall = 8;
constexpr uint32_t kSrEnterMask = 0x401u;  // IEc, and the mask bit of the interrupt controller's line

// What the nested handler run changes and puts back.
struct SyscallNest {
  int32_t in_exception;
  int32_t escape_reason;
  int32_t rfe_pending;
  uint32_t real_epc;
  void *owner_fiber;
  int32_t pending_jump;
  int exec_phase;
  int dispatch_depth;
  int bb_defer;
  int32_t host_call_depth;
  ModFunctionEntryContext mod_ctx;
};

void close_nest(const SyscallNest &n) {
  --exc.escape_catchers;
  exc.in_exception = n.in_exception;
  if (exc.nest_depth > 0) --exc.nest_depth;
  exc.owner_fiber = n.owner_fiber;
  g_pending_exception_longjmp = n.pending_jump;
  g_exec_phase = n.exec_phase;
  g_psx_dispatch_depth = n.dispatch_depth;
  g_exc_escape_reason = n.escape_reason;
  g_rfe_escape_pending = n.rfe_pending;
  g_exception_real_epc = n.real_epc;
}

// Runs the handler as an open exception; true when it left by RFE (or by a
// jump into a context it restored and a later RFE).
bool run_handler_nested(CPUState *cpu, uint32_t handler) {
  SyscallNest n{};
  n.in_exception = exc.in_exception;
  n.escape_reason = g_exc_escape_reason;
  n.rfe_pending = g_rfe_escape_pending;
  n.real_epc = g_exception_real_epc;
  n.owner_fiber = exc.owner_fiber;
  n.pending_jump = g_pending_exception_longjmp;
  n.exec_phase = g_exec_phase;
  n.dispatch_depth = g_psx_dispatch_depth;
  n.bb_defer = g_psx_cyc_bb_defer;
  n.host_call_depth = exc.host_call_depth;
  mod_runtime_function_entry_context_save(&n.mod_ctx);

  exc.in_exception = 1;
  psx_interrupts_state_changed();
  ++exc.nest_depth;
  exc.owner_fiber = psx_fiber_current();
  g_pending_exception_longjmp = 0;
  g_exc_escape_reason = 0;
  g_rfe_escape_pending = 0;
  g_exception_real_epc = cpu->cop0[PSX_COP0_EPC];
  g_exec_phase = 3;
  g_psx_dispatch_depth = 0;
  ++exc.epoch;
  ++exc.escape_catchers;

  bool returned = false;
  uint32_t pc = handler;
  try {
    for (;;) {
      try {
        psx_dispatch(cpu, pc);
        break;
      } catch (const psx::ExceptionEscape &e) {
        mod_runtime_function_entry_context_restore(&n.mod_ctx);
        exc.host_call_depth = n.host_call_depth;
        g_psx_dispatch_depth = 0;
        g_psx_cyc_bb_defer = n.bb_defer;  // abandoned translated frames never ran their exits
        if (e.code == PSX_EXC_ESCAPE_RESTORE) {
          pc = cpu->pc;
          continue;
        }
        returned = true;
        break;
      }
    }
  } catch (...) {
    close_nest(n);  // a scheduler escape passing through closes the exception
    throw;
  }
  close_nest(n);
  return returned;
}

int syscall_exception(CPUState *cpu) {
  const uint32_t code = cpu->gpr[4];
  if (cpu->read_word(0x80000080u) == 0) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "SYSCALL %u with no handler @ PC=0x%08X", code, cpu->pc);
    trap_crash(msg);
  }
  cpu->cop0[PSX_COP0_EPC] = cpu->pc;
  cpu->cop0[PSX_COP0_CAUSE] = (cpu->cop0[PSX_COP0_CAUSE] & ~kCauseExcCode) | (kExcSyscall << 2);
  cpu->cop0[PSX_COP0_SR] = psx_sr_push(cpu->cop0[PSX_COP0_SR]);
  const uint32_t handler = (cpu->cop0[PSX_COP0_SR] & kSrBev) ? 0xBFC00180u : 0x80000080u;
  if (!run_handler_nested(cpu, handler)) {
    // The handler's dispatch ended without RFE: leave the mode stack as an
    // RFE would have.
    cpu->cop0[PSX_COP0_SR] = psx_sr_unwind(cpu->cop0[PSX_COP0_SR]);
  }
  return 1;
}

}  // namespace

extern "C" int psx_syscall(CPUState *cpu) {
  switch (cpu->gpr[4]) {
    case 1:  // enter critical section
      cpu->gpr[2] = cpu->cop0[PSX_COP0_SR] & 1u;
      cpu->cop0[PSX_COP0_SR] &= ~1u;
      g_pc0_reason = 3;
      cpu->pc = 0;
      return 0;
    case 2:  // exit critical section
      cpu->cop0[PSX_COP0_SR] |= kSrEnterMask;
      g_pc0_reason = 3;
      cpu->pc = 0;
      return 0;
    case 3:
      return psx_change_thread(cpu);
    default:
      return syscall_exception(cpu);
  }
}
