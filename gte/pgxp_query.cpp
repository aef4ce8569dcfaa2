// gte/pgxp_query.cpp — precise vertices for the renderers: for a packet word
// the GPU decodes, its shadow when it still holds exactly that word and
// agrees with the integer position, else the GTE's geometry-correction grid,
// else nothing. Every refusal is counted; word loads leave a miss record.
#include "gte/gte.h"
#include "gte/pgxp_internal.h"

namespace Quorvalen::PGXP {
namespace {

constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

struct Candidate {
  int result;  // 2 shadow, 1 grid
  int32_t x16, y16;
  uint16_t z;
  uint16_t flags;  // NEAR and UNCLAMPED of a shadow candidate
};

// Step 2: the shadow's candidate. Counts a value mismatch when counting.
bool shadow_candidate(uint32_t address, uint32_t word, Candidate &c, bool count) {
  if (!s_pgxp.enabled || address == kNoAddress) return false;
  const PGXPValue *slot = mem_slot(address);
  if (!slot || !live(*slot) || !(slot->flags & (PGXP_X | PGXP_Y))) return false;
  // A slot holding only one coordinate counts as a value mismatch too, while one holding neither
  // was refused above uncounted.
  if (slot->value != word || (slot->flags & (PGXP_X | PGXP_Y)) != (PGXP_X | PGXP_Y)) {
    if (count) ++s_pgxp.stats.value_mismatch;
    return false;
  }
  c = {2, slot->x16, slot->y16, static_cast<uint16_t>((slot->flags & PGXP_Z) ? slot->z : 0),
       static_cast<uint16_t>(slot->flags & (PGXP_X_NEAR | PGXP_Y_NEAR | PGXP_UNCLAMPED))};
  return true;
}

// Step 4: the GPU reads vertex coordinates as 11-bit signed numbers, so a
// half outside -1024..1023 wraps; the candidate follows the wrap.
void follow_wrap(int32_t &p, uint32_t half, int32_t i) {
  // Moving bit 10 up to the sign bit and back sign-extends the low 11 bits. For half 0x0800, as11
  // is 0, as16 is 2048 and top is 1; if the GPU decoded 0, p moves by -2048 pixels, so 2048.5
  // becomes 0.5.
  const int32_t as11 = static_cast<int32_t>(half << 21) >> 21;
  const int32_t as16 = static_cast<int16_t>(half);
  const uint32_t top = (half >> 11) & 0x1Fu;
  if (i == as11 && as16 != i && top != 0 && top != 0x1Fu)
    p = static_cast<int32_t>(static_cast<uint32_t>(p) + (static_cast<uint32_t>(i - as16) << 16));
}

// Step 5: the candidate half against the integer the GPU decoded.
bool half_consistent(int32_t p, int32_t i, uint32_t half, bool near) {
  // The difference is in 1/65536 pixel and taken in 64 bits, since it can exceed 32. A near half
  // may lie less than one pixel below i or less than two above it.
  const int64_t d = static_cast<int64_t>(p) - static_cast<int64_t>(i) * 65536;
  if (near) return d >= -0xFFFF && d <= 0x1FFFF;
  if (s_pgxp.preserve_projection && i >= -1023 && i <= 1022) {
    const uint32_t sign = i < 0 ? 1u : 0u;
    if (((half >> 11) & 1u) == sign && ((half >> 12) & 1u) == sign) return d >= -0x3FFFF && d <= 0x4FFFF;
  }
  // The shift rounds down, so -0.25 belongs to integer -1, not 0.
  return (p >> 16) == i;
}

enum class Verdict { Pass, Trunc, Tolerance };

// Wraps are followed first, in place, because both tests and the caller use the adjusted position.
// An unclamped shadow under preserve_projection skips the consistency test but still has to meet
// the tolerance.
Verdict judge(Candidate &c, uint32_t word, int32_t ix, int32_t iy) {
  follow_wrap(c.x16, word & 0xFFFFu, ix);
  follow_wrap(c.y16, word >> 16, iy);
  const bool near_x = c.flags & PGXP_X_NEAR, near_y = c.flags & PGXP_Y_NEAR;
  if (!(s_pgxp.preserve_projection && (c.flags & PGXP_UNCLAMPED)) &&
      !(half_consistent(c.x16, ix, word & 0xFFFFu, near_x) && half_consistent(c.y16, iy, word >> 16, near_y)))
    return Verdict::Trunc;
  if (!within_tolerance(c.x16, ix, near_x) || !within_tolerance(c.y16, iy, near_y)) return Verdict::Tolerance;
  return Verdict::Pass;
}

}  // namespace
}  // namespace Quorvalen::PGXP

using namespace Quorvalen::PGXP;

extern "C" {

int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t *x16, int32_t *y16,
                            uint16_t *z) {
  PgxpStats &st = s_pgxp.stats;
  // Each lookup ends in exactly one of native, dataflow_hit or fallback_hit; the reject counters
  // and depth_only only subdivide native.
  ++st.lookups;
  auto native = [&](uint16_t depth) {
    if (x16) *x16 = static_cast<int32_t>(static_cast<uint32_t>(ix) << 16);
    if (y16) *y16 = static_cast<int32_t>(static_cast<uint32_t>(iy) << 16);
    if (z) *z = depth;
    return 0;
  };
  Candidate c;
  if (!shadow_candidate(address, word, c, true)) {
    int32_t gx = 0, gy = 0;
    // The grid is also tried when the shadow is disabled or mismatched, but not after judge
    // rejects a shadow candidate.
    if (!s_pgxp.position_fallback || !gte_geometry_correction_lookup(word, &gx, &gy)) {
      ++st.native;
      return native(0);
    }
    c = {1, gx, gy, 0, 0};
  }
  switch (judge(c, word, ix, iy)) {
    case Verdict::Trunc:
      ++st.trunc_reject;
      ++st.native;
      return native(0);
    case Verdict::Tolerance:
      ++st.tolerance_reject;
      ++st.native;
      // The result is 0 here although z is nonzero, so a caller cannot infer a missing depth from
      // the result.
      if (c.result == 2 && c.z != 0) {
        ++st.depth_only;
        return native(c.z);  // the renderer keeps the precise depth at the integer position
      }
      return native(0);
    case Verdict::Pass: break;
  }
  if (c.result == 2) ++st.dataflow_hit;
  else ++st.fallback_hit;
  if (c.z != 0) ++st.w_valid;
  if (x16) *x16 = c.x16;
  if (y16) *y16 = c.y16;
  if (z) *z = c.z;
  return c.result;
}

int pgxp_probe_precise_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy) {
  Candidate c;
  if (!shadow_candidate(address, word, c, false)) {
    int32_t gx = 0, gy = 0;
    if (!s_pgxp.position_fallback || !gte_geometry_correction_lookup_probe(word, &gx, &gy)) return 0;
    c = {1, gx, gy, 0, 0};
  }
  return judge(c, word, ix, iy) == Verdict::Pass ? c.result : 0;
}

int pgxp_load_precise_word(uint32_t address, uint32_t expected, int32_t *x16, int32_t *y16, uint16_t *z) {
  if (!s_pgxp.enabled) return 0;
  PgxpStats &st = s_pgxp.stats;
  ++st.word_lookups;
  const PGXPValue *slot = mem_slot(address);
  if (!slot || !live(*slot)) {
    ++st.word_untracked;
    note_word_miss(address, expected, slot ? slot->value : 0, slot ? static_cast<uint8_t>(slot->flags) : 0, 0, 1);
    return 0;
  }
  const uint8_t flags = static_cast<uint8_t>(slot->flags);
  if (slot->value != expected) {
    ++st.word_mismatch;
    note_word_miss(address, expected, slot->value, flags, 1, 2);
    return 0;
  }
  if ((slot->flags & (PGXP_X | PGXP_Y)) != (PGXP_X | PGXP_Y)) {
    ++st.word_partial;
    note_word_miss(address, expected, expected, flags, 1, 3);
    return 0;
  }
  const uint16_t depth = (slot->flags & PGXP_Z) ? slot->z : 0;
  if (x16) *x16 = slot->x16;
  if (y16) *y16 = slot->y16;
  if (z) *z = depth;
  // Without a depth the position has already been written although 0 is returned; the earlier
  // refusals leave the outputs untouched.
  if (depth != 0) {
    ++st.word_hit;
    return 1;
  }
  ++st.word_no_z;
  note_word_miss(address, expected, slot->value, flags, 1, 4);
  return 0;
}

int pgxp_load_projection(uint32_t address, uint32_t word, float record[4]) {
  if (!s_pgxp.enabled || !s_pgxp.projection_tracking) return 0;
  const PGXPValue *slot = mem_slot(address);
  constexpr uint16_t kNeed = PGXP_X | PGXP_Y | PGXP_PROJ;
  if (!slot || !live(*slot) || slot->value != word || (slot->flags & kNeed) != kNeed) return 0;
  // A null record turns the call into a pure test.
  if (record)
    for (int i = 0; i < 4; ++i) record[i] = slot->proj[i];
  return 1;
}

float pgxp_get_unclamped_depth(uint32_t address, uint32_t word) {
  if (!g_pgxp_active || !s_pgxp.preserve_projection) return 0.0f;
  const PGXPValue *slot = mem_slot(address);
  constexpr uint16_t kNeed = PGXP_Z | PGXP_UNCLAMPED;
  if (!slot || !live(*slot) || slot->value != word || (slot->flags & kNeed) != kNeed) return 0.0f;
  return slot->proj[2];
}

}  // extern "C"
