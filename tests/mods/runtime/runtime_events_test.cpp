// Runtime events: the plan's main-executable writes at the game's entry (all
// or nothing), again after a savestate restore, the vblank callbacks, and a
// plugin's disc requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/mod_runtime.h"
#include "mods/runtime/activation.h"
#include "mods/runtime/runtime_events.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/mod_runtime.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace runtime_events_test {

using namespace QuorvalenV4;
using mod_test::plan_plugin;

namespace {

// The fixture stores this address without its segment bits, so the tests can reach the same entry
// as 0x80010000 or as 0xA0010000.
constexpr uint32_t kEntry = 0x80010000u;
std::vector<std::string> g_calls;
// The callbacks below log this value, which shows that the runtime points current_plugin at a
// callback's owner while it runs; a null pointer reads as none.
std::string current_plugin_id() {
  const ModResolution::Plugin *p = runtime_state().current_plugin;
  return p ? p->id : "none";
}

// Here offset holds a full guest address. The expected bytes are the guard, and replace stays
// empty for a sparse write, which lists its new bytes in fields.
ModResolution::Write main_write(uint32_t address, std::vector<uint8_t> expected, std::vector<uint8_t> replace) {
  ModResolution::Write w;
  w.target = ModPatchTarget::main_exe;
  w.offset = address;
  w.expected = std::move(expected);
  w.replace = std::move(replace);
  return w;
}

class RuntimeEvents : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_calls.clear();
    runtime_state().entry_address = kEntry & 0x1FFFFFFFu;
    // Byte i holds 0x10 + i, so 0x20004 holds 0x14; the guards in commit_writes are taken from
    // this pattern and hold until a test changes a byte.
    for (uint32_t i = 0; i < 16; ++i) machine->ram[0x20000 + i] = uint8_t(0x10 + i);
  }
  // A plan of two guarded writes (the second sparse) to 0x80020000.
  void commit_writes(std::vector<std::string> plugins = {}) {
    std::vector<ModResolution::Plugin> entries;
    for (const std::string &id : plugins) entries.push_back(plan_plugin(id));
    commit(std::move(entries));
    // commit() puts a fresh plan in place, so the writes have to be added after it or they would
    // be lost.
    ModResolution &plan = runtime_state().committed_plan;
    plan.writes.push_back(main_write(0x80020000u, {0x10, 0x11}, {0xA0, 0xA1}));
    ModResolution::Write sparse = main_write(0x80020004u, {0x14, 0x15, 0x16}, {});
    // A field's position counts from the write's start: 0x80020004 + 2 = 0x80020006 becomes 0xB6,
    // while 0x14 and 0x15 are guarded but left alone.
    sparse.fields = {{2, {0xB6}}};
    plan.writes.push_back(sparse);
  }
  uint8_t at(uint32_t address) const { return machine->ram[address & 0x1FFFFFu]; }
  std::string dispatch(uint32_t address) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mod_runtime_on_dispatch(address);
    return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  }
  std::string restore() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mod_runtime_on_savestate_loaded();
    return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  }
  std::string fp() const { return runtime_state().committed_plan.fingerprint; }
};

TEST_F(RuntimeEvents, AtTheEntryThePlanIsAppliedWhole) {
  commit_writes();
  EXPECT_EQ(dispatch(0x80010004u), "") << "another address";
  EXPECT_EQ(runtime_state().main_writes_done, 0);
  EXPECT_EQ(dispatch(0xA0010000u), "quorvalen: applied mod plan " + fp() + "\n") << "the entry under another segment";
  EXPECT_EQ(at(0x20000), 0xA0);
  EXPECT_EQ(at(0x20001), 0xA1);
  EXPECT_EQ(at(0x20005), 0x15) << "a sparse write changes only its fields";
  EXPECT_EQ(at(0x20006), 0xB6);
  // In decimal, 131072 is 0x20000 and 131078 is 0x20006. The sparse write marks its one changed
  // byte, not the three it guards.
  EXPECT_EQ(machine->calls, (std::vector<std::string>{"mark 131072+2", "mark 131078+1"}));
  EXPECT_EQ(runtime_state().main_writes_done, 1);
  // With a stock byte put back, a second pass could not go unnoticed: it would write 0xA0 here
  // again or log a rejection.
  machine->ram[0x20000] = 0x10;
  EXPECT_EQ(dispatch(kEntry), "") << "once per installed plan";
  EXPECT_EQ(at(0x20000), 0x10);
}

TEST_F(RuntimeEvents, AGuardMissAtTheEntryAppliesNothing) {
  commit_writes();
  // The guard expects 0x15 here. No field replaces this byte, yet it is checked, and the message
  // gives its own address, not the write's start at 0x80020004.
  machine->ram[0x20005] = 0x99;  // the second write's second guarded byte
  EXPECT_EQ(dispatch(kEntry), "quorvalen: mod plan " + fp() +
                                  " rejected at 0x80020005 (expected-byte guard failed; booting unmodified)\n");
  EXPECT_EQ(at(0x20000), 0x10) << "the first write, though its guard held, is not applied";
  EXPECT_TRUE(machine->calls.empty());
  // The flag also goes up on a rejection, so it records that the entry was handled, not that the
  // bytes were written.
  EXPECT_EQ(runtime_state().main_writes_done, 1);

  // A plan with only disc writes changes no guest byte but says it applied.
  commit({});
  // commit() leaves this flag as the rejection set it; still at 1, it would keep the next dispatch
  // silent.
  runtime_state().main_writes_done = 0;
  ModResolution::Write disc = main_write(0, {1}, {2});
  disc.target = ModPatchTarget::disc_raw;
  runtime_state().committed_plan.writes = {disc};
  EXPECT_EQ(dispatch(kEntry), "quorvalen: applied mod plan " + fp() + "\n");
}

TEST_F(RuntimeEvents, SavestateRestores) {
  ASSERT_TRUE(mod_register_savestate_plugin("p", [] { g_calls.push_back("restored as " + current_plugin_id()); }));
  struct Case {
    const char *what;
    bool entry_passed;
    std::vector<std::pair<uint32_t, uint8_t>> memory;  // the restored bytes that differ from stock
    bool applied;
    bool rejected_at_entry = false;  // the entry was dispatched over the same bytes first
  };
  // A guard accepts replaced bytes as well as stock ones, as the first row shows with 0xA0 where
  // 0x10 is expected. The 0x77 is neither: it passes only in the third row, where the raised flag
  // skips the guards.
  const Case kCases[] = {
      {"saved with the plan applied, entry not passed yet", false, {{0x20000, 0xA0}, {0x20001, 0xA1}, {0x20006, 0xB6}}, true},
      {"saved before the plan", false, {}, true},
      {"entry passed: no guard check", true, {{0x20004, 0x77}}, true},
      {"foreign bytes under a guard", false, {{0x20001, 0x77}}, false},
      {"rejected at the entry: the guards still decide", false, {{0x20001, 0x77}}, false, true},
  };
  for (const Case &c : kCases) {
    for (uint32_t i = 0; i < 16; ++i) machine->ram[0x20000 + i] = uint8_t(0x10 + i);
    for (const auto &[offset, value] : c.memory) machine->ram[offset] = value;
    commit_writes({"p"});
    runtime_state().main_writes_done = c.entry_passed;
    // The rejection raises main_writes_done to 1, the value an applied plan also gives, so the
    // restore cannot take that flag alone as leave to skip the guards.
    if (c.rejected_at_entry) dispatch(kEntry);
    g_calls.clear();
    const std::string log = restore();
    if (c.applied) {
      EXPECT_EQ(log, "quorvalen: reapplied mod plan " + fp() + " after savestate restore\n") << c.what;
      EXPECT_EQ(at(0x20000), 0xA0) << c.what;
      EXPECT_EQ(at(0x20006), 0xB6) << c.what;
      EXPECT_EQ(g_calls, std::vector<std::string>{"restored as p"}) << c.what;
      EXPECT_EQ(runtime_state().main_writes_done, 1) << c.what;
    } else {
      EXPECT_EQ(log, "quorvalen: mod plan " + fp() +
                         " rejected after savestate restore at 0x80020001 (expected-byte guard failed)\n")
          << c.what;
      EXPECT_EQ(at(0x20000), 0x10) << c.what;
      EXPECT_TRUE(g_calls.empty()) << c.what;
      EXPECT_EQ(runtime_state().main_writes_done, 0) << c.what << ": the entry checks again";
    }
  }
  runtime_state().netplay_own_view = 1;
  g_calls.clear();
  EXPECT_EQ(restore(), "") << "own-view netplay suspends restores";
}

TEST_F(RuntimeEvents, VblanksCountAlwaysAndCallThePlansPlugins) {
  ASSERT_TRUE(mod_register_vblank_plugin("b", [] { g_calls.push_back("vblank as " + current_plugin_id()); }));
  ASSERT_TRUE(mod_register_vblank_plugin("a", [] { g_calls.push_back("vblank as " + current_plugin_id()); }));
  const uint64_t before = g_runtime_module.vblanks;
  mod_runtime_on_vblank();
  EXPECT_EQ(g_runtime_module.vblanks, before + 1) << "counted without a plan";
  EXPECT_TRUE(g_calls.empty());
  commit({plan_plugin("b"), plan_plugin("a")});
  mod_runtime_on_vblank();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"vblank as b", "vblank as a"}));
  // Own-view netplay stops the callbacks but not the count: three vblanks in all, with two calls
  // from the second one.
  runtime_state().netplay_own_view = 1;
  mod_runtime_on_vblank();
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_runtime_module.vblanks, before + 3);
}

int g_wanted_disc = 0;
int provider(int *ready) {
  g_calls.push_back("asked as " + current_plugin_id());
  *ready = 1;
  return g_wanted_disc;
}

TEST_F(RuntimeEvents, DiscRequestsComeOnlyFromAProviderInstalledDuringActivation) {
  // The same install call is registered for two moments, so the outcome depends on when it runs,
  // not on what it does.
  ASSERT_TRUE(mod_register_vblank_plugin("disc", [] { psx_mod_set_disc_request_provider(provider); }));
  ASSERT_TRUE(mod_register_activation_plugin("disc", [] { psx_mod_set_disc_request_provider(provider); }));
  commit({plan_plugin("disc")});
  int ready = 7;
  mod_runtime_on_vblank();
  EXPECT_EQ(mod_runtime_disc_request(&ready), 0);
  EXPECT_EQ(ready, 0);
  EXPECT_TRUE(g_calls.empty()) << "a vblank callback cannot install a provider";

  mod_runtime_activate_plugins();
  g_wanted_disc = 2;
  // The provider would answer 2 by now; the 0 and the empty g_calls show that it was not even
  // asked.
  EXPECT_EQ(mod_runtime_disc_request(&ready), 0) << "before the game proper starts";
  EXPECT_TRUE(g_calls.empty());
  machine->game_started = 1;
  EXPECT_EQ(mod_runtime_disc_request(&ready), 2);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"asked as disc"});
  EXPECT_EQ(mod_runtime_disc_request(nullptr), 0);
  machine->netplay_active = 1;
  EXPECT_EQ(mod_runtime_disc_request(&ready), 0) << "never in netplay";
  machine->netplay_active = 0;
  // Clearing takes effect here, after mod_runtime_activate_plugins has returned, unlike installing
  // from a vblank callback.
  psx_mod_set_disc_request_provider(nullptr);
  EXPECT_EQ(mod_runtime_disc_request(&ready), 0) << "cleared";

  EXPECT_EQ(psx_mod_mounted_disc(), 0);
  mod_runtime_set_mounted_disc_resolver([] { return "/disc2.cue"; }, [] { return 2; });
  EXPECT_EQ(psx_mod_mounted_disc(), 2);
  // reset_runtime does not clear the resolvers itself, so they are taken out here before the next
  // test.
  mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
  EXPECT_EQ(psx_mod_game_started(), 1);
}

}  // namespace

}  // namespace runtime_events_test
