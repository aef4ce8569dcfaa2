/*
 * Holds the bound CPU pointer and the execution phase, and reads the guest's return address and
 * stack pointer through that pointer.
 */
#include "diag/guest/guest_view.h"

CPUState *debug_cpu_ptr = nullptr;
int g_exec_phase = 0;

namespace {
constexpr uint32_t kRegSp = 29, kRegRa = 31;
}  // namespace

extern "C" {

CPUState *debug_server_cpu(void) { return debug_cpu_ptr; }
uint32_t debug_guest_ra(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[kRegRa] : 0; }
uint32_t debug_guest_sp(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[kRegSp] : 0; }

}  // extern "C"
