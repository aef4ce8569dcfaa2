// runtime/clock/scheduler_run.cpp — the scheduler run loop: the outermost loop of
// guest execution, and the place every scheduler escape lands.
//
// Escapes are C++ exceptions (psx_escape.h): a BIOS thread switch, a
// savestate/rewind/self-check load (psx_scheduler_resume_at) or a return to
// the lobby throws qv::runtime::SchedulerEscape from wherever guest execution is —
// translated code, the nested run of an exception handler, the host frame
// loop nested inside the vertical-blank event — and the catch below takes it.
// Unwinding runs the destructors of every host frame it crosses; what
// abandoned frames leave in globals is reset here before the loop acts on
// the escape record g_sched_escape.
#include <cstdint>
#include <cstdio>

#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_mod_runtime.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_session.h"
#include "runtime/include/psx_traps.h"

extern "C" {
int g_in_scheduler_run = 0;
uint32_t g_sched_return_tcb = 0;
int g_sched_restore_edge_check = 0;
static int g_sched_top_level_resume = 0;
static int g_return_to_lobby_req = 0;
PsxSchedEscapeRecord g_sched_escape_ring[PSX_SCHED_ESCAPE_RING];
uint64_t g_sched_escape_seq = 0;
}

namespace {

constexpr uint32_t kRegSp = 29, kRegRa = 31;

// What host frames abandoned by an escape may have left behind.
void reset_after_escape() {
  psx_snapshot_host_call_reset();
  const ModFunctionEntryContext none{};
  g_psx_mod_hooks.mod_runtime_function_entry_context_restore(&none);
  g_psx_dyncode.overlay_loader_shadow_scheduler_escape_fixup();
  g_psx_call_bail = 0;
  g_psx_dispatch_depth = 0;
  psx_in_device_service = 0;
  g_call_unit_depth = 0;
  if (g_psx_cyc_local_acc) {
    *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
  }
  g_psx_cyc_bb_defer = 0;
  g_psx_cyc_batch = 0;
  g_psx_cyc_batch_limit = 0;
}

// Where the next round dispatches; per the escape record (step 3).
uint32_t resume_point(CPUState *cpu) {
  PsxSchedEscape &e = g_sched_escape;
  if (e.code == PSX_SCHED_ESCAPE_RESUME && e.resume_pc) {
    const uint32_t pc = e.resume_pc;
    e.code = PSX_SCHED_ESCAPE_NONE;
    cpu->pc = pc;
    psx_irq_arm_compiled_resume_pc(pc);
    if (g_sched_restore_edge_check) {
      g_sched_restore_edge_check = 0;
      psx_check_interrupts_dispatch_entry(cpu, pc);
    }
    return pc;
  }
  const uint32_t tcb = psx_sched_current_tcb(cpu);
  e.code = PSX_SCHED_ESCAPE_NONE;
  if (!psx_tcb_valid(cpu, tcb)) return cpu->pc;
  const uint32_t pc = cpu->read_word(tcb + PSX_TCB_EPC);
  if (!psx_is_dispatchable(pc)) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X", tcb, pc);
    trap_crash(msg);
  }
  return psx_restore_context_from_tcb(cpu, tcb);
}

}  // namespace

extern "C" {

void psx_sched_escape_ring_note(CPUState *cpu, uint32_t from_tcb, uint32_t to_tcb) {
  PsxSchedEscapeRecord &r = g_sched_escape_ring[g_sched_escape_seq & (PSX_SCHED_ESCAPE_RING - 1)];
  r.seq = static_cast<uint32_t>(g_sched_escape_seq++);
  r.frame = psx_host_frame32();
  r.kind = 1;
  r.from_tcb = from_tcb;
  r.to_tcb = to_tcb;
  r.reserved = 0;
  r.pc = cpu->pc;
  r.ra = cpu->gpr[kRegRa];
  r.sp = cpu->gpr[kRegSp];
}

int psx_scheduler_run(CPUState *cpu) {
  g_in_scheduler_run = 1;
  g_sched_escape.code = PSX_SCHED_ESCAPE_NONE;
  bool escaped = false;
  for (;;) {
    if (escaped) reset_after_escape();
    escaped = false;
    try {
      qv::runtime::SchedulerEscapeScope scope;
      const uint32_t code = g_sched_escape.code;
      if (code == PSX_SCHED_ESCAPE_ENDED || code == PSX_SCHED_ESCAPE_LOBBY) {
        g_in_scheduler_run = 0;
        return code == PSX_SCHED_ESCAPE_LOBBY ? 4 : 0;
      }
      if (code == PSX_SCHED_ESCAPE_FATAL) {
        g_in_scheduler_run = 0;
        trap_crash("scheduler: structured FATAL escape");
      }
      psx_dispatch(cpu, resume_point(cpu));

      // The dispatch ended: an HLE thread returns to the one that switched
      // to it.
      const uint32_t back = g_sched_return_tcb;
      const uint32_t cur = psx_sched_current_tcb(cpu);
      if (psx_tcb_valid(cpu, back) && cur != back) {
        g_sched_return_tcb = 0;
        psx_sched_set_current_tcb(cpu, back);
        g_sched_escape = {PSX_SCHED_ESCAPE_THREAD, back, 0};
        psx_sched_escape_ring_note(cpu, cur, back);
        continue;
      }
      uint32_t recover = 0;
      if (g_psx_session.netplay_rb_recover_null_pc(cpu, &recover) && recover) {
        g_sched_escape = {PSX_SCHED_ESCAPE_RESUME, 0, recover};
        continue;
      }
      g_sched_escape.code = PSX_SCHED_ESCAPE_ENDED;
      g_in_scheduler_run = 0;
      return 0;
    } catch (const qv::runtime::SchedulerEscape &) {
      escaped = true;
    }
  }
}

void psx_scheduler_resume_at(uint32_t pc) {
  if (!psx_is_dispatchable(pc)) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "savestate restore: non-dispatchable resume PC 0x%08X", pc);
    trap_crash(msg);
  }
  g_sched_top_level_resume = 1;
  g_sched_restore_edge_check = 1;
  psx_irq_arm_compiled_resume_pc(pc);
  psx_sched_escape_raise(PSX_SCHED_ESCAPE_RESUME, 0, pc);
}

int psx_scheduler_top_level_resume_active(void) { return g_sched_top_level_resume; }
void psx_scheduler_top_level_resume_clear(void) { g_sched_top_level_resume = 0; }

void psx_request_return_to_lobby(void) {
  g_return_to_lobby_req = 1;
  if (g_in_scheduler_run) psx_sched_escape_raise(PSX_SCHED_ESCAPE_LOBBY, 0, 0);
}

int psx_return_to_lobby_requested(void) { return g_return_to_lobby_req; }
void psx_clear_return_to_lobby(void) { g_return_to_lobby_req = 0; }

}  // extern "C"
