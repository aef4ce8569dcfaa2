// Interrupt delivery: exception entry, the nested handler run, its return,
// register restore, cool-downs, nesting and thread switches.
#include <unistd.h>

#include "runtime/exceptions/interrupts_links.h"
#include "runtime/include/psx_dirty_ram.h"
#include "tests/runtime/core2_fixture.h"

namespace {

constexpr uint32_t kResume = SAMPLE_GAME_ENTRY;  // where the interrupted code goes on
constexpr uint32_t kPcbPtr = 0x80000108u;
constexpr uint32_t kPcb = 0x80000200u;
// Each TCB spans 0xC0 (192) bytes, so thread B's block begins right where A's ends. Word 136 of a
// TCB holds the pc its thread resumes at.
constexpr uint32_t kTcbA = 0x80003000u, kTcbB = 0x800030C0u;

// The thread table is opt-in: a test that needs a current thread calls make_threads itself, and
// the others leave it alone.
class Exceptions : public SampleMachine {
 protected:
  // 0x108 names the process control block, whose first word names the
  // current TCB; both TCBs are in use.
  void make_threads() {
    // The current thread is found in two steps: the word at 0x80000108 gives 0x80000200, and the
    // word there gives 0x80003000. A test handler later switches threads by storing kTcbB over
    // that second word.
    psx_write_word(kPcbPtr, kPcb);
    psx_write_word(kPcb, kTcbA);
    psx_write_word(kTcbA, PSX_TCB_IN_USE);
    psx_write_word(kTcbB, PSX_TCB_IN_USE);
  }
  // Asks for the fourth output alone and passes null for the rest. The result is in cycles, with 0
  // meaning the next check may deliver at once.
  uint64_t cooldown_left() {
    uint64_t left = 0;
    psx_get_freeze_diag(nullptr, nullptr, nullptr, &left, nullptr, nullptr);
    return left;
  }
};

TEST_F(Exceptions, EntryPushesSrSetsCauseAndEpcAndReturnsThroughRfe) {
  raise_enabled(PSX_IRQ_DMA);
  // The low six SR bits start as 0x05. Entry shifts them left by two, giving 0x14. RFE copies bits
  // 5..2 down, giving 0x5, and keeps bits 5..4 (0x10), hence the 0x15 expected below.
  cpu.cop0[PSX_COP0_SR] |= 0x4u;  // IEp set, so the push is visible
  // Fills the exception code field with ones, so reading 0 afterwards proves that entry wrote it.
  cpu.cop0[PSX_COP0_CAUSE] |= 0x7Cu;
  // The index is the handler's nesting level, not a run count: a second, unnested delivery uses
  // entry 1 again.
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  cpu.gpr[11] = 0x11111111u;
  // The value the handler leaves in register 11. It differs from the one set above, so the final
  // read tells a restore from a leftover.
  g_sample.clobber = 0x22222222u;
  psx_check_interrupts_at(&cpu, kResume);
  EXPECT_EQ(g_sample.runs_ram, 1u);
  EXPECT_EQ(g_sample.epc_seen[1], kResume);
  EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kResume);
  EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x7Cu, 0u) << "exception code 0: interrupt";
  // Entry pushed IEc/IEp into IEp/IEo (0x14); RFE popped them back and, as
  // on the console, left the old pair alone.
  EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3Fu, 0x15u);
  EXPECT_EQ(cpu.gpr[11], 0x11111111u) << "the interrupted registers are back";
  EXPECT_EQ(psx_get_in_exception(), 0);
  EXPECT_EQ(i_stat & (1u << PSX_IRQ_DMA), 0u);
  EXPECT_EQ(g_psx_dispatch_depth, 0);
  EXPECT_EQ(g_psx_cyc_bb_defer, 0);
  // The sequence number counts past the newest record, so the last delivery sits at seq - 1. The
  // mask wraps it and relies on the ring size being a power of two.
  const PsxIrqCtx &ctx = g_irqctx_ring[(g_irqctx_seq - 1) & (PSX_IRQCTX_RING - 1)];
  EXPECT_EQ(ctx.epc, kResume);
  EXPECT_EQ(ctx.exit_pc, kResume);
  EXPECT_EQ(ctx.escape_reason, 1u);
  EXPECT_EQ(ctx.restored, 1u);
}

TEST_F(Exceptions, BevEntersTheRomVectorWithoutReadingTheStub) {
  write_ram_vector(26, 0x1234, 0x5678);  // would enter 0x12345678
  // The stub would load k0 with 0x12345678 on the way in. Finding 0xABCD at entry shows that it
  // was neither run nor decoded.
  cpu.gpr[26] = 0xABCDu;
  raise_enabled(PSX_IRQ_DMA);
  cpu.cop0[PSX_COP0_SR] |= kSrBev;
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  psx_check_interrupts_at(&cpu, kResume);
  EXPECT_EQ(g_sample.runs_bev, 1u);
  EXPECT_EQ(g_sample.runs_ram, 0u);
  EXPECT_EQ(g_sample.k0_at_entry, 0xABCDu);
}

TEST_F(Exceptions, RamVectorStubDecode) {
  struct Case {
    uint32_t reg;
    uint16_t hi, lo;
    uint32_t target;
    uint32_t SampleState::*runs;
  };
  // The stub builds its target from a high half and a signed low half. For 0x8001 and 0x8000 that
  // is 0x80010000 - 0x8000 = 0x80008000; treating the low half as unsigned would give 0x80018000
  // instead.
  const Case cases[] = {
      {26, 0x8001, 0x1234, 0x80011234u, &SampleState::runs_game_handler},
      {26, 0x8001, 0x8000, 0x80008000u, &SampleState::runs_8000},  // the low half subtracts
      {27, 0x0000, 0x0500, 0x00000500u, &SampleState::runs_ram},   // k1 receives it
  };
  for (const Case &c : cases) {
    sample_code_reset();
    write_ram_vector(c.reg, c.hi, c.lo);
    raise_enabled(PSX_IRQ_DMA);
    g_sample.ack[1] = 1u << PSX_IRQ_DMA;
    // Cleared so that a k0 value seen at entry comes from this delivery and not from the previous
    // row.
    cpu.gpr[26] = cpu.gpr[27] = 0;
    // The previous row acknowledged its DMA line, which leaves the default cool-down. If that
    // constant grew past 200, the next row's handler would not be entered.
    psx_advance_cycles(200);  // past the previous cool-down
    psx_check_interrupts_at(&cpu, kResume);
    EXPECT_EQ(g_sample.*c.runs, 1u) << std::hex << c.target;
    if (c.reg == 26) {
      EXPECT_EQ(g_sample.k0_at_entry, c.target);
    }
  }
}

TEST_F(Exceptions, NoResumePcEntersWithTheSentinelAndRestoresEverything) {
  // Plants a non-zero word, so the 0 read back later shows that delivery itself stored the NOP
  // there.
  psx_write_word(PSX_EXC_SENTINEL_EPC, 0xDEADBEEFu);
  raise_enabled(PSX_IRQ_DMA);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  cpu.gpr[11] = 0x11111111u;
  g_sample.clobber = 0x22222222u;
  psx_check_interrupts(&cpu);  // no resume pc latched
  EXPECT_EQ(g_sample.runs_ram, 1u);
  EXPECT_EQ(g_sample.epc_seen[1], PSX_EXC_SENTINEL_EPC);
  EXPECT_EQ(psx_read_word(PSX_EXC_SENTINEL_EPC), 0u) << "a NOP while the sentinel exception runs";
  EXPECT_EQ(cpu.gpr[11], 0x11111111u);
  EXPECT_EQ(psx_get_in_exception(), 0);
  const PsxIrqCtx &ctx = g_irqctx_ring[(g_irqctx_seq - 1) & (PSX_IRQCTX_RING - 1)];
  // Reason 3 records the way out of a sentinel entry, against 1 for a handler that returned to a
  // real resume pc.
  EXPECT_EQ(ctx.escape_reason, 3u);
}

TEST_F(Exceptions, CoolDownByWhatTheHandlerAcknowledged) {
  constexpr uint32_t dma = 1u << PSX_IRQ_DMA, sio = 1u << PSX_IRQ_SIO;
  struct Case {
    uint32_t raised;
    uint32_t acked;
    uint64_t cooldown;
  };
  const Case cases[] = {
      {dma, 0, PSX_EXC_COOLDOWN_UNACKED},   // nothing acknowledged
      {sio, sio, 0},                        // the controller line acknowledged
      {dma | sio, dma, 0},                  // the controller line still pending
      {dma, dma, PSX_EXC_COOLDOWN_DEFAULT}, // anything else
  };
  for (const Case &c : cases) {
    sample_code_reset();
    // The first row leaves its DMA line pending. Without this the second row would run with two
    // lines raised and test a different rule.
    i_stat = 0;
    // One cycle more than the cool-down an unacknowledged run leaves, so no row is held back by
    // the one before it.
    psx_advance_cycles(PSX_EXC_COOLDOWN_UNACKED + 1);
    for (uint32_t line = 0; line < 11; ++line)
      if (c.raised & (1u << line)) raise_enabled(line);
    g_sample.ack[1] = c.acked;
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(g_sample.runs_ram, 1u);
    EXPECT_EQ(cooldown_left(), c.cooldown) << "raised " << c.raised << " acked " << c.acked;
  }
  // While the cool-down runs nothing is delivered.
  sample_code_reset();
  i_stat = 0;
  psx_advance_cycles(PSX_EXC_COOLDOWN_UNACKED + 1);
  raise_enabled(PSX_IRQ_DMA);
  psx_check_interrupts_at(&cpu, kResume);  // acknowledges nothing
  ASSERT_EQ(g_sample.runs_ram, 1u);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  // Stops 10 cycles short of the end, so the check below must refuse. The 20 cycles after it pass
  // the end by 10, and the DMA line, still pending from the first run, is delivered without being
  // raised again.
  psx_advance_cycles(PSX_EXC_COOLDOWN_UNACKED - 10);
  psx_check_interrupts_at(&cpu, kResume);
  EXPECT_EQ(g_sample.runs_ram, 1u);
  psx_advance_cycles(20);
  psx_check_interrupts_at(&cpu, kResume);
  EXPECT_EQ(g_sample.runs_ram, 2u);
}

TEST_F(Exceptions, NestedDeliveryAllowedOnlyAtDepthOneWithARealResumePc) {
  raise_enabled(PSX_IRQ_DMA);
  psx_write_word(kIMask, 0x7FF);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  g_sample.raise_line[1] = PSX_IRQ_CDROM;
  g_sample.reenable[1] = 1;
  g_sample.ack[2] = 1u << PSX_IRQ_CDROM;
  g_sample.raise_line[2] = PSX_IRQ_TIMER0;
  g_sample.reenable[2] = 1;
  // The counter is compared with this earlier reading, so refusals counted before the test don't
  // matter.
  const uint64_t depth_refusals = g_nestgate_depth;
  psx_check_interrupts_at(&cpu, kResume);
  EXPECT_EQ(g_sample.runs_ram, 2u) << "the second level ran, a third was refused";
  EXPECT_EQ(g_sample.epc_seen[2], SAMPLE_RAM_HANDLER_RESUME) << "the nested EPC is the handler's own resume pc";
  // Refused twice at depth 2: the re-enabling check and the closing check
  // after its RFE.
  EXPECT_EQ(g_nestgate_depth, depth_refusals + 2);
  EXPECT_EQ(psx_get_in_exception(), 0);
  // A refusal drops nothing: the timer line stays pending for a later check.
  EXPECT_NE(i_stat & (1u << PSX_IRQ_TIMER0), 0u);

  // A handler entered with the sentinel never nests.
  sample_code_reset();
  i_stat = 0;
  psx_advance_cycles(PSX_EXC_COOLDOWN_UNACKED + 1);
  raise_enabled(PSX_IRQ_DMA);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  g_sample.raise_line[1] = PSX_IRQ_CDROM;
  g_sample.reenable[1] = 1;
  // The same re-enabling at depth 1 was accepted above. Here the sentinel entry is the ground for
  // refusal, so a different counter moves.
  const uint64_t reason_refusals = g_nestgate_escreason;
  psx_check_interrupts(&cpu);
  EXPECT_EQ(g_sample.runs_ram, 1u);
  EXPECT_EQ(g_nestgate_escreason, reason_refusals + 1);
}

TEST_F(Exceptions, VblankDueDuringAHandlerComesOnceAfterIt) {
  raise_enabled(PSX_IRQ_DMA);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  // Charges more than a whole frame at level 1, so a vertical blank falls due while the handler is
  // still running.
  g_sample.charge[1] = g_psx_vblank_cycles + 100;
  psx_check_interrupts_at(&cpu, kResume);
  EXPECT_EQ(g_sample.runs_ram, 1u);
  EXPECT_TRUE(g_gpu_calls.vblank_cycles.empty()) << "held while the handler ran";
  EXPECT_EQ(i_stat & 1u, 0u);
  // One cycle is enough: the overdue event is delivered by the first advance after the handler,
  // not a frame later. The second single-cycle advance shows that it isn't repeated.
  psx_advance_cycles(1);
  EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), 1u);
  psx_advance_cycles(1);
  EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), 1u) << "delivered once";
  EXPECT_EQ(i_stat & 1u, 1u);
}

TEST_F(Exceptions, RegisterRestoreRuleSets) {
  struct Case {
    const char *rule;  // PSX_SAME_THREAD_RESTORE; null: unset
    bool threads;      // a current TCB exists (the same at entry and exit)
    bool restored;
  };
  // Unset, 1 and 7 restore even with no current TCB. Rules 2 and 3 need the same TCB at entry and
  // exit, and 0 leaves the handler's registers in place.
  const Case cases[] = {
      {nullptr, false, true}, {"0", false, false}, {"1", false, true}, {"2", false, false},
      {"2", true, true},      {"3", false, false}, {"3", true, true},  {"7", false, true},
  };
  for (const Case &c : cases) {
    if (c.rule) set_env("PSX_SAME_THREAD_RESTORE", c.rule);
    else unsetenv("PSX_SAME_THREAD_RESTORE");
    // Has to follow the environment change and precede the delivery, so that the run goes by this
    // row's rule.
    psx_runtime_switches_reset();
    sample_code_reset();
    // Takes away the thread table an earlier row made: row five creates it, and row six must run
    // without one.
    psx_write_word(kPcbPtr, c.threads ? kPcb : 0);
    if (c.threads) make_threads();
    i_stat = 0;
    psx_advance_cycles(PSX_EXC_COOLDOWN_UNACKED + 1);
    raise_enabled(PSX_IRQ_DMA);
    g_sample.ack[1] = 1u << PSX_IRQ_DMA;
    cpu.gpr[11] = 0x11111111u;
    g_sample.clobber = 0x22222222u;
    psx_check_interrupts_at(&cpu, kResume);
    ASSERT_EQ(g_sample.runs_ram, 1u);
    EXPECT_EQ(cpu.gpr[11], c.restored ? 0x11111111u : 0x22222222u)
        << "rule " << (c.rule ? c.rule : "(unset)") << " threads " << c.threads;
  }
  // Set 1 in the same thread keeps the handler's k0 (the EPC it jumped to).
  unsetenv("PSX_SAME_THREAD_RESTORE");
  psx_runtime_switches_reset();
  make_threads();
  sample_code_reset();
  psx_advance_cycles(PSX_EXC_COOLDOWN_UNACKED + 1);
  raise_enabled(PSX_IRQ_DMA);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  // Had k0 been restored with the other registers, 0x5555 would be back after the return.
  cpu.gpr[26] = 0x5555u;
  psx_check_interrupts_at(&cpu, kResume);
  EXPECT_EQ(cpu.gpr[26], kResume);
}

TEST_F(Exceptions, HandlerThreadSwitchIsDeferredWhenTheCodeCanContinue) {
  if (!qv::exceptions::links::hle_scheduler()) GTEST_SKIP() << "this process runs BIOS threads on fibers";
  make_threads();
  raise_enabled(PSX_IRQ_DMA);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  // Switches threads as guest code would, by naming another TCB in the process control block while
  // the handler runs.
  g_sample.hook[1] = [](CPUState *c) { c->write_word(kPcb, kTcbB); };
  cpu.gpr[11] = 0x11111111u;
  g_sample.clobber = 0x22222222u;
  // Read after the line is raised and enabled, so the later comparison covers just what the
  // delivery did to SR.
  const uint32_t sr = cpu.cop0[PSX_COP0_SR];
  g_psx_dispatch_depth = 1;  // inside the dispatcher, as translated code is
  psx_check_interrupts_at(&cpu, kResume);
  g_psx_dispatch_depth = 0;
  EXPECT_EQ(cpu.pc, kResume);
  EXPECT_EQ(cpu.gpr[11], 0x11111111u);
  EXPECT_EQ(cpu.cop0[PSX_COP0_SR], sr);
  EXPECT_EQ(psx_read_word(kPcb), kTcbA) << "the interrupted thread is current again";
  // The handler has acknowledged DMA, so it is the waiting switch that makes a delivery needed.
  // Once the switch is taken, the same query gives 0.
  EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 1) << "the switch waits for a later check";
  // The next check outside the handler saves the interrupted thread at its
  // resume pc and switches through the run loop.
  const int code = run_as_run_loop([&] { psx_check_interrupts_at(&cpu, SAMPLE_GAME_POLL); });
  EXPECT_EQ(code, static_cast<int>(PSX_SCHED_ESCAPE_THREAD));
  EXPECT_EQ(g_sched_escape.target_tcb, kTcbB);
  EXPECT_EQ(psx_read_word(kPcb), kTcbB);
  // The poll address differs from kResume, so this also shows that the pc was saved at the later
  // check and not at the first interruption.
  EXPECT_EQ(psx_read_word(kTcbA + 136), SAMPLE_GAME_POLL) << "the saved thread resumes where the check was";
  EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0);
}

TEST_F(Exceptions, HandlerThreadSwitchEscapesToTheRunLoopWhenNotDeferred) {
  if (!qv::exceptions::links::hle_scheduler()) GTEST_SKIP() << "this process runs BIOS threads on fibers";
  // With deferral off, the handler's switch leaves through the run loop during this very check and
  // kResume is not continued first.
  set_env("PSX_DEFER_SWITCH", "0");
  make_threads();
  raise_enabled(PSX_IRQ_DMA);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  g_sample.hook[1] = [](CPUState *c) { c->write_word(kPcb, kTcbB); };
  g_psx_dispatch_depth = 1;
  const int code = run_as_run_loop([&] { psx_check_interrupts_at(&cpu, kResume); });
  EXPECT_EQ(code, static_cast<int>(PSX_SCHED_ESCAPE_THREAD));
  EXPECT_EQ(g_sched_escape.code, PSX_SCHED_ESCAPE_THREAD);
  EXPECT_EQ(g_sched_escape.target_tcb, kTcbB);
  EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(Exceptions, SchedulerEscapeFromInsideAHandlerClosesTheException) {
  raise_enabled(PSX_IRQ_DMA);
  g_sample.hook[1] = [](CPUState *) { psx_sched_escape_raise(PSX_SCHED_ESCAPE_LOBBY, 0, 0); };
  // A non-zero depth lets the last check tell a restored value from one that was merely cleared.
  g_psx_dispatch_depth = 1;
  const int code = run_as_run_loop([&] { psx_check_interrupts_at(&cpu, kResume); });
  EXPECT_EQ(code, static_cast<int>(PSX_SCHED_ESCAPE_LOBBY));
  EXPECT_EQ(psx_get_in_exception(), 0);
  // An escape target left armed would point into a host frame that the scheduler escape has
  // already abandoned.
  EXPECT_EQ(psx_exception_escape_armed(), 0);
  EXPECT_EQ(g_psx_dispatch_depth, 1) << "the interrupted code's depth is back";
}

TEST_F(Exceptions, RestoreStateEscapeContinuesFromTheRestoredPc) {
  EXPECT_EQ(psx_restore_state_escape(), 0) << "outside an exception";
  raise_enabled(PSX_IRQ_DMA);
  g_sample.ack[1] = 1u << PSX_IRQ_DMA;
  // The guest's context-restore routine: jump into a saved context.
  g_sample.hook[1] = [](CPUState *c) {
    // The pc has to be stored before the escape, because that is where the run goes on; the
    // handler's own frame is abandoned.
    c->pc = SAMPLE_HANDLER_8000;
    (void)psx_restore_state_escape();
  };
  psx_check_interrupts_at(&cpu, kResume);
  EXPECT_EQ(g_sample.runs_ram, 1u);
  EXPECT_EQ(g_sample.runs_8000, 1u) << "the run went on at the restored pc";
  EXPECT_EQ(g_irqctx_ring[(g_irqctx_seq - 1) & (PSX_IRQCTX_RING - 1)].restore_count, 1u);
  EXPECT_EQ(g_psx_cyc_bb_defer, 0) << "the abandoned translated frame is not counted";
  EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(Exceptions, EscapesWithNothingToTakeThemStop) {
  const std::string dir = scratch_dir();
  // The statement runs in a child process, so its chdir leaves the test's own directory alone and
  // the crash note lands in the scratch directory. Exit code 3 keeps a failed chdir apart from the
  // expected 1.
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) _exit(3);
        psx_exception_escape_resume(1);
      },
      ::testing::ExitedWithCode(1), "FATAL: exception escape 1 with no exception handler running");
  EXPECT_EQ(take_crash_note(dir), "exception escape 1 with no exception handler running\n");
  // A fresh directory, so the note read below can't be the one from the first escape.
  const std::string dir2 = scratch_dir();
  EXPECT_EXIT(
      {
        if (chdir(dir2.c_str()) != 0) _exit(3);
        psx_sched_escape_raise(PSX_SCHED_ESCAPE_LOBBY, 0, 0);
      },
      ::testing::ExitedWithCode(1), "FATAL: scheduler escape 4 with no run loop to take it");
  EXPECT_EQ(take_crash_note(dir2), "scheduler escape 4 with no run loop to take it\n");
}

TEST_F(Exceptions, RfeOutsideAnExceptionMarksNothing) {
  EXPECT_EQ(psx_rfe_mark_escape(), 0);
  EXPECT_EQ(g_rfe_escape_pending, 0);
}

TEST_F(Exceptions, SnapshotSafetyFollowsTheInterpreterSite) {
  EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x80010000u), 1) << "no interpreter site";
  psx_snapshot_host_call_begin();
  EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x80010000u), 0) << "a host call is running";
  psx_snapshot_host_call_end();
  // One end more than there were begins. If the depth fell to -1, the next begin would bring it to
  // 0 and a running host call would look like none.
  psx_snapshot_host_call_end();
  EXPECT_EQ(psx_snapshot_host_call_depth(), 0) << "never below 0";
  g_cosim_dirty_pump_site = 2;
  g_dirty_safe_resume_pc = 0x80010000u;
  // The segment bits are ignored: 0x00010000 and 0x80010000 name the same physical address. The
  // next address, 4 bytes further on, doesn't match and is refused.
  EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x00010000u), 1);
  EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x80010004u), 0);
  g_cosim_dirty_pump_site = 5;
  EXPECT_EQ(psx_irq_resume_context_snapshot_safe(), 0);
  // Both are globals that outlive the test, so they are put back for whatever runs next.
  g_cosim_dirty_pump_site = 0;
  g_dirty_safe_resume_pc = 0;
}

}  // namespace
