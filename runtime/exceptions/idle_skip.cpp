// runtime/exceptions/idle_skip.cpp — skipping guest polling loops.
//
// The detector sees only the interrupt checks of the loop (same resume pc
// again and again, nothing pending). It snapshots the registers at one check
// and compares at the next: an iteration is "identical" when it took the
// same cycles, touched no device, and changed at most one register, which
// counted down by one (or, at an audited site, one memory word that counted
// down by one). Checks at other pcs inside one iteration ("edges") are
// allowed only for memory-counted loops, whose counter pins the iteration.
#include "runtime/include/psx_idle_skip.h"

#include "diag/switches.h"
#include "runtime/exceptions/exception_state.h"
#include "runtime/exceptions/interrupts_links.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"

#include <cstdint>
#include <cstring>

using qv::exceptions::s_exception;

extern "C" {
int32_t g_idle_skip_enabled = -1;
int32_t g_idle_skip_ext = -1;
uint64_t g_idle_skip_count = 0, g_idle_skip_cycles = 0;
uint32_t g_idle_skip_last_pc = 0, g_idle_skip_last_quantum = 0;
}

namespace {

constexpr uint32_t kNoStore = 0xFFFFFFFFu;
constexpr uint32_t kMaxEdges = 8;
constexpr uint32_t kStreakMin = 4;
constexpr uint32_t kStreakCap = 1000000;
constexpr int32_t kNoChange = -1;    // progress register: no register changed
constexpr int32_t kUnusable = -2;    // progress register: the iteration cannot be skipped

struct IdleState {
  // Configuration.
  PsxIdleHostWriteFn host_write = nullptr;
  int *track = nullptr;
  uint32_t *last_addr = nullptr;
  uint32_t *last_val = nullptr;
  uint32_t sites[PSX_IDLE_SITES_MAX] = {};
  int32_t site_count = 0;
  // Tracking.
  uint32_t pc = 0;  // candidate loop pc; 0 none
  int32_t have_snap = 0;
  uint32_t gpr[32] = {};
  uint32_t hi = 0, lo = 0;
  uint32_t store_addr = kNoStore;
  uint32_t store_val = 0;
  uint32_t quantum = 0;
  int32_t progress_reg = kUnusable;
  int32_t progress_delta = 0;
  int32_t mem_progress = 0;
  uint32_t edges = 0;
  uint32_t iter_edges = 0;
  uint32_t streak = 0;
  uint64_t last_cycle = 0;
  uint64_t last_stores = 0;
  uint64_t last_mmio = 0;
};
IdleState t;
int s_dummy_track = 0;
uint32_t s_dummy_addr = kNoStore, s_dummy_val = 0;

bool tri_state(int32_t &v, const char *env) {
  if (v < 0) {
    const char *e = psx_env_value(env);
    v = (e && e[0] == '1') ? 1 : 0;
  }
  return v > 0;
}

void forget_candidate() {
  t.pc = 0;
  t.streak = 0;
  t.have_snap = 0;
  t.edges = 0;
  t.iter_edges = 0;
}

void new_candidate(uint32_t pc, uint64_t now, uint64_t stores, uint64_t mmio) {
  t.pc = pc;
  t.last_cycle = now;
  t.last_stores = stores;
  t.last_mmio = mmio;
  t.have_snap = 0;
  t.store_addr = kNoStore;
  t.store_val = 0;
  t.quantum = 0;
  t.progress_reg = kUnusable;
  t.progress_delta = 0;
  t.mem_progress = 0;
  t.edges = 0;
  t.iter_edges = 0;
  t.streak = 0;
}

void take_snapshot(const CPUState *cpu, uint32_t store_addr, uint32_t store_val, uint64_t now, uint64_t stores,
                   uint64_t mmio) {
  std::memcpy(t.gpr, cpu->gpr, sizeof t.gpr);
  t.hi = cpu->hi;
  t.lo = cpu->lo;
  t.store_addr = store_addr;
  t.store_val = store_val;
  t.iter_edges = t.edges;
  t.edges = 0;
  t.last_cycle = now;
  t.last_stores = stores;
  t.last_mmio = mmio;
  t.have_snap = 1;
}

bool is_audited(uint32_t pc) {
  for (int32_t i = 0; i < t.site_count; ++i)
    if (((t.sites[i] ^ pc) & 0x1FFFFFFFu) == 0) return true;
  return false;
}

// A 4-aligned word of RAM or the scratchpad.
bool counter_word(uint32_t addr) {
  if (addr & 3) return false;
  const uint32_t p = addr & 0x1FFFFFFFu;
  return p < 0x00800000u || (p >= 0x1F800000u && p < 0x1F800400u);
}

// One check's view of the loop: the counters now and the counter store this
// iteration made, if any.
struct Probe {
  uint64_t now, stores, mmio;
  uint32_t store_addr = kNoStore, store_val = 0;
};

// Keeps the store tracker on exactly while stores are followed; returns
// whether they are.
bool sync_store_mode() {
  const bool real_tracker = t.track && t.last_addr && t.last_val;
  const bool store_mode = tri_state(g_idle_skip_ext, "PSX_IDLE_SKIP_EXT") && t.host_write && real_tracker;
  int *track = t.track ? t.track : &s_dummy_track;
  if (*track != (store_mode ? 1 : 0)) {
    *track = store_mode ? 1 : 0;
    psx_store_plain_refresh();
  }
  return store_mode;
}

// Follows the candidate loop to this check; false when the check ends here
// (a new candidate, an edge of the same loop, or the first snapshot).
bool follow_candidate(CPUState *cpu, uint32_t pc, bool store_mode, Probe &p) {
  if (store_mode && is_audited(t.pc ? t.pc : pc)) {
    if (pc != t.pc) {
      if (t.pc && p.mmio == t.last_mmio && t.edges < kMaxEdges) ++t.edges;
      else new_candidate(pc, p.now, p.stores, p.mmio);
      return false;
    }
    const uint64_t n = p.stores - t.last_stores;
    if (n > 1) return new_candidate(pc, p.now, p.stores, p.mmio), false;
    if (n == 1) {
      const uint32_t *last_addr = t.last_addr ? t.last_addr : &s_dummy_addr;
      const uint32_t *last_val = t.last_val ? t.last_val : &s_dummy_val;
      if (!counter_word(*last_addr)) return new_candidate(pc, p.now, p.stores, p.mmio), false;
      p.store_addr = *last_addr;
      p.store_val = *last_val;
    }
  } else if (p.stores != t.last_stores || pc != t.pc) {
    return new_candidate(pc, p.now, p.stores, p.mmio), false;
  }
  if (t.have_snap) return true;
  if (p.mmio != t.last_mmio) return new_candidate(pc, p.now, p.stores, p.mmio), false;
  t.streak = 0;
  t.quantum = 0;
  take_snapshot(cpu, p.store_addr, p.store_val, p.now, p.stores, p.mmio);
  return false;
}

// Compares the iteration with the snapshot and extends or restarts the
// streak of identical iterations; returns whether this one matched.
bool compare_iteration(CPUState *cpu, const Probe &p) {
  bool ok = p.mmio == t.last_mmio && cpu->hi == t.hi && cpu->lo == t.lo;
  int32_t reg = kNoChange;
  if (ok) {
    int diffs = 0;
    for (int r = 1; r < 32; ++r) {
      if (cpu->gpr[r] == t.gpr[r]) continue;
      ++diffs;
      reg = (cpu->gpr[r] == t.gpr[r] - 1) ? r : kUnusable;
    }
    if (diffs > 1) reg = kUnusable;
  }
  int32_t mem = 0;
  if (ok) {
    if (p.store_addr == kNoStore) {
      ok = t.store_addr == kNoStore;
    } else {
      ok = p.store_addr == t.store_addr && p.store_val == t.store_val - 1 && p.store_val > 1 &&
           (reg < 0 || p.store_val == cpu->gpr[reg]);
      mem = 1;
    }
  }
  const uint64_t quantum = p.now - t.last_cycle;
  ok = ok && quantum >= 1 && quantum <= PSX_IDLE_MAX_QUANTUM && reg != kUnusable;
  const int32_t delta = reg > 0 ? -1 : 0;
  if (!ok) {
    t.streak = 0;
    t.progress_reg = kUnusable;
  } else if (t.streak && quantum == t.quantum && reg == t.progress_reg && delta == t.progress_delta &&
             mem == t.mem_progress && t.edges == t.iter_edges) {
    if (t.streak < kStreakCap) ++t.streak;
  } else {
    t.quantum = static_cast<uint32_t>(quantum);
    t.progress_reg = reg;
    t.progress_delta = delta;
    t.mem_progress = mem;
    t.streak = 1;
  }
  return ok;
}

// Whole iterations that end before the devices' deadline, bounded by the
// loop's own counter; 0 when none may be skipped. While the loop runs them
// the clock stays below the deadline, so nothing is serviced: skipping them
// changes the clock and the counter and nothing else, and the loop itself
// then meets the deadline, and the interrupt it may bring, on the same cycle
// as without the skip. (Counting to the next event the devices report
// instead misses the cycles they lag behind the clock, which delays the
// interrupt, and steps the devices in one piece where the running loop has
// them stepped at every deadline; streamed CD audio then comes out
// differently. Subtracting the lag only for loops with edges or a memory
// counter does not help a plain register countdown: with the devices 100
// cycles behind, it meets the vertical blank five iterations late, and with
// 3,000 behind, 155 late (IdleSkip.LoopsMeetTheVerticalBlankAsWithoutTheSkip);
// the demo disc's sound then differs with the skip on
// (DemoDisc.RunsGiveTheSameSoundAndPicturesAlsoWithTheIdleSkip).)
uint64_t skippable_iterations(const CPUState *cpu, uint64_t now) {
  const uint64_t q = t.quantum;
  const uint64_t deadline = psx_next_service_cycle;
  if (deadline <= now + q) return 0;
  uint64_t n = (deadline - 1 - now) / q;
  if (t.progress_reg > 0) {
    const uint32_t v = cpu->gpr[t.progress_reg];
    n = v > 1 ? (n < v - 1 ? n : v - 1) : 0;
  }
  if (t.mem_progress) {
    if (t.store_val <= 1) return 0;
    if (n > t.store_val - 1) n = t.store_val - 1;
  }
  if (n == 0 || n * q > PSX_IDLE_MAX_SKIP_CYCLES) return 0;
  return n;
}

// Runs n iterations at once: the loop's counter stepped, the cycles spent.
void skip_iterations(CPUState *cpu, uint32_t pc, uint64_t n) {
  const uint64_t q = t.quantum;
  if (t.progress_reg > 0) cpu->gpr[t.progress_reg] -= static_cast<uint32_t>(n);
  uint32_t written = t.store_val;
  if (t.mem_progress) {
    written = t.store_val - static_cast<uint32_t>(n);
    t.host_write(t.store_addr, written);
  }
  ++g_idle_skip_count;
  g_idle_skip_cycles += n * q;
  g_idle_skip_last_pc = pc;
  g_idle_skip_last_quantum = static_cast<uint32_t>(q);
  psx_advance_cycles(static_cast<uint32_t>(n * q));
  t.streak = 0;
  const uint32_t keep_edges = t.iter_edges;
  t.edges = keep_edges;
  take_snapshot(cpu, t.mem_progress ? t.store_addr : kNoStore, written, psx_get_cycle_count(), g_guest_store_count,
                g_mmio_access_count);
}

}  // namespace

void qv::exceptions::idle_skip_forget_switches() {
  g_idle_skip_enabled = -1;
  g_idle_skip_ext = -1;
}

extern "C" {

int32_t psx_idle_skip_is_enabled(void) {
  if (qv::exceptions::links::netplay_active() || qv::exceptions::links::selfcheck_active()) return 0;
  return tri_state(g_idle_skip_enabled, "PSX_IDLE_SKIP") ? 1 : 0;
}

void psx_idle_skip_set_host_writer(PsxIdleHostWriteFn fn) { t.host_write = fn; }

void psx_idle_skip_set_store_tracker(int *flag, uint32_t *last_addr, uint32_t *last_value) {
  t.track = flag;
  t.last_addr = last_addr;
  t.last_val = last_value;
}

void psx_idle_skip_set_store_counter_sites(const uint32_t *pcs, int32_t count) {
  if (!pcs || count < 0) {
    t.site_count = 0;
    return;
  }
  t.site_count = count > PSX_IDLE_SITES_MAX ? PSX_IDLE_SITES_MAX : count;
  for (int32_t i = 0; i < t.site_count; ++i) t.sites[i] = pcs[i];
}

void psx_idle_skip_reset_tracking(void) { forget_candidate(); }

void psx_idle_note_check(CPUState *cpu, uint32_t pc) {
  if (g_ls_replay_active || !psx_idle_skip_is_enabled() || g_idle_note_suppress) return;
  if (pc == 0 || s_exception.in_exception || g_psx_call_bail || g_precise_mode || g_ls_mode) {
    forget_candidate();
    return;
  }
  const bool store_mode = sync_store_mode();
  Probe p{psx_get_cycle_count(), g_guest_store_count, g_mmio_access_count};
  if (!follow_candidate(cpu, pc, store_mode, p)) return;
  const bool ok = compare_iteration(cpu, p);
  take_snapshot(cpu, p.store_addr, p.store_val, p.now, p.stores, p.mmio);
  if (!ok || t.streak < kStreakMin || (t.iter_edges && !t.mem_progress)) return;
  if (const uint64_t n = skippable_iterations(cpu, p.now)) skip_iterations(cpu, pc, n);
}

}  // extern "C"
