// dyncode/loader/overlay_dispatch.cpp — which registered shard entry may run a
// guest call into RAM code: validation of a candidate's ranges against RAM
// (page generations first, the CRC only when a watched page was written),
// the exact and range lookups, the lazy load of a cached library on the
// first call, the native run, and the blacklisting of a running candidate
// whose own code is written.
//
// Every doubt answers 0 and the interpreter runs the call from the same
// CPUState; nothing here logs on the hot path.
#include <cstring>

#include "diag/guest/guest_view.h"
#include "diag/telemetry/host_span_ring.h"
#include "disc/crc32.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/loader/overlay_loader_internal.h"
#include "dyncode/loader/shard_ws_slots.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_dispatch_layout.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_runtime.h"
#include "state/netplay/psx_netplay.h"

namespace qv::dyncode::loader {

// Raised outside this code while a native function runs. native_run reads it once the function is
// back, clears it and answers 0, so one raise spoils only one call.
int g_native_bad_entry = 0;

namespace {

// The length is compared with the room left after s, because s + len could wrap in 32 bits. With
// 0x200000 bytes of RAM and s = 0x1FFFF0, a length of 0x10 passes and 0x11 fails. An empty range
// fails too.
bool range_in_ram(uint32_t s, uint32_t len) {
  return s < kRamSpace && len != 0 && s < g_psx_ram_size && len <= g_psx_ram_size - s;
}

// Callback with the reader signature delay_rule hands on; the context pointer is unused. The mask
// folds a mirrored address onto real RAM, and memcpy avoids an aligned-pointer cast.
uint32_t word_at_phys(void *, uint32_t phys) {
  uint32_t w;
  std::memcpy(&w, memory_get_ram_ptr() + (phys & g_psx_ram_mask), 4);
  return w;
}

// Calls into the lowest 64 KB are kept out of the shadow comparison by both run paths.
bool kernel_area(uint32_t phys) { return phys < 0x10000u; }

// RAM above the kernel area and under the overlay floor whose page was not written. For such
// addresses dispatch neither tries a lazy load nor uses the miss memo.
bool clean_below_floor(uint32_t phys) {
  return phys >= 0x10000u && phys < g_overlay_region_floor && !dirty_ram_is_dirty(phys);
}

// Starts are compared unmasked, so a candidate must hold physical addresses; lazy starts, in
// contrast, are masked before use. Subtracting first keeps a range near the top of the address
// space from wrapping.
bool in_ranges(const Candidate &c, uint32_t phys) {
  for (int r = 0; r < c.nranges; ++r)
    if (phys >= c.start[r] && phys - c.start[r] < c.length[r]) return true;
  return false;
}

bool blocked(uint32_t phys) {
  for (int i = 0; i < g_ld.native_block_count; ++i)
    if (g_ld.native_block[i] == phys) return true;
  return false;
}

// Open addressing with linear probing: the mask wraps the slot, so kEntrySlots must be a power of
// two. A zero key ends the search, which means that zeroing one slot in the middle of a probe run
// would hide the entries behind it.
int32_t entry_first(uint32_t phys) {
  uint32_t slot = hash16(phys);
  for (int i = 0; i < kEntrySlots; ++i, slot = (slot + 1) & (kEntrySlots - 1)) {
    if (g_ld.entry_phys[slot] == phys) return g_ld.entry_first[slot];
    if (g_ld.entry_phys[slot] == 0) return -1;
  }
  return -1;
}

// Compares the whole address, segment bits included, and does not ask whether that library could
// still be loaded.
bool lazy_has_exact(uint32_t addr) {
  for (int32_t li = g_ld.bucket_head[hash16(addr)]; li >= 0; li = g_ld.lazy[li].next_bucket)
    if (g_ld.lazy[li].m.entry == addr) return true;
  return false;
}

// A lazy entry's validation: the candidate's steps on its match byte.
bool validate_lazy(LazyEntry &le) {
  // match 0 means the bytes agreed at val_gen and 1 means they did not; any other value forces a
  // CRC. Unchanged therefore has to consult match, since it stands for both remembered answers.
  const Verdict v = check_ranges(le.m.start, le.m.length, le.m.nranges, le.m.crc, le.match == 0, le.match == 1,
                                 le.val_gen);
  if (v == Verdict::Checked) ++g_ld.c.rehash_miss;
  if (v != Verdict::Unchanged) le.match = v == Verdict::Valid ? 0 : 1;
  return v == Verdict::Valid || (v == Verdict::Unchanged && le.match == 0);
}

// The path search is repeated only when loaded_count differs from the count the memo was made at,
// so any change to the loaded set has to change that count.
bool cache_entry_loaded(int ci) {
  CacheEntry &e = g_ld.cache[ci];
  if (e.loaded_memo_count != g_ld.loaded_count) {
    e.loaded_memo_count = g_ld.loaded_count;
    e.loaded_memo = path_loaded(e.path) ? 1 : 0;
  }
  return e.loaded_memo != 0;
}

// Ordered by cost: index and flag tests first, then the address tests, and last validate_lazy,
// which may have to hash RAM. The address qualifies as the entry itself or as a point inside one
// of the ranges.
bool lazy_is_loadable(LazyEntry &le, uint32_t region, uint32_t seg, uint32_t phys, bool region_required) {
  if (le.ci < 0 || le.ci >= g_ld.cache_count) return false;
  const CacheEntry &e = g_ld.cache[le.ci];
  if (region_required && e.region != region) return false;
  if (e.load_failed || e.suppressed || cache_entry_loaded(le.ci)) return false;
  if ((le.m.entry & 0xE0000000u) != seg) return false;
  bool contains = (le.m.entry & kPhys) == phys;
  for (int r = 0; r < le.m.nranges && !contains; ++r) {
    const uint32_t s = le.m.start[r] & kPhys;
    contains = phys >= s && phys - s < le.m.length[r];
  }
  return contains && man_structurally_valid(&le.m) && validate_lazy(le);
}

// True only if every indexed function of the library agrees with RAM. The final count matters:
// with funcs = 5 and only 4 entries linked, all 4 may match and the answer is still false.
bool lazy_bundle_matches(int ci) {
  int walked = 0;
  for (int32_t li = g_ld.bundle_head[ci]; li >= 0; li = g_ld.lazy[li].next_bundle) {
    LazyEntry &le = g_ld.lazy[li];
    ++walked;
    if (!man_structurally_valid(&le.m) || !validate_lazy(le)) {
      le.match = 1;
      return false;
    }
  }
  return walked == g_ld.cache[ci].funcs;
}

// Better: higher tier, then the later write, then the greater path.
bool better(int a, int b) {
  if (b < 0) return true;
  const CacheEntry &x = g_ld.cache[g_ld.lazy[a].ci], &y = g_ld.cache[g_ld.lazy[b].ci];
  if (x.tier != y.tier) return x.tier > y.tier;
  if (x.write_time != y.write_time) return x.write_time > y.write_time;
  // Comparing the paths makes the winner independent of list order when tier and write time tie.
  return std::strcmp(x.path, y.path) > 0;
}

// Keeps two leaders at once: t is the best loadable entry, u the best one whose entire library
// matches RAM. The bundle test is reached only for a completely indexed library, as it may hash
// every function in it.
void consider(int li, int &t, int &u, bool loadable) {
  if (!loadable) return;
  if (better(li, t)) t = li;
  const CacheEntry &e = g_ld.cache[g_ld.lazy[li].ci];
  if (e.funcs > 0 && e.funcs == e.indexed && lazy_bundle_matches(g_ld.lazy[li].ci) && better(li, u)) u = li;
}

// Answers 1 once a library has been registered, after which the caller must repeat its lookup. A
// load freeze or a netplay resimulation stops it before any state changes.
int try_load_region_impl(uint32_t seg, uint32_t phys) {
  if (g_ld.load_frozen || psx_netplay_is_resimulating()) return 0;
  uint32_t page = phys >> 12;
  uint32_t bound = 0;
  // The region is the start of the run of dirty pages that holds phys. The walk down stops at the
  // overlay floor, or at page 16 for an address under the floor, so it never crosses into the
  // lowest 64 KB. For phys 0x123456 with pages 0x122 and 0x121 dirty and 0x120 clean, the region
  // is 0x121000.
  if (phys > 0xFFFFu) {
    bound = g_overlay_region_floor >> 12;
    if (page < bound) bound = 16;
  }
  while (page > bound && dirty_ram_is_dirty((page - 1) << 12)) --page;
  const uint32_t region = page << 12;
  // Each region is noted once; when the table is full the note is dropped and the search goes on
  // regardless.
  bool listed = false;
  for (int i = 0; i < g_ld.checked_count && !listed; ++i) listed = g_ld.checked[i] == region;
  if (!listed && g_ld.checked_count < kCheckedCap) g_ld.checked[g_ld.checked_count++] = region;
  // A library that fails to load gets load_failed, which lazy_is_loadable refuses, so the next
  // round picks another one. The bound of cache_count rounds is enough to try each library once.
  for (int attempt = 0; attempt < g_ld.cache_count; ++attempt) {
    int t = -1, u = -1;
    // Entries exactly at phys. One from another region cannot become t, but it can still become u
    // when its whole library agrees with RAM.
    for (int32_t li = g_ld.bucket_head[hash16(phys | seg)]; li >= 0; li = g_ld.lazy[li].next_bucket) {
      LazyEntry &le = g_ld.lazy[li];
      if ((le.m.entry & kPhys) != phys) continue;
      const bool loadable = lazy_is_loadable(le, region, seg, phys, false);
      if (!loadable) continue;
      if (g_ld.cache[le.ci].region == region && better(li, t)) t = li;
      const CacheEntry &e = g_ld.cache[le.ci];
      if (e.funcs > 0 && e.funcs == e.indexed && lazy_bundle_matches(le.ci) && better(li, u)) u = li;
    }
    // Without an exact entry in this region, fall back to entries linked to the page of phys whose
    // ranges contain it, and here the region must agree. The limit keeps the page index inside the
    // first 8 MB. Exact entries are skipped because the loop above has judged them.
    if (t < 0 && phys <= 0x7FFFFFu) {
      for (int32_t l = g_ld.lazy_page_head[phys >> 12]; l >= 0; l = g_ld.lazy_links[l].next) {
        const int li = g_ld.lazy_links[l].item;
        LazyEntry &le = g_ld.lazy[li];
        if ((le.m.entry & kPhys) == phys) continue;
        consider(li, t, u, lazy_is_loadable(le, region, seg, phys, true));
      }
    }
    int chosen = -1;
    // A whole-library match wins unless t has a strictly higher tier: t at tier 2 beats u at tier
    // 1, while at equal tiers u is taken.
    if (u >= 0 && !(t >= 0 && g_ld.cache[g_ld.lazy[t].ci].tier > g_ld.cache[g_ld.lazy[u].ci].tier)) chosen = u;
    else chosen = t;
    if (chosen < 0) return 0;
    const int ci = g_ld.lazy[chosen].ci;
    if (ci >= kCacheCap || ci >= g_ld.cache_count) return 0;
    CacheEntry &e = g_ld.cache[ci];
    if (e.load_failed || e.suppressed || cache_entry_loaded(ci) || e.funcs <= 0) return 0;
    // A library the warm thread mapped ahead is registered from that image.
    warm_cancel_queued(ci);
    g_ld.c.file_found = 1;
    const uint64_t span = host_span_begin();
    // warm_take_loaded must come before the load and warm_release_loaded after it, whether or not
    // the load succeeded.
    const int r = load_one_dll_impl(e.path, warm_take_loaded(ci));
    host_span_end(5, span, r);
    warm_release_loaded(ci);
    if (r > 0) return 1;
    e.load_failed = 1;
  }
  return 0;
}

// Refusals inside the segment dispatch go through here, so interp_dispatch counts them alike.
int interp_answer() {
  ++g_ld.c.interp_dispatch;
  return 0;
}

// Records the last decision for the probed address; a probe address of 0 switches it off.
// Outcomes: 0 no candidate, 2 run natively, 3 touches a device, 4 native execution off or entry
// blocked, 5 held back for the shadow comparison. With a negative ci the entry, range and match
// fields keep their earlier values.
void probe_note(uint32_t phys, int ci, int outcome) {
  if (!g_ld.probe.addr || g_ld.probe.addr != phys) return;
  ProbeState &p = g_ld.probe;
  p.outcome = outcome;
  p.cand = ci;
  if (ci >= 0) {
    p.entry = g_ld.cand[ci].entry;
    p.nranges = g_ld.cand[ci].nranges;
    p.matched = g_ld.cand[ci].state == 0 ? 1 : 0;
  }
}

// The candidates not blacklisted whose ranges hold phys (the probe's count).
uint32_t candidates_holding(uint32_t phys) {
  uint32_t n = 0;
  auto count = [&](int ci) {
    if (g_ld.cand[ci].state != 2 && in_ranges(g_ld.cand[ci], phys)) ++n;
  };
  // With range_overflow set the page links are not used and all candidates are scanned.
  if (g_ld.range_overflow) {
    for (int ci = 0; ci < g_ld.cand_count; ++ci) count(ci);
  } else {
    for (int32_t l = g_ld.range_page_head[phys >> 12]; l >= 0; l = g_ld.range_links[l].next)
      count(g_ld.range_links[l].item);
  }
  return n;
}

// The range lookup: a validated candidate whose ranges hold phys and whose
// entry is its lowest range start; the higher tier, then the later one.
int overlay_find_by_range(uint32_t seg, uint32_t phys) {
  if (!g_ld.active || phys > 0x7FFFFFu) return -1;
  const uint32_t key = seg | phys;
  const bool probed = g_ld.probe.addr && g_ld.probe.addr == phys;
  // Direct-mapped cache, keyed by segment and address and tied to range_gen. A hit is validated
  // again, because RAM may have changed while the set of candidates did not. A stored -1 is not
  // taken as an answer; the search runs again.
  RangeCacheEntry &rc = g_ld.range_cache[(key * 0x9E3779B1u) & (kRangeCacheSlots - 1)];
  if (rc.key == key && rc.gen == g_ld.range_gen && rc.cand >= 0) {
    Candidate &c = g_ld.cand[rc.cand];
    if (c.state != 2 && c.segment == seg && validate_candidate(rc.cand, false)) {
      // The probe counts a lookup the cache answers as one it searched.
      if (probed) {
        ++g_ld.probe.count;
        g_ld.probe.in_range = candidates_holding(phys);
      }
      return rc.cand;
    }
  }
  auto matches = [&](int ci) {
    Candidate &c = g_ld.cand[ci];
    if (c.state == 2 || c.segment != seg || c.nranges < 1 || !in_ranges(c, phys)) return false;
    // Ranges need not be sorted, so the lowest start is searched for. With starts 0x20800 and
    // 0x20000, only a candidate whose entry is 0x20000 qualifies.
    uint32_t lowest = c.start[0];
    for (int r = 1; r < c.nranges; ++r)
      if (c.start[r] < lowest) lowest = c.start[r];
    // Validation comes last since it may hash every range.
    return c.entry == lowest && validate_candidate(ci, false);
  };
  int best = -1;
  uint32_t in_range = 0;
  auto take = [&](int ci) {
    if (g_ld.cand[ci].state != 2 && in_ranges(g_ld.cand[ci], phys)) ++in_range;
    if (!matches(ci)) return;
    if (best < 0 || g_ld.cand[ci].tier > g_ld.cand[best].tier ||
        (g_ld.cand[ci].tier == g_ld.cand[best].tier && ci > best))
      best = ci;
  };
  if (g_ld.range_overflow) {
    for (int ci = 0; ci < g_ld.cand_count; ++ci) take(ci);
  } else {
    for (int32_t l = g_ld.range_page_head[phys >> 12]; l >= 0; l = g_ld.range_links[l].next)
      take(g_ld.range_links[l].item);
  }
  rc = RangeCacheEntry{key, g_ld.range_gen, best};
  if (probed) {
    ++g_ld.probe.count;
    g_ld.probe.in_range = in_range;
  }
  return best;
}

// A selected candidate is compared until it has 32 passes; a nonzero diff_addr lifts that limit.
bool shadow_gate(int ci) {
  const Candidate &c = g_ld.cand[ci];
  return g_ld.diff_mode && cand_selected_for_diff(ci) && (g_ld.diff_addr != 0 || c.diff_passes < 32);
}

// Runs a validated candidate at its own entry. The order of the tests decides which counter and
// probe outcome a refusal gets. A result of 1 tells the caller that the guest call has been
// carried out and must not be interpreted again.
int exact_path(CPUState *cpu, int ci, uint32_t a, uint32_t phys) {
  Candidate &c = g_ld.cand[ci];
  if (c.device_touch) {
    probe_note(phys, ci, 3);
    return interp_answer();
  }
  // A call made while a shadow comparison is running skips this gate and goes on to the native
  // tests, so comparisons do not nest. Inside a guest exception the comparison is not started and
  // the interpreter takes the call.
  if (shadow_gate(ci) && !kernel_area(phys) && !shadow_running()) {
    if (psx_get_in_exception()) {
      ++g_ld.c.diff_gated;
      probe_note(phys, ci, 5);
      return interp_answer();
    }
    run_shadow_diff(cpu, ci, a);
    return 1;
  }
  if (!g_ld.native_exec) {
    ++g_ld.c.would_run;
    probe_note(phys, ci, 4);
    return interp_answer();
  }
  if (blocked(c.entry)) {
    ++g_ld.native_block_hits;
    ++g_ld.c.block_hits;
    ++g_ld.c.would_run;
    probe_note(phys, ci, 4);
    return interp_answer();
  }
  probe_note(phys, ci, 2);
  return native_run(cpu, ci, a, true);
}

// Runs a candidate that was found by range, so the call may land in the middle of its code. A
// shadow comparison is never started from here; a candidate due for one is left to the
// interpreter.
int range_path(CPUState *cpu, int ci, uint32_t a, uint32_t phys) {
  Candidate &c = g_ld.cand[ci];
  if (c.device_touch) {
    probe_note(phys, ci, 3);
    return interp_answer();
  }
  // A candidate being replayed by the shadow comparison passes over the gate, the native switch
  // and the block list; only the device test above still applies.
  if (!shadow_replaying(ci)) {
    if (shadow_gate(ci) && !kernel_area(phys)) {
      ++g_ld.c.diff_gated;
      probe_note(phys, ci, 5);
      return interp_answer();
    }
    // The block list may name either the function or the address called, which differ when the
    // call lands inside the function.
    if (!g_ld.native_exec || blocked(c.entry) || blocked(phys)) {
      if (g_ld.native_exec) {
        ++g_ld.native_block_hits;
        ++g_ld.c.block_hits;
      }
      ++g_ld.c.would_run;
      probe_note(phys, ci, 4);
      return interp_answer();
    }
  }
  probe_note(phys, ci, 2);
  // The compiled function receives nothing but the CPU state, so the address to start at has to be
  // in pc before the run.
  cpu->pc = a;
  return native_run(cpu, ci, a, false);
}

// Looks for exact entries first, then by range in CPS mode, then loads a library and looks once
// more. Only the MIPS segments at 0, 0x80000000 and 0xA0000000 are served; an address such as
// 0x20001000 goes straight to the interpreter.
int overlay_loader_dispatch_seg(CPUState *cpu, uint32_t a) {
  const uint32_t seg = a & 0xE0000000u, phys = a & kPhys;
  if (a >= 0xC0000000u || (seg != 0 && seg != 0x80000000u && seg != 0xA0000000u)) return interp_answer();
  const bool clean = clean_below_floor(phys);
  // A remembered miss holds only while the dirty-code, write and lazy generations all stand where
  // they did. Any code write or index change thus reopens the search without the table being
  // cleared.
  MissMemo &memo = g_ld.miss[(a >> 2) & (kMissSlots - 1)];
  if (!clean && memo.addr == a && memo.dirty_gen == g_dirty_ram_code_gen && memo.write_gen == g_ld.write_gen &&
      memo.lazy_gen == g_ld.lazy_gen)
    return interp_answer();
  // The second pass exists only to see what the first one loaded; it never loads again.
  for (int pass = 0; pass < 2; ++pass) {
    bool chain_has_seg = false;
    for (int32_t ci = entry_first(phys); ci >= 0; ci = g_ld.cand[ci].next) {
      Candidate &c = g_ld.cand[ci];
      if (c.segment != seg) continue;
      // Set before the state is looked at: a stale or blacklisted candidate at this exact entry
      // still rules out the range lookup.
      chain_has_seg = true;
      if (c.state == 2) continue;
      if (validate_candidate(ci, true)) return exact_path(cpu, ci, a, phys);
    }
    if (!chain_has_seg) {
      if (clean) {
        if (!g_psx_cps_mode) return interp_answer();
        const int rc = overlay_find_by_range(seg, phys);
        if (rc >= 0) return range_path(cpu, rc, a, phys);
        probe_note(phys, -1, 0);
        return interp_answer();
      }
      if (g_psx_cps_mode) {
        const int rc = overlay_find_by_range(seg, phys);
        // If the range match touches a device and the cache index has this exact address, the
        // first pass holds it back so that the load can supply the exact function. The second pass
        // accepts the range match as it is.
        if (rc >= 0 && !(g_ld.cand[rc].device_touch && lazy_has_exact(a) && pass == 0))
          return range_path(cpu, rc, a, phys);
      }
    }
    if (pass == 0 && !clean) {
      const uint64_t span = host_span_begin();
      const int loaded = try_load_region_impl(seg, phys);
      host_span_end(6, span, static_cast<int32_t>(phys));
      if (loaded) continue;
    }
    break;
  }
  probe_note(phys, -1, 0);
  // The generations are read after the load attempt, so changes made by the attempt itself do not
  // void the memo at once.
  if (!clean) memo = MissMemo{a, g_dirty_ram_code_gen, g_ld.write_gen, g_ld.lazy_gen};
  return interp_answer();
}

}  // namespace

// The sum serves only as a change mark, compared for equality with a stored val_gen. Ranges
// outside RAM add nothing here; ranges_crc is what rejects them.
uint32_t pagegen_sum(const uint32_t *start, const uint32_t *length, int n) {
  uint32_t sum = 0;
  for (int r = 0; r < n; ++r) {
    const uint32_t s = start[r] & kPhys;
    if (!range_in_ram(s, length[r])) continue;
    sum += overlay_watch_pagegen_sum(s & g_psx_ram_mask, length[r]);
  }
  return sum;
}

// Puts the ranges under write watch, with the same masking and the same skipping of bad ranges as
// pagegen_sum, so both cover the same pages.
void watch_ranges(const uint32_t *start, const uint32_t *length, int n) {
  for (int r = 0; r < n; ++r) {
    const uint32_t s = start[r] & kPhys;
    if (range_in_ram(s, length[r])) overlay_watch_set_range(s & g_psx_ram_mask, length[r]);
  }
}

// One CRC-32 runs on through all ranges, so their order is part of the value. If there is no RAM,
// no range, or a range outside RAM, it answers false and leaves crc untouched.
bool ranges_crc(const uint32_t *start, const uint32_t *length, int n, uint32_t *crc) {
  const uint8_t *ram = memory_get_ram_ptr();
  if (!ram || n < 1) return false;
  uint32_t c = 0xFFFFFFFFu;
  for (int r = 0; r < n; ++r) {
    const uint32_t s = start[r] & kPhys;
    if (!range_in_ram(s, length[r])) return false;
    c = crc32_update(c, ram + s, length[r]);
  }
  *crc = ~c;
  return true;
}

bool delay_rule(const uint32_t *start, const uint32_t *length, int n) {
  return memory_get_ram_ptr() && ranges_delay_slots_hashed(start, length, n, g_psx_ram_size, word_at_phys, nullptr);
}

// Shared by candidates and lazy entries. With val_gen 7 and a sum of 7, a known answer stands and
// no byte is read; a sum of 8 forces the CRC. An entry that is neither valid nor stale is hashed
// even if the sums agree.
Verdict check_ranges(const uint32_t *start, const uint32_t *length, int n, uint32_t crc_want, bool valid,
                     bool stale, uint32_t &val_gen) {
  const uint32_t sum = pagegen_sum(start, length, n);
  if (sum == val_gen && valid) {
    ++g_ld.c.fastpath;
    return Verdict::Unchanged;
  }
  if (sum == val_gen && stale) return Verdict::Unchanged;
  ++g_ld.c.rehash;
  uint32_t crc = 0;
  const bool inside = ranges_crc(start, length, n, &crc);
  g_ld.c.last_crc = inside ? crc : 0;
  // Stored on a mismatch as well, so stale code is not hashed again until one of its pages is
  // written.
  val_gen = sum;
  return inside && crc == crc_want && delay_rule(start, length, n) ? Verdict::Valid : Verdict::Checked;
}

// States are 0 valid, 1 stale, 2 blacklisted. Callers must filter out state 2 beforehand, because
// matching bytes would set it back to 0. valid_count moves only when a candidate enters or leaves
// state 0.
bool validate_candidate(int ci, bool exact) {
  Candidate &c = g_ld.cand[ci];
  const Verdict v = check_ranges(c.start, c.length, c.nranges, c.crc, c.state == 0, c.state == 1, c.val_gen);
  if (v == Verdict::Unchanged) return c.state == 0;
  if (v == Verdict::Valid) {
    if (c.state != 0) {
      ++g_ld.valid_count;
      if (exact) ++g_ld.c.revalidations;
    }
    c.state = 0;
    return true;
  }
  ++g_ld.c.rehash_miss;
  ++g_ld.c.stale_blocked;
  if (c.state == 0) {
    ++g_ld.c.invalidations;
    --g_ld.valid_count;
  }
  c.state = 1;
  return false;
}

// Runs the compiled function with the loader's global state switched over to it, then puts back
// what the caller had, since native calls can nest. Answers 0 if the function reported a bad
// entry.
int native_run(CPUState *cpu, int ci, uint32_t addr, bool exact) {
  Candidate &c = g_ld.cand[ci];
  ++g_ld.c.native_calls;
  const uint64_t seq = g_ld.ring.total + 1;
  NativeCallRecord &rec = g_ld.ring.push();
  rec = NativeCallRecord{exact ? c.entry : addr, c.crc, psx_host_frame32(), seq, 0};
  const uint32_t prev_inprogress = g_ld.inprogress;
  g_ld.inprogress = c.entry;
  if (g_ld.hot_on) {
    // Direct-mapped table of 256 hot entries: a colliding entry evicts the old one and starts
    // again at 1.
    const uint32_t slot = (((c.entry >> 2) * 0x9E3779B1u) & 0xFFu);
    if (g_ld.hot_addr[slot] == c.entry) {
      ++g_ld.hot_count[slot];
    } else {
      g_ld.hot_addr[slot] = c.entry;
      g_ld.hot_count[slot] = 1;
    }
  }
  // The depth goes on counting past kActiveCap, but only the first kActiveCap candidates are
  // stored, which keeps the array in bounds.
  const int depth = g_ld.active_depth++;
  if (depth < kActiveCap) g_ld.active_stack[depth] = ci;
  ++g_ld.c.native_dispatch;
  void (*const prev_flush)(void) = g_overlay_flush_pending_cycles;
  // Cycles still pending under the caller's hook are flushed before the hook is replaced by the
  // one of this library. After the run the library's own hook is flushed in the same way before
  // the caller's returns.
  if (prev_flush) prev_flush();
  g_overlay_flush_pending_cycles = c.dll < kLoadedCap ? g_ld.flush_table[c.dll] : nullptr;
  const int prev_phase = g_exec_phase;
  g_exec_phase = 2;
  refresh_ws_slots();
  c.function(cpu);
  if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
  g_exec_phase = prev_phase;
  g_overlay_flush_pending_cycles = prev_flush;
  // Comes after the phase and the flush hook are restored, so the pump runs in the caller's
  // setting, though still inside this nesting level.
  overlay_post_dispatch_irq_pump(cpu);
  if (g_ld.active_depth > 0) --g_ld.active_depth;
  g_ld.inprogress = prev_inprogress;
  rec.returned = 1;
  // The call was counted as native on the way in; that is taken back and booked as interpreted.
  // native_calls keeps the attempt.
  if (g_native_bad_entry) {
    --g_ld.c.native_dispatch;
    ++g_ld.c.interp_dispatch;
    g_native_bad_entry = 0;
    return 0;
  }
  return 1;
}

void clear_lazy_miss() {
  std::memset(g_ld.miss, 0, sizeof g_ld.miss);
  g_ld.checked_count = 0;
}

}  // namespace qv::dyncode::loader

using namespace qv::dyncode::loader;

extern "C" {

// Cheap filter with one bit per RAM word and no validation. For 0x10044 the word is 0x4011, hence
// bit 17 of element 0x200. Misaligned addresses are never candidates.
int overlay_loader_is_candidate(uint32_t phys) {
  if (!g_ld.active || (phys & 3) || phys >= kRamSpace) return 0;
  const uint32_t w = phys >> 2;
  return (g_ld.exact_bits[w >> 5] >> (w & 31)) & 1u;
}

int overlay_loader_dispatch(CPUState *cpu, uint32_t target) {
  if (!g_ld.active) return 0;
  const int r = overlay_loader_dispatch_seg(cpu, target);
  // Calls outside the 0x80000000 segment are counted separately, by whether they ran natively.
  if ((target & 0xE0000000u) != 0x80000000u) {
    if (r) ++g_ld.c.seg_native;
    else ++g_ld.c.seg_alias_interp;
  }
  return r;
}

int overlay_loader_call_native(CPUState *cpu, uint32_t target) {
  if (!g_ld.active || !g_ld.native_exec) return 0;
  const uint32_t seg = target & 0xE0000000u, phys = target & kPhys;
  if (target >= 0xC0000000u || (seg != 0 && seg != 0x80000000u && seg != 0xA0000000u)) return 0;
  // Only an address with a registered or indexed exact entry goes further, which spares other
  // targets the range lookup and the load attempt. State is not checked here; dispatch does that.
  bool known = false;
  for (int32_t ci = entry_first(phys); ci >= 0 && !known; ci = g_ld.cand[ci].next) known = g_ld.cand[ci].segment == seg;
  if (!known && !lazy_has_exact(target)) return 0;
  uint32_t before[34];
  const bool fp = overlay_fp_enabled() != 0;
  if (fp) overlay_regs_snap(before, cpu);
  const bool unit = overlay_unit_defer_enabled() != 0;
  // Every way out after this point has to lower the depth again, or later calls would appear to be
  // nested in a unit.
  if (unit) ++g_call_unit_depth;
  if (!g_ld.active) {
    if (unit) --g_call_unit_depth;
    return 0;
  }
  const int r = overlay_loader_dispatch_seg(cpu, target);
  if (unit) --g_call_unit_depth;
  if (seg != 0x80000000u) {
    if (r) ++g_ld.c.seg_native;
    else ++g_ld.c.seg_alias_interp;
  }
  if (!r) return 0;
  if (fp) overlay_fp_log(phys, before, cpu, 1);
  return 1;
}

void overlay_loader_note_code_write(void) {
  // When the counter wraps to 0 the memos are wiped and counting restarts at 1. Wiped slots carry
  // generation 0, and old ones cannot match a reused number.
  if (++g_ld.write_gen == 0) {
    clear_lazy_miss();
    g_ld.write_gen = 1;
  }
}

// Blacklists every running candidate whose ranges overlap the write. The native function is not
// interrupted; the change takes effect at the next lookup. addr must be physical, like the starts.
void overlay_loader_active_write_check(uint32_t addr, uint32_t size) {
  const int n = g_ld.active_depth < kActiveCap ? g_ld.active_depth : kActiveCap;
  for (int i = 0; i < n; ++i) {
    Candidate &c = g_ld.cand[g_ld.active_stack[i]];
    if (c.state == 2) continue;
    bool hit = false;
    // Half-open overlap: for a range at 0x20000 of length 0x10, a one-byte write at 0x2000F hits
    // and one at 0x20010 does not.
    for (int r = 0; r < c.nranges && !hit; ++r)
      hit = addr < c.start[r] + c.length[r] && c.start[r] < addr + size;
    if (!hit) continue;
    // Only a candidate in state 0 is included in valid_count, so a stale one must not lower it.
    if (c.state == 0) --g_ld.valid_count;
    c.state = 2;
    ++g_ld.c.selfmod_blacklists;
    g_ld.c.last_write_pc = g_debug_last_store_pc;
    g_ld.c.last_write_addr = addr;
    g_ld.c.last_write_size = size;
    loader_log("blacklist self-mod entry 0x%08X (write 0x%08X)", c.entry, addr);
  }
}

// Flipping the top bit makes the stored sum differ from an unchanged page sum (5 becomes
// 0x80000005), so the next check hashes the restored RAM. State and valid_count stay as they are
// until then.
void overlay_loader_resync_validation_after_restore(void) {
  for (int i = 0; i < g_ld.cand_count; ++i) g_ld.cand[i].val_gen ^= 0x80000000u;
}

void overlay_loader_clear_lazy_miss(void) {
  lazy_gen_advance();
  g_ld.checked_count = 0;
}

// Stops lazy loads only; candidates already registered are still found and run.
void overlay_loader_set_load_freeze(int frozen) { g_ld.load_frozen = frozen != 0; }
int overlay_loader_load_frozen(void) { return g_ld.load_frozen ? 1 : 0; }

// While this is off, lookups and validation go on, and calls that would have run are counted in
// would_run.
int overlay_loader_set_native_exec(int on) {
  g_ld.native_exec = on != 0;
  return g_ld.native_exec ? 1 : 0;
}
int overlay_loader_get_native_exec(void) { return g_ld.native_exec ? 1 : 0; }

// Returns the number of blocked addresses, also for a duplicate, or -1 if the list is full.
// Addresses are masked as in dispatch, so the segment used does not matter.
int overlay_loader_native_block_add(uint32_t addr) {
  const uint32_t phys = addr & kPhys;
  for (int i = 0; i < g_ld.native_block_count; ++i)
    if (g_ld.native_block[i] == phys) return g_ld.native_block_count;
  if (g_ld.native_block_count >= kBlockCap) return -1;
  g_ld.native_block[g_ld.native_block_count++] = phys;
  return g_ld.native_block_count;
}

void overlay_loader_native_block_clear(void) {
  g_ld.native_block_count = 0;
  g_ld.native_block_hits = 0;
}

// Returns the full count rather than the number copied, so a null out or a small max can be used
// to learn the size needed.
int overlay_loader_native_block_list(uint32_t *out, int max) {
  const int n = max < g_ld.native_block_count ? max : g_ld.native_block_count;
  for (int i = 0; out && i < n; ++i) out[i] = g_ld.native_block[i];
  return g_ld.native_block_count;
}

uint64_t overlay_loader_native_block_hits(void) { return g_ld.native_block_hits; }

uint32_t overlay_loader_native_inprogress(void) { return g_ld.inprogress; }
uint32_t overlay_loader_get_inprogress(void) { return g_ld.inprogress; }

void overlay_loader_native_nesting(int *depth, uint32_t *inprogress) {
  if (depth) *depth = g_ld.active_depth;
  if (inprogress) *inprogress = g_ld.inprogress;
}

// A depth outside 0 to kActiveCap is ignored, but inprogress is set in any case. The stack of
// active candidates is not touched.
void overlay_loader_set_native_nesting(int depth, uint32_t inprogress) {
  if (depth >= 0 && depth <= kActiveCap) g_ld.active_depth = depth;
  g_ld.inprogress = inprogress;
}

int overlay_loader_call_unit_depth(void) { return g_call_unit_depth; }

// Starts a fresh probe and discards the earlier count and result; address 0 turns probing off.
void overlay_loader_cps_probe_set(uint32_t addr) {
  g_ld.probe = ProbeState{addr & kPhys, 0, 0, -2, -1, -1, -1, 0};
}

void overlay_loader_cps_probe_get(uint32_t *addr, uint32_t *count, uint32_t *entry, int32_t *cand, int32_t *nranges,
                                  int32_t *matched, int32_t *outcome, uint32_t *in_range) {
  const ProbeState &p = g_ld.probe;
  if (addr) *addr = p.addr;
  if (count) *count = p.count;
  if (entry) *entry = p.entry;
  if (cand) *cand = p.cand;
  if (nranges) *nranges = p.nranges;
  if (matched) *matched = p.matched;
  if (outcome) *outcome = p.outcome;
  if (in_range) *in_range = p.in_range;
}

// The address argument is ignored: the result is the CRC check_ranges computed last, for whichever
// ranges it was given, or 0 if those left RAM.
int psx_overlay_resident_crc_at(uint32_t, uint32_t *crc_out, uint8_t *flag_out) {
  if (crc_out) *crc_out = g_ld.c.last_crc;
  if (flag_out) *flag_out = 0;
  return static_cast<int>(g_ld.c.last_crc);
}

}  // extern "C"
