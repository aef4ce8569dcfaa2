// runtime/exceptions/exception.cpp — interrupt delivery: exception entry, the nested
// run of the guest handler, its return, and the escapes of psx_escape.h.
//
// The interrupted translated function is in the middle of its host frame,
// so the handler runs nested: entry on the CPUState, psx_dispatch from the
// handler address, and a qv::runtime::ExceptionEscape back into this frame when the
// handler returns from the exception (its RFE, the sentinel EPC) or jumps
// into a context it restored. Then the registers are put back by the chosen
// rule set, a short cool-down keeps an unacknowledged line from re-entering
// at once, and a thread switch the handler made is carried out: deferred to
// the next check when the interrupted code can simply continue, else at once
// through the run loop.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "diag/guest/guest_view.h"
#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "diag/trace/event_ring.h"
#include "runtime/exceptions/exception_state.h"
#include "runtime/exceptions/interrupts_links.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_game_addresses.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_traps.h"

namespace qv::exceptions {
ExceptionState s_exception;
}  // namespace qv::exceptions

using qv::exceptions::s_exception;

extern "C" {
int32_t g_exc_escape_reason = 0;
int32_t g_rfe_escape_pending = 0;
uint32_t g_exception_real_epc = 0;
uint32_t g_async_rfe_resume_pc = 0;
uint64_t g_irq_deliver_count = 0, g_vblank_deliver_count = 0, g_cdrom_deliver_count = 0;
uint64_t g_exc_exits_total = 0, g_exc_cycles_total = 0;
uint64_t g_exc_src_deliveries[12] = {}, g_exc_src_cycles[12] = {};
uint64_t g_psx_bail_anomaly = 0;
uint64_t g_nestgate_depth = 0, g_nestgate_rfepend = 0, g_nestgate_escreason = 0, g_nestgate_iec = 0;
PsxIrqCtx g_irqctx_ring[PSX_IRQCTX_RING];
uint64_t g_irqctx_seq = 0;
PsxSchedEscape g_sched_escape = {0, 0, 0};
int32_t g_pending_exception_longjmp = 0;
}

namespace {

constexpr uint32_t kSentinel = PSX_EXC_SENTINEL_EPC;
constexpr uint32_t kSrBev = 1u << 22;
constexpr uint32_t kSrIec = 1u << 0;
constexpr uint32_t kCauseExcCode = 0x7Cu;

// Thread events reported to the diagnostics hook.
constexpr int kThreadEventSwitchNow = 0x1E;
constexpr int kThreadEventDeferred = 0x1F;
constexpr int kThreadEventDeferredRun = 0x20;
constexpr int kThreadEventDeferredDrop = 0x21;

struct Switches {
  int restore_rule = -1;        // PSX_SAME_THREAD_RESTORE: 0..3, or 4 for the default
  int clear_resume_latch = -1;  // PSX_EXC_CLEAR_RESUME_LATCH
  int defer_switch = -1;        // PSX_DEFER_SWITCH
};
Switches sw;
CPUState *s_cpu = nullptr;  // the CPUState of the open exception, for escapes without one

int restore_rule() {
  if (sw.restore_rule < 0) {
    const char *v = psx_env_value("PSX_SAME_THREAD_RESTORE");
    sw.restore_rule = (v && v[0] >= '0' && v[0] <= '3' && v[1] == 0) ? v[0] - '0' : 4;
  }
  if (sw.restore_rule <= 3) return sw.restore_rule;
  return (qv::exceptions::links::netplay_active() || qv::exceptions::links::selfcheck_active()) ? 3 : 1;
}

bool clear_resume_latch() {
  if (sw.clear_resume_latch < 0) {
    const char *v = psx_env_value("PSX_EXC_CLEAR_RESUME_LATCH");
    sw.clear_resume_latch = (v && v[0] && psx_env_int("PSX_EXC_CLEAR_RESUME_LATCH", 1) == 0) ? 0 : 1;
  }
  return sw.clear_resume_latch != 0;
}

bool defer_switch() {
  if (sw.defer_switch < 0) sw.defer_switch = psx_switch_rule("PSX_DEFER_SWITCH", PSX_SWITCH_DEFAULT_ON);
  return sw.defer_switch != 0;
}



bool usable_epc(uint32_t pc) {
  if (!pc || (pc & 3)) return false;
  const uint32_t p = pc & 0x1FFFFFFFu;
  if (p < g_psx_ram_size) return true;
  return p >= 0x1FC00000u && p <= 0x1FC7FFFFu && qv::exceptions::links::dispatchable(pc);
}

// The handler address from the RAM vector stub (LUI then ADDIU): the upper
// half of the first word plus the sign-extended lower half of the second;
// the register the stub loads receives it, as if the two had run.
uint32_t ram_vector_target(CPUState *cpu) {
  const uint32_t w0 = cpu->read_word(PSX_EXC_RAM_VECTOR);
  const uint32_t w1 = cpu->read_word(PSX_EXC_RAM_VECTOR + 4);
  const uint32_t target = (w0 << 16) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w1)));
  const uint32_t reg = (w1 >> 16) & 31;
  if (reg) cpu->gpr[reg] = target;
  return target;
}

int lowest_line(uint32_t pending) {
  for (int i = 0; i <= 10; ++i)
    if (pending & (1u << i)) return i;
  return 11;
}

PsxIrqCtx &irqctx_begin(CPUState *cpu, uint32_t resume) {
  const uint64_t seq = g_irqctx_seq++;
  PsxIrqCtx &r = g_irqctx_ring[seq & (PSX_IRQCTX_RING - 1)];
  r = PsxIrqCtx{};
  r.seq = seq;
  r.entry_cycle = psx_get_cycle_count();
  r.frame = psx_host_frame32();
  r.i_stat = i_stat;
  r.i_mask = i_mask;
  r.sr = cpu->cop0[PSX_COP0_SR];
  r.watched_word = cpu->read_word(qv::game::kIrqWatchedWord);
  r.cdrom_dma_active = dma_cdrom_transfer_active() ? 1u : 0u;
  r.vblank_pending = i_stat & i_mask & 1u;
  r.dma_exec_depth = static_cast<uint32_t>(g_dma_exec_depth);
  r.resume_pc = resume;
  r.sp_entry = cpu->gpr[29];
  r.pump_site = static_cast<uint32_t>(g_cosim_dirty_pump_site);
  return r;
}

[[noreturn]] void raise_exception_escape(int32_t code) {
  if (s_exception.escape_catchers <= 0) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "exception escape %d with no exception handler running", code);
    trap_crash(msg);
  }
  throw qv::runtime::ExceptionEscape{code};
}

// Everything the nested run changes and puts back.
struct NestSave {
  int32_t in_exception;
  void *owner_fiber;
  int32_t pending_jump;
  uint32_t interp_active;
  uint32_t safe_resume;
  bool safe_resume_cleared;
  int exec_phase;
  int dispatch_depth;
  int bb_defer;
  int32_t host_call_depth;
  ModFunctionEntryContext mod_ctx;
};

void restore_nest(const NestSave &n) {
  s_exception.owner_fiber = n.owner_fiber;
  g_pending_exception_longjmp = n.pending_jump;
  g_dirty_interp_active = n.interp_active;
  if (n.safe_resume_cleared) g_dirty_safe_resume_pc = n.safe_resume;
  g_exec_phase = n.exec_phase;
  g_psx_dispatch_depth = n.dispatch_depth;
}

// The close-out of an exception, written once for every way out of
// exception_deliver: the normal return, which restores the registers between
// the two steps, and a scheduler escape passing through on its way to the
// run loop, when the destructor takes both. Each step runs once.
class CloseOut {
 public:
  CloseOut(const NestSave &n, CPUState *prev_cpu) : n_(n), prev_cpu_(prev_cpu) { ++s_exception.escape_catchers; }
  CloseOut(const CloseOut &) = delete;
  CloseOut &operator=(const CloseOut &) = delete;
  ~CloseOut() { close(); }

  // Puts back what the nested run changed.
  void restore() {
    if (restored_) return;
    restored_ = true;
    --s_exception.escape_catchers;
    restore_nest(n_);
  }

  // Ends the exception: escape flags cleared, the outer exception state and
  // CPUState current again.
  void close() {
    restore();
    if (closed_) return;
    closed_ = true;
    g_exc_escape_reason = 0;
    g_rfe_escape_pending = 0;
    s_exception.in_exception = n_.in_exception;
    psx_interrupts_state_changed();  // the block end's handler state ends with the handler
    if (s_exception.nest_depth > 0) --s_exception.nest_depth;
    s_cpu = prev_cpu_;
  }

 private:
  const NestSave &n_;
  CPUState *const prev_cpu_;
  bool restored_ = false, closed_ = false;
};

// The handler's run: returns when it returned from the exception or its
// dispatch ended.
void run_handler(CPUState *cpu, uint32_t handler, const NestSave &n, PsxIrqCtx &ctx) {
  uint32_t pc = handler;
  for (;;) {
    try {
      psx_dispatch(cpu, pc);
      return;
    } catch (const qv::runtime::ExceptionEscape &e) {
      g_psx_mod_hooks.mod_runtime_function_entry_context_restore(&n.mod_ctx);
      s_exception.host_call_depth = n.host_call_depth;
      g_psx_dispatch_depth = 0;
      // Translated frames abandoned by the escape never ran their exits.
      g_psx_cyc_bb_defer = n.bb_defer;
      if (e.code == PSX_EXC_ESCAPE_RESTORE) {
        ++ctx.restore_count;
        debug_server_log_restore_event(3, cpu->pc, 2);
        pc = cpu->pc;
        continue;
      }
      debug_server_log_restore_event(4, cpu->pc, 1);
      return;
    }
  }
}

// Puts the interrupted registers back by the chosen rule set; returns
// whether any were restored.
bool restore_registers(CPUState *cpu, const uint32_t saved[32], uint32_t saved_hi, uint32_t saved_lo, uint32_t epc,
                       bool outermost, bool same_thread) {
  const uint32_t exit_pc = cpu->pc;
  const int reason = g_exc_escape_reason;
  const bool sentinel = epc == kSentinel;
  bool restore = false, keep_k0 = false;
  if (sentinel) {
    if (reason == 3) {
      restore = true;
    } else if ((reason == 1 || reason == 2) && same_thread) {
      restore = true;
      if (qv::exceptions::links::top_level_resume_active()) {
        if (s_exception.compiled_resume_pc) cpu->pc = s_exception.compiled_resume_pc;
        else if (s_exception.last_check_pc) cpu->pc = s_exception.last_check_pc;
      } else {
        cpu->pc = 0;
      }
    }
  } else {
    const bool at_epc = ((exit_pc ^ epc) & 0x1FFFFFFFu) == 0;
    switch (restore_rule()) {
      case 0: break;
      case 1:
        restore = at_epc;
        keep_k0 = reason == 1 && outermost && same_thread && exit_pc == epc && exit_pc == g_exception_real_epc;
        break;
      case 2: restore = at_epc && same_thread; break;
      default: restore = (reason == 1 || reason == 2) && same_thread; break;
    }
  }
  if (!restore) return false;
  const uint32_t k0 = cpu->gpr[26];
  std::memcpy(cpu->gpr, saved, sizeof cpu->gpr);
  cpu->gpr[0] = 0;
  if (keep_k0) cpu->gpr[26] = k0;
  cpu->hi = saved_hi;
  cpu->lo = saved_lo;
  return true;
}

}  // namespace

void qv::exceptions::exception_forget_switches() { sw = Switches{}; }

void qv::exceptions::exception_reset_state() {
  s_exception.in_exception = 0;
  s_exception.nest_depth = 0;
  s_exception.cooldown_until = 0;
  s_exception.compiled_resume_pc = 0;
  s_exception.last_check_pc = 0;
  s_exception.last_check_cycle = UINT64_MAX;
  s_exception.defer_pending = 0;
  s_exception.defer_from = 0;
  s_exception.defer_target = 0;
  s_exception.state_code = 0;
  g_exception_real_epc = 0;
  g_exc_escape_reason = 0;
  g_rfe_escape_pending = 0;
  g_pending_exception_longjmp = 0;
}

namespace {

// What exception_deliver keeps from entry for the way out.
struct Entry {
  uint32_t pending = 0;  // enabled lines at entry
  uint32_t istat = 0;
  uint64_t cycle = 0;
  uint32_t sr = 0;
  uint32_t epc = 0;
  uint32_t saved[32] = {};
  uint32_t saved_hi = 0, saved_lo = 0;
  uint32_t tcb = 0;
};

// 1. Diagnostics.
PsxIrqCtx &note_entry(CPUState *cpu, uint32_t resume, Entry &e) {
  if (g_psx_observe) g_psx_observe(PSX_OBSERVE_EXCEPTION, resume);
  s_exception.state_code = 0x100;
  event_ring_record(1, static_cast<int32_t>(resume));
  e.pending = i_stat & i_mask & PSX_IRQ_BITS;
  ++g_irq_deliver_count;
  if (e.pending & (1u << PSX_IRQ_VBLANK)) ++g_vblank_deliver_count;
  if (e.pending & (1u << PSX_IRQ_CDROM)) ++g_cdrom_deliver_count;
  PsxIrqCtx &ctx = irqctx_begin(cpu, resume);
  g_psx_dyncode.ls_note_exception_entry();
  return ctx;
}

// 5. EPC: the resume pc when it can be dispatched, else the sentinel.
uint32_t choose_epc(const CPUState *cpu, uint32_t resume) {
  uint32_t epc = 0;
  if (resume) {
    if (usable_epc(resume)) epc = resume;
  } else if (qv::exceptions::links::top_level_resume_active() && usable_epc(cpu->pc)) {
    epc = cpu->pc;
  }
  if (epc) {
    g_exc_escape_reason = 0;
    return epc;
  }
  psx_host_write_word(kSentinel, 0);
  g_exc_escape_reason = 3;
  return kSentinel;
}

// 8-9. Parks what the nested run must not see: fiber ownership, call bail,
// the interpreter's state, execution phase, dispatch depth, mod context and
// host-call depth.
void park_outer_state(NestSave &n) {
  n.owner_fiber = s_exception.owner_fiber;
  n.pending_jump = g_pending_exception_longjmp;
  s_exception.owner_fiber = qv::exceptions::links::fiber_current();
  g_pending_exception_longjmp = 0;
  if (g_psx_call_bail) {
    g_psx_call_bail = 0;
    ++g_psx_bail_anomaly;
  }
  n.interp_active = g_dirty_interp_active;
  g_dirty_interp_active = 0;
  n.safe_resume = g_dirty_safe_resume_pc;
  n.safe_resume_cleared = clear_resume_latch();
  if (n.safe_resume_cleared) g_dirty_safe_resume_pc = 0;

  n.exec_phase = g_exec_phase;
  g_exec_phase = 3;
  n.dispatch_depth = g_psx_dispatch_depth;
  g_psx_dispatch_depth = 0;
  g_psx_mod_hooks.mod_runtime_function_entry_context_save(&n.mod_ctx);
  n.host_call_depth = s_exception.host_call_depth;
  n.bb_defer = g_psx_cyc_bb_defer;
  ++s_exception.epoch;
}

// Records the handler's exit in the interrupt context and puts the
// interrupted registers back by the chosen rule set.
void finish_registers(CPUState *cpu, const Entry &e, bool outermost, bool same_thread, PsxIrqCtx &ctx) {
  ctx.exit_pc = cpu->pc;
  ctx.escape_reason = static_cast<uint32_t>(g_exc_escape_reason);
  ctx.v0_exit = cpu->gpr[2];
  ctx.v1_exit = cpu->gpr[3];
  ctx.ra_exit = cpu->gpr[31];
  ctx.v0_saved = e.saved[2];
  ctx.v1_saved = e.saved[3];
  ctx.ra_saved = e.saved[31];
  ctx.same_thread = same_thread ? 1u : 0u;
  ctx.restored = restore_registers(cpu, e.saved, e.saved_hi, e.saved_lo, e.epc, outermost, same_thread) ? 1u : 0u;
}

// Exit statistics and the cool-down before the next delivery.
void note_exit(const Entry &e, PsxIrqCtx &ctx) {
  const uint64_t now = psx_get_cycle_count();
  ctx.exit_cycle = now;
  ++g_exc_exits_total;
  const uint64_t spent = now - e.cycle;
  g_exc_cycles_total += spent;
  const int line = lowest_line(e.pending);
  ++g_exc_src_deliveries[line];
  g_exc_src_cycles[line] += spent;

  const uint32_t p = i_stat & i_mask & PSX_IRQ_BITS;
  const uint32_t sio = 1u << PSX_IRQ_SIO;
  if (p && i_stat == e.istat) s_exception.cooldown_until = now + PSX_EXC_COOLDOWN_UNACKED;
  else if ((e.istat & sio & ~i_stat) || (p & sio)) s_exception.cooldown_until = 0;
  else s_exception.cooldown_until = now + PSX_EXC_COOLDOWN_DEFAULT;
}

// A thread switch made by the handler: deferred to the interrupted thread's
// next safe point when nested host frames are live, else taken now.
void follow_thread_switch(CPUState *cpu, const Entry &e, uint32_t tcb_exit) {
  if (!e.tcb || !tcb_exit || tcb_exit == e.tcb || cpu->read_word(tcb_exit) != PSX_TCB_IN_USE) return;
  if (g_psx_dyncode.overlay_loader_shadow_native_thread_switch_bail()) return;
  const bool nested_host = g_psx_dispatch_depth != 0 || g_call_unit_depth != 0;
  if (defer_switch() && e.epc != kSentinel && usable_epc(e.epc) && (e.epc & 0x1FFF0000u) &&
      qv::exceptions::links::dispatchable(e.epc) && nested_host) {
    std::memcpy(cpu->gpr, e.saved, sizeof cpu->gpr);
    cpu->gpr[0] = 0;
    cpu->hi = e.saved_hi;
    cpu->lo = e.saved_lo;
    cpu->cop0[PSX_COP0_SR] = e.sr;
    cpu->pc = e.epc;
    psx_sched_set_current_tcb(cpu, e.tcb);
    s_exception.defer_from = e.tcb;
    s_exception.defer_target = tcb_exit;
    s_exception.defer_pending = 1;
    psx_interrupts_state_changed();
    s_exception.compiled_resume_pc = 0;
    debug_server_log_thread_event(kThreadEventDeferred, cpu, e.tcb, tcb_exit, e.epc);
    return;
  }
  debug_server_log_thread_event(kThreadEventSwitchNow, cpu, e.tcb, tcb_exit, e.epc);
  s_exception.compiled_resume_pc = 0;
  g_dirty_interp_active = 0;
  psx_sched_escape_raise(PSX_SCHED_ESCAPE_THREAD, tcb_exit, 0);
}

}  // namespace

void qv::exceptions::exception_deliver(CPUState *cpu) {
  const uint32_t resume = g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : s_exception.compiled_resume_pc;
  Entry e;
  PsxIrqCtx &ctx = note_entry(cpu, resume, e);

  // 2. Open the exception.
  NestSave n{};
  n.in_exception = s_exception.in_exception;
  e.istat = i_stat;
  e.cycle = psx_get_cycle_count();
  CPUState *const prev_cpu = s_cpu;
  s_cpu = cpu;
  s_exception.in_exception = 1;
  psx_interrupts_state_changed();
  ++s_exception.nest_depth;
  ++s_exception.entries_total;

  // 3. Cause: interrupt exception code; IP2 from the controller.
  cpu->cop0[PSX_COP0_CAUSE] &= ~kCauseExcCode;
  psx_irq_refresh_cause_ip2();
  g_rfe_escape_pending = 0;

  // 4. SR: push the interrupt-enable / kernel-user stack.
  e.sr = cpu->cop0[PSX_COP0_SR];
  cpu->cop0[PSX_COP0_SR] = psx_sr_push(e.sr);

  e.epc = choose_epc(cpu, resume);
  cpu->cop0[PSX_COP0_EPC] = e.epc;
  g_exception_real_epc = e.epc;
  ctx.epc = e.epc;

  // 6. The interrupted registers and thread.
  std::memcpy(e.saved, cpu->gpr, sizeof e.saved);
  e.saved_hi = cpu->hi;
  e.saved_lo = cpu->lo;
  e.tcb = psx_sched_current_tcb(cpu);

  // 7. The handler.
  const uint32_t handler = (cpu->cop0[PSX_COP0_SR] & kSrBev) ? PSX_EXC_BEV_VECTOR : ram_vector_target(cpu);
  park_outer_state(n);

  // 10. The nested run, then what the nest changed put back.
  CloseOut close_out(n, prev_cpu);
  run_handler(cpu, handler, n, ctx);
  close_out.restore();

  const uint32_t tcb_exit = psx_sched_current_tcb(cpu);
  const bool same_thread = e.tcb != 0 && tcb_exit == e.tcb;
  const bool outermost = n.in_exception == 0;
  finish_registers(cpu, e, outermost, same_thread, ctx);

  // A handler that never executed RFE leaves IEc clear: pop as RFE would.
  if (!(cpu->cop0[PSX_COP0_SR] & kSrIec)) {
    cpu->cop0[PSX_COP0_SR] = psx_sr_unwind(cpu->cop0[PSX_COP0_SR]);
  }
  close_out.close();
  note_exit(e, ctx);

  if (outermost && qv::exceptions::links::hle_scheduler()) follow_thread_switch(cpu, e, tcb_exit);
}

void qv::exceptions::exception_try_deferred_switch(CPUState *cpu) {
  if (!s_exception.defer_pending || !qv::exceptions::links::hle_scheduler()) return;
  const uint32_t from = s_exception.defer_from, target = s_exception.defer_target;
  if (!from || !target || psx_sched_current_tcb(cpu) != from) {
    s_exception.defer_pending = 0;
    s_exception.defer_from = s_exception.defer_target = 0;
    debug_server_log_thread_event(kThreadEventDeferredDrop, cpu, from, target, s_exception.last_check_pc);
    return;
  }
  const uint32_t pc = s_exception.last_check_pc;
  if (!pc || (pc & 3) || !qv::exceptions::links::dispatchable(pc) || g_cosim_dirty_pump_site) return;
  if (g_psx_dyncode.overlay_loader_shadow_native_thread_switch_bail()) return;
  s_exception.defer_pending = 0;
  s_exception.defer_from = s_exception.defer_target = 0;
  psx_sched_save_context(cpu, from, pc);
  psx_sched_set_current_tcb(cpu, target);
  debug_server_log_thread_event(kThreadEventDeferredRun, cpu, from, target, pc);
  s_exception.compiled_resume_pc = 0;
  g_dirty_interp_active = 0;
  psx_sched_escape_raise(PSX_SCHED_ESCAPE_THREAD, target, 0);
}

extern "C" {

int32_t psx_rfe_mark_escape(void) {
  if (s_exception.in_exception) {
    g_rfe_escape_pending = 1;
    if (g_exc_escape_reason != 3) g_exc_escape_reason = 1;
  }
  return s_exception.in_exception;
}

void psx_rfe_escape_check(CPUState *cpu) {
  if (!g_rfe_escape_pending || !s_exception.in_exception || cpu->pc == kSentinel) return;
  if (qv::exceptions::links::fiber_current() != s_exception.owner_fiber) return;
  g_rfe_escape_pending = 0;
  if (g_exc_escape_reason == 3) g_exc_escape_reason = 1;
  g_psx_dyncode.overlay_loader_shadow_escape_fixup(static_cast<uint32_t>(s_exception.epoch), cpu->pc);
  raise_exception_escape(PSX_EXC_ESCAPE_RETURN);
}

int32_t psx_restore_state_escape(void) {
  if (!s_exception.in_exception) return 0;
  const uint32_t pc = s_cpu ? s_cpu->pc : 0;
  debug_server_log_restore_event(1, pc, 2);
  deferred_exception_longjmp(PSX_EXC_ESCAPE_RESTORE, pc);
}

void psx_exception_longjmp(void) {
  const uint32_t pc = s_cpu ? s_cpu->pc : 0;
  debug_server_log_restore_event(2, pc, 1);
  deferred_exception_longjmp(PSX_EXC_ESCAPE_RETURN, pc);
}

void deferred_exception_longjmp(int32_t code, uint32_t pc) {
  g_psx_dyncode.overlay_loader_shadow_escape_fixup(static_cast<uint32_t>(s_exception.epoch), pc);
  if (s_exception.owner_fiber && qv::exceptions::links::fiber_current() != s_exception.owner_fiber) {
    g_pending_exception_longjmp = code;
    psx_fiber_switch(s_exception.owner_fiber);
    trap_crash("exception escape: the owner fiber returned control without taking it");
  }
  raise_exception_escape(code);
}

void psx_exception_escape_resume(int32_t code) { raise_exception_escape(code); }

int32_t psx_exception_escape_armed(void) { return s_exception.escape_catchers > 0 ? 1 : 0; }

int32_t psx_sched_escape_armed(void) { return s_exception.sched_escape_catchers > 0 ? 1 : 0; }

void psx_sched_escape_raise(uint32_t code, uint32_t target_tcb, uint32_t resume_pc) {
  g_sched_escape = {code, target_tcb, resume_pc};
  if (s_exception.sched_escape_catchers <= 0) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "scheduler escape %u with no run loop to take it", code);
    trap_crash(msg);
  }
  throw qv::runtime::SchedulerEscape{code};
}

uint64_t psx_exception_setjmp_epoch(void) { return s_exception.epoch; }

void psx_irq_arm_compiled_resume_pc(uint32_t pc) {
  if (!pc || (pc & 3)) return;
  s_exception.compiled_resume_pc = pc;
  s_exception.last_check_pc = pc;
}

void psx_irq_clear_resume_latches(void) {
  s_exception.compiled_resume_pc = 0;
  s_exception.last_check_pc = 0;
  s_exception.last_check_cycle = UINT64_MAX;
}

int32_t psx_irq_resume_context_snapshot_safe_at(uint32_t pc) {
  if (g_psx_mod_hooks.psx_mod_function_entry_active() || s_exception.host_call_depth > 0) return 0;
  const int site = g_cosim_dirty_pump_site;
  if (site == 0) return 1;
  if (g_psx_dispatch_depth > 1 || pc == 0 || s_exception.in_exception || g_call_unit_depth || (pc & 3)) return 0;
  if (!g_dirty_safe_resume_pc || ((g_dirty_safe_resume_pc ^ pc) & 0x1FFFFFFFu)) return 0;
  return ((site >= 1 && site <= 4) || site == 6) ? 1 : 0;
}

int32_t psx_irq_resume_context_snapshot_safe(void) {
  return psx_irq_resume_context_snapshot_safe_at(g_dirty_safe_resume_pc);
}
int32_t psx_irq_resume_context_snapshot_site(void) { return g_cosim_dirty_pump_site; }
uint32_t psx_irq_resume_context_snapshot_pc(void) { return g_dirty_safe_resume_pc; }

void psx_snapshot_host_call_begin(void) { ++s_exception.host_call_depth; }
void psx_snapshot_host_call_end(void) {
  if (s_exception.host_call_depth > 0) --s_exception.host_call_depth;
}
void psx_snapshot_host_call_reset(void) { s_exception.host_call_depth = 0; }
int32_t psx_snapshot_host_call_depth(void) { return s_exception.host_call_depth; }
void psx_snapshot_host_call_restore(int32_t v) { s_exception.host_call_depth = v; }

}  // extern "C"

qv::runtime::SchedulerEscapeScope::SchedulerEscapeScope() { ++s_exception.sched_escape_catchers; }
qv::runtime::SchedulerEscapeScope::~SchedulerEscapeScope() { --s_exception.sched_escape_catchers; }
