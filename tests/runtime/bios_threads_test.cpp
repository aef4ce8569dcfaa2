// BIOS threads: the TCB context operations, ChangeThread in both modes, the
// fiber table, the scheduler mode and the fiber stack size.
#include <cstdlib>
#include <cstring>

#include "diag/switches.h"
#include "runtime/exceptions/exception_state.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_traps.h"
#include "tests/runtime/fake_guest.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_files.h"

namespace {

// Each test starts with a fake guest active, the thread module reset and four TCBs in guest
// memory. Every thread shares the single cpu, so a switch has to swap register contents.
class Threads : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    guest.activate();
    psx_bios_threads_reset_for_tests();
    fake_threads(cpu, 4);
  }
  // Fills r1..r31 with base + n.
  void fill_registers(uint32_t base) {
    for (uint32_t n = 1; n < 32; ++n) cpu.gpr[n] = base + n;
  }
  // Fills all 32 slots, including r0 and k0, so a later load can be traced to this TCB: with base
  // 0x5000, r31 comes back as 0x501F.
  void fill_tcb_registers(uint32_t tcb, uint32_t base) {
    for (uint32_t n = 0; n < 32; ++n) cpu.write_word(tcb + PSX_TCB_REGS + 4 * n, base + n);
  }
  FakeGuest guest;
};

TEST_F(Threads, ContextSaveAndRestore) {
  struct Case {
    uint32_t sr, stored, restored;
  };
  // Saving shifts the low six SR bits left by two, as exception entry does, and restoring shifts
  // them back with zeros coming in at the top. 0x401 is stored as 0x404 and returns as 0x401. 0x3F
  // is stored as 0x3C and returns as 0x0F, because the top pair was pushed out.
  const Case kCases[] = {
      {0x00000401, 0x00000404, 0x00000401},
      {0x40000403, 0x4000040C, 0x40000403},
      {0x0000003F, 0x0000003C, 0x0000000F},  // the old pair is lost, as on entry
  };
  const uint32_t tcb = fake_tcb(1);
  for (const Case &c : kCases) {
    fill_registers(0x100);
    // The live k0 and the k0 slot get different values, so a save that wrote k0 would replace the
    // 0x2626 below.
    cpu.gpr[26] = 0xDEAD;
    cpu.hi = 0x11;
    cpu.lo = 0x22;
    cpu.cop0[PSX_COP0_SR] = c.sr;
    cpu.cop0[PSX_COP0_CAUSE] = 0x24;
    cpu.write_word(tcb + PSX_TCB_REGS + 4 * 26, 0x2626);
    psx_save_context_to_tcb(&cpu, tcb, 0x80012340);
    EXPECT_EQ(cpu.read_word(tcb + PSX_TCB_SR), c.stored) << std::hex << c.sr;
    EXPECT_EQ(cpu.read_word(tcb + PSX_TCB_EPC), 0x80012340u);
    EXPECT_EQ(cpu.read_word(tcb + PSX_TCB_REGS + 4 * 26), 0x2626u) << "k0 is not saved";
    EXPECT_EQ(cpu.read_word(tcb + PSX_TCB_REGS + 4 * 29), 0x100u + 29);
    // The sequence number points one past the newest record, and the mask wraps it into 256
    // entries. The record keeps SR as it was before the shift; kind 0 is a save and kind 1 a
    // restore.
    const PsxThreadCtxRecord &saved = g_thread_ctx_ring[(g_thread_ctx_ring_seq - 1) & 0xFF];
    EXPECT_EQ(saved.kind, 0);
    EXPECT_EQ(saved.sr, c.sr);

    // Overwrites what was just saved, so the values checked next can only come from the TCB: r31
    // must be 0x11F, not 0x91F.
    fill_registers(0x900);
    cpu.hi = cpu.lo = 0;
    EXPECT_EQ(psx_restore_context_from_tcb(&cpu, tcb), 0x80012340u);
    EXPECT_EQ(cpu.gpr[26], 0x80012340u) << "k0 holds the resume pc";
    EXPECT_EQ(cpu.gpr[31], 0x100u + 31);
    EXPECT_EQ(cpu.hi, 0x11u);
    EXPECT_EQ(cpu.lo, 0x22u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], c.restored) << std::hex << c.sr;
    EXPECT_EQ(g_thread_ctx_ring[(g_thread_ctx_ring_seq - 1) & 0xFF].kind, 1);
  }
}

TEST_F(Threads, SentinelResumePcStops) {
  const qv::test::TestFolder folder("SentinelResumePcStops");  // what its stop writes stays there
  // The threadsafe style runs the test binary again for the child process, which repeats this test
  // up to the death statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CrashScratch save;
  // enter() is part of the death statement, so it runs in the child, while the parent reads the
  // note afterwards. The expected text here is a regular expression, hence the escaped
  // parentheses; the note is compared literally.
  EXPECT_EXIT((save.enter(), psx_save_context_to_tcb(&cpu, fake_tcb(1), 0x80000048)), ::testing::ExitedWithCode(1),
              "fatal: exception sentinel 0x80000048 persisted in TCB 0x000010C0 resume PC \\(save_context_to_tcb\\)");
  EXPECT_EQ(save.note(),
            "fatal: exception sentinel 0x80000048 persisted in TCB 0x000010C0 resume PC (save_context_to_tcb)\n");
  // The sentinel is written straight into the TCB because a save would refuse it first, and the
  // restore has to catch it by itself.
  cpu.write_word(fake_tcb(1) + PSX_TCB_EPC, 0x80000048);
  CrashScratch restore;
  EXPECT_EXIT((restore.enter(), psx_restore_context_from_tcb(&cpu, fake_tcb(1))), ::testing::ExitedWithCode(1),
              "persisted in TCB 0x000010C0 resume PC \\(restore_context_from_tcb\\)");
  EXPECT_NE(restore.note().find("(restore_context_from_tcb)"), std::string::npos);
}

TEST_F(Threads, TcbValidityAndTheCurrentThread) {
  struct Case {
    uint32_t tcb;
    bool valid;
  };
  // Four entries exist, so indices 0 to 3 pass and 4 is one past the end. An address inside an
  // entry, one below the array and zero are refused as well.
  const Case kCases[] = {{fake_tcb(0), true},  {fake_tcb(3), true},      {fake_tcb(4), false},
                         {fake_tcb(1) + 4, false}, {kFakeTcbBase - 192, false}, {0, false}};
  for (const Case &c : kCases) EXPECT_EQ(psx_tcb_valid(&cpu, c.tcb), c.valid ? 1 : 0) << std::hex << c.tcb;
  EXPECT_EQ(psx_sched_current_tcb(&cpu), fake_tcb(0));
  psx_sched_set_current_tcb(&cpu, fake_tcb(2));
  EXPECT_EQ(cpu.read_word(kFakePcb), fake_tcb(2));
  // With no process control block the current thread reads as 0, and setting it must not write
  // through the null pointer.
  cpu.write_word(PSX_KERNEL_PCB_ADDR, 0);
  EXPECT_EQ(psx_sched_current_tcb(&cpu), 0u);
  psx_sched_set_current_tcb(&cpu, fake_tcb(3));
  EXPECT_EQ(cpu.read_word(kFakePcb), fake_tcb(2)) << "nothing written without a process control block";
  // A table size of zero leaves no valid entry, not even the first.
  cpu.write_word(PSX_KERNEL_TCB_SIZE_ADDR, 0);
  EXPECT_EQ(psx_tcb_valid(&cpu, fake_tcb(0)), 0);
  struct Pc {
    uint32_t pc;
    int ok;
  };
  // Zero and the exception sentinel are refused; 0x80000044, one word below the sentinel, shows
  // that the match is exact.
  for (const Pc &p : {Pc{0, 0}, Pc{0x80000048, 0}, Pc{0x80000044, 1}, Pc{0xBFC00000, 1}})
    EXPECT_EQ(psx_is_dispatchable(p.pc), p.ok) << std::hex << p.pc;
}

// Refused requests outside an exception: the running thread goes on after
// its SYSCALL with its own registers, whatever its TCB holds.
TEST_F(Threads, RefusedChangeThreadContinuesTheRunningThread) {
  struct Case {
    const char *what;
    uint32_t target;
    uint32_t target_status;
    bool no_pcb;
  };
  // Each row has one reason for refusal. The last names a valid, open target, so the missing
  // process control block alone must stop the switch.
  const Case kCases[] = {
      {"the running thread itself", fake_tcb(0), PSX_TCB_STATUS_USED, false},
      {"one word inside an entry", fake_tcb(1) + 4, PSX_TCB_STATUS_USED, false},
      {"a closed thread", fake_tcb(1), PSX_TCB_STATUS_FREE, false},
      {"past the array", fake_tcb(4), PSX_TCB_STATUS_USED, false},
      {"no current thread", fake_tcb(1), PSX_TCB_STATUS_USED, true},
  };
  for (const Case &c : kCases) {
    // Runs the fixture again for each row, so a closed thread or a cleared control block does not
    // carry over into the next one.
    SetUp();
    cpu.write_word(fake_tcb(1), c.target_status);
    if (c.no_pcb) cpu.write_word(PSX_KERNEL_PCB_ADDR, 0);
    // The running thread's TCB gets decoy registers and a decoy resume pc. If a refusal loaded
    // them, r1 would become 0x5001 instead of staying 0x101.
    fill_tcb_registers(fake_tcb(0), 0x5000);
    cpu.write_word(fake_tcb(0) + PSX_TCB_EPC, 0x80099990);
    fill_registers(0x100);
    // a0 = 3 selects ChangeThread and a1 carries the target TCB.
    cpu.gpr[4] = 3;
    cpu.gpr[5] = c.target;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.cop0[PSX_COP0_EPC] = 0x80077770;
    cpu.pc = 0x80001230;
    CPUState before = cpu;
    EXPECT_EQ(psx_syscall(&cpu), 0) << c.what;
    EXPECT_EQ(cpu.pc, 0u) << c.what;
    before.pc = 0;
    EXPECT_EQ(std::memcmp(before.gpr, cpu.gpr, sizeof cpu.gpr), 0) << c.what;
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u) << c.what;
    EXPECT_EQ(psx_sched_current_tcb(&cpu), c.no_pcb ? 0u : fake_tcb(0)) << c.what;
  }
}

// Inside a handler the request for thread 1 is not followed. The context saved in thread 0's TCB
// is loaded and control leaves through an escape, with SR going from 0x404 to 0x401.
TEST_F(Threads, ChangeThreadInsideAHandlerLeavesIntoTheSavedContext) {
  fill_tcb_registers(fake_tcb(0), 0x5000);
  cpu.write_word(fake_tcb(0) + PSX_TCB_EPC, 0x80030000);
  cpu.write_word(fake_tcb(0) + PSX_TCB_SR, 0x404);
  cpu.write_word(fake_tcb(0) + PSX_TCB_HI, 0x77);
  cpu.gpr[4] = 3;
  cpu.gpr[5] = fake_tcb(1);
  qv::exceptions::s_exception.in_exception = 1;
  // The try block below stands in for the exception code that would catch the escape, so it is
  // counted as a catcher while it is active. Both fields are shared state and are put back
  // afterwards.
  ++qv::exceptions::s_exception.escape_catchers;
  int code = 0;
  try {
    psx_syscall(&cpu);
  } catch (const qv::runtime::ExceptionEscape &e) {
    code = e.code;
  }
  --qv::exceptions::s_exception.escape_catchers;
  qv::exceptions::s_exception.in_exception = 0;
  EXPECT_EQ(code, PSX_EXC_ESCAPE_RETURN);
  EXPECT_EQ(g_exc_escape_reason, 2);
  EXPECT_EQ(cpu.pc, 0x80030000u);
  // This path differs from psx_restore_context_from_tcb, which puts the resume pc in k0; here k0
  // is the TCB's own value, 0x501A.
  EXPECT_EQ(cpu.gpr[26], 0x5000u + 26) << "k0 comes from the TCB too";
  EXPECT_EQ(cpu.gpr[31], 0x5000u + 31);
  EXPECT_EQ(cpu.hi, 0x77u);
  EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
  EXPECT_EQ(psx_sched_current_tcb(&cpu), fake_tcb(0)) << "no switch";

  // Without a current thread the handler returns to EPC.
  cpu.write_word(kFakePcb, 0);
  // The low bits of 0x40C move right by two, giving 0x403. This time the call returns 1 with pc
  // set to EPC and throws nothing.
  cpu.cop0[PSX_COP0_SR] = 0x40C;
  cpu.cop0[PSX_COP0_EPC] = 0x80040000;
  cpu.gpr[4] = 3;
  cpu.gpr[5] = fake_tcb(1);
  qv::exceptions::s_exception.in_exception = 1;
  EXPECT_EQ(psx_syscall(&cpu), 1);
  qv::exceptions::s_exception.in_exception = 0;
  EXPECT_EQ(cpu.pc, 0x80040000u);
  EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x403u);
}

TEST_F(Threads, SchedulerModeIsDecidedOnce) {
  struct Case {
    int default_hle;
    const char *env;  // null: unset
    int hle;
  };
  // An empty variable counts as unset and leaves the default in force. "0" turns the mode off,
  // while other text, even "off", gives 1.
  const Case kCases[] = {{1, nullptr, 1}, {0, nullptr, 0}, {1, "0", 0}, {0, "1", 1},
                         {0, "", 0},      {1, "", 1},      {1, "off", 1}, {0, "yes", 1}};
  for (const Case &c : kCases) {
    if (c.env) setenv("PSX_HLE_SCHEDULER", c.env, 1);
    else unsetenv("PSX_HLE_SCHEDULER");
    // The cached switch is dropped so the environment is read again, and the module reset forgets
    // the earlier decision. The default must be set before the first query, because that query
    // fixes the mode.
    psx_switch_cache_reset();
    psx_bios_threads_reset_for_tests();
    psx_hle_scheduler_set_default(c.default_hle);
    EXPECT_EQ(psx_hle_scheduler_enabled(), c.hle) << c.default_hle << " " << (c.env ? c.env : "unset");
    psx_hle_scheduler_set_default(!c.default_hle);
    EXPECT_EQ(psx_hle_scheduler_enabled(), c.hle) << "a later default changes nothing";
  }
  unsetenv("PSX_HLE_SCHEDULER");
  psx_switch_cache_reset();
}

TEST_F(Threads, FiberStackSize) {
  struct Case {
    const char *env;
    size_t bytes;
  };
  // Unset or empty gives 1 MiB. Smaller values are raised to 256 KiB, and "abc" lands on that
  // minimum too, not on the default.
  const Case kCases[] = {{nullptr, 1024 * 1024}, {"", 1024 * 1024},  {"100", 256 * 1024},
                         {"abc", 256 * 1024},    {"256", 256 * 1024}, {"2048", 2048 * 1024}};
  for (const Case &c : kCases) {
    if (c.env) setenv("PSX_FIBER_STACK_KB", c.env, 1);
    else unsetenv("PSX_FIBER_STACK_KB");
    psx_switch_cache_reset();
    psx_bios_threads_reset_for_tests();
    EXPECT_EQ(psx_bios_thread_stack_bytes(), c.bytes) << (c.env ? c.env : "unset");
  }
  unsetenv("PSX_FIBER_STACK_KB");
  psx_switch_cache_reset();
}

// ---- Fiber mode ---------------------------------------------------------------

class FiberThreads : public Threads {
 protected:
  void SetUp() override {
    Threads::SetUp();
    // The switch must be set before the reset and the query. The query in the assertion decides
    // the mode, which then holds for the whole test.
    set_env("PSX_HLE_SCHEDULER", "0");
    psx_bios_threads_reset_for_tests();
    ASSERT_EQ(psx_hle_scheduler_enabled(), 0);
  }
  // The mode is decided once and then kept: the next test decides it again,
  // without this one's switch.
  void TearDown() override {
    Threads::TearDown();
    psx_bios_threads_reset_for_tests();
  }
  // A ChangeThread call from guest code (or from the test, on the main fiber).
  int change_thread(CPUState *c, uint32_t target, uint32_t ra) {
    c->gpr[4] = 3;
    c->gpr[5] = target;
    c->gpr[31] = ra;
    c->pc = ra - 8;
    // When the switch succeeds, this call returns only after something switches back to the
    // calling thread. Other guest code may run in between on the same CPUState.
    return psx_syscall(c);
  }
  // Returns -1 when no record in use belongs to the TCB. A finished thread's record is still
  // found.
  int index_of(uint32_t tcb) {
    for (int i = 0; i < PSX_BIOS_THREAD_FIBERS; ++i) {
      const PsxHostThread *t = psx_bios_thread_record(i);
      if (t->in_use && t->tcb == tcb) return i;
    }
    return -1;
  }
};

TEST_F(FiberThreads, ThreadsKeepTheirHostStacksAcrossSwitches) {
  const uint32_t t0 = fake_tcb(0), t1 = fake_tcb(1);
  cpu.write_word(t1 + PSX_TCB_EPC, 0x80020000);
  int b_resumed = 0;
  guest.code[0x80020000] = [&](CPUState *c) {
    int local = 1234;  // lives on this thread's own stack across the switch
    c->gpr[17] = 0xB1;
    // Control goes back to the test body here. The call returns during the body's second switch to
    // this thread, and the checks below run then.
    EXPECT_EQ(change_thread(c, t0, 0x80020010), 0);
    EXPECT_EQ(local, 1234);
    EXPECT_EQ(c->gpr[17], 0xB1u) << "its own context came back";
    EXPECT_EQ(g_pc0_reason, 2);
    EXPECT_EQ(psx_sched_current_tcb(c), t1);
    ++b_resumed;
  };
  cpu.gpr[16] = 0xAAAA;
  EXPECT_EQ(change_thread(&cpu, t1, 0x80010100), 0);
  EXPECT_EQ(cpu.gpr[16], 0xAAAAu);
  EXPECT_EQ(cpu.pc, 0u);
  EXPECT_EQ(g_pc0_reason, 2);
  EXPECT_EQ(psx_sched_current_tcb(&cpu), t0);
  ASSERT_GE(index_of(t1), 0);
  const PsxHostThread *b = psx_bios_thread_record(index_of(t1));
  // The thread is parked inside its SYSCALL: it has a fiber of its own that has not finished.
  EXPECT_TRUE(b->fiber && b->owns_fiber && !b->finished);
  const PsxHostThread *a = psx_bios_thread_record(index_of(t0));
  EXPECT_FALSE(a->owns_fiber) << "the running thread started on the main fiber";

  // Back into the thread: it resumes inside its SYSCALL, then its dispatch
  // ends and its fiber returns to the one that switched to it.
  EXPECT_EQ(change_thread(&cpu, t1, 0x80010200), 0);
  EXPECT_EQ(b_resumed, 1);
  EXPECT_TRUE(b->finished);
  EXPECT_EQ(psx_sched_current_tcb(&cpu), t0);
  EXPECT_EQ(cpu.gpr[16], 0xAAAAu);
}

TEST_F(FiberThreads, AClosedThreadStartsAFreshFiber) {
  const uint32_t t0 = fake_tcb(0), t1 = fake_tcb(1);
  cpu.write_word(t1 + PSX_TCB_EPC, 0x80020000);
  bool continued_old_fiber = false;
  guest.code[0x80020000] = [&](CPUState *c) {
    // The status is the first word of a TCB. Marking it free before switching away makes the
    // module treat this fiber as finished instead of parked.
    c->write_word(t1, PSX_TCB_STATUS_FREE);  // the thread closes itself
    change_thread(c, t0, 0x80020100);
    continued_old_fiber = true;
  };
  guest.code[0x80020100] = [](CPUState *) {};
  EXPECT_EQ(change_thread(&cpu, t1, 0x80010100), 0);
  const PsxHostThread *b = psx_bios_thread_record(index_of(t1));
  EXPECT_TRUE(b->finished);
  cpu.write_word(t1, PSX_TCB_STATUS_USED);  // opened again
  EXPECT_EQ(change_thread(&cpu, t1, 0x80010200), 0);
  // The second entry is the return address saved by the closing switch. The reopened thread is
  // dispatched there, and the code after the old change_thread call stays unreached.
  EXPECT_EQ(guest.trail, (std::vector<uint32_t>{0x80020000, 0x80020100})) << "started at its saved resume pc";
  EXPECT_FALSE(continued_old_fiber);
}

// A session left while a thread's fiber waits inside its SYSCALL (the
// player went back to the launcher): the next boot's thread at the same
// TCB starts afresh at its own resume pc instead of waking the old fiber.
TEST_F(FiberThreads, ANewBootForgetsTheLastSessionsThreads) {
  const uint32_t t0 = fake_tcb(0), t1 = fake_tcb(1);
  cpu.write_word(t1 + PSX_TCB_EPC, 0x80020000);
  bool old_fiber_woke = false;
  guest.code[0x80020000] = [&](CPUState *c) {
    change_thread(c, t0, 0x80020010);
    old_fiber_woke = true;
  };
  EXPECT_EQ(change_thread(&cpu, t1, 0x80010100), 0);
  ASSERT_GE(index_of(t1), 0) << "the first session's thread waits on its fiber";

  // Unlike the reset for tests, this one empties the thread table but keeps the scheduler mode
  // already decided.
  psx_bios_threads_reset_for_boot();
  EXPECT_LT(index_of(t1), 0) << "the table is empty after the boot's reset";
  EXPECT_EQ(psx_hle_scheduler_enabled(), 0) << "the mode stays";
  cpu.write_word(t1, PSX_TCB_STATUS_USED);
  cpu.write_word(t1 + PSX_TCB_EPC, 0x80030000);
  guest.code[0x80030000] = [](CPUState *) {};
  // Drops the first session's 0x80020000, so the trail shows just what the new thread ran.
  guest.trail.clear();
  EXPECT_EQ(change_thread(&cpu, t1, 0x80010200), 0);
  EXPECT_EQ(guest.trail, (std::vector<uint32_t>{0x80030000})) << "the new session's thread ran from its own pc";
  EXPECT_FALSE(old_fiber_woke);
}

TEST_F(FiberThreads, LobbyRequestOnAThreadFiberReachesTheRunLoop) {
  const uint32_t t0 = fake_tcb(0), t1 = fake_tcb(1);
  // The run loop starts thread 0 at this pc, and it switches to thread 1. The lobby request is
  // therefore raised on a fiber other than the one the run loop waits on, and must still end the
  // run with code 4.
  cpu.write_word(t0 + PSX_TCB_EPC, 0x80010000);
  cpu.write_word(t1 + PSX_TCB_EPC, 0x80020000);
  guest.code[0x80010000] = [&](CPUState *c) {
    change_thread(c, t1, 0x80010100);
    ADD_FAILURE() << "the escape leaves this thread";
  };
  guest.code[0x80020000] = [](CPUState *) { psx_request_return_to_lobby(); };
  EXPECT_EQ(psx_scheduler_run(&cpu), 4);
  // The request outlives the run, so it is cleared before other tests.
  psx_clear_return_to_lobby();
}

TEST_F(FiberThreads, The33rdThreadOverflowsTheTable) {
  const qv::test::TestFolder folder("The33rdThreadOverflowsTheTable");  // what its stop writes stays there
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fake_threads(cpu, 40);
  for (int i = 1; i < 40; ++i) {
    cpu.write_word(fake_tcb(i) + PSX_TCB_EPC, 0x80020000);
  }
  // Each thread switches straight back to thread 0 and stays parked, so its record remains
  // occupied. Repeating this for 39 threads, besides thread 0's own record, runs out of table
  // entries.
  guest.code[0x80020000] = [this](CPUState *c) { change_thread(c, fake_tcb(0), 0x80020010); };
  CrashScratch scratch;
  auto run = [&]() {
    scratch.enter();
    for (int i = 1; i < 40; ++i) change_thread(&cpu, fake_tcb(i), 0x80010100);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "BIOS thread fiber table full");
  EXPECT_EQ(scratch.note(), "BIOS thread fiber table full\n");
}

}  // namespace
