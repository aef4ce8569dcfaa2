// gte/pgxp_checkpoint.cpp — checkpoints of the precision shadow (a render
// pass re-runs guest drawing and must leave the shadow exactly as it was),
// projective scopes that force precision on for one render, and the capture
// and restore of one word's shadow inside a checkpoint.
#include <cstdlib>

#include "gte/pgxp_internal.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/qv_assert.h"

namespace Quorvalen::PGXP {
namespace {

constexpr uint32_t kFirstLogEntries = 65536;

// The bit of a memory slot: RAM slots by index, scratchpad slots after them.
bool slot_bit(const PGXPValue *slot, uint64_t &bit) {
  const PgxpModuleState &s = s_pgxp;
  if (s.ram && slot >= s.ram && slot < s.ram + kRamSlots) {
    bit = static_cast<uint64_t>(slot - s.ram);
    return true;
  }
  if (slot >= s.scratch && slot < s.scratch + kScratchSlots) {
    bit = kRamSlots + static_cast<uint64_t>(slot - s.scratch);
    return true;
  }
  return false;
}

bool grow_log() {
  PgxpModuleState &s = s_pgxp;
  const uint32_t cap = s.ck_cap ? s.ck_cap * 2 : kFirstLogEntries;
  if (cap <= s.ck_cap) return false;
  void *p = std::realloc(s.ck_log, sizeof(CheckpointEntry) * cap);
  if (!p) return false;
  s.ck_log = static_cast<CheckpointEntry *>(p);
  s.ck_cap = cap;
  return true;
}

// Main RAM reduced by its mask; other addresses to their physical form.
uint32_t physical_masked(uint32_t address) {
  const uint32_t p = address & 0x1FFFFFFFu;
  return (p & 0x1F800000u) == 0 ? (p & g_psx_ram_mask) : p;
}

// A word address a captured shadow may name: aligned, in the mapped
// segments, in main RAM, the scratchpad or the used mod GPU-DMA memory.
bool shadowable_word(uint32_t address) {
  if ((address & 3u) || address > 0xBFFFFFFFu) return false;
  const uint32_t p = address & 0x1FFFFFFFu;
  if ((p & 0x1F800000u) == 0 || (p & 0x1FFFFC00u) == 0x1F800000u) return true;
  return psx_mod_gpu_dma_memory_contains(address, 4) != 0;
}

int restore(uint32_t address, uint32_t word, const PGXPWordShadow *in, bool relocated) {
  const PgxpModuleState &s = s_pgxp;
  if (!in || s.ck_depth == 0 || s.ck_lossy || !shadowable_word(address)) return 0;
  if (!shadowable_word(in->address) || physical_masked(in->address) != in->address) return 0;
  if (!relocated && in->address != physical_masked(address)) return 0;
  if (word != in->word || in->valid > 1 || in->gen != s.ck_gen || (in->valid && !s.enabled)) return 0;
  PGXPValue *slot = mem_slot(address);
  if (!slot) return in->valid ? 0 : 1;
  if (!log_slot(slot) || s_pgxp.ck_lossy) return 0;
  if (!in->valid) {
    std::memset(slot, 0, sizeof *slot);
    return 1;
  }
  slot->x16 = in->x16;
  slot->y16 = in->y16;
  slot->z = in->z;
  slot->flags = in->flags;
  for (int i = 0; i < 4; ++i) slot->proj[i] = in->proj[i];
  slot->value = word;
  slot->gen = s.gen;
  return 1;
}

void set_active_from_switches() {
  g_pgxp_active = s_pgxp.enabled && !s_pgxp.suppress ? 1 : 0;
  psx_fast_gate_refresh();
  switches_changed();
}

}  // namespace

bool log_slot(PGXPValue *slot) {
  PgxpModuleState &s = s_pgxp;
  if (s.ck_depth == 0) return true;
  if (s.ck_lossy) return false;
  uint64_t bit = 0;
  if (!s.ck_bits || s.ram != s.ck_ram || !slot_bit(slot, bit)) {
    s.ck_lossy = 1;
    return false;
  }
  uint8_t &byte = s.ck_bits[bit >> 3];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7u));
  if (byte & mask) return true;
  if (s.ck_n == s.ck_cap && !grow_log()) {
    s.ck_lossy = 1;
    return false;
  }
  byte |= mask;
  QV_ASSERT_HOT(s.ck_n < s.ck_cap);  // grown above, or the slot was dropped as lossy
  s.ck_log[s.ck_n++] = {slot, bit, *slot};
  return true;
}

}  // namespace Quorvalen::PGXP

using namespace Quorvalen::PGXP;

extern "C" {

void pgxp_checkpoint_begin(void) {
  PgxpModuleState &s = s_pgxp;
  if (s.ck_depth++ != 0) return;
  if (!s.ck_bits) s.ck_bits = static_cast<uint8_t *>(std::calloc(kCheckpointBits / 8, 1));
  if (!s.ck_bits) s.ck_lossy = 1;
  s.ck_n = 0;
  s.ck_ram = s.ram;
  s.ck_regs = s.regs;
  s.ck_gen = s.gen;
  s.ck_suppress = s.suppress;
  s.ck_deferred = s.deferred_invalidate;
}

void pgxp_checkpoint_rollback(void) {
  PgxpModuleState &s = s_pgxp;
  if (s.ck_depth == 0) return;
  if (--s.ck_depth != 0) return;  // inner levels are counted, not recorded
  for (uint32_t i = s.ck_n; i-- > 0;) {
    const CheckpointEntry &e = s.ck_log[i];
    *e.slot = e.saved;
    s.ck_bits[e.bit >> 3] &= static_cast<uint8_t>(~(1u << (e.bit & 7u)));
  }
  s.ck_n = 0;
  s.regs = s.ck_regs;
  s.deferred_invalidate = s.ck_deferred;
  s.gen = s.ck_gen;
  s.suppress = s.ck_suppress;
  set_active_from_switches();
  if (!s.ck_lossy && s.ram == s.ck_ram) return;
  // Something changed unrecorded: nothing recorded before the checkpoint
  // can be trusted.
  s.ck_lossy = 0;
  if (s.suppress) {
    s.deferred_invalidate = 1;
  } else {
    s.gen = s.ck_gen;
    bump_generation();
  }
}

int pgxp_projective_scope_begin(PGXPProjectiveScope *scope) {
  PgxpModuleState &s = s_pgxp;
  if (!scope || scope->open) return 0;
  scope->saved_enabled = s.enabled;
  scope->saved_cpu_mode = s.cpu_mode;
  if (!s.enabled) {
    ensure_store_ring();
    if (!ensure_ram_table()) return 0;
    s.enabled = 1;
    if (s.suppress) {
      s.deferred_invalidate = 1;
    } else {
      bump_generation();
    }
    set_active_from_switches();
  }
  s.cpu_mode = 1;
  scope->open = 1;
  return 1;
}

void pgxp_projective_scope_end(PGXPProjectiveScope *scope) {
  if (!scope || !scope->open) return;
  PgxpModuleState &s = s_pgxp;
  s.cpu_mode = scope->saved_cpu_mode;
  if (!scope->saved_enabled && s.enabled) {
    s.enabled = 0;
    if (s.suppress) s.deferred_invalidate = 1;
    else bump_generation();
    set_active_from_switches();
  }
  scope->open = 0;
}

int pgxp_capture_word_shadow(uint32_t address, uint32_t word, PGXPWordShadow *out) {
  if (!out || !shadowable_word(address)) return 0;
  std::memset(out, 0, sizeof *out);
  out->address = physical_masked(address);
  out->word = word;
  out->gen = s_pgxp.gen;
  const PGXPValue *slot = mem_slot(address);
  if (s_pgxp.enabled && slot && live(*slot) && slot->value == word) {
    out->valid = 1;
    out->x16 = slot->x16;
    out->y16 = slot->y16;
    out->z = slot->z;
    out->flags = slot->flags;
    for (int i = 0; i < 4; ++i) out->proj[i] = slot->proj[i];
  }
  return 1;
}

int pgxp_restore_word_shadow(uint32_t address, uint32_t word, const PGXPWordShadow *in) {
  return restore(address, word, in, false);
}

int pgxp_restore_relocated_word_shadow(uint32_t address, uint32_t word, const PGXPWordShadow *in) {
  return restore(address, word, in, true);
}

}  // extern "C"
