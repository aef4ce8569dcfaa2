// gpu/sw/sw_ot_hints.cpp — guest ordering-table hints: addresses noted for
// later use by the renderers; nothing reads them in this build.
#include "gpu/sw/sw_raster.h"
#include "runtime/include/psx_game_addresses.h"

namespace {
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  // Each char passes through uint8_t so a negative one cannot sign-extend over the other bytes;
  // the first lands lowest, so CODE packs to 0x45444F43.
  return (uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 |
         (uint32_t)(uint8_t)d << 24;
}
constexpr uint32_t kTagCode = fourcc('C', 'O', 'D', 'E');
constexpr uint32_t kTagGlow = fourcc('G', 'L', 'O', 'W');
constexpr uint32_t kTagBox = fourcc('B', 'O', 'X', '_');

struct OtHints {
  uint32_t untagged = 0, code = 0, glow = 0, box = 0, sibling = 0;
};
// Nothing clears these fields: a hint stays until a later accepted address overwrites it.
OtHints s;

// Both bounds are inclusive, and the address must be a multiple of 4.
bool accepted(uint32_t a) { return a >= qv::game::kOrderingTablesLo && a <= qv::game::kOrderingTablesHi && (a & 3) == 0; }
}  // namespace

void psx_nd_note_wood_batch_ot(uint32_t guest_addr) {
  if (accepted(guest_addr)) s.untagged = guest_addr;
}

void psx_nd_note_wood_batch_ot_tagged(uint32_t guest_addr, uint32_t tag) {
  if (!accepted(guest_addr)) return;
  // An unknown tag is dropped, not stored as untagged.
  if (tag == kTagCode) s.code = guest_addr;
  else if (tag == kTagGlow) s.glow = guest_addr;
  else if (tag == kTagBox) s.box = guest_addr;
}

uint32_t psx_nd_wood_batch_ot(void) {
  // Fixed priority, not recency: an older code hint beats a newer glow one, and 0 counts as unset.
  if (s.code) return s.code;
  if (s.glow) return s.glow;
  if (s.box) return s.box;
  return s.untagged;
}

void psx_nd_note_sibling_ot_hint(uint32_t guest_addr) {
  if (accepted(guest_addr)) s.sibling = guest_addr;
}

uint32_t psx_nd_sibling_ot_hint(void) { return s.sibling; }
