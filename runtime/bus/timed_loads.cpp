// runtime/bus/timed_loads.cpp — loads that leave the inline RAM path.
//
// Word and half loads outside RAM (or while load acceleration or data-shard
// recording runs), every byte load and every LWC2 come here. Each does the
// load-delay bookkeeping of the CPUState, charges the access time of the
// addressed region, then reads through the bus. The interpreter calls the
// same functions, so interpreted and translated code are timed alike.
#include "runtime/include/psx_runtime.h"

#include "diag/server/debug_server.h"
#include "diag/switches.h"
#include "runtime/bus/bus_internal.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_memory.h"

#include <cstdint>
#include <cstdlib>

using qv::bus::s_bus;

extern "C" {
int g_psx_load_delay = -1;
uint32_t g_psx_fast_gate = 1;
}

namespace {

enum LoadKind { kWord, kHalf, kByte, kLwc2 };

struct Switches {
  int mmio_wait = -1;
  int poll_proof_read = 0;
  long poll_proof = 0;
};
Switches sw;

bool mmio_wait() {
  if (sw.mmio_wait < 0) sw.mmio_wait = psx_switch_rule("PSX_MMIO_WAIT", PSX_SWITCH_DEFAULT_ON);
  return sw.mmio_wait != 0;
}

uint32_t poll_proof() {
  if (!sw.poll_proof_read) {
    const char *v = psx_env_value("PSX_POLL_PROOF");
    sw.poll_proof = v && *v ? std::strtol(v, nullptr, 10) : 0;
    sw.poll_proof_read = 1;
  }
  return sw.poll_proof >= 1 ? static_cast<uint32_t>(sw.poll_proof) : 0;
}

inline bool in_scratchpad(uint32_t p) { return p >= 0x1F800000u && p < 0x1F800400u; }
inline bool in_ram(uint32_t addr) { return addr < 0xC0000000u && !((addr & 0x1FFFFFFFu) & 0x1F800000u); }

// Access time of a device register (1F801000h-1F802FFFh) while device
// access times are on.
constexpr uint32_t io_time_on(uint32_t p, LoadKind kind) {
  const bool lwc2 = kind == kLwc2;
  if (p >= 0x1F801C00u && p < 0x1F802000u) return kind == kWord ? 38 : (lwc2 ? 37 : 18);
  if (p >= 0x1F801800u && p < 0x1F801810u) return kind == kWord ? 26 : (lwc2 ? 25 : (kind == kHalf ? 14 : 8));
  if ((p >= 0x1F801810u && p < 0x1F801818u) || (p >= 0x1F801820u && p < 0x1F801828u) ||
      (p >= 0x1F801000u && p < 0x1F801024u) || (p >= 0x1F801040u && p < 0x1F801060u) ||
      (p >= 0x1F801070u && p < 0x1F801078u) || (p >= 0x1F801080u && p < 0x1F801140u))
    return lwc2 ? 2 : 3;
  return lwc2 ? 1 : 2;
}

// Access time of a region as it goes into pending_load_latency.
__attribute__((always_inline)) inline uint32_t access_time(uint32_t addr, LoadKind kind) {
  const uint32_t p = addr & 0x1FFFFFFFu;
  const bool lwc2 = kind == kLwc2;
  if (!(p & 0x1F800000u)) return lwc2 ? 4 : 5;
  if (p >= 0x1F801000u && p < 0x1F803000u) return mmio_wait() ? io_time_on(p, kind) : (lwc2 ? 1 : 2);
  return lwc2 ? 1 : 2;
}

// io_time_on of the word, half and byte loads of every aligned word of
// 1F801000h-1F801FFFh (the times do not change inside a word).
struct IoTimes {
  uint8_t at[3][1024];
};
constexpr IoTimes make_io_times() {
  IoTimes t{};
  for (int k = kWord; k <= kByte; ++k)
    for (uint32_t i = 0; i < 1024; ++i) t.at[k][i] = static_cast<uint8_t>(io_time_on(0x1F801000u + i * 4, LoadKind(k)));
  return t;
}
constexpr IoTimes kIoTimes = make_io_times();

// A charge of already-known cycles, scaled like an instruction's cycles.
__attribute__((always_inline)) inline void charge_scaled(uint32_t c) {
  if (g_psx_gcs_recip_q16 == 0x10000u) {
    if (c) psx_cyc_charge_unscaled(c);
    return;
  }
  uint32_t m = psx_guest_cycle_scale_apply(c);
  if (m) psx_cyc_charge_unscaled(m);
}

__attribute__((always_inline)) inline void poll_proof_extra(uint32_t addr) {
  if (sw.poll_proof_read && sw.poll_proof < 1) return;  // off, as nearly always
  uint32_t extra = poll_proof();
  if (!extra || g_ls_replay_active || !in_ram(addr)) return;
  if (g_psx_gcs_recip_q16 == 0x10000u && !g_event_step_conservative &&
      psx_cycle_count + extra <= g_psx_cycle_fast_limit) {
    psx_cycle_count += extra;
    return;
  }
  charge_scaled(extra);
}

// Steps 2 to 4 of a timed load: issue, credit clearing, retirement. The
// issue cycle is charged here, or returned (1 or 0) to be charged with the
// access time where both would only grow the batch.
template <bool kReturnIssue>
__attribute__((always_inline)) inline uint32_t retire_for_load(CPUState *cpu, uint32_t rt, uint32_t mask) {
  uint8_t *ll = cpu->load_latency;
  uint32_t issue = 0;
  if (ll[cpu->latency_index]) ll[cpu->latency_index]--;
  else if (kReturnIssue) issue = 1;
  else psx_cyc_charge(1);
  psx_cyc_clear_mask(cpu, mask);
  // Read once after the charge: the stores below reach only load_latency
  // (a register number, or PSX_NO_REG for its last slot).
  const uint8_t li = cpu->latency_index;
  uint8_t p = cpu->pending_load_reg;
  if (p == rt) {
    ll[0] = static_cast<uint8_t>(cpu->pending_load_latency);
    cpu->last_load_reg = 0;
    ll[li] = 0;
  } else {
    ll[p] = static_cast<uint8_t>(cpu->pending_load_latency);
    cpu->last_load_reg = p;
    ll[li | (p & 31)] = 0;
    cpu->pending_load_reg = PSX_NO_REG;
  }
  cpu->latency_index = 0;
  return issue;
}

// Step 6 for an access time l outside the scratchpad and RAM.
__attribute__((always_inline)) inline void charge_access(CPUState *cpu, uint32_t rt, uint32_t l) {
  cpu->pending_load_latency = l;
  charge_scaled(cpu->last_load_reg == PSX_NO_REG ? l + 2 : l);
  cpu->pending_load_reg = static_cast<uint8_t>(rt);
}

// Steps 2 to 6 of a timed load.
void timed_load(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask, LoadKind kind) {
  retire_for_load<false>(cpu, rt, mask);
  if (in_scratchpad(addr & 0x1FFFFFFFu)) {
    cpu->pending_load_latency = 0;
    cpu->pending_load_reg = static_cast<uint8_t>(rt);
    return;
  }
  charge_access(cpu, rt, access_time(addr, kind));
  poll_proof_extra(addr);
}

bool timing_on() { return psx_cyc_load_timing_on() != 0; }

// RAM may be read without the bus when no hook can be interested.
bool direct_ram_ok(uint32_t addr) {
  return g_ls_mode == 0 && !g_ls_replay_active && !g_ds_recording && g_dma_exec_depth <= 0 &&
         addr < 0xC0000000u && !g_ram_read_watch_active && in_ram(addr);
}

// A load of a register address (1F801000h-1F801FFFh, any segment but
// KSEG2) takes the short form: its time from the table, no poll-proof extra
// (never charged outside RAM), the read by the bus's route.
inline bool register_load_short(uint32_t addr) {
  return !s_bus.plain_form && addr < 0xC0000000u && (addr & 0x1FFFF000u) == 0x1F801000u;
}

// The timing of a register load outside the common case below.
template <LoadKind K>
__attribute__((noinline)) void register_load_timing(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (!timing_on()) return;
  if (!mmio_wait()) return timed_load(cpu, addr, rt, mask, K);
  retire_for_load<false>(cpu, rt, mask);
  charge_access(cpu, rt, kIoTimes.at[K][(addr >> 2) & 0x3FF]);
}

template <LoadKind K>
__attribute__((always_inline)) inline uint32_t register_load(CPUState *cpu, uint32_t addr, uint32_t rt,
                                                             uint32_t mask) {
  if (g_psx_load_delay == 1 && sw.mmio_wait == 1 && psx_cyc_fast() && g_psx_cyc_batch <= 0xFFFFFF00u) {
    // Load timing and device times on, and the issue cycle and the access
    // would each only grow the batch (and cannot make it wrap): one
    // addition does both.
    const uint32_t l = kIoTimes.at[K][(addr >> 2) & 0x3FF];
    const uint32_t issue = retire_for_load<true>(cpu, rt, mask);
    cpu->pending_load_latency = l;
    g_psx_cyc_batch += issue + (cpu->last_load_reg == PSX_NO_REG ? l + 2 : l);
    cpu->pending_load_reg = static_cast<uint8_t>(rt);
  } else {
    register_load_timing<K>(cpu, addr, rt, mask);
  }
  if (K == kWord) return psx_read_register_word(addr);
  if (K == kHalf) return psx_read_register_half(addr);
  return psx_read_register_byte(addr);
}

// Every load that is not a register's.
template <LoadKind K>
__attribute__((noinline)) uint32_t other_load(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (timing_on()) timed_load(cpu, addr, rt, mask, K);
  if (K == kWord) return psx_read_word(addr);
  if (K == kHalf) return psx_read_half(addr);
  if (direct_ram_ok(addr)) return g_psx_ram[addr & 0x1FFFFFFFu & g_psx_ram_mask];
  return psx_read_byte(addr);
}

}  // namespace

void qv::bus::timed_loads_forget_switches() {
  sw = Switches();
  g_psx_load_delay = -1;
  psx_fast_gate_refresh();
}

extern "C" {

int psx_load_delay_enabled(void) {
  if (g_psx_load_delay < 0) {
    g_psx_load_delay = psx_switch_rule("PSX_LOAD_DELAY", PSX_SWITCH_DEFAULT_ON);
    psx_fast_gate_refresh();
  }
  return g_psx_load_delay;
}

// Load timing not read yet counts as off: the per-instruction form reads the
// switch on its first load, and that refreshes the gate.
void psx_fast_gate_refresh(void) {
  const bool poll_proof_off = poll_proof() == 0;
  g_psx_fast_gate = static_cast<uint32_t>(g_psx_precise_slice != 0 || g_psx_gcs_recip_q16 != 0x10000u ||
                                          g_pgxp_active != 0 || g_psx_load_delay != 1 || g_ls_mode != 0 ||
                                          g_ds_recording != 0 || !poll_proof_off);
}

uint32_t psx_cyc_load_word_slow(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (register_load_short(addr)) return register_load<kWord>(cpu, addr, rt, mask);
  return other_load<kWord>(cpu, addr, rt, mask);
}

uint32_t psx_cyc_load_half_slow(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (register_load_short(addr)) return register_load<kHalf>(cpu, addr, rt, mask);
  return other_load<kHalf>(cpu, addr, rt, mask);
}

uint32_t psx_cyc_load_byte(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (register_load_short(addr)) return register_load<kByte>(cpu, addr, rt, mask);
  return other_load<kByte>(cpu, addr, rt, mask);
}

void psx_cyc_load_word_timing_only(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (timing_on()) timed_load(cpu, addr, rt, mask, kWord);
}

uint32_t psx_cyc_lwc2_read(CPUState *cpu, uint32_t addr) {
  cpu->load_latency[cpu->latency_index] = 0;
  cpu->latency_index = 0;
  if (in_scratchpad(addr & 0x1FFFFFFFu)) {
    cpu->pending_load_reg = PSX_NO_REG;
    cpu->pending_load_latency = 0;
  } else {
    uint32_t l = access_time(addr, kLwc2);
    cpu->pending_load_latency = l;
    charge_scaled(cpu->last_load_reg == PSX_NO_REG ? l + 2 : l);
    cpu->pending_load_reg = PSX_NO_REG;
    poll_proof_extra(addr);
  }
  uint32_t off = addr & 0x1FFFFFFFu & g_psx_ram_mask;
  if (direct_ram_ok(addr) && off <= g_psx_ram_mask - 3) {
    const uint8_t *b = g_psx_ram + off;
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  return psx_read_word(addr);
}

}  // extern "C"
