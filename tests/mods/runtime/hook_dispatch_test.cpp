// Hook tables and dispatch: plan order and the finish flag, filters, the
// segment aliases of one address, hooks whose code was replaced, host-output
// hooks on a copy, guest functions, and the saved hook context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/mod_runtime.h"
#include "mods/runtime/activation.h"
#include "mods/runtime/psx_mod_api.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace hook_dispatch_test {

using namespace QuorvalenV4;
using mod_test::plan_plugin;

namespace {

// Lies in the 0x80000000 segment. Masked with 0x1FFFFFFF it is 0x0001576C, the part that its
// aliases in the other segments share.
constexpr uint32_t kFunction = 0x8001576Cu;
constexpr uint32_t kRa = 0x80012340u;
// The hooks are lambdas without captures, so they report through this global. Its order is the
// order in which they were called.
std::vector<std::string> g_seen;

class HookDispatch : public mod_test::RuntimeTest {
 protected:
  // The return address and pc get values that cannot be confused. A pc equal to kRa afterwards
  // means a hook ended the function, and 0x11111111 means the dispatcher left pc alone.
  void SetUp() override {
    RuntimeTest::SetUp();
    g_seen.clear();
    cpu.gpr[31] = kRa;
    cpu.pc = 0x11111111u;
    // Reads through the CPU give 0 and writes are dropped. A hook that reads something else got it
    // from other accessors than these.
    cpu.read_word = cpu.read_half = cpu.read_byte = [](uint32_t) { return 0u; };
    cpu.write_word = cpu.write_half = cpu.write_byte = [](uint32_t, uint32_t) {};
  }
  CPUState cpu{};
};

// The pointer is null while no plugin's hook is running, which gives "none".
std::string current_plugin_id() {
  const ModResolution::Plugin *p = runtime_state().current_plugin;
  return p ? p->id : "none";
}

// Registration goes b, a, c while the plan says a, b, c, so the expected order can only come from
// the plan. Since b asks for the finish, c is left out.
TEST_F(HookDispatch, TwoPluginsOnOneEntryRunInPlanOrderAndTheFinishFlagStopsTheSecond) {
  ASSERT_TRUE(mod_register_function_entry_plugin("b", kFunction, [](CPUState *c, uint32_t) {
    g_seen.push_back("b as " + current_plugin_id());
    psx_mod_finish_function(c);
  }));
  ASSERT_TRUE(mod_register_function_entry_plugin("a", kFunction, [](CPUState *, uint32_t) {
    g_seen.push_back("a as " + current_plugin_id());
  }));
  ASSERT_TRUE(mod_register_function_entry_plugin("c", kFunction, [](CPUState *, uint32_t) { g_seen.push_back("c"); }));
  commit({plan_plugin("a"), plan_plugin("b"), plan_plugin("c")});
  mod_runtime_activate_plugins();
  ASSERT_EQ(g_psx_mod_function_entry_hooks, 3);

  // A result of 1 tells the caller that the function was ended. The dispatcher has then already
  // set pc to the return address in gpr[31].
  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 1);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a as a", "b as b"})) << "c never runs";
  EXPECT_EQ(cpu.pc, kRa);
  EXPECT_EQ(current_plugin_id(), "none") << "the context is put back";
  // The request must not outlive the dispatch, or the next entry would start out as already
  // finished.
  EXPECT_EQ(runtime_state().finish_requested, 0);
  EXPECT_EQ(psx_mod_function_entry_active(), 0);

  // Plan order, not id order: with b first, b finishes before a runs.
  g_seen.clear();
  // The registrations from above are still in place and only the plan changes, so this commit
  // alone decides who runs and in which order.
  commit({plan_plugin("b"), plan_plugin("a")});
  mod_runtime_activate_plugins();
  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 1);
  EXPECT_EQ(g_seen, std::vector<std::string>{"b as b"});
}

TEST_F(HookDispatch, AFilterEndsTheFunctionAfterItsOwnEntryRan) {
  // Static, so that the captureless filter can read it and the test can change the verdict between
  // two calls.
  static int verdict = 0;
  ASSERT_TRUE(mod_register_function_filter_plugin("f", kFunction, [](CPUState *, uint32_t) {
    g_seen.push_back("filter");
    return verdict;
  }));
  ASSERT_TRUE(mod_register_function_entry_plugin("g", kFunction, [](CPUState *, uint32_t) { g_seen.push_back("g"); }));
  commit({plan_plugin("f"), plan_plugin("g")});
  mod_runtime_activate_plugins();
  verdict = 0;
  // A verdict of 0 lets the dispatch go on to g, the next plugin in the plan, and leaves pc as it
  // was.
  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"filter", "g"}));
  EXPECT_EQ(cpu.pc, 0x11111111u);
  verdict = 1;
  g_seen.clear();
  // A non-zero verdict acts like a finish request: g is skipped and pc moves to the return
  // address.
  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 1);
  EXPECT_EQ(g_seen, std::vector<std::string>{"filter"});
  EXPECT_EQ(cpu.pc, kRa);
}

TEST_F(HookDispatch, SegmentAliasesReachOneRecord) {
  constexpr uint32_t kSynthetic = 0x8F000010u;
  constexpr uint32_t kWord = 0x8C820000u;  // lw v0, 0(a0)
  // Instruction and address hooks run only while memory holds the word they were registered with,
  // so it has to be in place first.
  machine->set_word(kFunction, kWord);
  ASSERT_TRUE(mod_register_function_entry_plugin("p", kFunction, [](CPUState *, uint32_t) { g_seen.push_back("entry"); }));
  ASSERT_TRUE(mod_register_guest_function_plugin("p", kSynthetic, [](CPUState *, uint32_t) { g_seen.push_back("guest"); }));
  ASSERT_TRUE(mod_register_instruction_plugin("p", kFunction, kWord, [](CPUState *, uint32_t) { g_seen.push_back("insn"); }));
  ASSERT_TRUE(mod_register_memory_address_plugin("p", kFunction, kWord,
                                                 [](const CPUState *, uint32_t, uint32_t, uint32_t ea) {
                                                   g_seen.push_back("ea");
                                                   return ea + 4;
                                                 }));
  commit({plan_plugin("p")});
  mod_runtime_activate_plugins();
  for (const uint32_t segment : {0x00000000u, 0x80000000u, 0xA0000000u}) {
    g_seen.clear();
    // Dropping the top three bits and adding a segment gives 0x0001576C, 0x8001576C and 0xA001576C
    // in turn. All three must find the hooks registered under 0x8001576C.
    const uint32_t fn = (kFunction & 0x1FFFFFFFu) | segment;
    const uint32_t synthetic = (kSynthetic & 0x1FFFFFFFu) | segment;
    EXPECT_EQ(mod_runtime_function_entry(&cpu, fn), 0) << std::hex << segment;
    EXPECT_EQ(psx_mod_dispatch_guest_function(&cpu, synthetic), 1) << std::hex << segment;
    mod_runtime_instruction(&cpu, fn, kWord);
    // The hook's 0x80100004 is accepted because adding 4 leaves the low two address bits
    // unchanged.
    EXPECT_EQ(mod_runtime_memory_address(&cpu, fn, kWord, 0x80100000u), 0x80100004u) << std::hex << segment;
    EXPECT_EQ(g_seen, (std::vector<std::string>{"entry", "guest", "insn", "ea"})) << std::hex << segment;
  }
  g_seen.clear();
  // Masking alone would turn 0xCF000010 into 0x0F000010, the same as the registered address. The
  // range therefore has to be checked as well, or this call would reach the guest hook.
  EXPECT_EQ(psx_mod_dispatch_guest_function(&cpu, 0xCF000010u), 0);
  mod_runtime_instruction(&cpu, 0xC001576Cu, kWord);
  EXPECT_EQ(mod_runtime_memory_address(&cpu, 0xC001576Cu, kWord, 0x80100000u), 0x80100000u);
  EXPECT_TRUE(g_seen.empty()) << "above 0xBFFFFFFF no dispatcher runs a hook";
}

// A hook needs both words to match its own: the one the caller passes and the one now in memory.
// The steps below break one condition at a time, then restore both.
TEST_F(HookDispatch, HooksWhoseWordNoLongerMatchesMemoryAreSkipped) {
  constexpr uint32_t kSite = 0x80020000u, kWord = 0xAC820000u;  // sw v0, 0(a0)
  ASSERT_TRUE(mod_register_instruction_plugin("p", kSite, kWord, [](CPUState *c, uint32_t) {
    g_seen.push_back("insn");
    c->gpr[0] = 0xDEAD;  // forced back to 0 after the hook
  }));
  ASSERT_TRUE(mod_register_memory_address_plugin("p", kSite, kWord, [](const CPUState *, uint32_t, uint32_t, uint32_t ea) {
    // 0x80100000 would become 0x80100002, which changes the low bits from 0 to 2. The caller gets
    // the original address back and the counter goes up by one.
    return ea + 2;  // other low bits: overruled and counted
  }));
  commit({plan_plugin("p")});
  mod_runtime_activate_plugins();
  // Starts from empty counters, so the value of 1 read below belongs to this test's single bad
  // address.
  mod_clear_commands_and_counters_for_tests();

  machine->set_word(kSite, 0);  // the game replaced the code
  mod_runtime_instruction(&cpu, kSite, kWord);
  EXPECT_TRUE(g_seen.empty());
  // Here the caller's word and memory agree on 0, but the hook was registered for another word and
  // still must not run.
  mod_runtime_instruction(&cpu, kSite, 0);
  EXPECT_TRUE(g_seen.empty()) << "the translated word must be the hook's";

  machine->set_word(kSite, kWord);
  mod_runtime_instruction(&cpu, kSite, kWord);
  EXPECT_EQ(g_seen, std::vector<std::string>{"insn"});
  // Register 0 reads as zero on MIPS, so a value left there by a hook would corrupt later guest
  // calculations.
  EXPECT_EQ(cpu.gpr[0], 0u);
  EXPECT_EQ(mod_runtime_memory_address(&cpu, kSite, kWord, 0x80100000u), 0x80100000u);
  const char *name = nullptr;
  uint64_t value = 0;
  ASSERT_EQ(psx_mod_counters_snapshot(&name, &value, nullptr, 1, nullptr), 1);
  EXPECT_STREQ(name, "mod.memory_address.bad_alignment");
  EXPECT_EQ(value, 1u);
  mod_clear_commands_and_counters_for_tests();
}

// With netplay_own_view set, a host-output hook may look at the game but not change it. The hook
// tries a memory write, a register write and a finish, and each must leave the real machine as it
// was.
TEST_F(HookDispatch, HostOutputHooksRunOnACopy) {
  constexpr uint32_t kData = 0x80030000u;
  machine->set_word(kData, 0x44332211u);
  static CPUState *seen_cpu = nullptr;
  static uint32_t read_word = 0, read_half = 0, read_byte = 0, in_scope = 0, finish = 0;
  ASSERT_TRUE(mod_register_function_entry_plugin("view", kFunction, [](CPUState *c, uint32_t) {
    seen_cpu = c;
    in_scope = uint32_t(psx_mod_host_output_scope());
    // Memory is little-endian: 0x44332211 is stored as 11 22 33 44. The halfword at offset 2 is
    // thus 0x4433 and the byte at offset 1 is 0x22.
    read_word = c->read_word(kData);
    read_half = c->read_half(kData + 2);
    read_byte = c->read_byte(kData + 1);
    c->write_word(kData, 0);
    c->gpr[2] = 0x1234;
    finish = uint32_t(psx_mod_finish_function(c));
  }));
  ASSERT_TRUE(mod_register_function_entry_plugin("shared", kFunction, [](CPUState *, uint32_t) { g_seen.push_back("shared"); }));
  commit({plan_plugin("shared"), plan_plugin("view", true)});
  mod_runtime_activate_plugins();
  runtime_state().netplay_own_view = 1;
  // Taken after commit and activation, so that only reads made during the dispatch could change
  // the count.
  const uint64_t reads = machine->reads;

  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 0) << "a host-output hook never ends the function";
  // The pointer is kept for comparison only. It is not followed here, as the hook's CPU state need
  // not outlive the call.
  EXPECT_NE(seen_cpu, &cpu);
  EXPECT_EQ(in_scope, 1u);
  EXPECT_EQ(read_word, 0x44332211u);
  EXPECT_EQ(read_half, 0x4433u);
  EXPECT_EQ(read_byte, 0x22u);
  EXPECT_EQ(finish, 0u);
  EXPECT_EQ(machine->word(kData), 0x44332211u) << "writes vanish";
  EXPECT_EQ(cpu.gpr[2], 0u) << "register changes stay on the copy";
  EXPECT_EQ(cpu.pc, 0x11111111u);
  EXPECT_EQ(machine->reads, reads) << "peeks only";
  EXPECT_TRUE(g_seen.empty()) << "a plugin that is not host_output does not run";
  EXPECT_EQ(psx_mod_host_output_scope(), 0);

  // Inside a local-view pass the hooks run as offline: the finish counts.
  machine->local_view = 1;
  // Both plugins now run, on the real CPU state. The view hook adds nothing to g_seen, so "shared"
  // stands alone there.
  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 1);
  EXPECT_EQ(g_seen, std::vector<std::string>{"shared"});
  EXPECT_EQ(seen_cpu, &cpu);
}

TEST_F(HookDispatch, TheHookContextIsSavedAndRestored) {
  static ModFunctionEntryContext saved{};
  static int saved_finish = -1;
  ASSERT_TRUE(mod_register_function_entry_plugin("p", kFunction, [](CPUState *c, uint32_t) {
    CPUState other{};
    EXPECT_EQ(psx_mod_finish_function(&other), 0) << "another CPU state is refused";
    EXPECT_EQ(psx_mod_finish_function(c), 1);
    EXPECT_EQ(psx_mod_function_entry_active(), 1);
    // Saved from inside the hook, while the context is live. The result is the finish flag, which
    // is 1 because of the accepted request just above.
    saved_finish = mod_runtime_function_entry_context_save(&saved);
  }));
  commit({plan_plugin("p")});
  mod_runtime_activate_plugins();
  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 1);
  EXPECT_EQ(saved_finish, 1);
  EXPECT_EQ(saved.depth, 1);
  EXPECT_EQ(saved.cpu, &cpu);
  // The context points at the plugin inside the committed plan and holds no copy, so it is of use
  // only as long as that plan stays in place.
  EXPECT_EQ(static_cast<const ModResolution::Plugin *>(saved.plugin), &runtime_state().committed_plan.plugins[0]);

  // An interrupted hook's context put back after an escape, then cleared.
  mod_runtime_function_entry_context_restore(&saved);
  EXPECT_EQ(psx_mod_function_entry_active(), 1);
  EXPECT_EQ(current_plugin_id(), "p");
  // An all-zero context has depth 0 and no plugin, so restoring it ends the state that the
  // previous restore brought back.
  const ModFunctionEntryContext none{};
  mod_runtime_function_entry_context_restore(&none);
  EXPECT_EQ(psx_mod_function_entry_active(), 0);
  EXPECT_EQ(psx_mod_finish_function(&cpu), 0) << "outside a plugin call";
}

TEST_F(HookDispatch, TitleNetplayHooksAreKeptOnceAndRunOnlyInNetplay) {
  // One lambda used for both calls gives the same function pointer, which makes the second
  // registration a duplicate: accepted, but stored once.
  auto entry = [](CPUState *, uint32_t) { g_seen.push_back("title"); };
  EXPECT_EQ(psx_game_register_netplay_function_entry(kFunction, entry), 1);
  EXPECT_EQ(psx_game_register_netplay_function_entry(kFunction, entry), 1);
  EXPECT_EQ(psx_game_register_netplay_function_entry(0, entry), 0);
  EXPECT_EQ(g_hook_tables.game_netplay_entry_hooks.size(), 1u);
  // No plan was committed, so title hooks count from registration on and do not depend on a plugin
  // being selected.
  EXPECT_EQ(g_psx_mod_function_entry_hooks, 1);
  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 0);
  EXPECT_TRUE(g_seen.empty()) << "offline without the probe";
  machine->netplay_active = 1;
  EXPECT_EQ(mod_runtime_function_entry(&cpu, kFunction), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"title"});
  clear_function_entry_hooks();
  EXPECT_EQ(g_psx_mod_function_entry_hooks, 1) << "clearing keeps the title's hooks";
}

}  // namespace

}  // namespace hook_dispatch_test
