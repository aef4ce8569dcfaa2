// The mod runtime's machine services as the program installs them: the HUD
// hook of a plugin the session's plan names draws through the host's HUD
// hook over each presented picture, and the next session takes it away.
#include <gtest/gtest.h>

#include "frontend/boot/mod_machine_services.h"
#include "frontend/menu/host_overlay.h"
#include "mods/mod_plugins.h"
#include "mods/runtime/activation.h"
#include "mods/runtime/machine_services.h"
#include "mods/runtime/runtime_state.h"

namespace {

using namespace QuorvalenV4;

int g_draws = 0;
int g_width = 0, g_height = 0;

void hud(int width, int height) {
  ++g_draws;
  g_width = width;
  g_height = height;
}

// A session whose committed plan names the plugins given.
void commit(std::vector<std::string> plugins) {
  RuntimeMods &s = runtime_state();
  forget_committed_plan(s);
  s.initialized = 1;
  s.committed_plan.valid = true;
  s.committed_plan.fingerprint = std::string(64, 'f');
  for (const std::string &id : plugins) {
    ModResolution::Plugin p;
    p.id = id;
    p.package = "pkg";
    p.feature = "main";
    s.committed_plan.plugins.push_back(p);
  }
  s.commit_done = 1;
}

TEST(ModMachineServices, APlanPluginsHudDrawsOverThePictureUntilTheNextSession) {
  mod_machine_services_install();
  mod_clear_plugins_for_tests();
  ASSERT_TRUE(mod_register_hud_plugin("test.hud", hud));

  commit({"test.hud"});
  mod_runtime_activate_plugins();
  psx_host_hud_draw(320, 240);
  EXPECT_EQ(g_draws, 1) << "the armed plugin's HUD drew";
  EXPECT_EQ(g_width, 320);
  EXPECT_EQ(g_height, 240);

  commit({});
  mod_runtime_activate_plugins();
  psx_host_hud_draw(320, 240);
  EXPECT_EQ(g_draws, 1) << "the next session cleared it";

  commit({"test.hud"});
  mod_runtime_activate_plugins();
  runtime_state().initialized = 0;  // a session without a loaded catalog
  mod_runtime_activate_plugins();
  psx_host_hud_draw(320, 240);
  EXPECT_EQ(g_draws, 1) << "cleared without a catalog too";

  forget_committed_plan(runtime_state());
  mod_clear_plugins_for_tests();
  mod_runtime_set_machine_services(nullptr);
}

}  // namespace
