// The six built-in plugins: each reads its options as the committed plan
// gives them and calls its setter with validated values or its defaults.
// The option and resource services and the setters are recording doubles.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gte/pgxp.h"
#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/builtin/builtin_options.h"
#include "plugins/builtin/builtin_plugins.h"
#include "plugins/plugin_host.h"
#include "runtime/include/psx_memory.h"

namespace {
// Options by "package/feature/option"; the current plugin's by "option".
std::map<std::string, std::string> g_options;
std::map<std::string, std::string> g_resources;  // the current feature's, by resource id
// Each recording double appends one line with its name and arguments. Tests compare the whole
// vector, so a missing, extra or reordered call fails as well as a wrong value.
std::vector<std::string> g_calls;

// Returns 1 with a terminated copy, or 0 when the text is empty, the buffer is null or the text
// does not fit with its terminator: eight characters need a size of nine. On failure a usable
// buffer holds an empty string, never a cut one. An option set to "" therefore looks the same as
// an absent one.
int copy_out(const std::string &text, char *buf, uint32_t size) {
  if (buf && size) buf[0] = '\0';
  if (text.empty() || !buf || size < text.size() + 1) return 0;
  std::copy(text.begin(), text.end(), buf);
  buf[text.size()] = '\0';
  return 1;
}
// The static empty string lets a miss return a reference that outlives the call.
const std::string &lookup(const std::map<std::string, std::string> &m, const std::string &key) {
  static const std::string kNone;
  const auto it = m.find(key);
  return it == m.end() ? kNone : it->second;
}

int record_disc_speed(unsigned d, unsigned b) {
  g_calls.push_back("disc_speed " + std::to_string(d) + " " + std::to_string(b));
  return 1;
}
int record_load(unsigned m, unsigned r) {
  g_calls.push_back("load " + std::to_string(m) + " " + std::to_string(r));
  return 1;
}
int record_bezel(const char *path) {
  g_calls.push_back(std::string("bezel ") + path);
  return 1;
}
// The entries are positional, so their order must follow the members of PluginHostSetters. Only
// the first three record; the rest stay null.
const PluginHostSetters kRecorder = {record_disc_speed, record_load, record_bezel, nullptr, nullptr, nullptr, nullptr};
}  // namespace

// The option readers above stand in for the mod runtime's live options, so
// the netplay commits linked beside them get its override reset as a no-op.
namespace QuorvalenV4 {
void reset_live_option_overrides() {}
}  // namespace QuorvalenV4

extern "C" {
// Joins the three names into one key, such as "psx.enhancement.cd-speed/cd-speed/multiplier",
// which is how the cases below fill the map.
int psx_mod_option_value(const char *package, const char *feature, const char *option, char *buf, uint32_t size) {
  return copy_out(lookup(g_options, std::string(package) + "/" + feature + "/" + option), buf, size);
}
// Reads the same map by the bare option name, the form the HD texture cases use.
int psx_mod_current_option_value(const char *option, char *buf, uint32_t size) {
  return copy_out(lookup(g_options, option), buf, size);
}
int psx_mod_current_resource_path(const char *resource, char *buf, uint32_t size) {
  return copy_out(lookup(g_resources, resource), buf, size);
}
int psx_mod_set_hd_texture_pack(const char *resource, int replacements, int dump) {
  g_calls.push_back(std::string("hd ") + resource + " " + std::to_string(replacements) + " " + std::to_string(dump));
  return 1;
}
int psx_mod_set_main_ram_8mb(int on) {
  g_calls.push_back("ram8 " + std::to_string(on));
  return 1;
}
int pgxp_mod_request(int enable, int cpu, int cull) {
  g_calls.push_back("pgxp " + std::to_string(enable) + " " + std::to_string(cpu) + " " + std::to_string(cull));
  return 1;
}
}

namespace {

// Plugins are registered once for the suite, while the setters and the recorded state are renewed
// for each test. TearDown takes the recorder out again so that it does not stay installed after
// the test.
class BuiltinPlugins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    psx_register_builtin_speed_plugins();
    psx_register_builtin_pgxp_plugin();
    psx_register_builtin_bezel_plugin();
    psx_register_builtin_ram_plugins();
    psx_register_builtin_hd_textures_plugin();
  }
  void SetUp() override {
    plugin_host_register(&kRecorder);
    g_options.clear(), g_resources.clear(), g_calls.clear();
  }
  void TearDown() override { plugin_host_register(nullptr); }
};

TEST_F(BuiltinPlugins, EachReadsItsOptionsAndCallsItsSetter) {
  struct Case {
    const char *what, *plugin;
    std::map<std::string, std::string> options, resources;
    std::vector<std::string> calls;
  };
  // Prefixes of the full option keys, so that a case only adds the option's name.
  const std::string cd = "psx.enhancement.cd-speed/cd-speed/", fl = "psx.enhancement.fast-loading/fast-loading/",
                    pg = "psx.enhancement.pgxp/pgxp/";
  // A bad value is dropped as a whole: "8x" gives the default 4, not 8. Instant mode sends speed 0
  // and puts the budget in the second argument, 32 unless an option sets it. "True" does not count
  // as "true", so that case falls through to its multiplier of 2. Uncapped loading wins over a
  // multiplier set beside it, so the 9 is ignored and 0 is sent.
  const Case kCases[] = {
      {"cd speed defaults to 4", "psx.cd-speed", {}, {}, {"disc_speed 4 0"}},
      {"cd speed multiplier", "psx.cd-speed", {{cd + "multiplier", "8"}}, {}, {"disc_speed 8 0"}},
      {"a letter after the digits", "psx.cd-speed", {{cd + "multiplier", "8x"}}, {}, {"disc_speed 4 0"}},
      {"zero is no multiplier", "psx.cd-speed", {{cd + "multiplier", "0"}}, {}, {"disc_speed 4 0"}},
      {"instant with its default budget", "psx.cd-speed", {{cd + "instant", "true"}}, {}, {"disc_speed 0 32"}},
      {"instant with a budget", "psx.cd-speed", {{cd + "instant", "true"}, {cd + "instant_budget", "64"}}, {},
       {"disc_speed 0 64"}},
      {"letter case counts", "psx.cd-speed", {{cd + "instant", "True"}, {cd + "multiplier", "2"}}, {},
       {"disc_speed 2 0"}},
      {"fast loading defaults to 4", "psx.fast-loading", {}, {}, {"load 4 0"}},
      {"fast loading uncapped", "psx.fast-loading", {{fl + "uncapped", "true"}, {fl + "multiplier", "9"}}, {},
       {"load 0 0"}},
      {"fast loading multiplier", "psx.fast-loading", {{fl + "multiplier", "16"}}, {}, {"load 16 0"}},
      {"precision geometry plain", "psx.pgxp", {}, {}, {"pgxp 1 0 0"}},
      {"precision geometry flags", "psx.pgxp", {{pg + "cpu_mode", "true"}, {pg + "culling", "true"}}, {},
       {"pgxp 1 1 1"}},
      {"bezel with artwork", "psx.bezel", {}, {{"artwork", "/art/frame.png"}}, {"bezel /art/frame.png"}},
      {"8 MiB of RAM", "psx.8mb-ram", {}, {}, {"ram8 1"}},
      {"HD textures default to replacing", "psx.hd-textures", {}, {}, {"hd pack 1 0"}},
      {"HD textures only dumping", "psx.hd-textures", {{"replacements", "false"}, {"dump", "true"}}, {},
       {"hd pack 0 1"}},
      {"HD textures both", "psx.hd-textures", {{"replacements", "true"}, {"dump", "true"}}, {}, {"hd pack 1 1"}},
  };
  for (const Case &c : kCases) {
    // Replacing both maps and clearing the calls keeps one case's options and results out of the
    // next.
    g_options = c.options, g_resources = c.resources, g_calls.clear();
    QuorvalenV4::mod_invoke_activation_plugin(c.plugin);
    EXPECT_EQ(g_calls, c.calls) << c.what;
  }
}

TEST_F(BuiltinPlugins, BezelWithoutArtworkSaysSoAndChangesNothing) {
  ::testing::internal::CaptureStdout();
  // SetUp left the resource map empty, so the artwork lookup returns 0. The plugin must then print
  // its message and make no setter call, not even one with an empty path.
  QuorvalenV4::mod_invoke_activation_plugin("psx.bezel");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "quorvalen: bezel artwork enabled with no image selected\n");
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(BuiltinPlugins, WithoutAFrontendTheSettersRefuse) {
  // With nothing registered, plugin_host() must still hand out callable setters that answer 0.
  plugin_host_register(nullptr);
  EXPECT_EQ(plugin_host().set_disc_speed(4, 0), 0);
  EXPECT_EQ(plugin_host().set_bezel_artwork("/x.png"), 0);
  QuorvalenV4::mod_invoke_activation_plugin("psx.cd-speed");  // must not crash
  // Without options the plugin would ask for "disc_speed 4 0"; the empty list shows that the
  // request did not reach the recorder.
  EXPECT_TRUE(g_calls.empty());
}

TEST(BuiltinOptions, PositiveDecimals) {
  using QuorvalenV4::builtin::positive_decimal;
  struct Case {
    std::optional<std::string> text;
    std::optional<uint32_t> value;
  };
  // The whole text must be digits, so a leading space or a trailing letter refuses it. 4294967295
  // is the largest 32-bit value, and one more is refused instead of wrapping to 0. Leading zeros
  // do not mean octal: "0010" is 10, not 8.
  const Case kCases[] = {{"4", 4u},           {"0", std::nullopt},         {"-3", std::nullopt},
                         {"12a", std::nullopt}, {"", std::nullopt},          {std::nullopt, std::nullopt},
                         {" 7", std::nullopt}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
                         {"0010", 10u}};
  // An absent text has no value to print, so the failure message uses a placeholder.
  for (const Case &c : kCases) EXPECT_EQ(positive_decimal(c.text), c.value) << c.text.value_or("(absent)");
}

}  // namespace
