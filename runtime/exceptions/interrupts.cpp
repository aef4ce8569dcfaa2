// runtime/exceptions/interrupts.cpp — the interrupt controller, the scheduled events
// (vertical blank, SPU sample event) and the interrupt check.
//
// I_STAT and I_MASK live on the bus; Cause IP2 follows I_STAT & I_MASK. The
// vertical blank paces the machine: every frame length it raises line 0,
// ticks the GPU (which runs the host frame), re-evaluates the cycle-scale
// RAM gates and pumps audio. It waits while a guest exception handler runs
// and while a memory-card transfer keeps making progress.
//
// The interrupt check is what translated code calls at every block end. Its
// two fast paths (an interrupt pending but masked by SR, nothing pending)
// touch only I_STAT, I_MASK, SR, Cause and a counter; everything else runs
// only when something is pending, a thread switch is deferred, or a handler
// has re-enabled interrupts. Translated code takes the fast paths inline
// while g_psx_irq_quiet says that the rest of the check would have nothing
// to do; every change to what it summarises clears it, and the next whole
// check sets it again. The check is also the safe point for savestate,
// rewind, self-check and debug polls, the idle skip and deferred thread
// switches.
#include "runtime/include/psx_interrupts.h"

#include "devices/spu/spu.h"
#include "diag/log.h"
#include "diag/server/debug_server.h"
#include "diag/snapshot_fields.h"
#include "diag/switches.h"
#include "diag/trace/device_trace.h"
#include "diag/trace/event_ring.h"
#include "gpu/gpu.h"
#include "input/sio/sio.h"
#include "runtime/exceptions/exception_state.h"
#include "runtime/exceptions/interrupts_links.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_game_addresses.h"
#include "runtime/include/psx_idle_skip.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"
#include "runtime/include/psx_traps.h"
#include "runtime/include/qv_assert.h"

#include <cstdint>
#include <cstdio>

using qv::exceptions::s_exception;

extern "C" {
uint64_t g_vblank_raise_count = 0;
// SPU sample event diagnostics.
uint64_t g_spu_sample_deadline_queries = 0, g_spu_sample_enabled_queries = 0;
uint64_t g_spu_sample_ctrl_rejects = 0, g_spu_sample_mode_rejects = 0, g_spu_sample_pump_null_rejects = 0;
uint64_t g_spu_sample_service_checks = 0, g_spu_sample_enabled_services = 0;
static uint64_t g_spu_sample_service_pumps = 0;
static uint64_t g_spu_sample_raw_boundaries = 0;
// No path defers a sample service yet, so nothing counts into it.
[[maybe_unused]] static uint64_t g_spu_sample_deferred_mismatches = 0;
static uint32_t g_spu_sample_last_query_phase = 0, g_spu_sample_last_query_delta = 0,
                g_spu_sample_last_service_phase = 0;
// The scheduler's in-line view of the vertical blank, the serial progress
// note and the sample event (psx_interrupts.h).
PsxIrqScheduling g_psx_irq_sched = {0, 0, sio_seq_word(), nullptr};
// The quiet check of translated code (psx_runtime.h).
uint32_t g_psx_irq_quiet = 0;
uint32_t g_psx_irq_fast_checks = 0;
PsxIrqQuietCounters g_psx_irq_quiet_counters = {0, 0, 0};
// The cheap block end of translated code (psx_runtime.h): raised until a
// block end has looked at the state.
uint32_t g_psx_attention = 1;
}

namespace {

constexpr uint32_t kSamplePeriod = 768;        // one 44,100 Hz sample at 33,868,800 Hz
constexpr uint32_t kMaintenanceEvery = 16384;  // fast-path checks between maintenance polls
constexpr uint32_t kCardHoldFrames = 10;       // a stalled card transfer holds the vblank this long
constexpr uint32_t kMaxCyclesSinceVblank = 50u * PSX_PAL_FRAME_CYCLES;  // one second of guest time
constexpr uint32_t kSrIec = 1u << 0;
constexpr uint32_t kSrIm2 = 1u << 10;
constexpr uint32_t kSoftIrqs = 0x300u;

struct InterruptState {
  uint32_t *cause = nullptr;
  uint64_t last_sio_progress_cycle = 0;
  PsxMidframePumpFn pump = nullptr;
  int sample_events = -1;  // PSX_SPU_SAMPLE_EVENTS, -1 until read
  uint32_t dispatch_count = 0;
  uint64_t total_checks = 0;
  // The check's paths: every entry leaves by exactly one of fast status,
  // fast none, mid (after the fast tests, before the evaluation) or the
  // evaluation; delivered counts the evaluations that took an interrupt.
  uint64_t path_entry = 0, path_fast_sr = 0, path_fast_none = 0, path_mid = 0, path_eval = 0, path_delivered = 0;
  uint64_t need_defer = 0, need_irq = 0, skip_none = 0, skip_sr = 0, skip_cooldown = 0, skip_nested = 0;
  uint32_t reported_istat = 0;
  int32_t (*card_active)(void) = sio_card_protocol_active;
  uint32_t (*serial_seq)(void) = sio_get_seq;
};
InterruptState s;
// The fields the scheduler also reads in line.
PsxIrqScheduling &q = g_psx_irq_sched;

inline uint32_t pending_lines() { return i_stat & i_mask & PSX_IRQ_BITS; }

// psx_get_cycle_count in line: the scheduler's queries and steps read the
// clock several times per service.
__attribute__((always_inline)) inline uint64_t clock_now() {
  uint64_t now = psx_cycle_count + g_psx_cyc_batch;
  if (g_psx_cyc_local_acc) now += *g_psx_cyc_local_acc;
  return now;
}

// psx_interrupts_checked_at_current_cycle in line.
__attribute__((always_inline)) inline bool checked_at_current_cycle(uint32_t pc) {
  return s_exception.last_check_cycle == clock_now() && ((s_exception.last_check_pc ^ pc) & 0x1FFFFFFFu) == 0;
}

__attribute__((always_inline)) inline void note_serial_progress() {
  const uint32_t seq = q.serial_seq_word ? *q.serial_seq_word : s.serial_seq();
  if (seq != q.last_sio_seq_seen) {
    q.last_sio_seq_seen = seq;
    s.last_sio_progress_cycle = clock_now();
  }
}

// Called at every change of the switch, the pump or the serial probe.
void refresh_sample_off() {
  if (!q.serial_seq_word) q.sample_off = nullptr;
  else if (s.sample_events == 0) q.sample_off = &g_spu_sample_mode_rejects;
  else if (s.sample_events > 0 && !s.pump) q.sample_off = &g_spu_sample_pump_null_rejects;
  else q.sample_off = nullptr;
}

__attribute__((noinline)) void read_sample_switch() {
  const char *v = psx_env_value("PSX_SPU_SAMPLE_EVENTS");
  s.sample_events = !(v && v[0] == '0' && v[1] == 0);
  refresh_sample_off();
}

__attribute__((always_inline)) inline bool sample_event_active() {
  if (s.sample_events < 0) read_sample_switch();
  if (!s.sample_events) {
    ++g_spu_sample_mode_rejects;
    return false;
  }
  if (!s.pump) {
    ++g_spu_sample_pump_null_rejects;
    return false;
  }
  if (!(spu_ctrl_read() & 0x40)) {
    ++g_spu_sample_ctrl_rejects;
    return false;
  }
  return true;
}

// The SPU sample event's query and service (the service says whether it
// pumped).
__attribute__((always_inline)) inline uint32_t sample_event_query() {
  ++g_spu_sample_deadline_queries;
  if (!sample_event_active()) return PSX_CYCLES_NONE;
  ++g_spu_sample_enabled_queries;
  const uint32_t phase = static_cast<uint32_t>(clock_now() % kSamplePeriod);
  g_spu_sample_last_query_phase = phase;
  g_spu_sample_last_query_delta = kSamplePeriod - phase;
  return kSamplePeriod - phase;
}

__attribute__((always_inline)) inline bool sample_event_service() {
  ++g_spu_sample_service_checks;
  if (!sample_event_active()) return false;
  ++g_spu_sample_enabled_services;
  const uint32_t phase = static_cast<uint32_t>(clock_now() % kSamplePeriod);
  g_spu_sample_last_service_phase = phase;
  if (phase != 0) return false;
  ++g_spu_sample_raw_boundaries;
  ++g_spu_sample_service_pumps;
  s.pump();
  return true;
}

// A card transfer that keeps making progress holds the vertical blank; one
// that stalled for kCardHoldFrames frame lengths no longer does.
bool held_by_card_transfer() {
  if (!s.card_active()) return false;
  const uint64_t now = psx_get_cycle_count();
  const uint64_t age = now > s.last_sio_progress_cycle ? now - s.last_sio_progress_cycle : 0;
  return age < static_cast<uint64_t>(kCardHoldFrames) * g_psx_vblank_cycles;
}

void vblank_events() {
  while (q.cycles_since_vblank >= g_psx_vblank_cycles) {
    if (held_by_card_transfer()) return;
    // The remainder carries over, so frames keep an exact average length.
    q.cycles_since_vblank -= g_psx_vblank_cycles;
    s.dispatch_count = 0;
    const uint64_t now = psx_get_cycle_count();
    event_ring_record_aux(10, 16, static_cast<int32_t>(now));
    event_ring_record_aux(9, 16, static_cast<int32_t>(now + g_psx_vblank_cycles));
    i_stat |= 1u << PSX_IRQ_VBLANK;
    psx_irq_refresh_cause_ip2();
    device_trace_note(PSX_IRQ_VBLANK, 0);
    ++g_vblank_raise_count;
    event_ring_record(3, 0);
    gpu_vblank_tick();
    psx_guest_cycle_scale_vblank();
    if (s.pump) s.pump();
  }
}

// The scheduler asks at every step; a vertical blank is due once a frame.
__attribute__((always_inline)) inline void run_scheduled_events() {
  if (q.cycles_since_vblank >= g_psx_vblank_cycles) vblank_events();
}

// The scheduler's calls, in line for the fused ones below.
__attribute__((always_inline)) inline void service_scheduled_events() {
  note_serial_progress();
  if (!s_exception.in_exception) run_scheduled_events();
}

__attribute__((always_inline)) inline void advance_cycles(uint32_t n) {
  q.cycles_since_vblank += n;
  service_scheduled_events();
}

__attribute__((always_inline)) inline uint32_t own_events() {
  const uint32_t vblank = q.cycles_since_vblank >= g_psx_vblank_cycles ? 0 : g_psx_vblank_cycles - q.cycles_since_vblank;
  const uint32_t sample = sample_event_query();
  return sample < vblank ? sample : vblank;
}

__attribute__((always_inline)) inline void advance_step(uint32_t n, int32_t scheduled_events) {
  advance_cycles(n);
  // Without a pump nothing ran since the advance's own pass over the serial
  // progress and the scheduled events, and a second pass would find what
  // the first one left.
  if (sample_event_service() && scheduled_events) service_scheduled_events();
}

void maintenance_polls(CPUState *cpu, uint32_t pc) {
  g_psx_session.savestate_poll(cpu, pc);
  g_psx_session.netplay_poll_snap(cpu, pc);
  g_psx_session.selfcheck_poll(cpu, pc);
  g_psx_session.rewind_poll(cpu, pc);
  debug_server_poll();
}

void fast_path_maintenance(CPUState *cpu) {
  if (++g_psx_irq_fast_checks % kMaintenanceEvery == 0) maintenance_polls(cpu, s_exception.compiled_resume_pc);
}

// Set with g_psx_irq_quiet: inside a handler, a check with SR IEc clear
// would only count itself (the check's first steps, netplay's branch and
// frozen time aside).
bool s_handler_quiet = false;

void check_exit(bool netplay) {
  if (netplay && !s_exception.defer_pending) gpu_vblank_flush_present();
  if (g_ls_suppress_record > 0) --g_ls_suppress_record;
  // Whether the next checks of translated code may take their fast paths
  // without the call; kept only while nothing here changes.
  const bool calm = !g_psx_guest_time_frozen && g_ls_suppress_record <= 0 && !qv::exceptions::links::netplay_active();
  g_psx_irq_quiet = calm && !s_exception.in_exception && !s_exception.defer_pending && !qv::exceptions::links::selfcheck_active();
  s_handler_quiet = calm && s_exception.in_exception;
}

// Decides whether the pending interrupt is taken now; returns the state
// code (0x100 deliver, 0x201 nested refused, 0x202 cool-down, 0x203 IEc
// clear, 0x204 masked).
uint32_t decide(uint32_t sr, uint32_t pending, uint32_t soft) {
  if (s_exception.in_exception) {
    uint64_t *gate = nullptr;
    if (s_exception.nest_depth > 1) gate = &g_nestgate_depth;
    else if (g_rfe_escape_pending) gate = &g_nestgate_rfepend;
    else if (g_exc_escape_reason) gate = &g_nestgate_escreason;
    else if (!(sr & kSrIec)) gate = &g_nestgate_iec;
    if (gate) {
      ++*gate;
      ++s_exception.reentry_blocks;
      return 0x201;
    }
  }
  if (s_exception.cooldown_until) {
    if (psx_get_cycle_count() < s_exception.cooldown_until) return 0x202;
    s_exception.cooldown_until = 0;
  }
  if (!(sr & kSrIec)) return 0x203;
  if ((pending && (sr & kSrIm2)) || soft) return 0x100;
  return 0x204;
}

// The check's steps below are in line: together they are the one call
// translated code makes at a block end.

// With netplay every check flushes the present and asks whether anything is
// to be delivered; true when nothing is (a lone vertical blank seen at one
// of the game's polling sites waits for the poll).
__attribute__((always_inline)) inline bool netplay_nothing_to_deliver(CPUState *cpu) {
  s_exception.last_check_pc = s_exception.compiled_resume_pc;
  gpu_vblank_flush_present();
  if (!psx_interrupt_delivery_needed(cpu)) return true;
  if (pending_lines() == (1u << PSX_IRQ_VBLANK) && !s_exception.defer_pending)
    for (uint32_t site : qv::game::kVblankPollSites)
      if (s_exception.compiled_resume_pc == site) return true;
  return false;
}

// Outside a handler with no switch deferred: the two fast paths (pending but
// masked by SR, nothing pending) and, with the idle skip on, its note of an
// idle check. True when the check ends here.
__attribute__((always_inline)) inline bool outside_handler_settled(CPUState *cpu, uint32_t sr) {
  if (pending_lines()) {
    if (sr & kSrIec && sr & kSrIm2) return false;
    ++s.path_fast_sr;
    fast_path_maintenance(cpu);
    return true;
  }
  if (cpu->cop0[PSX_COP0_CAUSE] & sr & kSoftIrqs) return false;
  if (!psx_idle_skip_is_enabled()) {
    ++s.path_fast_none;
    fast_path_maintenance(cpu);
    return true;
  }
  s_exception.last_check_pc = s_exception.compiled_resume_pc;
  s_exception.last_check_cycle = psx_get_cycle_count();
  psx_idle_note_check(cpu, s_exception.compiled_resume_pc);
  if (pending_lines()) return false;
  ++s.path_mid;
  return true;
}

// True when the check ends before the evaluation: netplay with nothing to
// deliver, a fast path, or a handler running with IEc clear.
__attribute__((always_inline)) inline bool settled_before_evaluation(CPUState *cpu, uint32_t sr, bool netplay) {
  if (netplay) {
    if (!netplay_nothing_to_deliver(cpu)) return false;
    ++s.path_mid;
    return true;
  }
  if (!s_exception.in_exception && !s_exception.defer_pending) return outside_handler_settled(cpu, sr);
  if (!s_exception.in_exception || sr & kSrIec) return false;
  ++s.path_mid;
  return true;
}

// The whole check's bookkeeping: the resume point, the rare polls, the
// serial progress and, outside a handler, the scheduled events, the
// session's polls and a deferred thread switch.
__attribute__((always_inline)) inline void evaluate(CPUState *cpu) {
  ++s.path_eval;
  const uint32_t resume = g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : s_exception.compiled_resume_pc;
  s_exception.last_check_pc = resume;
  s_exception.last_check_cycle = psx_get_cycle_count();
  ++g_ls_suppress_record;
  ++s.total_checks;
  if (s.total_checks % kMaintenanceEvery == 0) {
    if (pending_lines() && !s_exception.in_exception && !s_exception.defer_pending) maintenance_polls(cpu, resume);
    else debug_server_poll();
  }
  note_serial_progress();
  if (!s_exception.in_exception) {
    run_scheduled_events();
    if (!pending_lines()) psx_idle_note_check(cpu, resume);
    g_psx_session.savestate_poll(cpu, resume);
    g_psx_session.netplay_poll_snap(cpu, resume);
    g_psx_session.selfcheck_poll(cpu, resume);
    g_psx_session.rewind_poll(cpu, resume);
    qv::exceptions::exception_try_deferred_switch(cpu);
    ++s.dispatch_count;
  } else if (!pending_lines()) {
    psx_idle_note_check(cpu, resume);
  }
  if (i_stat != s.reported_istat) {
    s.reported_istat = i_stat;
    event_ring_record(4, static_cast<int32_t>(i_stat));
  }
}

// With an interrupt pending, decide() says whether it is taken now; a new
// state code is noted in the event ring.
__attribute__((always_inline)) inline void decide_and_deliver(CPUState *cpu) {
  const uint32_t sr = cpu->cop0[PSX_COP0_SR];
  const uint32_t pending = pending_lines();
  const uint32_t soft = cpu->cop0[PSX_COP0_CAUSE] & sr & kSoftIrqs;
  if (!pending && !soft) return;
  const uint32_t code = decide(sr, pending, soft);
  if (code != s_exception.state_code) {
    s_exception.state_code = code;
    event_ring_record(2, static_cast<int32_t>(code));
  }
  if (code == 0x100) {
    ++s.path_delivered;
    qv::exceptions::exception_deliver(cpu);
  }
}

void check(CPUState *cpu) {
  if (g_psx_guest_time_frozen) return;
  // A block end has mostly flushed already: the fold would find nothing.
  if ((g_psx_cyc_batch | g_psx_cyc_batch_limit) != 0 || g_psx_cyc_local_acc) psx_cycles_fold_pending();
  ++s.path_entry;
  const bool netplay = qv::exceptions::links::netplay_active();
  if (settled_before_evaluation(cpu, cpu->cop0[PSX_COP0_SR], netplay)) return check_exit(netplay);
  evaluate(cpu);
  decide_and_deliver(cpu);
  check_exit(netplay);
}

}  // namespace

void qv::exceptions::interrupts_forget_switches() {
  g_psx_irq_quiet = 0;
  s_handler_quiet = false;
  g_psx_attention = 1;
  s.sample_events = -1;
  refresh_sample_off();
  qv::exceptions::exception_forget_switches();
  qv::exceptions::idle_skip_forget_switches();
  traps_forget_switches();
}

void qv::exceptions::interrupts_set_serial_probe(int32_t (*card_active)(void), uint32_t (*seq)(void)) {
  s.card_active = card_active ? card_active : sio_card_protocol_active;
  s.serial_seq = seq ? seq : sio_get_seq;
  q.serial_seq_word = seq ? nullptr : sio_seq_word();
  refresh_sample_off();
}

extern "C" {

void psx_irq_raise(uint32_t line, int32_t source) {
  i_stat |= 1u << (line & 31);
  psx_irq_refresh_cause_ip2();
  device_trace_note(static_cast<int32_t>(line), source);
}

void psx_irq_refresh_cause_ip2(void) {
  if (!s.cause) return;
  if (i_stat & i_mask & PSX_IRQ_BITS) *s.cause |= 0x400u;
  else *s.cause &= ~0x400u;
  // Every change of I_STAT, I_MASK or (through a restored context) Cause
  // ends here: one that leaves work for the interrupt check tells the block
  // ends of translated code.
  if (*s.cause & (0x400u | kSoftIrqs)) g_psx_attention = 1;
}

void psx_irq_set_cause_ptr(uint32_t *cause) {
  s.cause = cause;
  if (cause) psx_irq_refresh_cause_ip2();
}

void psx_set_midframe_audio_pump(PsxMidframePumpFn fn) {
  s.pump = fn;
  refresh_sample_off();
}

void interrupts_init(void) {
  s.dispatch_count = 0;
  g_psx_dispatch_depth = 0;
  i_stat = 0;
  i_mask = 0;
  s.total_checks = 0;
  q.cycles_since_vblank = 0;
  g_vblank_raise_count = 0;
  q.last_sio_seq_seen = s.serial_seq();
  s.last_sio_progress_cycle = psx_get_cycle_count();
  g_psx_irq_fast_checks = 0;
  g_psx_irq_quiet = 0;
  s_handler_quiet = false;
  g_psx_attention = 1;
  s.reported_istat = 0;
  s_exception.entries_total = 0;
  s_exception.reentry_blocks = 0;
  qv::exceptions::exception_reset_state();
  g_dirty_safe_resume_pc = 0;
}

void interrupts_resync_after_restore(void) {
  s.dispatch_count = 0;
  s.total_checks = 0;
  q.last_sio_seq_seen = s.serial_seq();
  s.last_sio_progress_cycle = psx_get_cycle_count();
  g_psx_irq_fast_checks = 0;
  g_psx_irq_quiet = 0;
  s_handler_quiet = false;
  g_psx_attention = 1;
  qv::exceptions::exception_reset_state();
  g_dirty_safe_resume_pc = 0;
  g_ls_suppress_record = 0;
  gpu_vblank_clear_deferred_present();
}

uint32_t interrupts_cycles_to_vblank(void) {
  return q.cycles_since_vblank >= g_psx_vblank_cycles ? 0 : g_psx_vblank_cycles - q.cycles_since_vblank;
}

void interrupts_advance_cycles(uint32_t n) { advance_cycles(n); }

void interrupts_service_scheduled_events(void) { service_scheduled_events(); }

uint32_t interrupts_get_cycles_since_vblank(void) { return q.cycles_since_vblank; }
void interrupts_set_cycles_since_vblank(uint32_t v) { q.cycles_since_vblank = v; }

uint32_t psx_spu_sample_event_cycles_to_next(void) { return sample_event_query(); }

void psx_spu_sample_event_service(void) { sample_event_service(); }

uint32_t interrupts_cycles_to_own_events(void) { return own_events(); }

void interrupts_advance_step(uint32_t n, int32_t scheduled_events) { advance_step(n, scheduled_events); }

uint32_t interrupts_service_scheduled_events_query(void) {
  service_scheduled_events();
  return own_events();
}

uint32_t interrupts_advance_step_query(uint32_t n, int32_t scheduled_events) {
  advance_step(n, scheduled_events);
  return own_events();
}

void psx_check_interrupts(CPUState *cpu) { check(cpu); }

void psx_block_end_slow(CPUState *cpu, uint32_t pc) {
  psx_cyc_batch_flush();
  psx_check_interrupts_quiet_at(cpu, pc);
  const bool busy = g_psx_cyc_local_acc || g_ls_replay_active || g_event_step_conservative;
  if (!busy && s_handler_quiet && s_exception.in_exception) {
    g_psx_attention = PSX_ATTENTION_HANDLER;
    return;
  }
  g_psx_attention = busy || !g_psx_irq_quiet || pending_lines() || (cpu->cop0[PSX_COP0_CAUSE] & kSoftIrqs) ||
                    g_idle_skip_enabled != 0;
}

void psx_check_interrupts_at(CPUState *cpu, uint32_t pc) {
  const uint32_t saved = s_exception.compiled_resume_pc;
  s_exception.compiled_resume_pc = pc;
  check(cpu);
  s_exception.compiled_resume_pc = saved;
}

// A function entry with nothing for the check to do takes the block end's
// quiet test, which counts exactly what the check's fast paths count (the
// same sums in the path diagnostics, the same maintenance count) and hands
// everything else, the maintenance poll included, to the whole check with pc
// latched. psx_check_interrupts_dispatch_entry_reference is the plain form.
void psx_check_interrupts_dispatch_entry(CPUState *cpu, uint32_t pc) {
  if (checked_at_current_cycle(pc)) return;
  psx_check_interrupts_quiet_at(cpu, pc);
}

void psx_check_interrupts_dispatch_entry_reference(CPUState *cpu, uint32_t pc) {
  if (psx_interrupts_checked_at_current_cycle(pc)) return;
  psx_check_interrupts_at(cpu, pc);
}

int psx_interrupts_checked_at_current_cycle(uint32_t pc) { return checked_at_current_cycle(pc) ? 1 : 0; }

int psx_interrupt_delivery_needed(CPUState *cpu) {
  if (g_psx_guest_time_frozen) return 0;
  if (s_exception.defer_pending) {
    ++s.need_defer;
    return 1;
  }
  if (!(i_stat & i_mask)) {
    ++s.skip_none;
    return 0;
  }
  const uint32_t sr = cpu->cop0[PSX_COP0_SR];
  if (!(sr & kSrIec) || !(sr & kSrIm2)) {
    ++s.skip_sr;
    return 0;
  }
  if (s_exception.cooldown_until && psx_get_cycle_count() < s_exception.cooldown_until) {
    ++s.skip_cooldown;
    return 0;
  }
  if (s_exception.in_exception && (s_exception.nest_depth > 1 || g_rfe_escape_pending || g_exc_escape_reason)) {
    ++s.skip_nested;
    return 0;
  }
  ++s.need_irq;
  return 1;
}

void psx_interrupt_delivery_diag(uint64_t *need_defer, uint64_t *need_irq, uint64_t *skip_none, uint64_t *skip_sr,
                                 uint64_t *skip_cooldown, uint64_t *skip_nested) {
  if (need_defer) *need_defer = s.need_defer;
  if (need_irq) *need_irq = s.need_irq;
  if (skip_none) *skip_none = s.skip_none;
  if (skip_sr) *skip_sr = s.skip_sr;
  if (skip_cooldown) *skip_cooldown = s.skip_cooldown;
  if (skip_nested) *skip_nested = s.skip_nested;
}

void psx_interrupt_check_path_diag(uint64_t *entry, uint64_t *fast_sr, uint64_t *fast_none, uint64_t *mid,
                                   uint64_t *eval, uint64_t *delivered) {
  // Checks translated code answered in line count as the paths the whole
  // check would have taken: a quiet block end as fast status or fast none,
  // one inside a handler with IEc clear as mid.
  if (entry) *entry = s.path_entry + g_psx_irq_quiet_counters.checks + g_psx_irq_quiet_counters.handler;
  if (fast_sr) *fast_sr = s.path_fast_sr + g_psx_irq_quiet_counters.masked;
  if (fast_none) *fast_none = s.path_fast_none + (g_psx_irq_quiet_counters.checks - g_psx_irq_quiet_counters.masked);
  if (mid) *mid = s.path_mid + g_psx_irq_quiet_counters.handler;
  if (eval) *eval = s.path_eval;
  if (delivered) *delivered = s.path_delivered;
}

void psx_get_freeze_diag(uint64_t *total_checks, uint32_t *dispatch_count, int32_t *in_exception,
                         uint64_t *cooldown_left, uint64_t *entries_total, uint64_t *reentry_blocks) {
  if (total_checks) *total_checks = s.total_checks;
  if (dispatch_count) *dispatch_count = s.dispatch_count;
  if (in_exception) *in_exception = s_exception.in_exception;
  if (cooldown_left) {
    const uint64_t now = psx_get_cycle_count();
    *cooldown_left = s_exception.cooldown_until > now ? s_exception.cooldown_until - now : 0;
  }
  if (entries_total) *entries_total = s_exception.entries_total;
  if (reentry_blocks) *reentry_blocks = s_exception.reentry_blocks;
}

uint64_t psx_interrupt_total_checks(void) { return s.total_checks; }
uint32_t psx_interrupt_fast_maintenance(void) { return g_psx_irq_fast_checks; }

void psx_interrupts_state_changed(void) {
  g_psx_irq_quiet = 0;
  s_handler_quiet = false;
  g_psx_attention = 1;
}
uint64_t psx_last_irq_check_cycle(void) { return s_exception.last_check_cycle; }
uint32_t psx_last_irq_check_pc(void) { return s_exception.last_check_pc; }
uint32_t psx_compiled_irq_resume_pc(void) { return s_exception.compiled_resume_pc; }
int32_t psx_get_in_exception(void) { return s_exception.in_exception; }
uint32_t psx_interrupt_dispatch_count(void) { return s.dispatch_count; }

uint64_t interrupts_cosim_hash(uint64_t seed) {
  constexpr uint64_t kFnvPrime = 0x100000001B3ull;
  uint64_t h = seed;
  auto fold = [&h](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= kFnvPrime;
    }
  };
  fold(q.cycles_since_vblank, 4);
  fold(s.last_sio_progress_cycle, 8);
  fold(static_cast<uint32_t>(s_exception.in_exception), 1);
  return h;
}

void interrupts_cosim_dump(uint32_t *since, int32_t *in_exc) {
  if (since) *since = q.cycles_since_vblank;
  if (in_exc) *in_exc = s_exception.in_exception;
}

void interrupts_log_last_vblank_irqctx(const char *tag) {
  const uint64_t seq = g_irqctx_seq;
  const uint64_t span = seq < PSX_IRQCTX_RING ? seq : PSX_IRQCTX_RING;
  for (uint64_t i = 0; i < span; ++i) {
    const PsxIrqCtx &r = g_irqctx_ring[(seq - 1 - i) & (PSX_IRQCTX_RING - 1)];
    if (!r.vblank_pending) continue;
    psx_log(QV_LOG "rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                   "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
            tag ? tag : "?", static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.entry_cycle),
            r.restored, r.same_thread, r.escape_reason, r.exit_pc, r.epc, r.v0_exit, r.v0_saved, r.v1_exit,
            r.v1_saved);
    return;
  }
}

size_t interrupts_snapshot_bytes(void) { return PSX_INTERRUPTS_SNAPSHOT_BYTES; }

size_t interrupts_snapshot_write(uint8_t *out, size_t cap) {
  if (!out || cap < PSX_INTERRUPTS_SNAPSHOT_BYTES) return 0;
  qv::diag::snapshot::Writer w{out};
  w(i_stat, i_mask, q.cycles_since_vblank);
  QV_ASSERT(w.size() == PSX_INTERRUPTS_SNAPSHOT_BYTES);
  QV_ASSERT(interrupts_snapshot_validate(out, w.size()));
  return w.size();
}

// Restored only as a running controller holds them: I_STAT and I_MASK keep
// only the eleven interrupt lines, and the vertical blank is held only while
// a handler runs or a memory-card transfer moves, never for a second of
// guest time (a larger distance would run that many frames back to back).
int interrupts_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in || (len != PSX_INTERRUPTS_SNAPSHOT_BYTES && len != 8)) return 0;
  uint32_t stat = 0, mask = 0, since = 0;
  qv::diag::snapshot::Reader rd{in};
  rd(stat, mask);
  if (len == PSX_INTERRUPTS_SNAPSHOT_BYTES) rd(since);
  return (stat & ~PSX_IRQ_BITS) == 0 && (mask & ~PSX_IRQ_BITS) == 0 && since <= kMaxCyclesSinceVblank ? 1 : 0;
}

int interrupts_snapshot_read(const uint8_t *in, size_t len) {
  if (!interrupts_snapshot_validate(in, len)) return 0;
  // Eight-byte sections come from before the vblank distance was kept.
  qv::diag::snapshot::Reader rd{in};
  rd(i_stat, i_mask);
  q.cycles_since_vblank = 0;
  if (len == PSX_INTERRUPTS_SNAPSHOT_BYTES) rd(q.cycles_since_vblank);
  psx_irq_refresh_cause_ip2();
  return 1;
}

}  // extern "C"
