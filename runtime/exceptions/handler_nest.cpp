// runtime/exceptions/handler_nest.cpp — see handler_nest.h.
//
// Without the open exception the handler's return would only be dispatched
// further and every such exception would nest one more dispatch loop.
#include "runtime/exceptions/handler_nest.h"

#include "diag/guest/guest_view.h"
#include "runtime/exceptions/exception_state.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_runtime.h"

#include <cstdint>

using qv::exceptions::s_exception;

namespace {

// What the nested handler run changes and puts back.
struct HandlerNest {
  int32_t in_exception;
  int32_t escape_reason;
  int32_t rfe_pending;
  uint32_t real_epc;
  void *owner_fiber;
  int32_t pending_jump;
  int exec_phase;
  int dispatch_depth;
  int bb_defer;
  // Put back only when an escape is caught, as are bb_defer and mod_ctx; close_nest leaves these
  // three alone.
  int32_t host_call_depth;
  ModFunctionEntryContext mod_ctx;
};

// Runs once on each way out of the nest. Saved values go back as they were, so a nest opened
// inside another leaves in_exception at 1 and takes nest_depth from 2 to 1.
void close_nest(const HandlerNest &n) {
  --s_exception.escape_catchers;
  s_exception.in_exception = n.in_exception;
  psx_interrupts_state_changed();  // the block end's handler state ends with the handler
  // The test keeps the depth from going negative if it was cleared during the run.
  if (s_exception.nest_depth > 0) --s_exception.nest_depth;
  s_exception.owner_fiber = n.owner_fiber;
  g_pending_exception_longjmp = n.pending_jump;
  g_exec_phase = n.exec_phase;
  g_psx_dispatch_depth = n.dispatch_depth;
  g_exc_escape_reason = n.escape_reason;
  g_rfe_escape_pending = n.rfe_pending;
  g_exception_real_epc = n.real_epc;
}

}  // namespace

bool qv::exceptions::psx_run_handler_nested(CPUState *cpu, uint32_t handler) {
  HandlerNest n{};
  n.in_exception = s_exception.in_exception;
  n.escape_reason = g_exc_escape_reason;
  n.rfe_pending = g_rfe_escape_pending;
  n.real_epc = g_exception_real_epc;
  n.owner_fiber = s_exception.owner_fiber;
  n.pending_jump = g_pending_exception_longjmp;
  n.exec_phase = g_exec_phase;
  n.dispatch_depth = g_psx_dispatch_depth;
  n.bb_defer = g_psx_cyc_bb_defer;
  n.host_call_depth = s_exception.host_call_depth;
  g_psx_mod_hooks.mod_runtime_function_entry_context_save(&n.mod_ctx);

  s_exception.in_exception = 1;
  psx_interrupts_state_changed();
  ++s_exception.nest_depth;
  s_exception.owner_fiber = psx_fiber_current();
  g_pending_exception_longjmp = 0;
  g_exc_escape_reason = 0;
  g_rfe_escape_pending = 0;
  // Reads the EPC that the caller's exception entry wrote, so that entry must come before this
  // call.
  g_exception_real_epc = cpu->cop0[PSX_COP0_EPC];
  g_exec_phase = 3;
  g_psx_dispatch_depth = 0;
  ++s_exception.epoch;
  // Counted last before the try and uncounted first in close_nest, so the count covers the span in
  // which the catch below can take an escape.
  ++s_exception.escape_catchers;

  bool returned = false;
  uint32_t pc = handler;
  try {
    for (;;) {
      try {
        psx_dispatch(cpu, pc);
        // Dispatch ended without an escape, so returned stays false.
        break;
      } catch (const qv::runtime::ExceptionEscape &e) {
        // The throw skipped the exits of the frames it unwound, so what they had changed is set
        // back here before another dispatch or the return.
        g_psx_mod_hooks.mod_runtime_function_entry_context_restore(&n.mod_ctx);
        s_exception.host_call_depth = n.host_call_depth;
        g_psx_dispatch_depth = 0;
        g_psx_cyc_bb_defer = n.bb_defer;  // abandoned translated frames never ran their exits
        // The handler jumped into a restored context: dispatch goes on from cpu->pc inside the
        // same nest, with in_exception still 1 and the depth unchanged. Any other escape code ends
        // the loop as a return.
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

