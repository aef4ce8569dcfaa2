// Plugin activation and package function overrides: session resets without
// a plan, the order of activation callbacks and their timing records, the
// registration rules of overrides, arming them, and the refusals that
// invalidate the plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mods/mod_runtime.h"
#include "mods/runtime/activation.h"
#include "mods/timing/launch_timing.h"
#include "mods/runtime/psx_mod_api.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace activation_test {

using namespace QuorvalenV4;
using mod_test::plan_plugin;

namespace {

// The callbacks registered in this file capture nothing, so they report through this global. It
// keeps call order, which most checks compare as a whole list.
std::vector<std::string> g_calls;
void note(const char *what) { g_calls.push_back(what); }
// Reads the plugin context the runtime has set at the moment of the call, so a callback can log
// whom it runs as. Outside a callback the tests expect "none".
std::string current_plugin_id() {
  const ModResolution::Plugin *p = runtime_state().current_plugin;
  return p ? p->id : "none";
}

class Activation : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_calls.clear();
  }
};

// The 1 returned here is what call_override hands back when the override ran. A result of 0 there
// means the callback was not entered.
int override_fn(CPUState *) {
  g_calls.push_back("override as " + current_plugin_id());
  return 1;
}
// Gives the dormant plugin a callback. It logs nothing because its plugin is not in the plan and
// it is not expected to run.
int other_override(CPUState *) { return 0; }

TEST_F(Activation, WithNoValidPlanEverySessionIsStillReset) {
  // Plugin b is registered before a, yet the expected order is a, then b: resets run by plugin id,
  // not by registration.
  ASSERT_TRUE(mod_register_session_reset_plugin("b.plugin", [] { note("reset b"); }));
  ASSERT_TRUE(mod_register_session_reset_plugin("a.plugin", [] { note("reset a"); }));
  // This callback and the function entry hook below are registered to show that they stay idle:
  // "activate a" must be missing from the log and the hook count must be 0.
  ASSERT_TRUE(mod_register_activation_plugin("a.plugin", [] { note("activate a"); }));
  ASSERT_TRUE(mod_register_function_entry_plugin("a.plugin", 0x80010000u, [](CPUState *, uint32_t) {}));
  struct Case {
    const char *what;
    bool initialized;
    bool valid;
  };
  // Each row breaks one of the two conditions and leaves the other true, so either one alone must
  // stop activation.
  const Case kCases[] = {{"not initialised", false, true}, {"plan not valid", true, false}};
  for (const Case &c : kCases) {
    commit({plan_plugin("a.plugin")});
    // The flags are set after the commit, so the row's values are the ones the activation sees.
    runtime_state().initialized = c.initialized;
    runtime_state().committed_plan.valid = c.valid;
    g_calls.clear();
    machine->calls.clear();
    mod_runtime_activate_plugins();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"reset a", "reset b"})) << c.what;
    // The whole sequence is compared, so it also shows that no overrides were installed and no
    // activation was begun on the machine.
    EXPECT_EQ(machine->calls, (std::vector<std::string>{"no hud", "disarm", "projection", "scene predicate",
                                                        "ram size", "hd textures"}))
        << c.what;
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 0) << c.what;
    EXPECT_EQ(mod_runtime_activation_error(), nullptr) << c.what;
  }
}

TEST_F(Activation, PlanPluginsActivateInPlanOrderWithTheirOwnContextAndTimingRecords) {
  ASSERT_TRUE(mod_register_activation_plugin("b", [] {
    // The suffix is added while activation_open is nonzero, which proves that the window is open
    // during a callback and not just before or after it.
    g_calls.push_back("activate b as " + current_plugin_id() + (runtime_state().activation_open ? " open" : ""));
  }));
  ASSERT_TRUE(mod_register_activation_plugin("a", [] { g_calls.push_back("activate a as " + current_plugin_id()); }));
  ASSERT_TRUE(mod_register_activation_plugin("unnamed", [] { note("never"); }));
  // At 70 characters this is longer than a timing record's package label can hold; the check below
  // expects 63 of them and the truncation flag.
  const std::string long_package(70, 'p');
  commit({plan_plugin("a"), plan_plugin("b", false, long_package), plan_plugin("a")});
  uint64_t before = 0;
  // Without a buffer the call just yields the running total. The later check uses the difference,
  // so records from earlier activity do not matter.
  host_launch_timing_snapshot(nullptr, 0, &before, nullptr);
  mod_runtime_activate_plugins();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"activate a as a", "activate b as b open", "activate a as a"}))
      << "a plugin two entries name is activated twice";
  EXPECT_EQ(runtime_state().activation_open, 0);
  EXPECT_EQ(current_plugin_id(), "none");
  std::vector<std::string> machine_order;
  // The machine logs other calls too. Keeping these three shows that overrides are installed
  // before the activation begins.
  for (const std::string &c : machine->calls)
    if (c == "begin activation" || c == "end activation" || c == "install overrides") machine_order.push_back(c);
  EXPECT_EQ(machine_order, (std::vector<std::string>{"install overrides", "begin activation", "end activation"}));

  HostLaunchTimingRecord spans[4];
  uint64_t total = 0;
  // Four records are expected: one for each of the three callbacks, in plan order, and then the
  // enclosing activation, which ends last. So spans[1] is plugin b with the long package name.
  ASSERT_EQ(host_launch_timing_snapshot(spans, 4, &total, nullptr), 4u);
  EXPECT_EQ(total, before + 4);
  EXPECT_EQ(spans[1].stage, uint32_t(kLaunchPluginCallback));
  EXPECT_EQ(std::string(spans[1].package), std::string(63, 'p'));
  EXPECT_EQ(spans[1].labels_truncated, 1u);
  EXPECT_STREQ(spans[0].package, "pkg");
  EXPECT_STREQ(spans[0].feature, "main");
  EXPECT_EQ(spans[3].stage, uint32_t(kLaunchPluginActivation));
  EXPECT_EQ(spans[3].ok, 1u);
  // A callback's record points to the activation around it through the scope id, although the
  // activation's own record comes later.
  EXPECT_EQ(spans[0].parent_id, spans[3].scope_id);
}

// A plan plugin's HUD hook draws over each picture through the one host
// hook the session installs, in plan order and once however often the plan
// names the plugin; a plugin the plan does not name draws nothing, and the
// next session removes the hook before anything else.
TEST_F(Activation, ThePlansHudHooksDrawUntilTheNextSession) {
  ASSERT_TRUE(mod_register_hud_plugin(
      "b.hud", [](int w, int h) { g_calls.push_back("b " + std::to_string(w) + "x" + std::to_string(h)); }));
  ASSERT_TRUE(mod_register_hud_plugin("a.hud", [](int, int) { note("a"); }));
  ASSERT_TRUE(mod_register_hud_plugin("unnamed.hud", [](int, int) { note("never"); }));
  EXPECT_FALSE(mod_register_hud_plugin("a.hud", [](int, int) {})) << "the first registration stays";
  // The C entry point refuses a null callback, so "c.hud" must not show up in the id list that
  // follows.
  EXPECT_EQ(psx_mod_register_hud_plugin("c.hud", nullptr), 0);
  // The ids come back sorted, although b.hud was registered first.
  EXPECT_EQ(mod_registered_plugin_ids(), (std::vector<std::string>{"a.hud", "b.hud", "unnamed.hud"}));

  commit({plan_plugin("b.hud"), plan_plugin("a.hud"), plan_plugin("b.hud")});
  mod_runtime_activate_plugins();
  ASSERT_NE(machine->hud, nullptr) << "installed";
  EXPECT_EQ(machine->calls.front(), "no hud") << "the last session's hook goes first";
  EXPECT_EQ(machine->calls.back(), "hud");
  // The test plays the host's part here, calling the installed hook once with a picture size and
  // the context stored beside it. Two log entries for a plan of three show that the second b.hud
  // was dropped.
  machine->hud(640, 480, machine->hud_context);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"b 640x480", "a"}));

  struct Case {
    const char *what;
    std::vector<ModResolution::Plugin> plugins;
    bool valid;
  };
  // The second plan does name a.hud, so there the missing hook can be due to nothing but the plan
  // being invalid.
  const Case next[] = {
      {"a plan without them", {plan_plugin("other")}, true},
      {"a plan that is not valid", {plan_plugin("a.hud")}, false},
  };
  for (const Case &c : next) {
    // Each round first installs a hook from a valid plan, so that the next activation has one to
    // remove.
    commit({plan_plugin("a.hud")});
    mod_runtime_activate_plugins();
    ASSERT_NE(machine->hud, nullptr) << c.what;
    commit(c.plugins);
    runtime_state().committed_plan.valid = c.valid;
    machine->calls.clear();
    mod_runtime_activate_plugins();
    EXPECT_EQ(machine->hud, nullptr) << c.what << ": the hook is gone";
    EXPECT_EQ(machine->calls.front(), "no hud") << c.what;
    // The count compares whole strings, so the "no hud" entry is not taken for an installation.
    EXPECT_EQ(std::count(machine->calls.begin(), machine->calls.end(), "hud"), 0) << c.what;
  }
}

TEST_F(Activation, OverrideRegistrationRules) {
  const uint32_t guard[5] = {1, 2, 3, 4, 5};
  struct Case {
    const char *name;
    uint32_t address;
    const uint32_t *guard;
    uint32_t count;
    int32_t charge;
    int result;
    const char *what;
  };
  // The rows share one registry and depend on their order: the third is refused because the first
  // took that name and address, even though its guard count and charge differ. The second shows
  // that two hooks may register at one address; a clash is reported when overrides are armed.
  // Refused rows for 0x80060000 use an address no accepted row holds, so each fails for its own
  // defect.
  const Case kCases[] = {
      {"kesto.enemyhealth:spawn", 0x80040000u, guard, 4, -1, 1, "four guard words"},
      {"kesto.enemyhealth:set_hp", 0x80040000u, nullptr, 0, 0, 1, "another hook at that address"},
      {"kesto.enemyhealth:spawn", 0x80040000u, guard, 1, 0, 0, "the same name and address again"},
      {"kesto.enemyhealth", 0x80050000u, guard, 2, 12, 1, "the plugin id alone"},
      {"kesto.enemyhealth:", 0x80060000u, nullptr, 0, 0, 0, "an empty hook part"},
      {":spawn", 0x80060000u, nullptr, 0, 0, 0, "an empty plugin part"},
      {"", 0x80060000u, nullptr, 0, 0, 0, "an empty name"},
      {"p", 0x80000000u, nullptr, 0, 0, 0, "low 29 bits zero"},
      {"p", 0x80060002u, nullptr, 0, 0, 0, "not a multiple of 4"},
      {"p", 0x80060000u, guard, 5, 0, 0, "five guard words"},
      {"p", 0x80060000u, nullptr, 1, 0, 0, "a count without words"},
      {"p", 0x80060000u, nullptr, 0, -2, 0, "a charge below -1"},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(psx_mod_register_function_override(c.name, c.address, override_fn, c.guard, c.count, c.charge), c.result)
        << c.what;
  EXPECT_EQ(psx_mod_register_function_override("q", 0x80060000u, nullptr, nullptr, 0, 0), 0) << "no callback";
  EXPECT_TRUE(mod_plugin_registered("kesto.enemyhealth")) << "overriding is enough to be registered";
  // Three rows of the table were accepted: both hooks at 0x80040000 and the plain plugin id at
  // 0x80050000.
  ASSERT_EQ(function_override_plugins().size(), 3u);
  // The stored id is the part before the colon, which is what the plan's plugin ids are matched
  // with.
  EXPECT_EQ(function_override_plugins()[0].plugin_id, "kesto.enemyhealth");
  EXPECT_EQ(function_override_plugins()[0].guard[3], 4u);
}

TEST_F(Activation, OverridesArmForPlanPluginsAndRunInTheirContext) {
  constexpr uint32_t kFn = 0x80040000u;
  const uint32_t guard[2] = {0x27BDFFE8u, 0xAFBF0010u};
  // The guard words must be in memory at the function's address, or the override would not take
  // the call.
  machine->set_word(kFn, guard[0]);
  machine->set_word(kFn + 4, guard[1]);
  ASSERT_EQ(psx_mod_register_function_override("kesto.hp:set", kFn, override_fn, guard, 2, 8), 1);
  ASSERT_EQ(psx_mod_register_function_override("dormant:x", 0x80050000u, other_override, nullptr, 0, 0), 1);
  commit({plan_plugin("kesto.hp")});
  mod_runtime_activate_plugins();
  EXPECT_EQ(mod_runtime_activation_error(), nullptr);
  ASSERT_EQ(machine->overrides.size(), 1u) << "only the plan's plugins are armed";
  EXPECT_EQ(machine->overrides[0].cycle_charge, 8);
  EXPECT_EQ(function_override_plugins()[0].armed, 1);
  EXPECT_EQ(function_override_plugins()[1].armed, 0);

  CPUState cpu{};
  EXPECT_EQ(machine->call_override(&cpu, kFn), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"override as kesto.hp"});
  EXPECT_EQ(current_plugin_id(), "none");
  machine->set_word(kFn + 4, 0);  // the game's own function changed: it runs itself
  // The guard is compared again at the call, not just at arming: one changed word makes the armed
  // override step aside with 0, and the log stays at one entry.
  EXPECT_EQ(machine->call_override(&cpu, kFn), 0);
  EXPECT_EQ(g_calls.size(), 1u);

  // The next activation disarms first.
  commit({});
  mod_runtime_activate_plugins();
  EXPECT_TRUE(machine->overrides.empty());
  EXPECT_EQ(function_override_plugins()[0].armed, 0);
}

TEST_F(Activation, AnOverrideAtATakenAddressGivesCode3AndInvalidatesThePlan) {
  ASSERT_EQ(psx_mod_register_function_override("first:f", 0x80040000u, override_fn, nullptr, 0, 0), 1);
  // Both addresses have the same low 29 bits, 0x00040000, so they name one function through two
  // memory segments, and the second override collides with the first.
  ASSERT_EQ(psx_mod_register_function_override("second:g", 0xA0040000u, override_fn, nullptr, 0, 0), 1);
  // This callback and the entry hook below belong to the plugin whose override did arm. They must
  // stay idle all the same, since one refusal stops the whole activation.
  ASSERT_TRUE(mod_register_activation_plugin("first", [] { note("activate first"); }));
  ASSERT_TRUE(mod_register_function_entry_plugin("first", 0x80010000u, [](CPUState *, uint32_t) {}));
  commit({plan_plugin("first"), plan_plugin("second")});
  mod_runtime_activate_plugins();
  const char *error = mod_runtime_activation_error();
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "Cannot arm function override second:g (registration error 3)");
  EXPECT_EQ(runtime_state().error_text, error);
  EXPECT_FALSE(runtime_state().committed_plan.valid);
  EXPECT_TRUE(g_calls.empty()) << "no activation callback runs";
  EXPECT_TRUE(machine->overrides.empty()) << "the first override is disarmed again";
  EXPECT_EQ(function_override_plugins()[0].armed, 0);
  EXPECT_EQ(g_psx_mod_function_entry_hooks, 0);

  // Own-view netplay never arms overrides: code 2.
  commit({plan_plugin("first")});
  runtime_state().netplay_own_view = 1;
  mod_runtime_activate_plugins();
  ASSERT_NE(mod_runtime_activation_error(), nullptr);
  EXPECT_STREQ(mod_runtime_activation_error(), "Cannot arm function override first:f (registration error 2)");

  // A later successful activation clears the error.
  runtime_state().netplay_own_view = 0;
  // The refused activation left its plan invalid, so a retry needs a fresh commit.
  commit({plan_plugin("first")});
  mod_runtime_activate_plugins();
  EXPECT_EQ(mod_runtime_activation_error(), nullptr);
  // A single entry after three activations shows that the two refused ones ran no callback.
  EXPECT_EQ(g_calls, std::vector<std::string>{"activate first"});
}

}  // namespace

}  // namespace activation_test
