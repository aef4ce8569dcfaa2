// Post-effect, gamma and interpolation settings without a display: what each
// setter stores for values in and out of range, the environment overrides,
// the debug record and text, and the live uniform table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "diag/switches.h"
#include "render/opengl/draw_state/gl_draw_passes.h"
#include "render/opengl/fg/gl_interp.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/post/gl_post.h"
#include "render/opengl/post/gl_post_api.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_pass/gl_rp.h"

namespace {

// Drives the post-effect, gamma and interpolation setters directly and reads the outcome through
// getters, diagnostic calls and the renderer's globals, without starting the renderer. That state
// outlives a single test, so the fixture's teardown puts the post settings back, while the
// interpolation tests restore their own. An environment override has to be in place before the
// setter that reads it is called. Where a setter prints, stdout is captured, either to compare the
// log exactly or to keep it out of the test output.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class GlPostSettings : public ::testing::Test {
 protected:
  // The order matters: PSX_BLOOM replaces the argument of every bloom call, so the variables and
  // their cached values must go before the setters below can restore the defaults.
  void TearDown() override {
    unsetenv("PSX_BLOOM");
    unsetenv("PSX_POST_SHADER");
    psx_switch_cache_reset();
    glpost.user_env = 0;
    gl_renderer_set_bloom(0.0f);
    gl_renderer_set_post_aa(0);
    gl_renderer_set_post_shader("");
    gl_renderer_set_post_gamma(1.0f);
    // Entries left here would use up slots of the bounded table and show in the next test's debug
    // text, which is compared in full, as is the status cleared below.
    s_pfx_nlive = 0;
    glpost.user_status[0] = 0;
  }
  // The cache reset makes the next lookup see the new value; without it a value read earlier could
  // still be used.
  static void env(const char *name, const char *value) {
    setenv(name, value, 1);
    psx_switch_cache_reset();
  }
};

TEST_F(GlPostSettings, ValuesAreClampedNeverRefused) {
  struct Bloom {
    float in, stored;
  };
  // Bloom is held to 0 to 2, so 3 is stored as 2 and -1 as 0. NaN becomes 0, which also switches
  // the mask off.
  for (const Bloom &b : {Bloom{0.5f, 0.5f}, Bloom{2.0f, 2.0f}, Bloom{3.0f, 2.0f}, Bloom{-1.0f, 0.0f},
                         Bloom{kNaN, 0.0f}}) {
    gl_renderer_set_bloom(b.in);
    EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), b.stored) << b.in;
    EXPECT_EQ(s_bcls_on, b.stored > 0.0f ? 1 : 0) << "the bloom mask is wanted while bloom is on";
  }
  struct Aa {
    int in, stored;
  };
  // An unknown mode is not moved to the nearest one: 5 turns anti-aliasing off instead of becoming
  // 2, and the setter still returns 1.
  for (const Aa &a : {Aa{0, 0}, Aa{1, 1}, Aa{2, 2}, Aa{5, 0}, Aa{-1, 0}}) {
    EXPECT_EQ(gl_renderer_set_post_aa(a.in), 1);
    EXPECT_EQ(gl_renderer_post_aa(), a.stored) << a.in;
  }
  struct Gamma {
    float in, stored;
  };
  // Gamma is held to 0.5 to 3, and NaN gives the neutral 1. Values very near 1 snap to it: 1.004
  // does, 0.994 is just far enough away to be kept.
  for (const Gamma &g : {Gamma{2.2f, 2.2f}, Gamma{1.004f, 1.0f}, Gamma{0.2f, 0.5f}, Gamma{10.0f, 3.0f},
                         Gamma{kNaN, 1.0f}, Gamma{0.994f, 0.994f}}) {
    gl_renderer_set_post_gamma(g.in);
    EXPECT_FLOAT_EQ(gl_renderer_get_post_gamma(), g.stored) << g.in;
  }
}

TEST_F(GlPostSettings, AChangedGammaForcesTwoPresentsAndTheSameGammaNone) {
  gl_present_state.force_remaining = 0;
  gl_present_state.last_path = kPathVram;
  gl_renderer_set_post_gamma(1.8f);
  EXPECT_EQ(gl_present_state.force_remaining, 2);
  EXPECT_EQ(gl_present_state.last_path, kPathNone);
  // Both fields are set back by hand, so a second call that wrongly forced a present would show.
  gl_present_state.force_remaining = 0;
  gl_present_state.last_path = kPathVram;
  gl_renderer_set_post_gamma(1.8f);
  EXPECT_EQ(gl_present_state.force_remaining, 0);
  EXPECT_EQ(gl_present_state.last_path, kPathVram);
}

TEST_F(GlPostSettings, PsxBloomReplacesTheSettingOnEveryCall) {
  struct Row {
    const char *value;
    float arg, stored;
  };
  // The variable's value passes through the same clamp, so "3" is stored as 2. Text that is not a
  // number counts as 0 and still beats the argument of 1.
  const Row rows[] = {{"3", 0.5f, 2.0f}, {"abc", 1.0f, 0.0f}, {"", 0.75f, 0.75f}, {"0.25", 1.5f, 0.25f}};
  for (const Row &r : rows) {
    env("PSX_BLOOM", r.value);
    gl_renderer_set_bloom(r.arg);
    EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), r.stored) << "PSX_BLOOM=" << r.value;
  }
}

TEST_F(GlPostSettings, PsxPostShaderWinsAndLoadsOnce) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_post_env_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "env.pfx").string();
  std::ofstream(path) << "pfx 1\npass a\nshader builtin:blur\ninput u_tex source\n";
  env("PSX_POST_SHADER", path.c_str());
  ::testing::internal::CaptureStdout();
  // Neither argument path is opened. The first call loads the variable's preset and the second
  // prints nothing, which the exact log comparison checks.
  gl_renderer_set_post_shader("/elsewhere/other.pfx");
  gl_renderer_set_post_shader("/elsewhere/third.pfx");
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log, "quorvalen: post shader '" + path + "' (1 passes)\n");
  EXPECT_EQ(gl_renderer_post_shader_loaded(), 1);
  char text[512];
  ASSERT_GT(gl_renderer_post_shader_debug(text, sizeof text), 0);
  // The text is a run of JSON members without the outer braces, so the caller has to supply them.
  EXPECT_EQ(std::string(text), "\"path\":\"" + path + "\",\"status\":\"parsed: 1 passes\",\"uniforms\":{}");
  std::filesystem::remove_all(dir);
}

TEST_F(GlPostSettings, APresetThatDoesNotParseReportsWhy) {
  ::testing::internal::CaptureStdout();
  gl_renderer_set_post_shader("/nonexistent-qv/x.pfx");
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log, "quorvalen: post effect '/nonexistent-qv/x.pfx' not loaded: cannot open '/nonexistent-qv/x.pfx'\n");
  EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
  EXPECT_STREQ(glpost.user_status, "not loaded: cannot open '/nonexistent-qv/x.pfx'");
}

TEST_F(GlPostSettings, LiveUniformsAreBoundedAndEscapedInTheDebugText) {
  psx_host_set_post_uniform("u_strength", 0.5f, 0, 0, 0);
  psx_host_set_post_uniform("u_strength", 0.25f, 1, 2, 3);  // updates the entry
  // A name of 32 characters is too long and a NaN component is not accepted; neither call leaves
  // an entry in the text below.
  psx_host_set_post_uniform(std::string(32, 'x').c_str(), 1, 1, 1, 1);
  psx_host_set_post_uniform("u_nan", kNaN, 0, 0, 0);
  psx_host_set_post_uniform("", 1, 0, 0, 0);
  // A quote, a backslash and a control byte, each of which must be escaped to keep the debug text
  // valid JSON.
  psx_host_set_post_uniform("q\"\\\x01", 1, 0, 0, 0);
  char text[512];
  ASSERT_GT(gl_renderer_post_shader_debug(text, sizeof text), 0);
  EXPECT_EQ(std::string(text),
            "\"path\":\"\",\"status\":\"\",\"uniforms\":{\"u_strength\":[0.25,1,2,3],\"q\\\"\\\\\\u0001\":[1,0,0,0]}");
  // Text that does not fit is not cut short: the call returns 0 and leaves an empty string.
  char small[16] = "unchanged";
  EXPECT_EQ(gl_renderer_post_shader_debug(small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  float v[4] = {};
  ASSERT_EQ(pfx_live_lookup("u_strength", v), 1);
  EXPECT_FLOAT_EQ(v[3], 3.0f);
  // With two entries already stored, twenty new names overrun the table, and the count stops at
  // its capacity.
  for (int i = 0; i < 20; ++i) psx_host_set_post_uniform(("u_" + std::to_string(i)).c_str(), 1, 0, 0, 0);
  EXPECT_EQ(s_pfx_nlive, kPfxLiveUniforms);
}

TEST_F(GlPostSettings, BloomDebugStoresOnlyValuesInRange) {
  gl_renderer_set_bloom(1.0f);
  GlBloomDebug d{};
  // A strength of -1 and a threshold of 0 are out of range, so both stored values stay and the
  // record reports them.
  gl_renderer_bloom_debug(-1.0f, 0.0f, 0, &d);
  EXPECT_FLOAT_EQ(d.strength, 1.0f);
  EXPECT_FLOAT_EQ(d.threshold, 0.55f);
  EXPECT_EQ(d.timed, 0u);
  gl_renderer_bloom_debug(1.5f, 0.7f, 0, &d);
  EXPECT_FLOAT_EQ(d.strength, 1.5f);
  EXPECT_FLOAT_EQ(d.threshold, 0.7f);
  // Teardown does not restore the threshold, so the default goes back here; the negative strength
  // leaves that setting alone.
  gl_renderer_bloom_debug(-1.0f, 0.55f, 0, nullptr);
}

TEST_F(GlPostSettings, InterpolationRatesFollowTheTarget) {
  struct Row {
    double host, target, source;
    int enabled;
    double stored_target;
  };
  const Row rows[] = {
      {144.0, 0.0, 60.0, 1, 144.0},  // the display's rate
      {144.0, 30.0, 60.0, 1, 60.0},  // raised to the source
      {144.0, 0.0, 0.5, 0, 0.0},     // a source below 1 Hz
      {2000.0, 0.0, 60.0, 0, 0.0},   // a target above 1000 Hz
  };
  // The refused rows follow accepted ones, so they also show that a bad rate switches running
  // interpolation off and clears its target.
  for (const Row &r : rows) {
    ::testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(1, r.host, r.target, r.source, 0);
    ::testing::internal::GetCapturedStdout();
    int enabled = -1;
    double target = -1.0;
    gl_renderer_interpolation_diag(&enabled, nullptr, nullptr, nullptr, &target, nullptr);
    EXPECT_EQ(enabled, r.enabled) << r.source << " from " << r.target;
    EXPECT_DOUBLE_EQ(target, r.stored_target) << r.source << " from " << r.target;
  }
  ::testing::internal::CaptureStdout();
  gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
  ::testing::internal::GetCapturedStdout();
}

TEST_F(GlPostSettings, TheBlendSetterAnswersWhetherPassesSupplyTheInBetweenFrames) {
  struct Row {
    int mode, answer, blend_mode, hold;
  };
  const Row rows[] = {
      {0, 0, 0, 0},   // linear crossfade
      {1, 0, 1, 0},   // change-adaptive
      {2, 1, 0, 1},   // hold: the in-between frames come from render passes
      {3, 0, 0, 0},   // unknown modes blend linearly
      {-1, 0, 0, 0},
  };
  // Only hold answers 1, and it is reported through its own flag while the blend mode stays 0.
  for (const Row &r : rows) {
    EXPECT_EQ(gl_renderer_set_interpolation_blend(r.mode), r.answer) << r.mode;
    const GlInterpView v = gl_interp_view();
    EXPECT_EQ(v.blend_mode, r.blend_mode) << r.mode;
    EXPECT_EQ(v.hold, r.hold) << r.mode;
  }
  gl_renderer_set_interpolation_blend(0);
}

}  // namespace
