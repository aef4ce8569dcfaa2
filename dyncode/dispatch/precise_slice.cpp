// dyncode/dispatch/precise_slice.cpp — precise interrupt slicing.
//
// Translated code services interrupts only at its block ends, so one that
// becomes deliverable in the middle of a block is taken late. With
// PSX_PRECISE_SLICE=1 every translated block first asks here whether an
// interrupt is deliverable now or whether the block could run past the next
// device event; such a block is interpreted instruction by instruction
// instead, the interrupt is serviced at the exact instruction boundary where
// it becomes deliverable, and interpretation stops at the first address
// from which the dispatcher can continue.
#include "dyncode/dispatch/precise_slice.h"

#include "diag/guest/guest_view.h"
#include "diag/switches.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/dispatch_internal.h"
#include "dyncode/interp/interp.h"
#include "dyncode/interp/interp_internal.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_traps.h"


namespace {

using namespace qv::dyncode;

constexpr uint32_t kCap = 200000;

struct SliceSwitches {
  int always = -1;      // PSX_PRECISE_ALWAYS, -1 until read
  uint32_t margin = 0;  // PSX_PRECISE_MARGIN
};
SliceSwitches sw;

void read_switches() {
  if (sw.always >= 0) return;
  sw.always = psx_switch_rule("PSX_PRECISE_ALWAYS", PSX_SWITCH_ONLY_ONE);
  sw.margin = static_cast<uint32_t>(psx_env_int_clamped("PSX_PRECISE_MARGIN", 0, 0, 0xFFFFFFFFll));
}

bool deliverable(const CPUState *cpu) {
  const uint32_t sr = cpu->cop0[PSX_COP0_SR];
  const bool soft = (sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) != 0;
  if (!(i_stat & i_mask) && !soft) return false;
  if (psx_get_in_exception()) return false;
  if (!(sr & 1u)) return false;
  return (sr & 0x400u) || soft;
}

bool dirty_at(uint32_t a) { return dirty_ram_is_dirty(a & kPhysMask) != 0; }

// Where the dispatcher can take over: outside the game text, on a dirty page,
// or at a compiled function entry.
bool dispatch_point(uint32_t a) {
  return !psx_game_address_in_text(a) || dirty_at(a) || psx_game_is_function_entry(a);
}

// Services interrupts with execution at a; returns the address to go on at.
uint32_t service(CPUState *cpu, uint32_t a, bool loop_head) {
  cpu->pc = a;
  g_slice_last_istat = i_stat;
  g_slice_last_imask = i_mask;
  g_slice_last_sr = cpu->cop0[PSX_COP0_SR];
  g_slice_last_committed = a;
  uint32_t next = a;
  {
    const Restore<int> site_scope(g_cosim_dirty_pump_site);
    g_cosim_dirty_pump_site = 7;
    g_dirty_safe_resume_pc = a;
    pump_note_serviced();
    dirty_ram_ld_delay_commit(cpu);
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = 0;
  }
  if (cpu->pc == 0) {
    if (loop_head && a) ++g_async_rfe_fire_count;
  } else {
    next = cpu->pc;
  }
  ++g_slice_irq_taken;
  return next;
}

// Where a slice stands: the next address, the instructions counted, whether
// an interrupt was serviced, and why it ended.
struct SliceRun {
  uint32_t a;
  uint32_t i = 0;
  bool serviced = false;
  uint32_t reason = 0;
};

bool ends(SliceRun &s, uint32_t reason) {
  s.reason = reason;
  return true;
}

// The interrupt deliverable before the next instruction; true when the
// slice ends here.
bool service_first(CPUState *cpu, SliceRun &s) {
  const uint32_t before = s.a;
  s.a = service(cpu, s.a, true);
  if (g_psx_call_bail) return ends(s, 3);
  // Only a service that moved execution ends the slice here. One that
  // left it in place (the interrupt layer held the interrupt back, for
  // example in its cool-down) would otherwise end every slice of this
  // block at its own first address, a dispatch point, without running
  // an instruction: the block would be sliced again forever.
  if (s.a != before && dispatch_point(s.a)) return ends(s, 1);
  s.serviced = true;
  return ++s.i >= kCap ? ends(s, 4) : false;
}

// One instruction, then the service or the test of a dispatch point that
// follows it; true when the slice ends.
bool run_one(CPUState *cpu, SliceRun &s) {
  uint32_t next;
  g_unsupported_seen = 0;
  const int r = exec_one_fetched(cpu, s.a, fetch_word(s.a), &next);
  ++g_dirty_ram_insns_run;
  if (g_unsupported_seen) return ends(s, 2);
  const uint32_t to = r ? cpu->pc : next;
  if (r) psx_cyc_batch_flush();
  bool test_point;
  if (s.serviced) {
    s.a = to;
    if (g_psx_call_bail) return ends(s, 3);
    test_point = true;
  } else if (deliverable(cpu)) {
    psx_cyc_batch_flush();
    s.a = service(cpu, to, false);
    if (g_psx_call_bail) return ends(s, 3);
    s.serviced = true;
    test_point = true;
  } else {
    s.a = to;
    if (g_psx_call_bail) return ends(s, 3);
    test_point = r != 0;
    if (!test_point && ++s.i >= kCap) return ends(s, 4);
  }
  if (!test_point) return false;
  if (s.a == 0 || dispatch_point(s.a)) {
    g_slice_exit_want = 1;
    return ends(s, 1);
  }
  return ++s.i >= kCap ? ends(s, 4) : false;
}

void note_slice_entry(uint32_t block_pc, bool entry_deliverable) {
  g_slice_entry_deliverable = entry_deliverable ? 1u : 0u;
  g_slice_last_block = block_pc;
  g_slice_last_first_pc = block_pc;
  g_slice_last_first_insn = fetch_word(block_pc);
  g_slice_exit_reason = 0;
  g_slice_exit_iter = 0;
  g_slice_exit_dispatchable = 0;
  g_slice_exit_want = 0;
  g_slice_exit_dirty = dirty_at(block_pc) ? 1u : 0u;
  g_slice_exit_in_text = psx_game_address_in_text(block_pc) ? 1u : 0u;
}

void note_slice_exit(const SliceRun &s) {
  const uint32_t a = s.a;
  g_slice_exit_reason = s.reason;
  g_slice_exit_iter = s.i;
  g_slice_exit_pc = a;
  g_slice_exit_dirty = dirty_at(a) ? 1u : 0u;
  g_slice_exit_in_text = psx_game_address_in_text(a) ? 1u : 0u;
  g_slice_exit_dispatchable = (!g_slice_exit_in_text || g_slice_exit_dirty) ? 1u
                                                                             : (psx_game_is_function_entry(a) ? 1u : 0u);
}

int slice(CPUState *cpu, uint32_t block_pc, bool entry_deliverable) {
  ++g_slice_fired;
  const Restore<uint32_t> precise_scope(g_precise_mode);
  const Restore<uint32_t> active_scope(g_dirty_interp_active);
  const Restore<int> phase_scope(g_exec_phase);
  g_precise_mode = 1;
  g_dirty_interp_active = 1;
  g_exec_phase = 1;
  note_slice_entry(block_pc, entry_deliverable);
  SliceRun s{block_pc};
  ++g_psx_cyc_bb_defer;
  for (;;) {
    if (!s.serviced && deliverable(cpu) && service_first(cpu, s)) break;
    if (run_one(cpu, s)) break;
  }
  psx_cyc_batch_flush();
  --g_psx_cyc_bb_defer;
  dirty_ram_ld_delay_commit(cpu);
  cpu->pc = s.a;
  note_slice_exit(s);
  return 1;
}

}  // namespace

extern "C" {

int precise_slice_block(CPUState *cpu, uint32_t block_pc, uint32_t block_length, uint32_t force) {
  if (!g_psx_precise_slice || g_precise_mode || psx_get_in_exception()) return 0;
  read_switches();
  const uint32_t to_event = cycles_to_next_event();
  const uint32_t span = block_length + sw.margin;
  const bool overflow = span < block_length;
  if (deliverable(cpu)) return slice(cpu, block_pc, true);
  if (sw.always > 0 || overflow || span >= to_event || force) return slice(cpu, block_pc, false);
  return 0;
}

void precise_slice_forget_switches(void) { sw = SliceSwitches{}; }

}  // extern "C"
