// dyncode/dispatch/load_accel.cpp — vsync-query acceleration: the game routine that
// returns its frame counter and cached root-counter-1 value is performed
// here with the timing of its own instructions (steps, instruction fetches,
// timed loads, interrupt checks), after an optional jump of the guest clock
// to the next event while a CD-ROM load runs and the call comes from a
// listed site. Declines (the translated function runs) unless configured,
// for another argument, during a precise slice, or when the pointer
// variables do not name the GPU status and root counter 1 registers.
#include "dyncode/dispatch/load_accel.h"

#include <cstdio>

#include "devices/cdrom/cdrom.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

namespace {

// Stands in for one configured guest routine by replaying its fetches, loads, stores and interrupt
// checks in order on the CPU state. psx_vsync_query_hle_try filters the calls and
// psx_vsync_query_hle_enter skips those filters; both end in replace, which tests the pointer
// layout before it changes a register, so after a 0 result the guest routine can still run with
// its registers intact. The entry points share the addresses and switches in s and the counters in
// n, and configure has to set a non-zero func before try answers a call.
constexpr uint32_t kGpuStat = 0x1F801814u;
constexpr uint32_t kTimer1Count = 0x1F801110u;
constexpr uint32_t kHorizonMin = 65, kHorizonMax = 1200000;

struct VsyncQueryState {
  uint32_t func = 0, counter = 0, gpustat_ptr = 0, timer1_ptr = 0, timer1_cache = 0;
  bool enabled = true, horizon_enabled = true, extra_horizon_enabled = true, horizon_any = false;
};
// A call that try recognises adds to calls and to exactly one of the other four. A call through
// enter adds only to handled or fallback_layout, so these can outgrow calls.
struct VsyncQueryCounters {
  uint64_t calls, handled, fallback_mode, fallback_diagnostic, fallback_layout;
};
VsyncQueryState s;
VsyncQueryCounters n = {};

// One guest load with its load-delay timing; the value of the bus read.
uint32_t load(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  return psx_cyc_load_word_slow(cpu, addr, rt, mask);
}

void store(CPUState *cpu, uint32_t addr, uint32_t value, uint32_t pc) {
  // Set before the write, so that code reached from write_word sees the address of this store and
  // not of the previous one.
  g_debug_last_store_pc = pc;
  cpu->write_word(addr, value);
}

void event_horizon(int site_class) {
  if (!s.horizon_enabled || !cdrom_load_in_progress()) return;
  if (!(s.horizon_any || site_class == 1 || (site_class == 2 && s.extra_horizon_enabled))) return;
  uint32_t c = cycles_to_next_event();
  // A next event 64 or fewer cycles away gives way to the distance to the CD-ROM interrupt: with
  // 40 and 5000 the clock jumps 5000. A distance outside 65 to 1200000, from either source, means
  // no jump.
  if (c <= 64) c = cdrom_cycles_to_irq(0xFFFFFFFFu);
  if (c < kHorizonMin || c > kHorizonMax) return;
  psx_advance_cycles(c);
  psx_vsync_query_hle_horizon_note(site_class, c);
}

int replace(CPUState *cpu, uint32_t f, uint32_t counter, uint32_t p, uint32_t t, uint32_t k) {
  if (cpu->read_word(p) != kGpuStat || cpu->read_word(t) != kTimer1Count) {
    ++n.fallback_layout;
    return 0;
  }
  ++n.handled;
  const uint32_t ra = cpu->gpr[31];
  // The jump comes before the first instruction is timed, so the whole replay runs at the later
  // clock.
  event_horizon(psx_vsync_query_hle_site_class(ra));

  uint32_t *r = cpu->gpr;
  // Fetches are charged once per 16-byte line entered: f, f + 16, f + 32 and so on. The masks
  // carry one bit per register an instruction uses: 0xA0000000 is bits 31 and 29, for storing r31
  // through r29.
  psx_icache_fetch(cpu, f);
  psx_cyc_step(cpu, 0x4);
  r[2] = 0x80090000u;
  r[2] = load(cpu, p, 2, 0x4);
  psx_cyc_step(cpu, 0x8);
  r[3] = 0x80090000u;
  r[3] = load(cpu, t, 3, 0x8);
  psx_icache_fetch(cpu, f + 16);
  psx_cyc_step(cpu, 0x20000000u);
  // The frame is really written to guest memory, because r31, r17 and r16 are reloaded from it
  // below. With r29 at 0x801FFF00 the return address lands at 0x801FFEF8.
  r[29] -= 32;
  psx_cyc_step(cpu, 0xA0000000u);
  store(cpu, r[29] + 24, r[31], f + 20);
  psx_cyc_step(cpu, 0x20020000u);
  store(cpu, r[29] + 20, r[17], f + 24);
  psx_cyc_step(cpu, 0x20010000u);
  store(cpu, r[29] + 16, r[16], f + 28);
  psx_icache_fetch(cpu, f + 32);
  // Both device registers are charged for time only and taken as 0, so a cached value of 5 leaves
  // 0xFFFB in r17. That is scratch: r17 and r16 get their old values back from the frame.
  psx_cyc_load_word_timing_only(cpu, kGpuStat, 16, 0x4);
  r[16] = 0;
  psx_cyc_load_word_timing_only(cpu, kTimer1Count, 2, 0x8);
  r[2] = 0;
  psx_cyc_step(cpu, 0x8);
  r[3] = 0x80090000u;
  r[3] = load(cpu, k, 3, 0x8);
  psx_icache_fetch(cpu, f + 48);
  psx_cyc_step(cpu, 0x1);
  psx_cyc_step(cpu, 0xC);
  r[2] = r[2] - r[3];
  psx_cyc_step(cpu, 0x10);
  psx_cyc_step(cpu, 0x20004u);
  r[17] = r[2] & 0xFFFFu;
  psx_check_interrupts_at(cpu, f + 64);
  psx_icache_fetch(cpu, f + 64);
  psx_cyc_step(cpu, 0x4);
  r[2] = 0x80090000u;
  // This is the routine's result in r2; r3 keeps the cached value loaded from k.
  r[2] = load(cpu, counter, 2, 0x4);
  psx_cyc_step(cpu, 0x0);
  psx_cyc_step(cpu, 0x1);
  // Execution skips from f + 64 to the closing part at f + 304, the path for the argument -1, the
  // only one try lets through.
  psx_check_interrupts_at(cpu, f + 304);
  psx_icache_fetch(cpu, f + 304);
  r[31] = load(cpu, r[29] + 24, 31, 0x20000000u);
  r[17] = load(cpu, r[29] + 20, 17, 0x20000000u);
  r[16] = load(cpu, r[29] + 16, 16, 0x20000000u);
  psx_cyc_step(cpu, 0x20000000u);
  r[29] += 32;
  psx_icache_fetch(cpu, f + 320);
  psx_cyc_step(cpu, 0x80000001u);
  psx_cyc_step(cpu, 0x1);
  psx_check_interrupts_at(cpu, r[31]);
  // Written after the last interrupt check, so the caller finds pc at the reloaded return address.
  cpu->pc = r[31];
  return 1;
}

int flag(bool &member, int on) {
  member = on != 0;
  return member ? 1 : 0;
}

}  // namespace

extern "C" {

void psx_vsync_query_hle_configure(uint32_t func, uint32_t counter, uint32_t gpustat_ptr, uint32_t timer1_ptr,
                                   uint32_t timer1_cache) {
  s.func = func;
  s.counter = counter;
  s.gpustat_ptr = gpustat_ptr;
  s.timer1_ptr = timer1_ptr;
  s.timer1_cache = timer1_cache;
}

int psx_vsync_query_hle_try(CPUState *cpu, uint32_t pc) {
  if (s.func == 0 || s.func != pc) return 0;
  ++n.calls;
  // Register 4 holds the first argument. A value other than -1 and a cleared switch share one
  // counter.
  if (!s.enabled || cpu->gpr[4] != 0xFFFFFFFFu) {
    ++n.fallback_mode;
    return 0;
  }
  if (g_precise_mode) {
    ++n.fallback_diagnostic;
    return 0;
  }
  return replace(cpu, s.func, s.counter, s.gpustat_ptr, s.timer1_ptr, s.timer1_cache);
}

int psx_vsync_query_hle_enter(CPUState *cpu, uint32_t func, uint32_t counter, uint32_t gpustat_ptr,
                              uint32_t timer1_ptr, uint32_t timer1_cache) {
  return replace(cpu, func, counter, gpustat_ptr, timer1_ptr, timer1_cache);
}

int psx_vsync_query_hle_set_enabled(int on) { return flag(s.enabled, on); }
int psx_vsync_query_hle_set_horizon_enabled(int on) { return flag(s.horizon_enabled, on); }
int psx_vsync_query_hle_set_extra_horizon_enabled(int on) { return flag(s.extra_horizon_enabled, on); }
int psx_vsync_query_hle_set_horizon_any(int on) { return flag(s.horizon_any, on); }

int psx_vsync_query_hle_stats_json(char *buffer, size_t size) {
  if (!buffer || !size) return 0;
  using ull = unsigned long long;
  uint32_t sites = 0, extra_sites = 0;
  psx_vsync_query_hle_site_counts(&sites, &extra_sites);
  const VsyncQueryHorizon h = psx_vsync_query_hle_horizon_counts();
  // A result of size or more means the text was cut short.
  return std::snprintf(
      buffer, size,
      "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,\"calls\":%llu,"
      "\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,\"fallback_layout\":%llu,"
      "\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,\"extra_horizon_sites\":%u,"
      "\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
      s.enabled ? 1 : 0, s.horizon_enabled ? 1 : 0, s.extra_horizon_enabled ? 1 : 0, s.horizon_any ? 1 : 0,
      static_cast<ull>(n.calls), static_cast<ull>(n.handled), static_cast<ull>(n.fallback_mode),
      static_cast<ull>(n.fallback_diagnostic), static_cast<ull>(n.fallback_layout),
      sites, static_cast<ull>(h.hits), static_cast<ull>(h.cycles), extra_sites, static_cast<ull>(h.extra_hits),
      static_cast<ull>(h.extra_cycles));
}

void psx_vsync_query_hle_reset_for_tests(void) {
  // Default values also drop the configured routine, so try returns 0 until configure is called
  // again.
  s = VsyncQueryState{};
  n = VsyncQueryCounters{};
  psx_vsync_query_hle_sites_reset_for_tests();
}

}  // extern "C"
