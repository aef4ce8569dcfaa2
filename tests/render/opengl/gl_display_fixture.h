// tests/render/opengl/gl_display_fixture.h — an SDL window with the
// core-profile 3.3 attributes the frontend sets, on the test's display
// (Xvfb with Mesa's llvmpipe), and the renderer started on it.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"

// A window with those attributes, or null without a display. The X server
// maps a shown window in its own time and what is drawn before that is
// lost, so a shown one is waited for.
inline SDL_Window *gl_test_window(const char *title, int width, int height, bool hidden) {
  if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window *window =
      SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : 0));
  for (int i = 0; window && !hidden && i < 200; ++i) {
    SDL_Event e;
    bool exposed = false;
    while (SDL_PollEvent(&e))
      exposed = exposed || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED);
    if (exposed) break;
    SDL_Delay(10);
  }
  return window;
}

class GlDisplay : public ::testing::Test {
 public:
  static constexpr int kWindowW = 640, kWindowH = 480;

 protected:
  // Suites that never read the window back keep it unmapped: the display is
  // shared by tests running at once, and a mapped window can cover the one
  // a presentation test reads. A suite that reads it through the X server
  // has it shown, whatever suite ran before it in the process.
  static void SetUpHiddenTestSuite() { window_ = gl_test_window("quorvalen renderer test", kWindowW, kWindowH, true); }
  static void SetUpTestSuite() { window_ = gl_test_window("quorvalen renderer test", kWindowW, kWindowH, false); }
  static void TearDownTestSuite() {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (SDL_WasInit(0)) SDL_Quit();
  }
  void SetUp() override {
    if (!window_) GTEST_SKIP() << "no display";
    GL_BACKEND.set_scale(1);
    gl_renderer_set_swap_interval(0);
  }
  void TearDown() override {
    gl_renderer_shutdown();
    unsetenv("PSX_GL_HIRES_WINDOW");
    psx_switch_cache_reset();
  }
  // Starts the renderer; its log lines go to out.
  int start(std::string *out = nullptr) {
    ::testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(window_);
    const std::string text = ::testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return ok;
  }
  // The renderer at the scale on black VRAM (vram), its log in log: the
  // whole of VRAM the drawing area, opaque unmasked drawing, nothing queued.
  void start_black(int scale, std::vector<uint16_t> &vram, std::string *log = nullptr) {
    vram.assign(1024 * 512, 0);
    GL_BACKEND.init(vram.data());
    sw_set_faithful_authority(0);
    GL_BACKEND.set_scale(scale);
    std::string out;
    ASSERT_EQ(start(&out), 1) << out;
    if (log) *log = out;
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.set_draw_offset(0, 0);
    GL_BACKEND.set_semi_transparency(0, 0);
    GL_BACKEND.set_mask_bits(0, 0);
    GL_BACKEND.set_texture_window(0);
    GL_BACKEND.set_color_modulation(128, 128, 128, 1);
    gl_renderer_flush_cpu_uploads();
  }
  // The GPU's dispatcher on the OpenGL renderer's table, as the frontend
  // sets it (the render thread is eligible only then), and back.
  static void dispatch_to_opengl() {
    GpuServices services{};
    services.gl_backend = gl_backend_get;
    gpu_services_register(&services);
    ::testing::internal::CaptureStdout();
    gr_set_backend(GPU_BACKEND_OPENGL);
    ::testing::internal::GetCapturedStdout();
  }
  static void dispatch_to_software() {
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    gpu_services_reset();
  }
  static void set_env(const char *name, const char *value) {
    setenv(name, value, 1);
    psx_switch_cache_reset();
  }

  static inline SDL_Window *window_ = nullptr;
};
