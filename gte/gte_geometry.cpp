// gte/gte_geometry.cpp — geometry correction (a table from the integer
// screen position of each projected vertex to its 16.16 position, for
// vertices whose shadow the game's code did not carry) and the precision
// timeline: generations, speculative sections and checkpoints with rollback.
#include "gte/gte_internal.h"

#include "gpu/gpu_precision.h"
#include "runtime/include/qv_assert.h"

#include <cstdlib>

namespace Quorvalen::GTE {
namespace {

constexpr int32_t kCellMin = -1024, kCellMax = 1023;

// The cell of an SXY word, or null outside -1024..1023 or without a table.
GeomCell *cell_of(uint32_t sxy) {
  const int32_t sx = static_cast<int16_t>(sxy), sy = static_cast<int16_t>(sxy >> 16);
  if (sx < kCellMin || sx > kCellMax || sy < kCellMin || sy > kCellMax) return nullptr;
  return &s_gte.geom_cache[screen_cell(sx, sy)];
}

// Records a cell's state before its first change inside a checkpoint.
void log_cell(GeomCell *cell) {
  GteModuleState &g = s_gte;
  if (g.gck_cache != g.geom_cache || !g.gck_bits) {
    g.gck_lossy = 1;
    return;
  }
  const uint32_t index = static_cast<uint32_t>(cell - g.geom_cache);
  uint8_t &byte = g.gck_bits[index >> 3];
  const uint8_t mask = static_cast<uint8_t>(1u << (index & 7u));
  if (byte & mask) return;
  if (g.gck_n == g.gck_cap) {
    const uint32_t cap = g.gck_cap ? 2 * g.gck_cap : kGeomFirstLogEntries;
    void *p = cap > g.gck_cap ? std::realloc(g.gck_log, sizeof(GeomLogEntry) * cap) : nullptr;
    if (!p) {
      g.gck_lossy = 1;
      return;
    }
    g.gck_log = static_cast<GeomLogEntry *>(p);
    g.gck_cap = cap;
  }
  byte |= mask;
  QV_ASSERT_HOT(g.gck_n < g.gck_cap);  // grown above, or the cell was dropped as lossy
  g.gck_log[g.gck_n++] = {cell, *cell};
}

int lookup(uint32_t sxy, int32_t *x, int32_t *y, bool count) {
  GteModuleState &g = s_gte;
  if (g.speculative_depth || !g.geom_enabled || !g.geom_cache) return 0;
  const GeomCell *cell = cell_of(sxy);
  if (!cell) return 0;
  if (count) ++g.geom_lookups;
  if (cell->generation != g.geom_generation) {
    if (count) ++g.geom_miss_unrec;
    return 0;
  }
  if (cell->conflict) {
    if (count) ++g.geom_miss_ambig;
    return 0;
  }
  if (x) *x = cell->x;
  if (y) *y = cell->y;
  if (count) ++g.geom_hits;
  return 1;
}

}  // namespace

void gte_generation_bump() {
  GteModuleState &g = s_gte;
  g.nclip_last.precise_valid = false;
  g.nclip_previous.precise_valid = false;
  if (++g.geom_generation == 0) {
    if (g.geom_cache) std::memset(g.geom_cache, 0, sizeof(GeomCell) * kScreenCells);
    g.geom_generation = 1;
  }
}

void geometry_record(int32_t sx, int32_t sy, int32_t xs, int32_t ys) {
  GteModuleState &g = s_gte;
  // Clamped edge positions say nothing about where the vertex was.
  if (sx < -0x3FF || sx > 0x3FE || sy < -0x3FF || sy > 0x3FE) return;
  GeomCell *cell = &g.geom_cache[screen_cell(sx, sy)];
  if (g.gck_depth > 0 && !g.gck_lossy) log_cell(cell);
  if (cell->generation != g.geom_generation) {
    *cell = {xs, ys, g.geom_generation, 0};
  } else if (cell->x != xs || cell->y != ys) {
    cell->conflict = 1;
  }
}

}  // namespace Quorvalen::GTE

using namespace Quorvalen::GTE;

extern "C" {

void gte_geometry_correction_set(int on) {
  GteModuleState &g = s_gte;
  if (on) {
    if (!g.geom_cache) g.geom_cache = static_cast<GeomCell *>(std::calloc(kScreenCells, sizeof(GeomCell)));
    g.geom_enabled = g.geom_cache ? 1 : 0;
  } else {
    g.geom_enabled = 0;
  }
  g.geom_lookups = g.geom_hits = g.geom_miss_unrec = g.geom_miss_ambig = 0;
  gte_generation_bump();
  refresh_projection_extras();
  gpu_pgxp_rederive_enable();
}

int gte_geometry_correction_enabled(void) { return s_gte.geom_enabled; }

uint32_t gte_geometry_correction_hits(void) { return s_gte.geom_hits; }

void gte_geometry_correction_stats(int32_t *lookups, int32_t *hits, int32_t *miss_unrecorded,
                                   int32_t *miss_ambiguous) {
  const GteModuleState &g = s_gte;
  if (lookups) *lookups = static_cast<int32_t>(g.geom_lookups);
  if (hits) *hits = static_cast<int32_t>(g.geom_hits);
  if (miss_unrecorded) *miss_unrecorded = static_cast<int32_t>(g.geom_miss_unrec);
  if (miss_ambiguous) *miss_ambiguous = static_cast<int32_t>(g.geom_miss_ambig);
}

int gte_geometry_correction_lookup(uint32_t sxy, int32_t *x, int32_t *y) { return lookup(sxy, x, y, true); }

int gte_geometry_correction_lookup_probe(uint32_t sxy, int32_t *x, int32_t *y) { return lookup(sxy, x, y, false); }

void gte_precision_timeline_invalidate(void) {
  pgxp_invalidate_all();
  if (s_gte.speculative_depth) s_gte.speculative_timeline_invalidated = 1;
  else gte_generation_bump();
}

void gte_precision_speculative_begin(void) {
  if (s_gte.speculative_depth++ == 0) s_gte.speculative_timeline_invalidated = 0;
  pgxp_suppress_begin();
}

void gte_precision_speculative_end(void) {
  GteModuleState &g = s_gte;
  if (g.speculative_depth == 0) return;
  pgxp_suppress_end();
  if (--g.speculative_depth == 0 && g.speculative_timeline_invalidated) {
    gte_generation_bump();
    g.speculative_timeline_invalidated = 0;
  }
}

void gte_precision_checkpoint_begin(void) {
  GteModuleState &g = s_gte;
  pgxp_checkpoint_begin();
  if (g.gck_depth++ != 0) return;
  if (g.geom_cache && !g.gck_bits) g.gck_bits = static_cast<uint8_t *>(std::calloc(kScreenCells / 8, 1));
  g.gck_cache = g.geom_cache;
  g.gck_n = 0;
  g.gck_generation = g.geom_generation;
  g.gck_spec_depth = g.speculative_depth;
  g.gck_spec_invalidated = g.speculative_timeline_invalidated;
}

void gte_precision_checkpoint_rollback(void) {
  GteModuleState &g = s_gte;
  if (g.gck_depth > 0 && --g.gck_depth == 0) {
    for (uint32_t i = g.gck_n; i-- > 0;) {
      const GeomLogEntry &e = g.gck_log[i];
      *e.cell = e.saved;
      const uint32_t index = static_cast<uint32_t>(e.cell - g.gck_cache);
      g.gck_bits[index >> 3] &= static_cast<uint8_t>(~(1u << (index & 7u)));
    }
    g.gck_n = 0;
    g.speculative_depth = g.gck_spec_depth;
    g.speculative_timeline_invalidated = g.gck_spec_invalidated;
    if (g.gck_lossy || g.gck_cache != g.geom_cache) {
      gte_generation_bump();
      g.gck_lossy = 0;
    } else if (g.geom_generation >= g.gck_generation) {
      // Cells written since the checkpoint become unrecorded again.
      g.geom_generation = g.gck_generation;
    } else {
      if (++g.geom_generation == 0) g.geom_generation = 1;  // the counter wrapped meanwhile
      g.nclip_last.precise_valid = false;
      g.nclip_previous.precise_valid = false;
    }
    refresh_projection_extras();
  }
  pgxp_checkpoint_rollback();
}

}  // extern "C"
