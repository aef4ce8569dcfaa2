// runtime/exceptions/syscall.cpp — the SYSCALL trap of translated code.
//
// Critical sections (a0 = 1, 2) are done natively and ChangeThread (a0 = 3)
// goes to the BIOS-thread layer. Every other code is a real exception: the
// R3000A entry is made on the CPUState and the guest's handler runs nested
// as an open exception (handler_nest.h), like interrupt delivery, so that
// the handler's RFE ends the nest by an exception escape and execution goes
// on where the handler returned to (normally the instruction after the
// SYSCALL).
#include <cstdio>

#include "runtime/exceptions/handler_nest.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_traps.h"

namespace {

constexpr uint32_t kSrBev = 1u << 22;
constexpr uint32_t kCauseExcCode = 0x7Cu;
constexpr uint32_t kExcSyscall = 8;
constexpr uint32_t kSrEnterMask = 0x401u;  // IEc, and the mask bit of the interrupt controller's line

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
  if (!qv::exceptions::psx_run_handler_nested(cpu, handler)) {
    // The handler's dispatch ended without RFE: leave the mode stack as an
    // RFE would have.
    cpu->cop0[PSX_COP0_SR] = psx_sr_unwind(cpu->cop0[PSX_COP0_SR]);
  }
  return 1;
}

}  // namespace

extern "C" int psx_syscall(CPUState *cpu) {
  if (g_psx_observe) g_psx_observe(PSX_OBSERVE_SYSCALL, cpu->pc);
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
