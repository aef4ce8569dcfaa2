// gpu/ws/ws_sites.cpp — the widescreen engine's per-game cull-site tables, as
// start-up pushes them from game.toml: the sorted address lists the
// interpreter searches, the record tables with their expected words, the
// screen-size immediates, the back-face sites of plugins, the backdrop
// sites, and the site-checking forms that read them.
//
// Tables are written on the start-up path before the game runs (the
// back-face sites when a plugin activates) and only read afterwards.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "diag/log_stream.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_cull.h"
#include "gpu/ws/ws_state.h"
#include "gte/gte.h"

extern "C" {
// Holds the address and record tables that tell the interpreter which guest instructions get
// widescreen treatment, and answers per-instruction queries against them. Setters copy the
// caller's lists into the one shared s, masking each address, then call refresh_live where their
// table counts towards the live state. The has-style lookups only say whether an address is
// listed. The record forms also demand the expected instruction word, then work out the
// replacement result, mostly falling back to the guest's own result while the margin is zero or
// less. Previous-sign marks for NCLIP sites need those sites installed first.
PsxWsSites s_ws_sites = {0, 0};
// The count for s.sxy, which has no count field in Sites; it also feeds refresh_live and bounds
// the scan in psx_ws_sxy_cull_vertex_reg.
int g_psx_ws_sxy_cull_n = 0;
}

namespace {

// Drops the top three address bits, so the cached and uncached views of one instruction compare
// equal: 0x80010000 and 0xA0010000 both become 0x00010000. Stored addresses and looked-up ones
// must both go through it.
constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr int kAddressCap = 256;
constexpr int kRecordCap = 256;
constexpr int kSignedBoundCap = 64;
constexpr int kSxyCap = 64;
constexpr int kImmCap = 8;
constexpr int kBackdropCap = 16;

// One address list, ascending without repeats: a binary search per lookup.
struct AddressTable {
  uint32_t a[kAddressCap];
  int n = 0;
  // Relies on the ascending order store leaves behind; entries written to a in another way would
  // make the search miss sites. An empty table answers false.
  bool has(uint32_t pc) const { return std::binary_search(a, a + n, pc & kPhys); }
};

// ws_explicit_store: copy (the first 256), mask, sort, drop repeats. name
// non-null: an over-long list says so once.
void store(AddressTable &t, const uint32_t *list, int count, const char *name) {
  // Emptying the table first means a null or empty list clears the earlier sites instead of
  // keeping them.
  t.n = 0;
  if (!list || count <= 0) return;
  if (count > kAddressCap) {
    if (name)
      psx_log_to(stderr,
                 "[widescreen] %s: %d sites exceed the interpreter cap of %d; sites past the cap stay vanilla in "
                 "interpreted code\n",
                 name, count, kAddressCap);
    // The cut comes before the sort, so the caller's order decides which addresses survive, not
    // their values.
    count = kAddressCap;
  }
  for (int i = 0; i < count; i++) t.a[i] = list[i] & kPhys;
  std::sort(t.a, t.a + count);
  // Addresses that differ only in their segment bits have become equal by now and merge here, so n
  // can be smaller than count.
  t.n = (int)(std::unique(t.a, t.a + count) - t.a);
}

struct KeepSite {
  uint32_t addr, word, result;
};
// With a margin, only the value bits in mask still count towards the reject; without one, the
// whole value does.
struct MaskedRejectSite {
  uint32_t addr, word, mask;
};
// A compare with one operand to be scaled: operand 1 picks rt and 0 picks rs. A half of zero or
// less leaves the compare as the guest wrote it.
struct ScaleSite {
  uint32_t addr, word, operand;
  int32_t half;
};
struct SignedBoundSite {
  uint32_t addr, word;
};
// The three arrays run in parallel, one entry per vertex, and only the first vertices entries (3
// or 4) take part in matching. The consumer is one further instruction that must still be in
// place.
struct SxySite {
  uint32_t vertices;
  uint32_t fold_addr[4], fold_word[4], reg[4];
  uint32_t consumer_addr, consumer_word;
};
struct NclipSite {
  uint32_t addr, word;
};

struct Sites {
  AddressTable screen_x, bias, bias_lower, slti, range, slti_lower, negsub, vxrange, depth, plane_nx, xclip_load,
      bltz, bgez, branch_keep, clip_edge_x_load;
  int clip_edge_width = 320;
  KeepSite keep[kRecordCap];
  int keep_n = 0;
  MaskedRejectSite masked[kRecordCap];
  int masked_n = 0;
  ScaleSite scale[kRecordCap];
  int scale_n = 0;
  SignedBoundSite bound[kSignedBoundCap];
  int bound_n = 0;
  SxySite sxy[kSxyCap];
  NclipSite nclip[kRecordCap];
  // Parallel to nclip: 1 makes that site ask for the previous sign instead of the current one.
  // Installing a new list clears the marks of its entries.
  uint8_t nclip_previous[kRecordCap] = {};
  int nclip_n = 0;
  uint64_t nclip_rescues = 0;
  // These defaults, and the heights below, hold until gpu_ws_set_cull_imms passes a non-empty
  // list.
  uint32_t w_imms[kImmCap] = {320, 321};
  int w_n = 2;
  uint32_t h_imms[kImmCap] = {224, 241};
  int h_n = 2;
  int auto_cull = 0, auto_backdrop = 0;
  uint32_t backdrop[kBackdropCap];
  int backdrop_n = 0;
};
Sites s;

int clamp_count(int count, int cap) { return count < 0 ? 0 : (count > cap ? cap : count); }
// Lets a setter accept a null side list: each missing entry reads as 0.
uint32_t at(const uint32_t *list, int i) { return list ? list[i] : 0; }

// The live bit of the tables of this file.
void refresh_live() {
  // A new table must be added to this test, or filling it alone leaves the live bit off. The two
  // automatic hooks count too, so the bit can be on with no site listed.
  const bool any = s.screen_x.n || s.bias.n || s.bias_lower.n || s.slti.n || s.range.n || s.slti_lower.n ||
                   s.negsub.n || s.vxrange.n || s.depth.n || s.plane_nx.n || s.xclip_load.n || s.bltz.n ||
                   s.bgez.n || s.branch_keep.n || s.clip_edge_x_load.n || s.keep_n || s.masked_n || s.scale_n ||
                   s.bound_n || g_psx_ws_sxy_cull_n || s.nclip_n || s.auto_cull || s.auto_backdrop || s.backdrop_n;
  ws_sites_set_live(WS_LIVE_CULL, any);
}

// fmt must take exactly one int. The second argument is not always a count: the NCLIP check passes
// the index of the failing entry.
[[noreturn]] void bad_list(const char *fmt, int count) {
  psx_log_to(stderr, fmt, count);
  std::exit(1);
}

bool is_slti_or_sltiu(uint32_t w) { return (w >> 26) == 0x0A || (w >> 26) == 0x0B; }
bool in(const uint32_t *list, int n, uint32_t v) { return std::find(list, list + n, v) != list + n; }

}  // namespace

int ws_auto_backdrop_on(void) { return s.auto_backdrop; }

void ws_sites_set_live(int bit, int on) {
  static int bits = 0;
  // The bits outlive the call because several owners share them: the local-viewport width sites
  // set their own bit here. Clearing one owner's bit keeps live at 1 while another's is still set.
  bits = on ? bits | bit : bits & ~bit;
  s_ws_sites.live = bits != 0;
  // Moves on with each call, even when live keeps its value, so replacing one non-empty table with
  // another still shows as a change.
  ++s_ws_sites.epoch;
}

extern "C" {

// ---- setters --------------------------------------------------------------------
void gpu_ws_set_cull_screen_x_sites(const uint32_t *addrs, int count) {
  store(s.screen_x, addrs, count, "screen_x_sites");
  refresh_live();
}

void gpu_ws_set_explicit_cull_sites(const uint32_t *bias, int bias_count, const uint32_t *slti, int slti_count,
                                    const uint32_t *range, int range_count) {
  store(s.bias, bias, bias_count, "bias_sites");
  store(s.slti, slti, slti_count, "slti_sites");
  store(s.range, range, range_count, "range_sites");
  refresh_live();
}

// The bias-lower list is cut silently.
void gpu_ws_set_bias_lower_cull_sites(const uint32_t *addrs, int count) {
  store(s.bias_lower, addrs, count, nullptr);
  refresh_live();
}

void gpu_ws_set_slti_lower_cull_sites(const uint32_t *addrs, int count) {
  store(s.slti_lower, addrs, count, "slti_lower_sites");
  refresh_live();
}
void gpu_ws_set_negsub_cull_sites(const uint32_t *addrs, int count) {
  store(s.negsub, addrs, count, "negsub_sites");
  refresh_live();
}
void gpu_ws_set_vxrange_cull_sites(const uint32_t *addrs, int count) {
  store(s.vxrange, addrs, count, "vxrange_sites");
  refresh_live();
}
void gpu_ws_set_depth_cull_sites(const uint32_t *addrs, int count) {
  store(s.depth, addrs, count, "depth_sites");
  refresh_live();
}
void gpu_ws_set_plane_nx_sites(const uint32_t *addrs, int count) {
  store(s.plane_nx, addrs, count, "plane_nx_sites");
  refresh_live();
}
void gpu_ws_set_xclip_load_sites(const uint32_t *addrs, int count) {
  store(s.xclip_load, addrs, count, "xclip_load_sites");
  refresh_live();
}

void gpu_ws_set_branch_cull_sites(const uint32_t *bltz, int bltz_count, const uint32_t *bgez, int bgez_count,
                                  const uint32_t *keep, int keep_count) {
  store(s.bltz, bltz, bltz_count, "bltz_sites");
  store(s.bgez, bgez, bgez_count, "bgez_sites");
  store(s.branch_keep, keep, keep_count, "branch_keep_sites");
  refresh_live();
}

void gpu_ws_set_clip_edge_x_load_sites(const uint32_t *addrs, int count, int clip_edge_width) {
  store(s.clip_edge_x_load, addrs, count, "clip_edge_x_load_sites");
  // Zero stands for the default of 320; other values are stored as given.
  s.clip_edge_width = clip_edge_width == 0 ? 320 : clip_edge_width;
  refresh_live();
}

void gpu_ws_set_cull_keep_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *results,
                                int count) {
  // A null address list empties the table, and so does a negative count; anything past 256 entries
  // is dropped without a message.
  s.keep_n = addrs ? clamp_count(count, kRecordCap) : 0;
  for (int i = 0; i < s.keep_n; i++)
    s.keep[i] = {addrs[i] & kPhys, at(expected, i), at(results, i) ? 1u : 0u};
  refresh_live();
}

void gpu_ws_set_masked_reject_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *masks,
                                    int count) {
  // Unlike the keep and scale tables, an oversized list ends the program here instead of being
  // cut.
  if (count > kRecordCap || count < 0) bad_list("quorvalen: invalid masked reject site count %d\n", count);
  s.masked_n = addrs ? count : 0;
  for (int i = 0; i < s.masked_n; i++) s.masked[i] = {addrs[i] & kPhys, at(expected, i), at(masks, i)};
  refresh_live();
}

void gpu_ws_set_cull_scale_sites(const uint32_t *addrs, const uint32_t *expected, const uint32_t *operand_flags,
                                 const int32_t *half_extents, int count) {
  s.scale_n = addrs ? clamp_count(count, kRecordCap) : 0;
  for (int i = 0; i < s.scale_n; i++)
    s.scale[i] = {addrs[i] & kPhys, at(expected, i), at(operand_flags, i) ? 1u : 0u,
                  half_extents ? half_extents[i] : 0};
  refresh_live();
}

void gpu_ws_set_signed_x_bound_sites(const uint32_t *addrs, const uint32_t *expected, int count) {
  s.bound_n = addrs ? clamp_count(count, kSignedBoundCap) : 0;
  for (int i = 0; i < s.bound_n; i++) s.bound[i] = {addrs[i] & kPhys, at(expected, i)};
  refresh_live();
}

void gpu_ws_set_sxy_cull_sites(const uint32_t *vertex_counts, const uint32_t (*fold_addrs)[4],
                               const uint32_t (*fold_words)[4], const uint32_t (*regs)[4],
                               const uint32_t *consumer_addrs, const uint32_t *consumer_words, int count) {
  const int n = vertex_counts && fold_addrs ? clamp_count(count, kSxyCap) : 0;
  for (int i = 0; i < n; i++) {
    SxySite &t = s.sxy[i];
    t.vertices = vertex_counts[i];
    for (int k = 0; k < 4; k++) {
      t.fold_addr[k] = fold_addrs[i][k] & kPhys;
      t.fold_word[k] = fold_words ? fold_words[i][k] : 0;
      // Keeps the register number in 0 to 31, the range of a MIPS register field.
      t.reg[k] = regs ? regs[i][k] & 31 : 0;
    }
    t.consumer_addr = at(consumer_addrs, i) & kPhys;
    t.consumer_word = at(consumer_words, i);
  }
  // Set after the records are filled and before refresh_live, which reads it.
  g_psx_ws_sxy_cull_n = n;
  refresh_live();
}

void gpu_ws_set_cull_imms(const uint32_t *w_imms, int w_count, const uint32_t *h_imms, int h_count) {
  // A null or empty list keeps the immediates already in force, so widths and heights can be
  // replaced separately. Entries past the eighth are dropped.
  if (w_imms && w_count > 0) {
    s.w_n = std::min(w_count, kImmCap);
    std::copy(w_imms, w_imms + s.w_n, s.w_imms);
  }
  if (h_imms && h_count > 0) {
    s.h_n = std::min(h_count, kImmCap);
    std::copy(h_imms, h_imms + s.h_n, s.h_imms);
  }
}

void gpu_ws_set_auto_hooks(int auto_cull, int auto_backdrop) {
  s.auto_cull = auto_cull ? 1 : 0;
  s.auto_backdrop = auto_backdrop ? 1 : 0;
  refresh_live();
}

int psx_ws_set_backdrop_sites(const uint32_t *addrs, int count) {
  s.backdrop_n = addrs && count > 0 ? std::min(count, kBackdropCap) : 0;
  for (int i = 0; i < s.backdrop_n; i++) s.backdrop[i] = addrs[i] & kPhys;
  refresh_live();
  return count;
}

void psx_mod_set_native_wide_nclip_sites(const uint32_t *addrs, const uint32_t *words, int count) {
  if (count > kRecordCap || count < 0) bad_list("quorvalen: invalid native-wide NCLIP site count %d\n", count);
  // The whole list is checked before any table is touched. A null words list reads as opcode 0 and
  // ends the program for any count above 0, so the copy below can index words directly.
  for (int i = 0; i < count; i++) {
    const uint32_t w = words ? words[i] : 0, op = w >> 26, rt = (w >> 16) & 31;
    // Opcodes 6 and 7 are BLEZ and BGTZ, which need rt 0; opcode 1 selects BLTZ with rt 0 and BGEZ
    // with rt 1. For example, 0x04400003 has opcode 1 and rt 0, so it passes as BLTZ.
    // psx_ws_nclip_branch depends on this check when it decodes the word.
    const bool ok = ((op == 6 || op == 7) && rt == 0) || (op == 1 && (rt == 0 || rt == 1));
    if (!ok) bad_list("quorvalen: native-wide NCLIP site %d is not BLTZ, BGEZ, BLEZ or BGTZ\n", i);
  }
  s.nclip_n = addrs ? count : 0;
  for (int i = 0; i < s.nclip_n; i++) {
    s.nclip[i] = {addrs[i] & kPhys, words[i]};
    s.nclip_previous[i] = 0;
  }
  s.nclip_rescues = 0;
  refresh_live();
}

void psx_mod_set_native_wide_nclip_previous_site(uint32_t addr, uint32_t word) {
  // Has to follow psx_mod_set_native_wide_nclip_sites, since it marks an installed entry and ends
  // the program if address and word match none. Only the first match is marked, which is also the
  // entry the branch lookup reaches first.
  for (int i = 0; i < s.nclip_n; i++)
    if (s.nclip[i].addr == (addr & kPhys) && s.nclip[i].word == word) {
      s.nclip_previous[i] = 1;
      return;
    }
  psx_log_to(stderr, "quorvalen: native-wide NCLIP previous site 0x%08X is not installed\n", addr);
  std::exit(1);
}

// ---- lookups ----------------------------------------------------------------------
int psx_ws_is_cull_screen_x_site(uint32_t pc) { return s.screen_x.has(pc); }
int psx_ws_is_cull_bias_site(uint32_t pc) { return s.bias.has(pc); }
int psx_ws_is_cull_bias_lower_site(uint32_t pc) { return s.bias_lower.has(pc); }
int psx_ws_is_cull_slti_site(uint32_t pc) { return s.slti.has(pc); }
int psx_ws_is_cull_range_site(uint32_t pc) { return s.range.has(pc); }
int psx_ws_is_cull_slti_lower_site(uint32_t pc) { return s.slti_lower.has(pc); }
int psx_ws_is_cull_negsub_site(uint32_t pc) { return s.negsub.has(pc); }
int psx_ws_is_cull_vxrange_site(uint32_t pc) { return s.vxrange.has(pc); }
int psx_ws_is_cull_depth_site(uint32_t pc) { return s.depth.has(pc); }
int psx_ws_is_cull_plane_nx_site(uint32_t pc) { return s.plane_nx.has(pc); }
int psx_ws_is_cull_xclip_load_site(uint32_t pc) { return s.xclip_load.has(pc); }
int psx_ws_is_cull_bltz_site(uint32_t pc) { return s.bltz.has(pc); }
int psx_ws_is_cull_bgez_site(uint32_t pc) { return s.bgez.has(pc); }
int psx_ws_is_cull_branch_keep_site(uint32_t pc) { return s.branch_keep.has(pc); }
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc) { return s.clip_edge_x_load.has(pc); }

// Address and word must both match, so a different instruction found at a listed address is left
// alone.
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t word) {
  for (int i = 0; i < s.bound_n; i++)
    if (s.bound[i].addr == (pc & kPhys) && s.bound[i].word == word) return 1;
  return 0;
}

int psx_ws_is_cull_w_imm(uint32_t imm) { return in(s.w_imms, s.w_n, imm) ? 1 : 0; }

int psx_ws_is_backdrop_site(uint32_t pc) { return in(s.backdrop, s.backdrop_n, pc & kPhys) ? 1 : 0; }

int psx_ws_auto_cull_on(void) { return s.auto_cull; }
int psx_ws_clip_edge_width(void) { return s.clip_edge_width; }
uint64_t gpu_ws_native_wide_nclip_rescues(void) { return s.nclip_rescues; }

// Returns the register configured for the vertex whose fold instruction is at pc, or 0 when no
// record applies. A configured register 0 therefore looks the same as no match.
uint32_t psx_ws_sxy_cull_vertex_reg(uint32_t pc, uint32_t word, PsxWsWordReader read) {
  pc &= kPhys;
  for (int i = 0; i < g_psx_ws_sxy_cull_n; i++) {
    const SxySite &t = s.sxy[i];
    if (t.vertices != 3 && t.vertices != 4) continue;
    const int n = (int)t.vertices;
    int c = -1;
    // For a three-vertex record the fourth fold entry is never looked at.
    for (int k = 0; k < n && c < 0; k++)
      if (t.fold_addr[k] == pc && t.fold_word[k] == word) c = k;
    if (c < 0) continue;
    // The site's other instructions must still be the ones configured.
    bool intact = read && read(t.consumer_addr) == t.consumer_word;
    for (int k = 0; k < n && intact; k++)
      if (k != c && read(t.fold_addr[k]) != t.fold_word[k]) intact = false;
    // A record that fails the check does not end the search; a later record may list the same fold
    // address with other companions.
    if (intact) return t.reg[c];
  }
  return 0;
}

int psx_ws_func_has_screen_cull(const uint32_t *words, int n) {
  bool w = false, h = false;
  // Both a width and a height compare must turn up, in either order; the scan stops once it has
  // them. With the default lists, a function holding SLTI 320 and SLTI 224 qualifies, and one
  // holding only SLTI 320 does not.
  for (int i = 0; i < n && !(w && h); i++) {
    if (!is_slti_or_sltiu(words[i])) continue;
    const uint32_t imm = words[i] & 0xFFFF;
    w = w || in(s.w_imms, s.w_n, imm);
    h = h || in(s.h_imms, s.h_n, imm);
  }
  return w && h ? 1 : 0;
}

int psx_ws_cull_bltz_at(const uint32_t *words, int n, int i) {
  // The mask ignores rs and the branch offset, so this accepts BLTZ on any register and rejects
  // the other opcode 1 branches, whose rt field is not 0.
  if (!words || i < 0 || i >= n || (words[i] & 0xFC1F0000u) != 0x04000000u) return 0;
  auto width_compare = [&](int k) {
    return k < n && is_slti_or_sltiu(words[k]) && in(s.w_imms, s.w_n, words[k] & 0xFFFF);
  };
  // The nearest case: the width compare sits in the word straight after the branch, its delay
  // slot.
  if (width_compare(i + 1)) return 1;
  if (i == 0) return 0;
  const uint32_t rs = (words[i] >> 21) & 31, prev = words[i - 1];
  // Otherwise the branch must test a sum made by the ADDU just before it, because the search below
  // looks for the matching difference of the same two registers.
  const bool addu = (prev >> 26) == 0 && (prev & 0x3F) == 0x21 && ((prev >> 11) & 31) == rs;
  if (!addu) return 0;
  const uint32_t a_rs = (prev >> 21) & 31, a_rt = (prev >> 16) & 31;
  // Looks for the SUBU in the four words after the branch, with the operands in the same order,
  // then a width compare one or two words later. With the branch at 10 and the SUBU at 12, words
  // 13 and 14 are tried. width_compare checks the upper bound itself.
  for (int k = i + 1; k <= i + 4 && k < n; k++) {
    const uint32_t w = words[k];
    const bool subu = (w >> 26) == 0 && (w & 0x3F) == 0x23 && ((w >> 21) & 31) == a_rs && ((w >> 16) & 31) == a_rt;
    if (subu && (width_compare(k + 1) || width_compare(k + 2))) return 1;
  }
  return 0;
}

// ---- site-checking forms ------------------------------------------------------------
int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, uint32_t vanilla, uint32_t *out) {
  for (int i = 0; i < s.keep_n; i++) {
    const KeepSite &k = s.keep[i];
    if (k.addr != (pc & kPhys) || k.word != word) continue;
    // Without a margin the guest's own result goes back unchanged, while the return value still
    // reports a match. A null out turns the call into a pure test.
    if (out) *out = psx_ws_x_margin() <= 0 ? vanilla : k.result;
    return 1;
  }
  return 0;
}

int psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t value, int taken) {
  for (int i = 0; i < s.masked_n; i++) {
    const MaskedRejectSite &m = s.masked[i];
    if (m.addr != (pc & kPhys) || m.word != word) continue;
    // With mask 4, a value of 2 gives 1 without a margin but 0 with one; a value of 6 gives 1 in
    // both cases. An unmatched site returns taken as it came.
    return psx_ws_x_margin() <= 0 ? value != 0 : (value & m.mask) != 0;
  }
  return taken;
}

int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t *out) {
  for (int i = 0; i < s.scale_n; i++) {
    const ScaleSite &c = s.scale[i];
    if (c.addr != (pc & kPhys) || c.word != word) continue;
    if (out) {
      const int m = psx_ws_x_margin();
      if (m > 0 && c.half > 0) {
        uint32_t &operand = c.operand ? rt : rs;
        // Scales by (margin + half) / half in 64 bits, multiplying before dividing to keep
        // precision. With margin 40 and half 160, an operand of 100 becomes 200 * 100 / 160 = 125.
        // The clamp stops a large product from wrapping to the other sign when narrowed.
        const int64_t v = ((int64_t)m + c.half) * (int32_t)operand / c.half;
        operand = (uint32_t)(int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
      }
      // Function code 0x2A is SLT; any other word listed here is compared unsigned, as SLTU does.
      // The reference above changed the local rs or rt, so the compare sees the scaled operand.
      const bool signed_compare = (word & 0x3F) == 0x2A;
      *out = signed_compare ? ((int32_t)rs < (int32_t)rt ? 1u : 0u) : (rs < rt ? 1u : 0u);
    }
    return 1;
  }
  return 0;
}

int psx_ws_nclip_branch(uint32_t pc, uint32_t word, int32_t value, int taken) {
  // Tested before the table, so with the option off or no margin the guest's branch stands and no
  // rescue is counted.
  if (!ws_precise_nclip_cfg || psx_ws_x_margin() <= 0) return taken;
  for (int i = 0; i < s.nclip_n; i++) {
    if (s.nclip[i].addr != (pc & kPhys) || s.nclip[i].word != word) continue;
    int32_t sign = 0;
    const int known = s.nclip_previous[i] ? gte_nclip_native_wide_previous_sign(value, &sign)
                                          : gte_nclip_native_wide_sign(value, &sign);
    // Without a known sign the guest's decision stays, rather than one based on an unset sign.
    if (!known) return taken;
    const uint32_t op = word >> 26;
    int decided;
    if (op == 6) decided = sign <= 0;       // BLEZ
    else if (op == 7) decided = sign > 0;   // BGTZ
    else if (word & (1u << 16)) decided = sign >= 0;  // BGEZ
    else decided = sign < 0;                 // BLTZ
    // Counts only the branches whose outcome was changed; comparing with taken != 0 lets any
    // nonzero taken mean true. A sign of 0 takes BLEZ and BGEZ but not BGTZ or BLTZ.
    if (decided != (taken != 0)) s.nclip_rescues++;
    return decided;
  }
  return taken;
}

}  // extern "C"
