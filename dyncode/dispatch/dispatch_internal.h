// dyncode/dispatch/dispatch_internal.h — what the dirty-RAM dispatch, precise
// slicing and the calls of interpreted code share inside this folder: the
// span of a render-pass run, the interrupt service at boundaries of
// interpreted code, the dispatch-site record of the interpreter's calls, the
// run of a compiled game row and the call paths of JAL and JALR.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"

struct GameDispatchEntry;

namespace qv::dyncode {

// The call paths of interpreted JAL and JALR (rd = 31 or not), after the
// link register and the delay slot: the result of exec_one_fetched. The
// interpreter reaches them through its call road (interp_call_road.h).
int interp_call_jal(CPUState *cpu, uint32_t pc, uint32_t target, uint32_t *next_out);
int interp_call_jalr(CPUState *cpu, uint32_t pc, uint32_t target, uint32_t rd, uint32_t *next_out);

// Runs the compiled game row the text check just found for target, one
// mixed-code level deeper, inside the load/store shadow's function scope:
// the row's result. Nothing between that check and the run stores into RAM,
// so the dispatcher's own check would find the same row: it is not asked
// twice.
int run_compiled_row(CPUState *cpu, uint32_t target, const GameDispatchEntry *row);

// The top of the host stack the caller runs on: its BIOS-thread fiber's own
// stack, or the thread's stack. Host stack depth is measured from here.
uintptr_t host_stack_top();

// Whether the physical address lies inside the active span run.
bool span_contains(uint32_t phys);

// Counts a call into compiled code at 0x8001A954 made by the interpreter.
void site_note_interp_reentry();

// Interrupt service at a boundary of interpreted code: records the pump
// instruction count, sets the pump site and the safe resume pc for the
// duration of psx_check_interrupts with cpu->pc = addr.
void pump_service(CPUState *cpu, uint32_t addr, int site);
// Records the pump instruction count for an interrupt service made by
// another site (a precise slice's), so the gap to the next one counts from
// there.
void pump_note_serviced();

}  // namespace qv::dyncode
