// runtime/bios/bios_threads.cpp — BIOS threads: TCB context save and restore,
// ChangeThread in the HLE and fiber modes, the fiber table.
//
// HLE mode keeps nothing of a suspended thread on the host: its registers go
// into its TCB and the switch leaves by a scheduler escape, after which the
// run loop restores the target. Fiber mode gives each thread its own host
// stack, so a thread suspended inside translated code resumes exactly where
// its SYSCALL was made.
//
// Escapes are C++ exceptions (psx_escape.h), which cannot cross from one
// fiber's stack to another's: a scheduler escape raised on a BIOS-thread
// fiber is caught at the bottom of that fiber and raised again on the main
// fiber, where the run loop is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "diag/trace/parity_trace.h"
#include "platform/fiber.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_traps.h"
#include "runtime/include/qv_assert.h"

extern "C" {
PsxThreadCtxRecord g_thread_ctx_ring[PSX_THREAD_CTX_RING];
uint64_t g_thread_ctx_ring_seq = 0;
}

namespace {

constexpr uint32_t kSentinel = PSX_EXCEPTION_SENTINEL_PC;
constexpr uint32_t kRegSp = 29, kRegRa = 31, kRegK0 = 26;
constexpr size_t kDefaultStackKb = 1024, kMinStackKb = 256;

// Thread events reported to the diagnostics hook.
constexpr int kThreadEventRequest = 1, kThreadEventSave = 2, kThreadEventRestore = 3;

struct ThreadState {
  int mode = -1;         // -1 undecided, 1 HLE, 0 fibers
  int default_hle = 1;
  size_t stack_bytes = 0;  // 0 until read
  PsxHostThread threads[PSX_BIOS_THREAD_FIBERS]{};  // s_host_threads
  void *main_fiber = nullptr;                       // s_main_fiber
  // A scheduler escape caught at the bottom of a BIOS-thread fiber, to be
  // raised again on the main fiber.
  bool escape_pending = false;
  PsxSchedEscape escape{};
};
ThreadState s;

inline uint32_t rd(CPUState *cpu, uint32_t addr) { return cpu->read_word(addr); }
inline void wr(CPUState *cpu, uint32_t addr, uint32_t v) { cpu->write_word(addr, v); }


[[noreturn]] void sentinel_stop(uint32_t tcb, const char *site) {
  char msg[160];
  std::snprintf(msg, sizeof msg, "fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)", kSentinel,
                tcb, site);
  trap_crash(msg);
}

void ring_note(uint8_t kind, CPUState *cpu, uint32_t tcb, uint32_t resume_pc, uint32_t sr) {
  PsxThreadCtxRecord &r = g_thread_ctx_ring[g_thread_ctx_ring_seq & (PSX_THREAD_CTX_RING - 1)];
  r.seq = static_cast<uint32_t>(g_thread_ctx_ring_seq++);
  r.frame = psx_host_frame32();
  r.kind = kind;
  r.tcb = tcb;
  r.resume_pc = resume_pc;
  r.sp = cpu->gpr[kRegSp];
  r.ra = cpu->gpr[kRegRa];
  r.sr = sr;
  r.epc = cpu->cop0[PSX_COP0_EPC];
}

uint32_t parity_reader(void *context, uint32_t addr) { return static_cast<CPUState *>(context)->read_word(addr); }

// ---- Fiber table -----------------------------------------------------------------

PsxHostThread *find_thread(uint32_t tcb) {
  for (PsxHostThread &t : s.threads)
    if (t.in_use && t.tcb == tcb) return &t;
  return nullptr;
}

PsxHostThread *claim_thread() {
  for (PsxHostThread &t : s.threads) {
    if (t.in_use) continue;
    t = PsxHostThread{};
    t.in_use = 1;
    return &t;
  }
  trap_crash("BIOS thread fiber table full");
}

// A refused switch returns into the current thread.
int no_switch(CPUState *cpu) {
  if (!psx_get_in_exception()) {
    // Nothing was saved for the running thread (its registers live in the
    // CPUState, its TCB holds whatever an earlier switch left there): it goes
    // on after its SYSCALL as it stands.
    cpu->pc = 0;
    return 0;
  }
  // Inside a handler the guest's exception entry saved the interrupted thread
  // into its TCB: leave the exception into that context.
  const uint32_t tcb = psx_sched_current_tcb(cpu);
  if (tcb) {
    for (uint32_t n = 1; n < 32; ++n) cpu->gpr[n] = rd(cpu, tcb + PSX_TCB_REGS + 4 * n);
    cpu->hi = rd(cpu, tcb + PSX_TCB_HI);
    cpu->lo = rd(cpu, tcb + PSX_TCB_LO);
    cpu->pc = rd(cpu, tcb + PSX_TCB_EPC);
    cpu->cop0[PSX_COP0_SR] = psx_sr_unwind(rd(cpu, tcb + PSX_TCB_SR));
    g_exc_escape_reason = PSX_EXC_ESCAPE_RESTORE;
    g_rfe_escape_pending = 0;
    psx_exception_longjmp();
  }
  cpu->cop0[PSX_COP0_SR] = psx_sr_rfe(cpu->cop0[PSX_COP0_SR]);
  cpu->pc = cpu->cop0[PSX_COP0_EPC];
  return 1;
}

[[noreturn]] void hle_switch(CPUState *cpu, uint32_t cur, uint32_t target) {
  const uint32_t st = rd(cpu, cur + PSX_TCB_STATUS);
  if (st == PSX_TCB_STATUS_USED || st == PSX_TCB_STATUS_FREE) psx_save_context_to_tcb(cpu, cur, cpu->gpr[kRegRa]);
  psx_sched_set_current_tcb(cpu, target);
  g_sched_return_tcb = cur;
  psx_sched_escape_ring_note(cpu, cur, target);
  if (parity_trace_is_armed())
    parity_trace_record(3, cpu->pc, cpu->gpr[kRegRa], cpu->gpr[kRegSp], target, parity_reader, cpu);
  psx_sched_escape_raise(PSX_SCHED_ESCAPE_THREAD, target, 0);
}

int fiber_switch_to(CPUState *cpu, uint32_t cur, uint32_t target) {
  QV_ASSERT(cur != target);  // psx_change_thread answers a switch to itself
  if (g_psx_dyncode.overlay_loader_shadow_native_thread_switch_bail()) return 1;
  if (!s.main_fiber) {
    s.main_fiber = psx_fiber_convert_thread();
    if (!s.main_fiber) trap_crash("psx_fiber_convert_thread failed");
  }
  void *running = psx_fiber_current();
  PsxHostThread *self = find_thread(cur);
  if (!self) self = claim_thread();
  self->tcb = cur;
  self->fiber = running;
  self->cpu = cpu;
  self->in_use = 1;
  self->owns_fiber = running != s.main_fiber;
  self->finished = 0;
  const uint32_t st = rd(cpu, cur + PSX_TCB_STATUS);
  bool saved_running = false;
  if (st == PSX_TCB_STATUS_USED || st == PSX_TCB_STATUS_FREE) {
    psx_save_context_to_tcb(cpu, cur, cpu->gpr[kRegRa]);
    saved_running = st == PSX_TCB_STATUS_USED;
    if (st == PSX_TCB_STATUS_FREE) self->finished = 1;  // the thread was closed
  }

  if (rd(cpu, target + PSX_TCB_STATUS) != PSX_TCB_STATUS_USED) return no_switch(cpu);
  PsxHostThread *t = find_thread(target);
  if (!t) t = claim_thread();
  if (!t->fiber || t->finished) {
    if (t->finished && t->owns_fiber && t->fiber && t->fiber != running) psx_fiber_destroy(t->fiber);
    t->tcb = target;
    t->cpu = cpu;
    t->return_fiber = nullptr;
    t->return_tcb = 0;
    t->owns_fiber = 1;
    t->finished = 0;
    t->fiber = psx_fiber_create(psx_bios_thread_stack_bytes(), psx_thread_fiber_entry, t);
    if (!t->fiber) trap_crash("psx_fiber_create failed for BIOS thread");
  }
  t->return_tcb = cur;
  t->return_fiber = self->fiber;
  psx_sched_set_current_tcb(cpu, target);
  psx_restore_context_from_tcb(cpu, target);
  psx_fiber_switch(t->fiber);

  // Back on this thread's fiber: some later switch returned here.
  if (s.escape_pending && psx_fiber_current() == s.main_fiber) {
    s.escape_pending = false;
    psx_sched_escape_raise(s.escape.code, s.escape.target_tcb, s.escape.resume_pc);
  }
  if (saved_running && psx_tcb_valid(cpu, cur)) {
    psx_sched_set_current_tcb(cpu, cur);
    psx_restore_context_from_tcb(cpu, cur);
  }
  if (g_pending_exception_longjmp) {
    const int32_t code = g_pending_exception_longjmp;
    g_pending_exception_longjmp = 0;
    g_psx_dyncode.overlay_loader_shadow_escape_fixup(static_cast<uint32_t>(psx_exception_setjmp_epoch()), cpu->pc);
    psx_exception_escape_resume(code);
  }
  g_pc0_reason = 2;
  cpu->pc = 0;
  return 0;
}

size_t stack_kb_from_env() {
  const char *v = psx_env_value("PSX_FIBER_STACK_KB");
  if (!v || !*v) return kDefaultStackKb;
  char *end = nullptr;
  const long long kb = std::strtoll(v, &end, 10);
  if (end == v || kb < static_cast<long long>(kMinStackKb)) return kMinStackKb;
  return static_cast<size_t>(kb);
}

}  // namespace

extern "C" {

// ---- Context operations ----------------------------------------------------------

void psx_save_context_to_tcb(CPUState *cpu, uint32_t tcb, uint32_t resume_pc) {
  if (resume_pc == kSentinel) sentinel_stop(tcb, "save_context_to_tcb");
  for (uint32_t n = 1; n < 32; ++n)
    if (n != kRegK0) wr(cpu, tcb + PSX_TCB_REGS + 4 * n, cpu->gpr[n]);
  wr(cpu, tcb + PSX_TCB_EPC, resume_pc);
  wr(cpu, tcb + PSX_TCB_HI, cpu->hi);
  wr(cpu, tcb + PSX_TCB_LO, cpu->lo);
  const uint32_t sr = cpu->cop0[PSX_COP0_SR];
  wr(cpu, tcb + PSX_TCB_SR, psx_sr_push(sr));
  wr(cpu, tcb + PSX_TCB_CAUSE, cpu->cop0[PSX_COP0_CAUSE]);
  ring_note(0, cpu, tcb, resume_pc, sr);
  debug_server_log_thread_event(kThreadEventSave, cpu, tcb, tcb, resume_pc);
}

uint32_t psx_restore_context_from_tcb(CPUState *cpu, uint32_t tcb) {
  for (uint32_t n = 1; n < 32; ++n)
    if (n != kRegK0) cpu->gpr[n] = rd(cpu, tcb + PSX_TCB_REGS + 4 * n);
  cpu->hi = rd(cpu, tcb + PSX_TCB_HI);
  cpu->lo = rd(cpu, tcb + PSX_TCB_LO);
  cpu->cop0[PSX_COP0_SR] = psx_sr_unwind(rd(cpu, tcb + PSX_TCB_SR));
  cpu->cop0[PSX_COP0_CAUSE] = rd(cpu, tcb + PSX_TCB_CAUSE);
  psx_irq_refresh_cause_ip2();
  const uint32_t pc = rd(cpu, tcb + PSX_TCB_EPC);
  cpu->gpr[kRegK0] = pc;
  if (pc == kSentinel) sentinel_stop(tcb, "restore_context_from_tcb");
  ring_note(1, cpu, tcb, pc, cpu->cop0[PSX_COP0_SR]);
  debug_server_log_thread_event(kThreadEventRestore, cpu, tcb, tcb, pc);
  return pc;
}

void psx_sched_save_context(CPUState *cpu, uint32_t tcb, uint32_t resume_pc) {
  psx_save_context_to_tcb(cpu, tcb, resume_pc);
}

uint32_t psx_sched_current_tcb(CPUState *cpu) {
  const uint32_t pcb = rd(cpu, PSX_KERNEL_PCB_ADDR);
  return pcb ? rd(cpu, pcb) : 0;
}

void psx_sched_set_current_tcb(CPUState *cpu, uint32_t tcb) {
  const uint32_t pcb = rd(cpu, PSX_KERNEL_PCB_ADDR);
  if (pcb) wr(cpu, pcb, tcb);
}

int psx_tcb_valid(CPUState *cpu, uint32_t tcb) {
  const uint32_t base = rd(cpu, PSX_KERNEL_TCB_BASE_ADDR);
  const uint32_t size = rd(cpu, PSX_KERNEL_TCB_SIZE_ADDR);
  if (!base || !size) return 0;
  const uint32_t off = tcb - base;
  return off < size && off % PSX_TCB_BYTES == 0 ? 1 : 0;
}

int psx_is_dispatchable(uint32_t pc) { return pc != 0 && pc != kSentinel ? 1 : 0; }

// ---- Mode -----------------------------------------------------------------------

int psx_hle_scheduler_enabled(void) {
  if (s.mode < 0) {
    const char *v = psx_env_value("PSX_HLE_SCHEDULER");
    s.mode = (v && *v) ? (v[0] != '0') : s.default_hle;
  }
  return s.mode;
}

void psx_hle_scheduler_set_default(int flag) { s.default_hle = flag ? 1 : 0; }

size_t psx_bios_thread_stack_bytes(void) {
  if (!s.stack_bytes) s.stack_bytes = stack_kb_from_env() * 1024u;
  return s.stack_bytes;
}

// ---- ChangeThread ---------------------------------------------------------------

int psx_change_thread(CPUState *cpu) {
  const uint32_t target = cpu->gpr[5];
  const uint32_t cur = psx_sched_current_tcb(cpu);
  debug_server_log_thread_event(kThreadEventRequest, cpu, cur, target, cpu->pc);
  if (psx_get_in_exception()) return no_switch(cpu);
  const bool hle = psx_hle_scheduler_enabled() != 0;
  if (!hle) g_psx_dyncode.ds_note_thread_switch();
  if (!psx_tcb_valid(cpu, cur) || !psx_tcb_valid(cpu, target)) return no_switch(cpu);
  if (target == cur) {
    cpu->pc = 0;
    if (!hle) g_pc0_reason = 1;
    return 0;
  }
  if (!hle) return fiber_switch_to(cpu, cur, target);
  if (rd(cpu, target + PSX_TCB_STATUS) != PSX_TCB_STATUS_USED) return no_switch(cpu);
  if (g_psx_dyncode.overlay_loader_shadow_native_thread_switch_bail()) return 1;
  hle_switch(cpu, cur, target);
}

// ---- Fibers ----------------------------------------------------------------------

void *psx_fiber_convert_thread(void) { return qv::platform::fiber_convert_thread(); }
void *psx_fiber_current(void) { return qv::platform::fiber_current(); }
void *psx_fiber_create(size_t stack_bytes, void (*entry)(void *), void *parameter) {
  return qv::platform::fiber_create(stack_bytes, entry, parameter);
}
void psx_fiber_switch(void *fiber) { qv::platform::fiber_switch(static_cast<qv::platform::Fiber *>(fiber)); }
void psx_fiber_destroy(void *fiber) { qv::platform::fiber_destroy(static_cast<qv::platform::Fiber *>(fiber)); }

void psx_thread_fiber_entry(void *record) {
  PsxHostThread *t = static_cast<PsxHostThread *>(record);
  QV_ASSERT(t->in_use && t->cpu);  // fiber_switch_to claims the record before it makes the fiber
  CPUState *cpu = t->cpu;
  psx_sched_set_current_tcb(cpu, t->tcb);
  if (rd(cpu, t->tcb + PSX_TCB_EPC) == kSentinel) sentinel_stop(t->tcb, "thread_fiber_entry dispatch");
  const uint32_t pc = psx_restore_context_from_tcb(cpu, t->tcb);
  g_pc0_reason = 0;
  try {
    if (pc) psx_dispatch(cpu, pc);
  } catch (const qv::runtime::SchedulerEscape &) {
    // The run loop is on the main fiber: take the escape there.
    t->finished = 1;
    s.escape = g_sched_escape;
    s.escape_pending = true;
    psx_fiber_switch(s.main_fiber);
    trap_crash("BIOS thread fiber returned with no scheduler target");
  }
  t->finished = 1;
  if (t->return_fiber) {
    if (psx_tcb_valid(cpu, t->return_tcb)) {
      psx_sched_set_current_tcb(cpu, t->return_tcb);
      psx_restore_context_from_tcb(cpu, t->return_tcb);
    }
    psx_fiber_switch(t->return_fiber);
  }
  trap_crash("BIOS thread fiber returned with no scheduler target");
}

const PsxHostThread *psx_bios_thread_record(int index) {
  return index >= 0 && index < PSX_BIOS_THREAD_FIBERS ? &s.threads[index] : nullptr;
}

void psx_bios_threads_reset_for_boot(void) {
  void *running = psx_fiber_current();
  for (PsxHostThread &t : s.threads)
    if (t.owns_fiber && t.fiber && t.fiber != running) psx_fiber_destroy(t.fiber);
  for (PsxHostThread &t : s.threads) t = PsxHostThread{};
  s.escape_pending = false;
  s.escape = PsxSchedEscape{};
}

void psx_bios_threads_reset_for_tests(void) {
  psx_bios_threads_reset_for_boot();
  void *main_fiber = s.main_fiber;
  s = ThreadState{};
  s.main_fiber = main_fiber;  // the thread's own fiber lives as long as the thread
}

}  // extern "C"
