// runtime/mod/selectors.cpp — immediate selectors.
//
// psx_mod_immediate_select runs at every selector site of translated code,
// so it is one bounds test and one byte load. Selectors change only inside
// the activation window the mod runtime opens around plugin activation, and
// an online session accepts no variant but 0, so every peer runs the same
// code.
#include <algorithm>
#include <iterator>

#include "diag/log.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_selectors.h"
#include "runtime/include/qv_assert.h"

extern "C" {
// Keeps a sorted table of instruction sites and one selector per group, and rewrites an
// instruction's low 16 bits with the value its group's selector picks. The table is loaded on its
// own, while selectors are set between beginning and ending an activation, after a session has
// begun. This flag sums up both: it is 1 only while there are sites and some selector is nonzero.
int g_psx_mod_immediate_live = 0;
}

namespace {
struct ImmediateSelectors {
  PsxModImmediateSite sites[PSX_MOD_IMMEDIATE_MAX_SITES];  // s_imm_sites, sorted by (address, expected)
  int count;
  uint8_t selector[PSX_MOD_IMMEDIATE_GROUPS];
  int online;
  int activating;
  int rejected_online;
};
ImmediateSelectors s;

void update_live() {
  bool any = false;
  for (uint8_t v : s.selector) any = any || v;
  g_psx_mod_immediate_live = any && s.count > 0;
}

// The address must stay the first key, because the lookup bisects on the address alone.
bool site_less(const PsxModImmediateSite &a, const PsxModImmediateSite &b) {
  return a.address != b.address ? a.address < b.address : a.expected < b.expected;
}
}  // namespace

extern "C" {

// Replaces the whole table; null or an empty list clears it. The limit applies to the input, so
// sites past it are not considered even when earlier ones are skipped as invalid. Returns the
// number kept.
int psx_mod_immediate_set_sites(const PsxModImmediateSite *sites, int count) {
  s.count = 0;
  if (sites && count > 0) {
    if (count > PSX_MOD_IMMEDIATE_MAX_SITES) {
      psx_log(QV_LOG "[[mod_immediate.sites]] lists %d sites; keeping the first %d\n", count,
              PSX_MOD_IMMEDIATE_MAX_SITES);
      count = PSX_MOD_IMMEDIATE_MAX_SITES;
    }
    for (int i = 0; i < count; ++i) {
      const PsxModImmediateSite &in = sites[i];
      if (in.group >= PSX_MOD_IMMEDIATE_GROUPS || in.value_count < 1 ||
          in.value_count > PSX_MOD_IMMEDIATE_MAX_VALUES)
        continue;
      PsxModImmediateSite &out = s.sites[s.count++];
      out = in;
      out.address &= 0x1FFFFFFFu;
      out.values[PSX_MOD_IMMEDIATE_MAX_VALUES] = 0;
    }
    std::stable_sort(s.sites, s.sites + s.count, site_less);
  }
  update_live();
  return s.count;
}

int psx_mod_immediate_site_count(void) { return s.count; }

uint32_t psx_mod_immediate_select(uint32_t group) {
  return group < PSX_MOD_IMMEDIATE_GROUPS ? s.selector[group] : 0u;
}

uint32_t psx_mod_immediate_selector(uint32_t group) { return psx_mod_immediate_select(group); }

// Selector 0 keeps the instruction and selector n picks values[n - 1]: with values 0x20 and 0x30,
// selector 2 turns 0x24020010 into 0x24020030.
uint32_t psx_mod_immediate_patch(uint32_t address, uint32_t insn) {
  const uint32_t phys = address & 0x1FFFFFFFu;
  const PsxModImmediateSite *begin = s.sites;
  const PsxModImmediateSite *end = begin + s.count;
  const PsxModImmediateSite *it = std::lower_bound(
      begin, end, phys, [](const PsxModImmediateSite &site, uint32_t a) { return site.address < a; });
  for (; it != end && it->address == phys; ++it) {
    if (it->expected != insn) continue;
    QV_ASSERT_HOT(it->group < PSX_MOD_IMMEDIATE_GROUPS);  // psx_mod_immediate_set_sites keeps no other
    const uint32_t sel = s.selector[it->group];
    if (sel >= 1 && sel <= it->value_count) return (insn & 0xFFFF0000u) | it->values[sel - 1];
    // The first site matching both address and word decides, even if its selector picks nothing;
    // later duplicates are not tried.
    return insn;
  }
  return insn;
}

// A return of 0 does not always mean refusal: with no sites loaded the selector is still stored.
int psx_mod_set_immediate_selector(uint32_t group, uint32_t variant) {
  if (group >= PSX_MOD_IMMEDIATE_GROUPS || variant > PSX_MOD_IMMEDIATE_MAX_VALUES || !s.activating) return 0;
  if (s.online && variant) {
    // Stays set until the next reset, so the session reads as invalid even if later calls succeed.
    s.rejected_online = 1;
    return 0;
  }
  s.selector[group] = static_cast<uint8_t>(variant);
  update_live();
  return s.count > 0 ? 1 : 0;
}

// Clears selectors and session state but keeps the sites.
void psx_mod_immediate_reset(void) {
  std::fill(std::begin(s.selector), std::end(s.selector), 0);
  s.online = 0;
  s.activating = 0;
  s.rejected_online = 0;
  g_psx_mod_immediate_live = 0;
}

int psx_mod_immediate_begin_session(int online) {
  // Must come before online is set, as the reset clears it.
  psx_mod_immediate_reset();
  s.online = online ? 1 : 0;
  return s.online;
}

void psx_mod_immediate_begin_activation(void) { s.activating = 1; }
void psx_mod_immediate_end_activation(void) { s.activating = 0; }
int psx_mod_immediate_session_valid(void) { return s.rejected_online ? 0 : 1; }

}  // extern "C"
