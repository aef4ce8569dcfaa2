// tests/state/netplay_config_test.cpp — the netplay session configuration:
// defaults, each environment override and its parsing rule, the title
// profile's veto on rollback; and the pad sample's normalisation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "diag/switches.h"
#include "mods/mod_netplay.h"
#include "mods/netplay/netplay_internal.h"
#include "state/netplay/psx_netplay.h"
#include "tests/state/state_unit_standins.h"

namespace {

// Checks how a session configuration is built from defaults and then changed by environment
// variables, and how a raw pad sample is normalised. The configuration tests go through
// configured(), which clears the variables listed here, sets those of the case, applies defaults
// and then overrides, and clears them again. The environment, the switch cache and the registered
// title profile outlive a single test, so whoever changes one must put it back. A variable used by
// a case but absent from this list would leak into later cases.
const char *const kVariables[] = {
    "PSX_NETPLAY",        "PSX_NET_SLOT",       "PSX_NET_SLOTS",         "PSX_NET_INPUT_PLAYER",  "PSX_NET_DELAY",
    "PSX_NET_PREDICTION", "PSX_NET_SESSION_ID", "PSX_NET_BIND",          "PSX_NET_PEER",          "PSX_NET_TRANSPORT",
    "PSX_NET_FORCE_TURN", "PSX_NET_MODE",       "PSX_NET_GUEST_MEMCARD", "PSX_NET_HOST_SPECTATES"};

// Defaults, then the environment holding only vars.
PsxNetplayConfig configured(const std::vector<std::pair<const char *, std::string>> &vars) {
  // A value inherited from the shell that runs the tests would otherwise pass for a default.
  for (const char *v : kVariables) unsetenv(v);
  for (const auto &[name, value] : vars) setenv(name, value.c_str(), 1);
  // Switch values are cached, so without this reset the overrides could still see the previous
  // case's environment.
  psx_switch_cache_reset();
  PsxNetplayConfig cfg;
  // A field the defaults fail to write keeps 0x5A and shows up, instead of being zero by luck.
  std::memset(&cfg, 0x5A, sizeof cfg);
  psx_netplay_config_defaults(&cfg);
  psx_netplay_apply_env(&cfg);
  for (const char *v : kVariables) unsetenv(v);
  psx_switch_cache_reset();
  return cfg;
}

TEST(NetplayConfig, DefaultsWithAnEmptyEnvironment) {
  const PsxNetplayConfig cfg = configured({});
  PsxNetplayConfig want;
  // Zeroed with memset because the whole struct is compared by bytes, padding included.
  std::memset(&want, 0, sizeof want);
  want.slots = 2;
  want.input_player = -1;
  want.input_delay = 2;
  want.prediction = 4;
  want.session_id = 1;
  std::strcpy(want.bind, "0.0.0.0:7777");
  EXPECT_EQ(std::memcmp(&cfg, &want, sizeof cfg), 0) << "everything else 0 or empty";
  // Null is accepted by both calls; returning at all is the pass.
  psx_netplay_config_defaults(nullptr);
  psx_netplay_apply_env(nullptr);
}

TEST(NetplayConfig, EnvironmentOverrides) {
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, std::string>> vars;
    std::function<bool(const PsxNetplayConfig &)> holds;
  };
  // Longer than the 63 characters that fit. The bind case captures this string by reference, so it
  // must outlive kCases.
  const std::string long_bind(80, 'b');
  const std::vector<Case> kCases = {
      {"PSX_NETPLAY=1 turns it on", {{"PSX_NETPLAY", "1"}}, [](auto &c) { return c.enabled == 1; }},
      {"PSX_NETPLAY=0 leaves it off", {{"PSX_NETPLAY", "0"}}, [](auto &c) { return c.enabled == 0; }},
      {"numbers are read like atoi",
       {{"PSX_NET_SLOT", "  3x"},
        {"PSX_NET_SLOTS", "4"},
        {"PSX_NET_INPUT_PLAYER", "-2"},
        {"PSX_NET_DELAY", "abc"},
        {"PSX_NET_PREDICTION", "+7"}},
       [](auto &c) {
         // "  3x" skips the blanks and stops at the x, giving 3. "abc" gives 0 and replaces the
         // default delay of 2, whereas an empty value leaves that 2 alone.
         return c.slot == 3 && c.slots == 4 && c.input_player == -2 && c.input_delay == 0 && c.prediction == 7;
       }},
      {"an empty value changes nothing", {{"PSX_NET_DELAY", ""}}, [](auto &c) { return c.input_delay == 2; }},
      {"session id is unsigned",
       {{"PSX_NET_SESSION_ID", "4000000000"}},
       [](auto &c) { return c.session_id == 4000000000u; }},
      {"an 80-character bind keeps 63",
       {{"PSX_NET_BIND", long_bind}, {"PSX_NET_PEER", "10.0.0.2:7777"}},
       [&](auto &c) {
         return std::string(c.bind) == long_bind.substr(0, 63) && std::string(c.peer) == "10.0.0.2:7777";
       }},
      {"transport ice", {{"PSX_NET_TRANSPORT", "ice"}}, [](auto &c) { return c.transport == PSX_NET_TRANSPORT_ICE; }},
      {"transport LAN", {{"PSX_NET_TRANSPORT", "LAN"}}, [](auto &c) { return c.transport == PSX_NET_TRANSPORT_LAN; }},
      {"transport Ice in mixed case changes nothing",
       {{"PSX_NET_TRANSPORT", "Ice"}},
       [](auto &c) { return c.transport == PSX_NET_TRANSPORT_AUTO; }},
      {"force relay", {{"PSX_NET_FORCE_TURN", "yes"}}, [](auto &c) { return c.force_turn == 1; }},
      {"mode rb selects rollback", {{"PSX_NET_MODE", "rb"}}, [](auto &c) { return c.mode == PSX_NET_MODE_ROLLBACK; }},
      {"mode rbx changes nothing", {{"PSX_NET_MODE", "rbx"}}, [](auto &c) { return c.mode == PSX_NET_MODE_DELAY; }},
      {"mode delay-sync", {{"PSX_NET_MODE", "delay-sync"}}, [](auto &c) { return c.mode == PSX_NET_MODE_DELAY; }},
      {"guest cards and host spectating",
       {{"PSX_NET_GUEST_MEMCARD", "yes"}, {"PSX_NET_HOST_SPECTATES", "0"}},
       [](auto &c) { return c.guest_memcard == 1 && c.host_spectates == 0; }},
  };
  for (const Case &c : kCases) EXPECT_TRUE(c.holds(configured(c.vars))) << c.what;
}

TEST(NetplayConfig, ATitleProfileWithoutRollbackForcesDelayBasedMode) {
  static PSXModNetplayProfile no_rollback{};
  no_rollback.name = "kesto.sim";
  no_rollback.version = "kesto-1";
  ASSERT_EQ(psx_mod_register_netplay_profile(&no_rollback), 1);
  EXPECT_EQ(configured({{"PSX_NET_MODE", "rollback"}}).mode, PSX_NET_MODE_DELAY);
  // The same request now yields rollback, which shows that the profile caused the veto. The reset
  // also keeps the profile away from later tests.
  psx_mod_netplay_profile_reset_for_tests();
  EXPECT_EQ(configured({{"PSX_NET_MODE", "rollback"}}).mode, PSX_NET_MODE_ROLLBACK);
}

TEST(NetplayPad, NormalisationByPadType) {
  struct Case {
    const char *what;
    // The last member goes in as 0 and is expected back as 1 in each case, the mark that the
    // sample was normalised.
    PsxNetPad in, out;
  };
  const Case kCases[] = {
      {"analog: the dead band is 105 to 151",
       {0xFFF7, {104, 105, 151, 152}, 1, 0},
       {0xFFF7, {104, 128, 128, 152}, 1, 1}},
      {"JogCon too", {0xFFFF, {104, 105, 151, 152}, 2, 0}, {0xFFFF, {104, 128, 128, 152}, 2, 1}},
      {"NeGcon: only the twist", {0xFFFF, {120, 120, 130, 140}, 3, 0}, {0xFFFF, {128, 120, 130, 140}, 3, 1}},
      {"digital: sticks centred", {0x0000, {0, 1, 2, 255}, 0, 0}, {0x0000, {128, 128, 128, 128}, 0, 1}},
      {"type 7 becomes digital", {0xFFFF, {1, 2, 3, 4}, 7, 0}, {0xFFFF, {128, 128, 128, 128}, 0, 1}},
  };
  for (const Case &c : kCases) {
    // Normalisation works in place, so the table entry is copied first.
    PsxNetPad p = c.in;
    psx_netplay_normalize_pad(&p);
    EXPECT_EQ(std::memcmp(&p, &c.out, sizeof p), 0) << c.what;
  }
  psx_netplay_normalize_pad(nullptr);
  // Earlier tests may have raised the counter already, so the difference is checked, not the
  // total.
  const int calls = qv_state_test::g_canonicalize_calls;
  psx_netplay_release_pads();
  EXPECT_EQ(qv_state_test::g_canonicalize_calls, calls + 1);
  EXPECT_EQ(qv_state_test::g_canonicalize_last, 1);
}

}  // namespace
