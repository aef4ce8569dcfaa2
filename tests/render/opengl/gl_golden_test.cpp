// The GPU's golden scenes and the pictures of the guest programs, drawn
// through the GPU's command decoder once on the software rasteriser and
// once on the OpenGL renderer at 1x: the same VRAM, within the allowance
// each row gives with its reason (the inherent differences are listed in
// gl_scene_test.cpp).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "tests/render/golden_rows.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_scene_fixture_compare.h"

namespace {

class GlGolden : public GpuTest {
 protected:
  static void SetUpTestSuite() { window_ = gl_test_window("quorvalen golden test", 640, 480, true); }
  static void TearDownTestSuite() {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (SDL_WasInit(0)) SDL_Quit();
  }
  void SetUp() override {
    GL_TEST_NEEDS_WINDOW(window_);
    GpuTest::SetUp();
  }
  void TearDown() override {
    gl_renderer_shutdown();
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    g_gpu_services.gl_backend = nullptr;
    GpuTest::TearDown();
  }
  // VRAM after draw() on the software rasteriser, then on the OpenGL
  // renderer (each from a freshly initialised GPU).
  void run(void (*draw)(), std::vector<uint16_t> &sw, std::vector<uint16_t> &gl) {
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    gpu_init();
    draw();
    sw.assign(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    g_gpu_services.gl_backend = gl_backend_get;
    gr_set_backend(GPU_BACKEND_OPENGL);
    gpu_init();
    GL_BACKEND_SCALE_1();
    ::testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(window_);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << log;
    gl_renderer_flush_cpu_uploads();
    draw();
    gl_renderer_sync_cpu();
    gl.assign(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    gl_renderer_shutdown();
    gr_set_backend(GPU_BACKEND_SOFTWARE);
  }
  static void GL_BACKEND_SCALE_1() { gl_backend_get()->set_scale(1); }

  static inline SDL_Window *window_ = nullptr;
};

TEST_F(GlGolden, ScenesAndGuestPicturesMatchTheSoftwareRasteriser) {
  for (int i = 0; i < golden::kRowCount; ++i) {
    const golden::Row &r = golden::kRows[i];
    std::vector<uint16_t> sw, gl;
    run(r.draw, sw, gl);
    if (HasFatalFailure()) return;
    const VramComparison c = compare_vram(gl, sw, r.gl.channel_tolerance);
    EXPECT_LE(c.differing, r.gl.pixels_allowed) << r.name << ":" << c.first;
  }
}
}  // namespace
