// Kernel-call emulation and boot skip: the plan, configuration against the
// image's anchors, the event functions, the call ring.
#include <cstring>

#include "diag/guest/guest_view.h"
#include "runtime/include/psx_bios_hle.h"
#include "runtime/include/psx_dispatch.h"
#include "tests/runtime/fake_guest.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

constexpr uint32_t kTable = 0x80002000;
constexpr uint32_t kAnchor = 0x80001F00;  // DeliverEvent's return address in the kernel
constexpr uint32_t kShell = 0x30000;

TEST(BiosHlePlan, Cases) {
  struct Case {
    const char *what;
    PsxBiosHlePlanRequest req;  // calls, keep intro, fast boot, deliver anchor, shell anchor, game
    PsxBiosHlePlan plan;        // calls, skip, calls unavailable, skip unavailable
  };
  const Case kCases[] = {
      {"nothing wanted", {0, 0, 0, 1, 1, 1}, {0, 0, 0, 0}},
      {"calls without the DeliverEvent anchor", {1, 0, 0, 0, 1, 1}, {0, 1, 1, 0}},
      {"calls and keep intro, no fast boot", {1, 1, 0, 1, 1, 1}, {1, 0, 0, 0}},
      {"calls, keep intro and fast boot", {1, 1, 1, 1, 1, 1}, {1, 1, 0, 0}},
      {"fast boot alone", {0, 0, 1, 1, 1, 1}, {0, 1, 0, 0}},
      {"fast boot without a shell anchor", {0, 0, 1, 1, 0, 1}, {0, 0, 0, 1}},
      {"fast boot without a configured game", {0, 0, 1, 1, 1, 0}, {0, 0, 0, 0}},
  };
  for (const Case &c : kCases) {
    PsxBiosHlePlan p{9, 9, 9, 9};
    psx_bios_hle_plan(&p, &c.req);
    EXPECT_EQ(p.kernel_calls, c.plan.kernel_calls) << c.what;
    EXPECT_EQ(p.boot_skip, c.plan.boot_skip) << c.what;
    EXPECT_EQ(p.kernel_calls_unavailable, c.plan.kernel_calls_unavailable) << c.what;
    EXPECT_EQ(p.boot_skip_unavailable, c.plan.boot_skip_unavailable) << c.what;
  }
}

class KernelCalls : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    guest.image.deliver_event_ret = kAnchor;
    guest.image.shell_entry_phys = kShell;
    guest.activate();
    psx_bios_hle_configure(1, 1);
    set_table(4);
    // The ring lives for the process and folds a call into an equal record
    // among its last eight: eight calls no test makes, each unlike the
    // others, keep this test's calls from folding into an earlier test's.
    static uint32_t fence = 0;
    for (int i = 0; i < 8; ++i) {
      cpu.gpr[9] = 0xFF;
      cpu.gpr[4] = ++fence;
      bios_hle_dispatch(&cpu, 0xA0);
    }
  }
  void set_table(uint32_t blocks) {
    cpu.write_word(PSX_EVCB_TABLE_ADDR, kTable);
    cpu.write_word(PSX_EVCB_SIZE_ADDR, blocks * PSX_EVCB_BYTES);
  }
  uint32_t block(uint32_t i) const { return kTable + PSX_EVCB_BYTES * i; }
  void set_block(uint32_t i, uint32_t cls, uint32_t status, uint32_t spec, uint32_t mode, uint32_t handler) {
    const uint32_t b = block(i);
    cpu.write_word(b, cls);
    cpu.write_word(b + 4, status);
    cpu.write_word(b + 8, spec);
    cpu.write_word(b + 12, mode);
    cpu.write_word(b + 16, handler);
  }
  uint32_t status(uint32_t i) { return cpu.read_word(block(i) + 4); }
  // A B0 call as the dispatcher hands it over.
  int b0(uint32_t fn, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    cpu.gpr[9] = fn;
    cpu.gpr[4] = a0;
    cpu.gpr[5] = a1;
    cpu.gpr[6] = a2;
    cpu.gpr[7] = a3;
    cpu.gpr[31] = 0x80050000;
    return bios_hle_dispatch(&cpu, 0xB0);
  }
  FakeGuest guest;
};

TEST_F(KernelCalls, ConfigurationFollowsTheImageAnchors) {
  struct Case {
    uint32_t deliver, shell;
    int want_calls, want_skip;
    int calls, skip;
    bool hook;
    const char *name;
  };
  const Case kCases[] = {
      {kAnchor, kShell, 1, 1, 1, 1, true, "HLE (LLE fallback)"},
      {0, kShell, 1, 0, 0, 0, false, "LLE (recompiled BIOS)"},
      {0, kShell, 1, 1, 0, 1, true, "LLE (recompiled BIOS)"},
      {kAnchor, 0, 0, 1, 0, 0, false, "LLE (recompiled BIOS)"},
  };
  for (const Case &c : kCases) {
    guest.image.deliver_event_ret = c.deliver;
    guest.image.shell_entry_phys = c.shell;
    guest.activate();
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr) << "activation resets the plan";
    psx_bios_hle_configure(c.want_calls, c.want_skip);
    EXPECT_EQ(psx_bios_hle_enabled(), c.calls);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), c.skip);
    EXPECT_EQ(g_psx_bios_hle_hook != nullptr, c.hook);
    EXPECT_STREQ(psx_bios_hle_backend_name(), c.name);
  }
}

TEST_F(KernelCalls, WithoutTheAnchorB0CallsReachTheBios) {
  guest.image.deliver_event_ret = 0;
  guest.activate();
  psx_bios_hle_configure(1, 1);
  const uint64_t seq = psx_hle_ring_seq();
  EXPECT_EQ(b0(8), 0);  // OpenEvent
  ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
  EXPECT_EQ(psx_hle_ring_entry(seq)->disposition, PSX_HLE_PASSED);
  EXPECT_EQ(psx_hle_ring_entry(seq)->vector, 0xB0u);
}

TEST_F(KernelCalls, EventFunctions) {
  struct Case {
    const char *what;
    uint32_t fn, a0;
    uint32_t status_before, status_after;  // of the block the descriptor names
    int handled;
    uint32_t v0;
    uint64_t cost;
  };
  const Case kCases[] = {
      {"TestEvent on an enabled event", 11, 0xF1000002, 0x2000, 0x2000, 1, 0, 40},
      {"TestEvent on a ready event", 11, 0xF1000002, 0x4000, 0x2000, 1, 1, 40},
      {"EnableEvent", 12, 0xF1000002, 0x1000, 0x2000, 1, 1, 40},
      {"EnableEvent on a free block", 12, 0xF1000002, 0, 0, 1, 1, 40},
      {"DisableEvent", 13, 0xF1000002, 0x4000, 0x1000, 1, 1, 40},
      {"CloseEvent", 9, 0xF1000002, 0x2000, 0, 1, 1, 36},
      {"CloseEvent of a block past the table (not checked)", 9, 0xF1000007, 0x2000, 0, 1, 1, 36},
      {"TestEvent of a block past the table (not checked)", 11, 0xF1000004, 0x4000, 0x2000, 1, 1, 40},
      {"WaitEvent runs in the BIOS", 10, 0xF1000002, 0x4000, 0x4000, 0, 0x77, 0},
  };
  for (const Case &c : kCases) {
    SetUp();
    const uint32_t named = c.a0 & 0xFFFF;
    for (uint32_t i = 0; i < 8; ++i) set_block(i, 0xF0000011, 0x4000, 0x20, 0x2000, 0);  // 4 beyond the table
    cpu.write_word(block(named) + 4, c.status_before);
    cpu.gpr[2] = 0x77;
    const uint64_t before = psx_get_cycle_count();
    EXPECT_EQ(b0(c.fn, c.a0), c.handled) << c.what;
    EXPECT_EQ(status(named), c.status_after) << c.what;
    EXPECT_EQ(cpu.gpr[2], c.v0) << c.what;
    EXPECT_EQ(psx_get_cycle_count() - before, c.cost) << c.what;
    for (uint32_t i = 0; i < 8; ++i)
      if (i != named) EXPECT_EQ(status(i), 0x4000u) << c.what << ": block " << i;
  }
}

TEST_F(KernelCalls, OpenEventTakesTheFirstFreeBlock) {
  set_block(0, 1, 0x2000, 0, 0, 0);
  set_block(1, 1, 0, 0, 0, 0);
  set_block(2, 1, 0, 0, 0, 0);
  set_block(3, 1, 0x1000, 0, 0, 0);
  EXPECT_EQ(b0(8, 0xF0000010, 0x4, 0x1000, 0x80060000), 1);
  EXPECT_EQ(cpu.gpr[2], 0xF1000001u);
  EXPECT_EQ(psx_get_cycle_count(), 46u + 6u);
  EXPECT_EQ(cpu.read_word(block(1)), 0xF0000010u);
  EXPECT_EQ(status(1), 0x1000u);
  EXPECT_EQ(cpu.read_word(block(1) + 8), 0x4u);
  EXPECT_EQ(cpu.read_word(block(1) + 12), 0x1000u);
  EXPECT_EQ(cpu.read_word(block(1) + 16), 0x80060000u);
  set_block(2, 1, 0x4000, 0, 0, 0);
  EXPECT_EQ(b0(8, 1, 2, 3, 4), 1);
  EXPECT_EQ(cpu.gpr[2], 0xFFFFFFFFu) << "every block in use";
  EXPECT_EQ(psx_get_cycle_count(), 52u + 40u + 6u * 4u);
}

TEST_F(KernelCalls, DeliverEventMarksReadyOrCallsTheHandler) {
  set_block(0, 0xF0000011, 0x2000, 0x20, 0x2000, 0);           // marked ready
  set_block(1, 0xF0000011, 0x2000, 0x20, 0x1000, 0x80070000);  // handler called
  set_block(2, 0xF0000011, 0x1000, 0x20, 0x2000, 0);           // disabled: untouched
  set_block(3, 0xF0000011, 0x2000, 0x40, 0x2000, 0);           // another spec
  int calls = 0;
  guest.code[0x80070000] = [&](CPUState *c) {
    ++calls;
    EXPECT_EQ(c->gpr[31], kAnchor);
    EXPECT_EQ(g_exec_phase, 3);
    c->gpr[2] = 0x1234;
    c->pc = c->gpr[31];  // returns to the anchor
  };
  g_exec_phase = 1;
  EXPECT_EQ(b0(7, 0xF0000011, 0x20), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(status(0), 0x4000u);
  EXPECT_EQ(status(1), 0x2000u);
  EXPECT_EQ(status(2), 0x1000u);
  EXPECT_EQ(status(3), 0x2000u);
  EXPECT_EQ(cpu.gpr[2], 0u);
  EXPECT_EQ(cpu.gpr[31], 0x80050000u) << "the caller's ra is back";
  EXPECT_EQ(g_exec_phase, 1);
  EXPECT_EQ(psx_get_cycle_count(), 36u + 12u * 4u);
}

TEST_F(KernelCalls, UnusableTablesPassToTheBios) {
  struct Case {
    uint32_t addr, bytes;
  };
  const Case kCases[] = {{kTable, 0}, {0, 4 * PSX_EVCB_BYTES}, {kTable, 4097 * PSX_EVCB_BYTES}, {kTable, 27}};
  for (const Case &c : kCases) {
    cpu.write_word(PSX_EVCB_TABLE_ADDR, c.addr);
    cpu.write_word(PSX_EVCB_SIZE_ADDR, c.bytes);
    EXPECT_EQ(b0(12, 0xF1000000), 0) << c.bytes;
  }
}

TEST_F(KernelCalls, RepeatedCallsFoldIntoOneRecord) {
  set_block(1, 1, 0x2000, 0, 0, 0);
  const uint64_t seq = psx_hle_ring_seq();
  for (int i = 0; i < 10; ++i) b0(9, 0xF1000001);
  ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
  const PsxHleRecord *r = psx_hle_ring_entry(seq);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 10u);
  EXPECT_EQ(r->function, 9u);
  EXPECT_EQ(r->result, 1u);
  EXPECT_EQ(r->disposition, PSX_HLE_HANDLED);
  EXPECT_EQ(r->first_cycle, 36u);
  EXPECT_EQ(r->last_cycle, 360u);
  b0(9, 0xF1000002);  // other arguments: a record of its own
  b0(9, 0xF1000001);  // the earlier one is within the last eight
  EXPECT_EQ(psx_hle_ring_seq(), seq + 2);
  EXPECT_EQ(psx_hle_ring_entry(seq)->count, 11u);
  EXPECT_EQ(psx_hle_ring_entry(seq + 2), nullptr) << "not written yet";
}

TEST_F(KernelCalls, OtherTablesAreRecordedOnly) {
  const uint64_t seq = psx_hle_ring_seq();
  cpu.gpr[9] = 0x3F;
  EXPECT_EQ(bios_hle_dispatch(&cpu, 0xA0), 0);
  EXPECT_EQ(bios_hle_dispatch(&cpu, 0xC0), 0);
  EXPECT_EQ(bios_hle_dispatch(&cpu, 0x540), 0);
  ASSERT_EQ(psx_hle_ring_seq(), seq + 2);
  EXPECT_EQ(psx_hle_ring_entry(seq)->vector, 0xA0u);
  EXPECT_EQ(psx_hle_ring_entry(seq + 1)->vector, 0xC0u);
  EXPECT_EQ(psx_hle_ring_entry(seq + 1)->function, 0x3Fu);
}

TEST_F(KernelCalls, CostsFollowTheGuestCycleScale) {
  psx_guest_cycle_scale_set(2);  // guest code runs at half the cost
  const uint64_t before = psx_get_cycle_count();
  set_block(1, 1, 0x2000, 0, 0, 0);
  b0(9, 0xF1000001);
  EXPECT_EQ(psx_get_cycle_count() - before, (36u * g_psx_gcs_recip_q16) >> 16);
  psx_guest_cycle_scale_set(1);
}

TEST_F(KernelCalls, ShellIsSkippedOncePerBootBeforeTheGame) {
  cpu.gpr[2] = 0x99;
  EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 1);
  EXPECT_EQ(bios_hle_dispatch(&cpu, kShell), 1);
  EXPECT_EQ(cpu.gpr[2], 0u);
  EXPECT_EQ(psx_hle_ring_entry(psx_hle_ring_seq() - 1)->disposition, PSX_HLE_SHELL_SKIPPED);
  EXPECT_EQ(bios_hle_dispatch(&cpu, kShell), 0) << "only once";
  psx_bios_hle_configure(1, 1);  // a new boot
  fntrace_restore_game_started(1);
  EXPECT_EQ(bios_hle_dispatch(&cpu, kShell), 0) << "never after the game started";
  EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0);
}

}  // namespace
