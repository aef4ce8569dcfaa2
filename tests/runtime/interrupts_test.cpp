// The interrupt controller, the scheduled events and the interrupt check.
#include "runtime/exceptions/interrupts_links.h"
#include "runtime/exceptions/exception_state.h"
#include "runtime/include/psx_session.h"
#include "tests/runtime/core2_fixture.h"

namespace {

class Interrupts : public SampleMachine {
 protected:
  void TearDown() override {
    qv::exceptions::interrupts_set_serial_probe(nullptr, nullptr);
    psx_set_midframe_audio_pump(nullptr);
    SampleMachine::TearDown();
  }
};

// Serial-port stand-ins for the card hold.
int32_t s_card_active = 0;
uint32_t s_serial_seq = 0;
int32_t card_active() { return s_card_active; }
uint32_t serial_seq() { return s_serial_seq; }

int s_pumps = 0;
void count_pump() { ++s_pumps; }

TEST_F(Interrupts, CauseIp2FollowsPendingAndMaskThroughTheBus) {
  struct Case {
    uint32_t raise;
    uint32_t mask;
    bool ip2;
  };
  const Case cases[] = {{3, 0, false}, {3, 1u << 3, true}, {3, 1u << 4, false}, {11, 1u << 11, false}};
  for (const Case &c : cases) {
    i_stat = 0;
    psx_write_word(kIMask, 0);
    cpu.cop0[PSX_COP0_CAUSE] = 0;
    psx_irq_raise(c.raise, 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0u) << "raised line " << c.raise << " with the mask clear";
    psx_write_word(kIMask, c.mask);
    EXPECT_EQ((cpu.cop0[PSX_COP0_CAUSE] & 0x400u) != 0, c.ip2) << "line " << c.raise << " mask " << c.mask;
  }
  psx_write_word(kIStat, 0);  // acknowledge everything
  EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
}

TEST_F(Interrupts, CardTransferHoldsTheVblankUpToTenFrames) {
  qv::exceptions::interrupts_set_serial_probe(card_active, serial_seq);
  s_card_active = 1;
  s_serial_seq = 1;
  interrupts_service_scheduled_events();  // the serial port progressed now
  const uint64_t progress = psx_get_cycle_count();
  struct Case {
    uint32_t frames_since_progress;
    size_t vblanks;
  };
  for (const Case c : {Case{9, 0}, Case{10, 1}}) {
    psx_cycle_count = progress + static_cast<uint64_t>(c.frames_since_progress) * g_psx_vblank_cycles;
    interrupts_set_cycles_since_vblank(g_psx_vblank_cycles);
    g_gpu_calls.vblank_cycles.clear();
    interrupts_service_scheduled_events();
    EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), c.vblanks) << c.frames_since_progress << " frames";
  }
  // Without a card transfer nothing holds it.
  s_card_active = 0;
  interrupts_set_cycles_since_vblank(g_psx_vblank_cycles);
  g_gpu_calls.vblank_cycles.clear();
  interrupts_service_scheduled_events();
  EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), 1u);
}

TEST_F(Interrupts, TwoFrameLengthsAtOnceGiveTwoTicksAndTwoPumps) {
  s_pumps = 0;
  psx_set_midframe_audio_pump(count_pump);
  interrupts_advance_cycles(2 * g_psx_vblank_cycles + 5);
  EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), 2u);
  EXPECT_EQ(s_pumps, 2);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 5u) << "the remainder carries over";
  EXPECT_EQ(i_stat & 1u, 1u);
}

TEST_F(Interrupts, SpuSampleEventSwitch) {
  psx_set_midframe_audio_pump(count_pump);
  psx_write_half(0x1F801DAAu, 0x40);  // SPU interrupt enable
  struct Case {
    const char *value;  // null: unset
    bool on;
  };
  for (const Case &c : {Case{nullptr, true}, Case{"", true}, Case{"0", false}, Case{"00", true}, Case{"1", true}}) {
    if (c.value) set_env("PSX_SPU_SAMPLE_EVENTS", c.value);
    else unsetenv("PSX_SPU_SAMPLE_EVENTS");
    psx_runtime_switches_reset();
    psx_cycle_count = 768 * 10 + 100;
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), c.on ? 668u : PSX_CYCLES_NONE)
        << (c.value ? c.value : "(unset)");
  }
  unsetenv("PSX_SPU_SAMPLE_EVENTS");
  psx_runtime_switches_reset();
  psx_cycle_count = 768 * 11;
  EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 768u) << "on a boundary";
  s_pumps = 0;
  psx_spu_sample_event_service();
  EXPECT_EQ(s_pumps, 1);
  psx_write_half(0x1F801DAAu, 0);
  EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), PSX_CYCLES_NONE) << "SPU interrupt disabled";
}

extern "C" uint64_t g_spu_sample_mode_rejects, g_spu_sample_pump_null_rejects, g_spu_sample_ctrl_rejects;

// The scheduler's in-line view of the module against its calls, from each
// state of a table: the view lets nothing through before the switch is read
// (nor after it is forgotten), lets a catch-up through exactly while the
// sample event is off for the module's own reasons, and such a catch-up
// counts and moves what the calls count and move.
TEST_F(Interrupts, InLineCatchUpDoesWhatTheCallsDo) {
  struct Case {
    const char *value;  // PSX_SPU_SAMPLE_EVENTS; null: unset
    bool pump, spu_irq;
    uint64_t *reject;  // the counter an off event counts; null: the SPU decides, the module is asked
    bool probe = false;  // a stand-in for the serial port: the module is asked
  };
  const Case cases[] = {{nullptr, false, true, &g_spu_sample_pump_null_rejects},
                        {"0", false, true, &g_spu_sample_mode_rejects},
                        {"0", true, false, &g_spu_sample_mode_rejects},
                        {nullptr, true, false, nullptr},
                        {"00", false, false, &g_spu_sample_pump_null_rejects},
                        {"0", false, true, nullptr, true},
                        {"1", true, true, nullptr},
                        {"0", false, false, &g_spu_sample_mode_rejects}};
  const auto counts = [] {
    return std::vector<uint64_t>{g_spu_sample_deadline_queries, g_spu_sample_service_checks,
                                 g_spu_sample_mode_rejects, g_spu_sample_pump_null_rejects,
                                 g_spu_sample_ctrl_rejects};
  };
  for (const Case &c : cases) {
    const std::string what = std::string(c.value ? c.value : "(unset)") + (c.pump ? ", pump" : "") +
                             (c.spu_irq ? ", SPU interrupt enabled" : "") + (c.probe ? ", serial probe" : "");
    psx_set_midframe_audio_pump(c.pump ? count_pump : nullptr);
    qv::exceptions::interrupts_set_serial_probe(c.probe ? card_active : nullptr, c.probe ? serial_seq : nullptr);
    psx_write_half(0x1F801DAAu, c.spu_irq ? 0x40 : 0);
    if (c.value) setenv("PSX_SPU_SAMPLE_EVENTS", c.value, 1);
    else unsetenv("PSX_SPU_SAMPLE_EVENTS");
    psx_runtime_switches_reset();
    interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - 2000);
    EXPECT_FALSE(interrupts_quiet_for(0)) << what << ": the switch is not read yet";
    (void)interrupts_cycles_to_own_events();
    EXPECT_EQ(interrupts_quiet_for(1999), c.reject != nullptr) << what;
    EXPECT_FALSE(interrupts_quiet_for(2000)) << what << ": the vertical blank falls due";
    if (!c.reject) continue;
    psx_cycle_count = 768 * 5 + 1;  // not a sample boundary
    const std::vector<uint64_t> before = counts();
    const uint32_t in_line = interrupts_quiet_catch_up(1500);
    const std::vector<uint64_t> after_in_line = counts();
    const uint32_t since_in_line = interrupts_get_cycles_since_vblank();
    interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - 2000);
    EXPECT_EQ(interrupts_service_scheduled_events_query(), 2000u) << what;
    EXPECT_EQ(interrupts_advance_step_query(1500, 1), in_line) << what;
    const std::vector<uint64_t> after_calls = counts();
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), since_in_line) << what;
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(after_in_line[i] - before[i], after_calls[i] - after_in_line[i]) << what << ", count " << i;
    EXPECT_EQ(*c.reject - before[c.reject == &g_spu_sample_mode_rejects ? 2 : 3], 6u) << what;
  }
  unsetenv("PSX_SPU_SAMPLE_EVENTS");
  psx_runtime_switches_reset();
}

TEST_F(Interrupts, MaskedBySrTakesTheFastPathWithoutDelivery) {
  psx_write_word(kIMask, 1u << PSX_IRQ_DMA);
  psx_irq_raise(PSX_IRQ_DMA, 0);
  struct Case {
    uint32_t sr;
  };
  for (const Case c : {Case{kSrIm2}, Case{kSrIec}}) {
    cpu.cop0[PSX_COP0_SR] = c.sr;
    uint64_t fast_sr_before = 0, eval_before = 0;
    psx_interrupt_check_path_diag(nullptr, &fast_sr_before, nullptr, nullptr, &eval_before, nullptr);
    const uint32_t maint = psx_interrupt_fast_maintenance();
    psx_check_interrupts_at(&cpu, SAMPLE_GAME_ENTRY);
    uint64_t fast_sr = 0, eval = 0;
    psx_interrupt_check_path_diag(nullptr, &fast_sr, nullptr, nullptr, &eval, nullptr);
    EXPECT_EQ(fast_sr, fast_sr_before + 1) << "SR " << c.sr;
    EXPECT_EQ(eval, eval_before);
    EXPECT_EQ(psx_interrupt_fast_maintenance(), maint + 1);
    EXPECT_EQ(g_sample.runs_ram + g_sample.runs_bev, 0u);
  }
  EXPECT_EQ(psx_interrupt_total_checks(), 0u) << "no evaluation, so no poll round either";
}

TEST_F(Interrupts, DeliveryNeededPredicate) {
  uint64_t irq0 = 0, none0 = 0, sr0 = 0;
  psx_interrupt_delivery_diag(nullptr, &irq0, &none0, &sr0, nullptr, nullptr);
  EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0) << "nothing pending";
  psx_write_word(kIMask, 1u << PSX_IRQ_CDROM);
  psx_irq_raise(PSX_IRQ_CDROM, 0);
  EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0) << "SR lacks IEc and IM2";
  cpu.cop0[PSX_COP0_SR] = kSrIec | kSrIm2;
  EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 1);
  uint64_t irq = 0, none = 0, sr = 0;
  psx_interrupt_delivery_diag(nullptr, &irq, &none, &sr, nullptr, nullptr);
  EXPECT_EQ(irq - irq0, 1u);
  EXPECT_EQ(none - none0, 1u);
  EXPECT_EQ(sr - sr0, 1u);
}

TEST_F(Interrupts, DispatchEntryCheckRunsOncePerCycleAndPc) {
  // A software interrupt pending with IEc clear: evaluated, never delivered.
  cpu.cop0[PSX_COP0_CAUSE] |= 0x100u;
  cpu.cop0[PSX_COP0_SR] = 0x100u;
  auto evaluations = [] {
    uint64_t eval = 0;
    psx_interrupt_check_path_diag(nullptr, nullptr, nullptr, nullptr, &eval, nullptr);
    return eval;
  };
  const uint64_t e0 = evaluations();
  psx_check_interrupts_dispatch_entry(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(evaluations(), e0 + 1);
  EXPECT_EQ(psx_last_irq_check_pc(), SAMPLE_GAME_ENTRY);
  EXPECT_EQ(psx_interrupts_checked_at_current_cycle(0x00010000u), 1);
  psx_check_interrupts_dispatch_entry(&cpu, 0xA0010000u);  // the same word through KSEG1
  EXPECT_EQ(evaluations(), e0 + 1);
  psx_check_interrupts_dispatch_entry(&cpu, SAMPLE_GAME_POLL);
  EXPECT_EQ(evaluations(), e0 + 2);
  psx_advance_cycles(1);
  psx_check_interrupts_dispatch_entry(&cpu, SAMPLE_GAME_POLL);
  EXPECT_EQ(evaluations(), e0 + 3);
  EXPECT_EQ(g_sample.runs_ram + g_sample.runs_bev, 0u);
}

// The dispatch-entry check answers a quiet state with the block end's quiet
// test; in every state it must leave what the whole check leaves: counters as
// the diagnostics read them, the clock, the latches and any delivery.
// The check path's counters, read now, and their growth since a reading.
struct PathCounts {
  uint64_t entry = 0, fast_sr = 0, fast_none = 0, mid = 0, eval = 0, delivered = 0;
  static PathCounts now() {
    PathCounts p;
    psx_interrupt_check_path_diag(&p.entry, &p.fast_sr, &p.fast_none, &p.mid, &p.eval, &p.delivered);
    return p;
  }
  PathCounts since(const PathCounts &b) const {
    return {entry - b.entry, fast_sr - b.fast_sr, fast_none - b.fast_none,
            mid - b.mid,     eval - b.eval,       delivered - b.delivered};
  }
  bool operator==(const PathCounts &) const = default;
};

// Moves the clock past any cool-down an earlier delivery left.
void pass_delivery_cooldown() {
  uint64_t cooldown = 0;
  psx_get_freeze_diag(nullptr, nullptr, nullptr, &cooldown, nullptr, nullptr);
  psx_cycle_count += cooldown + 64;
}

TEST_F(Interrupts, DispatchEntryQuietTestLeavesWhatTheWholeCheckLeaves) {
  constexpr uint32_t kPc = SAMPLE_GAME_POLL;
  constexpr uint32_t kDma = 1u << PSX_IRQ_DMA;
  struct Case {
    const char *what;
    uint32_t lines;        // raised and unmasked
    uint32_t sr, soft;     // SR, Cause software bits
    uint32_t batch;        // charged, not yet in the clock
    uint32_t fast_checks;  // fast-path checks so far
    bool state_changed;    // the quiet summary cleared since the last check
    bool quiet;            // the quick form answers without the whole check
  };
  const Case cases[] = {
      {"nothing pending", 0, kSrIec | kSrIm2, 0, 0, 100, false, true},
      {"pending, IEc clear", kDma, kSrIm2, 0, 0, 100, false, true},
      {"pending, IM2 clear", kDma, kSrIec, 0, 0, 100, false, true},
      {"pending and enabled: delivered", kDma, kSrIec | kSrIm2, 0, 0, 100, false, false},
      {"software interrupt, IEc clear", 0, 0x100u, 0x100u, 0, 100, false, false},
      {"software interrupt taken", 0, kSrIec | 0x100u, 0x100u, 0, 100, false, false},
      {"a batch not yet in the clock", 0, kSrIec | kSrIm2, 0, 12, 100, false, false},
      {"the maintenance poll's turn", 0, kSrIec | kSrIm2, 0, 0, 16383, false, false},
      {"masked, the maintenance poll's turn", kDma, kSrIm2, 0, 0, 16383, false, false},
      {"quiet summary cleared", 0, kSrIec | kSrIm2, 0, 0, 100, true, false},
  };
  struct Observed {
    PathCounts path;
    uint64_t total, clock;
    uint32_t maintenance, dispatches, last_pc, pc, quiet, handler_runs, istat, cause, sr;
    bool checked_now;
    bool operator==(const Observed &) const = default;
  };
  bool quiet_first = false;  // the first call took the quiet test
  auto run = [&](const Case &c, void (*form)(CPUState *, uint32_t)) {
    sample_code_reset();
    g_sample.ack[1] = c.lines;
    // Past any cool-down of an earlier delivery, then a whole check in a
    // state with nothing to do, as a block end before the call would leave.
    pass_delivery_cooldown();
    i_stat = 0;
    psx_write_word(kIMask, c.lines);
    cpu.cop0[PSX_COP0_SR] = 0;
    cpu.cop0[PSX_COP0_CAUSE] &= ~0x300u;
    psx_check_interrupts_at(&cpu, 0x80010400u);
    if (c.lines) psx_write_word(kIStat, c.lines);
    i_stat = c.lines;
    psx_irq_refresh_cause_ip2();
    cpu.cop0[PSX_COP0_SR] = c.sr;
    cpu.cop0[PSX_COP0_CAUSE] |= c.soft;
    g_psx_cyc_batch = c.batch;
    g_psx_irq_fast_checks = c.fast_checks;
    if (c.state_changed) psx_interrupts_state_changed();
    Observed o{};
    const PathCounts path_before = PathCounts::now();
    const uint64_t total = psx_interrupt_total_checks(), clock = psx_get_cycle_count();
    const uint32_t dispatches = psx_interrupt_dispatch_count();
    cpu.pc = 0;
    const uint64_t quiet_checks = g_psx_irq_quiet_counters.checks;
    form(&cpu, kPc);
    quiet_first = g_psx_irq_quiet_counters.checks != quiet_checks;
    form(&cpu, kPc);  // again at the same cycle and pc
    o.path = PathCounts::now().since(path_before);
    o.total = psx_interrupt_total_checks() - total;
    o.clock = psx_get_cycle_count() - clock;
    o.maintenance = psx_interrupt_fast_maintenance();
    o.dispatches = psx_interrupt_dispatch_count() - dispatches;
    o.last_pc = psx_last_irq_check_pc();
    o.checked_now = psx_last_irq_check_cycle() == psx_get_cycle_count();
    o.pc = cpu.pc;
    o.quiet = g_psx_irq_quiet;
    o.handler_runs = g_sample.runs_ram + g_sample.runs_bev;
    o.istat = i_stat;
    o.cause = cpu.cop0[PSX_COP0_CAUSE];
    o.sr = cpu.cop0[PSX_COP0_SR];
    return o;
  };
  for (const Case &c : cases) {
    const Observed whole = run(c, psx_check_interrupts_dispatch_entry_reference);
    const Observed quick = run(c, psx_check_interrupts_dispatch_entry);
    EXPECT_EQ(quiet_first, c.quiet) << c.what;
    EXPECT_TRUE(whole == quick) << c.what;
  }
  const Observed delivered = run(cases[3], psx_check_interrupts_dispatch_entry);
  EXPECT_EQ(delivered.handler_runs, 1u) << "the enabled interrupt is taken at entry";
}

// Inside a handler that runs with interrupts disabled, the block end of
// translated code folds the batch and counts the check in line; in every
// state it must leave what the flush and the whole check leave: the counters
// as the diagnostics read them, the clock, the batch and the latches.
struct HandlerBlockEndCase {
  const char *what;
  uint32_t sr_set;      // SR bits the handler sets before the block end
  uint32_t batch;       // charged, not yet in the clock
  uint32_t to_deadline; // 0: the deadline stays where it is
  bool conservative;    // conservative event stepping
  bool state_changed;   // the summaries cleared since the last block end
  bool quiet;           // the block end answers in line
};
const HandlerBlockEndCase kHandlerBlockEnds[] = {
    {"IEc clear, a batch to fold", 0, 12, 0, false, false, true},
    {"IEc clear, nothing charged", 0, 0, 0, false, false, true},
    {"IEc clear, the batch reaches the deadline", 0, 40, 30, false, false, false},
    {"IEc set again by the handler", kSrIec | kSrIm2, 12, 0, false, false, false},
    {"conservative event stepping", 0, 12, 0, true, false, false},
    {"summaries cleared", 0, 12, 0, false, true, false},
};
struct HandlerBlockEndSeen {
  PathCounts path;
  uint64_t total, clock;
  uint32_t batch, limit, maintenance, last_pc, handler_runs;
  bool operator==(const HandlerBlockEndSeen &) const = default;
};
const HandlerBlockEndCase *s_handler_case = nullptr;
void (*s_handler_form)(CPUState *, uint32_t) = nullptr;
HandlerBlockEndSeen s_handler_seen{};
bool s_handler_inline = false;

void block_end_reference(CPUState *cpu, uint32_t pc) {
  psx_cyc_batch_flush();
  psx_check_interrupts_quiet_at(cpu, pc);
}
void block_end_fast(CPUState *cpu, uint32_t pc) { psx_block_end_at(cpu, pc); }

// Runs in the handler: one block end that leaves the state for the next,
// then the case's block end, observed.
void handler_block_end(CPUState *cpu) {
  const HandlerBlockEndCase &c = *s_handler_case;
  constexpr uint32_t kPc = 0x00000520u;
  s_handler_form(cpu, kPc);
  cpu->cop0[PSX_COP0_SR] |= c.sr_set;
  g_psx_cyc_batch = c.batch;
  if (c.conservative) {
    g_event_step_conservative = 1;
    g_psx_attention = 1;  // as the switch's setter does
  }
  if (c.to_deadline) psx_next_service_cycle = psx_cycle_count + c.to_deadline;
  if (c.state_changed) psx_interrupts_state_changed();
  HandlerBlockEndSeen o{};
  const PathCounts path_before = PathCounts::now();
  const uint64_t total = psx_interrupt_total_checks(), clock = psx_cycle_count;
  const uint32_t maintenance = psx_interrupt_fast_maintenance(), runs = g_sample.runs_ram + g_sample.runs_bev;
  const uint64_t inline_checks = g_psx_irq_quiet_counters.handler;
  s_handler_form(cpu, kPc);
  s_handler_inline = g_psx_irq_quiet_counters.handler != inline_checks;
  o.path = PathCounts::now().since(path_before);
  o.total = psx_interrupt_total_checks() - total;
  o.clock = psx_cycle_count - clock;
  o.batch = g_psx_cyc_batch;
  o.limit = g_psx_cyc_batch_limit;
  o.maintenance = psx_interrupt_fast_maintenance() - maintenance;
  o.last_pc = psx_last_irq_check_pc();
  o.handler_runs = g_sample.runs_ram + g_sample.runs_bev - runs;
  s_handler_seen = o;
  g_event_step_conservative = 0;
  cpu->cop0[PSX_COP0_SR] &= ~c.sr_set;
}

// Every check leaves by exactly one of its paths (fast status, fast none,
// mid or the evaluation); delivered counts the interrupts it took.
PathCounts s_in_handler_path{};
void check_in_handler(CPUState *cpu) {
  const PathCounts before = PathCounts::now();
  psx_check_interrupts_at(cpu, 0x00000520u);
  s_in_handler_path = PathCounts::now().since(before);
}

// The session's savestate poll, counted.
int s_savestate_polls = 0;

TEST_F(Interrupts, EveryCheckLeavesByOnePathAndCountsWhatItDelivers) {
  constexpr uint32_t kDma = 1u << PSX_IRQ_DMA;
  PsxSessionHooks hooks{};
  hooks.savestate_poll = [](CPUState *, uint32_t) { ++s_savestate_polls; };
  psx_session_register(&hooks);
  // An evaluated check outside a handler polls the session at once; a fast
  // path polls only at its 16,384th check (below).
  struct Case {
    const char *what;
    uint32_t lines, sr, soft;
    int idle_skip;
    uint64_t entry, fast_sr, fast_none, mid, eval, delivered;
    int polls;
  };
  const Case kCases[] = {
      {"nothing pending", 0, kSrIec | kSrIm2, 0, 0, 1, 0, 1, 0, 0, 0, 0},
      {"pending, IEc clear", kDma, kSrIm2, 0, 0, 1, 1, 0, 0, 0, 0, 0},
      {"nothing pending, idle skip on", 0, kSrIec | kSrIm2, 0, 1, 1, 0, 0, 1, 0, 0, 0},
      {"software interrupt, IEc clear", 0, 0x100u, 0x100u, 0, 1, 0, 0, 0, 1, 0, 1},
      // The handler's way back checks once more, with nothing left pending.
      {"pending and enabled", kDma, kSrIec | kSrIm2, 0, 0, 2, 0, 0, 0, 2, 1, 1},
  };
  for (const Case &c : kCases) {
    g_psx_irq_fast_checks = 1;
    s_savestate_polls = 0;
    sample_code_reset();
    g_sample.ack[1] = c.lines;
    pass_delivery_cooldown();
    i_stat = 0;
    psx_write_word(kIMask, c.lines);
    if (c.lines) psx_irq_raise(PSX_IRQ_DMA, 0);
    cpu.cop0[PSX_COP0_SR] = c.sr;
    cpu.cop0[PSX_COP0_CAUSE] = (cpu.cop0[PSX_COP0_CAUSE] & ~0x300u) | c.soft;
    g_idle_skip_enabled = c.idle_skip;
    const PathCounts before = PathCounts::now();
    psx_check_interrupts_at(&cpu, SAMPLE_GAME_POLL);
    const PathCounts d = PathCounts::now().since(before);
    EXPECT_EQ(d.entry, c.entry) << c.what;
    EXPECT_EQ(d.fast_sr, c.fast_sr) << c.what;
    EXPECT_EQ(d.fast_none, c.fast_none) << c.what;
    EXPECT_EQ(d.mid, c.mid) << c.what;
    EXPECT_EQ(d.eval, c.eval) << c.what;
    EXPECT_EQ(d.delivered, c.delivered) << c.what;
    EXPECT_EQ(s_savestate_polls, c.polls) << c.what;
    cpu.cop0[PSX_COP0_CAUSE] &= ~0x300u;
  }
  g_idle_skip_enabled = 0;

  // 16,384 checks on a fast path poll once, at the last of them.
  sample_code_reset();
  pass_delivery_cooldown();
  i_stat = 0;
  psx_write_word(kIMask, kDma);
  psx_irq_raise(PSX_IRQ_DMA, 0);
  cpu.cop0[PSX_COP0_SR] = kSrIm2;
  g_psx_irq_fast_checks = 0;
  s_savestate_polls = 0;
  for (int i = 1; i < 16384; ++i) psx_check_interrupts_at(&cpu, SAMPLE_GAME_POLL);
  EXPECT_EQ(s_savestate_polls, 0);
  psx_check_interrupts_at(&cpu, SAMPLE_GAME_POLL);
  EXPECT_EQ(s_savestate_polls, 1);
  psx_session_register(nullptr);

  // Inside the handler, which runs with IEc clear, a check leaves mid.
  sample_code_reset();
  g_sample.ack[1] = kDma;
  g_sample.hook[1] = check_in_handler;
  pass_delivery_cooldown();
  raise_enabled(PSX_IRQ_DMA);
  psx_check_interrupts_at(&cpu, SAMPLE_GAME_POLL);
  ASSERT_EQ(g_sample.runs_ram + g_sample.runs_bev, 1u) << "the handler ran";
  const PathCounts expected{1, 0, 0, 1, 0, 0};
  EXPECT_TRUE(s_in_handler_path == expected)
      << "entry " << s_in_handler_path.entry << " mid " << s_in_handler_path.mid << " eval " << s_in_handler_path.eval;
}

TEST_F(Interrupts, HandlerBlockEndLeavesWhatTheFlushAndTheWholeCheckLeave) {
  auto run = [&](const HandlerBlockEndCase &c, void (*form)(CPUState *, uint32_t)) {
    sample_code_reset();
    g_sample.ack[1] = 1u << PSX_IRQ_DMA;
    g_sample.hook[1] = handler_block_end;
    s_handler_case = &c;
    s_handler_form = form;
    s_handler_seen = {};
    pass_delivery_cooldown();
    raise_enabled(PSX_IRQ_DMA);
    psx_check_interrupts_at(&cpu, SAMPLE_GAME_POLL);
    EXPECT_EQ(g_sample.runs_ram + g_sample.runs_bev, 1u) << c.what << ": the handler ran";
    return s_handler_seen;
  };
  for (const HandlerBlockEndCase &c : kHandlerBlockEnds) {
    const HandlerBlockEndSeen whole = run(c, block_end_reference);
    const HandlerBlockEndSeen quick = run(c, block_end_fast);
    EXPECT_EQ(s_handler_inline, c.quiet) << c.what;
    EXPECT_TRUE(whole == quick) << c.what;
    EXPECT_EQ(whole.path.entry, 1u) << c.what;
  }
  // Once the handler has returned, a block end is no longer one inside it,
  // whatever SR holds.
  cpu.cop0[PSX_COP0_SR] = kSrIm2;
  const uint64_t inline_checks = g_psx_irq_quiet_counters.handler;
  psx_block_end_at(&cpu, SAMPLE_GAME_POLL);
  psx_block_end_at(&cpu, SAMPLE_GAME_POLL);
  EXPECT_EQ(g_psx_irq_quiet_counters.handler, inline_checks);
}

TEST_F(Interrupts, SnapshotFieldsAreBoundedToWhatTheControllerHolds) {
  constexpr uint32_t kSecond = 50 * PSX_PAL_FRAME_CYCLES;
  struct Case {
    const char *what;
    uint32_t stat, mask, since;
    bool accepted;
  };
  const Case kCases[] = {
      {"all eleven lines pending and enabled", 0x7FF, 0x7FF, 0, true},
      {"a twelfth status line", 0xFFF, 0, 0, false},
      {"a twelfth mask line", 0, 0x800, 0, false},
      {"a vertical blank held for a second", 0, 0, kSecond, true},
      {"one cycle more", 0, 0, kSecond + 1, false},
      {"2^32 - 1 cycles since the vertical blank", 0, 0, 0xFFFFFFFF, false},
  };
  i_stat = 0x5;
  const uint32_t since_before = interrupts_get_cycles_since_vblank();
  uint8_t good[PSX_INTERRUPTS_SNAPSHOT_BYTES];
  ASSERT_EQ(interrupts_snapshot_write(good, sizeof good), sizeof good);
  for (const Case &c : kCases) {
    uint8_t b[PSX_INTERRUPTS_SNAPSHOT_BYTES];
    const uint32_t words[3] = {c.stat, c.mask, c.since};
    for (int i = 0; i < 12; ++i) b[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    EXPECT_EQ(interrupts_snapshot_validate(b, sizeof b), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(interrupts_snapshot_read(b, sizeof b), c.accepted ? 1 : 0) << c.what;
    EXPECT_EQ(i_stat, c.accepted ? c.stat : 0x5u) << c.what;
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), c.accepted ? c.since : since_before) << c.what;
    EXPECT_EQ(interrupts_snapshot_validate(b, 8), (c.stat | c.mask) <= 0x7FF ? 1 : 0) << c.what << " (8 bytes)";
    ASSERT_EQ(interrupts_snapshot_read(good, sizeof good), 1);
  }
}

TEST_F(Interrupts, SnapshotSectionAcceptsTheOlderEightBytes) {
  i_stat = 0x85;
  psx_write_word(kIMask, 0x05);
  interrupts_set_cycles_since_vblank(1234);
  uint8_t buf[PSX_INTERRUPTS_SNAPSHOT_BYTES];
  ASSERT_EQ(interrupts_snapshot_write(buf, sizeof buf), sizeof buf);
  interrupts_init();
  EXPECT_EQ(interrupts_snapshot_read(buf, 11), 0);
  EXPECT_EQ(interrupts_snapshot_read(buf, 8), 1);
  EXPECT_EQ(i_stat, 0x85u);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
  EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u);
  ASSERT_EQ(interrupts_snapshot_read(buf, sizeof buf), 1);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 1234u);
}

}  // namespace
