// runtime/bus/icache.cpp — the R3000A instruction cache.
//
// 4 KiB direct-mapped, 256 lines of four words. One entry per cached word
// holds the full word address it caches, with bit 1 set while the word is not
// valid, so a hit is one load and one comparison. A miss refills from the
// missed word to the end of the line (earlier words stay invalid) and costs
// 7 - w cycles; uncached fetches (KSEG1 and above) cost 4 and touch no tags.
// Translated code tests for a hit itself (psx_icache_fetch, psx_runtime.h)
// and calls in here only when the entry does not match.
#include "runtime/include/psx_cycles.h"

#include "diag/switches.h"
#include "runtime/bus/bus_internal.h"

#include <cstring>

extern "C" {
uint32_t g_psx_icache_tv[PSX_ICACHE_WORDS];
}

// An entry's index is the word address bits 2..11 (fetch masks with 0x3FF).
static_assert(PSX_ICACHE_WORDS == 1024, "256 lines of four words");

namespace {

// The cache model's switch as psx_icache_reset latched it (PSX_ICACHE): -1
// not read yet, 0 off, 1 on.
int32_t g_psx_icache_active = -1;

constexpr uint32_t kInvalid = 2;  // bit 1 of an entry: word not valid
constexpr uint32_t kReset = 1;    // an entry after reset: no word address equals it

uint32_t entry_at(const uint8_t *in, uint32_t i) {
  return in[4 * i] | (in[4 * i + 1] << 8) | (in[4 * i + 2] << 16) | (static_cast<uint32_t>(in[4 * i + 3]) << 24);
}

struct IcacheState {
  int shadow_state = 0;  // 0 idle, 1 recorded, 2 replaying
  uint32_t shadow_entry[PSX_ICACHE_WORDS];
  uint32_t shadow_live[PSX_ICACHE_WORDS];
};
IcacheState s;

int active() {
  if (g_psx_icache_active < 0) g_psx_icache_active = psx_icache_enabled();
  return g_psx_icache_active;
}

void charge_fetch(uint32_t c) {
  uint32_t m = psx_guest_cycle_scale_apply(c);
  if (m) psx_advance_cycles(m);
}

// During load-store replay the cache is modelled only inside a shadow replay.
bool modelled() { return active() && (!g_ls_replay_active || s.shadow_state == 2); }

void fetch(CPUState *cpu, uint32_t a) {
  uint32_t idx = (a >> 2) & 0x3FF;
  if (g_psx_icache_tv[idx] == a) return;
  if (!modelled()) return;
  cpu->load_latency[cpu->latency_index] = 0;
  cpu->latency_index = 0;
  if (a > 0x9FFFFFFFu) {
    charge_fetch(4);
    return;
  }
  uint32_t w = (a >> 2) & 3;
  uint32_t line = idx & ~3u;
  uint32_t tag = a & ~0xFu;
  for (uint32_t i = 0; i < 4; ++i) g_psx_icache_tv[line + i] = tag | (4 * i) | (i < w ? kInvalid : 0);
  charge_fetch(7 - w);
}

}  // namespace

void qv::bus::icache_forget_switches() { g_psx_icache_active = -1; }

extern "C" {

void psx_icache_fetch_miss(CPUState *cpu, uint32_t addr) { fetch(cpu, addr); }
void psx_icache_fetch_fn(CPUState *cpu, uint32_t addr) { fetch(cpu, addr); }

void psx_icache_isc_store(uint32_t cache_ctrl, uint32_t addr, uint32_t value) {
  if (!modelled()) return;
  if (!(cache_ctrl & 0x800) || !(cache_ctrl & 7)) return;
  uint32_t tag = addr & ~0xFu;
  uint32_t line = (addr >> 2) & 0x3FC;
  if (cache_ctrl & 4) {
    uint32_t valid = (value << (8 * (addr & 3))) & 0xF;
    for (uint32_t i = 0; i < 4; ++i)
      g_psx_icache_tv[line + i] = tag | (4 * i) | ((valid >> i) & 1 ? 0 : kInvalid);
  } else {
    for (uint32_t i = 0; i < 4; ++i) g_psx_icache_tv[line + i] = tag | (4 * i) | kInvalid;
  }
}

void psx_icache_reset(void) {
  g_psx_icache_active = psx_icache_enabled();
  for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) g_psx_icache_tv[i] = kReset;
}

int32_t psx_icache_enabled(void) { return psx_switch_rule("PSX_ICACHE", PSX_SWITCH_DEFAULT_ON); }

int32_t psx_icache_shadow_record_begin(void) {
  if (s.shadow_state != 0) return 0;
  std::memcpy(s.shadow_entry, g_psx_icache_tv, sizeof g_psx_icache_tv);
  s.shadow_state = 1;
  return 1;
}

int32_t psx_icache_shadow_replay_begin(void) {
  if (s.shadow_state != 1) return 0;
  std::memcpy(s.shadow_live, g_psx_icache_tv, sizeof g_psx_icache_tv);
  std::memcpy(g_psx_icache_tv, s.shadow_entry, sizeof g_psx_icache_tv);
  s.shadow_state = 2;
  return 1;
}

void psx_icache_shadow_replay_end(void) {
  if (s.shadow_state != 2) return;
  std::memcpy(g_psx_icache_tv, s.shadow_live, sizeof g_psx_icache_tv);
  s.shadow_state = 0;
}

void psx_icache_shadow_abort(void) {
  if (s.shadow_state == 2) std::memcpy(g_psx_icache_tv, s.shadow_live, sizeof g_psx_icache_tv);
  s.shadow_state = 0;
}

size_t psx_icache_snapshot_bytes(void) { return PSX_ICACHE_WORDS * 4; }

size_t psx_icache_snapshot_write(uint8_t *out, size_t cap) {
  if (!out || cap < PSX_ICACHE_WORDS * 4) return 0;
  for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i)
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(g_psx_icache_tv[i] >> (8 * b));
  return PSX_ICACHE_WORDS * 4;
}

// Each entry is the reset value 1 or a word address whose index bits name
// the entry itself, with bit 1 as the invalid flag and bit 0 clear.
int psx_icache_snapshot_validate(const uint8_t *in, size_t len) {
  if (!in || len != PSX_ICACHE_WORDS * 4) return 0;
  for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) {
    const uint32_t v = entry_at(in, i);
    if (v != kReset && ((v & 1) || ((v >> 2) & 0x3FF) != i)) return 0;
  }
  return 1;
}

int psx_icache_snapshot_read(const uint8_t *in, size_t len) {
  if (!psx_icache_snapshot_validate(in, len)) return 0;
  for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) g_psx_icache_tv[i] = entry_at(in, i);
  return 1;
}

}  // extern "C"
