// The title netplay profile: which records register, the default and
// refused aspects, the neutral answers without a profile, the FNV-1a
// session id, the options identity and the content identity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disc/sha256.h"
#include "tests/disc/disc_fixture.h"
#include "mods/mod_netplay.h"
#include "mods/mod_services.h"
#include "mods/netplay/netplay_internal.h"

namespace {

// Resets on both sides because one record at a time can be registered and it is held by address. A
// record that was a local of a finished test must not stay registered.
class NetplayProfile : public testing::Test {
 protected:
  void SetUp() override { psx_mod_netplay_profile_reset_for_tests(); }
  void TearDown() override { psx_mod_netplay_profile_reset_for_tests(); }
};

// The smallest record that registers: a name and a version. The aspect mask stays 0, which means
// no aspect choice. Rollback and savestates are 0 so that the profile's answers differ from the
// neutral answer 1.
PSXModNetplayProfile base_profile() {
  PSXModNetplayProfile p{};
  p.name = "kesto.sim";
  p.version = "kesto-1";
  p.rollback_supported = 0;
  p.savestates_supported = 0;
  return p;
}

// A separate 32-bit FNV-1a to compare the library with: XOR the byte in, then multiply by the
// prime, wrapping modulo 2^32. Reading unsigned char keeps bytes above 127 from being
// sign-extended.
uint32_t fnv1a(const std::string &text) {
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : text) h = (h ^ c) * 0x01000193u;
  return h;
}

TEST_F(NetplayProfile, RegistrationRulesRefuseBrokenRecords) {
  // Static so that the captureless edit functions can reach them and the version pointers stay
  // valid. Together they fix 63 characters as the longest accepted version.
  static const std::string k63(63, 'v'), k64(64, 'v');
  struct Case {
    const char *what;
    void (*edit)(PSXModNetplayProfile &);
    int expected;
  };
  static const Case kCases[] = {
      {"a sound record", [](PSXModNetplayProfile &) {}, 1},
      {"a 63-character version", [](PSXModNetplayProfile &p) { p.version = k63.c_str(); }, 1},
      {"a 64-character version", [](PSXModNetplayProfile &p) { p.version = k64.c_str(); }, 0},
      {"an empty name", [](PSXModNetplayProfile &p) { p.name = ""; }, 0},
      {"no version", [](PSXModNetplayProfile &p) { p.version = nullptr; }, 0},
      {"aspect mask 8", [](PSXModNetplayProfile &p) { p.aspect_mask = 8; }, 0},
      {"an empty renderer id", [](PSXModNetplayProfile &p) { p.renderer_plugin_id = ""; }, 0},
      {"a package without a feature", [](PSXModNetplayProfile &p) { p.settings_package_id = "pkg"; }, 0},
      {"an option without a value",
       [](PSXModNetplayProfile &p) {
         p.renderer_plugin_id = "kesto.wide";
         p.settings_package_id = "pkg";
         p.settings_feature_id = "f";
         p.settings_option_id = "o";
       },
       0},
      {"an option without a renderer",
       [](PSXModNetplayProfile &p) {
         p.settings_package_id = "pkg";
         p.settings_feature_id = "f";
         p.settings_option_id = "o";
         p.settings_option_value = "true";
       },
       0},
  };
  for (const Case &c : kCases) {
    // Without this reset the record of an accepted case would still be registered, and the next
    // case would be refused for that reason and not for its own.
    psx_mod_netplay_profile_reset_for_tests();
    PSXModNetplayProfile p = base_profile();
    c.edit(p);
    EXPECT_EQ(psx_mod_register_netplay_profile(&p), c.expected) << c.what;
    EXPECT_EQ(psx_mod_netplay_profile() == &p, c.expected == 1) << c.what;
  }
  psx_mod_netplay_profile_reset_for_tests();
  // The two records have equal contents, so refusing the second shows that records are told apart
  // by address.
  const PSXModNetplayProfile first = base_profile(), second = base_profile();
  ASSERT_EQ(psx_mod_register_netplay_profile(&first), 1);
  EXPECT_EQ(psx_mod_register_netplay_profile(&first), 1) << "the same record again";
  EXPECT_EQ(psx_mod_register_netplay_profile(&second), 0) << "another record";
}

TEST_F(NetplayProfile, NeutralAnswersWithoutAProfile) {
  EXPECT_EQ(psx_mod_netplay_profile(), nullptr);
  EXPECT_STREQ(psx_mod_netplay_version("fallback"), "fallback");
  EXPECT_EQ(psx_mod_netplay_rollback_supported(), 1);
  EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1);
  // Has no effect without a profile, as the next check shows.
  psx_mod_netplay_set_active(1);
  EXPECT_EQ(psx_mod_netplay_is_active(), 0);
  EXPECT_EQ(psx_mod_netplay_set_aspect(1), 0);
  EXPECT_EQ(psx_mod_netplay_aspect(), 0);
  EXPECT_EQ(psx_mod_netplay_renderer_allowed(0), 1);
  EXPECT_EQ(psx_mod_netplay_session_id(0x1234u), 0x1234u);
  EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'a').c_str()), 0);
  char out[65];
  // Without a profile the content fingerprint passes through as its own identity once it is 64
  // hexadecimal digits. A length of 63 or a "g" at the end is refused, and null gives an empty
  // identity.
  const std::string upper(64, 'A');
  ASSERT_EQ(psx_mod_netplay_content_identity(upper.c_str(), out), 1);
  EXPECT_EQ(std::string(out), std::string(64, 'a')) << "upper-case digits fold to lower case";
  EXPECT_EQ(psx_mod_netplay_content_identity(std::string(63, 'a').c_str(), out), 0);
  EXPECT_EQ(psx_mod_netplay_content_identity(std::string(63, 'a').append("g").c_str(), out), 0);
  ASSERT_EQ(psx_mod_netplay_content_identity(nullptr, out), 1);
  EXPECT_STREQ(out, "");
}

TEST_F(NetplayProfile, AspectsSessionAndFlags) {
  static PSXModNetplayProfile p = base_profile();
  // Binary 110 allows aspects 1 and 2, so 0 and 3 are refused and leave the current aspect as it
  // was.
  p.aspect_mask = 6;
  p.requires_texture_banks = 1;
  p.state_digest = [] { return 0xC0FFEEu; };
  ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
  EXPECT_EQ(psx_mod_netplay_aspect(), 1) << "16:9 is the first aspect mask 6 allows";
  EXPECT_EQ(psx_mod_netplay_set_aspect(0), 0);
  EXPECT_EQ(psx_mod_netplay_set_aspect(3), 0);
  EXPECT_EQ(psx_mod_netplay_aspect(), 1);
  // The aspect enters as one more FNV-1a byte after the version, and the caller's id is XORed in
  // last. Two machines with different aspects thus get different session ids from the same input.
  EXPECT_EQ(psx_mod_netplay_session_id(7), ((fnv1a("kesto-1") ^ 1u) * 0x01000193u) ^ 7u);
  ASSERT_EQ(psx_mod_netplay_set_aspect(2), 1);
  EXPECT_EQ(psx_mod_netplay_session_id(7), ((fnv1a("kesto-1") ^ 2u) * 0x01000193u) ^ 7u);

  EXPECT_EQ(psx_mod_netplay_rollback_supported(), 0);
  EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1) << "no session yet";
  // The digest function is registered but is reported as absent, with value 0, until a session is
  // active.
  EXPECT_EQ(psx_mod_netplay_has_state_digest(), 0);
  EXPECT_EQ(psx_mod_netplay_state_digest(), 0u);
  psx_mod_netplay_set_active(1);
  EXPECT_EQ(psx_mod_netplay_savestates_supported(), 0);
  EXPECT_EQ(psx_mod_netplay_state_digest(), 0xC0FFEEu);
  // The current aspect is 2 at this point and 2 is refused, so the argument is not an aspect. This
  // profile requires texture banks, and of the three values tried just 1 passes.
  EXPECT_EQ(psx_mod_netplay_renderer_allowed(1), 1);
  EXPECT_EQ(psx_mod_netplay_renderer_allowed(0), 0);
  EXPECT_EQ(psx_mod_netplay_renderer_allowed(2), 0);
}

TEST_F(NetplayProfile, SessionIdWithoutAspectChoiceIsTheVersionHash) {
  // A mask of 0 means no aspect byte is mixed in, unlike the previous test.
  static const PSXModNetplayProfile p = base_profile();
  ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
  EXPECT_EQ(psx_mod_netplay_session_id(0x55AAu), fnv1a("kesto-1") ^ 0x55AAu);
}

TEST_F(NetplayProfile, OptionsAndContentIdentity) {
  static PSXModNetplayProfile p = base_profile();
  p.settings_package_id = "kesto-settings";
  p.settings_feature_id = "netplay";
  ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
  const std::string upper = "ABCDEF" + std::string(58, '0');
  EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(63, 'a').c_str()), 0);
  EXPECT_EQ(psx_mod_netplay_set_options_identity(nullptr), 0);

  char empty_identity[65], with_options[65], again[65];
  ASSERT_EQ(psx_mod_netplay_content_identity("", empty_identity), 1);
  ASSERT_EQ(psx_mod_netplay_set_options_identity(upper.c_str()), 1);
  ASSERT_EQ(psx_mod_netplay_content_identity(nullptr, with_options), 1);
  EXPECT_NE(std::string(empty_identity), std::string(with_options)) << "the options identity enters it";
  // An empty string is accepted and removes the options identity, whereas null and 63 digits were
  // refused above. The identity then equals the first one again.
  ASSERT_EQ(psx_mod_netplay_set_options_identity(""), 1);
  ASSERT_EQ(psx_mod_netplay_content_identity("", again), 1);
  EXPECT_STREQ(again, empty_identity);

  // The identity by hand: domain, content, name, version, six bytes, the
  // renderer (absent at 4:3) and the settings block.
  ASSERT_EQ(psx_mod_netplay_set_options_identity(upper.c_str()), 1);
  // The text has 37 characters; length 38 takes its terminating zero in as well. Each string that
  // follows also ends in a zero, so moving a character from one field to the next changes the
  // hash.
  std::string data("quorvalen netplay content identity v1", 38);
  const std::string lower = "abcdef" + std::string(58, '0');
  for (const std::string &t : {std::string(), std::string("kesto.sim"), std::string("kesto-1")}) data += t + '\0';
  // The explicit length is needed, because a string built from the literal alone would stop at its
  // first zero and be empty.
  data += std::string("\0\0\0\0\0\0", 6);
  data += '\0';
  // The options identity was set in upper case but enters the hash in lower case. The three empty
  // strings still add one zero each.
  for (const std::string &t : {std::string("kesto-settings"), std::string("netplay"), lower, std::string(),
                               std::string(), std::string()})
    data += t + '\0';
  uint8_t digest[32];
  psx_sha256_compute(data.data(), data.size(), digest);
  ASSERT_EQ(psx_mod_netplay_content_identity(nullptr, with_options), 1);
  EXPECT_EQ(std::string(with_options), psx_sha256_hex(digest));
}

// Initialisation starts every session with the title profile off and no
// options identity, whatever a previous netplay session left.
TEST_F(NetplayProfile, InitialisationTurnsTheProfileOffAndForgetsTheOptionsIdentity) {
  static PSXModNetplayProfile p = base_profile();
  p.settings_package_id = "kesto-settings";
  p.settings_feature_id = "netplay";
  ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
  char without_options[65], with_options[65], after[65];
  ASSERT_EQ(psx_mod_netplay_content_identity("", without_options), 1);
  psx_mod_netplay_set_active(1);
  ASSERT_EQ(psx_mod_netplay_set_options_identity(("abcdef" + std::string(58, '0')).c_str()), 1);
  ASSERT_EQ(psx_mod_netplay_content_identity("", with_options), 1);
  ASSERT_EQ(psx_mod_netplay_is_active(), 1);

  disc_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(QuorvalenV4::mod_runtime_initialize(dir / "mods", "kesto", 0x80010000u, {}, &error)) << error;
  EXPECT_EQ(psx_mod_netplay_is_active(), 0);
  ASSERT_EQ(psx_mod_netplay_content_identity("", after), 1);
  EXPECT_STRNE(after, with_options);
  // Equality also shows that the profile stayed registered: without one, the identity of empty
  // content would not be this hash but empty.
  EXPECT_STREQ(after, without_options) << "the options identity is empty again";
}

}  // namespace
