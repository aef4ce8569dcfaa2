// The render-pass switches of the debug server against the real OpenGL
// renderer on a hidden window of the test's display (Xvfb), with flip-aware
// interpolation on (60 guest frames/s, 120 presents/s) so passes can run:
// the forced refusal stops and frees the renderer's passes, armed dumps
// write the next promoted generations or stereo pairs into a folder inside
// the current one, and the statistics carry the renderer's own records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/framegen/render_pass/stereo_pair.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/stereo/gl_stereo.h"
#include "tests/frontend/debug_command_fixture.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_pass_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

namespace {

namespace fs = std::filesystem;
using qvtest::JsonValue;

constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0;
constexpr int kW = 320, kH = 240;

class DebugRenderPassCommands : public GlDisplay {
 public:
  static void SetUpTestSuite() {
    qvtest::debug_install_machine();
    SetUpHiddenTestSuite();
  }

 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    folder_ = std::make_unique<qvtest::ScratchFolder>("qv_debug_rp_");
    dir_ = gl_shots::shots_begin("qv_debug_rp_shots_");
    start_black(1, vram_);
    gl_passes::interpolation_on();
    // The renderer's side of the transaction as the program registers it.
    gl_renderer_register_render_passes();
    gl_renderer_register_stereo_store();
    frame(kRed);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      gl_passes::interpolation_off();
      render_pass_register_renderer(nullptr);
      gl_shots::shots_end(dir_);
      folder_.reset();
    }
    GlDisplay::TearDown();
  }
  static void frame(uint16_t colour) { gl_passes::frame(colour, kW, kH); }
  // One plain pass that fills the display and commits at phase 20000.
  static int pass(uint16_t colour) { return gl_passes::pass(colour, 20000, 1, kW, kH); }
  // A green left and a red right eye, published as pair id at guest cycle.
  static void publish_pair(uint64_t id, uint64_t cycle) {
    gl_renderer_stereo_stage_reset();
    const uint16_t kEyes[2] = {kGreen, kRed};
    for (int eye = 0; eye < 2; ++eye) {
      ASSERT_EQ(gl_renderer_stereo_begin(0, 0, kW, kH, 0), 1) << eye;
      GL_BACKEND.fill_rect(0, 0, kW, kH, kEyes[eye]);
      ASSERT_EQ(gl_renderer_stereo_end(eye, 1), 1) << eye;
    }
    const GTERenderView views[2] = {{-30, 0, 0}, {30, 0, 0}};
    ASSERT_EQ(gl_renderer_stereo_publish(id, cycle, views), 1);
  }

  std::vector<uint16_t> vram_;
  std::unique_ptr<qvtest::ScratchFolder> folder_;
  fs::path dir_;
};

TEST_F(DebugRenderPassCommands, TheForcedRefusalStopsAndFreesPasses) {
  ASSERT_EQ(transaction_status(RENDER_PASS_KIND_PLAIN), RENDER_PASS_AVAILABLE);
  const JsonValue refused = qvtest::debug_run("render_pass_refuse");
  EXPECT_EQ(refused.at("on").number, 1) << "no keys force the refusal";
  EXPECT_EQ(refused.at("status").number, RENDER_PASS_REFUSED);
  EXPECT_EQ(pass(kGreen), 0) << "the renderer refuses the begin";

  const JsonValue lifted = qvtest::debug_run(R"({"cmd":"render_pass_refuse","on":0})");
  EXPECT_EQ(lifted.at("on").number, 0);
  EXPECT_EQ(lifted.at("status").number, RENDER_PASS_AVAILABLE);
  EXPECT_EQ(pass(kGreen), 1);
}

// The statistics carry the renderer's own pass support: a promoted
// generation and the images it holds.
TEST_F(DebugRenderPassCommands, StatisticsCarryTheRenderersPassSupport) {
  const double promotions = qvtest::debug_run("render_pass_stats").at("promotions").number;
  ASSERT_EQ(pass(kGreen), 1);
  frame(kRed);
  const JsonValue after = qvtest::debug_run("render_pass_stats");
  EXPECT_EQ(after.at("promotions").number, promotions + 1);
  EXPECT_GE(after.at("image_textures").number, 2);
  EXPECT_GE(after.at("image_bytes").number, 2.0 * kW * kH * 4);
  EXPECT_EQ(after.at("status").number, RENDER_PASS_AVAILABLE);
}

TEST_F(DebugRenderPassCommands, AnArmedDumpWritesTheNextGenerationsIntoItsFolder) {
  EXPECT_EQ(qvtest::debug_failure(R"({"cmd":"render_pass_dump","path":"../up"})"),
            "path is outside the current folder: it names a parent folder");
  // The dump makes its folder, but never through a link out of the folder.
  const fs::path outside = folder_->path().string() + "_outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, "out_link");
  EXPECT_EQ(qvtest::debug_failure(R"({"cmd":"render_pass_dump","path":"out_link/run"})"),
            "path is outside the current folder: it passes through a link");
  EXPECT_EQ(qvtest::debug_failure(R"({"cmd":"stereo_dump","path":"out_link/pairs"})"),
            "path is outside the current folder: it passes through a link");
  EXPECT_TRUE(fs::is_empty(outside));
  fs::remove_all(outside);
  EXPECT_EQ(qvtest::debug_run(R"({"cmd":"render_pass_dump","path":"passes/run1","count":1})").at("count").number, 1);
  for (int generation = 0; generation < 2; ++generation) {
    ASSERT_EQ(pass(kGreen), 1) << generation;
    frame(kRed);
  }
  // One generation was asked for: its two images, named by the renderer's
  // generation number (which earlier tests in the process moved on).
  const fs::path folder = folder_->path() / "passes" / "run1";
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].substr(4), "_00_a00000.png");
  EXPECT_EQ(names[1].substr(4), "_01_a20000.png");
  EXPECT_EQ(names[0].substr(0, 4), names[1].substr(0, 4)) << "both images of the same generation";
  const gl_shots::Shot image = gl_shots::load_png(folder / names[1]);
  ASSERT_EQ(image.w, kW);
  // The pass's green picture (full green reads 0xF8 or 0xFF, as the
  // renderer's colour expansion stands).
  const uint32_t centre = image.at(kW / 2, kH / 2);
  EXPECT_EQ(centre & 0xFF00FFu, 0u) << std::hex << centre;
  EXPECT_GE((centre >> 8) & 0xFF, 0xF8u) << std::hex << centre;

  EXPECT_EQ(qvtest::debug_run(R"({"cmd":"render_pass_dump","path":"passes/run2","count":0})").at("count").number, 0);
  ASSERT_EQ(pass(kGreen), 1);
  frame(kRed);
  EXPECT_TRUE(fs::is_empty(folder_->path() / "passes" / "run2")) << "a count of 0 disarms";
}

// An armed stereo dump writes the next pair the renderer publishes, and
// the statistics list its capture record and the published pair.
TEST_F(DebugRenderPassCommands, StereoDumpsAndStatisticsComeFromTheRenderer) {
  gl_renderer_stereo_reset();
  EXPECT_EQ(qvtest::debug_failure(R"({"cmd":"stereo_dump","path":"pairs","count":0})"), "count must be 1..100");
  EXPECT_FALSE(fs::exists(folder_->path() / "pairs")) << "a refused dump makes no folder";
  EXPECT_EQ(qvtest::debug_failure(R"({"cmd":"stereo_dump","count":5})"), "missing path");
  EXPECT_EQ(qvtest::debug_run(R"({"cmd":"stereo_dump","path":"pairs"})").at("count").number, 1);
  publish_pair(7, 1234);
  const fs::path pairs = folder_->path() / "pairs";
  EXPECT_TRUE(fs::exists(pairs / "p000007_left.png"));
  EXPECT_TRUE(fs::exists(pairs / "p000007_sbs.png"));

  const JsonValue st = qvtest::debug_run("stereo_stats");
  ASSERT_EQ(st.at("captures").items.size(), 1u);
  const JsonValue &capture = st.at("captures").items[0];
  EXPECT_EQ(capture.at("pair_id").number, 7);
  EXPECT_EQ(capture.at("guest_cycle").number, 1234);
  EXPECT_EQ(capture.at("width").number, kW);
  EXPECT_EQ(capture.at("view_offset").items[0].items[0].number, -30);
  const JsonValue &published = st.at("published");
  EXPECT_EQ(published.at("valid").number, 1);
  EXPECT_EQ(published.at("pair_id").number, 7);
  EXPECT_EQ(published.at("height").number, kH);
  // A refused call names its reason as the current attempt's failure; the
  // last failed attempt's reason stays that of an attempt that ran.
  const std::string failed_before = st.at("last_failed_reason").text;
  EXPECT_EQ(psx_mod_render_stereo(nullptr, nullptr, nullptr, nullptr), 0);
  const JsonValue refused = qvtest::debug_run("stereo_stats");
  EXPECT_EQ(refused.at("last_failure").text, "arguments");
  EXPECT_EQ(refused.at("last_failed_reason").text, failed_before);
  gl_renderer_stereo_dump_arm(nullptr, 0);
  gl_renderer_stereo_reset();
}

// A pair shown as the stereo picture while fresh; once it stands for too
// old a moment the presenter falls back to the normal picture, and each
// such frame counts as stale.
TEST_F(DebugRenderPassCommands, StaleFramesCountPresentsThatFellBackFromAnOldPair) {
  gl_renderer_stereo_reset();
  constexpr uint64_t kFrameCycles = 564480, kCycle = 10 * kFrameCycles;
  publish_pair(3, kCycle);
  ASSERT_EQ(gl_renderer_stereo_set_presentation(1), 1);
  EXPECT_EQ(gl_stereo_present(kW, kH, kCycle + kFrameCycles, kFrameCycles), 1) << "a fresh pair is shown";
  EXPECT_EQ(qvtest::debug_run("stereo_stats").at("stale_frames").number, 0);
  for (int i = 1; i <= 2; ++i)
    EXPECT_EQ(gl_stereo_present(kW, kH, kCycle + 100 * i * kFrameCycles, kFrameCycles), 0) << i;
  const JsonValue st = qvtest::debug_run("stereo_stats");
  EXPECT_EQ(st.at("stale_frames").number, 2);
  EXPECT_EQ(st.at("published").at("presents").number, 1) << "the stale frames showed no pair";
  ASSERT_EQ(gl_renderer_stereo_set_presentation(0), 1);
  EXPECT_EQ(gl_stereo_present(kW, kH, kCycle + 300 * kFrameCycles, kFrameCycles), 0);
  EXPECT_EQ(qvtest::debug_run("stereo_stats").at("stale_frames").number, 2) << "normal presentation asked for no pair";
  gl_renderer_stereo_reset();
  EXPECT_EQ(qvtest::debug_run("stereo_stats").at("stale_frames").number, 0);
}

}  // namespace
