// tests/mods/runtime/runtime_fixture.h — a mod runtime with a fake machine
// and a committed plan the test writes itself, emptied before and after.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/runtime/function_overrides.h"
#include "mods/runtime/hook_tables.h"
#include "mods/runtime/runtime_state.h"
#include "tests/mods/runtime/fake_machine.h"

namespace mod_test {

// Empties every registry and the session record.
inline void reset_runtime() {
  using namespace QuorvalenV4;
  mod_clear_plugins_for_tests();
  function_override_plugins().clear();
  RuntimeMods &s = runtime_state();
  forget_committed_plan(s);
  s.initialized = 0;
  s.netplay_own_view = 0;
  s.main_writes_done = 0;
  s.disc_patches_enabled = 0;
  s.disc_plan_rejected = 0;
  s.activation_open = 0;
  s.raw_write_index.clear();
  s.user_write_index.clear();
  s.raw_overlay_index.clear();
  s.user_overlay_index.clear();
  s.digest_disc_path.clear();
  s.effective_disc_path.clear();
  s.error_text.clear();
  s.current_plugin = nullptr;
  s.current_cpu = nullptr;
  s.finish_requested = 0;
  g_hook_tables = HookTables{};
  // Runs after the hook tables and overrides are emptied, so the count is taken from the empty
  // state.
  update_function_entry_count();
  g_runtime_module.override_activation_error.clear();
  g_runtime_module.disc_request_provider = nullptr;
  g_runtime_module.disc_request_owner = nullptr;
}

inline QuorvalenV4::ModResolution::Plugin plan_plugin(const std::string &id, bool host_output = false,
                                                      const std::string &package = "pkg") {
  QuorvalenV4::ModResolution::Plugin p;
  p.id = id;
  p.package = package;
  p.feature = "main";
  p.netplay_host_output = host_output;
  return p;
}

// A derived SetUp has to call this one before preparing its own state, because the reset would
// wipe it.
class RuntimeTest : public testing::Test {
 protected:
  void SetUp() override { reset_runtime(); }
  void TearDown() override { reset_runtime(); }
  // Makes the plugins the committed, valid plan of an initialised runtime.
  void commit(std::vector<QuorvalenV4::ModResolution::Plugin> plugins) {
    QuorvalenV4::RuntimeMods &s = QuorvalenV4::runtime_state();
    s.initialized = 1;
    // A fresh object drops the writes and resources of an earlier commit, so tests add theirs
    // after this call.
    s.committed_plan = QuorvalenV4::ModResolution();
    s.committed_plan.valid = true;
    // Full length, 64 hex digits; the log lines print it whole.
    s.committed_plan.fingerprint = std::string(64, 'f');
    s.committed_plan.plugins = std::move(plugins);
    // main_writes_done and netplay_own_view are left as they are; a test that commits twice sets
    // them itself.
    s.commit_done = 1;
  }
  // A member lives from before SetUp until after TearDown, so both resets run with the fake
  // machine in place.
  ScopedFakeMachine machine;
};

}  // namespace mod_test
