// runtime/clock/timers.cpp — the three root counters and the video timing.
//
// The counters never tick one by one: an advance turns CPU cycles into ticks
// through each counter's prescaler and then jumps straight to the next
// target, wrap or the end of the ticks. The scheduler asks for the cycles to
// the next interrupt so its steps end exactly on it.
//
// While no counter can interrupt, nothing but a register read, a snapshot or
// a change of the prescalers can see the counts, and counting is additive
// (n cycles then m cycles count as n + m: the remainders carry, and targets
// and wraps are passed in the same order). So an advance then only adds its
// cycles to `pending`, and every way in settles them first; the scheduler
// advances the devices at every register access of any device, and most of
// those steps leave the counters alone.
#include <cstring>
#include <utility>

#include "diag/snapshot_fields.h"
#include "diag/trace/event_ring.h"
#include "runtime/clock/timers_state.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_timers.h"
#include "runtime/include/qv_assert.h"

extern "C" {
uint32_t g_psx_vblank_cycles = PSX_NTSC_FRAME_CYCLES;
uint32_t g_psx_hblank_cycles = 2146;
uint32_t g_psx_lines_per_frame = 263;
/* Interrupts fired per counter (diagnostics). */
static uint64_t g_timer_irq_fired[3] = {0, 0, 0};
}

namespace qv::timers {
TimersState s_timers;
}  // namespace qv::timers

using qv::timers::s_timers;

namespace {

constexpr uint32_t kBase = 0x1F801100u;
constexpr uint32_t kDotClockCycles = 5;  // whatever the GPU's horizontal resolution
constexpr uint32_t kSysDiv8Cycles = 8;
constexpr uint32_t kLine[3] = {PSX_IRQ_TIMER0, PSX_IRQ_TIMER1, PSX_IRQ_TIMER2};

// Mode register bits.
constexpr uint32_t kResetOnTarget = 1u << 3;
constexpr uint32_t kIrqOnTarget = 1u << 4;
constexpr uint32_t kIrqOnWrap = 1u << 5;
constexpr uint32_t kRepeat = 1u << 6;
constexpr uint32_t kToggle = 1u << 7;
constexpr uint32_t kNoRequest = 1u << 10;
constexpr uint32_t kReachedTarget = 1u << 11;
constexpr uint32_t kReachedWrap = 1u << 12;

struct Counter {
  uint16_t count;
  uint32_t mode;
  uint16_t target;
  uint32_t toggle;
};

struct TimerState {
  Counter c[3];
  uint32_t frac[3];  // CPU cycles not yet turned into ticks
};
TimerState s{};
int s_eager = 0;  // count at every advance (the reference form; tests)

struct VideoTiming {
  int32_t pal = 0;
  uint32_t generation = 0;
};
VideoTiming vt;

// CPU cycles per tick of counter n; 1 for the system clock.
__attribute__((always_inline)) inline uint32_t cycles_per_tick(int n) {
  const uint32_t src = (s.c[n].mode >> 8) & 3;
  switch (n) {
    case 0: return (src & 1) ? kDotClockCycles : 1;
    case 1: return (src & 1) ? (g_psx_hblank_cycles ? g_psx_hblank_cycles : 1) : 1;
    default: return (src & 2) ? kSysDiv8Cycles : 1;
  }
}

__attribute__((always_inline)) inline bool can_interrupt() {
  return ((s.c[0].mode | s.c[1].mode | s.c[2].mode) & (kIrqOnTarget | kIrqOnWrap)) != 0;
}

// Called at every change of a mode's interrupt bits and of the eager switch.
void note_busy() { s_timers.busy = can_interrupt() || s_eager ? 1u : 0u; }

void fire(int n) {
  Counter &c = s.c[n];
  ++g_timer_irq_fired[n];
  if (!(c.mode & kToggle)) {
    c.mode &= ~kNoRequest;
    psx_irq_raise(kLine[n], 24 + n);
    c.mode |= kNoRequest;
  } else {
    c.toggle ^= 1;
    if (c.toggle) {
      c.mode &= ~kNoRequest;
      psx_irq_raise(kLine[n], 24 + n);
    } else {
      c.mode |= kNoRequest;
    }
  }
  if (!(c.mode & kRepeat)) {
    c.mode &= ~(kIrqOnTarget | kIrqOnWrap);
    note_busy();
  }
  event_ring_record_aux(10, 24 + n, c.count);
}

uint32_t ticks_to_target(const Counter &c) {
  const uint32_t d = (static_cast<uint32_t>(c.target) - c.count) & 0xFFFF;
  return d ? d : 0x10000;
}

void advance_ticks(int n, uint64_t t) {
  Counter &c = s.c[n];
  while (t) {
    const uint32_t to_target = ticks_to_target(c);
    const uint32_t to_wrap = 0x10000u - c.count;
    uint64_t step = t;
    if (step > to_target) step = to_target;
    if (step > to_wrap) step = to_wrap;
    c.count = static_cast<uint16_t>(c.count + step);
    t -= step;
    // A target of 0 is reached together with the wrap: target first.
    if (step == to_target) {
      c.mode |= kReachedTarget;
      if (c.mode & kIrqOnTarget) fire(n);
      if (c.mode & kResetOnTarget) c.count = 0;
    }
    if (step == to_wrap) {
      c.mode |= kReachedWrap;
      if (c.mode & kIrqOnWrap) fire(n);
    }
  }
}

// advance_ticks for the common case, in line: t ticks that reach neither the
// target nor the wrap only count (what the loop's single step does).
__attribute__((always_inline)) inline void count_ticks(int n, uint64_t t) {
  Counter &c = s.c[n];
  if (t < ticks_to_target(c) && t < 0x10000u - c.count) {
    c.count = static_cast<uint16_t>(c.count + t);
    return;
  }
  advance_ticks(n, t);
}

// Turns CPU cycles into ticks of all three counters.
void count_cycles(uint64_t cycles) {
#pragma GCC unroll 3
  for (int n = 0; n < 3; ++n) {
    const uint32_t per = cycles_per_tick(n);
    if (per == 1) {
      count_ticks(n, cycles);
      continue;
    }
    const uint64_t acc = static_cast<uint64_t>(s.frac[n]) + cycles;
    // Short steps mostly stay inside one tick: no division, no tick.
    if (acc < per) {
      s.frac[n] = static_cast<uint32_t>(acc);
      continue;
    }
    s.frac[n] = static_cast<uint32_t>(acc % per);
    count_ticks(n, acc / per);
  }
}


// Counts the cycles advanced while no counter could interrupt.
__attribute__((always_inline)) inline void settle() {
  if (!s_timers.pending) return;
  const uint64_t cycles = s_timers.pending;
  s_timers.pending = 0;
  count_cycles(cycles);
}

// Section 5, in order: the three counts, modes, targets, toggles and
// remainders.
template <class Io, class S>
constexpr void timer_fields(Io &io, S &t) {
  for (auto &c : t.c) io(c.count);
  for (auto &c : t.c) io(c.mode);
  for (auto &c : t.c) io(c.target);
  for (auto &c : t.c) io(c.toggle);
  io(t.frac);
}

static_assert(qv::diag::snapshot::size_of<TimerState>([](auto &io, auto &t) { timer_fields(io, t); }) ==
              PSX_TIMERS_SNAPSHOT_BYTES);

// Mode bits a counter can hold: the ten the guest writes and the three the
// counter sets itself (bits 10 to 12).
constexpr uint32_t kModeBits = 0x3FFu | kNoRequest | kReachedTarget | kReachedWrap;
// The longest prescaler: counter 1 on the PAL horizontal blank. A remainder
// kept on the other standard's shorter line is still below it.
constexpr uint32_t kLongestLineCycles = 2157;

// Restored only when every counter holds what a running one can: a
// remainder of billions of cycles would turn into as many ticks (and
// interrupts) in the next advance.
bool section_valid(const TimerState &t) {
  for (int n = 0; n < 3; ++n) {
    const Counter &c = t.c[n];
    if ((c.mode & ~kModeBits) || c.toggle > 1) return false;
    const uint32_t src = (c.mode >> 8) & 3;
    const uint32_t prescaler = n == 0   ? ((src & 1) ? kDotClockCycles : 1)
                               : n == 1 ? ((src & 1) ? kLongestLineCycles : 1)
                                        : ((src & 2) ? kSysDiv8Cycles : 1);
    // On the system clock nothing is kept over (a mode write clears it).
    if (t.frac[n] >= prescaler) return false;
  }
  return true;
}

TimerState parse_section(const uint8_t *in) {
  TimerState t{};
  qv::diag::snapshot::Reader rd{in};
  timer_fields(rd, t);
  return t;
}

}  // namespace

extern "C" {

int32_t psx_video_timing_set_pal(int32_t pal) {
  pal = pal != 0;
  if (pal == vt.pal) return 0;
  settle();  // counter 1's prescaler is the line length
  vt.pal = pal;
  ++vt.generation;
  g_psx_vblank_cycles = pal ? PSX_PAL_FRAME_CYCLES : PSX_NTSC_FRAME_CYCLES;
  g_psx_hblank_cycles = pal ? 2157 : 2146;
  g_psx_lines_per_frame = pal ? 314 : 263;
  return 1;
}

int32_t psx_video_timing_is_pal(void) { return vt.pal; }
uint32_t psx_video_timing_generation(void) { return vt.generation; }

void timers_init(void) {
  s = TimerState{};
  s_timers.pending = 0;
  note_busy();
}

void timers_set_eager(int eager) {
  settle();
  s_eager = eager != 0;
  note_busy();
}

uint32_t timers_read(uint32_t addr) {
  if (addr < kBase || addr >= kBase + 0x30) return 0;
  settle();
  Counter &c = s.c[(addr - kBase) / 16];
  switch (addr & 0xF) {
    case 0: return c.count;
    case 4: {
      const uint32_t v = c.mode;
      c.mode &= ~(kReachedTarget | kReachedWrap);
      return v;
    }
    case 8: return c.target;
    default: return 0;
  }
}

void timers_write(uint32_t addr, uint32_t value) {
  if (addr < kBase || addr >= kBase + 0x30) return;
  settle();
  const int n = static_cast<int>((addr - kBase) / 16);
  Counter &c = s.c[n];
  switch (addr & 0xF) {
    case 0: c.count = static_cast<uint16_t>(value); break;
    case 4:
      c.mode = (value & 0x3FF) | kNoRequest;
      note_busy();
      c.count = 0;
      c.toggle = 0;
      s.frac[n] = 0;
      event_ring_record_aux(9, 24 + n, c.target);
      break;
    case 8: c.target = static_cast<uint16_t>(value); break;
    default: break;
  }
  QV_ASSERT_HOT(section_valid(s));
}

uint32_t timers_cycles_to_irq(uint32_t mask) {
  // Mostly no counter interrupts at all: one test instead of three. (Cycles
  // are pending only then.)
  if (!can_interrupt()) return PSX_CYCLES_NONE;
  uint64_t best = PSX_CYCLES_NONE;
  for (int n = 0; n < 3; ++n) {
    const Counter &c = s.c[n];
    if (!(mask & (0x10u << n)) || !(c.mode & (kIrqOnTarget | kIrqOnWrap))) continue;
    uint32_t ticks = 0xFFFFFFFFu;
    if (c.mode & kIrqOnTarget) ticks = ticks_to_target(c);
    if ((c.mode & kIrqOnWrap) && 0x10000u - c.count < ticks) ticks = 0x10000u - c.count;
    const uint64_t cycles = static_cast<uint64_t>(ticks) * cycles_per_tick(n);
    const uint64_t left = cycles > s.frac[n] ? cycles - s.frac[n] : 0;
    if (left >= 0x100000000ull) continue;
    if (left < best) best = left;
  }
  return static_cast<uint32_t>(best);
}

void timers_advance(uint32_t cycles) {
  if (!cycles) return;
  if (!s_eager && !can_interrupt()) {
    s_timers.pending += cycles;
    return;
  }
  settle();
  count_cycles(cycles);
}

void timers_get_snapshot(uint16_t counts[3], uint32_t modes[3], uint16_t targets[3], uint32_t toggles[3],
                         uint32_t remainders[3]) {
  settle();
  for (int n = 0; n < 3; ++n) {
    if (counts) counts[n] = s.c[n].count;
    if (modes) modes[n] = s.c[n].mode;
    if (targets) targets[n] = s.c[n].target;
    if (toggles) toggles[n] = s.c[n].toggle;
    if (remainders) remainders[n] = s.frac[n];
  }
}

void timers_set_snapshot(const uint16_t counts[3], const uint32_t modes[3], const uint16_t targets[3],
                         const uint32_t toggles[3], const uint32_t remainders[3]) {
  settle();
  for (int n = 0; n < 3; ++n) {
    if (counts) s.c[n].count = counts[n];
    if (modes) s.c[n].mode = modes[n];
    if (targets) s.c[n].target = targets[n];
    if (toggles) s.c[n].toggle = toggles[n];
    if (remainders) s.frac[n] = remainders[n];
  }
  note_busy();
}

void timers_get_debug(uint32_t n, uint32_t *count, uint32_t *target, uint32_t *mode, uint64_t *fired) {
  if (n > 2) return;
  settle();
  if (count) *count = s.c[n].count;
  if (target) *target = s.c[n].target;
  if (mode) *mode = s.c[n].mode;
  if (fired) *fired = g_timer_irq_fired[n];
}

void timers_tick(uint32_t n) {
  settle();
  for (int i = 0; i < 3; ++i) {
    const uint32_t src = (s.c[i].mode >> 8) & 3;
    if (i == 0 && (src & 1)) continue;
    if (i == 1 && (src & 1)) {
      advance_ticks(1, g_psx_lines_per_frame);
      continue;
    }
    advance_ticks(i, (i == 2 && (src & 2)) ? n / 8 : n);
  }
}

size_t timers_snapshot_bytes(void) { return PSX_TIMERS_SNAPSHOT_BYTES; }

size_t timers_snapshot_write(uint8_t *out, size_t cap) {
  if (!out || cap < PSX_TIMERS_SNAPSHOT_BYTES) return 0;
  settle();
  qv::diag::snapshot::Writer w{out};
  timer_fields(w, std::as_const(s));
  QV_ASSERT(w.size() == PSX_TIMERS_SNAPSHOT_BYTES);
  QV_ASSERT(section_valid(s));
  return w.size();
}

int timers_snapshot_validate(const uint8_t *in, size_t len) {
  return in && len == PSX_TIMERS_SNAPSHOT_BYTES && section_valid(parse_section(in)) ? 1 : 0;
}

int timers_snapshot_read(const uint8_t *in, size_t len) {
  if (!timers_snapshot_validate(in, len)) return 0;
  s = parse_section(in);
  s_timers.pending = 0;
  note_busy();
  return 1;
}

}  // extern "C"
