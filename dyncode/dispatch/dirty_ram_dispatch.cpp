// dyncode/dispatch/dirty_ram_dispatch.cpp — the road of a guest call whose target the
// dispatcher's tables cannot serve: still-valid compiled game code, a native
// shard, the clean-RAM plausibility test, a mod function-entry hook, and the
// interpreter, one basic block after another until compiled code or a shard
// can take over. Also the span runs of the render-pass machinery.
//
// Interrupts: interpreted code is serviced where translated code would be
// (after every control transfer, unless this cycle was already serviced), at
// a stop address, at the hand-back to compiled code, at the instruction
// guard and at the exit of a run when more than 4,095 instructions passed
// since the last service; the pump site and the safe resume pc tell the
// interrupt layer where execution may resume.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/crash/fatal.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/dispatch_internal.h"
#include "dyncode/dispatch/interp_calls.h"
#include "dyncode/dispatch/xprobe.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/interp/interp.h"
#include "dyncode/interp/interp_call_road.h"
#include "dyncode/interp/interp_internal.h"
#include "dyncode/interp/interp_logs.h"
#include "dyncode/loader/overlay_interp_road.h"
#include "dyncode/loader/overlay_loader.h"
#include "dyncode/shadow/ls_shadow.h"
#include "mods/mod_runtime.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_game_addresses.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_traps.h"

extern "C" {
int32_t g_mixed_depth = 0;
uint32_t g_dirty_interp_chain_target = 0;
DirtyRamPcEntry g_dirty_ram_pc_table[DIRTY_RAM_PC_TABLE_SIZE];
DirtyRamSiteRecord g_site_dd954 = {{}, 0, 0, 0xFFFFFFFFu, 0};
DirtyRamSiteRecord g_site_dd264 = {{}, 0, 0, 0xFFFFFFFFu, 0};
DirtyRamSiteRecord g_site_interp = {{}, 0, 0, 0xFFFFFFFFu, 0};
uint64_t g_dirty_pump_max_gap_insns = 0;
uint64_t g_dirty_pump_count = 0;
uint64_t g_dirty_ram_blocks_run = 0;
uint64_t g_dirty_ram_native_handoffs = 0;
uint64_t g_dirty_window_dispatches = 0;
uint64_t g_dirty_ram_guard_yields = 0;
uint64_t g_dirty_ram_unsupported_midblock = 0;
uint64_t g_sentinel_reach_dirty = 0;
uint64_t g_pczero_count = 0;
uint32_t g_dirty_ram_last_unsupported_pc = 0;
uint32_t g_dirty_ram_last_unsupported_insn = 0;
const char *g_dirty_ram_last_unsupported_reason = "";
uint64_t g_dirty_ram_last_unsupported_insns = 0;
uint32_t g_dirty_ram_last_unsupported_entry = 0;
uint32_t g_dirty_ram_last_unsupported_entry_ra = 0;
uint32_t g_dirty_ram_last_unsupported_entry_sp = 0;
uint32_t g_pczero_addr = 0, g_pczero_ra = 0, g_pczero_in_exc = 0, g_pczero_async_rfe = 0, g_pczero_dirty_safe = 0;
static uint32_t g_pczero_latched = 0;
uint32_t g_insn_freeze_addr = 0, g_insn_freeze_nth = 0;
}

namespace {

using namespace qv::dyncode;

constexpr uint32_t kSentinel = 0x80000048u;
constexpr uint64_t kGuardInsns = 1000000;
constexpr uint64_t kPumpGap = 4095;
constexpr uint32_t kProbe = 128;

struct DispatchState {
  int rec_limit = 0;      // PSX_RECURSION_LIMIT, 0 until read
  int rec_guard = 0;      // latched once the guard fired
  int entry_poll = -1;    // PSX_DIRTY_ENTRY_POLL, -1 until read
  uint32_t entry_poll_n = 0;
  uint64_t last_pump_insns = 0;
  uint32_t span_lo = 0, span_hi = 0;
  DirtyRamSpanFailure span_failure{};
  uint32_t freeze_count = 0;
};
DispatchState d;

int recursion_limit() {
  if (!d.rec_limit) d.rec_limit = static_cast<int>(psx_env_int_clamped("PSX_RECURSION_LIMIT", 256, 32, 1 << 30));
  return d.rec_limit;
}

bool entry_poll_on() {
  if (d.entry_poll < 0) d.entry_poll = psx_switch_rule("PSX_DIRTY_ENTRY_POLL", PSX_SWITCH_DEFAULT_ON);
  return d.entry_poll != 0;
}

void site_note(DirtyRamSiteRecord &s) {
  const uint32_t frame = psx_host_frame32();
  if (s.cur_frame == frame) {
    ++s.cur_count;
    return;
  }
  if (s.cur_frame != 0xFFFFFFFFu) {
    DirtyRamSiteHistory &h = s.history[s.seq & 31];
    h.frame = s.cur_frame;
    h.count = s.cur_count;
    h.cycle = psx_get_cycle_count();
    ++s.seq;
    if (s.cur_count > s.max_per_frame) s.max_per_frame = s.cur_count;
  }
  s.cur_frame = frame;
  s.cur_count = 1;
}

DirtyRamPcEntry *pc_entry(uint32_t phys) {
  if (!phys) return nullptr;
  uint32_t slot = (phys * 0x9E3779B1u) & (DIRTY_RAM_PC_TABLE_SIZE - 1);
  for (uint32_t i = 0; i < kProbe; ++i, slot = (slot + 1) & (DIRTY_RAM_PC_TABLE_SIZE - 1)) {
    DirtyRamPcEntry &e = g_dirty_ram_pc_table[slot];
    if (e.phys == phys) return &e;
    if (e.phys == 0) {
      e.phys = phys;
      return &e;
    }
  }
  return nullptr;
}

void mark_dispatch_bitmaps(uint32_t target, uint32_t phys) {
  if (phys >= 8u * 1024 * 1024) return;
  const uint32_t w = phys >> 7, b = 1u << ((phys >> 2) & 31);
  g_dirty_ram_dispatch_pc_bitmap[w] |= b;
  const uint32_t seg = target >= 0xA0000000u ? 2 : (target >= 0x80000000u ? 1 : 0);
  g_dirty_ram_dispatch_seg_bitmap[seg * PSX_DIRTY_RAM_PC_WORDS + w] |= b;
}

// Restores the two flags of the caller on every return of a dispatch.
struct FlagSave {
  uint32_t interp_active;
  int exec_phase;
};

// Services interrupts at addr when the guest asked for it at entry; true when
// an interrupt moved execution elsewhere (cpu->pc holds where).
bool entry_poll(CPUState *cpu, uint32_t target) {
  if (!entry_poll_on()) return false;
  const bool pending = (i_stat & i_mask) && !psx_get_in_exception() &&
                       (cpu->cop0[PSX_COP0_SR] & 0x401u) == 0x401u;
  if (!pending && (++d.entry_poll_n & 63u) != 0) return false;
  d.last_pump_insns = g_dirty_ram_insns_run;
  cpu->pc = target;
  psx_check_interrupts_at(cpu, target);
  if (cpu->pc == 0 || ((cpu->pc ^ target) & kPhysMask) == 0) {
    cpu->pc = target;
    return false;
  }
  return true;
}

// One interpreted run: its entry facts and where it stands.
struct Walk {
  CPUState *cpu;
  uint32_t target, stop;
  bool entry_text, far;
  uint32_t pc, page;
  bool page_dirty;
  uint64_t n = 0, last_poll = 0;
  // With fingerprint logging, the registers at the entry of a call a shard
  // candidate did not take: the run's end logs it as interpreted.
  const uint32_t *fp_before = nullptr;
};

// The end of a run of interpreted code (step 15).
int finish_run(CPUState *cpu, DirtyRamPcEntry *e, const Walk &w, const FlagSave &f) {
  const uint64_t n = w.n;
  ++g_dirty_ram_blocks_run;
  if (e) e->insns += n;
  dirty_ram_ld_delay_commit(cpu);
  psx_cyc_batch_flush();
  --g_psx_cyc_bb_defer;
  g_dirty_interp_chain_target = cpu->pc;
  if (w.fp_before) overlay_fp_log(w.target, w.fp_before, cpu, 0);
  if (cpu->pc == 0) {
    ++g_pczero_count;
    if (!g_pczero_latched) {
      g_pczero_latched = 1;
      g_pczero_addr = w.target;
      g_pczero_ra = cpu->gpr[31];
      g_pczero_in_exc = static_cast<uint32_t>(psx_get_in_exception());
      g_pczero_async_rfe = g_async_rfe_resume_pc;
      g_pczero_dirty_safe = g_dirty_safe_resume_pc;
    }
  }
  const uint64_t gap = g_dirty_ram_insns_run - d.last_pump_insns;
  if (gap > g_dirty_pump_max_gap_insns) g_dirty_pump_max_gap_insns = gap;
  // Not at pc 0, where an interrupt serviced would record 0 as the pc to
  // resume at; nor while a bail unwinds to the dispatcher, whose pc is not
  // where the guest goes on.
  if (gap > kPumpGap && cpu->pc != 0 && !g_psx_call_bail) {
    const uint32_t pc = cpu->pc;
    ++g_dirty_pump_count;
    pump_service(cpu, pc, 6);
    if (cpu->pc == 0) {
      ++g_async_rfe_fire_count;
      cpu->pc = pc;
    }
  }
  g_dirty_interp_active = f.interp_active;
  g_exec_phase = f.exec_phase;
  return 1;
}


// Puts back the flags of a run that ends before it ran an instruction.
int leave_unrun(CPUState *cpu, const FlagSave &f, int r) {
  dirty_ram_ld_delay_commit(cpu);
  psx_cyc_batch_flush();
  --g_psx_cyc_bb_defer;
  g_dirty_interp_active = f.interp_active;
  g_exec_phase = f.exec_phase;
  return r;
}

// Records an instruction the interpreter cannot run, met mid-block.
void note_unsupported_midblock(const Walk &w, uint32_t entry_ra, uint32_t entry_sp) {
  g_dirty_ram_last_unsupported_pc = g_unsupported_pc;
  g_dirty_ram_last_unsupported_insn = g_unsupported_insn;
  g_dirty_ram_last_unsupported_reason = g_unsupported_reason;
  g_dirty_ram_last_unsupported_insns = w.n;
  g_dirty_ram_last_unsupported_entry = w.target;
  g_dirty_ram_last_unsupported_entry_ra = entry_ra;
  g_dirty_ram_last_unsupported_entry_sp = entry_sp;
  ++g_dirty_ram_unsupported_midblock;
}

// A block end, as translated code has one after every control transfer:
// interrupts, then whether the target belongs to someone else (translated
// code, the overlay loader, a mod hook). True when the run ends here.
bool at_block_end(Walk &w) {
  CPUState *cpu = w.cpu;
  psx_cyc_batch_flush();
  if (g_psx_call_bail) return true;
  if (g_rfe_escape_pending) psx_rfe_escape_check(cpu);
  const uint32_t t = cpu->pc;
  if (t == 0) return true;
  if (!psx_interrupts_checked_at_current_cycle(t)) {
    pump_service(cpu, t, 1);
    if (g_psx_call_bail) return true;
    if (cpu->pc == 0) {
      ++g_async_rfe_fire_count;
      cpu->pc = t;
    } else if ((cpu->pc ^ t) & kPhysMask) {
      return true;
    }
    cpu->pc = t;
  }
  if (!w.far || t == w.stop) return true;
  const uint32_t tp = t & kPhysMask;
  if (ram_index(t, g_psx_ram_mask) < 0x10000 || !dirty_ram_is_dirty(tp)) return true;
  if (overlay_loader_is_candidate(tp) && overlay_loader_dispatch(cpu, t)) {
    ++g_dirty_ram_native_handoffs;
    return true;
  }
  if (w.entry_text) {
    cpu->pc = 0;
    if (interp_enter_compiled(cpu, t)) {
      ++g_dirty_ram_native_handoffs;
      return true;
    }
    cpu->pc = t;
  }
  if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, t)) return true;
  cpu->pc = 0;
  w.pc = t;
  if (w.n - w.last_poll >= 4096) {
    w.last_poll = w.n;
    debug_server_poll();
    debug_server_wait_if_paused();
  }
  return false;
}

// Straight-line flow to next: hands off to translated or blessed kernel code
// where it may, and ends at the stop address or on leaving dirty pages.
// True when the run ends here.
bool at_straight_step(Walk &w, uint32_t next) {
  CPUState *cpu = w.cpu;
  if (w.entry_text && psx_game_text_native_ok_full(next)) {
    cpu->pc = 0;
    if (interp_enter_compiled(cpu, next)) {
      ++g_dirty_ram_native_handoffs;
      return true;
    }
  }
  const uint32_t np = next & kPhysMask;
  if (w.stop && next == w.stop) {
    pump_service(cpu, next, 2);
    if (cpu->pc == 0) cpu->pc = next;
    return true;
  }
  if (np < kKernelRamEnd && !dirty_ram_ld_delay_pending() && psx_kernel_patch_range_ends_at(np) &&
      psx_kernel_bless_dispatchable(np)) {
    cpu->pc = next;
    ++g_dirty_ram_native_handoffs;
    return true;
  }
  if ((np >> 12) != w.page || !w.page_dirty) {
    w.page = np >> 12;
    w.page_dirty = dirty_ram_is_dirty(np) != 0;
    if (!w.page_dirty && (!psx_game_address_in_text(next) || psx_game_text_native_ok(next))) {
      pump_service(cpu, next, 3);
      if (cpu->pc == 0) cpu->pc = next;
      return true;
    }
  }
  w.pc = next;
  return false;
}

// The instruction guard: a run this long yields so the host keeps control.
void yield_at_guard(const Walk &w) {
  g_dirty_ram_last_unsupported_pc = w.pc;
  g_dirty_ram_last_unsupported_insn = fetch_word(w.pc);
  g_dirty_ram_last_unsupported_reason = "instruction guard";
  ++g_dirty_ram_guard_yields;
  w.cpu->pc = w.pc;
  if (g_dirty_ram_insns_run - d.last_pump_insns > kPumpGap) {
    pump_service(w.cpu, w.pc, 4);
    if (w.cpu->pc == 0) w.cpu->pc = w.pc;
  }
}

// Steps 13 to 15: the interpreter, one block after another.
int interpret(CPUState *cpu, uint32_t target, uint32_t stop, DirtyRamPcEntry *e, bool span_entry,
              const FlagSave &f, const uint32_t *fp_before = nullptr) {
  const uint32_t phys = target & kPhysMask;
  const uint32_t entry_ra = cpu->gpr[31], entry_sp = cpu->gpr[29];
  ++g_psx_cyc_bb_defer;  // charges batch as inside a translated function
  if (entry_poll(cpu, target)) {
    g_dirty_interp_chain_target = cpu->pc;
    return leave_unrun(cpu, f, 1);
  }
  Walk w{cpu,
         target,
         stop,
         !span_entry && psx_game_address_in_text(target),
         !span_entry && ram_index(target, g_psx_ram_mask) > 0xFFFF,
         target,
         phys >> 12,
         dirty_ram_is_dirty(phys) != 0};
  w.fp_before = fp_before;
  dirty_ram_log_block(cpu, target);
  for (;;) {
    const uint32_t pc = w.pc, word = fetch_word(pc), before_s0 = cpu->gpr[16];
    uint32_t next;
    const int r = exec_one_fetched(cpu, pc, word, &next);
    if (__builtin_expect(g_unsupported_seen != 0, 0)) {
      if (w.n == 0) {
        leave_unrun(cpu, f, 0);
        cpu->pc = 0;
        return 0;
      }
      note_unsupported_midblock(w, entry_ra, entry_sp);
      cpu->pc = 0;
      return finish_run(cpu, e, w, f);
    }
    if (r) dirty_ram_log_flow(cpu, pc, cpu->pc);
    if (dirty_ram_insn_gated(pc)) dirty_ram_log_insn(cpu, pc, word, before_s0, next, r);
    ++g_dirty_ram_insns_run;
    ++w.n;
    if (r ? at_block_end(w) : at_straight_step(w, next)) return finish_run(cpu, e, w, f);
    if (__builtin_expect(w.n >= kGuardInsns, 0)) {
      yield_at_guard(w);
      return finish_run(cpu, e, w, f);
    }
  }
}

int restore_and_return(const FlagSave &f, int r) {
  g_dirty_interp_active = f.interp_active;
  g_exec_phase = f.exec_phase;
  return r;
}

}  // namespace

namespace qv::dyncode {

bool span_contains(uint32_t phys) { return d.span_hi != 0 && phys >= d.span_lo && phys < d.span_hi; }

void site_note_interp_reentry() { site_note(g_site_interp); }

void pump_note_serviced() { d.last_pump_insns = g_dirty_ram_insns_run; }

void pump_service(CPUState *cpu, uint32_t addr, int site) {
  pump_note_serviced();
  const Restore<int> site_scope(g_cosim_dirty_pump_site);
  const Restore<uint32_t> safe_scope(g_dirty_safe_resume_pc);
  g_cosim_dirty_pump_site = site;
  g_dirty_safe_resume_pc = addr;
  dirty_ram_ld_delay_commit(cpu);
  cpu->pc = addr;
  psx_check_interrupts_quiet_at(cpu, addr);
}

}  // namespace qv::dyncode

namespace {

// The interrupt entry's return sentinel: inside an exception the handler's
// frame is left; otherwise execution resumes where an asynchronous RFE asked.
int reach_sentinel(CPUState *cpu, const FlagSave &f) {
  ++g_sentinel_reach_dirty;
  const bool in_exc = psx_get_in_exception() != 0;
  if (!in_exc) ++g_sentinel_reach_traps;
  cpu->pc = 0;
  if (in_exc) {
    restore_and_return(f, 0);
    psx_exception_longjmp();
  }
  if (g_async_rfe_resume_pc) {
    ++g_async_rfe_fire_count;
    cpu->pc = g_async_rfe_resume_pc;
  }
  return restore_and_return(f, 1);
}

// A shard that holds the target; true when it ran. With fingerprint
// logging a candidate's call is logged: as native when the shard ran it,
// else *fp_before holds the registers for the log at the end of the
// interpreted run (fp_pending set).
bool dispatch_shard(CPUState *cpu, uint32_t target, uint32_t phys, uint32_t *fp_before, bool *fp_pending) {
  const bool fp = overlay_fp_enabled() != 0;
  const bool fast = fp && phys > 0xFFFF && phys < g_overlay_region_floor && !dirty_ram_is_dirty(phys);
  const bool candidate = !fast && overlay_loader_is_candidate(phys);
  const bool logged = fp && candidate;
  if (logged) {
    overlay_regs_snap(fp_before, cpu);
    // The debugger's freeze counts the logged calls of its address.
    if (g_insn_freeze_addr == phys && g_insn_freeze_nth && ++d.freeze_count >= g_insn_freeze_nth)
      g_insn_log_frozen = 1;
  }
  if (overlay_loader_dispatch(cpu, target)) {
    if (logged) overlay_fp_log(target, fp_before, cpu, 1);
    return true;
  }
  *fp_pending = logged;
  return false;
}

// Clean RAM outside the text must lie in the dispatch window and at least
// look like code; it is then marked executable.
bool clean_ram_runnable(uint32_t target) {
  const uint32_t index = ram_index(target, g_psx_ram_mask);
  const bool window = index < g_psx_ram_size &&
                      (index >= g_overlay_region_floor || (index >= 0x10000 && index < g_text_image_lo));
  if (!window) return false;
  const uint32_t w = fetch_word(target);
  if (w == 0xFFFFFFFFu || w == 0xFFFFFFFDu || !looks_decodable(w)) return false;
  dirty_ram_mark_executable_range(index, 4);
  return true;
}

}  // namespace

extern "C" {

int dirty_ram_dispatch(CPUState *cpu, uint32_t target, uint32_t stop) {
  // 1. Recursion guard.
  if (!d.rec_guard && g_psx_dispatch_depth > recursion_limit()) {
    d.rec_guard = 1;
    psx_fatal_halt(
        "dispatch recursion guard tripped — runaway self-call (see dispatch_depth + dirty_block cycle for the "
        "recursing PC)");
  }
  // 2. Game start, flags.
  fntrace_maybe_mark_game_started(cpu, target);
  const FlagSave f{g_dirty_interp_active, g_exec_phase};
  const Restore<uint32_t> active_scope(g_dirty_interp_active);
  const Restore<int> phase_scope(g_exec_phase);
  g_dirty_interp_active = 1;
  g_exec_phase = 1;
  // 3. Dispatch-site counting.
  if (target == qv::game::kCountedEntryA954) site_note(g_site_dd954);
  else if (target == qv::game::kCountedEntry6264) site_note(g_site_dd264);
  // 4. The interrupt entry's return sentinel.
  if (target == kSentinel) return reach_sentinel(cpu, f);
  const uint32_t phys = target & kPhysMask;
  // 5. Inside an active span: interpret at once.
  if (span_contains(phys)) {
    g_unsupported_seen = 0;
    return interpret(cpu, target, stop, nullptr, true, f);
  }
  // 6. Still-valid compiled game code.
  if (const GameDispatchEntry *row = psx_game_text_native_row(target)) {
    if (run_compiled_row(cpu, target, row)) return restore_and_return(f, 1);
  }
  // 7. A miss in the game text.
  const bool text = psx_game_address_in_text(target) != 0;
  if (text)
    (void)psx_segment_miss_note(target, psx_game_is_function_entry, cpu->gpr[31], cpu->gpr[29],
                                psx_host_frame32());
  // 8. Shards.
  uint32_t fp_before[34];
  bool fp_pending = false;
  if (dispatch_shard(cpu, target, phys, fp_before, &fp_pending)) return restore_and_return(f, 1);
  // 9. Clean RAM outside the text must at least look like code.
  const bool dirty = dirty_ram_is_dirty(phys) != 0;
  if (!dirty && !text && !clean_ram_runnable(target)) return restore_and_return(f, 0);
  // 10. The dispatch window.
  if (phys < 0x10000 || phys >= g_overlay_region_floor || dirty) ++g_dirty_window_dispatches;
  g_unsupported_seen = 0;
  // 11. Mod function-entry hooks.
  if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, target)) return restore_and_return(f, 1);
  // 12. Bookkeeping.
  DirtyRamPcEntry *e = pc_entry(phys);
  mark_dispatch_bitmaps(target, phys);
  if (e) {
    ++e->dispatches;
    if (target != g_dirty_interp_chain_target) {
      ++e->fresh;
      psx_overlay_resident_crc_at(phys, &e->crc, &e->resident);
      e->ra = cpu->gpr[31];
    }
  }
  g_dirty_interp_chain_target = 0;
  // 13.-15.
  return interpret(cpu, target, stop, e, false, f, fp_pending ? fp_before : nullptr);
}

int dirty_ram_run_span(CPUState *cpu, uint32_t start, uint32_t end, uint32_t max_insns) {
  DirtyRamSpanFailure &fail = d.span_failure;
  auto failed = [&](uint32_t reason, uint32_t pc, uint32_t ra, uint32_t returned, uint64_t insns) {
    fail = DirtyRamSpanFailure{reason, pc, start, end, ra, returned, insns};
    return 0;
  };
  if (!cpu || (start & 3) || (end & 3) || d.span_hi != 0 || (start & kPhysMask) >= (end & kPhysMask) ||
      (start ^ end) >= 0x20000000u)
    return failed(6, cpu ? cpu->pc : 0, cpu ? cpu->gpr[31] : 0, 0, 0);
  d.span_lo = start & kPhysMask;
  d.span_hi = end & kPhysMask;
  const uint64_t insns0 = g_dirty_ram_insns_run;
  uint32_t pc = start;
  uint32_t reason = 0, returned = 0;
  while (pc != end) {
    if (pc == 0) {
      reason = 1;
      break;
    }
    if (g_psx_call_bail) {
      reason = 3;
      break;
    }
    if (span_contains(pc & kPhysMask)) {
      if (g_dirty_ram_insns_run - insns0 > max_insns) {
        reason = 4;
        break;
      }
      cpu->pc = 0;
      if (!dirty_ram_dispatch(cpu, pc, end)) {
        reason = 5;
        break;
      }
      pc = cpu->pc;
      continue;
    }
    // The code left through a call: it must come back to its return address.
    const uint32_t ra = cpu->gpr[31];
    const bool ra_ok = span_contains(ra & kPhysMask) || ra == end;
    const uint32_t call = ra - 8;
    const uint32_t w = span_contains(call & kPhysMask) ? fetch_word(call) : 0;
    const bool is_call = span_contains(call & kPhysMask) && ((w >> 26) == 3 || ((w >> 26) == 0 && (w & 0x3F) == 9));
    if (!ra_ok || !is_call) {
      reason = 2;
      break;
    }
    cpu->pc = 0;
    psx_dispatch_call(cpu, pc, ra);
    if (g_psx_call_bail) {
      reason = 3;
      break;
    }
    if (cpu->pc != 0 && cpu->pc != ra) {
      reason = 7;
      returned = cpu->pc;
      break;
    }
    pc = ra;
  }
  d.span_lo = d.span_hi = 0;
  dirty_ram_ld_delay_commit(cpu);
  if (reason) return failed(reason, pc, cpu->gpr[31], returned, g_dirty_ram_insns_run - insns0);
  cpu->pc = end;
  return 1;
}

void dirty_ram_span_get(uint32_t *lo_out, uint32_t *hi_out) {
  if (lo_out) *lo_out = d.span_lo;
  if (hi_out) *hi_out = d.span_hi;
}

void dirty_ram_span_set(uint32_t lo, uint32_t hi) {
  d.span_lo = lo;
  d.span_hi = hi;
}

void dirty_ram_span_last_failure(DirtyRamSpanFailure *out) {
  if (out) *out = d.span_failure;
}

uint32_t dirty_ram_interp_is_active(void) { return g_dirty_interp_active; }
uint32_t psx_exec_phase(void) { return static_cast<uint32_t>(g_exec_phase); }

void dirty_ram_irq_ambient_resync_after_restore(void) {
  d.last_pump_insns = g_dirty_ram_insns_run;
  d.entry_poll_n = 0;
}

uint32_t dirty_ram_insn_freeze_count(void) { return d.freeze_count; }

void dirty_ram_insn_freeze_restart(void) {
  d.freeze_count = 0;
  g_insn_log_frozen = 0;
}

void dirty_ram_dispatch_forget_switches(void) {
  d.rec_limit = 0;
  d.rec_guard = 0;
  d.entry_poll = -1;
  d.entry_poll_n = 0;
}

}  // extern "C"

extern "C" void dispatch_register_roads(void) {
  qv::dyncode::interp_register_call_road({qv::dyncode::interp_call_jal, qv::dyncode::interp_call_jalr});
  qv::dyncode::loader::overlay_loader_register_interp_road({dirty_ram_dispatch, dirty_ram_xprobe_call_note});
}
