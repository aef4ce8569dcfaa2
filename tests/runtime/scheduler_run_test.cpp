// The scheduler run loop (escapes, lobby returns, resumes, HLE thread
// switches and returns) and SYSCALL.
#include <cstring>

#include "runtime/exceptions/exception_state.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_traps.h"
#include "tests/runtime/fake_guest.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_files.h"

namespace {

constexpr uint32_t kReset = 0xBFC00000;

// Adds a fake guest to the booted machine: its code map pairs guest addresses with host functions,
// and its trail lists the addresses that ran. SetUp also clears the thread, lobby and resume
// state, which lives in globals and would carry over from an earlier test.
class RunLoop : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    guest.activate();
    psx_bios_threads_reset_for_tests();
    psx_clear_return_to_lobby();
    psx_scheduler_top_level_resume_clear();
    g_sched_return_tcb = 0;
    cpu.pc = kReset;
  }
  void TearDown() override {
    // The pump is a global function pointer; clearing it here covers a test that ends before its
    // own clearing line.
    psx_set_midframe_audio_pump(nullptr);
    Machine::TearDown();
  }
  FakeGuest guest;
};

TEST_F(RunLoop, BootWithoutThreadsDispatchesAtTheResetVector) {
  guest.code[kReset] = [](CPUState *c) { c->pc = 0x80010000; };
  // This body names no next address, and the run then ends with result 0.
  guest.code[0x80010000] = [](CPUState *) {};
  const uint64_t ctx_before = g_thread_ctx_ring_seq;
  EXPECT_EQ(psx_scheduler_run(&cpu), 0);
  EXPECT_EQ(guest.trail, (std::vector<uint32_t>{kReset, 0x80010000}));
  EXPECT_EQ(g_sched_escape.code, PSX_SCHED_ESCAPE_ENDED);
  EXPECT_EQ(g_in_scheduler_run, 0);
  EXPECT_EQ(g_thread_ctx_ring_seq, ctx_before) << "no TCB was touched";
}

// A lobby request made by the host frame that runs nested inside the
// vertical-blank event: the escape crosses the device service and runs the
// destructors of the frames it abandons.
bool s_guard_destroyed = false;
struct Guard {
  ~Guard() { s_guard_destroyed = true; }
};
void lobby_from_host_frame() {
  // The flag is set only if the escape unwinds this frame as a C++ exception does; a bare jump
  // past it would not be bound to run the destructor.
  Guard g;
  psx_request_return_to_lobby();
}

TEST_F(RunLoop, ReturnToLobbyFromTheNestedHostFrame) {
  s_guard_destroyed = false;
  psx_set_midframe_audio_pump(lobby_from_host_frame);
  guest.code[kReset] = [](CPUState *c) {
    // Going 10 cycles past a whole frame puts a vertical blank inside this call, so the pump runs
    // with the guest body and the device service still on the host stack.
    psx_advance_cycles(g_psx_vblank_cycles + 10);
    ADD_FAILURE() << "the escape must not come back";
    c->pc = 0;
  };
  EXPECT_EQ(psx_scheduler_run(&cpu), 4);
  EXPECT_TRUE(s_guard_destroyed);
  EXPECT_EQ(psx_in_device_service, 0) << "reset after the escape";
  EXPECT_EQ(g_in_scheduler_run, 0);
  EXPECT_EQ(psx_return_to_lobby_requested(), 1);
  psx_set_midframe_audio_pump(nullptr);
  psx_request_return_to_lobby();  // outside the loop: only the flag
  EXPECT_EQ(psx_return_to_lobby_requested(), 1);
  psx_clear_return_to_lobby();
  EXPECT_EQ(psx_return_to_lobby_requested(), 0);
}

TEST_F(RunLoop, LobbyRequestInsideASyscallHandlerClosesItsException) {
  // Stores a handler's first word at the exception vector. WithoutAHandlerStops stores none and
  // gets the stop instead.
  cpu.write_word(0x80000080, 0x3C1A0000);
  guest.code[kReset] = [](CPUState *c) {
    // Code 7 is neither 1 nor 2, the codes served natively, so the guest handler runs.
    c->gpr[4] = 7;
    c->pc = 0xBFC00100;
    psx_syscall(c);
  };
  guest.code[0x80000080] = [](CPUState *) { psx_request_return_to_lobby(); };
  EXPECT_EQ(psx_scheduler_run(&cpu), 4);
  // The handler is abandoned before any RFE, so the exception flag and the dispatch depth can only
  // be back at 0 if the escape path closes them itself.
  EXPECT_EQ(psx_get_in_exception(), 0);
  EXPECT_EQ(g_psx_dispatch_depth, 0);
}

TEST_F(RunLoop, ResumeAtRestartsThroughTheLoop) {
  guest.code[kReset] = [](CPUState *c) {
    psx_scheduler_resume_at(0x80010000);
    ADD_FAILURE() << "resume_at does not return";
    c->pc = 0;
  };
  guest.code[0x80010000] = [](CPUState *) {};
  EXPECT_EQ(psx_scheduler_run(&cpu), 0);
  EXPECT_EQ(guest.trail, (std::vector<uint32_t>{kReset, 0x80010000}));
  EXPECT_EQ(psx_scheduler_top_level_resume_active(), 1);
  EXPECT_EQ(g_sched_restore_edge_check, 0) << "consumed by the loop";
  EXPECT_EQ(psx_compiled_irq_resume_pc(), 0x80010000u);
  psx_scheduler_top_level_resume_clear();
  EXPECT_EQ(psx_scheduler_top_level_resume_active(), 0);
}

TEST_F(RunLoop, NonDispatchableResumesStop) {
  const qv::test::TestFolder folder("NonDispatchableResumesStop");  // what its stop writes stays there
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    uint32_t pc;
    const char *note;
  };
  const Case kCases[] = {{0x80000048, "savestate restore: non-dispatchable resume PC 0x80000048\n"},
                         {0, "savestate restore: non-dispatchable resume PC 0x00000000\n"}};
  for (const Case &c : kCases) {
    CrashScratch scratch;
    // The statement runs in a child process, so enter() redirects only the child's output files
    // and the exit does not end the test. The parent matches stderr against the pattern and then
    // reads the note the child left.
    EXPECT_EXIT((scratch.enter(), psx_scheduler_resume_at(c.pc)), ::testing::ExitedWithCode(1),
                "non-dispatchable resume PC");
    EXPECT_EQ(scratch.note(), c.note);
  }
  // With threads present the loop starts from the current TCB instead of the reset vector, and the
  // EPC it finds there is 0.
  fake_threads(cpu, 2);  // the current TCB holds no resume pc
  CrashScratch scratch;
  EXPECT_EXIT((scratch.enter(), psx_scheduler_run(&cpu)), ::testing::ExitedWithCode(1),
              "scheduler: TCB 0x00001000 has non-dispatchable resume PC 0x00000000");
  EXPECT_EQ(scratch.note(), "scheduler: TCB 0x00001000 has non-dispatchable resume PC 0x00000000\n");
}

TEST_F(RunLoop, HleThreadSwitchAndReturn) {
  fake_threads(cpu, 3);
  const uint32_t t0 = fake_tcb(0), t1 = fake_tcb(1);
  cpu.write_word(t0 + PSX_TCB_EPC, 0x80010000);
  cpu.write_word(t1 + PSX_TCB_EPC, 0x80020000);
  cpu.write_word(t1 + PSX_TCB_REGS + 4 * 4, 0x1111);
  // A saved SR is in its in-exception form, with the mode bits pushed by two. Resuming pops them,
  // so 0x404 becomes the 0x401 that thread 1 checks; in the other direction thread 0 runs with
  // 0x401 and is saved as 0x404.
  cpu.write_word(t1 + PSX_TCB_SR, 0x404);
  guest.code[0x80010000] = [t1](CPUState *c) {
    c->gpr[16] = 0xAAAA;
    // The switch saves ra as thread 0's resume address, not the pc of the SYSCALL at 0x80010008.
    // That is why the last body sits at 0x80010100.
    c->gpr[31] = 0x80010100;
    c->gpr[4] = 3;
    c->gpr[5] = t1;
    c->cop0[PSX_COP0_SR] = 0x401;
    c->pc = 0x80010008;
    psx_syscall(c);
    ADD_FAILURE() << "an HLE switch leaves by the run loop";
  };
  // Thread 1 ends without asking for a switch, and the loop then returns to the thread that
  // switched to it, which makes the second escape record.
  guest.code[0x80020000] = [t1](CPUState *c) {
    EXPECT_EQ(c->gpr[4], 0x1111u);
    EXPECT_EQ(c->cop0[PSX_COP0_SR], 0x401u);
    EXPECT_EQ(psx_sched_current_tcb(c), t1);
    c->gpr[16] = 0xBBBB;
  };
  guest.code[0x80010100] = [t0](CPUState *c) {
    EXPECT_EQ(c->gpr[16], 0xAAAAu) << "thread 0 continues from its own context";
    EXPECT_EQ(psx_sched_current_tcb(c), t0);
  };
  const uint64_t ring = g_sched_escape_seq;
  EXPECT_EQ(psx_scheduler_run(&cpu), 0);
  EXPECT_EQ(guest.trail, (std::vector<uint32_t>{0x80010000, 0x80020000, 0x80010100}));
  EXPECT_EQ(cpu.read_word(t0 + PSX_TCB_EPC), 0x80010100u) << "resumes at the return of its ChangeThread";
  EXPECT_EQ(cpu.read_word(t0 + PSX_TCB_SR), 0x404u);
  ASSERT_EQ(g_sched_escape_seq - ring, 2u);
  // The sequence number grows without limit and its low eight bits pick the slot, so the record
  // after slot 255 is in slot 0. Masking ring + 1 as a whole keeps that wrap right.
  const PsxSchedEscapeRecord &sw = g_sched_escape_ring[ring & 0xFF];
  EXPECT_EQ(sw.from_tcb, t0);
  EXPECT_EQ(sw.to_tcb, t1);
  const PsxSchedEscapeRecord &back = g_sched_escape_ring[(ring + 1) & 0xFF];
  EXPECT_EQ(back.from_tcb, t1);
  EXPECT_EQ(back.to_tcb, t0);
  EXPECT_EQ(g_sched_return_tcb, 0u);
}

// ---- SYSCALL ---------------------------------------------------------------

using Syscall = RunLoop;

TEST_F(Syscall, CriticalSectionsAreNative) {
  struct Case {
    uint32_t a0, sr, sr_after, v0;
  };
  // Code 1 clears SR bit 0 and returns its old value in v0. Code 2 ORs in 0x401, so 0x404 becomes
  // 0x405, and leaves v0 alone, which the 0x77 planted before each call shows.
  const Case kCases[] = {
      {1, 0x401, 0x400, 1},
      {1, 0x400, 0x400, 0},
      {2, 0x000, 0x401, 0x77},  // v0 untouched
      {2, 0x404, 0x405, 0x77},
  };
  for (const Case &c : kCases) {
    cpu.gpr[4] = c.a0;
    cpu.gpr[2] = 0x77;
    cpu.cop0[PSX_COP0_SR] = c.sr;
    cpu.pc = 0x80001230;
    // A value the call does not produce, so the 3 expected below must come from this call and not
    // from the previous case.
    g_pc0_reason = -1;
    EXPECT_EQ(psx_syscall(&cpu), 0) << c.a0;
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], c.sr_after) << c.a0;
    EXPECT_EQ(cpu.gpr[2], c.v0) << c.a0;
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 3);
  }
}

// The guest handler of the tests: returns v0 = 0x55 and leaves by RFE to the
// instruction after the SYSCALL, as the BIOS handler does.
void handler_returns_after_syscall(CPUState *c) {
  EXPECT_EQ(psx_get_in_exception(), 1);
  // Cause bits 6..2 hold the exception code, and 8 is SYSCALL.
  EXPECT_EQ((c->cop0[PSX_COP0_CAUSE] >> 2) & 31, 8u);
  c->gpr[2] = 0x55;
  // EPC holds the address of the SYSCALL itself; returning there without the + 4 would execute it
  // again.
  const uint32_t target = c->cop0[PSX_COP0_EPC] + 4;
  psx_rfe_mark_escape();
  const uint32_t sr = c->cop0[PSX_COP0_SR];
  c->cop0[PSX_COP0_SR] = (sr & ~0x0Fu) | ((sr >> 2) & 0x0Fu);
  c->pc = target;
}

TEST_F(Syscall, OtherCodesRunTheHandlerAsAnException) {
  struct Case {
    uint32_t sr;
    uint32_t handler;
  };
  // SR bit 22 (BEV) selects the vector: clear goes to RAM at 0x80000080, set to ROM at 0xBFC00180.
  const Case kCases[] = {{0x00000401, 0x80000080}, {0x00400401, 0xBFC00180}};
  cpu.write_word(0x80000080, 0x3C1A0000);
  guest.code[0x80000080] = handler_returns_after_syscall;
  guest.code[0xBFC00180] = handler_returns_after_syscall;
  // The return target has a body that fails the test, so a handler run that carried on past its
  // RFE would be caught. The address must only be left in pc for the caller.
  guest.code[0x80001234] = [](CPUState *) { ADD_FAILURE() << "the RFE ends the handler's run"; };
  for (const Case &c : kCases) {
    // Many in a row: each handler's RFE closes its run, nothing nests.
    for (int i = 0; i < 50; ++i) {
      guest.trail.clear();
      cpu.gpr[4] = 5;
      cpu.cop0[PSX_COP0_SR] = c.sr;
      // Starts with bits outside the exception code set, to show that entry replaces only that
      // field: 0x80000400 becomes 0x80000420.
      cpu.cop0[PSX_COP0_CAUSE] = 0x80000400;
      cpu.pc = 0x80001230;
      ASSERT_EQ(psx_syscall(&cpu), 1);
      EXPECT_EQ(guest.trail, std::vector<uint32_t>{c.handler});
      EXPECT_EQ(cpu.pc, 0x80001234u);
      EXPECT_EQ(cpu.gpr[2], 0x55u);
      EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0x80001230u);
      EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x80000400u | (8u << 2)) << "other Cause bits kept";
      // Entry pushes the mode bits and the handler's RFE pops them, so 0x401 goes through 0x404
      // and comes back unchanged.
      EXPECT_EQ(cpu.cop0[PSX_COP0_SR], c.sr);
      EXPECT_EQ(psx_get_in_exception(), 0);
      EXPECT_EQ(g_psx_dispatch_depth, 0);
    }
  }
}

TEST_F(Syscall, WithoutAHandlerStops) {
  const qv::test::TestFolder folder("WithoutAHandlerStops");  // what its stop writes stays there
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The same code 5 as in the test above, this time with nothing stored at the vector.
  cpu.gpr[4] = 5;
  cpu.pc = 0x80001230;
  CrashScratch scratch;
  EXPECT_EXIT((scratch.enter(), psx_syscall(&cpu)), ::testing::ExitedWithCode(1),
              "SYSCALL 5 with no handler @ PC=0x80001230");
  EXPECT_EQ(scratch.note(), "SYSCALL 5 with no handler @ PC=0x80001230\n");
}

}  // namespace
