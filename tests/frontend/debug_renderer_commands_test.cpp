// The debug commands over the renderers, run against the real OpenGL
// renderer on a hidden window of the test's display (Xvfb): its switches,
// rings and surface reads, the video report, the scale-step check of VRAM,
// the frame-generation and render-thread reports; and the same commands'
// answers while no OpenGL pipeline runs; and the video report, frame
// timings and a screenshot through the real Vulkan renderer with the
// validation layer on (any validation message fails the test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diag/server/debug_commands.h"
#include "diag/server/debug_server.h"
#include "frontend/debug/debug_commands_frontend.h"
#include "frontend/video/frame/frame_stages.h"
#include "frontend/video/pacing/host_time.h"
#include "frontend/video/stb_image_static.h"
#include "gpu/gpu.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_services.h"
#include "render/opengl/dyn/gl_dyn.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/vulkan/vk_backend.h"
#include "tests/frontend/debug_command_fixture.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/vulkan/vk_window.h"

namespace {

namespace fs = std::filesystem;
using qvtest::JsonValue;

// Each test sends request lines through the debug fixture's runner and checks the JSON answers
// against renderer state it has just set up. The OpenGL fixture fills the GPU's VRAM with a known
// pattern and starts the renderer over it on demand, so one test can run with no pipeline at all;
// the Vulkan fixture starts its renderer before each test. Both share the GPU's VRAM and the
// process-wide dispatcher, so their teardown sends drawing back to the software renderer before
// another test runs.
JsonValue run(const std::string &line) { return qvtest::debug_run(line); }
std::string failure(const std::string &line) { return qvtest::debug_failure(line); }

class DebugRendererCommands : public GlDisplay {
 public:
  static void SetUpTestSuite() {
    qvtest::debug_install_machine();
    gpu_init();
    SetUpHiddenTestSuite();
  }

 protected:
  // The dispatcher leaves OpenGL before the base class tears the display down, and dynamic
  // resolution goes off again because start_gl may have switched it on. The test without a
  // pipeline relies on this to find the software backend whatever ran before it. The base teardown
  // runs for a skipped test too.
  void TearDown() override {
    if (!IsSkipped()) {
      dispatch_to_software();
      gl_renderer_set_dynamic_resolution(0);
    }
    GlDisplay::TearDown();
  }
  // The renderer at the scale over the GPU's own VRAM (the CPU copy the
  // commands hash and compare), the dispatcher on it.
  void start_gl(int scale, bool dynres) {
    uint16_t *vram = gpu_get_vram_ptr();
    // The product wraps at 32 bits and its top 15 bits are kept, so neighbouring pixels differ and
    // bit 15 stays clear: i = 0 gives 0, i = 1 gives 0x4F1B. A read from a wrong column would
    // therefore show.
    for (int i = 0; i < 1024 * 512; ++i) vram[i] = uint16_t(i * 2654435761u >> 17);
    GL_BACKEND.init(vram);
    sw_set_faithful_authority(0);
    // The switch and the scale are both set before the start; the scale-step test counts on
    // start_gl(4, true) giving a ceiling of 4.
    gl_renderer_set_dynamic_resolution(dynres ? 1 : 0);
    GL_BACKEND.set_scale(scale);
    std::string out;
    // A failed ASSERT returns from this helper at once, so the dispatcher is not moved onto a
    // renderer that did not start.
    ASSERT_EQ(start(&out), 1) << out;
    // Uploads still waiting are flushed before any command reads a surface, so that the renderer's
    // copy and the CPU copy begin equal, as the diff test expects.
    gl_renderer_flush_cpu_uploads();
    dispatch_to_opengl();
  }
};

TEST_F(DebugRendererCommands, WithoutAPipelineTheReadsRefuseAndTheReportsSayOff) {
  EXPECT_EQ(failure("gl_fbo_peek"), "GL pipeline inactive or rect out of range");
  EXPECT_EQ(failure("gl_vram_diff"), "GL pipeline inactive");
  EXPECT_EQ(run("frame_gen").at("enabled").number, 0);
  EXPECT_EQ(run("render_thread").at("active").number, 0);
  const JsonValue info = run("video_info");
  EXPECT_EQ(info.at("backend").text, "software");
  EXPECT_EQ(info.at("gl").number, 0);
  // The same command is sent with and without seq while no pipeline runs. The second answer names
  // the missing key, so the argument is checked before the availability.
  EXPECT_EQ(failure(R"({"cmd":"dynres_check","seq":"2"})"), "runtime scale steps are not available");
  EXPECT_EQ(failure("dynres_check"), "need seq");
  EXPECT_EQ(run("vk_perf").at("vk_perf").kind, JsonValue::Array);
}

// The rows run in order on one renderer and lean on each other: the second sends only aniso and
// must still report mode 1 from the first, and the third sends nothing and must report the 8 from
// the second. A dithering mode of -1 leaves 2 in force, whereas an ablate mode of 7 answers 0
// instead of keeping 3.
TEST_F(DebugRendererCommands, SwitchesKeepWhatTheRequestLeavesOut) {
  start_gl(1, false);
  struct Case {
    const char *line, *key;
    int value;
  } cases[] = {
      {R"({"cmd":"texture_lod","mode":1,"aniso":4})", "aniso", 4},
      {R"({"cmd":"texture_lod","aniso":8})", "mode", 1},
      {R"({"cmd":"texture_lod"})", "aniso", 8},
      {R"({"cmd":"dithering","mode":2})", "mode", 2},
      {R"({"cmd":"dithering","mode":-1})", "mode", 2},
      {R"({"cmd":"gl_ws_ablate","mode":3})", "mode", 3},
      {R"({"cmd":"gl_ws_ablate","mode":7})", "mode", 0},
      {R"({"cmd":"accurate_blending","on":0})", "on", 0},
      {R"({"cmd":"gl_texwin_batch","on":1})", "on", 1},
      {R"({"cmd":"post_aa","mode":1})", "mode", 1},
      {R"({"cmd":"fmv_chroma","on":1})", "on", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.line).at(c.key).number, c.value) << c.line;

  const JsonValue set = run(R"({"cmd":"bloom","strength":0.5,"threshold":0.25})");
  EXPECT_NEAR(set.at("strength").number, 0.5, 1e-6);
  // Both values are out of range, and the earlier ones must survive. Clamping would show here,
  // since a strength of 3 clamped to 2 would not read 0.5.
  const JsonValue kept = run(R"({"cmd":"bloom","strength":3,"threshold":0})");
  EXPECT_NEAR(kept.at("strength").number, 0.5, 1e-6) << "a strength above 2 is not taken";
  EXPECT_NEAR(kept.at("threshold").number, 0.25, 1e-6) << "a threshold of 0 is not taken";

  const JsonValue lines = run(R"({"cmd":"scanline","on":1,"pct":40})");
  EXPECT_EQ(lines.at("scanlines").number, 1);
  EXPECT_EQ(lines.at("strength_pct").number, 40);
  // A percentage of 150 is ignored, leaving 40, and switching the scanlines off below keeps that
  // strength too.
  EXPECT_EQ(run(R"({"cmd":"scanline","pct":150})").at("strength_pct").number, 40);
  const JsonValue off = run(R"({"cmd":"scanline","on":0})");
  EXPECT_EQ(off.at("scanlines").number, 0);
  EXPECT_EQ(off.at("strength_pct").number, 40);
}

TEST_F(DebugRendererCommands, SurfacePeekDiffAndTheCoherenceRing) {
  start_gl(1, false);
  uint16_t *vram = gpu_get_vram_ptr();
  // Column 1000 plus width 30 ends at 1030, past the 1024 columns of VRAM.
  EXPECT_EQ(failure(R"({"cmd":"gl_fbo_peek","x":1000,"w":30})"), "GL pipeline inactive or rect out of range");
  const JsonValue peek = run(R"({"cmd":"gl_fbo_peek","x":10,"y":20,"w":2})");
  char expect[16];
  // Each pixel is four lower-case hex digits with no separator, in column order. The start pattern
  // holds 0x4219 and 0x1134 at these two places, so the text is 42191134.
  std::snprintf(expect, sizeof expect, "%04x%04x", vram[20 * 1024 + 10], vram[20 * 1024 + 11]);
  EXPECT_EQ(peek.at("hex").text, expect);
  EXPECT_EQ(peek.at("pending").items.size(), 5u);

  const JsonValue same = run("gl_vram_diff");
  EXPECT_EQ(same.at("mismatches").number, 0);
  ASSERT_EQ(same.at("bbox").items.size(), 4u);
  // With no mismatch the box stays inverted, its first bound at 1024 and its last at -1, so a
  // reader must look at the mismatch count before using it.
  EXPECT_EQ(same.at("bbox").items[0].number, 1024);
  EXPECT_EQ(same.at("bbox").items[3].number, -1);
  EXPECT_TRUE(same.at("samples_xy_fbo_cpu").items.empty());

  // A count of 0 still returns one event, the newest. That is the diff, because it ran after the
  // peek, and its sequence number is total - 1 as numbering starts at 0.
  const JsonValue newest = run(R"({"cmd":"gl_coh_ring","n":0})");
  ASSERT_GT(newest.at("total").number, 0) << "the peek and the diff are coherence events";
  ASSERT_EQ(newest.at("events").items.size(), 1u);
  EXPECT_EQ(newest.at("events").items[0].items[2].text, "diff");
  EXPECT_EQ(newest.at("events").items[0].items[0].number, newest.at("total").number - 1);
}

TEST_F(DebugRendererCommands, PresentRingInterpolationBatchesAndThePostShader) {
  start_gl(1, false);
  // The ring needs a present to report, and this one comes straight from VRAM, which is why the
  // event's kind reads "vram".
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  const JsonValue ring = run(R"({"cmd":"gl_present_ring","n":1})");
  ASSERT_EQ(ring.at("events").items.size(), 1u);
  const JsonValue &e = ring.at("events").items[0];
  ASSERT_EQ(e.items.size(), 9u);
  EXPECT_EQ(e.items[2].text, "vram");
  EXPECT_EQ(e.items[4].items[2].number, 320) << "the source area";
  EXPECT_EQ(ring.at("now_ms").kind, JsonValue::Number);
  EXPECT_EQ(run("gl_interp").at("source").text, "vblank");
  const JsonValue sites = run("batch_sites");
  EXPECT_EQ(sites.at("tex").kind, JsonValue::Array);
  EXPECT_EQ(sites.at("flat").kind, JsonValue::Array);
  const JsonValue post = run("post_shader");
  EXPECT_EQ(post.at("loaded").number, 0);
  EXPECT_EQ(post.at("status").kind, JsonValue::String);
}

// Real frames on the renderer, native-wide and 4:3: the renderer collects
// no per-stage GPU timing, so its aggregate stays zero and frame_perf
// answers that it has no samples, whatever the frame loop recorded.
TEST_F(DebugRendererCommands, FramePerfHasNoRendererSamplesAfterRealFrames) {
  start_gl(2, false);
  // The wide target is 426 pixels across with 53 on the left: (426 - 320) / 2 = 53. Even frames
  // below draw to it and odd ones to the normal 4:3 surface.
  GL_BACKEND.wide_configure(426, 53);
  for (int i = 0; i < 6; ++i) {
    const bool widened = i % 2 == 0;
    if (widened) GL_BACKEND.wide_set_target(0);
    // The shift is 0, 5 or 10, giving red, green and blue in turn (0x001F, 0x03E0, 0x7C00). The
    // last rectangle starts at 60, 60 and ends at 260, 210, inside the presented area.
    for (int r = 0; r < 16; ++r) GL_BACKEND.draw_flat_rect(r * 4, r * 4, 200, 150, uint16_t(0x001F << (r % 3 * 5)));
    if (widened) GL_BACKEND.wide_disable_target();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  }
  for (int selector : {-1, 0, 1}) {
    GlPerfAggregate a{};
    // Non-zero values go in beforehand so that the checks prove the call clears the aggregate even
    // when it answers 0.
    a.frames = 5;
    a.scene_gpu_ms = 3.0;
    EXPECT_EQ(gl_renderer_perf_aggregate(selector, &a), 0) << selector;
    EXPECT_EQ(a.frames, 0u) << selector;
    EXPECT_EQ(a.scene_gpu_ms, 0.0) << selector;
  }

  // A presented frame in the frame loop's stage ring is no sample of the
  // renderer's.
  frame_stages_clear();
  frame_stages_begin(host_perf_counter());
  frame_stages_presented(2);
  frame_stages_end(host_perf_counter(), 1, 16);
  const JsonValue v = run("frame_perf");
  // The ring is emptied again once the answer is held in v, so the made-up frame does not reach
  // later tests.
  frame_stages_clear();
  EXPECT_FALSE(v.at("ok").flag);
  EXPECT_EQ(v.at("error").text, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
}

TEST_F(DebugRendererCommands, ScaleStepsLeaveTheEmulatedVramAsItWas) {
  start_gl(4, true);
  ASSERT_EQ(gl_renderer_dynamic_resolution_ceiling(), 4);
  // The three steps go 4 to 2, 2 to 3 and 3 to 2, after which the command returns to 4 by itself.
  // The effective scale read from video_info further down confirms that return independently.
  const JsonValue check = run(R"({"cmd":"dynres_check","seq":"2,3,2"})");
  ASSERT_TRUE(check.at("ok").flag);
  ASSERT_EQ(check.at("steps").items.size(), 3u);
  EXPECT_EQ(check.at("steps").items[1].at("to").number, 3);
  EXPECT_EQ(check.at("steps").items[1].at("level").number, 3);
  EXPECT_EQ(check.at("mismatches").number, 0);
  EXPECT_EQ(check.at("restored").number, 4);
  EXPECT_EQ(check.at("hash0").text.size(), 16u);

  const JsonValue info = run("video_info");
  EXPECT_EQ(info.at("backend").text, "opengl");
  EXPECT_EQ(info.at("gl").number, 1);
  EXPECT_EQ(info.at("effective_scale").number, 4);
  EXPECT_EQ(run("frame_gen").at("enabled").kind, JsonValue::Number);
  EXPECT_EQ(run("render_thread").at("active").number, 0) << "the render thread was not started";
}

// The Vulkan renderer on a hidden window over the GPU's own VRAM, the
// dispatcher on it.
class DebugVulkanCommands : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    qvtest::debug_install_machine();
    window_ = vktest::open_window(validation_, "debug");
  }
  static void TearDownTestSuite() { vktest::close_window(window_, validation_); }

 protected:
  // A missing validation layer is a failure but a missing display only a skip, since without the
  // layer the message check in TearDown would prove nothing. Old messages are cleared so that each
  // test answers for its own.
  void SetUp() override {
    if (!vktest::Validation::layer_installed()) GTEST_FAIL() << "the Khronos validation layer is not installed";
    if (!window_) GTEST_SKIP() << "no display";
    validation_->clear();
    gpu_init();
    VK_BACKEND.init(gpu_get_vram_ptr());
    VK_BACKEND.set_scale(1);
    vk_renderer_set_present_mode(0);
    ::testing::internal::CaptureStdout();
    // Standard output is captured so that the start-up log appears only when the start fails.
    const int ok = vk_renderer_init_context(window_);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << log;
    GpuServices services{};
    // The getter is registered before the dispatcher is switched to Vulkan.
    services.vk_backend = vk_backend_get;
    gpu_services_register(&services);
    ::testing::internal::CaptureStdout();
    gr_set_backend(GPU_BACKEND_VULKAN);
    ::testing::internal::GetCapturedStdout();
  }
  // The messages are read last, so those raised during shutdown count as well.
  void TearDown() override {
    if (IsSkipped()) return;
    vk_renderer_shutdown();
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    gpu_services_reset();
    EXPECT_EQ(validation_->messages(), "") << "validation messages";
  }
  static inline SDL_Window *window_ = nullptr;
  static inline std::unique_ptr<vktest::Validation> validation_;
};

TEST_F(DebugVulkanCommands, ReportsTimingsAndAScreenshotReadBackFromTheRenderer) {
  EXPECT_EQ(run("video_info").at("backend").text, "vulkan");
  // A 320 x 240 display, and a red rectangle filled by the GPU on the
  // Vulkan renderer: only its read-back puts it in the CPU copy.
  gpu_write_gp1(0x08000001u);
  // The horizontal range is 0xC60 - 0x260 = 2560 clocks, which at 8 clocks per pixel is 320
  // pixels; the vertical range on the next line runs from 16 to 256, 240 lines.
  gpu_write_gp1(0x06000000u | 0x260u | 0xC60u << 12);
  gpu_write_gp1(0x07000000u | 16u | 256u << 10);
  gpu_write_gp1(0x05000000u);
  gpu_write_gp1(0x03000000u);
  // The fill takes three words: red (the low byte), the corner 0, 0, and a size of 16 x 16. The
  // pixel checks at 5, 5 and 20, 20 fall on either side of its edge.
  gpu_write_gp0(0x020000FFu);
  gpu_write_gp0(0x00000000u);
  gpu_write_gp0(0x00100010u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 0), 1);

  const fs::path png = fs::temp_directory_path() / ("qv_debug_vk_" + std::to_string(getpid()) + ".png");
  const fs::path back = fs::current_path();
  // The screenshot is asked for by bare file name, so the current folder is moved to the temporary
  // one for the request and put back before any assertion can leave the test.
  fs::current_path(png.parent_path());
  const JsonValue shot = run(std::string(R"({"cmd":"screenshot_file","path":")") + png.filename().string() + "\"}");
  fs::current_path(back);
  EXPECT_EQ(shot.at("width").number, 320);
  int w = 0, h = 0, n = 0;
  // Three channels are forced whatever the file holds, which is what makes the * 3 indexing below
  // valid.
  unsigned char *px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_GT(px[(5 * 320 + 5) * 3], 200) << "red inside the fill";
  EXPECT_LT(px[(20 * 320 + 20) * 3], 50) << "black outside it";
  stbi_image_free(px);
  fs::remove(png);

  const JsonValue perf = run(R"({"cmd":"vk_perf","count":2})");
  ASSERT_EQ(perf.at("vk_perf").kind, JsonValue::Array);
  EXPECT_EQ(perf.at("vk_perf").items.size(), 2u) << "the newest two of three presents";
  EXPECT_EQ(perf.at("vk_perf").items[0].at("f").kind, JsonValue::Number);
}

}  // namespace
