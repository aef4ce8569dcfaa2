// gte/pgxp_core.cpp — the precision shadow's tables, generations, switches,
// mod request, suppression, counters and diagnostic rings.
#include <cstdlib>
#include <new>

#include "diag/trace/seq_ring.h"
#include "gpu/gpu_precision.h"
#include "gte/gte_internal.h"
#include "gte/pgxp_internal.h"

namespace Quorvalen::PGXP {

PgxpModuleState s_pgxp;
const PGXPValue kNoShadow = {};

static_assert(sizeof(PGXPTriRecord) == kTriRecordBytes, "the triangle ring copies 80-byte records");

namespace {

// The diagnostic rings (read through the accessors below).
qv::diag::SeqRing<PGXPTriRecord, kTriRingEntries> s_tri_ring;
qv::diag::SeqRing<PGXPWordMiss, kMissRingEntries> s_miss_ring;

// Clears the memory and register shadows in place. These writes go past the checkpoint log, so an
// open checkpoint is marked lossy and its rollback bumps the generation as well.
void wipe_all_tables() {
  PgxpModuleState &s = s_pgxp;
  if (s.ram) std::memset(s.ram, 0, sizeof(PGXPValue) * kRamSlots);
  std::memset(s.scratch, 0, sizeof s.scratch);
  std::memset(&s.regs, 0, sizeof s.regs);
  if (s.ck_depth) s.ck_lossy = 1;
}

void set_active(int32_t on) {
  g_pgxp_active = on ? 1 : 0;
  psx_fast_gate_refresh();
  switches_changed();
}

}  // namespace

// Kills the shadows of older generations at once by changing the number they are stamped with; no
// table is touched. When the counter wraps from 0xFFFFFFFF to 0, old stamps could match reused
// numbers, so the tables are wiped and counting restarts at 1. That also keeps 0 free as the mark
// of a dead entry.
void bump_generation() {
  if (++s_pgxp.gen == 0) {
    wipe_all_tables();
    s_pgxp.gen = 1;
  }
}

// While suppressed, the request is only remembered, so several requests collapse into one bump at
// the outermost pgxp_suppress_end.
void invalidate_or_defer() {
  if (s_pgxp.suppress) s_pgxp.deferred_invalidate = 1;
  else bump_generation();
}

// A failed allocation does not stop the shadow from being enabled: callers here ignore the result,
// and note_store returns early while there is no ring.
bool ensure_store_ring() {
  if (!s_pgxp.store_ring)
    s_pgxp.store_ring = static_cast<PGXPStoreRecord *>(std::calloc(kStoreRingEntries, sizeof(PGXPStoreRecord)));
  return s_pgxp.store_ring != nullptr;
}

// The RAM table is allocated once for the life of the process: enabling
// again after a disable reuses it (its slots died with the generation).
bool ensure_ram_table() {
  // calloc leaves gen at 0, so the slots of a new table start out dead.
  if (!s_pgxp.ram) s_pgxp.ram = static_cast<PGXPValue *>(std::calloc(kRamSlots, sizeof(PGXPValue)));
  return s_pgxp.ram != nullptr;
}

void note_store(uint8_t op, uint8_t reg, const PGXPValue *src, uint32_t address, uint32_t value,
                const PGXPValue *dst) {
  PgxpModuleState &s = s_pgxp;
  if (!s.store_ring) return;
  // The mask only works as a modulo because it assumes a power-of-two ring size. store_seq keeps
  // counting, and the oldest record is overwritten.
  PGXPStoreRecord &r = s.store_ring[s.store_seq & (kStoreRingEntries - 1)];
  r.seq = s.store_seq;
  r.frame = s.trace_frame ? static_cast<uint32_t>(*s.trace_frame) : 0;
  r.pc = s.trace_pc ? *s.trace_pc : 0;
  r.address = address;
  r.value = value;
  r.op = op;
  r.reg = reg;
  r.src_live = src && live(*src) ? 1 : 0;
  r.zero = 0;
  r.src_flags = src ? src->flags : 0;
  // Flags are reported for a live destination only, but x16 and y16 are copied from a dead one
  // too, so check dst_flags before reading them.
  const bool dst_live = dst && live(*dst);
  r.dst_flags = dst_live ? dst->flags : 0;
  r.x16 = dst ? dst->x16 : 0;
  r.y16 = dst ? dst->y16 : 0;
  ++s.store_seq;
}

void note_word_miss(uint32_t address, uint32_t packet, uint32_t shadow, uint8_t flags, uint8_t live_flag,
                    uint8_t reason) {
  PGXPWordMiss &m = s_miss_ring.push_numbered();
  m.address = address;
  m.packet = packet;
  m.shadow = shadow;
  m.flags = flags;
  m.live = live_flag;
  m.reason = reason;
  m.pad = 0;
}

void switches_changed() { Quorvalen::GTE::refresh_projection_extras(); }

}  // namespace Quorvalen::PGXP

using namespace Quorvalen::PGXP;

extern "C" {

// ---- Switches

int pgxp_set_enabled(int on) {
  PgxpModuleState &s = s_pgxp;
  const int32_t want = on ? 1 : 0;
  // Enabling twice returns before the bump and keeps the live shadows. The ring is tried before
  // that check, so an allocation that failed earlier gets another chance.
  if (want) {
    ensure_store_ring();
    if (s.enabled) return 1;
    if (!ensure_ram_table()) return 0;  // stays disabled
  } else if (!s.enabled) {
    return 0;
  }
  // Both directions change the generation: while the shadow is off the hooks record nothing, so
  // entries from before the gap may no longer describe what the guest holds.
  s.enabled = want;
  // Under suppression the new setting is stored but the active flag stays 0; pgxp_suppress_end
  // later does the bump and raises the flag if enabled is set.
  if (s.suppress) {
    s.deferred_invalidate = 1;
    set_active(0);
  } else {
    bump_generation();
    set_active(want);
  }
  return want;
}

int pgxp_enabled(void) { return s_pgxp.enabled; }
int pgxp_active(void) { return g_pgxp_active; }

int pgxp_set_cpu_mode(int on) { return s_pgxp.cpu_mode = on ? 1 : 0; }
int pgxp_cpu_mode(void) { return s_pgxp.cpu_mode; }

int pgxp_set_projection_tracking(int on) {
  const int32_t v = on ? 1 : 0;
  // Setting the same value again must return here, or it would throw away the live shadows for
  // nothing.
  if (v == s_pgxp.projection_tracking) return v;
  s_pgxp.projection_tracking = v;
  pgxp_invalidate_all();
  switches_changed();
  return v;
}
int pgxp_projection_tracking(void) { return s_pgxp.projection_tracking; }

void pgxp_set_tolerance(float pixels) { s_pgxp.tolerance = pixels; }
float pgxp_tolerance(void) { return s_pgxp.tolerance; }

int pgxp_set_position_fallback(int on) {
  s_pgxp.position_fallback = on ? 1 : 0;
  switches_changed();
  return s_pgxp.position_fallback;
}
int pgxp_position_fallback(void) { return s_pgxp.position_fallback; }

int pgxp_set_preserve_projection(int on) {
  s_pgxp.preserve_projection = on ? 1 : 0;
  switches_changed();
  return s_pgxp.preserve_projection;
}
int pgxp_preserve_projection(void) { return s_pgxp.preserve_projection; }

int pgxp_set_culling(int on) { return s_pgxp.culling = on ? 1 : 0; }
int pgxp_culling(void) { return s_pgxp.culling; }

void pgxp_invalidate_all(void) { invalidate_or_defer(); }

// Kills one word's shadow. The slot is logged first so that a checkpoint rollback can bring it
// back, and gen 0 matches no current generation because bump_generation skips that number.
void pgxp_invalidate_word(uint32_t address) {
  if (!g_pgxp_active) return;
  PGXPValue *slot = mem_slot(address);
  if (!slot) return;
  log_for_checkpoint(slot);
  slot->gen = 0;
}

// ---- Mod request

int pgxp_mod_request(int enable, int cpu, int cull) {
  PgxpModuleState &s = s_pgxp;
  // The cpu and cull wishes count only together with enable: a call with 0, 1, 1 stores three
  // zeros. The result is the stored cull wish, not the enable state.
  s.mod_request = enable ? 1 : 0;
  s.mod_request_cpu = enable && cpu ? 1 : 0;
  s.mod_request_cull = enable && cull ? 1 : 0;
  return s.mod_request_cull;
}

int pgxp_mod_requested(int *cpu, int *cull) {
  if (cpu) *cpu = s_pgxp.mod_request_cpu;
  if (cull) *cull = s_pgxp.mod_request_cull;
  return s_pgxp.mod_request;
}

// Reads the request and clears it, so it is acted on once; pgxp_mod_requested reads it without
// clearing.
int pgxp_mod_request_take(int *cpu, int *cull) {
  const int requested = pgxp_mod_requested(cpu, cull);
  s_pgxp.mod_request = s_pgxp.mod_request_cpu = s_pgxp.mod_request_cull = 0;
  return requested;
}

// ---- Suppression

int pgxp_suppress_begin(void) {
  // Suppression nests by counting, and the active flag stays 0 until the outermost end.
  ++s_pgxp.suppress;
  set_active(0);
  return 0;
}

int pgxp_suppress_end(void) {
  PgxpModuleState &s = s_pgxp;
  // An end without a begin is ignored rather than counted below zero. The result is the remaining
  // depth while still nested, and the active flag after the outermost end.
  if (s.suppress == 0) return 0;
  if (--s.suppress > 0) return static_cast<int>(s.suppress);
  // The deferred bump has to come before set_active, so the hooks do not start again on shadows
  // that were meant to be dropped.
  if (s.deferred_invalidate) {
    bump_generation();
    s.deferred_invalidate = 0;
  }
  set_active(s.enabled != 0);
  return g_pgxp_active;
}

// ---- Counters and rings

void pgxp_get_stats(PgxpStats *out) {
  if (out) *out = s_pgxp.stats;
}

// Three or more precise vertices count as precise, none as native, and one or two as mixed.
void pgxp_note_triangle(int precise_vertices) {
  if (precise_vertices >= 3) ++s_pgxp.stats.tri_precise;
  else if (precise_vertices <= 0) ++s_pgxp.stats.tri_native;
  else ++s_pgxp.stats.tri_mixed;
}

void pgxp_note_rect_bypass(int bypass) {
  if (bypass) ++s_pgxp.stats.rect_bypass;
  else ++s_pgxp.stats.rect_partial;
}

void pgxp_note_nclip(int disagree, int corrected) {
  if (disagree) ++s_pgxp.stats.nclip_disagree;
  if (corrected) ++s_pgxp.stats.nclip_corrected;
}

void pgxp_note_triangle_detail(const PGXPTriRecord *rec) {
  if (!rec) return;
  PGXPTriRecord &e = s_tri_ring.push_numbered(*rec);
  // Overrides whatever pass the caller filled in: 1 while a checkpoint is open, otherwise 0.
  e.pass = s_pgxp.ck_depth ? 1 : 0;
}

uint64_t pgxp_tri_ring(PGXPTriRecord **base, uint32_t *capacity) {
  if (base) *base = s_tri_ring.slots;
  if (capacity) *capacity = kTriRingEntries;
  return s_tri_ring.total;
}

// The count goes on past the capacity, so with a count of n the newest record is at n - 1 modulo
// the capacity. Before the ring exists, the base is null and both numbers are 0.
uint64_t pgxp_store_ring(PGXPStoreRecord **base, uint32_t *capacity) {
  if (base) *base = s_pgxp.store_ring;
  if (capacity) *capacity = s_pgxp.store_ring ? kStoreRingEntries : 0;
  return s_pgxp.store_ring ? s_pgxp.store_seq : 0;
}

uint64_t pgxp_word_miss_ring(PGXPWordMiss **base, uint32_t *capacity) {
  if (base) *base = s_miss_ring.slots;
  if (capacity) *capacity = kMissRingEntries;
  return s_miss_ring.total;
}

// The pointers are kept and read at each recorded store, so they must stay valid until replaced.
// Null is allowed and records 0.
void pgxp_set_trace_sources(const uint32_t *pc, const uint64_t *frame) {
  s_pgxp.trace_pc = pc;
  s_pgxp.trace_frame = frame;
}

// ---- Diagnostics and test hooks

int pgxp_debug_shadow(int space, uint32_t index_or_address, int *live_out, uint32_t *value, int *flags, int *x16,
                      int *y16, int16_t *z) {
  // Space 0 looks up a memory address, 1 a CPU register slot and 2 a GTE data register. A dead
  // slot still returns 1 with its old contents, so callers must look at live_out.
  const PGXPValue *slot = nullptr;
  if (space == 0) slot = mem_slot(index_or_address);
  else if (space == 1 && index_or_address < kGprSlots) slot = &s_pgxp.regs.gpr[index_or_address];
  else if (space == 2 && index_or_address < 32) slot = &s_pgxp.regs.gte[index_or_address];
  if (!slot) return 0;
  if (live_out) *live_out = live(*slot) ? 1 : 0;
  if (value) *value = slot->value;
  if (flags) *flags = slot->flags;
  if (x16) *x16 = slot->x16;
  if (y16) *y16 = slot->y16;
  if (z) *z = static_cast<int16_t>(slot->z);
  return 1;
}

void pgxp_test_seed_gte_sxy(uint32_t i, uint32_t word, int x16, int y16, uint16_t z, int live_flag) {
  if (i > 3) return;
  // Writes this one register entry and does not mirror 14 and 15 as the cop2 hook does; a test
  // that needs both must seed both.
  PGXPValue &v = s_pgxp.regs.gte[12 + i];
  v.value = word;
  v.x16 = x16;
  v.y16 = y16;
  v.flags = static_cast<uint16_t>(z ? 7 : 3);
  v.z = z;
  v.gen = live_flag ? s_pgxp.gen : 0;
}

int pgxp_test_get_gte_sxy(uint32_t i, uint32_t *word, int *x16, int *y16, int16_t *z, uint8_t *live_out) {
  if (i > 3) return 0;
  const PGXPValue &v = s_pgxp.regs.gte[12 + i];
  if (word) *word = v.value;
  if (x16) *x16 = v.x16;
  if (y16) *y16 = v.y16;
  if (z) *z = static_cast<int16_t>(v.z);
  // One precise half is enough to report live here; a live entry with neither half precise reports
  // 0.
  if (live_out) *live_out = live(v) && (v.flags & (PGXP_X | PGXP_Y)) ? 1 : 0;
  return 1;
}

uint32_t pgxp_test_generation(void) { return s_pgxp.gen; }
// Sets the number without wiping anything. Setting 0xFFFFFFFF makes the next bump take the wrap
// path.
void pgxp_test_set_generation(uint32_t gen) { s_pgxp.gen = gen; }
uint32_t pgxp_test_suppress_depth(void) { return s_pgxp.suppress; }
int pgxp_test_active(void) { return g_pgxp_active; }

}  // extern "C"
