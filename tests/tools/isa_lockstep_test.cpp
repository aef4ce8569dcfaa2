// tests/tools/isa_lockstep_test.cpp — the reference and the fast translation
// of the instruction programs in lockstep, on the real runtime bus; the fast
// one as the build compiles it, and its loops form (the fast form in loops
// only) compact, as run-exe translates and compiles; and the fast one
// without the hook, whose loops run their later passes with the state in
// locals, compared by the state it ends in (and so is the CPU benchmark's
// program, whose sort nests its loops).
//
// Both translations are loaded side by side; every case runs on a freshly
// booted core once per form, and the state translated code leaves for the
// rest of the system (the CPUState but its callbacks, the clock, the batch
// and its limit, the deferred block-end count, the cycle-scale fraction, the
// device deadline, the store count, the interrupt-check counters, the last
// store pc, I_STAT and I_MASK, and the precision shadow of the registers)
// is compared at every block end, then with RAM
// at the end. The cases are the timing edge cases of guest/isa/timing.S
// (loads back to back, credit in slot 0 and across block ends, device
// accesses and callback stores inside a block, multiply and divide stalls,
// bytes, status writes, interrupt-controller, SR and Cause writes that give
// the block-end check work, over device deadlines and the periodic
// maintenance poll) and the other instruction programs; each runs with the
// default timing, load timing off, a cycle scale of 3, conservative event
// stepping, the precision hooks on and the idle skip on, and the callback
// cases also with replaced callbacks, one of which changes the cycle scale
// in the middle of a block, one raises an interrupt from inside a store and
// one switches the precision hooks in the middle of a block (and the run
// switches them between its two calls).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "psx_cycles.h"
#include "psx_interrupts.h"
#include "psx_memory.h"
#include "gte/pgxp.h"
#include "tests/tools/guest_runner.h"
#include "tools/harness/lockstep_hash.h"

namespace {

using qv::testing::GuestMachine;
using U = uint32_t;

constexpr U kBuf = 0x80100000u;
constexpr U kIstat = 0x1F801070u;
constexpr U kImask = 0x1F801074u;
constexpr U kScratch = 0x1F800100u;

using Hasher = qv::harness::LockstepHasher;

CPUState *g_cpu = nullptr;
std::vector<uint64_t> g_trace;

uint64_t state_hash(const CPUState &c) {
  Hasher h;
  h.bytes(&c, offsetof(CPUState, read_word));
  h.bytes(&c.hilo_ready_cycle, sizeof(CPUState) - offsetof(CPUState, hilo_ready_cycle));
  h.word(psx_cycle_count);
  h.word(g_psx_cyc_batch | static_cast<uint64_t>(g_psx_cyc_batch_limit) << 32);
  h.word(static_cast<uint32_t>(g_psx_cyc_bb_defer) | static_cast<uint64_t>(g_psx_gcs_frac) << 32);
  h.word(psx_next_service_cycle);
  h.word(g_guest_store_count);
  h.word(psx_interrupt_fast_maintenance() | static_cast<uint64_t>(g_debug_last_store_pc) << 32);
  h.word(g_psx_irq_quiet_counters.checks);
  h.word(g_psx_irq_quiet_counters.masked);
  h.word(i_stat | static_cast<uint64_t>(i_mask) << 32);
  // The precision shadow of the registers and HI/LO, which only the hooks
  // write.
  for (uint32_t r = 0; r < 34; ++r) {
    int live = 0, flags = 0, x = 0, y = 0;
    uint32_t value = 0;
    int16_t z = 0;
    pgxp_debug_shadow(1, r, &live, &value, &flags, &x, &y, &z);
    if (!live) continue;
    h.word(value ^ static_cast<uint64_t>(static_cast<uint32_t>(r | flags << 8)) << 32);
    h.word(static_cast<uint32_t>(x) | static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
    h.word(static_cast<uint16_t>(z));
  }
  return h.h;
}

const PsxGameDispatchLayout *load_form(const char *form, const std::string &stem = "guest_isa") {
  const std::string path = std::string(QV_ISA_LOCKSTEP_DIR) + "/" + stem + "_" + form + ".so";
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
    return nullptr;
  }
  return static_cast<const PsxGameDispatchLayout *>(dlsym(lib, (stem + "_psx_game_layout").c_str()));
}

const PsxGameDispatchLayout *reference_layout() {
  static const PsxGameDispatchLayout *l = load_form("reference");
  return l;
}
const PsxGameDispatchLayout *fast_layout() {
  static const PsxGameDispatchLayout *l = load_form("fast");
  return l;
}
// The loops translation compiled as run-exe compiles a program it knows
// nothing about (compact: steps and timed loads out of line).
const PsxGameDispatchLayout *compact_layout() {
  static const PsxGameDispatchLayout *l = load_form("compact");
  return l;
}

// The fast translation without the block hook: its loops keep their state
// in locals across passes, which no hook could see.
const PsxGameDispatchLayout *unhooked_layout() {
  static const PsxGameDispatchLayout *l = load_form("unhooked");
  return l;
}

struct Setting {
  const char *name;
  int load_delay;
  uint32_t scale;
  int conservative;
  int pgxp;
  int idle_skip;
};

const Setting kSettings[] = {
    {"default timing", 1, 1, 0, 0, 0},  {"load timing off", 0, 1, 0, 0, 0},
    {"cycle scale 3", 1, 3, 0, 0, 0},   {"conservative stepping", 1, 1, 1, 0, 0},
    {"precision hooks on", 1, 1, 0, 1, 0}, {"idle skip on", 1, 1, 0, 0, 1},
};

enum class Callbacks { Default, Replaced, ScaleChange, RaiseIrq, PrecisionToggle };

// Replaced store callbacks: the bus's own, seen through another function;
// one variant also sets the cycle scale to 3 when the scratchpad word is
// stored, in the middle of a block, another raises the DMA interrupt when
// I_MASK is written, and another switches the precision hooks on or off
// when the scratchpad word is stored (and the run switches them between its
// two calls).
bool g_scale_change = false, g_raise_irq = false, g_precision_toggle = false;
void replaced_write_word(uint32_t a, uint32_t v) {
  if (g_scale_change && a == kScratch) psx_guest_cycle_scale_set(3);
  if (g_precision_toggle && a == kScratch) {
    g_pgxp_active ^= 1;
    psx_fast_gate_refresh();  // as the switch's own setter does
  }
  if (g_raise_irq && a == kImask) psx_irq_raise(PSX_IRQ_DMA, 0);
  psx_write_word(a, v);
}
void replaced_write_half(uint32_t a, uint32_t v) { psx_write_half(a, v); }
void replaced_write_byte(uint32_t a, uint32_t v) { psx_write_byte(a, v); }

struct Case {
  const char *fn;
  U a0, a1, a2;
};

struct Run {
  std::vector<uint64_t> trace;
  bool ok = false;
  std::string error;
};

// Where the periodic maintenance poll and the device deadline fall in a
// call: that many quiet checks after it starts (0: wherever they do), and
// that many cycles after it starts.
struct Phase {
  uint32_t poll_in = 0, deadline_in = 0;
};

void set_phase(const Phase &p) {
  if (p.poll_in) g_psx_irq_fast_checks = (g_psx_irq_fast_checks | 16383u) - (p.poll_in - 1);
  if (p.deadline_in) {
    psx_cycles_fold_pending();
    const uint64_t to = psx_next_service_cycle - psx_cycle_count;
    if (to > p.deadline_in) psx_advance_cycles(static_cast<uint32_t>(to - p.deadline_in));
  }
}

Run run(const PsxGameDispatchLayout *layout, const Case &c, const Setting &s, Callbacks cb, Phase phase = {}) {
  Run r;
  GuestMachine m(layout, QV_GUEST_EXE, QV_GUEST_ELF);
  memory_reset_counters_for_tests();
  g_debug_last_store_pc = 0;
  g_psx_last_fn_entry = 0;
  g_psx_load_delay = s.load_delay;
  psx_guest_cycle_scale_set(s.scale);
  g_event_step_conservative = s.conservative;
  g_pgxp_active = s.pgxp;
  psx_fast_gate_refresh();  // as the switches' own setters do
  g_idle_skip_enabled = s.idle_skip;
  pgxp_invalidate_all();
  g_psx_irq_quiet_counters.checks = 0;
  g_psx_irq_quiet_counters.masked = 0;
  g_psx_attention = 1;  // as the switches' own setters do
  for (U i = 0; i < 16; ++i) m.write32(kBuf + 4 * i, 0x01020304u * (i + 1) + 0x8000u * (i & 1));
  if (cb != Callbacks::Default) {
    m.cpu.write_word = replaced_write_word;
    m.cpu.write_half = replaced_write_half;
    m.cpu.write_byte = replaced_write_byte;
  }
  g_scale_change = cb == Callbacks::ScaleChange;
  g_raise_irq = cb == Callbacks::RaiseIrq;
  g_precision_toggle = cb == Callbacks::PrecisionToggle;
  g_cpu = &m.cpu;
  g_trace.clear();
  // Twice: the second run finds the code in the instruction cache.
  set_phase(phase);
  r.ok = m.call(m.sym(c.fn), c.a0, c.a1, c.a2);
  if (g_precision_toggle) g_pgxp_active ^= 1;
  psx_fast_gate_refresh();
  set_phase(phase);
  r.ok = r.ok && m.call(m.sym(c.fn), c.a0, c.a1, c.a2);
  r.error = m.error();
  g_trace.push_back(state_hash(m.cpu));
  Hasher ram;
  ram.bytes(memory_get_ram_ptr(), 0x200000);
  ram.bytes(memory_get_scratchpad_ptr(), PSX_SCRATCHPAD_BYTES);
  g_trace.push_back(ram.h);
  r.trace = g_trace;
  g_cpu = nullptr;
  g_scale_change = false;
  g_raise_irq = false;
  g_precision_toggle = false;
  g_event_step_conservative = 0;
  g_pgxp_active = 0;
  g_idle_skip_enabled = -1;
  psx_guest_cycle_scale_set(1);
  psx_fast_gate_refresh();
  return r;
}

void expect_lockstep(const Case &c, Callbacks cb) {
  ASSERT_NE(reference_layout(), nullptr);
  ASSERT_NE(fast_layout(), nullptr);
  ASSERT_NE(compact_layout(), nullptr);
  for (const Setting &s : kSettings) {
    const Run a = run(reference_layout(), c, s, cb);
    for (const bool compact : {false, true}) {
      const Run b = run(compact ? compact_layout() : fast_layout(), c, s, cb);
      const std::string what = std::string(c.fn) + " under " + s.name + (compact ? " (compact)" : "");
      ASSERT_TRUE(a.ok) << what << ": " << a.error;
      ASSERT_TRUE(b.ok) << what << ": " << b.error;
      ASSERT_GT(a.trace.size(), 2u) << what;
      const size_t n = std::min(a.trace.size(), b.trace.size());
      size_t i = 0;
      while (i < n && a.trace[i] == b.trace[i]) ++i;
      if (i == n && a.trace.size() == b.trace.size()) continue;
      if (i + 2 >= a.trace.size())
        ADD_FAILURE() << what << ": the fast translation ends in another state"
                      << (i + 1 == a.trace.size() ? " (RAM differs)" : "");
      else
        ADD_FAILURE() << what << ": the fast translation leaves the lockstep at block end " << i << " of "
                      << a.trace.size() - 2;
    }
  }
}

// Without the hook only the end state can be compared: the CPUState, the
// clock and the counters, then RAM.
void expect_same_end(const Case &c, Callbacks cb, const std::vector<Setting> &settings = {std::begin(kSettings),
                                                                                          std::end(kSettings)},
                     Phase phase = {}) {
  ASSERT_NE(reference_layout(), nullptr);
  ASSERT_NE(unhooked_layout(), nullptr);
  for (const Setting &s : settings) {
    const Run a = run(reference_layout(), c, s, cb, phase);
    const Run b = run(unhooked_layout(), c, s, cb, phase);
    const std::string what = std::string(c.fn) + " under " + s.name + " (no block hook)" +
                             (phase.poll_in ? ", poll after " + std::to_string(phase.poll_in) + " checks" : "") +
                             (phase.deadline_in ? ", deadline after " + std::to_string(phase.deadline_in) + " cycles"
                                                : "");
    ASSERT_TRUE(a.ok) << what << ": " << a.error;
    ASSERT_TRUE(b.ok) << what << ": " << b.error;
    ASSERT_EQ(b.trace.size(), 2u) << what;
    EXPECT_EQ(a.trace[a.trace.size() - 2], b.trace[0]) << what << ": the fast translation ends in another state";
    EXPECT_EQ(a.trace.back(), b.trace[1]) << what << ": the fast translation leaves RAM otherwise";
  }
}

const Case kTimingCases[] = {
    {"t_tm_loads", kBuf, 0, 5},        {"t_tm_credit", kBuf, 0, 5},      {"t_tm_device", kBuf, kIstat, 3},
    {"t_tm_device", kBuf, kScratch, 3}, {"t_tm_muldiv", kBuf, 0, 5},     {"t_tm_bytes", kBuf, 0, 4},
    {"t_tm_status", kBuf, 0, 3},        {"t_tm_moves", kBuf, 0, 1},       {"t_tm_attention", kBuf, kIstat, 40000},
    // Multiplies and divides in loops and a nest, over device deadlines.
    {"t_tm_mulloop", kBuf, kIstat, 3000},
    // Loops over device deadlines and the maintenance poll, and loops whose
    // stores (of one block, then of two) run into the watched word's page.
    {"t_tm_loops", kBuf, kBuf + 0x1000, 40000}, {"t_tm_loops", kBuf, 0x80078FF8u, 40},
    {"t_tm_loops", 0x80078FE0u, kBuf, 40},
    // A loop nest (a shell sort) over device deadlines and the maintenance
    // poll, and one whose array runs into the watched word's page.
    {"t_tm_nest", kBuf, 0, 700}, {"t_tm_nest", 0x80078F80u, 0, 64},
};

TEST(IsaLockstep, TimingEdgeCasesKeepTheReferenceState) {
  for (const Case &c : kTimingCases) expect_lockstep(c, Callbacks::Default);
}

TEST(IsaLockstep, WithoutABlockHookTheFastFormEndsInTheReferenceState) {
  for (const Case &c : kTimingCases) expect_same_end(c, Callbacks::Default);
  expect_same_end({"t_tm_device", kBuf, kScratch, 3}, Callbacks::ScaleChange);
  expect_same_end({"t_tm_attention", kBuf, kIstat, 300}, Callbacks::RaiseIrq);
  expect_same_end({"t_loop", 10, 0, 0}, Callbacks::Default);
  expect_same_end({"t_call_loop", 5, 0, 0}, Callbacks::Default);
  expect_same_end({"t_outer", 5, 0, 0}, Callbacks::Default);
}

// The nests' tests at a block end stand for the next block ends too, and
// the loops fold the clock at multiplies and divides: the maintenance poll
// and the device deadline each fall at every point of the first passes.
TEST(IsaLockstep, LoopsMeetThePollAndTheDeadlineWhereverTheyFall) {
  const std::vector<Setting> plain = {kSettings[0]};
  const Case kLoops[] = {{"t_tm_nest", kBuf, 0, 24}, {"t_tm_mulloop", kBuf, 0, 24}};
  for (uint32_t k = 1; k <= 48; ++k)
    for (const Case &c : kLoops) {
      expect_same_end(c, Callbacks::Default, plain, Phase{k, 0});
      expect_same_end(c, Callbacks::Default, plain, Phase{0, 7 * k - 5});
    }
}

#ifdef QV_CPUBENCH_EXE
// A whole program whose loops nest (a sort), run from its entry by the
// reference and the fast translation (no block hook): the same registers,
// clock, counters and RAM at its end.
TEST(IsaLockstep, TheBenchmarkProgramEndsInTheReferenceState) {
  const PsxGameDispatchLayout *forms[] = {load_form("reference", "guest_cpubench"), load_form("fast", "guest_cpubench")};
  uint64_t end[2][2] = {};
  for (int f = 0; f < 2; ++f) {
    ASSERT_NE(forms[f], nullptr);
    GuestMachine m(forms[f], QV_CPUBENCH_EXE, QV_CPUBENCH_ELF);
    memory_reset_counters_for_tests();
    g_debug_last_store_pc = 0;
    g_psx_irq_quiet_counters.checks = 0;
    g_psx_irq_quiet_counters.masked = 0;
    ASSERT_TRUE(m.call(forms[f]->entry_pc)) << m.error();
    end[f][0] = state_hash(m.cpu);
    Hasher ram;
    ram.bytes(memory_get_ram_ptr(), 0x200000);
    end[f][1] = ram.h;
  }
  EXPECT_EQ(end[0][0], end[1][0]) << "the fast translation ends in another state";
  EXPECT_EQ(end[0][1], end[1][1]) << "the fast translation leaves RAM otherwise";
}
#endif

TEST(IsaLockstep, ReplacedCallbacksAndSwitchesChangedInsideThemKeepTheReferenceState) {
  for (const Case &c : kTimingCases) expect_lockstep(c, Callbacks::Replaced);
  expect_lockstep({"t_tm_device", kBuf, kScratch, 3}, Callbacks::ScaleChange);
  expect_lockstep({"t_tm_attention", kBuf, kIstat, 300}, Callbacks::RaiseIrq);
  expect_lockstep({"t_tm_device", kBuf, kScratch, 5}, Callbacks::PrecisionToggle);
  expect_lockstep({"t_call_loop", 5, 0, 0}, Callbacks::PrecisionToggle);
}

TEST(IsaLockstep, InstructionProgramsKeepTheReferenceState) {
  const Case kCases[] = {
      {"t_loop", 10, 0, 0},          {"t_call_loop", 5, 0, 0},      {"t_jump_table", 1, 0, 0},
      {"t_outer", 5, 0, 0},          {"t_fall_a", 3, 0, 0},         {"t_lw_offsets", kBuf + 8, 0, 0},
      {"t_unaligned_copy", kBuf + 1, kBuf + 21, 0}, {"t_load_pair", kBuf, 0, 0}, {"t_mult", 0x12345, 0xFFFF0001u, 0},
      {"t_divu", 1000, 7, 0},        {"t_mthilo", 1, 2, 0},         {"t_syscall", 1, 0, 0},
      {"t_rfe", 0x3C, 0, 0},         {"t_cop0_move", 0x1234, 0, 0}, {"t_gte_sqr", 3, 4, 5},
      {"t_lb", kBuf + 3, 0, 0},      {"t_swr", kBuf + 2, 0xAABBCCDDu, 0},
  };
  for (const Case &c : kCases) expect_lockstep(c, Callbacks::Default);
}

}  // namespace

// The widescreen hooks of the runtime surface the libraries bind to; no
// instruction program has a widescreen site.
extern "C" {
__attribute__((weak)) int32_t psx_ws_x_margin(void) { return 0; }
__attribute__((weak)) uint32_t psx_ws_cull_slti(uint32_t rs, uint32_t imm) {
  return static_cast<int32_t>(rs) < static_cast<int32_t>(imm) ? 1u : 0u;
}
__attribute__((weak)) uint32_t psx_ws_backdrop_x(uint32_t x) { return x; }
__attribute__((weak)) uint32_t psx_ws_cull_bltz_hi(uint32_t rs) { return static_cast<int32_t>(rs) < 0 ? 1u : 0u; }
__attribute__((weak)) uint32_t psx_ws_cull_sxy_and(uint32_t acc, uint32_t vertex) { return acc & vertex; }
__attribute__((weak)) uint32_t psx_ws_site_result(const CPUState *, uint32_t, uint32_t, uint32_t value) { return value; }
__attribute__((weak)) uint32_t psx_ws_site_branch(const CPUState *, uint32_t, uint32_t, uint32_t taken) { return taken; }
__attribute__((weak)) uint32_t psx_ws_site_load(uint32_t, uint32_t, uint32_t value) { return value; }
}

// The block hook of the lockstep translations.
extern "C" __attribute__((visibility("default"))) void qv_isa_lockstep_block(CPUState *, uint32_t) {
  if (g_cpu) g_trace.push_back(state_hash(*g_cpu));
}
