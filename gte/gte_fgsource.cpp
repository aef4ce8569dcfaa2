// gte/gte_fgsource.cpp — frame-generation source tables: after every RTPS and
// RTPT the GTE notes, per screen position, which 3D source vertex (routine
// and model vertex) was projected there, so that frame generation finds the
// same vertex again in the next frame. Cells are emptied by frame stamps and
// ring entries by sequence numbers instead of clearing.
#include "gte/gte_internal.h"

#include "runtime/include/psx_host.h"

#include <cstdlib>

namespace Quorvalen::GTE {
namespace {

constexpr uint32_t kFnvBasis = 0x811C9DC5u, kFnvPrime = 0x01000193u;
constexpr uint32_t kRecentFrames = 4;  // a cell answers for five frames

uint32_t frame_stamp() { return (psx_host_frame32() + 1u) & 0x7FFFFFFFu; }

uint32_t fnv_word(uint32_t hash, uint32_t w) {
  for (int i = 0; i < 4; ++i) hash = (hash ^ ((w >> (8 * i)) & 0xFFu)) * kFnvPrime;
  return hash;
}

const FgEntry *live_entry(uint32_t seq) {
  if (seq == 0) return nullptr;
  const FgEntry &e = s_gte.fgsrc_ring[seq & (kFgRingEntries - 1)];
  return e.seq == seq ? &e : nullptr;
}

bool same_view(const FgEntry &a, const FgEntry &b) {
  auto near = [](int32_t p, int32_t q) { return (p > q ? int64_t{p} - q : int64_t{q} - p) <= 2; };
  return near(a.view_x, b.view_x) && near(a.view_y, b.view_y) && near(a.view_z, b.view_z);
}

void copy_out(const FgEntry &e, GTEFgSource &out) {
  out = {e.hash, e.source, e.view_x, e.view_y, e.view_z, e.h};
}

}  // namespace

void fg_source_note(uint32_t sxy, uint32_t source, const int16_t v[3], const CPUState *cpu) {
  GteModuleState &g = s_gte;
  const int32_t sx = static_cast<int16_t>(sxy), sy = static_cast<int16_t>(sxy >> 16);
  if (!g.fgsrc || sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return;
  uint32_t hash = fnv_word(kFnvBasis, source);
  for (int i = 0; i < 3; ++i) hash = fnv_word(hash, static_cast<uint16_t>(v[i]));
  if (hash == 0) hash = 1;
  uint32_t seq = g.fgsrc_seq + 1;
  if (seq == 0) seq = 1;
  g.fgsrc_seq = seq;

  // View space of the vertex: TR + RT . V, without flags and without a pose.
  const uint32_t *c = cpu->cop2_ctrl;
  const int16_t rt[9] = {static_cast<int16_t>(c[0]), static_cast<int16_t>(c[0] >> 16), static_cast<int16_t>(c[1]),
                         static_cast<int16_t>(c[1] >> 16), static_cast<int16_t>(c[2]), static_cast<int16_t>(c[2] >> 16),
                         static_cast<int16_t>(c[3]), static_cast<int16_t>(c[3] >> 16), static_cast<int16_t>(c[4])};
  int32_t view[3];
  for (int i = 0; i < 3; ++i) {
    const int64_t sum = static_cast<int64_t>(static_cast<int32_t>(c[5 + i])) * 4096 +
                        static_cast<int64_t>(rt[3 * i]) * v[0] + static_cast<int64_t>(rt[3 * i + 1]) * v[1] +
                        static_cast<int64_t>(rt[3 * i + 2]) * v[2];
    view[i] = static_cast<int32_t>(sum >> 12);
  }
  FgEntry &e = g.fgsrc_ring[seq & (kFgRingEntries - 1)];
  e = {seq, hash, source, view[0], view[1], view[2], static_cast<int32_t>(gte_h_scaled(static_cast<uint16_t>(c[26])))};

  FgCell &cell = g.fgsrc[screen_cell(sx, sy)];
  const uint32_t stamp = frame_stamp();
  if ((cell.stamp >> 1) != stamp) {
    cell = {seq, 0, stamp << 1};
    return;
  }
  const FgEntry *newest = live_entry(cell.newest);
  if (newest && same_view(*newest, e)) {
    if (hash < newest->hash) cell.newest = seq;
    return;
  }
  if (cell.second == 0) {
    cell.second = seq;
    return;
  }
  const FgEntry *second = live_entry(cell.second);
  if (second && same_view(*second, e)) {
    if (hash < second->hash) cell.second = seq;
    return;
  }
  cell.stamp |= 1u;  // a third source, or a stale second: ambiguous
}

}  // namespace Quorvalen::GTE

using namespace Quorvalen::GTE;

extern "C" {

void gte_fg_source_set(int on) {
  GteModuleState &g = s_gte;
  if (on && !g.fgsrc) {
    g.fgsrc = static_cast<FgCell *>(std::calloc(kScreenCells, sizeof(FgCell)));
    g.fgsrc_ring = static_cast<FgEntry *>(std::calloc(kFgRingEntries, sizeof(FgEntry)));
    if (!g.fgsrc || !g.fgsrc_ring) on = 0;
  }
  if (!on) {
    std::free(g.fgsrc);
    std::free(g.fgsrc_ring);
    g.fgsrc = nullptr;
    g.fgsrc_ring = nullptr;
  }
  refresh_projection_extras();
}

int gte_fg_source_enabled(void) { return s_gte.fgsrc ? 1 : 0; }

int gte_fg_source_lookup(uint32_t sxy, GTEFgSource out[2]) {
  const GteModuleState &g = s_gte;
  const int32_t sx = static_cast<int16_t>(sxy), sy = static_cast<int16_t>(sxy >> 16);
  if (!g.fgsrc || !out || sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return 0;
  const FgCell &cell = g.fgsrc[screen_cell(sx, sy)];
  if (cell.newest == 0 || (cell.stamp & 1u) || ((frame_stamp() - (cell.stamp >> 1)) & 0x7FFFFFFFu) > kRecentFrames)
    return 0;
  int n = 0;
  if (const FgEntry *e = live_entry(cell.newest)) copy_out(*e, out[n++]);
  if (const FgEntry *e = live_entry(cell.second)) copy_out(*e, out[n++]);
  return n;
}

}  // extern "C"
