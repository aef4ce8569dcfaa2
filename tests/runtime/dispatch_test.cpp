// The dispatcher: claims, BIOS windows, game rows, guest calls, game start.
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "dyncode/dispatch/dirty_ram_dispatch.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_guest_tty.h"
#include "runtime/include/psx_overlay_loader.h"
#include "runtime/include/psx_session.h"
#include "tests/runtime/core2_fixture.h"

namespace {

constexpr uint32_t kJrT0 = 0x01000008u;

class Dispatch : public SampleMachine {
 protected:
  void SetUp() override {
    SampleMachine::SetUp();
    cpu.gpr[31] = SAMPLE_HALT;
  }
  void TearDown() override {
    g_psx_bios_hle_hook = nullptr;
    SampleMachine::TearDown();
  }
  void write_words(uint32_t addr, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      psx_write_word(addr, w);
      addr += 4;
    }
  }
  struct FormStep {
    const char *what;
    uint32_t addr;
    void (*before)();
  };
  // Dispatches every step twice (the second meets what the first left
  // remembered), in the plain form and then in the fast one, and expects the
  // same trace from both: what `observe` sees after each dispatch, less
  // (`since`) what it saw at the start of the form. Returns the fast form's.
  template <class Observe, class Since>
  auto run_both_forms(std::span<const FormStep> steps, Observe observe, Since since) {
    std::vector<decltype(observe())> seen[2];
    for (int plain = 1; plain >= 0; --plain) {
      TearDown();
      SetUp();
      set_env("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
      psx_dispatch_use_plain_form(plain);
      g_dirty_ram_last_unsupported_pc = 0;
      const auto base = observe();  // the counters run on across boots
      for (const FormStep &st : steps) {
        if (st.before) st.before();
        for (int twice = 0; twice < 2; ++twice) {
          cpu.gpr[31] = SAMPLE_HALT;
          psx_dispatch(&cpu, st.addr);
          seen[plain].push_back(since(observe(), base));
        }
      }
    }
    EXPECT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size() && i < seen[1].size(); ++i)
      EXPECT_TRUE(seen[0][i] == seen[1][i]) << steps[i / 2].what;
    return seen[0];
  }
  uint64_t cycles_of(uint32_t pc) {
    const uint64_t before = psx_get_cycle_count();
    psx_dispatch(&cpu, pc);
    return psx_get_cycle_count() - before;
  }
};

TEST_F(Dispatch, CallVectorStubsLandOnTheirTargetWithT0) {
  set_env("PSX_ICACHE", "0");  // only the instruction steps cost
  struct Case {
    uint32_t vector;
    bool lui_form;
    uint64_t cycles;  // stub steps plus the target's
  };
  // ADDIU t0, zero, 0x540 reaches the kernel function (jr ra; nop: 2 steps);
  // LUI t0, 0xBFC0 / ADDIU t0, t0, 0x300 reaches the halt (no steps).
  const Case cases[] = {{0xA0, false, 3 + 2}, {0xB0, true, 4}, {0xC0, false, 3 + 2}, {0xA0, true, 4}};
  for (const Case &c : cases) {
    if (c.lui_form) write_words(c.vector, {0x3C08BFC0u, 0x25080300u, kJrT0, 0});
    else write_words(c.vector, {0x24080540u, kJrT0, 0, 0});
    cpu.gpr[8] = 0;
    cpu.gpr[31] = SAMPLE_HALT;
    EXPECT_EQ(cycles_of(c.vector), c.cycles) << std::hex << c.vector;
    EXPECT_EQ(cpu.gpr[8], c.lui_form ? SAMPLE_HALT : SAMPLE_KERNEL_FN);
  }
  // Any other words: the normal search, which finds the table's row at 0xA0.
  write_words(0xA0, {0x3C08BFC0u, 0x25080300u, kJrT0, 0x00000001u});
  cpu.gpr[8] = 0;
  psx_dispatch(&cpu, 0xA0);
  EXPECT_EQ(g_sample.runs_a0_row, 1u);
  EXPECT_EQ(cpu.gpr[8], 0u);
}

TEST_F(Dispatch, HooksClaimInOrder) {
  write_words(0xB0, {0x24080540u, kJrT0, 0, 0});
  // The kernel-call hook comes before the stub and continues at ra.
  g_psx_bios_hle_hook = [](CPUState *, uint32_t phys) { return phys == 0xB0 ? 1 : 0; };
  cpu.gpr[8] = 0;
  psx_dispatch(&cpu, 0xB0);
  EXPECT_EQ(cpu.gpr[8], 0u);
  EXPECT_EQ(g_sample.runs_kernel_fn, 0u);
  // An override takes a table function before the table does.
  g_psx_bios_hle_hook = nullptr;
  ASSERT_EQ(func_override_add("shell", SAMPLE_SHELL_FN, [](CPUState *) { return 1; }, 0), PSX_FUNC_OVERRIDE_ADDED);
  func_override_install();
  psx_dispatch(&cpu, SAMPLE_SHELL_FN);
  EXPECT_EQ(g_sample.runs_shell_fn, 0u);
}

TEST_F(Dispatch, ShellWindowRunsFromItsRomImageAndKusegIsASegmentMiss) {
  const uint64_t misses = psx_segment_miss_total();
  psx_dispatch(&cpu, SAMPLE_SHELL_FN);
  EXPECT_EQ(g_sample.runs_shell_fn, 1u);
  EXPECT_EQ(psx_segment_miss_total(), misses);
  psx_dispatch(&cpu, SAMPLE_SHELL_FN & 0x1FFFFFFFu);
  EXPECT_EQ(g_sample.runs_shell_fn, 2u) << "runs anyway";
  ASSERT_EQ(psx_segment_miss_total(), misses + 1);
  PsxSegmentMiss m{};
  psx_segment_miss_get(&m, static_cast<uint32_t>(psx_segment_miss_total() - 1));
  EXPECT_EQ(m.addr, 0x00030000u);
  EXPECT_EQ(m.home, SAMPLE_SHELL_FN);
  EXPECT_EQ(m.kind, 1u);
  // After the game started the run-time code layer is asked first; when it
  // declines, the table still runs the shell.
  fntrace_restore_game_started(1);
  psx_dispatch(&cpu, SAMPLE_SHELL_FN);
  EXPECT_EQ(g_sample.runs_shell_fn, 3u);
}

TEST_F(Dispatch, KernelRowsRunOnlyWhileRamMatchesTheRom) {
  set_env("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  psx_dispatch(&cpu, SAMPLE_KERNEL_ROM);
  EXPECT_EQ(g_sample.runs_kernel_fn, 1u) << "the ROM image address runs the RAM row";
  psx_dispatch(&cpu, SAMPLE_KERNEL_FN);
  EXPECT_EQ(g_sample.runs_kernel_fn, 2u);
  psx_write_word(0x80000544u, 0xFFFFFFFFu);  // the kernel code in RAM changed
  psx_dispatch(&cpu, SAMPLE_KERNEL_FN);
  EXPECT_EQ(g_sample.runs_kernel_fn, 2u);
  // The interpreter runs the changed code instead, up to the word that is no
  // instruction.
  EXPECT_EQ(g_dirty_ram_last_unsupported_pc, SAMPLE_KERNEL_FN + 4);
  EXPECT_EQ(g_dirty_ram_last_unsupported_insn, 0xFFFFFFFFu);
}

// The dispatcher remembers the table's answer for recent addresses; the
// answer belongs to one layout and its rows, never to the address alone.
TEST_F(Dispatch, RememberedTableAnswersFollowTheLayout) {
  static uint32_t other_runs = 0;
  static BiosDispatchEntry other_rows[16];
  static PsxBiosDispatchLayout other;
  other = sample_psx_bios_layout;
  ASSERT_LE(other.row_count, 16u);
  for (uint32_t i = 0; i < other.row_count; ++i) {
    other_rows[i] = sample_psx_bios_layout.rows[i];
    if (other_rows[i].addr == 0x1FC02000u)
      other_rows[i].fn = [](CPUState *c) {
        ++other_runs;
        c->pc = c->gpr[31];
      };
  }
  other.rows = other_rows;
  struct Step {
    const char *what;
    const PsxBiosDispatchLayout *layout;
    uint32_t row_count;  // of the layout used
    uint32_t shell_runs, other_runs;
  };
  const Step kSteps[] = {
      {"the built layout runs its shell row", &sample_psx_bios_layout, 0, 1, 0},
      {"another table under the same windows runs its own row", &other, 0, 1, 1},
      {"and again from the remembered answer", &other, 0, 1, 2},
      {"the first layout is not answered from the second's", &sample_psx_bios_layout, 0, 2, 2},
      {"a table cut short before the row does not find it", &other, 6, 2, 2},
      {"its full length finds it again", &other, 7, 2, 3},
  };
  set_env("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  psx_write_word(SAMPLE_SHELL_FN, 0xFFFFFFFFu);  // no row: the interpreter stops at once
  other_runs = 0;
  for (const Step &st : kSteps) {
    if (st.row_count) other.row_count = st.row_count;
    g_psx_bios_layout = st.layout;
    cpu.gpr[31] = SAMPLE_HALT;
    psx_dispatch_impl(&cpu, SAMPLE_SHELL_FN, 0);
    EXPECT_EQ(g_sample.runs_shell_fn, st.shell_runs) << st.what;
    EXPECT_EQ(other_runs, st.other_runs) << st.what;
  }
  g_psx_bios_layout = &sample_psx_bios_layout;
}

// The remembered table answers take the plain steps' place only where they
// lead to the same run: every case, dispatched twice so the second meets the
// remembered answer, leaves the same trace in both forms.
TEST_F(Dispatch, RememberedAnswersRunWhatThePlainStepsRun) {
  struct Seen {
    uint32_t kernel, shell, a0, entry, pc, ra, t0, unsupported_pc;
    uint64_t cycles, misses, hits, native_hits, verifies, invalidations;
    bool operator==(const Seen &) const = default;
  };
  const FormStep kSteps[] = {
      {"a verified kernel body", SAMPLE_KERNEL_FN, nullptr},
      {"its ROM image address", SAMPLE_KERNEL_ROM, nullptr},
      {"the shell through its window", SAMPLE_SHELL_FN, nullptr},
      {"the shell's kuseg address is a segment miss", SAMPLE_SHELL_FN & 0x1FFFFFFFu, nullptr},
      {"game text", SAMPLE_GAME_RETURN, nullptr},
      {"a ROM row", SAMPLE_HALT, nullptr},
      {"a call vector stub", 0xA0, [] {
         psx_write_word(0xA0, 0x24080540u);
         psx_write_word(0xA4, kJrT0);
       }},
      {"the vector's words changed: its row", 0xA0, [] { psx_write_word(0xA4, 0); }},
      {"the stub written again", 0xA0, [] { psx_write_word(0xA4, kJrT0); }},
      {"no row: the interpreter", 0x2000, [] { psx_write_word(0x2000, 0xFFFFFFFFu); }},
      {"a kernel body changed by a store", SAMPLE_KERNEL_FN, [] { psx_write_word(0x80000544u, 0xFFFFFFFFu); }},
      {"and written back", SAMPLE_KERNEL_FN, [] { psx_write_word(0x80000544u, psx_read_word(0xBFC01044u)); }},
      {"an override that makes a guest call and declines", SAMPLE_HALT,
       [] {
         func_override_add("decline", SAMPLE_HALT,
                           [](CPUState *c) {
                             func_override_guest_call(c, SAMPLE_KERNEL_FN, 0x80010400u);
                             return 0;
                           },
                           0);
         func_override_install();
       }},
      {"an override registered on the kernel body", SAMPLE_KERNEL_FN,
       [] {
         func_override_add("k", SAMPLE_KERNEL_FN, [](CPUState *) { return 1; }, 0);
         func_override_install();
       }},
  };
  auto observe = [&] {
    PsxKernelBlessStats b{};
    psx_kernel_bless_stats(&b);
    return Seen{g_sample.runs_kernel_fn,   g_sample.runs_shell_fn,   g_sample.runs_a0_row,
                g_sample.runs_entry,       cpu.pc,                   cpu.gpr[31],
                cpu.gpr[8],                g_dirty_ram_last_unsupported_pc, psx_get_cycle_count(),
                psx_segment_miss_total(),  g_dispatch_static_hits,   b.native_hits,
                b.verifies,                b.invalidations};
  };
  const auto seen = run_both_forms(kSteps, observe, [](Seen now, const Seen &base) {
    now.cycles -= base.cycles, now.misses -= base.misses, now.hits -= base.hits;
    now.native_hits -= base.native_hits, now.verifies -= base.verifies;
    now.invalidations -= base.invalidations;
    return now;
  });
  ASSERT_GE(seen.size(), 2u);
  EXPECT_GT(seen[1].native_hits, seen[0].native_hits) << "the remembered kernel body is still verified";
}

// Game text the table has no row for is remembered too, and so is a game
// row whose text was found clean. Every step below that can turn either
// answer (a store, a code load, dirty pages from a snapshot, a resync after
// a restore, another image, a switch, the text windows) comes right after a
// step that filled them, with the code at the entry changed where the plain
// steps would notice; each dispatch leaves the same trace in both forms.
TEST_F(Dispatch, RememberedGameAnswersRunWhatThePlainStepsRun) {
  struct Seen {
    uint32_t entry, pc, ra, unsupported_pc;
    uint64_t cycles, blocked, mismatches, window, blocks;
    bool operator==(const Seen &) const = default;
  };
  constexpr uint32_t kAt = SAMPLE_GAME_ENTRY;
  static auto raw = [](uint32_t addr, uint32_t word) {  // RAM changed behind the store hooks
    std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFu), &word, 4);
  };
  static auto image = [](uint32_t base) {
    dirty_ram_register_text_image(base, sample_text_image + (base - 0x10000u), SAMPLE_TEXT_BYTES - (base - 0x10000u));
  };
  static auto changed = [] { raw(SAMPLE_GAME_ENTRY + 8, 0xFFFFFFFFu); };
  static void (*const clean_again)() = [] {  // undoes every step's change
    unsetenv("PSX_FORCE_INTERP");
    psx_runtime_switches_reset();
    g_overlay_region_floor = 0x98000u;
    g_text_image_lo = 0x10000u;
    raw(SAMPLE_GAME_ENTRY, 0);
    raw(SAMPLE_GAME_ENTRY + 8, 0);
    dirty_ram_clear_image_baseline();
    image(0x10000u);
  };
  static uint32_t words[PSX_DIRTY_BITMAP_WORDS];
  const FormStep kSteps[] = {
      {"a game function", kAt, nullptr},
      {"its code changed by a store", kAt, [] { psx_write_word(SAMPLE_GAME_ENTRY + 8, 0xFFFFFFFFu); }},
      {"written back", kAt, [] { psx_write_word(SAMPLE_GAME_ENTRY + 8, 0); }},
      {"the image registered again", kAt, [] { image(0x10000u); }},
      {"code loaded over it", kAt, [] {
         changed();
         dirty_ram_mark_executable_range(SAMPLE_GAME_ENTRY & 0x1FFFFFu, 16);
       }},
      {"clean again", kAt, clean_again},
      {"code loaded over its first word", kAt, [] {
         raw(SAMPLE_GAME_ENTRY, 0xFFFFFFFFu);
         dirty_ram_mark_executable_range(SAMPLE_GAME_ENTRY & 0x1FFFFFu, 4);
       }},
      {"clean again", kAt, clean_again},
      {"dirty pages from a snapshot", kAt, [] {
         changed();
         for (uint32_t i = 0; i < PSX_DIRTY_BITMAP_WORDS; ++i) words[i] = dirty_ram_get_bitmap_word(i);
         words[0x10 >> 5] |= 1u << (0x10 & 31);
         dirty_ram_set_bitmap_words(words, PSX_DIRTY_BITMAP_WORDS);
       }},
      {"clean again", kAt, clean_again},
      {"RAM restored unlike the image", kAt, [] {
         changed();
         dirty_ram_text_guard_resync_after_restore();
       }},
      {"clean again", kAt, clean_again},
      {"an image that leaves the function out", kAt, [] {
         changed();
         image(0x11000u);
       }},
      {"clean again", kAt, clean_again},
      {"interpretation forced", kAt, [] {
         changed();
         setenv("PSX_FORCE_INTERP", "1", 1);
         psx_runtime_switches_reset();
       }},
      {"clean again", kAt, clean_again},
      {"the overlay floor lowered over the text", kAt, [] {
         changed();
         g_overlay_region_floor = 0x10000u;
       }},
      {"clean again", kAt, clean_again},
      {"the text image start raised past it", kAt, [] {
         changed();
         g_text_image_lo = 0x12000u;
       }},
      {"clean again", kAt, clean_again},
      {"an override sharing the function's filter bit", kAt, [] {
         func_override_add("poll", SAMPLE_GAME_POLL, [](CPUState *) { return 1; }, 0);
         func_override_install();
       }},
      {"an override on the function", kAt, [] {
         func_override_add("entry", SAMPLE_GAME_ENTRY, [](CPUState *) { return 1; }, 0);
         func_override_install();
       }},
  };
  auto observe = [&] {
    return Seen{g_sample.runs_entry,  cpu.pc,           cpu.gpr[31],
                g_dirty_ram_last_unsupported_pc,        psx_get_cycle_count(),
                g_text_native_blocked, g_text_exact_mismatches, g_dirty_window_dispatches,
                g_dirty_ram_blocks_run};
  };
  const auto seen = run_both_forms(kSteps, observe, [](Seen now, const Seen &base) {
    now.cycles -= base.cycles, now.blocked -= base.blocked, now.mismatches -= base.mismatches;
    now.window -= base.window, now.blocks -= base.blocks;
    return now;
  });
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[1].entry, 2u) << "the clean function runs its row";
  EXPECT_EQ(seen[3].entry, 2u) << "changed code does not";
}

TEST_F(Dispatch, GameRowsMatchExactKseg0Addresses) {
  struct Case {
    uint32_t addr;
    int entry;
    int in_text;
  };
  const Case cases[] = {
      {0x80010000u, 1, 1}, {0x00010000u, 0, 1}, {0xA0010000u, 0, 1}, {0x80010004u, 0, 1},
      {0x80010002u, 0, 1}, {0x80011234u, 1, 1}, {0x8000FFFCu, 0, 0}, {0x80011FFCu, 0, 1},
      {0x80012000u, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(psx_game_is_function_entry(c.addr), c.entry) << std::hex << c.addr;
    EXPECT_EQ(psx_game_address_in_text(c.addr), c.in_text) << std::hex << c.addr;
  }
  EXPECT_EQ(psx_game_text_native_ok(SAMPLE_GAME_POLL), 1);
  psx_write_word(SAMPLE_GAME_POLL + 8, 0x12345678u);  // inside the function's range
  EXPECT_EQ(psx_game_text_native_ok(SAMPLE_GAME_POLL), 0);
  EXPECT_EQ(psx_dispatch_game_compiled(&cpu, SAMPLE_GAME_POLL), 0) << "changed code is not run";
  EXPECT_EQ(psx_game_text_native_ok(SAMPLE_GAME_ENTRY), 1) << "other functions are unaffected";
  EXPECT_EQ(psx_game_text_native_ok(0x00010000u), 0);
}

// The run-time code layer checks a game row's text and then runs it through
// the row it found; the plain form checks and then runs through
// psx_dispatch_game_compiled, which checks again. Both must run the same
// row (or none) with the same counters, clock and pc.
TEST_F(Dispatch, GameRowHalvesRunWhatTheCheckedDispatchRuns) {
  struct Outcome {
    int ran = 0;
    uint32_t entry_runs = 0, pc = 0;
    uint64_t blocked = 0, mismatches = 0, cycles = 0, checks = 0;
    bool operator==(const Outcome &) const = default;
  };
  const auto run = [&](uint32_t addr, bool halves) {
    sample_code_reset();
    cpu.gpr[31] = SAMPLE_HALT;
    cpu.gpr[8] = 5;  // the poll loop's count
    cpu.pc = 0;
    const uint64_t blocked = g_text_native_blocked, mismatches = g_text_exact_mismatches;
    const uint64_t cycles = psx_get_cycle_count(), checks = psx_interrupt_total_checks();
    Outcome o;
    if (halves) {
      const GameDispatchEntry *row = psx_game_text_native_row(addr);
      o.ran = row ? psx_dispatch_game_row(&cpu, addr, row) : 0;
    } else {
      o.ran = psx_game_text_native_ok(addr) ? psx_dispatch_game_compiled(&cpu, addr) : 0;
    }
    o.entry_runs = g_sample.runs_entry;
    o.pc = cpu.pc;
    o.blocked = g_text_native_blocked - blocked;
    o.mismatches = g_text_exact_mismatches - mismatches;
    o.cycles = psx_get_cycle_count() - cycles;
    o.checks = psx_interrupt_total_checks() - checks;
    return o;
  };
  struct Case {
    const char *what;
    uint32_t addr;
    bool store;           // a word stored into the entry function's range first
    uint32_t word;        // the word stored (the text image holds zero)
    int ran;
  };
  const Case cases[] = {
      {"unchanged function", SAMPLE_GAME_ENTRY, false, 0, 1},
      {"stored but equal to the image", SAMPLE_GAME_ENTRY, true, 0, 1},
      {"changed code", SAMPLE_GAME_ENTRY, true, 0x12345678u, 0},
      {"no row at a word inside a function", SAMPLE_GAME_ENTRY + 4, false, 0, 0},
      {"no row through KSEG1", 0xA0010000u, false, 0, 0},
      {"another function beside changed code", SAMPLE_GAME_POLL, true, 0x12345678u, 1},
  };
  for (const Case &c : cases) {
    if (c.store) psx_write_word(SAMPLE_GAME_ENTRY + 8, c.word);
    for (int i = 0; i < 2; ++i) {  // a second time in the same state
      const Outcome plain = run(c.addr, false), halves = run(c.addr, true);
      EXPECT_EQ(plain.ran, c.ran) << c.what;
      EXPECT_TRUE(plain == halves) << c.what;
    }
    psx_write_word(SAMPLE_GAME_ENTRY + 8, 0);
  }
}

TEST_F(Dispatch, GuestCallsEndAtTheirReturnWithTheirStack) {
  const uint32_t sp0 = cpu.gpr[29];
  struct Case {
    uint32_t callee;
    uint32_t ra;
    uint32_t fix_sp_runs;  // runs of the code at ra
    uint64_t bails;
  };
  const Case cases[] = {
      {SAMPLE_GAME_RETURN, SAMPLE_GAME_FIX_SP, 0, 0},   // back to ra with the same sp: done
      {SAMPLE_GAME_MOVE_SP, SAMPLE_GAME_FIX_SP, 1, 0},  // back to ra, other sp: the code at ra runs
      {SAMPLE_GAME_PC0, SAMPLE_GAME_FIX_SP, 0, 0},      // pc 0 with ra and sp as at the call: done
  };
  for (const Case &c : cases) {
    sample_code_reset();
    const uint64_t bails = g_psx_bail_first;
    cpu.gpr[31] = c.ra;
    psx_dispatch_call(&cpu, c.callee, c.ra);
    EXPECT_EQ(g_sample.runs_fix_sp, c.fix_sp_runs) << std::hex << c.callee;
    EXPECT_EQ(cpu.gpr[29], sp0) << std::hex << c.callee;
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_psx_bail_first - bails, c.bails);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
  }
}

TEST_F(Dispatch, AbandonedCallsResumeAtRaOrResolveAtTheirOwnReturn) {
  const uint32_t sp0 = cpu.gpr[29];
  // pc 0 with another sp: abandoned; the outermost loop resumes at ra, whose
  // code puts sp back and comes to the call's return.
  g_sample.resume_to = SAMPLE_GAME_RESUME;
  cpu.gpr[31] = SAMPLE_GAME_RESUME;
  const uint64_t first = g_psx_bail_first, flattened = g_psx_bail_flattened;
  psx_dispatch_call(&cpu, SAMPLE_GAME_PC0_MOVE_SP, SAMPLE_GAME_RESUME);
  EXPECT_EQ(g_psx_bail_first, first + 1);
  EXPECT_EQ(g_psx_bail_flattened, flattened + 1);
  EXPECT_EQ(cpu.gpr[29], sp0);
  EXPECT_EQ(g_psx_call_bail, 0);

  // Nested inside another guest call (through an override): the inner level
  // returns with the bail; the outer call takes it at its own return.
  ASSERT_EQ(func_override_add("nest", 0x80010400u,
                              [](CPUState *c) {
                                func_override_guest_call(c, SAMPLE_GAME_PC0_MOVE_SP, 0x80010404u);
                                return 1;
                              },
                              0),
            PSX_FUNC_OVERRIDE_ADDED);
  func_override_install();
  const uint64_t resolved = g_psx_bail_resolved;
  cpu.gpr[31] = SAMPLE_GAME_FIX_SP;
  psx_dispatch_call(&cpu, 0x80010400u, SAMPLE_GAME_FIX_SP);
  EXPECT_EQ(g_psx_bail_resolved, resolved + 1);
  EXPECT_EQ(cpu.gpr[29], sp0) << "the outer call's stack pointer";
  EXPECT_EQ(g_psx_call_bail, 0);
  EXPECT_EQ(g_sample.runs_fix_sp, 0u);
}

TEST_F(Dispatch, StackSwitchToTheScratchpadStillEndsTheCall) {
  ASSERT_EQ(func_override_add("scratch", 0x80010400u,
                              [](CPUState *c) {
                                c->gpr[29] = 0x1F800200u;
                                return 1;
                              },
                              0),
            PSX_FUNC_OVERRIDE_ADDED);
  func_override_install();
  cpu.gpr[31] = SAMPLE_GAME_FIX_SP;
  psx_dispatch_call(&cpu, 0x80010400u, SAMPLE_GAME_FIX_SP);
  EXPECT_EQ(g_sample.runs_fix_sp, 0u);
  EXPECT_EQ(cpu.gpr[29], 0x1F800200u);
}

TEST_F(Dispatch, GameStartIsMarkedOnceAtTheEntryOrUnchangedText) {
  psx_write_word(0x80000004u, 0x11223344u);  // boot scratch in RAM 0..15
  fntrace_set_game_range(SAMPLE_GAME_ENTRY, 0);
  psx_dispatch(&cpu, SAMPLE_KERNEL_FN);
  EXPECT_EQ(fntrace_is_game_started(), 0);
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(g_sample.runs_entry, 1u);
  EXPECT_EQ(fntrace_is_game_started(), 1);
  EXPECT_EQ(psx_read_word(0x80000004u), 0u) << "the boot scratch is cleared at the start";
  // Any unchanged game text marks it too; no entry known marks nothing.
  fntrace_set_game_range(0x80019000u, 0);
  psx_dispatch_call(&cpu, SAMPLE_GAME_RETURN, SAMPLE_HALT);
  EXPECT_EQ(fntrace_is_game_started(), 1);
  fntrace_set_game_range(0, 0);
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(fntrace_is_game_started(), 0);
}

// The start's actions run once however often the entry is dispatched again,
// and a state restored from before the start arms the check again.
TEST_F(Dispatch, GameStartActionsRunExactlyOnce) {
  static int captures;
  captures = 0;
  PsxSessionHooks hooks{};
  hooks.boot_state_trigger_capture = [](CPUState *) { ++captures; };
  psx_session_register(&hooks);
  fntrace_set_game_range(SAMPLE_GAME_ENTRY, 0);
  for (int i = 0; i < 3; ++i) psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(captures, 1);
  fntrace_restore_game_started(0);
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  EXPECT_EQ(captures, 2) << "restored from before the start, it starts again, once";
  fntrace_restore_game_started(1);
  fntrace_set_game_range(0, 0);
  psx_session_register(nullptr);
}

TEST_F(Dispatch, NoActiveBackendRunsNothing) {
  psx_bios_active = nullptr;
  psx_dispatch(&cpu, SAMPLE_GAME_ENTRY);
  psx_dispatch_call(&cpu, SAMPLE_GAME_ENTRY, SAMPLE_HALT);
  EXPECT_EQ(g_sample.runs_entry, 0u);
}

}  // namespace
