// frontend/video/diag/post_load_probe.cpp — the post-load probe.
#include "frontend/video/diag/post_load_probe.h"

#include <cstdio>
#include <cstring>

#include "diag/switches.h"

namespace {
// Follows the vblanks after a load with one shared record, s. Arming turns the diagnostics on,
// takes a baseline sample and sets a countdown; each vblank then samples again, subtracts the
// previous sample and counts as stalled when the GP0 word total has not moved. Until it is armed,
// a vblank returns before sampling. The last vblank writes the totals and turns the diagnostics
// off. The record has no lock, so arming and vblanks belong on one thread.
constexpr int kAllLinesFirst = 32;  // every vblank's line up to here
constexpr int kLineEvery = 15;      // then every 15th
constexpr int kTally = 8;

struct Tally {
  uint32_t pc[kTally];
  uint32_t n[kTally];
  int used;
  void clear() { std::memset(this, 0, sizeof *this); }
  // A repeated value adds to its slot and a new one takes the next, so the slots stand in order of
  // first sight, not of frequency. A full count stays at 0xFFFFFFFF instead of wrapping to 0.
  void count(uint32_t value) {
    for (int i = 0; i < used; ++i)
      if (pc[i] == value) {
        if (n[i] != 0xFFFFFFFFu) ++n[i];
        return;
      }
    if (used == kTally) return;  // a ninth program counter is not listed
    pc[used] = value;
    n[used] = 1;
    ++used;
  }
};

struct ProbeState {
  int enabled = -1;  // -1 until the switch is read
  int left = 0, i = 0;
  uint64_t swap_tot = 0, skip_tot = 0, dirty_tot = 0, gp0_tot = 0;
  PostLoadSample prev{};  // the previous vblank's counters
  int in_stall = 0, stall_run = 0;
  // stall_pcs takes the interrupt or resume address and the current function, so one stalled
  // vblank can add two counts to it; live_pcs takes the CPU's own program counter.
  Tally stall_pcs{}, live_pcs{};
};
ProbeState s;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void list(const PostLoadProbeHost &host, const char *what, const Tally &t, const char *when) {
  if (t.used == 0) return;
  char line[512];
  int n = std::snprintf(line, sizeof line, "post_load_probe %s (%s):", what, when);
  // snprintf returns the length it wanted, which may pass the end of the buffer; the size test
  // stops the loop before line + n points outside and the remaining size wraps.
  for (int k = 0; k < t.used && n > 0 && size_t(n) < sizeof line; ++k)
    n += std::snprintf(line + n, sizeof line - size_t(n), " 0x%08X\xC3\x97%u", t.pc[k], t.n[k]);
  // The newline replaces the terminator and needs one byte more: with 512 bytes, n may be at most
  // 510.
  if (n > 0 && size_t(n) < sizeof line - 1) {
    line[n] = '\n';
    line[n + 1] = '\0';
  }
  host.write(line);
}

void list_both(const PostLoadProbeHost &host, const char *when) {
  list(host, "stall_pcs", s.stall_pcs, when);
  list(host, "live_pcs", s.live_pcs, when);
}

// c is this vblank's sample and p the one before. Running totals print as c minus p, while the
// OpenGL present counts and advance_max print as they are, because the sampler clears them.
// Formats and arguments pair by position, so a new field goes into both at the same place.
void status_line(const PostLoadProbeHost &host, const PostLoadSample &c, const PostLoadSample &p, int turbo,
                 int reached, double host_ms) {
  char line[2048];
  // iec is bit 0 of sr and im2 bit 10: sr=0x00000401 prints iec=1 im2=1.
  std::snprintf(
      line, sizeof line,
      "post_load_probe #%d: live=0x%08X ra=0x%08X irq_pc=0x%08X resume=0x%08X func=0x%08X store=0x%08X "
      "idle=0x%08X unit=%d disp=%d turbo=%d reached=%d swap=%llu skip=%llu dirty_marks=%llu force=%d "
      "rect_dirty=%d fb=%ux%u@(%u,%u) dis=%d d24=%d gp0=%llu cd(pend=%d cmd=0x%02X dly=%d read=%d rdly=%d xa=%d "
      "wait=%d boost=%d) exc=%d cool=%d istat=0x%X imask=0x%X vb(r=%llu d=%llu a=%llu) tcb=0x%08X gp9f8=%d "
      "gpA48=%d dirty_blks=%llu dins=%llu dpump=%llu stores=%llu sr=0x%08X iec=%d im2=%d cause=0x%08X cyc=%llu "
      "host_ms=%.2f chk(e=%llu fsr=%llu fn=%llu mid=%llu eval=%llu irq=%llu) ci(unit=%llu supp=%llu none=%llu "
      "sr=%llu deliv=%llu enter=%llu) adv(n=%llu sum=%llu max=%u svc=%llu) idle_skip(n=%llu cyc=%llu) "
      "hz(n=%llu cyc=%llu)\n",
      s.i, c.live_pc, c.ra, c.irq_pc, c.resume_pc, c.func, c.store, c.idle, c.unit_depth, c.dispatch_depth, turbo,
      reached, ull(c.gl_swaps), ull(c.gl_skipped), ull(c.gl_dirty_marks), c.gl_forced, c.rect_dirty, c.fb_w, c.fb_h,
      c.fb_x, c.fb_y, c.disabled, c.depth24, ull(c.gp0_words - p.gp0_words), c.cd_pending, c.cd_cmd & 0xFF,
      c.cd_delay, c.cd_reading, c.cd_read_delay, c.cd_xa, c.cd_wait, c.cd_boost, c.exception_depth, c.cooldown,
      c.istat, c.imask, ull(c.vblank_raised - p.vblank_raised), ull(c.vblank_delivered - p.vblank_delivered),
      ull(c.vblank_acked - p.vblank_acked), c.tcb, c.gp9f8, c.gpA48, ull(c.dirty_blocks - p.dirty_blocks),
      ull(c.dirty_insns - p.dirty_insns), ull(c.dirty_pumps - p.dirty_pumps), ull(c.stores - p.stores), c.sr,
      int(c.sr & 1), int((c.sr >> 10) & 1), c.cause, ull(c.cycles - p.cycles), host_ms,
      ull(c.check_path[0] - p.check_path[0]), ull(c.check_path[1] - p.check_path[1]),
      ull(c.check_path[2] - p.check_path[2]), ull(c.check_path[3] - p.check_path[3]),
      ull(c.check_path[4] - p.check_path[4]), ull(c.check_path[5] - p.check_path[5]), ull(c.ci_skip[0] - p.ci_skip[0]),
      ull(c.ci_skip[1] - p.ci_skip[1]), ull(c.ci_skip[2] - p.ci_skip[2]), ull(c.ci_skip[3] - p.ci_skip[3]),
      ull(c.ci_skip[4] - p.ci_skip[4]), ull(c.ci_skip[5] - p.ci_skip[5]), ull(c.advance_calls - p.advance_calls),
      ull(c.advance_sum - p.advance_sum), c.advance_max, ull(c.services - p.services),
      ull(c.idle_skips - p.idle_skips), ull(c.idle_cycles - p.idle_cycles), ull(c.horizon_hits - p.horizon_hits),
      ull(c.horizon_cycles - p.horizon_cycles));
  host.write(line);
}

void finish(const PostLoadProbeHost &host) {
  // A stall still open has had no STALL_END line, so its tallies are listed here or not at all.
  if (s.in_stall) list_both(host, "done-still-stalled");
  host.cycle_diag(0);
  char line[256];
  std::snprintf(line, sizeof line, "post_load_probe DONE: n=%d swap_tot=%llu skip_tot=%llu dirty_tot=%llu gp0_tot=%llu\n",
                s.i, ull(s.swap_tot), ull(s.skip_tot), ull(s.dirty_tot), ull(s.gp0_tot));
  host.write(line);
}
}  // namespace

void post_load_probe_reset_for_test(int enabled) { s = ProbeState{enabled}; }

void post_load_probe_arm_with(const PostLoadProbeHost &host) {
  // The answer stays in s.enabled; a later change of the variable has no effect until a reset to
  // -1.
  if (s.enabled < 0) s.enabled = psx_switch_rule("PSX_POST_LOAD_PROBE", PSX_SWITCH_ONLY_ONE) ? 1 : 0;
  if (!s.enabled) {
    s.left = 0;
    host.cycle_diag(0);
    return;
  }
  // Arming during a run starts the count again, and the interrupted run gets no DONE line.
  s.left = kPostLoadProbeVblanks;
  s.i = 0;
  // Must come before the baseline sample: turning the diagnostics on zeroes counters, and an older
  // baseline would make the first unsigned differences wrap.
  host.cycle_diag(1);
  s.swap_tot = s.skip_tot = s.dirty_tot = s.gp0_tot = 0;
  host.sample(&s.prev);
  s.in_stall = 0;
  s.stall_run = 0;
  s.stall_pcs.clear();
  s.live_pcs.clear();
  host.write("savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
}

void post_load_probe_vblank_with(const PostLoadProbeHost &host, int turbo, int reached) {
  if (s.left <= 0) return;
  ++s.i;
  --s.left;
  PostLoadSample c{};
  host.sample(&c);
  const PostLoadSample p = s.prev;
  s.prev = c;
  // Added as they come, since the sampler hands over counts since its last take; gp0_words is a
  // running total and is subtracted first.
  s.swap_tot += c.gl_swaps;
  s.skip_tot += c.gl_skipped;
  s.dirty_tot += c.gl_dirty_marks;
  const uint64_t gp0 = c.gp0_words - p.gp0_words;
  s.gp0_tot += gp0;
  // 166,700 ticks at 10,000,000 per second give 16.67 ms; a frequency of 0 gives 0 instead of a
  // division by zero.
  const double host_ms =
      c.perf_frequency ? double(c.perf_counter - p.perf_counter) * 1000.0 / double(c.perf_frequency) : 0.0;

  bool write = true;
  if (gp0 == 0) {
    ++s.stall_run;
    s.in_stall = 1;
    // The resume address stands in when there is no interrupt-check address. Zero addresses are
    // skipped and use up none of the slots.
    const uint32_t irq = c.irq_pc ? c.irq_pc : c.resume_pc;
    if (irq) s.stall_pcs.count(irq);
    if (c.func) s.stall_pcs.count(c.func);
    if (c.live_pc) s.live_pcs.count(c.live_pc);
  } else {
    // The first vblank with GP0 words ends the stall. The addresses printed are this vblank's, the
    // tallies the stall's; clearing them keeps the next stall's list its own.
    if (s.in_stall) {
      char line[256];
      std::snprintf(line, sizeof line,
                    "post_load_probe STALL_END at #%d after %d vblanks (irq_pc=0x%08X resume=0x%08X func=0x%08X "
                    "live=0x%08X ra=0x%08X unit=%d disp=%d)\n",
                    s.i, s.stall_run, c.irq_pc, c.resume_pc, c.func, c.live_pc, c.ra, c.unit_depth, c.dispatch_depth);
      host.write(line);
      list_both(host, "end");
      s.in_stall = 0;
      s.stall_run = 0;
      s.stall_pcs.clear();
      s.live_pcs.clear();
    }
    // A stalled vblank leaves write true whatever its number. The others get a line for 1 to 32,
    // then for 45, 60, 75 and so on.
    write = s.i <= kAllLinesFirst || s.i % kLineEvery == 0 || s.left == 0;
  }
  if (write) status_line(host, c, p, turbo, reached, host_ms);
  // Runs after the status line so that DONE closes the output. With left at 0 the next call
  // returns at once, so a run finishes once.
  if (s.left == 0) finish(host);
}
