// state/selfcheck/psx_selfcheck.cpp — the rollback self-check: proof that the machine
// can be rewound and re-run deterministically, which rollback netplay needs.
//
// Every interval frames a window opens: a snapshot is taken at a
// basic-block edge (the safe-point poll), a span of frames is recorded (the
// pads of every frame, the state digests at the end of each), and the
// snapshot is loaded and the span replayed with the recorded input, first
// for the warm-up passes, then three counted times. Pass 1 is the
// reference, pass 2 is compared with it cold (just after the first reload)
// and pass 3 with pass 2 warm; only warm differences fail a window. Lines
// on standard error report each window; the game then goes on from the
// replayed state. Emulation thread only.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/spu/spu_cd_audio.h"
#include "diag/log.h"
#include "diag/switches.h"
#include "dyncode/loader/overlay_loader.h"
#include "gpu/gpu.h"
#include "gpu/gpu_display24.h"
#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dirty_ram.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_scheduler_run.h"
#include "state/netplay/netplay_state_digest.h"
#include "state/savestate/savestate.h"
#include "state/selfcheck/psx_selfcheck.h"
#include "state/selfcheck/selfcheck_internal.h"
#include "state/state_core.h"
#include "state/state_host.h"

namespace {

using qv::state::selfcheck;
using qv::state::SelfcheckShared;

// Drives the check as a state machine whose phase lives in the shared selfcheck() state and whose
// working data lives in sc(). psx_selfcheck_init() installs two hooks: finish_frame() counts frame
// boundaries and moves the phase on, and flush_load() performs the load that reload() has asked
// for. psx_selfcheck_poll() supplies the safe point at which the snapshot is taken. After each
// load the machine runs on, and replay_frame() compares its digests until verdict() or
// abort_window() closes the window and the phase returns to armed.
constexpr uint32_t kMaxSpan = 120;
constexpr uint32_t kFirstWindow = 900;  // frame boundaries after start-up
// The wait ends when the boundary count passes the deadline: a window opened at boundary 900 has
// its deadline at 910 and is aborted at 911.
constexpr uint32_t kArmFrames = 10;     // frames a snapshot or load may wait for its safe point
constexpr size_t kDiffCap = 128;
constexpr int kDumpEntries = 12;

// One frame's digests and the pads staged for it. Only digests are compared; the pads are carried
// so that replay_frame() can feed them in again.
struct Record {
  qv::state::SelfcheckPads pads;
  NetplayCoreDigestParts core;
  uint32_t av, aux, cdrom, spad, dma;
  NetplaySioDigestParts sio;
};

// One moment's registers, pc and clocks, kept beside a reference record.
struct Moment {
  uint32_t gpr[32];
  uint32_t pc;
  uint64_t cycles;
  uint32_t csv;  // cycles since vblank
  uint64_t host_frame;
};

// The working data of the check. The comparison counters are cleared by load_snapshot() at the
// start of pass 1, not when the window opens, while windows_pass and windows_fail add up over the
// whole run. `rec` holds the live run, `r1` the replay that the next pass is compared with.
struct Selfcheck {
  // Settings.
  uint32_t interval = 600, span = 32, prime = 1;
  int fault = 0;
  // Windows.
  uint32_t next_window = 0, arm_deadline = 0, window_no = 0, windows_pass = 0, windows_fail = 0;
  uint32_t snap_boundary = 0, snap_csv = 0;
  uint64_t snap_host_frame = 0;
  // Owned here: save_raw() hands it over and free_blob() releases it with std::free. It has to
  // outlive the window's replays, since each pass loads it again.
  uint8_t *blob = nullptr;
  size_t blob_len = 0;
  // Set by reload() and cleared by load_snapshot(). While it is set the load belongs to
  // flush_load(), and psx_selfcheck_poll() leaves it alone.
  int load_after_present = 0;
  int pass = 0;  // 1..3 while counted replays run
  uint32_t prime_left = 0;
  int warming = 0;
  uint32_t replay_idx = 0;
  CPUState *cpu = nullptr;
  uint32_t bios = 0, entry = 0;
  Record rec[kMaxSpan], r1[kMaxSpan];
  Moment r1_at[kMaxSpan];
  // Comparisons of the window.
  uint32_t drift = 0, drift_first_idx = 0;
  char drift_parts[kDiffCap] = "";
  uint32_t cold_mismatches = 0, cold_first_idx = 0;
  uint32_t mismatches = 0, first_bad_idx = 0;
  Record post_load{};
  Moment post_load_at{};
  int post_load_valid = 0;
};
Selfcheck &sc() {
  static Selfcheck *s = new Selfcheck();
  return *s;
}

// ---- Settings --------------------------------------------------------------------

uint32_t env_u32(const char *name, uint32_t fallback) {
  const char *v = psx_env_value(name);
  // Unset and empty both mean the fallback. Text that is not a number reads as 0, which the caller
  // may then clamp: a span of "abc" becomes 4.
  if (!v || !v[0]) return fallback;
  return uint32_t(std::strtoul(v, nullptr, 10));
}

void read_settings() {
  Selfcheck &s = sc();
  SelfcheckShared &f = selfcheck();
  s.interval = std::clamp<uint32_t>(env_u32("PSX_RB_SELFCHECK_INTERVAL", 600), 120, 1000000);
  // The upper bound is the length of `rec` and `r1`, which are indexed up to span - 1; a setting
  // of 500 becomes 120.
  s.span = std::clamp<uint32_t>(env_u32("PSX_RB_SELFCHECK_SPAN", 32), 4, kMaxSpan);
  s.fault = env_u32("PSX_RB_SELFCHECK_FAULT", 0) != 0;
  s.prime = std::min<uint32_t>(env_u32("PSX_RB_SELFCHECK_PRIME", 1), 4);
  f.mash = env_u32("PSX_RB_SELFCHECK_MASH", 0) != 0;
  f.mash_rate = std::clamp<uint32_t>(env_u32("PSX_RB_SELFCHECK_MASH_RATE", 75), 1, 100);
  const uint32_t seed = env_u32("PSX_RB_SELFCHECK_MASH_SEED", 12648430);
  f.mash_rng = seed ? seed : 1;
}

// ---- Digests and comparisons -------------------------------------------------------

uint64_t host_frame() { return *psx_host_frame_counter(); }

// Reads the CPU through sc().cpu, so load_snapshot() must set that pointer before it calls here.
// With a null pointer the core digests stay zero.
Record take_record(const qv::state::SelfcheckPads &pads) {
  Record r{};
  r.pads = pads;
  if (sc().cpu) {
    const CPUState copy = *sc().cpu;
    netplay_core_digest_parts(&copy, &r.core);
  }
  r.av = netplay_av_digest();
  r.aux = netplay_aux_digest();
  r.cdrom = netplay_cdrom_digest();
  r.spad = netplay_spad_digest();
  r.dma = netplay_dma_digest();
  netplay_sio_digest_parts(&r.sio);
  return r;
}

Moment take_moment() {
  Moment m{};
  if (const CPUState *c = sc().cpu) {
    std::memcpy(m.gpr, c->gpr, sizeof m.gpr);
    m.pc = c->pc;
  }
  m.cycles = psx_get_cycle_count();
  m.csv = interrupts_get_cycles_since_vblank();
  m.host_frame = host_frame();
  return m;
}

// The names of the parts that differ, joined with ",", and how many.
int diff_parts(const Record &r, const Record &c, char *text) {
  struct Part {
    const char *name;
    uint32_t a, b;
  };
  // The pads are left out, being input, and so is core.core, which appears only in the log lines.
  const Part parts[] = {{"cpu", r.core.cpu, c.core.cpu},   {"clk", r.core.clock, c.core.clock},
                        {"tim", r.core.timers, c.core.timers}, {"ram", r.core.ram, c.core.ram},
                        {"dirty", r.core.dirty, c.core.dirty}, {"av", r.av, c.av},
                        {"aux", r.aux, c.aux},             {"cd", r.cdrom, c.cdrom},
                        {"spad", r.spad, c.spad},          {"dma", r.dma, c.dma},
                        {"sioR", r.sio.r, c.sio.r},        {"sioP", r.sio.p, c.sio.p},
                        {"sioM", r.sio.m, c.sio.m},        {"sioT", r.sio.t, c.sio.t}};
  int n = 0;
  size_t used = 0;
  text[0] = '\0';
  for (const Part &p : parts) {
    if (p.a == p.b) continue;
    const int w = std::snprintf(text + used, kDiffCap - used, "%s%s", n ? "," : "", p.name);
    // snprintf returns the length it wanted to write, so `used` is capped at the last byte. All
    // the names with their commas take 60 characters, well inside the kDiffCap bytes that `text`
    // must have.
    if (w > 0) used = std::min(kDiffCap - 1, used + size_t(w));
    ++n;
  }
  return n;
}

// Prints reference/current pairs. An entry takes at most 22 characters, so the twelve allowed need
// 264 of the 512 bytes.
void dump_registers(const uint32_t *ref, const uint32_t *cur, const char *label) {
  char entries[512] = "";
  size_t used = 0;
  int n = 0;
  bool cut = false;
  for (int r = 0; r < 32; ++r) {
    if (ref[r] == cur[r]) continue;
    const int w = std::snprintf(entries + used, sizeof entries - used, "%sr%d=%08x/%08x", n ? " " : "", r, ref[r],
                                cur[r]);
    if (w > 0) used = std::min(sizeof entries - 1, used + size_t(w));
    if (++n == kDumpEntries) {
      cut = true;
      break;
    }
  }
  psx_log("quorvalen: selfcheck %s gpr_diff n=%d %s%s\n", label, n, n ? entries : "(none)", cut ? " ..." : "");
}

// ---- Window steps ----------------------------------------------------------------------

void free_blob() {
  Selfcheck &s = sc();
  std::free(s.blob);
  s.blob = nullptr;
  s.blob_len = 0;
}

// Gives up the window without counting it as a pass or a fail. The blob and the loader freeze are
// released here, so a caller only has to return. The next try comes a full interval after the
// current boundary.
void abort_window(const char *reason) {
  Selfcheck &s = sc();
  psx_log("quorvalen: selfcheck win#%u aborted (%s)\n", s.window_no, reason);
  free_blob();
  overlay_loader_set_load_freeze(0);
  s.load_after_present = 0;
  s.warming = 0;
  selfcheck().phase = qv::state::kSelfcheckArmed;
  s.next_window = selfcheck().boundary + s.interval;
}

// Only asks for the load; flush_load() carries it out later. `pass` and `warming` must already be
// right, since load_snapshot() uses them to decide which replay begins.
void reload() {
  Selfcheck &s = sc();
  selfcheck().phase = qv::state::kSelfcheckLoadWanted;
  s.load_after_present = 1;
  s.arm_deadline = selfcheck().boundary + kArmFrames;
}

void clear_staged() { std::memset(&selfcheck().staged, 0, sizeof selfcheck().staged); }

// Counts the window and releases what it held. Restore drift (pass 1 against the recording) and
// cold mismatches are printed but do not influence the result. The phase and the next window are
// left to the caller.
void verdict() {
  Selfcheck &s = sc();
  char drift[192];
  if (s.drift)
    std::snprintf(drift, sizeof drift, "restore-drift %u/%u (first idx=%u parts=%s)", s.drift, s.span,
                  s.drift_first_idx, s.drift_parts);
  else
    std::snprintf(drift, sizeof drift, "restore-drift 0/%u", s.span);
  char mash[32] = "";
  if (selfcheck().mash) std::snprintf(mash, sizeof mash, " mash_edges=%u", selfcheck().mash_edges);
  if (s.mismatches) {
    ++s.windows_fail;
    psx_log("quorvalen: selfcheck win#%u FAIL warm-resim(#2vs#3) mismatched=%u/%u first_idx=%u; cold(#1vs#2) "
            "mismatched=%u/%u first_idx=%u; %s (pass=%u fail=%u)%s\n",
            s.window_no, s.mismatches, s.span, s.first_bad_idx, s.cold_mismatches, s.span, s.cold_first_idx, drift,
            s.windows_pass, s.windows_fail, mash);
  } else {
    ++s.windows_pass;
    psx_log("quorvalen: selfcheck win#%u PASS warm-resim(#2vs#3) %u/%u; cold(#1vs#2) mismatched=%u/%u; %s "
            "(pass=%u fail=%u)%s\n",
            s.window_no, s.span, s.span, s.cold_mismatches, s.span, drift, s.windows_pass, s.windows_fail, mash);
  }
  overlay_loader_set_load_freeze(0);
  free_blob();
  s.load_after_present = 0;
}

void log_diverge(uint32_t i, const char *list, const Record &r, const Record &c, const Moment &rm, const Moment &cm) {
  // d_cyc is current minus reference, subtracted unsigned and then cast to signed: 1000 against
  // 998 prints -2.
  psx_log("quorvalen: selfcheck win#%u DIVERGE idx=%u parts=%s core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x "
          "clk=%08x/%08x av=%08x/%08x cd=%08x/%08x sioT=%08x/%08x cyc=%llu/%llu d_cyc=%lld csv=%u/%u host_f=%llu "
          "raw_pc=%08x/%08x\n",
          sc().window_no, i, list, r.core.core, c.core.core, r.core.ram, c.core.ram, r.core.cpu, c.core.cpu,
          r.core.clock, c.core.clock, r.av, c.av, r.cdrom, c.cdrom, r.sio.t, c.sio.t, (unsigned long long)rm.cycles,
          (unsigned long long)cm.cycles, (long long)(cm.cycles - rm.cycles), rm.csv, cm.csv,
          (unsigned long long)cm.host_frame, rm.pc, sc().cpu ? cm.pc : 0u);
}

// One replayed frame of phase 5: the recorded pads go in, the digests come
// out and are compared as the pass requires.
void replay_frame() {
  Selfcheck &s = sc();
  SelfcheckShared &f = selfcheck();
  const uint32_t i = s.replay_idx;
  const qv::state::SelfcheckPads &pads = s.rec[i].pads;
  for (int slot = 0; slot < qv::state::kSelfcheckPadSlots; ++slot) {
    if (!pads.present[slot]) continue;
    // A copy, so the recording stays intact for the later passes. A type of 4 or more is applied
    // as 0.
    PsxNetPad p = pads.pad[slot];
    if (p.type >= 4) p.type = 0;
    psx_pad_apply_to_sio(slot, &p);
  }
  // Taken after the pads of this frame are applied. Warm-up passes take the digests too and drop
  // the result.
  const Record now = take_record(pads);
  const Moment at = take_moment();
  char list[kDiffCap];
  char label[64];

  if (s.warming) {
    if (++s.replay_idx < s.span) return;
    // With prime = 2, the first warm-up pass leaves 1 and reloads with `warming` still set; the
    // second reaches 0 and clears it, so the next load starts pass 1. Testing for 0 first keeps
    // the unsigned counter from wrapping.
    if (s.prime_left == 0 || --s.prime_left == 0) {
      psx_log("quorvalen: selfcheck win#%u ambient-prime done — starting counted resims\n", s.window_no);
      s.warming = 0;
      s.pass = 0;
    } else {
      psx_log("quorvalen: selfcheck win#%u ambient-prime pass done (%u left)\n", s.window_no, s.prime_left);
    }
    reload();
    return;
  }

  if (s.pass == 1) {
    s.r1[i] = now;
    s.r1_at[i] = at;
    // Each differing frame raises the count, but the old value is 0 just once, so the index and
    // parts kept are those of the first. The other passes use the same pattern.
    if (diff_parts(s.rec[i], now, list) && s.drift++ == 0) {
      s.drift_first_idx = i;
      std::memcpy(s.drift_parts, list, kDiffCap);
    }
  } else if (s.pass == 2) {
    if (diff_parts(s.r1[i], now, list) && s.cold_mismatches++ == 0) {
      s.cold_first_idx = i;
      psx_log("quorvalen: selfcheck win#%u COLD idx=%u parts=%s raw_pc=%08x/%08x\n", s.window_no, i, list,
              s.r1_at[i].pc, at.pc);
      std::snprintf(label, sizeof label, "win#%u cold idx=%u", s.window_no, i);
      dump_registers(s.r1_at[i].gpr, at.gpr, label);
      interrupts_log_last_vblank_irqctx(label);
    }
    // Pass 2 takes the place of pass 1 as the reference, which is what makes the comparison in
    // pass 3 a warm one.
    s.r1[i] = now;
    s.r1_at[i] = at;
  } else {
    if (diff_parts(s.r1[i], now, list)) {
      const bool first = s.mismatches++ == 0;
      if (first) s.first_bad_idx = i;
      log_diverge(i, list, s.r1[i], now, s.r1_at[i], at);
      if (first) {
        std::snprintf(label, sizeof label, "win#%u idx=%u", s.window_no, i);
        dump_registers(s.r1_at[i].gpr, at.gpr, label);
        interrupts_log_last_vblank_irqctx(label);
      }
    }
  }

  if (++s.replay_idx < s.span) return;
  if (s.pass == 1) {
    if (s.fault) {
      // Flips one bit in the reference of pass 1, at index 16 for a span of 32, so a pass 2 that
      // otherwise matches reports a cold mismatch there.
      s.r1[s.span / 2].core.ram ^= 1u;
      psx_log("quorvalen: selfcheck win#%u fault injected idx=%u\n", s.window_no, s.span / 2);
    }
    reload();
  } else if (s.pass == 2) {
    reload();
  } else {
    verdict();
    f.phase = qv::state::kSelfcheckArmed;
    // The boundary count is not rewound by the loads. With the default settings and no waiting, a
    // window opened at 900 records up to 932, replays 32 frames four times and ends at 1060; the
    // next is due at 1660.
    s.next_window = f.boundary + s.interval;
  }
}

// Runs once per frame boundary, through the hook. `inhibit` only keeps a new window from opening;
// one already under way goes on.
void finish_frame(int inhibit) {
  Selfcheck &s = sc();
  SelfcheckShared &f = selfcheck();
  // The switch below has no case for the off phase, so the blob and the loader freeze must be
  // released here.
  if (qv::state::core().netplay_active()) {
    psx_log("quorvalen: selfcheck off (netplay active)\n");
    free_blob();
    overlay_loader_set_load_freeze(0);
    f.phase = qv::state::kSelfcheckOff;
    return;
  }
  if (f.phase == qv::state::kSelfcheckReplaying) psx_scheduler_top_level_resume_clear();
  const uint32_t b = ++f.boundary;
  switch (f.phase) {
    case qv::state::kSelfcheckArmed:
      // The conditions must hold together on one boundary. If one fails the window is not skipped:
      // next_window stays in the past, so the next boundary tries again.
      if (b >= s.next_window && !inhibit && fntrace_is_game_started() && !gpu_display_is_depth24() &&
          !savestate_pending()) {
        ++s.window_no;
        clear_staged();
        // The freeze lasts until the window closes, so each way out has to lift it, as verdict(),
        // abort_window() and the netplay branch above do.
        overlay_loader_set_load_freeze(1);
        f.phase = qv::state::kSelfcheckSnapWanted;
        s.arm_deadline = b + kArmFrames;
      }
      break;
    case qv::state::kSelfcheckSnapWanted:
      clear_staged();
      if (b > s.arm_deadline) abort_window("no BB-edge save opportunity");
      break;
    case qv::state::kSelfcheckRecording: {
      // A user's savestate could change the machine in the middle of the span, and the frames
      // before and after it would no longer form one run to compare.
      if (savestate_pending()) {
        abort_window("user savestate during record");
        break;
      }
      const uint32_t k = b - s.snap_boundary;
      // With a snapshot at boundary 900 and a span of 32, boundary 901 fills rec[0] and boundary
      // 932 fills rec[31] and asks for the first load. If k were 0, k - 1 would wrap to a huge
      // value and nothing would be written.
      if (k - 1 < s.span) s.rec[k - 1] = take_record(f.staged);
      clear_staged();
      if (k >= s.span) {
        s.pass = 0;
        s.prime_left = s.prime;
        s.warming = s.prime != 0;
        reload();
      }
      break;
    }
    case qv::state::kSelfcheckLoadWanted:
      clear_staged();
      if (b > s.arm_deadline) abort_window("no BB-edge load opportunity");
      break;
    case qv::state::kSelfcheckReplaying:
      if (savestate_pending()) {
        abort_window("user savestate during replay");
        break;
      }
      if (s.replay_idx < s.span) replay_frame();
      break;
    default:
      break;
  }
}

// ---- Snapshot and load ------------------------------------------------------------------

bool window_pc(uint32_t pc) {
  // Refuses odd addresses and the exception vectors. 0xBFC00180 has to be named, because the ROM
  // test below would accept it.
  if (!psx_is_dispatchable(pc) || (pc & 3u) || pc == 0x80000000u || pc == 0x80000080u || pc == 0xBFC00180u)
    return false;
  if ((pc & 0xFFF00000u) == 0xBFC00000u) return true;  // the BIOS ROM
  // Works on the physical address, so cached and uncached mirrors are judged alike: 0x80010000 and
  // 0xA0010000 both give 0x10000. The first 4 KB are refused, so 0x80000500 fails.
  return (pc & 0x1FFFFFFFu) < memory_get_ram_bytes() && (pc & 0x1FFFF000u) != 0;
}

void take_snapshot(CPUState *cpu, uint32_t resume_pc) {
  Selfcheck &s = sc();
  SelfcheckShared &f = selfcheck();
  // In order of preference: the first address that window_pc() accepts wins. gpr[31] is the MIPS
  // return address register.
  const uint32_t candidates[] = {resume_pc, psx_last_irq_check_pc(), psx_compiled_irq_resume_pc(), cpu->gpr[31],
                                 cpu->pc};
  uint32_t pc = 0;
  for (uint32_t c : candidates)
    if (window_pc(c)) {
      pc = c;
      break;
    }
  if (!pc) return;  // the arm deadline ends the window when none comes
  // Only the copy gets the chosen pc, the address at which a replay will resume; the running CPU
  // is not changed.
  CPUState copy = *cpu;
  copy.pc = pc;
  free_blob();
  if (!qv::state::core().save_raw(&copy, s.bios, s.entry, &s.blob, &s.blob_len) || !s.blob) {
    s.blob = nullptr;
    abort_window("snap save failed");
    return;
  }
  // Kept beside the blob: snap_boundary anchors the record indices, and resync_after_load() writes
  // the other two back after every load.
  s.snap_boundary = f.boundary;
  s.snap_csv = interrupts_get_cycles_since_vblank();
  s.snap_host_frame = host_frame();
  f.phase = qv::state::kSelfcheckRecording;
  psx_log("quorvalen: selfcheck win#%u snap boundary=%u pc=0x%08x bytes=%zu span=%u csv=%u host_f=%llu%s\n",
          s.window_no, s.snap_boundary, pc, s.blob_len, s.span, s.snap_csv, (unsigned long long)s.snap_host_frame,
          pc != resume_pc ? " (picked)" : "");
}

// Called before the load, so the values are those the previous run left behind. `pass` is raised
// only after the load, hence the + 1 to show the replay about to begin; 0 stands for a warm-up.
void log_load_ambient(const char *via) {
  Selfcheck &s = sc();
  PsxKernelBlessStats bless{};
  psx_kernel_bless_stats(&bless);
  psx_log("quorvalen: selfcheck win#%u load ambient pre pass=%d via=%s dirty_resume=%08x irq_resume=%08x "
          "irq_chk_pc=%08x irq_chk_cyc=%llu tot_chk=%llu fast_m=%u code_gen=%u stores=%llu irqctx=%llu ls_sup=%d "
          "ls_mode=%d idle_skip=%d ovl=%d txt_div=%u kb_clean=%llu kb_mism=%llu\n",
          s.window_no, s.warming ? 0 : s.pass + 1, via, g_dirty_safe_resume_pc, psx_compiled_irq_resume_pc(),
          psx_last_irq_check_pc(), (unsigned long long)psx_last_irq_check_cycle(),
          (unsigned long long)psx_interrupt_total_checks(), psx_interrupt_fast_maintenance(), g_dirty_ram_code_gen,
          (unsigned long long)g_guest_store_count, (unsigned long long)g_irqctx_seq, g_ls_suppress_record, g_ls_mode,
          int(g_idle_skip_enabled), overlay_loader_registered_count(), dirty_ram_text_diverged_pages(),
          (unsigned long long)bless.verified, (unsigned long long)bless.mismatched);
}

// A later replay's state right after the load, against the first one's.
void compare_post_load(const Record &p, const Moment &at, uint32_t pc, int ovl, int freeze) {
  Selfcheck &s = sc();
  const Record &r = s.post_load;
  const Moment &rm = s.post_load_at;
  char list[kDiffCap];
  // The reference is the state after pass 1's load, for pass 2 and pass 3 alike. A mismatch here
  // is only logged and does not count against the window.
  const bool match = diff_parts(r, p, list) == 0;
  psx_log("quorvalen: selfcheck win#%u replay#%d begin pc=0x%08x span=%u post_load %s parts=%s "
          "core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x clk=%08x/%08x cyc=%llu/%llu host_f=%llu/%llu ovl=%d "
          "freeze=%d\n",
          s.window_no, s.pass, pc, s.span, match ? "MATCH" : "MISMATCH", match ? "-" : list, r.core.core,
          p.core.core, r.core.ram, p.core.ram, r.core.cpu, p.core.cpu, r.core.clock, p.core.clock,
          (unsigned long long)rm.cycles, (unsigned long long)at.cycles, (unsigned long long)rm.host_frame,
          (unsigned long long)at.host_frame, ovl, freeze);
  char label[48];
  if (!match) {
    std::snprintf(label, sizeof label, "win#%u post_load", s.window_no);
    dump_registers(rm.gpr, at.gpr, label);
  } else if (std::memcmp(rm.gpr, at.gpr, sizeof rm.gpr) != 0) {
    // The digests agree but the raw registers do not, so they are logged under a label of their
    // own.
    std::snprintf(label, sizeof label, "win#%u post_load_gpr", s.window_no);
    dump_registers(rm.gpr, at.gpr, label);
  }
  if (rm.pc != at.pc)
    psx_log("quorvalen: selfcheck win#%u post_load PC 0x%08x vs 0x%08x\n", s.window_no, rm.pc, at.pc);
}

// The machine after the snapshot's load: timing, interrupts and the host's
// frame counter as they were when it was taken.
void resync_after_load(CPUState *cpu) {
  Selfcheck &s = sc();
  psx_cycles_resync_after_restore(cpu);
  interrupts_resync_after_restore();
  // Comes after the interrupt resync, so that the value saved with the snapshot is the one that
  // stands.
  interrupts_set_cycles_since_vblank(s.snap_csv);
  *psx_host_frame_counter() = s.snap_host_frame;
  overlay_loader_clear_lazy_miss();
  spu_cd_audio_reset();
  qv::state::host::rb_snap_loaded();
  gpu_vblank_release_present_flush_guard();
  gpu_vblank_clear_deferred_present();
}

// Starts one replay: load, resync, bookkeeping, then resume. If the load cannot be done the window
// is aborted and the call returns with the phase back at armed.
void load_snapshot(CPUState *cpu, const char *via) {
  Selfcheck &s = sc();
  SelfcheckShared &f = selfcheck();
  if (!cpu) {
    abort_window("load with null cpu");
    return;
  }
  if (!s.blob) {
    abort_window("no snap blob");
    return;
  }
  s.load_after_present = 0;
  log_load_ambient(via);
  if (!qv::state::core().load_buffer(s.blob, s.blob_len, s.bios, s.entry, cpu)) {
    abort_window("snap load failed");
    return;
  }
  resync_after_load(cpu);
  s.replay_idx = 0;
  s.cpu = cpu;

  if (s.warming) {
    f.phase = qv::state::kSelfcheckReplaying;
    psx_log("quorvalen: selfcheck win#%u ambient-prime begin pc=0x%08x span=%u via=%s\n", s.window_no, cpu->pc,
            s.span, via);
  } else {
    // `pass` is 0 only at the first counted load, so the tallies are cleared once per window and
    // survive the reloads for passes 2 and 3.
    if (s.pass == 0) {
      s.drift = s.drift_first_idx = 0;
      s.drift_parts[0] = '\0';
      s.cold_mismatches = s.cold_first_idx = 0;
      s.mismatches = s.first_bad_idx = 0;
      s.post_load_valid = 0;
    }
    ++s.pass;
    f.phase = qv::state::kSelfcheckReplaying;
    // Empty pads will do, since diff_parts() ignores them. The record must follow the resync, or
    // it would show clocks that the replay does not start from.
    const Record p = take_record(qv::state::SelfcheckPads{});
    const Moment at = take_moment();
    const int ovl = overlay_loader_registered_count(), freeze = overlay_loader_load_frozen();
    if (s.pass == 1) {
      s.post_load = p;
      s.post_load_at = at;
      s.post_load_valid = 1;
      psx_log("quorvalen: selfcheck win#%u replay#1 begin pc=0x%08x span=%u post_load core=%08x ram=%08x cpu=%08x "
              "clk=%08x cyc=%llu host_f=%llu ovl=%d freeze=%d\n",
              s.window_no, cpu->pc, s.span, p.core.core, p.core.ram, p.core.cpu, p.core.clock,
              (unsigned long long)at.cycles, (unsigned long long)at.host_frame, ovl, freeze);
    } else if (s.post_load_valid) {
      compare_post_load(p, at, cpu->pc, ovl, freeze);
    }
  }
  // The phase, the indices and the log must be complete by now, because resume_at() continues the
  // machine at the restored pc.
  std::fflush(stderr);
  qv::state::resume_at(cpu->pc);
}

void flush_load() {
  // The hook is given no CPU, so it uses the pointer kept from psx_selfcheck_init() or from the
  // last load.
  if (sc().load_after_present && !qv::state::core().netplay_active()) load_snapshot(sc().cpu, "present");
}

// Every program that polls has the machine's services in force.
[[maybe_unused]] const qv::state::CoreServices &kMachineLinked = qv::state::machine_core();

}  // namespace

extern "C" {

// Without the switch or the HLE scheduler it returns before installing the hooks or arming the
// phase. The checksum and entry pc are kept because save_raw() and load_buffer() both take them,
// so a window saves and loads with the same pair.
void psx_selfcheck_init(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc) {
  if (!psx_switch("PSX_RB_SELFCHECK")) return;
  if (!qv::state::core().hle_scheduler()) {
    psx_log("quorvalen: selfcheck disabled — requires the HLE scheduler (rewind longjmp)\n");
    return;
  }
  Selfcheck &s = sc();
  SelfcheckShared &f = selfcheck();
  s.cpu = cpu;
  s.bios = bios_checksum;
  s.entry = entry_pc;
  read_settings();
  f.mash_word = 0xFFFF;
  f.mash_hold_left = 0;
  f.mash_latched_boundary = -1;
  f.mash_edges = 0;
  f.finish_frame = finish_frame;
  f.flush_load = flush_load;
  f.phase = qv::state::kSelfcheckArmed;
  s.next_window = kFirstWindow;
  if (g_idle_skip_enabled == 1) {
    g_idle_skip_enabled = 0;
    psx_log("quorvalen: selfcheck — idle_skip forced off\n");
  }
  psx_log("quorvalen: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n", s.interval,
          s.span, s.fault, s.prime, f.mash, f.mash_rate, f.mash_rng);
}

// While a snapshot is wanted, each poll is another try until a usable pc turns up or the deadline
// passes. A wanted load is done here only when it is not waiting for flush_load().
void psx_selfcheck_poll(CPUState *cpu, uint32_t resume_pc) {
  SelfcheckShared &f = selfcheck();
  if (f.phase == qv::state::kSelfcheckSnapWanted) {
    if (cpu && !qv::state::core().netplay_active()) take_snapshot(cpu, resume_pc);
  } else if (f.phase == qv::state::kSelfcheckLoadWanted && !sc().load_after_present) {
    load_snapshot(cpu, "poll");
  }
}

void psx_selfcheck_reset_for_test(void) {
  // Has to come first: the assignment to sc() below overwrites the only pointer to the blob.
  free_blob();
  overlay_loader_set_load_freeze(0);
  sc() = Selfcheck{};
  selfcheck() = SelfcheckShared{};
}

}  // extern "C"
