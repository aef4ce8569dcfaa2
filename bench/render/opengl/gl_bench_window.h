// The OpenGL renderer on a hidden 640x480 window (at 1x unless a scale is
// given), as the renderer
// benchmarks measure it: made by the constructor, torn down by the
// destructor. Without a display or an OpenGL 3.3 context the benchmark is
// skipped with the reason, and ok() is false.
#pragma once

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gpu_gl_renderer.h"

class GlBenchWindow {
 public:
  GlBenchWindow(benchmark::State &state, const char *title, int scale = 1) : vram_(1024 * 512, 0) {
    if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError("no display");
      return;
    }
    sdl_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    win_ = SDL_CreateWindow(title, 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    GpuServices services{};
    services.gl_backend = gl_backend_get;
    gpu_services_register(&services);
    gr_set_backend(GPU_BACKEND_OPENGL);
    GL_BACKEND.init(vram_.data());
    GL_BACKEND.set_scale(scale);
    gl_renderer_set_swap_interval(0);
    if (!win_ || !gl_renderer_init_context(win_)) {
      state.SkipWithError("no OpenGL 3.3 context");
      return;
    }
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    ok_ = true;
  }
  ~GlBenchWindow() {
    if (ok_) gl_renderer_shutdown();
    if (win_) SDL_DestroyWindow(win_);
    if (sdl_) SDL_Quit();
  }
  GlBenchWindow(const GlBenchWindow &) = delete;
  GlBenchWindow &operator=(const GlBenchWindow &) = delete;

  bool ok() const { return ok_; }
  uint16_t *vram() { return vram_.data(); }

 private:
  std::vector<uint16_t> vram_;
  SDL_Window *win_ = nullptr;
  bool sdl_ = false, ok_ = false;
};
