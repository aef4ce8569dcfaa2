// dyncode/loader/overlay_loader.cpp — what the shard loader tells diagnostics: the
// counters and getters, and the fingerprint log of native calls.
#include "dyncode/loader/overlay_loader.h"

#include <cstdio>
#include <cstring>

#include "diag/switches.h"
#include "diag/trace/seq_ring.h"
#include "disc/crc32.h"
#include "dyncode/dyncode_diag.h"
#include "dyncode/loader/overlay_loader_internal.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_runtime.h"

// Copies loader state out to callers and keeps a ring of register fingerprints taken around calls.
// The getters read g_ld, the state shared with the rest of the loader, and one of them also clears
// what it reads. The fingerprint path uses s_fp: a caller snapshots the registers before a call,
// then logs that snapshot with the CPU state after it, and the ring can later be written out as
// JSON. Nothing here takes a lock, so calls have to stay on the loader's main thread.
void *s_callbacks[PSX_OVERLAY_CALLBACK_SLOTS];

using namespace qv::dyncode::loader;

namespace {

// A record is 304 bytes, so a full ring holds 19 MiB of them.
constexpr int kFpCap = 65536;

// Both register arrays use the layout of overlay_regs_snap: general registers at 0 to 31, HI at
// 32, LO at 33. The in and out fields are the CRCs of those arrays.
struct FingerprintRecord {
  uint64_t seq, cycle;
  uint32_t addr, in, out;
  int32_t native;
  uint32_t in_regs[34], out_regs[34];
};

struct Fingerprints {
  int enabled = -1;  // PSX_OVERLAY_FP_LOG, -1 until read
  qv::diag::SeqRing<FingerprintRecord, kFpCap> ring{};  // a record's seq counts from 1
};
Fingerprints s_fp;

// Skips register 0, which is hardwired to zero on MIPS, and covers the other 31 registers plus HI
// and LO: 33 words, 132 bytes.
uint32_t regs_crc(const uint32_t *regs) { return crc32_compute(regs + 1, 33 * sizeof(uint32_t)); }

}  // namespace

// Setting enabled to -1 makes the next overlay_fp_enabled read the switch again; with total at 0
// the next record gets seq 1.
void qv::dyncode::loader::fingerprints_reset() {
  s_fp.enabled = -1;
  s_fp.ring.total = 0;
}

extern "C" {

// The switch is read once and remembered, so a later change goes unnoticed until
// fingerprints_reset.
int overlay_fp_enabled(void) {
  if (s_fp.enabled < 0) s_fp.enabled = psx_switch("PSX_OVERLAY_FP_LOG") ? 1 : 0;
  return s_fp.enabled;
}

// The record must have room for 34 words.
void overlay_regs_snap(uint32_t *record, const CPUState *cpu) {
  std::memcpy(record, cpu->gpr, sizeof cpu->gpr);
  record[32] = cpu->hi;
  record[33] = cpu->lo;
}

uint32_t overlay_regs_crc(const CPUState *cpu) {
  uint32_t r[34];
  overlay_regs_snap(r, cpu);
  return regs_crc(r);
}

// Does not test the switch itself; that is left to the caller. The before array must be a full
// 34-word snapshot, taken before the call changed the registers.
uint32_t overlay_fp_log(uint32_t addr, const uint32_t *before, const CPUState *cpu, int native) {
  // Taken before push, while total still counts only the earlier records: the first one gets 0 + 1
  // = 1.
  const uint64_t seq = s_fp.ring.total + 1;
  FingerprintRecord &f = s_fp.ring.push();
  f.seq = seq;
  f.cycle = psx_get_cycle_count();
  // Drops the segment bits, so 0x80012340 and 0xA0012340 are both logged as 0x00012340.
  f.addr = addr & 0x1FFFFFFFu;
  f.native = native;
  std::memcpy(f.in_regs, before, sizeof f.in_regs);
  overlay_regs_snap(f.out_regs, cpu);
  f.in = regs_crc(f.in_regs);
  f.out = regs_crc(f.out_regs);
  return f.out;
}

// Returns the number of records written, or -1 for a null path, a failed open or a failed close.
// An existing file is truncated, and an empty ring gives "[]" and 0.
int overlay_loader_write_fp_file(const char *path) {
  FILE *out = path ? std::fopen(path, "wb") : nullptr;
  if (!out) return -1;
  const qv::diag::RingView<FingerprintRecord> ring = s_fp.ring.view();
  const uint64_t n = ring.available();
  std::fputs("[", out);
  for (uint64_t i = 0; i < n; ++i) {
    // Oldest first, so seq rises through the file.
    const FingerprintRecord &f = ring.from_oldest(i);
    std::fprintf(out,
                 "%s{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\",\"native\":%d,"
                 "\"in_regs\":[",
                 i ? ",\n" : "", static_cast<unsigned long long>(f.seq), static_cast<unsigned long long>(f.cycle),
                 f.addr, f.in, f.out, f.native);
    for (int r = 0; r < 34; ++r) std::fprintf(out, "%s\"0x%08X\"", r ? "," : "", f.in_regs[r]);
    std::fputs("],\"out_regs\":[", out);
    for (int r = 0; r < 34; ++r) std::fprintf(out, "%s\"0x%08X\"", r ? "," : "", f.out_regs[r]);
    std::fputs("]}", out);
  }
  std::fputs("]\n", out);
  // Closing flushes the last buffered output, so a full disk may show only here.
  const bool ok = std::fclose(out) == 0;
  return ok ? static_cast<int>(n) : -1;
}

// The struct is cleared first, so a field not assigned below reads 0. The casts keep the low 32
// bits of a larger count.
void overlay_loader_get_counters(OverlayLoaderCounters *out) {
  if (!out) return;
  *out = OverlayLoaderCounters{};
  out->loads = static_cast<uint32_t>(g_ld.registered_libs);
  out->invalidations = static_cast<uint32_t>(g_ld.c.invalidations);
  out->unregistered = static_cast<uint32_t>(g_ld.c.no_manifest);
  out->native_dispatches = g_ld.c.native_dispatch;
  out->interpreted_dispatches = g_ld.c.interp_dispatch;
  out->stale_blocked = g_ld.c.stale_blocked;
  out->last_write_pc = g_ld.c.last_write_pc;
  out->last_write_addr = g_ld.c.last_write_addr;
  out->last_write_size = g_ld.c.last_write_size;
  out->revalidations = static_cast<uint32_t>(g_ld.c.revalidations);
}

// Reading consumes the counts: every slot is zeroed, even when hot_on is off and the answer is 0.
// The strict comparison lets the lowest slot win a tie: counts 3, 7, 7 report slot 1 with 7
// activations. With all counts at zero both results are 0.
uint32_t overlay_loader_take_hot_native(uint64_t *activations) {
  uint32_t best = 0;
  uint64_t most = 0;
  for (int i = 0; i < kHotSlots; ++i) {
    if (g_ld.hot_count[i] > most) {
      most = g_ld.hot_count[i];
      best = g_ld.hot_addr[i];
    }
    g_ld.hot_count[i] = 0;
  }
  if (activations) *activations = g_ld.hot_on ? most : 0;
  return g_ld.hot_on ? best : 0;
}

void overlay_loader_get_load_timing(uint64_t *total_us, uint64_t *max_us, uint64_t *last_us) {
  if (total_us) *total_us = g_ld.c.load_total_us;
  if (max_us) *max_us = g_ld.c.load_max_us;
  if (last_us) *last_us = g_ld.c.load_last_us;
}

// The array must hold six values; their order is the interface, as callers get no names.
void overlay_loader_get_ci_skip_diag(uint64_t out[6]) {
  if (!out) return;
  out[0] = g_ld.irq.skip_unit;
  out[1] = g_ld.irq.skip_suppress;
  out[2] = g_ld.irq.skip_nothing;
  out[3] = g_ld.irq.skip_sr;
  out[4] = g_ld.irq.skip_nodelivery;
  out[5] = g_ld.irq.entered;
}

uint32_t overlay_loader_config_hash(void) { return g_ld.config_hash; }
int overlay_loader_cache_count(void) { return g_ld.cache_count; }
int overlay_loader_range_link_count(void) { return g_ld.range_link_count; }
int overlay_loader_range_index_overflow(void) { return g_ld.range_overflow ? 1 : 0; }
uint64_t overlay_loader_candidate_overflow(void) { return g_ld.c.candidate_dropped; }
uint64_t overlay_loader_pair_aliases(void) { return g_ld.c.pair_aliases; }
uint64_t overlay_loader_segment_alias_interp(void) { return g_ld.c.seg_alias_interp; }
uint64_t overlay_loader_segment_native(void) { return g_ld.c.seg_native; }
uint64_t overlay_loader_gen_fastpath(void) { return g_ld.c.fastpath; }

// Any output may be null, so a caller asks only for what it needs.
void overlay_loader_get_reload_debug(int *valid, uint64_t *selfmod, int *candidates, int *libraries,
                                     uint32_t *last_crc, uint64_t *rehash, uint64_t *rehash_miss,
                                     uint32_t *last_crc_again) {
  if (valid) *valid = g_ld.valid_count;
  if (selfmod) *selfmod = g_ld.c.selfmod_blacklists;
  if (candidates) *candidates = g_ld.cand_count;
  if (libraries) *libraries = g_ld.registered_libs;
  if (last_crc) *last_crc = g_ld.c.last_crc;
  if (rehash) *rehash = g_ld.c.rehash;
  if (rehash_miss) *rehash_miss = g_ld.c.rehash_miss;
  if (last_crc_again) *last_crc_again = g_ld.c.last_crc;
}

// Strings are cut to fit their buffers and stay terminated. The checked count is the loader's full
// number, not the number copied: with room for 4 and 9 present, 4 are copied and 9 reported, so a
// caller must bound its own loop by max_checked.
void overlay_loader_get_status(int *active, int *valid, int *checked_count, char *root, size_t root_size, char *game,
                               size_t game_size, uint32_t *checked, int max_checked, uint32_t *last_crc,
                               int *file_found) {
  if (active) *active = g_ld.active ? 1 : 0;
  if (valid) *valid = g_ld.valid_count;
  if (checked_count) *checked_count = g_ld.checked_count;
  if (root && root_size) std::snprintf(root, root_size, "%s", g_ld.cache_root);
  if (game && game_size) std::snprintf(game, game_size, "%s", g_ld.game_id);
  for (int i = 0; checked && i < max_checked && i < g_ld.checked_count; ++i) checked[i] = g_ld.checked[i];
  if (last_crc) *last_crc = g_ld.c.last_crc;
  if (file_found) *file_found = g_ld.c.file_found;
}

}  // extern "C"
