// Savestate scope and plan fingerprints: shared and isolated content, live
// immediate selectors, the portable fingerprint and the session check; and
// where media preparers import from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "disc/sha256.h"
#include "mods/runtime/runtime_state.h"
#include "mods/runtime/savestate_scope.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace savestate_scope_test {

using namespace QuorvalenV4;

namespace {

std::string sha_text(const std::string &text) {
  uint8_t digest[32];
  psx_sha256_compute(text.data(), text.size(), digest);
  return psx_sha256_hex(digest);
}

class SavestateScope : public mod_test::RuntimeTest {
 protected:
  // reset_runtime does not clear the mods root or the session fingerprint itself; left set, they
  // would reach the next test.
  void TearDown() override {
    runtime_state().catalog.root.clear();
    mod_runtime_set_session_plan_fp("");
    RuntimeTest::TearDown();
  }
  // Commits a plan; isolated makes one of its packages ask for isolated saves.
  void commit_plan(bool isolated, const std::string &fingerprint, bool verified_resource = true) {
    commit({});
    ModResolution &plan = runtime_state().committed_plan;
    plan.fingerprint = fingerprint;
    ModResolution::Resource r;
    r.sha256 = std::string(64, 'e');
    // A resource counts as verified when its media is loaded; without it just the digest is known.
    if (verified_resource) r.media = std::make_shared<const std::vector<uint8_t>>(4, 1);
    plan.resources = {r};
    // Set on the runtime state, next to the plan: the plan itself lists no package here.
    runtime_state().committed_isolated = isolated;
  }
  // Returns success and scope as one pair, so a refusal is seen to leave the scope empty as well.
  std::pair<bool, std::string> scope(std::string *error = nullptr) {
    std::string s, e;
    const bool ok = mod_runtime_savestate_scope(&s, &e);
    if (error) *error = e;
    return {ok, s};
  }
};

TEST_F(SavestateScope, Cases) {
  const std::string good(64, 'a');
  std::string error;
  EXPECT_EQ(scope(&error), std::make_pair(true, std::string())) << "no mods root was ever set";

  // A mods root whose catalog could not be loaded: the game started without
  // mods and saves as the game without mods does.
  runtime_state().catalog.root = "/mods";
  EXPECT_EQ(scope(&error), std::make_pair(true, std::string()));
  EXPECT_EQ(error, "");

  struct Case {
    const char *what;
    bool committed;
    bool isolated;
    std::string fingerprint;
    bool verified;
    bool ok;
    std::string scope;
    const char *error;
  };
  // Shared saves get an empty scope and skip the plan checks; isolated ones use the fingerprint
  // itself, which must be 64 lower-case hex digits. The first row fails where the calls above
  // passed; the difference is that commit() has by then marked the runtime initialised and given
  // it a plan.
  const Case kCases[] = {
      {"nothing committed", false, false, good, true, false, "", "Save-state content plan has not been committed"},
      {"shared packages", true, false, good, true, true, "", ""},
      {"isolated", true, true, good, true, true, good, ""},
      {"isolated, upper-case digit", true, true, std::string(63, 'a') + "A", true, false, "",
       "Isolated save states require a verified content plan"},
      {"isolated, 63 digits", true, true, std::string(63, 'a'), true, false, "",
       "Isolated save states require a verified content plan"},
      {"isolated, unverified resource", true, true, good, false, false, "",
       "Isolated save states require a verified content plan"},
      {"shared, unverified resource", true, false, good, false, true, "", ""},
  };
  for (const Case &c : kCases) {
    commit_plan(c.isolated, c.fingerprint, c.verified);
    // Has to follow commit_plan, which raises commit_done through commit().
    runtime_state().commit_done = c.committed;
    EXPECT_EQ(scope(&error), std::make_pair(c.ok, c.scope)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }

  commit_plan(true, good);
  // Fingerprint and resource are both good here, so the valid flag alone causes the refusal.
  runtime_state().committed_plan.valid = false;
  EXPECT_FALSE(scope(&error).first) << "isolated with a plan marked not valid";
}

TEST_F(SavestateScope, LiveSelectorsMakeTheScopeADigestOfTheirValues) {
  const std::string good(64, 'a');
  machine->immediate_live = 1;
  machine->immediate_values[0] = 3;
  machine->immediate_values[63] = 15;
  std::string values;
  // Decimal values in selector order, each closed by a comma: 64 entries, with 3 first and 15
  // last.
  for (int i = 0; i < 64; ++i) values += std::to_string(machine->immediate_values[i]) + ",";

  commit_plan(false, good);
  const auto shared = scope();
  ASSERT_TRUE(shared.first);
  EXPECT_EQ(shared.second.size(), 64u);
  // Shared saves have an empty scope without live selectors, so a digest of bare scope, newline
  // and values would be exactly this one.
  EXPECT_NE(shared.second, sha_text("\n" + values)) << "a label keeps it apart";
  commit_plan(true, good);
  const auto isolated = scope();
  ASSERT_TRUE(isolated.first);
  // The selector values are the same in both, so the difference comes from the isolated plan.
  EXPECT_NE(isolated.second, shared.second);
  EXPECT_NE(isolated.second, good);

  // The plan stays the same; one changed selector is enough.
  machine->immediate_values[5] = 1;
  EXPECT_NE(scope().second, isolated.second) << "a selector value changes the scope";
}

TEST_F(SavestateScope, TheSessionFingerprintCheck) {
  std::string error = "left";
  // With no session fingerprint set there is nothing to compare, so the check passes even without
  // a local plan.
  EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error)) << "offline";
  EXPECT_EQ(mod_runtime_plan_fingerprint_portable(), "");
  mod_runtime_set_session_plan_fp(std::string(64, '1'));
  EXPECT_EQ(mod_runtime_session_plan_fp(), std::string(64, '1'));
  // A runtime that is not initialised has an empty fingerprint, and that counts as a mismatch, not
  // as a pass.
  EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
  EXPECT_EQ(error, "this machine resolves the session's mods differently from the host")
      << "no local fingerprint: no parenthesis";

  // An initialised runtime with an empty catalog resolves a valid, empty plan.
  runtime_state().initialized = 1;
  const std::string here = mod_runtime_plan_fingerprint_portable();
  ASSERT_EQ(here.size(), 64u);
  EXPECT_FALSE(mod_runtime_verify_session_plan_fp(&error));
  // The message shows the first 16 of the 64 digits of each fingerprint.
  EXPECT_EQ(error, "this machine resolves the session's mods differently from the host (host 1111111111111111, here " +
                       here.substr(0, 16) + ")");
  mod_runtime_set_session_plan_fp(here);
  EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error));
}

}  // namespace

}  // namespace savestate_scope_test
