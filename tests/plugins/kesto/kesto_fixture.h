// tests/plugins/kesto/kesto_fixture.h — a kesto.* plugin on the mod
// runtime over a fake machine: guest RAM the test seeds at the game's
// addresses, option values given as live changes of a committed plan,
// the plugin's hooks and overrides called as the core would call them,
// and the named counters read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mods/mod_plugins.h"
#include "mods/runtime/function_overrides.h"
#include "mods/runtime/live_options.h"
#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"
#include "plugins/kesto/kesto_common.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace kesto_test {

class KestoTest : public mod_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    QuorvalenV4::mod_clear_commands_and_counters_for_tests();
    QuorvalenV4::mod_clear_option_changed_plugins_for_tests();
    QuorvalenV4::reset_live_option_overrides();
    psx_mod_register_option_changed_plugin(kOptionsId, [](const char *, const char *) { return 1; });
    commit_options();
  }
  void TearDown() override {
    QuorvalenV4::reset_live_option_overrides();
    QuorvalenV4::mod_clear_option_changed_plugins_for_tests();
    QuorvalenV4::mod_clear_commands_and_counters_for_tests();
    RuntimeTest::TearDown();
  }

  // The option as the committed plan gives it to the plugin.
  void set_option(const std::string &package, const std::string &feature, const std::string &option,
                  const std::string &value) {
    features_.push_back({package, feature});
    commit_options();
    ASSERT_EQ(psx_mod_set_option_live(package.c_str(), feature.c_str(), option.c_str(), value.c_str()), 1);
  }

  uint64_t counter(const char *name) const {
    const char *names[128];
    uint64_t values[128];
    const int n = psx_mod_counters_snapshot(names, values, nullptr, 128, nullptr);
    for (int i = 0; i < n && i < 128; ++i)
      if (std::strcmp(names[i], name) == 0) return values[i];
    return 0;
  }

  // Guest RAM at the game's addresses (the fake machine's mirrors).
  uint8_t *ram(uint32_t address) { return &machine->ram[address & 0x1FFFFFu]; }
  uint32_t word(uint32_t address) { return machine->word(address); }
  uint32_t half(uint32_t address) { return ram(address)[0] | ram(address)[1] << 8; }
  void set_word(uint32_t address, uint32_t value) { machine->set_word(address, value); }
  void set_half(uint32_t address, uint32_t value) {
    ram(address)[0] = uint8_t(value);
    ram(address)[1] = uint8_t(value >> 8);
  }
  void set_byte(uint32_t address, uint32_t value) { *ram(address) = uint8_t(value); }

  // The callback of a registered package override, by its name.
  ModOverrideFn override_named(const std::string &name) {
    for (const QuorvalenV4::FunctionOverride &o : QuorvalenV4::function_override_plugins())
      if (o.name == name) return o.callback;
    ADD_FAILURE() << "no override " << name;
    return [](CPUState *) { return 0; };
  }
  // The plugin's entry hook or filter at a guest address.
  QuorvalenV4::ModFunctionEntryHook hook_at(const std::string &id, uint32_t address) {
    for (const QuorvalenV4::ModFunctionEntryHook &h : QuorvalenV4::mod_function_entry_hooks(id))
      if (h.address == address) return h;
    ADD_FAILURE() << "no hook of " << id << " at " << std::hex << address;
    return {};
  }
  void run_entry(const std::string &id, uint32_t address) { hook_at(id, address).entry(&cpu, address); }
  int run_filter(const std::string &id, uint32_t address) { return hook_at(id, address).filter(&cpu, address); }

  CPUState cpu{};

 private:
  static constexpr const char *kOptionsId = "kesto.test-options";
  void commit_options() {
    std::vector<QuorvalenV4::ModResolution::Plugin> plugins;
    for (const auto &[package, feature] : features_) {
      QuorvalenV4::ModResolution::Plugin p = mod_test::plan_plugin(kOptionsId, false, package);
      p.feature = feature;
      plugins.push_back(p);
    }
    commit(plugins);
  }
  std::vector<std::pair<std::string, std::string>> features_;
};

}  // namespace kesto_test
