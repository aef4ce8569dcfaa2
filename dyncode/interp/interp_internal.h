// dyncode/interp/interp_internal.h — what the interpreter, the dirty-RAM dispatch,
// precise slicing, the load/store shadow and the call paths share inside
// this library.
#pragma once

#include <cstdint>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_host.h"  // the host's frame counter stamps the diagnostics records

struct GameDispatchEntry;

namespace qv::dyncode {

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kKernelRamEnd = 0x10000u;  // the kernel's low RAM: physical 0..0xFFFF

// The RAM index of a guest address: main RAM and its mirrors fold onto one
// copy; scratchpad and BIOS ROM keep their physical address.
inline uint32_t ram_index(uint32_t addr, uint32_t ram_mask) {
  const uint32_t p = addr & kPhysMask;
  return (p & 0x1F800000u) ? p : (p & ram_mask);
}

// Whether a word looks like an instruction the interpreter can run (the
// plausibility test of clean RAM and of inline calls).
bool looks_decodable(uint32_t word);

// The call paths of interpreted JAL and JALR (rd = 31 or not), after the
// link register and the delay slot: the result of exec_one_fetched.
int interp_call_jal(CPUState *cpu, uint32_t pc, uint32_t target, uint32_t *next_out);
int interp_call_jalr(CPUState *cpu, uint32_t pc, uint32_t target, uint32_t rd, uint32_t *next_out);

// Runs the compiled game row the text check just found for target, one
// mixed-code level deeper, inside the load/store shadow's function scope:
// the row's result. Nothing between that check and the run stores into RAM,
// so the dispatcher's own check would find the same row: it is not asked
// twice.
int run_compiled_row(CPUState *cpu, uint32_t target, const GameDispatchEntry *row);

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

// Puts a global back when the scope ends, also when a scheduler or exception
// escape (a C++ exception, runtime/include/psx_escape.h) abandons the frame:
// the nesting flags of interpreted and compiled code must not outlive it.
template <typename T>
class Restore {
 public:
  explicit Restore(T &ref) : ref_(ref), saved_(ref) {}
  ~Restore() { ref_ = saved_; }
  Restore(const Restore &) = delete;
  Restore &operator=(const Restore &) = delete;

 private:
  T &ref_;
  T saved_;
};

}  // namespace qv::dyncode
