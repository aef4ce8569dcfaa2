// runtime/mod/draw_distance.cpp — draw-distance clamp sites.
//
// The table is sorted by physical address; a lookup bisects to the first site
// at or above the address and then needs the exact address and instruction
// word (of several sites at one address only the first is examined).
#include <algorithm>

#include "diag/log.h"
#include "runtime/include/psx_selectors.h"

extern "C" {
static int g_psx_draw_distance_clamp = 0; /* a mod asked for clamping */
int g_psx_draw_distance_clamp_live = 0;
}

namespace {
struct ClampSites {
  PsxDrawDistanceClampSite sites[PSX_DRAW_DISTANCE_MAX_SITES];
  int count;
};
ClampSites s;

void update_live() { g_psx_draw_distance_clamp_live = g_psx_draw_distance_clamp && s.count > 0; }
}  // namespace

extern "C" {

int psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite *sites, int count) {
  s.count = 0;
  if (sites && count > 0) {
    if (count > PSX_DRAW_DISTANCE_MAX_SITES) {
      psx_log(QV_LOG "[[draw_distance.clamp]] lists %d sites; keeping the first %d\n", count,
              PSX_DRAW_DISTANCE_MAX_SITES);
      count = PSX_DRAW_DISTANCE_MAX_SITES;
    }
    for (int i = 0; i < count; ++i) {
      s.sites[i] = sites[i];
      s.sites[i].address &= 0x1FFFFFFFu;
    }
    s.count = count;
    std::stable_sort(s.sites, s.sites + count, [](const PsxDrawDistanceClampSite &a, const PsxDrawDistanceClampSite &b) {
      return a.address < b.address;
    });
  }
  update_live();
  return s.count;
}

int psx_draw_distance_clamp_site_count(void) { return s.count; }

const PsxDrawDistanceClampSite *psx_draw_distance_clamp_find(uint32_t address, uint32_t insn) {
  const uint32_t phys = address & 0x1FFFFFFFu;
  const PsxDrawDistanceClampSite *begin = s.sites;
  const PsxDrawDistanceClampSite *end = begin + s.count;
  const PsxDrawDistanceClampSite *it = std::lower_bound(
      begin, end, phys, [](const PsxDrawDistanceClampSite &site, uint32_t a) { return site.address < a; });
  if (it == end || it->address != phys || it->expected != insn) return nullptr;
  return it;
}

int psx_mod_set_draw_distance_clamp(int on) {
  g_psx_draw_distance_clamp = on ? 1 : 0;
  update_live();
  return s.count > 0 ? 1 : 0;
}

int psx_mod_draw_distance_clamp_enabled(void) { return g_psx_draw_distance_clamp; }

}  // extern "C"
