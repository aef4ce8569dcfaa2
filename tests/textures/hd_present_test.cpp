// A guest scene with a replacement pack, as the window shows it: the GPU's
// command decoder uploads two textures and draws a sprite with each on the
// OpenGL renderer, the texture session (configured on a pack folder the
// test writes) lends its image for the one the pack names, and a present
// shot is read at named pixels.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/opengl/gl_host_hooks.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hd/gl_hd.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"
#include "tests/textures/texture_fixtures.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/gpu_hd_textures.h"

namespace hd_present_test {

using namespace gl_shots;

constexpr uint16_t kGreen = 0x8000 | 0x03E0, kBlue = 0x8000 | 0x7C00;
constexpr int kSide = 16;

bool reddish(uint32_t c) { return (c >> 16) >= 0xE0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20; }
bool greenish(uint32_t c) { return ((c >> 8) & 0xFF) >= 0xE0 && (c >> 16) < 0x20 && (c & 0xFF) < 0x20; }
bool blueish(uint32_t c) { return (c & 0xFF) >= 0xE0 && (c >> 16) < 0x20 && ((c >> 8) & 0xFF) < 0x20; }

class HdPresent : public GpuTest {
 protected:
  static void SetUpTestSuite() { window_ = gl_test_window("quorvalen HD texture test", 640, 480, false); }
  static void TearDownTestSuite() {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (SDL_WasInit(0)) SDL_Quit();
  }
  void SetUp() override {
    GL_TEST_NEEDS_WINDOW(window_);
    GpuTest::SetUp();
    // The program's HD-texture services, as the frontend registers them.
    GpuServices s{};
    s.gl_backend = gl_backend_get;
    s.hd_active = gpu_hd_textures_active;
    s.hd_dump_enabled = gpu_hd_textures_dump_enabled;
    s.hd_set_vram = gpu_hd_textures_set_vram;
    s.hd_invalidate = gpu_hd_textures_invalidate;
    s.hd_begin_upload = gpu_hd_textures_begin_upload;
    s.hd_track_upload = gpu_hd_textures_track_upload;
    s.hd_begin_copy = gpu_hd_textures_begin_copy;
    s.hd_end_copy = gpu_hd_textures_end_copy;
    s.hd_observe_draw = gpu_hd_textures_observe_draw;
    gpu_services_register(&s);
    ::testing::internal::CaptureStdout();
    gr_set_backend(GPU_BACKEND_OPENGL);
    gpu_init();
    gl_backend_get()->set_scale(1);
    gl_renderer_set_swap_interval(0);
    const int ok = gl_renderer_init_context(window_);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << log;
    GlHostHooks hooks{};
    hooks.present_shot_take = shot_take;
    hooks.present_shot_done = shot_done;
    gl_renderer_set_host_hooks(&hooks);
    g_shot_request.clear();
    g_shot_results.clear();
    gl_renderer_flush_cpu_uploads();
    open_draw_area();
  }
  void TearDown() override {
    if (!window_) return;
    gpu_hd_textures_shutdown();
    gl_renderer_set_host_hooks(nullptr);
    gl_renderer_shutdown();
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    gpu_services_reset();
    GpuTest::TearDown();
  }
  // A CPU-to-VRAM upload of one colour through GP0.
  static void upload(int x, int y, uint16_t colour) {
    gp0({0xA0000000, uint32_t(y) << 16 | uint32_t(x), uint32_t(kSide) << 16 | kSide});
    for (int i = 0; i < kSide * kSide / 2; ++i) gpu_write_gp0(uint32_t(colour) << 16 | colour);
  }
  // A raw-textured 16 x 16 sprite at (x, y) from the 15-bit page at VRAM
  // (page * 64, 0), texels (0, 0).
  static void sprite(int x, int y, int page) {
    gp0({0xE1000000 | uint32_t(page) | 2u << 7, 0x65000000, uint32_t(y) << 16 | uint32_t(x), 0,
         uint32_t(kSide) << 16 | kSide});
  }
  Shot shot_of(const std::filesystem::path &path) {
    g_shot_request = path.string();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(g_shot_results.empty() ? 0 : g_shot_results.back(), 1);
    return load_png(path);
  }

  static inline SDL_Window *window_ = nullptr;
};

TEST_F(HdPresent, TheSpriteWhoseUploadThePackNamesShowsTheReplacement) {
  qv::test::TempDir pack;
  // The pack names the green upload (15-bit texels, palette hash 0) with a
  // red image four times its size.
  const std::vector<uint16_t> words(kSide * kSide, kGreen);
  char name[32];
  std::snprintf(name, sizeof name, "%08X-0.png", hd_texture_crc32_words_le(words.data(), words.size()));
  ASSERT_TRUE(qv::test::write_png(pack / name, 64, 64, 0xFF0000FFu));
  char err[256];
  ::testing::internal::CaptureStdout();
  const int configured = gpu_hd_textures_configure(pack.path().c_str(), 1, 0, err, sizeof err);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(configured, 1) << err;

  upload(512, 0, kGreen);  // page 8
  upload(576, 0, kBlue);   // page 9: no replacement
  sprite(40, 40, 8);
  sprite(100, 40, 9);
  const Shot s = shot_of(pack / "shot.png");  // each VRAM pixel is 2 x 2 window pixels
  ASSERT_EQ(s.w, 640);
  EXPECT_TRUE(reddish(s.at(2 * 48, 2 * 48))) << std::hex << s.at(2 * 48, 2 * 48);
  EXPECT_TRUE(reddish(s.at(2 * 40 + 1, 2 * 40 + 1))) << "the replacement's top-left corner";
  EXPECT_TRUE(blueish(s.at(2 * 108, 2 * 48))) << "the other sprite keeps its texels";
  EXPECT_EQ(s.at(2 * 70, 2 * 48), 0u) << "between the sprites";
  HdTextureDiag d;
  gpu_hd_textures_get_diag(&d);
  EXPECT_GE(d.applied_draws, 1u);
  EXPECT_GE(d.gl_uploads, 1u);

  // When the renderer switches its replacement mode off, the session
  // tracks the pack's uploads anew from VRAM (the green one gets a new
  // serial, the blue one, no texture of the pack, is not tracked again).
  const auto uploads_at = [](int x, int y) {
    char out[2048];
    gpu_hd_textures_debug_uploads_at(x, y, out, sizeof out);
    return std::string(out);
  };
  ASSERT_NE(uploads_at(520, 5).find("\"serial\":1,"), std::string::npos) << uploads_at(520, 5);
  ASSERT_NE(uploads_at(580, 5), "");
  gl_renderer_set_hd_texture_mode(0);
  const std::string restaged = uploads_at(520, 5);
  EXPECT_EQ(restaged.find("\"serial\":1,"), std::string::npos) << restaged;
  EXPECT_NE(restaged.find("\"in_pack\":1"), std::string::npos) << restaged;
  EXPECT_EQ(uploads_at(580, 5), "");
  gl_renderer_set_hd_texture_mode(1);

  // With the pack's session gone the guest's texels are drawn again.
  gpu_hd_textures_shutdown();
  sprite(40, 40, 8);
  const Shot after = shot_of(pack / "after.png");
  EXPECT_TRUE(greenish(after.at(2 * 48, 2 * 48))) << std::hex << after.at(2 * 48, 2 * 48);
}

}  // namespace
