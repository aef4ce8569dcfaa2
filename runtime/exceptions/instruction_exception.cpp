// runtime/exceptions/instruction_exception.cpp — the exceptions of instructions the
// processor refuses (reserved instruction, coprocessor unusable), and the
// interpreter's address errors and the interrupt an MTC0 in a branch delay
// slot makes pending, which enter the same way.
//
// Translated code and the interpreter call psx_instruction_exception where
// the console would take the exception; the guest's handler (the kernel's,
// which hands what it does not resolve to the A0 table's unresolved-exception
// entry) runs nested as for SYSCALL, and the caller leaves for the dispatcher
// with the pc the handler returned to.
#include <cstdio>

#include "runtime/exceptions/handler_nest.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_traps.h"

namespace {

constexpr uint32_t kSrBev = 1u << 22;
// Cause.ExcCode of the interpreter's exceptions that come through here too.
constexpr uint32_t kExcInterrupt = 0, kExcAddressLoad = 4, kExcAddressStore = 5;
constexpr uint32_t kCop0BadVaddr = 8;
constexpr uint32_t kCauseBd = 0x80000000u;       // the instruction sat in a branch delay slot
constexpr uint32_t kCauseCe = 0x30000000u;       // coprocessor number of a coprocessor-unusable exception
constexpr uint32_t kCauseExcCode = 0x7Cu;
constexpr uint32_t kRamVector = 0x80000080u;
constexpr uint32_t kRomVector = 0xBFC00180u;

}  // namespace

extern "C" void psx_instruction_exception(CPUState *cpu, uint32_t pc, uint32_t exc_code, uint32_t coprocessor,
                                          uint32_t in_delay_slot) {
  const uint32_t epc = in_delay_slot ? pc - 4u : pc;
  const bool bev = (cpu->cop0[PSX_COP0_SR] & kSrBev) != 0;
  if (!bev && cpu->read_word(kRamVector) == 0) {
    char msg[112];
    if (exc_code == PSX_EXC_COP_UNUSABLE)
      std::snprintf(msg, sizeof msg, "COPROCESSOR %u UNUSABLE with no handler @ PC=0x%08X", coprocessor & 3u, pc);
    else if (exc_code == kExcAddressLoad || exc_code == kExcAddressStore)
      std::snprintf(msg, sizeof msg, "ADDRESS ERROR (%s 0x%08X) with no handler @ PC=0x%08X",
                    exc_code == kExcAddressLoad ? "load" : "store", cpu->cop0[kCop0BadVaddr], pc);
    else if (exc_code == kExcInterrupt)
      std::snprintf(msg, sizeof msg, "INTERRUPT with no handler @ PC=0x%08X", pc);
    else
      std::snprintf(msg, sizeof msg, "RESERVED INSTRUCTION with no handler @ PC=0x%08X", pc);
    trap_crash(msg);
  }
  uint32_t cause = cpu->cop0[PSX_COP0_CAUSE] & ~(kCauseBd | kCauseCe | kCauseExcCode);
  cause |= (exc_code << 2) & kCauseExcCode;
  cause |= ((coprocessor & 3u) << 28);
  if (in_delay_slot) cause |= kCauseBd;
  cpu->cop0[PSX_COP0_CAUSE] = cause;
  cpu->cop0[PSX_COP0_EPC] = epc;
  cpu->cop0[PSX_COP0_SR] = psx_sr_push(cpu->cop0[PSX_COP0_SR]);
  cpu->pc = epc;
  if (!qv::exceptions::psx_run_handler_nested(cpu, bev ? kRomVector : kRamVector)) {
    // The handler's dispatch ended without RFE: leave the mode stack as an
    // RFE would have.
    cpu->cop0[PSX_COP0_SR] = psx_sr_unwind(cpu->cop0[PSX_COP0_SR]);
  }
}
