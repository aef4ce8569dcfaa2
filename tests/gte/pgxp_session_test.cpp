// Arming precision geometry for a session from the player's options, the
// four environment switches and a mod's request; and the field-of-view
// scale of game.toml.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "gte/pgxp_session.h"
#include "gte/projection_scale_config.h"
#include "tests/gte/pgxp_test_util.h"
#include "tests/support/temp_files.h"

namespace {

// Arms a session from options, environment and a mod request, then checks both the returned result
// and the global switches that must follow it. The fixture clears the four variables before and
// after a test, because the process environment outlives it, and resets the switch cache after
// each change so that arming sees the new text. The field-of-view tests need no fixture: they hand
// a path to the loader and judge the returned scale together with what was printed on stderr. Test
// tables pair inputs with expected outputs, one row per rule.
constexpr const char *kVariables[4] = {"PSX_GEOMETRY_CORRECTION", "PSX_PERSPECTIVE_TEXTURING", "PSX_PGXP_CPU_MODE",
                                       "PSX_PGXP_CULLING"};

class SessionTest : public PgxpTest {
 protected:
  // The base fixture goes first and the variables are cleared last, so a variable exported in the
  // shell that runs the tests cannot override a row's options.
  void SetUp() override {
    PgxpTest::SetUp();
    environment({});
  }
  void TearDown() override {
    environment({});
    PgxpTest::TearDown();
  }
  // Each variable unset (null) or set to its text; the switch store reads
  // them afresh.
  static void environment(const std::array<const char *, 4> &values) {
    // The index ties a value to its name, so a row's order must match kVariables. A null pointer
    // removes the variable instead of leaving the previous row's text in place.
    for (int i = 0; i < 4; ++i) {
      if (values[i]) setenv(kVariables[i], values[i], 1);
      else unsetenv(kVariables[i]);
    }
    // The reset comes after the loop, when all four variables have their final state; an answer
    // cached from the previous row would otherwise decide the next arming.
    psx_switch_cache_reset();
  }
};

// Passed to pgxp_mod_request in this order. An empty initialiser gives three zeros, which is no
// request.
struct Mod {
  int enable, cpu, cull;
};

// Inputs and expected result of one arming. An empty env leaves four null pointers, so all
// variables are unset; the result lists geometry, texturing, CPU mode and culling in that order.
struct ArmCase {
  const char *what;
  std::array<const char *, 4> env;  // geometry, texturing, CPU mode, culling
  PgxpSessionOptions options;
  Mod mod;
  PgxpSessionResult result;
};

// Starts from a value-initialised struct, so tolerance, fallback and their "_set" marks stay off
// and a row states only the switches it is about.
PgxpSessionOptions opts(int geometry, int texturing, int cpu_mode, int mod_only = 0, int netplay = 0) {
  PgxpSessionOptions o{};
  o.geometry_correction = geometry;
  o.perspective_texturing = texturing;
  o.cpu_mode = cpu_mode;
  o.mod_only = mod_only;
  o.netplay = netplay;
  return o;
}

}  // namespace

// The rows fix the precedence: a set variable decides its switch, otherwise the player's option or
// the mod's request can turn it on, and mod_only takes the options out. For instance opts(0, 0, 1,
// 1) with the request {1, 0, 0} gives {1, 1, 0, 0}: the request brings geometry and texturing,
// while the player's CPU mode is ignored. Culling also needs geometry correction and no netplay.
TEST_F(SessionTest, ArmingTruthTable) {
  const ArmCase kCases[] = {
      {"empty environment, no options, no request: everything off", {}, {}, {}, {0, 0, 0, 0}},
      {"the player's options", {}, opts(1, 1, 1), {}, {1, 1, 1, 0}},
      {"set and 0 overrides an option that is on", {"0", nullptr, nullptr, nullptr}, opts(1, 0, 0), {}, {0, 0, 0, 0}},
      {"set and empty counts as off", {"", "", "", ""}, opts(1, 1, 1), {}, {0, 0, 0, 0}},
      {"any other text turns it on", {"yes", "1", "on", "2"}, {}, {}, {1, 1, 1, 1}},
      {"culling needs geometry correction", {"0", nullptr, nullptr, "1"}, {}, {}, {0, 0, 0, 0}},
      {"a mod asks for everything", {}, {}, {1, 1, 1}, {1, 1, 1, 1}},
      {"a mod's CPU mode and culling need its request", {}, {}, {0, 1, 1}, {0, 0, 0, 0}},
      {"netplay: no culling, geometry still", {}, opts(0, 0, 0, 0, 1), {1, 0, 1}, {1, 1, 0, 0}},
      {"netplay wins over the culling variable", {nullptr, nullptr, nullptr, "1"}, opts(1, 0, 0, 0, 1), {},
       {1, 0, 0, 0}},
      {"mod-only ignores the player's options", {}, opts(1, 1, 1, 1), {}, {0, 0, 0, 0}},
      {"mod-only follows the mod", {}, opts(0, 0, 1, 1), {1, 0, 0}, {1, 1, 0, 0}},
      {"mod-only still obeys the environment", {"1", nullptr, "1", nullptr}, opts(0, 0, 0, 1), {}, {1, 0, 1, 0}},
  };
  for (const ArmCase &k : kCases) {
    SCOPED_TRACE(k.what);
    environment(k.env);
    // Must precede the arming, which takes the request; that also keeps one row's request from
    // reaching the next row.
    pgxp_mod_request(k.mod.enable, k.mod.cpu, k.mod.cull);
    // Starts at -1, which no row expects, so a field the arming fails to write shows up as a
    // mismatch.
    PgxpSessionResult r{-1, -1, -1, -1};
    EXPECT_EQ(psx_pgxp_session_arm(&r, &k.options, nullptr), &r);
    EXPECT_EQ(r.geometry_correction, k.result.geometry_correction);
    EXPECT_EQ(r.perspective_texturing, k.result.perspective_texturing);
    EXPECT_EQ(r.cpu_mode, k.result.cpu_mode);
    EXPECT_EQ(r.culling, k.result.culling);
    // The switches follow, and the shadow runs when one of them needs it.
    EXPECT_EQ(gte_geometry_correction_enabled(), k.result.geometry_correction);
    EXPECT_EQ(gte_test::g_standins.texture_correction, k.result.perspective_texturing);
    EXPECT_EQ(pgxp_cpu_mode(), k.result.cpu_mode);
    EXPECT_EQ(pgxp_culling(), k.result.culling);
    // The "or" binds tighter than the conditional, so this is 1 when geometry or texturing is on.
    // CPU mode and culling do not enter into it.
    EXPECT_EQ(pgxp_enabled(), k.result.geometry_correction || k.result.perspective_texturing ? 1 : 0);
  }
}

TEST_F(SessionTest, TolerancePositionFallbackAndPreserveProjection) {
  PgxpSessionResult r{};
  PgxpSessionOptions o{};
  o.tolerance = 0.75f;
  o.position_fallback = 1;
  o.preserve_projection = 1;
  psx_pgxp_session_arm(&r, &o, nullptr);
  // The 0.75 is present in the options but its mark is 0, so the value is ignored and -1 stands.
  // preserve_projection has no such mark and acts at once.
  EXPECT_EQ(pgxp_tolerance(), -1.0f) << "not set by the player: no tolerance test";
  EXPECT_EQ(pgxp_position_fallback(), 0);
  EXPECT_EQ(pgxp_preserve_projection(), 1);
  // Only the marks change; tolerance still holds 0.75 from above, a value a float represents
  // exactly, so the equality below is sound.
  o.tolerance_set = 1;
  o.position_fallback_set = 1;
  o.preserve_projection = 0;
  psx_pgxp_session_arm(&r, &o, nullptr);
  EXPECT_EQ(pgxp_tolerance(), 0.75f);
  EXPECT_EQ(pgxp_position_fallback(), 1);
  EXPECT_EQ(pgxp_preserve_projection(), 0);
  // No options at all: everything off.
  psx_pgxp_session_arm(&r, nullptr, nullptr);
  // The previous arming left a tolerance of 0.75, so -1 below proves that a null options pointer
  // resets the setting instead of keeping it.
  EXPECT_EQ(r.geometry_correction, 0);
  EXPECT_EQ(pgxp_tolerance(), -1.0f);
  EXPECT_EQ(pgxp_enabled(), 0);
}

TEST_F(SessionTest, TheModRequestIsTakenByOneArming) {
  pgxp_mod_request(1, 1, 0);
  PgxpSessionResult r{};
  const PgxpSessionOptions o{};
  psx_pgxp_session_arm(&r, &o, nullptr);
  // The options are all zero and the variables unset, so a 1 can come only from the request.
  EXPECT_EQ(r.geometry_correction, 1);
  EXPECT_EQ(r.cpu_mode, 1);
  psx_pgxp_session_arm(&r, &o, nullptr);
  EXPECT_EQ(r.geometry_correction, 0);
  EXPECT_EQ(r.cpu_mode, 0);
  // A session's end forgets a request not yet taken.
  pgxp_mod_request(1, 1, 1);
  psx_pgxp_session_reset();
  psx_pgxp_session_arm(&r, &o, nullptr);
  EXPECT_EQ(r.geometry_correction, 0);
}

TEST_F(SessionTest, ReportSaysWhatWentIntoTheDecision) {
  environment({"1", nullptr, "0", ""});
  pgxp_mod_request(1, 0, 1);
  // The 5 and the 2 are deliberate: the report must give texturing and netplay as 1, not as the
  // raw numbers.
  PgxpSessionOptions o = opts(0, 5, 1, 0, 2);
  PgxpSessionResult r{};
  PgxpSessionReport rep{};
  psx_pgxp_session_arm(&r, &o, &rep);
  EXPECT_EQ(rep.geometry_correction, 0);
  EXPECT_EQ(rep.perspective_texturing, 1);
  // The report keeps the inputs apart from the outcome: the player's CPU mode stays 1 although the
  // variable says 0.
  EXPECT_EQ(rep.cpu_mode, 1);
  EXPECT_EQ(rep.env_geometry_correction, 1);
  // Three states are told apart: -1 for an unset variable, 0 for one that turns the switch off and
  // 1 for one that turns it on.
  EXPECT_EQ(rep.env_perspective_texturing, -1);
  EXPECT_EQ(rep.env_cpu_mode, 0);
  EXPECT_EQ(rep.env_culling, 0);
  EXPECT_EQ(rep.mod_requested, 1);
  EXPECT_EQ(rep.mod_cpu_mode, 0);
  EXPECT_EQ(rep.mod_culling, 1);
  EXPECT_EQ(rep.mod_only, 0);
  EXPECT_EQ(rep.netplay, 1);
  EXPECT_EQ(r.culling, 0);
}

namespace {

struct FovCase {
  const char *what;
  std::string toml;
  double scale;
  const char *warning;  // the reason printed, or null for no line
};

}  // namespace

TEST(FovScale, ReadsVideoFovScaleLeniently) {
  // Accepted values lie above 0 and up to 8 inclusive; others fall back to 1.0. In the UTF-8 row
  // the offset counts from 0: 8 bytes for the [video] line, 14 for the fov_scale line and 5 up to
  // the opening quote put the bad byte at 27.
  const FovCase kCases[] = {
      {"8 is the largest", "[video]\nfov_scale = 8.0\n", 8.0, nullptr},
      {"an integer", "[video]\nfov_scale = 2\n", 2.0, nullptr},
      {"a fraction", "[game]\nid = \"x\"\n[video]\nfov_scale = 0.75\n", 0.75, nullptr},
      {"no [video]", "[game]\nid = \"x\"\n", 1.0, nullptr},
      {"no fov_scale", "[video]\nwidth = 3\n", 1.0, nullptr},
      {"above 8", "[video]\nfov_scale = 8.0001\n", 1.0, "must be > 0 and <= 8"},
      {"zero", "[video]\nfov_scale = 0\n", 1.0, "must be > 0 and <= 8"},
      {"negative", "[video]\nfov_scale = -1\n", 1.0, "must be > 0 and <= 8"},
      {"infinite", "[video]\nfov_scale = inf\n", 1.0, "must be > 0 and <= 8"},
      {"not a number", "[video]\nfov_scale = nan\n", 1.0, "must be > 0 and <= 8"},
      {"a string", "[video]\nfov_scale = \"2\"\n", 1.0, "must be a number"},
      {"[video] not a table", "video = 3\n", 1.0, ""},
      {"a syntax error", "[video\nfov_scale = 2\n", 1.0, ""},
      {"not UTF-8", "[video]\nfov_scale = 2\nx = '\xff'\n", 1.0, ": byte 27 is not valid UTF-8"},
  };
  for (const FovCase &k : kCases) {
    SCOPED_TRACE(k.what);
    const std::string path =
        qv::test::write_process_file("fov_scale", ".toml", std::vector<uint8_t>(k.toml.begin(), k.toml.end()));
    testing::internal::CaptureStderr();
    const double scale = psx_projection_scale_load_config(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scale, k.scale);
    if (!k.warning) {
      EXPECT_EQ(err, "");
    } else {
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // that the output begins with this text.
      EXPECT_EQ(err.rfind("quorvalen: [video] fov_scale ignored (", 0), 0u) << err;
      EXPECT_NE(err.find(k.warning), std::string::npos) << err;
      EXPECT_NE(err.find("); using 1.0 (faithful)\n"), std::string::npos) << err;
    }
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_projection_scale_load_config("no/such/game.toml"), 1.0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("fov_scale ignored"), std::string::npos);
}

// What stands at the path may be anything but a regular file: it is refused
// at once with the one warning (a FIFO with no writer would hold the
// start-up for ever if it were opened for reading).
TEST(FovScale, RefusesWhatIsNoRegularFileWithoutWaiting) {
  // The process id keeps test processes that share a working directory from colliding on the name.
  const std::string fifo = "fov_scale_fifo_" + std::to_string(::getpid()) + ".toml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = "fov_scale_folder_" + std::to_string(::getpid()) + ".toml";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  for (const std::string &path : {folder, fifo}) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStderr();
    // A loader that opened the FIFO for reading would hang here rather than fail an expectation.
    EXPECT_EQ(psx_projection_scale_load_config(path.c_str()), 1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("quorvalen: [video] fov_scale ignored (cannot read " + path + ": ", 0), 0u) << err;
  }
  ::unlink(fifo.c_str());
  ::rmdir(folder.c_str());
}
