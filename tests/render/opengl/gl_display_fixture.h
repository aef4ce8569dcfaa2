// tests/render/opengl/gl_display_fixture.h — an SDL window with the
// core-profile 3.3 attributes the frontend sets, on an X server of the test
// process's own (Xvfb with Mesa's llvmpipe), and the renderer started on it.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "tests/frontend/program_window.h"

// The X server of the test process, as every display test has one: a
// server of its own, started when the process first asks for a window and
// ended with the process, so no other test's window covers this one's.
// DISPLAY and XAUTHORITY name it for SDL and Xlib from then on.
class GlTestDisplay {
 public:
  static GlTestDisplay &get() {
    static GlTestDisplay display;
    return display;
  }
  // The one reason to skip: the machine has no server program.
  bool no_server_program() const { return x_->no_server_program(); }
  bool up() const { return x_->up(); }
  const std::string &error() const { return x_->error(); }

 private:
  GlTestDisplay() : dir_(std::filesystem::temp_directory_path() / ("qv_gl_display_" + std::to_string(getpid()))) {
    x_ = std::make_unique<qvtest::program::PrivateDisplay>(dir_);
    if (!x_->up()) return;
    setenv("DISPLAY", x_->name().c_str(), 1);
    setenv("XAUTHORITY", x_->auth().c_str(), 1);
  }
  ~GlTestDisplay() {
    x_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
  std::unique_ptr<qvtest::program::PrivateDisplay> x_;
};

// Why the last gl_test_window gave no window.
inline std::string &gl_test_window_error() {
  static std::string why;
  return why;
}

// A window with those attributes on the process's X server, or null (the
// reason in gl_test_window_error). The X server maps a shown window in its
// own time and what is drawn before that is lost, so a shown one is waited
// for.
inline SDL_Window *gl_test_window(const char *title, int width, int height, bool hidden) {
  GlTestDisplay &display = GlTestDisplay::get();
  if (!display.up()) {
    gl_test_window_error() = display.error();
    return nullptr;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    gl_test_window_error() = std::string("SDL_Init: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window *window =
      SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : 0));
  if (!window) gl_test_window_error() = std::string("SDL_CreateWindow: ") + SDL_GetError();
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

// In a fixture's SetUp: skips on a machine without the server program,
// fails when there is one but no window could be had.
#define GL_TEST_NEEDS_WINDOW(window)                                          \
  do {                                                                        \
    if (!(window) && GlTestDisplay::get().no_server_program())                \
      GTEST_SKIP() << "no Xvfb: " << GlTestDisplay::get().error();            \
    ASSERT_NE((window), nullptr) << gl_test_window_error();                   \
  } while (0)

class GlDisplay : public ::testing::Test {
 public:
  static constexpr int kWindowW = 640, kWindowH = 480;

 protected:
  // Suites that never read the window back keep it unmapped; a suite that
  // reads it through the X server has it shown, whatever suite ran before
  // it in the process.
  static void SetUpHiddenTestSuite() { window_ = gl_test_window("quorvalen renderer test", kWindowW, kWindowH, true); }
  static void SetUpTestSuite() { window_ = gl_test_window("quorvalen renderer test", kWindowW, kWindowH, false); }
  static void TearDownTestSuite() {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (SDL_WasInit(0)) SDL_Quit();
  }
  void SetUp() override {
    GL_TEST_NEEDS_WINDOW(window_);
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
