// runtime/clock/cycles.cpp — the guest clock and the device scheduler.
//
// Devices do not run on their own: the scheduler catches them up to the clock
// in steps that end exactly on their events, in the fixed order serial port,
// CD-ROM, DMA, root counters, vertical blank, SPU sample event. The deadline
// psx_next_service_cycle is the nearest event (at most 16,384 cycles ahead),
// so the translated code's hot path is one comparison.
#include "runtime/include/psx_cycles.h"

#include "devices/cdrom/cdrom.h"
#include "diag/snapshot_fields.h"
#include "diag/switches.h"
#include "diag/trace/starvation_ring.h"
#include "input/sio/sio.h"
#include "runtime/bus/bus_internal.h"
#include "runtime/clock/timers_state.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/exceptions/exception_state.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_dyncode_hooks.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"
#include "runtime/include/qv_assert.h"

#include <cstdint>
#include <cstring>

using qv::dma::dma_quiet;
using qv::timers::s_timers;

extern "C" {

// Batch state of the inline charging routines.
uint32_t g_psx_cyc_batch = 0;
uint32_t g_psx_cyc_batch_limit = 0;
int g_psx_cyc_bb_defer = 0;
uint32_t *g_psx_cyc_local_acc = nullptr;
uint32_t g_psx_last_fn_entry = 0;
uint32_t g_debug_last_store_pc = 0;
// The precision shadow's switch (its hooks do nothing while it is 0); a
// shadow that keeps state sets it.
int g_pgxp_active = 0;

// The clock and the deadline.
uint64_t psx_cycle_count = 0;
uint64_t psx_next_service_cycle = 0;
int32_t psx_in_device_service = 0;
uint64_t g_psx_cycle_fast_limit = 0;
int32_t g_event_step_conservative = 0;
uint32_t psx_cycle_sample_period = 0;
PsxCycleSampleHook psx_cycle_sample_hook = nullptr;
int g_boot_state_cpu_timing_restored = 0;
int g_plp_cycle_diag = 0;
PsxCycleAdvanceDiag g_psx_cycle_advance_diag = {0, 0, 0, 0};

}  // extern "C"

namespace {

constexpr uint64_t kWatchdogPeriod = 65536;
constexpr uint64_t kPcSamplePeriod = 1048576;

struct SchedulerState {
  uint64_t devices_synced_cycle;  // every device has seen every cycle up to here
  uint64_t next_cycle_sample;     // 0: none pending
  uint64_t next_watchdog;
  uint64_t next_pc_sample;
  uint64_t next_housekeeping;  // the nearer of the two above: one compare per service
  bool reference;  // the plain form of the queries and steps (tests, benchmarks)
};
SchedulerState s;

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The six queries in deadline order (vertical blank, root counters, CD-ROM,
// DMA, serial port, SPU sample event); only the minimum matters. This is the
// plain form; the fast one asks the interrupt module once for its two
// events and skips the counters and the serial port while their busy words
// say they would answer PSX_CYCLES_NONE, and queries have no effects that
// their order could change.
uint32_t nearest_device_event_reference() {
  uint32_t m = interrupts_cycles_to_vblank();
  m = min_u32(m, timers_cycles_to_irq(0xFFFFFFFFu));
  m = min_u32(m, cdrom_cycles_to_irq(0xFFFFFFFFu));
  m = min_u32(m, dma_cycles_to_internal_event());
  m = min_u32(m, sio_cycles_to_irq(0xFFFFFFFFu));
  m = min_u32(m, psx_spu_sample_event_cycles_to_next());
  return m;
}

// What the fast form holds of the interrupt module's next query: its answer
// when the module's last call gave it along (nothing ran since), else none.
struct OwnEvents {
  uint32_t cycles;
  bool known;
};

template <bool kReference>
__attribute__((always_inline)) inline uint32_t nearest_device_event(OwnEvents own = {0, false}) {
  if constexpr (kReference) return nearest_device_event_reference();
  uint32_t m = own.known                     ? own.cycles
               : g_psx_irq_sched.sample_off ? interrupts_own_events_quiet()
                                            : interrupts_cycles_to_own_events();
  if (s_timers.busy) m = min_u32(m, timers_cycles_to_irq(0xFFFFFFFFu));
  uint32_t cd = 0;
  if (!cdrom_paced_query(psx_cycle_count, &cd)) cd = cdrom_cycles_to_irq(0xFFFFFFFFu);
  m = min_u32(m, cd);
  if (!dma_quiet()) m = min_u32(m, dma_cycles_to_internal_event());
  if (g_psx_sio_busy) m = min_u32(m, sio_cycles_to_irq(0xFFFFFFFFu));
  return m;
}

// One step of n cycles (never 0) with the clock already moved to its end:
// the five stepped devices in service order, the SPU sample service, and the
// scheduled events when asked. The fast form does in line what a quiet
// serial port's, paced CD-ROM's, quiet root counters' and a quiet DMA's
// advances do, and hands the last three to the interrupt module in one
// call, which with kQuery also answers the module's next query; or does
// that in line too when nothing of the module falls due in the step.
template <bool kReference, bool kQuery = false>
__attribute__((always_inline)) inline OwnEvents step_devices(uint32_t n, bool scheduled_events) {
  if (kReference || g_psx_sio_busy) sio_advance(n);
  else ++g_psx_sio_quiet_advances;
  if (kReference || !cdrom_paced_advance(psx_cycle_count, n)) cdrom_advance(n);
  if (kReference || !dma_quiet()) dma_advance(n);
  if constexpr (kReference) {
    timers_advance(n);
    interrupts_advance_cycles(n);
    psx_spu_sample_event_service();
    if (scheduled_events) interrupts_service_scheduled_events();
    return {0, false};
  } else {
    if (s_timers.busy) timers_advance(n);
    else s_timers.pending += n;
    if (interrupts_quiet_for(n)) {
      interrupts_quiet_advance(n);
      if constexpr (kQuery) return {interrupts_own_events_quiet(), true};
      return {0, false};
    }
    if constexpr (kQuery) return {interrupts_advance_step_query(n, scheduled_events ? 1 : 0), true};
    interrupts_advance_step(n, scheduled_events ? 1 : 0);
    return {0, false};
  }
}

template <bool kReference>
__attribute__((always_inline)) inline uint64_t recompute_deadline(OwnEvents own = {0, false}) {
  uint32_t m = nearest_device_event<kReference>(own);
  if (!m) m = 1;
  if (m > PSX_DEVICE_STEP_CAP) m = PSX_DEVICE_STEP_CAP;
  if (psx_cycle_sample_period && s.next_cycle_sample > psx_cycle_count &&
      s.next_cycle_sample - psx_cycle_count < m) {
    m = static_cast<uint32_t>(s.next_cycle_sample - psx_cycle_count);
  }
  psx_next_service_cycle = psx_cycle_count + m;
  return psx_next_service_cycle;
}

// Returns whether the hook ran.
bool sample_hook(uint64_t target) {
  uint32_t p = psx_cycle_sample_period;
  if (!p || !psx_cycle_sample_hook) return false;
  if (!s.next_cycle_sample || s.next_cycle_sample > target + p) {
    s.next_cycle_sample = target + p;
  } else if (target >= s.next_cycle_sample) {
    uint64_t due = s.next_cycle_sample;
    uint64_t k = (target - due) / p + 1;
    s.next_cycle_sample = due + k * p;
    psx_cycle_sample_hook(target, k > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(k), due);
    return true;
  }
  return false;
}

// The starvation watchdog and the pc sample, each at its own period.
__attribute__((noinline)) void housekeeping(uint64_t target) {
  if (target >= s.next_watchdog) {
    s.next_watchdog = target + kWatchdogPeriod;
    starvation_watchdog_check();
  }
  if (target >= s.next_pc_sample) {
    s.next_pc_sample = target + kPcSamplePeriod;
    starvation_ring_pc_sample();
  }
  s.next_housekeeping = s.next_watchdog < s.next_pc_sample ? s.next_watchdog : s.next_pc_sample;
}

// A catch-up in which nothing falls due: the serial port, the root counters
// and the DMA quiet, the CD-ROM's pace taking the whole step alone (so its
// query at the start answered more than the step), and nothing of the
// interrupt module due by the target. What the whole service does then, in
// line: the clock and the synced cycle at the target, each device's advance
// done or counted as it does it, the interrupt module's queries and step
// counted, and the deadline at the nearer of the vertical blank and the
// CD-ROM's next answer, capped (no other device answers, and no cycle sample
// is armed). Returns false, having done nothing, otherwise.
__attribute__((always_inline)) inline bool quiet_catch_up(uint64_t target) {
  if ((g_psx_sio_busy | s_timers.busy | static_cast<uint32_t>(g_plp_cycle_diag) | psx_cycle_sample_period) != 0 ||
      !dma_quiet())
    return false;
  const uint64_t n = target - s.devices_synced_cycle;
  if (!interrupts_quiet_for(n) || !cdrom_paced_takes(target, static_cast<uint32_t>(n))) return false;
  g_psx_cycle_fast_limit = 0;
  ++g_psx_sio_quiet_advances;
  cdrom_paced_advance(target, static_cast<uint32_t>(n));
  s_timers.pending += n;
  uint32_t m = interrupts_quiet_catch_up(static_cast<uint32_t>(n));
  uint32_t cd = 0;
  cdrom_paced_query(target, &cd);
  m = min_u32(m, cd);
  s.devices_synced_cycle = target;
  psx_next_service_cycle = target + min_u32(m, PSX_DEVICE_STEP_CAP);
  if (target >= s.next_housekeeping) housekeeping(target);
  return true;
}

// The whole service; the fast form's callers try quiet_catch_up first, in
// their own frame.
template <bool kReference>
void service_step() {
  const uint64_t target = psx_cycle_count;
  if (g_plp_cycle_diag) {
    PsxCycleAdvanceDiag &d = g_psx_cycle_advance_diag;
    ++d.services;
    if (s.devices_synced_cycle < target) {
      const uint64_t chunk = target - s.devices_synced_cycle;
      ++d.calls;
      d.sum += chunk;
      if (chunk > d.max_chunk) d.max_chunk = chunk > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(chunk);
    }
  }
  g_psx_cycle_fast_limit = 0;
  psx_in_device_service = 1;
  OwnEvents own{0, false};
  if (s.devices_synced_cycle < target) {
    psx_cycle_count = s.devices_synced_cycle;
    if constexpr (kReference) interrupts_service_scheduled_events();
    else if (interrupts_quiet_for(0)) own = {interrupts_own_events_quiet(), true};
    else own = {interrupts_service_scheduled_events_query(), true};
    while (psx_cycle_count < target) {
      uint32_t remaining = static_cast<uint32_t>(target - psx_cycle_count);
      if (!remaining) remaining = 1;
      uint32_t m = nearest_device_event<kReference>(own);
      if (!m) m = 1;
      uint32_t step = min_u32(m, remaining);
      if (step == 1 || remaining < m) {
        psx_cycle_count += step;
        own = step_devices<kReference, true>(step, true);
      } else {
        // The event falls on the last cycle: deliver it by a one-cycle step.
        psx_cycle_count += step - 1;
        step_devices<kReference>(step - 1, false);
        psx_cycle_count += 1;
        own = step_devices<kReference, true>(1, true);
      }
    }
    s.devices_synced_cycle = target;
  }
  if (psx_cycle_sample_period && sample_hook(target)) own.known = false;
  recompute_deadline<kReference>(own);
  psx_in_device_service = 0;
  if (target >= s.next_housekeeping) housekeeping(target);
}

__attribute__((always_inline)) inline void service_fast() {
  const uint64_t target = psx_cycle_count;
  if (s.devices_synced_cycle < target && quiet_catch_up(target)) return;
  service_step<false>();
}

void service() {
  if (s.reference) service_step<true>();
  else service_fast();
}

void frozen_deadline_push() {
  psx_next_service_cycle = psx_cycle_count + PSX_DEVICE_STEP_CAP;
  g_psx_cycle_fast_limit = 0;
}

// Conservative stepping: every cycle is a step of its own.
void conservative_advance(uint32_t n) {
  interrupts_service_scheduled_events();
  psx_in_device_service = 1;
  for (uint32_t i = 0; i < n; ++i) {
    psx_cycle_count += 1;
    if (s.reference) step_devices<true>(1, true);
    else step_devices<false>(1, true);
  }
  psx_in_device_service = 0;
  psx_next_service_cycle = 0;
  s.devices_synced_cycle = psx_cycle_count;
}

// Empties the local accumulator (when one is set) and the batch and charges
// what they held: in two parts when their sum would wrap, and through the
// slow path for a fold (which skips an empty charge). The accumulator is
// unset while the charge runs, so a charge that reenters finds none.
template <bool kFold>
__attribute__((always_inline)) inline void drain_pending() {
  uint32_t *acc = g_psx_cyc_local_acc;
  uint32_t v = 0;
  if (acc) {
    v = *acc;
    *acc = 0;
    g_psx_cyc_local_acc = nullptr;
  }
  const uint32_t b = g_psx_cyc_batch;
  g_psx_cyc_batch = 0;
  g_psx_cyc_batch_limit = 0;
  const auto advance = [](uint32_t n) {
    if constexpr (kFold) psx_advance_cycles_slow(n);
    else psx_advance_cycles(n);
  };
  const uint32_t sum = v + b;
  if (sum < v) {
    advance(v);
    advance(b);
  } else if (sum || !kFold) {
    advance(sum);
  }
  g_psx_cyc_local_acc = acc;
}

}  // namespace

extern "C" {

uint64_t psx_devices_recompute_deadline(void) {
  return s.reference ? recompute_deadline<true>() : recompute_deadline<false>();
}

void psx_devices_service_to_now(void) {
  if (psx_in_device_service) return;
  if (g_psx_guest_time_frozen) {
    frozen_deadline_push();
    psx_cycle_frozen_after_charge();
    return;
  }
  service();
}

void psx_advance_cycles_slow(uint32_t n) {
  if (g_ls_replay_active) {
    if (psx_cycle_replay_active()) psx_cycle_count += n;
    return;
  }
  if (!n) return;
  if (g_psx_guest_time_frozen) {
    psx_cycle_count += n;
    if (psx_cycle_count >= psx_next_service_cycle) {
      frozen_deadline_push();
      psx_cycle_frozen_after_charge();
    }
    return;
  }
  // A device callback that charges during a service only adds to the clock;
  // stepping the devices again from inside their own advance would recurse.
  if (g_event_step_conservative && !psx_in_device_service) {
    conservative_advance(n);
    return;
  }
  psx_cycle_count += n;
  if (!psx_in_device_service && psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
}

// Outside translated code a batch of n more cycles (sum with the b already
// batched) grows only below its limit, and opens never past the deadline nor
// more than 64 cycles ahead; otherwise the cycles go into the clock now.
// The limit of a batch opened now, before the deadline: never past it, and
// at most 64 cycles ahead.
static inline uint32_t open_batch_limit() {
  const uint64_t d = psx_next_service_cycle - psx_cycle_count;
  return d > 63 ? 64u : static_cast<uint32_t>(d);
}

static void grow_batch(uint32_t b, uint32_t sum, uint32_t n) {
  if (b) {
    if (sum < g_psx_cyc_batch_limit) g_psx_cyc_batch = sum;
    else psx_advance_cycles(n);
    return;
  }
  if (psx_cycle_count >= psx_next_service_cycle) {
    g_psx_cyc_batch_limit = 1;
    psx_advance_cycles(n);
    return;
  }
  const uint32_t limit = open_batch_limit();
  g_psx_cyc_batch_limit = limit;
  if (sum < limit) g_psx_cyc_batch = sum;
  else psx_advance_cycles(n);
}

// psx_cyc_charge_unscaled_slow's every case; the entry below takes the
// common ones (a batch that grows or opens below its limit) without a frame.
static __attribute__((noinline)) void charge_unscaled_any(uint32_t n) {
  if (g_ls_replay_active | g_event_step_conservative) {
    psx_advance_cycles(n);
    return;
  }
  if (psx_in_device_service) {
    psx_cycle_count += n;
    return;
  }
  if (g_psx_cyc_local_acc) {
    psx_cyc_local_acc_charge(n);
    return;
  }
  uint32_t b = g_psx_cyc_batch;
  uint32_t sum = b + n;
  if (sum < b) {
    psx_advance_cycles(n);
    return;
  }
  if (g_psx_cyc_bb_defer > 0) {
    g_psx_cyc_batch = sum;
    return;
  }
  grow_batch(b, sum, n);
}

void psx_cyc_charge_unscaled_slow(uint32_t n) {
  if (!(g_ls_replay_active | g_event_step_conservative | psx_in_device_service) && !g_psx_cyc_local_acc) {
    const uint32_t b = g_psx_cyc_batch;
    const uint32_t sum = b + n;
    if (sum >= b) {
      if (g_psx_cyc_bb_defer > 0) {
        g_psx_cyc_batch = sum;
        return;
      }
      if (b) {
        if (sum < g_psx_cyc_batch_limit) {
          g_psx_cyc_batch = sum;
          return;
        }
      } else if (psx_cycle_count < psx_next_service_cycle) {
        const uint32_t limit = open_batch_limit();
        g_psx_cyc_batch_limit = limit;
        if (sum < limit) {
          g_psx_cyc_batch = sum;
          return;
        }
      }
    }
  }
  charge_unscaled_any(n);
}

void psx_cyc_charge_scaled(uint32_t n) {
  uint64_t t = static_cast<uint64_t>(n) * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
  g_psx_gcs_frac = static_cast<uint32_t>(t & 0xFFFF);
  uint32_t m = static_cast<uint32_t>(t >> 16);
  if (!g_psx_gcs_batch) {
    if (m) psx_advance_cycles(m);
    return;
  }
  if (!m) return;
  if (g_ls_replay_active | g_event_step_conservative) {
    psx_advance_cycles(m);
    return;
  }
  if (psx_in_device_service) {
    psx_cycle_count += m;
    return;
  }
  uint32_t b = g_psx_cyc_batch;
  uint32_t sum = b + m;
  if (sum < b) {
    psx_advance_cycles(m);
    return;
  }
  grow_batch(b, sum, m);
}

void psx_cyc_local_acc_charge(uint32_t n) {
  uint32_t *acc = g_psx_cyc_local_acc;
  uint32_t v = *acc;
  uint32_t sum = v + n;
  if (sum >= v && sum <= 0x0FFFFFFFu) {
    *acc = sum;
    return;
  }
  *acc = 0;
  g_psx_cyc_local_acc = nullptr;
  psx_advance_cycles(v);
  g_psx_cyc_local_acc = acc;
  *acc = n;
}

void psx_cyc_local_acc_flush(void) { drain_pending<false>(); }

void psx_cycles_fold_pending(void) { drain_pending<true>(); }

void psx_devices_mmio_sync(void) {
  if (g_psx_observe) g_psx_observe(PSX_OBSERVE_DEVICE, 0);
  if (!(g_ls_replay_active | g_psx_guest_time_frozen | g_event_step_conservative | psx_in_device_service) &&
      !g_psx_cyc_local_acc && !s.reference) {
    // The common case of the plain form below in one pass: the batch goes
    // into the clock, and one service takes the devices to it. (A fold
    // that reaches the deadline services there and then finds the devices
    // synced; the deadline it recomputes again is the one just set.)
    psx_cycle_count += g_psx_cyc_batch;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (s.devices_synced_cycle == psx_cycle_count) recompute_deadline<false>();
    else service_fast();
    return;
  }
  psx_cycles_fold_pending();
  if (g_psx_guest_time_frozen) return;
  if (s.devices_synced_cycle == psx_cycle_count) {
    psx_devices_recompute_deadline();
  } else if (!psx_in_device_service) {
    service();
  }
}

uint64_t psx_get_cycle_count(void) {
  uint64_t c = psx_cycle_count + g_psx_cyc_batch;
  if (g_psx_cyc_local_acc) c += *g_psx_cyc_local_acc;
  return c;
}

uint64_t psx_devices_synced_cycle(void) { return s.devices_synced_cycle; }

void psx_devices_use_reference_form(int32_t on) { s.reference = on != 0; }

void psx_event_step_conservative_env_init(void) {
  if (psx_switch_rule("PSX_EVENT_STEP_CONSERVATIVE", PSX_SWITCH_ONLY_ONE)) {
    g_event_step_conservative = 1;
    g_psx_attention = 1;  // block ends charge through the slow path
  }
}

uint32_t psx_idle_cycles_to_next_observable_event(void) {
  uint32_t m = interrupts_cycles_to_vblank();
  m = min_u32(m, timers_cycles_to_irq(i_mask));
  m = min_u32(m, cdrom_cycles_to_irq(i_mask));
  m = min_u32(m, sio_cycles_to_irq(i_mask));
  m = min_u32(m, dma_cycles_to_deliverable_irq(i_mask));
  if (i_mask & (1u << PSX_IRQ_SPU)) m = min_u32(m, psx_spu_sample_event_cycles_to_next());
  return m ? m : 1;
}

uint32_t cycles_to_next_event(void) {
  uint32_t m = PSX_CYCLES_NONE;
  if (i_mask & 1u) m = interrupts_cycles_to_vblank();
  m = min_u32(m, timers_cycles_to_irq(i_mask));
  m = min_u32(m, cdrom_cycles_to_irq(i_mask));
  m = min_u32(m, dma_cycles_to_irq(i_mask));
  m = min_u32(m, sio_cycles_to_irq(i_mask));
  return m;
}

void psx_cycles_reset_for_boot(void) {
  if (g_psx_cyc_local_acc) *g_psx_cyc_local_acc = 0;
  g_psx_cyc_local_acc = nullptr;
  g_psx_cyc_batch = 0;
  g_psx_cyc_batch_limit = 0;
  g_psx_cyc_bb_defer = 0;
  psx_cycle_count = 0;
  s.devices_synced_cycle = 0;
  psx_next_service_cycle = 0;
  psx_in_device_service = 0;
  g_psx_cycle_fast_limit = 0;
  s.next_cycle_sample = 0;
  s.next_watchdog = 0;
  s.next_pc_sample = 0;
  s.next_housekeeping = 0;
}

void psx_cycles_resync_after_restore(CPUState *cpu) {
  if (g_psx_cyc_local_acc) *g_psx_cyc_local_acc = 0;
  g_psx_cyc_local_acc = nullptr;
  g_psx_cyc_batch = 0;
  g_psx_cyc_batch_limit = 0;
  g_psx_cyc_bb_defer = 0;
  s.devices_synced_cycle = psx_cycle_count;
  psx_next_service_cycle = 0;
  psx_in_device_service = 0;
  psx_idle_skip_reset_tracking();
  if (cpu && !g_boot_state_cpu_timing_restored) {
    cpu->hilo_ready_cycle = psx_cycle_count;
    cpu->gte_ready_cycle = psx_cycle_count;
    std::memset(cpu->load_latency, 0, sizeof cpu->load_latency);
    cpu->latency_index = 0;
    cpu->last_load_reg = PSX_NO_REG;
    cpu->pending_load_reg = PSX_NO_REG;
    cpu->pending_load_latency = 0;
  }
  g_boot_state_cpu_timing_restored = 0;
  g_psx_dyncode.dirty_ram_ld_delay_discard();
  g_psx_dyncode.dirty_ram_irq_ambient_resync_after_restore();
}

void psx_runtime_switches_reset(void) {
  psx_switch_cache_reset();
  qv::bus::timed_loads_forget_switches();
  qv::bus::icache_forget_switches();
  qv::bus::code_tracking_forget_switches();
  qv::bus::memory_forget_switches();
  qv::exceptions::interrupts_forget_switches();
  qv::exceptions::idle_skip_forget_switches();
}

void psx_cycles_watchdog_fire(void) {}
void psx_cycles_pc_sample_fire(void) {}

size_t psx_cycles_snapshot_bytes(void) { return 8; }

size_t psx_cycles_snapshot_write(uint8_t *out, size_t cap) {
  if (!out || cap < 8) return 0;
  psx_cycles_fold_pending();
  qv::diag::snapshot::Writer w{out};
  w(psx_cycle_count);
  QV_ASSERT(psx_cycles_snapshot_validate(out, w.size()));
  return w.size();
}

// 2^62 cycles are over 4,000 years of guest time, so no run gets there; a
// clock near 2^64 would wrap the deadlines and ready cycles computed from it
// (devices never serviced again, a stall that never ends).
constexpr uint64_t kMaxRestoredClock = uint64_t{1} << 62;

int psx_cycles_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in || len != 8) return 0;
  uint64_t clock = 0;
  qv::diag::snapshot::Reader rd{in};
  rd(clock);
  return clock <= kMaxRestoredClock ? 1 : 0;
}

int psx_cycles_snapshot_read(const uint8_t *in, size_t len) {
  if (!psx_cycles_snapshot_validate(in, len)) return 0;
  qv::diag::snapshot::Reader rd{in};
  rd(psx_cycle_count);
  g_psx_gcs_frac = 0;
  return 1;
}

}  // extern "C"
