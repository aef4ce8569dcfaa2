// gte/pgxp_internal.h — state and rules shared by the precision shadow's
// source files. Not for use outside gte/ (the tests read the state).
#pragma once

#include <cstdint>
#include <cstring>

#include "gte/pgxp.h"
#include "runtime/include/psx_runtime.h"

namespace Quorvalen::PGXP {

static_assert(sizeof(PGXPValue) == 36, "a shadow slot is 36 bytes");
static_assert(sizeof(PGXPStoreRecord) == 40, "a store record is 40 bytes");
static_assert(sizeof(PGXPWordMiss) == 24, "a word-miss record is 24 bytes");

// Slots of s_ram: 2 MiB of main RAM (up to 8 MiB through its mask), the 8 MiB
// mod GPU-DMA memory, the 1 MiB mod memory region, one slot a word each.
constexpr uint32_t kRamSlots = 0x440000;
constexpr uint32_t kGpuDmaSlotBase = 0x200000;
constexpr uint32_t kModMemorySlotBase = 0x400000;
constexpr uint32_t kScratchSlots = 256;
// Checkpoint bitmap: one bit per RAM slot, then one per scratchpad slot.
constexpr uint32_t kCheckpointBits = kRamSlots + kScratchSlots;
constexpr uint32_t kStoreRingEntries = 0x40000;
constexpr uint32_t kTriRingEntries = 65536;
constexpr uint32_t kTriRecordBytes = 80;
constexpr uint32_t kMissRingEntries = 8192;
constexpr uint32_t kGprSlots = 34;  // r0-r31, HI (32), LO (33)
constexpr uint32_t kHi = 32, kLo = 33;

struct CheckpointEntry {
  PGXPValue *slot;
  uint64_t bit;
  PGXPValue saved;  // the slot before its first change inside the checkpoint
};

// The six register tables, saved whole by a checkpoint.
struct RegisterTables {
  PGXPValue gpr[kGprSlots];
  PGXPValue gte[32];
  PGXPValue gtc[32];
  PGXPScalar gpr_s[kGprSlots];
  PGXPScalar gte_s[32];
  PGXPScalar gtc_s[32];
};

// All file-scope state of the precision shadow. g_pgxp_active, which
// translated code tests inline, belongs to it too but is defined with the
// run-mode flags of the core (runtime/include/psx_runtime.h).
struct PgxpModuleState {
  RegisterTables regs = {};
  PGXPValue scratch[kScratchSlots] = {};
  PGXPValue *ram = nullptr;  // kRamSlots, allocated on first enable, never freed
  uint32_t gen = 1;          // never 0, so zero-filled slots are dead

  int32_t enabled = 0;
  uint32_t suppress = 0;
  int32_t deferred_invalidate = 0;
  int32_t cpu_mode = 0;
  int32_t projection_tracking = 0;
  float tolerance = 0.5f;
  int32_t position_fallback = 1;
  int32_t preserve_projection = 0;
  int32_t culling = 0;
  int32_t mod_request = 0, mod_request_cpu = 0, mod_request_cull = 0;

  PgxpStats stats = {};
  PGXPStoreRecord *store_ring = nullptr;  // kStoreRingEntries, allocated once
  uint64_t store_seq = 0;
  const uint32_t *trace_pc = nullptr;
  const uint64_t *trace_frame = nullptr;

  // Checkpoint (one level is recorded; inner levels are only counted).
  uint32_t ck_depth = 0;
  int32_t ck_lossy = 0;
  uint8_t *ck_bits = nullptr;  // kCheckpointBits bits, allocated at the first checkpoint
  CheckpointEntry *ck_log = nullptr;
  uint32_t ck_n = 0, ck_cap = 0;
  PGXPValue *ck_ram = nullptr;
  RegisterTables ck_regs = {};
  uint32_t ck_gen = 0, ck_suppress = 0;
  int32_t ck_deferred = 0;
};

extern PgxpModuleState s_pgxp;
extern const PGXPValue kNoShadow;

// Signed halves of a word.
inline int32_t lo16(uint32_t w) { return static_cast<int16_t>(w); }
inline int32_t hi16(uint32_t w) { return static_cast<int16_t>(w >> 16); }

// ---- Slots ----------------------------------------------------------------------

inline bool live(const PGXPValue &v) { return v.gen == s_pgxp.gen; }
inline bool live(const PGXPScalar &s) { return s.gen == s_pgxp.gen; }
inline bool live_for(const PGXPScalar &s, uint32_t word) {
  return s.gen == s_pgxp.gen && static_cast<uint32_t>(s.word) == word;
}

// The slot of a guest word (the low two address bits select nothing); null
// for addresses without a shadow, and for RAM and mod memory before the
// table exists. Mirrors share their slot.
inline PGXPValue *mem_slot(uint32_t address) {
  const uint32_t p = address & 0x1FFFFFFFu;
  PGXPValue *ram = s_pgxp.ram;
  if ((p & 0x1F800000u) == 0) return ram ? &ram[(p & g_psx_ram_mask) >> 2] : nullptr;
  if (p - 0x00800000u < 0x00800000u) return ram ? &ram[kGpuDmaSlotBase + ((p - 0x00800000u) >> 2)] : nullptr;
  if (p - 0x1F000000u < 0x00100000u) return ram ? &ram[kModMemorySlotBase + ((p - 0x1F000000u) >> 2)] : nullptr;
  if ((address & 0x1FFFFC00u) == 0x1F800000u) return &s_pgxp.scratch[(address >> 2) & 0xFFu];
  return nullptr;
}

inline void make_imprecise(PGXPValue &v, uint32_t word) {
  v.x16 = v.y16 = 0;
  v.z = 0;
  v.flags = 0;
  v.value = word;
  v.gen = s_pgxp.gen;
}

// Brings a live slot up to the word the guest now holds: a half whose
// integer changed loses its precise value (and the depth and projection
// that belonged to the whole position).
inline void reconcile(PGXPValue &v, uint32_t word) {
  if (v.value == word) return;
  uint16_t f = v.flags & 0xFFB7u;
  if ((f & PGXP_X) && ((v.value ^ word) & 0xFFFFu)) f &= 0xFFA2u;
  if ((f & PGXP_Y) && ((v.value ^ word) & 0xFFFF0000u)) f &= 0xFFD9u;
  v.flags = f;
  v.value = word;
}

// The destination takes the live source reconciled to word (the source is
// updated too), or becomes imprecise.
inline void copy_reconcile(PGXPValue &dst, PGXPValue *src, uint32_t word) {
  if (src && live(*src)) {
    reconcile(*src, word);
    dst = *src;
  } else {
    make_imprecise(dst, word);
  }
}

// ---- Consistency of a precise half with its integer ----------------------------

// Whether precise (16.16) may stand for the signed 16-bit integer h.
inline bool consistent_half(int32_t precise, int32_t h, bool near) {
  const int64_t d = static_cast<int64_t>(precise) - static_cast<int64_t>(h) * 65536;
  if (near) return d >= -0xFFFF && d <= 0x1FFFF;
  if (s_pgxp.preserve_projection) {
    const uint32_t u = static_cast<uint32_t>(h);
    const int32_t low11 = static_cast<int32_t>(u << 21) >> 21;
    const uint32_t b10 = (u >> 10) & 1u;
    if (low11 >= -1023 && low11 <= 1022 && ((u >> 11) & 1u) == b10 && ((u >> 12) & 1u) == b10)
      return d >= -0x3FFFF && d <= 0x4FFFF;
  }
  return (precise >> 16) == h;
}

// The renderer's distance test of one half: within the tolerance of the
// integer. A NEAR half may lie anywhere in the unit above its integer
// before the tolerance counts; below its integer the tolerance counts at
// once.
inline bool within_tolerance(int32_t precise, int32_t h, bool near) {
  const float t = s_pgxp.tolerance;
  if (!(t >= 0.0f)) return true;  // negative or not a number: no test
  const float w = static_cast<float>(static_cast<int64_t>(precise) - static_cast<int64_t>(h) * 65536) / 65536.0f;
  if (!near) return (w < 0 ? -w : w) <= t;
  if (w < 0) return -w <= t;
  if (w > 1.0f) return w - 1.0f <= t;
  return true;
}

// ---- Module-internal operations ----------------------------------------------------

// Advances the generation; a wrap to 0 wipes every table and starts at 1.
void bump_generation();
// A generation bump now, or at the end of suppression.
void invalidate_or_defer();
// Records a memory slot's state before its first change inside an open
// checkpoint; false when the change goes unrecorded (the checkpoint is lossy).
bool log_slot(PGXPValue *slot);
inline void log_for_checkpoint(PGXPValue *slot) {
  if (__builtin_expect(s_pgxp.ck_depth != 0, 0)) log_slot(slot);
}
bool ensure_store_ring();
bool ensure_ram_table();
void note_store(uint8_t op, uint8_t reg, const PGXPValue *src, uint32_t address, uint32_t value,
                const PGXPValue *dst);
void note_word_miss(uint32_t address, uint32_t packet, uint32_t shadow, uint8_t flags, uint8_t live_flag,
                    uint8_t reason);
// g_pgxp_active or a switch the GTE's projection looks at changed.
void switches_changed();

}  // namespace Quorvalen::PGXP
