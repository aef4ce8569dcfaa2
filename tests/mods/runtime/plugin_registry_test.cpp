// The registry of compiled-in plugins: what each entry point accepts and
// refuses, which ids count as registered, the registration list, and the
// audit against fixture manifests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mods/mod_plugins.h"
#include "tests/mods/package/catalog_fixture.h"

namespace plugin_registry_test {

using namespace QuorvalenV4;

namespace {

// Registers callbacks through the registry's C and C++ entry points, then reads the result back
// through its query, invoke and audit functions. Most callbacks do nothing, because those tests
// ask only whether a registration is accepted. The tests about calls use lambdas that append to a
// log. Records are global and grouped by plugin id, so the fixture clears them around each test.
// The audit tests also write manifests to a temporary directory and compare the ids declared there
// with the registered ones.
void cb() {}
// A different function from cb, so the tests can show that a taken slot is refused for a new
// callback too and keeps its first one.
void cb2() {}
void entry(CPUState *, uint32_t) {}
int filter(CPUState *, uint32_t) { return 0; }
void insn(CPUState *, uint32_t) {}
uint32_t ea(const CPUState *, uint32_t, uint32_t, uint32_t e) { return e; }

constexpr uint32_t kLw = 0x8C820000u;   // lw v0, 0(a0)
constexpr uint32_t kLui = 0x3C020000u;  // lui v0, 0

class PluginRegistry : public testing::Test {
 protected:
  void SetUp() override { mod_clear_plugins_for_tests(); }
  void TearDown() override { mod_clear_plugins_for_tests(); }
};

TEST_F(PluginRegistry, EveryEntryPointRefusesBadIdsAndNullCallbacks) {
  const std::string long_id(97, 'a');
  // These break the rules for ids one at a time: empty text, a dot at either end, an upper-case
  // letter, a space, and 97 characters where 96 is the limit.
  const std::vector<const char *> bad_ids = {"", "ends.", ".starts", "Upper", "sp ace", long_id.c_str()};
  // Wraps the functions in one signature so that a single loop can try them all. The addresses and
  // instruction words are acceptable ones, which leaves the id as the only ground for refusal.
  const std::vector<std::pair<const char *, std::function<int(const char *)>>> entry_points = {
      {"activation", [](const char *id) { return psx_mod_register_activation_plugin(id, cb); }},
      {"session reset", [](const char *id) { return psx_mod_register_session_reset_plugin(id, cb); }},
      {"vblank", [](const char *id) { return psx_mod_register_vblank_plugin(id, cb); }},
      {"savestate", [](const char *id) { return psx_mod_register_savestate_plugin(id, cb); }},
      {"entry", [](const char *id) { return psx_mod_register_function_entry_plugin(id, 0x80010000u, entry); }},
      {"filter", [](const char *id) { return psx_mod_register_function_filter_plugin(id, 0x80010000u, filter); }},
      {"guest function", [](const char *id) { return psx_mod_register_guest_function_plugin(id, 0x8F000000u, entry); }},
      {"instruction", [](const char *id) { return psx_mod_register_instruction_plugin(id, 0x80010000u, 0, insn); }},
      {"memory address", [](const char *id) { return psx_mod_register_memory_address_plugin(id, 0x80010000u, kLw, ea); }},
      {"override marker", [](const char *id) { return mod_register_function_override_marker(id) ? 1 : 0; }},
  };
  for (const auto &[what, reg] : entry_points) {
    for (const char *id : bad_ids) EXPECT_EQ(reg(id), 0) << what << " with \"" << id << "\"";
    if (std::string(what) != "override marker") {
      EXPECT_EQ(reg(nullptr), 0) << what << " with a null id";
    }
    EXPECT_EQ(reg(std::string(96, 'a').c_str()), 1) << what << " with 96 characters";
    // Without this the accepted id would carry over to the next entry point. The filter, for
    // example, would find its address already taken by the entry hook.
    mod_clear_plugins_for_tests();
  }
  EXPECT_EQ(psx_mod_register_activation_plugin("p", nullptr), 0);
  EXPECT_EQ(psx_mod_register_function_entry_plugin("p", 0x80010000u, nullptr), 0);
  EXPECT_EQ(psx_mod_register_function_entry_plugin("p", 0, entry), 0) << "address 0";
  EXPECT_EQ(psx_mod_register_instruction_plugin("p", 0x80010000u, 0, nullptr), 0);
  EXPECT_FALSE(mod_plugin_registered("p")) << "a refusal creates no record";
}

TEST_F(PluginRegistry, TheFirstRegistrationOfASlotOrAddressWins) {
  EXPECT_EQ(psx_mod_register_activation_plugin("a", cb), 1);
  EXPECT_EQ(psx_mod_register_activation_plugin("a", cb2), 0);
  EXPECT_TRUE(mod_register_vblank_plugin("a", cb2)) << "another slot of the record";

  EXPECT_TRUE(mod_register_function_entry_plugin("a", 0x80010000u, entry));
  // Both addresses reduce to 0x00010000. Entry hooks and filters of one plugin share their
  // addresses, so an address holds one or the other, while a different plugin may still hook it.
  EXPECT_FALSE(mod_register_function_filter_plugin("a", 0xA0010000u, filter)) << "same low 29 bits as the entry hook";
  EXPECT_TRUE(mod_register_function_filter_plugin("b", 0xA0010000u, filter)) << "another plugin";
  ASSERT_EQ(mod_function_entry_hooks("a").size(), 1u);
  EXPECT_EQ(mod_function_entry_hooks("a")[0].address, 0x80010000u) << "kept as registered";
  EXPECT_TRUE(mod_function_entry_hooks("nobody").empty());

  struct GuestCase {
    const char *id;
    uint32_t address;
    bool ok;
    const char *what;
  };
  // The window covers physical 0x0F000000 to 0x0FFFFFFF. Unlike the hooks above, a guest function
  // address belongs to one plugin only: b is refused the address that a holds. The last row
  // reduces to 0x0FFFFFFC, which is free.
  const GuestCase guest[] = {
      {"a", 0x8F000000u, true, "the KSEG0 alias of the window's first address"},
      {"b", 0x0F000000u, false, "the same physical address under another alias"},
      {"b", 0x0EFFFFFCu, false, "below the window"},
      {"b", 0x10000000u, false, "above the window"},
      {"b", 0x8F000002u, false, "not a multiple of 4"},
      {"b", 0xCF000000u, false, "above 0xBFFFFFFF"},
      {"b", 0xAFFFFFFCu, true, "the window's last word"},
  };
  for (const GuestCase &c : guest)
    EXPECT_EQ(mod_register_guest_function_plugin(c.id, c.address, entry), c.ok) << c.what;
  EXPECT_EQ(mod_guest_functions("a")[0].address, 0x0F000000u) << "kept physical";

  struct SiteCase {
    uint32_t address;
    bool ok;
  };
  // Sites must lie in the first 8 MB: 0x807FFFFC is the last word accepted and 0x80800000 is just
  // past it. The other rows fail for an address that is not a multiple of 4, one above 0xBFFFFFFF,
  // and one outside main memory.
  const SiteCase sites[] = {{0x80800000u, false}, {0x807FFFFCu, true}, {0x80010002u, false}, {0xC0010000u, false},
                            {0x1F800000u, false}};
  for (const SiteCase &c : sites)
    EXPECT_EQ(mod_register_instruction_plugin("s", c.address, 0, insn), c.ok) << std::hex << c.address;

  EXPECT_FALSE(mod_register_memory_address_plugin("m", 0x80020000u, kLui, ea)) << "LUI is not a load or store";
  EXPECT_TRUE(mod_register_memory_address_plugin("m", 0x80020000u, kLw, ea));
  // 0x00020000 and 0x80020000 are aliases of one site, so the second registration counts as a
  // duplicate.
  EXPECT_FALSE(mod_register_memory_address_plugin("m", 0x00020000u, kLw, ea)) << "same site and word";
  // A record is identified by site and instruction word together. kLw | 4 is the same load with an
  // offset of 4, so it gets a record of its own.
  EXPECT_TRUE(mod_register_memory_address_plugin("m", 0x00020000u, kLw | 4, ea)) << "another word";
  EXPECT_FALSE(mod_register_instruction_plugin("m", 0x80020000u, kLw, insn)) << "the site has a record";
  // Order matters when one plugin wants both kinds of hook at a site: the instruction hook has to
  // come first. The reverse order was refused just above.
  EXPECT_TRUE(mod_register_instruction_plugin("m", 0x80030000u, kLw, insn));
  EXPECT_TRUE(mod_register_memory_address_plugin("m", 0x80030000u, kLw, ea)) << "joins an instruction hook";
  // One for each of the four accepted registrations, so the site with both kinds counts twice.
  EXPECT_EQ(mod_instruction_hooks("m").size(), 4u);

  EXPECT_TRUE(mod_register_function_override_marker("o"));
  EXPECT_FALSE(mod_register_function_override_marker("o"));
}

TEST_F(PluginRegistry, WhatCountsAsRegisteredAndWhatIsListed) {
  ASSERT_TRUE(mod_register_savestate_plugin("only.savestate", cb));
  ASSERT_TRUE(mod_register_instruction_plugin("only.insn", 0x80010000u, 0, insn));
  ASSERT_TRUE(mod_register_function_override_marker("only.override"));
  ASSERT_TRUE(mod_register_session_reset_plugin("z.reset", cb));
  ASSERT_TRUE(mod_register_guest_function_plugin("guest", 0x8F000000u, entry));
  ASSERT_TRUE(mod_register_function_filter_plugin("filter", 0x80010000u, filter));
  for (const char *id : {"only.savestate", "only.insn", "only.override", "z.reset", "guest", "filter"})
    EXPECT_TRUE(mod_plugin_registered(id)) << id;
  EXPECT_FALSE(mod_plugin_registered("absent"));
  // Being registered and being listed differ. Ids with only a savestate callback, an instruction
  // hook or an override marker are known but left out here. The list is in id order: z.reset was
  // registered before guest and filter, yet comes last.
  EXPECT_EQ(mod_registered_plugin_ids(), (std::vector<std::string>{"filter", "guest", "z.reset"}));
}

// At namespace scope because the callbacks are plain function pointers: only lambdas without
// captures convert to them.
std::vector<std::string> g_calls;

TEST_F(PluginRegistry, InvocationsAndSessionResetsInIdOrder) {
  // b is registered before a, so seeing "reset a" first proves that resets follow id order and not
  // registration order.
  ASSERT_TRUE(mod_register_session_reset_plugin("b", [] { g_calls.push_back("reset b"); }));
  ASSERT_TRUE(mod_register_session_reset_plugin("a", [] { g_calls.push_back("reset a"); }));
  ASSERT_TRUE(mod_register_activation_plugin("a", [] { g_calls.push_back("activate a"); }));
  ASSERT_TRUE(mod_register_vblank_plugin("b", [] { g_calls.push_back("vblank b"); }));
  ASSERT_TRUE(mod_register_savestate_plugin("a", [] { g_calls.push_back("savestate a"); }));
  g_calls.clear();
  mod_reset_plugin_sessions();
  mod_invoke_activation_plugin("a");
  mod_invoke_activation_plugin("b");  // no slot: nothing
  mod_invoke_vblank_plugin("b");
  mod_invoke_savestate_plugin("a");
  // An unknown id is ignored just like a missing slot, so a caller need not check first.
  mod_invoke_vblank_plugin("unknown");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset a", "reset b", "activate a", "vblank b", "savestate a"}));
}

TEST_F(PluginRegistry, TheRegistrationListRunsEachFunctionOnceInItsOrder) {
  static std::vector<std::string> order;
  order.clear();
  void (*const list[])() = {[] { order.push_back("kesto.title"); }, [] { order.push_back("psx.builtin"); }};
  mod_register_plugin_list(list, 2);
  // The repeated call adds nothing to order, which still holds two entries.
  mod_register_plugin_list(list, 2);
  EXPECT_EQ(order, (std::vector<std::string>{"kesto.title", "psx.builtin"}));
}

// ---- Audit --------------------------------------------------------------------

class PluginAudit : public PluginRegistry {
 protected:
  // Each folder under dir can serve as a separate root for the audit. The plugin text follows
  // feature main, which the plugin tables refer to by name.
  std::filesystem::path manifest_with(const std::string &folder, const std::string &id, const std::string &plugins) {
    return mod_test::write_package(dir.path() / folder, "installed", id, "1.0.0",
                                   mod_test::package_text(id, "1.0.0", mod_test::feature("main") + plugins));
  }
  // Opens with a newline, so that several tables can be joined with + and still start on lines of
  // their own.
  static std::string plugin(const std::string &id) { return "\n[[plugin]]\nfeature = \"main\"\nid = \"" + id + "\"\n"; }
  disc_test::TempDir dir;
};

TEST_F(PluginAudit, DeclaredAgainstRegisteredIds) {
  // psx.pgxp is declared by two packages but appears once in the sorted declared list.
  manifest_with("a", "one", plugin("psx.pgxp") + plugin("kesto.hud"));
  manifest_with("a", "two", plugin("psx.pgxp"));
  // Declares no plugin, yet still counts as a manifest: two under a and one under b make 3.
  manifest_with("b", "three", "");
  std::filesystem::create_directories(dir / "bad");
  disc_test::write_text(dir / "bad" / "manifest.toml", "this is = = not toml\n");
  ASSERT_TRUE(mod_register_activation_plugin("psx.pgxp", cb));
  ASSERT_TRUE(mod_register_vblank_plugin("kesto.hud", cb));
  ASSERT_TRUE(mod_register_activation_plugin("kesto.unused", cb));
  ASSERT_TRUE(mod_register_instruction_plugin("kesto.insn.only", 0x80010000u, 0, insn));

  ModPluginAudit audit = mod_audit_registered_plugins({dir / "a", dir / "b"});
  EXPECT_EQ(audit.manifests, 3u);
  EXPECT_EQ(audit.declared, (std::vector<std::string>{"kesto.hud", "psx.pgxp"}));
  EXPECT_TRUE(audit.errors.empty());
  EXPECT_EQ(audit.undeclared, std::vector<std::string>{"kesto.unused"}) << "an instruction-only plugin is not listed";

  // A manifest that does not parse is reported and not counted, and the audit goes on to the next
  // root. The errors come in the order of the roots.
  audit = mod_audit_registered_plugins({dir / "bad", dir / "nowhere"});
  EXPECT_EQ(audit.manifests, 0u);
  ASSERT_EQ(audit.errors.size(), 2u);
  // rfind with position 0 tests for a prefix, so only the path is fixed and the parser's wording
  // stays free.
  EXPECT_EQ(audit.errors[0].rfind((dir / "bad" / "manifest.toml").string() + ": ", 0), 0u) << audit.errors[0];
  EXPECT_EQ(audit.errors[1], (dir / "nowhere").string() + ": not a directory");
}

}  // namespace

}  // namespace plugin_registry_test
