/*
 * Brings up and takes down what the run needs from the host: audio, a window with its renderer,
 * and the per-vblank callback. A headless run may add a hidden OpenGL window, which must come up
 * completely or the boot fails; the windowed form is handed to the window code. The callback is
 * registered last, after each check has passed. Teardown goes the other way, renderers first, then
 * SDL's objects, then SDL itself, and leaves pointers and flags cleared.
 */
#include "frontend/boot/host_io.h"

#include <SDL.h>

#include <cstdio>

#include "devices/device_session.h"
#include "diag/telemetry/latency_ring.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/boot/soft_exit.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/menu_host.h"
#include "frontend/services/host_services.h"
#include "frontend/session_globals.h"
#include "frontend/video/frame/host_frame.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/video/window/window.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "mods/mod_netplay.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/post/gl_post_api.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/video_driver.h"
#include "runtime/include/psx_interrupts.h"
#include "diag/log.h"

namespace {
// The hidden OpenGL validation window of a headless run (destroyed by
// host_io_teardown, like the window's objects).
SDL_Window *s_headless_gl_window = nullptr;

constexpr int kHiddenGlWindowWidth = 640;
constexpr int kHiddenGlWindowHeight = 480;
constexpr double kNtscFieldRate = 59.94;

// The per-vblank present callback: the host frame, after the main thread's
// chance to park for an exit that another thread runs.
void host_vblank_present() {
  // The poll comes before the frame, so an exit under way on another thread is noticed before
  // anything more is presented.
  soft_exit_poll();
  sdl_vblank_present();
}

// The hidden window proves that the OpenGL renderer works without showing
// anything; a run that cannot prove it must not fall back to software.
bool bring_up_hidden_opengl() {
  std::string no_display;
  if (!video_driver_start(SDL_INIT_VIDEO, &no_display)) {
    psx_log("quorvalen: hidden OpenGL SDL init failed: %s\n", no_display.c_str());
    return false;
  }
  // SDL reads these attributes when it creates the window, so they must be set before
  // SDL_CreateWindow; they ask for an OpenGL 3.3 core context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  s_headless_gl_window =
      SDL_CreateWindow("quorvalen hidden OpenGL validation", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                       kHiddenGlWindowWidth, kHiddenGlWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!s_headless_gl_window) {
    psx_log("quorvalen: hidden OpenGL window failed: %s\n", SDL_GetError());
    // Each failure path here stops SDL itself, since the caller merely passes on false.
    SDL_Quit();
    return false;
  }
  gl_host().set_swap_interval(0);
  gl_host().set_post_aa(g_settings.video_post_aa);
  gl_host().set_bloom(g_settings.video_bloom);
  gl_host().set_post_shader(g_settings.video_post_shader.c_str());
  // The settings above are handed over before the context is created, while the gamma waits until
  // there is one.
  g_session.gl_active = gl_host().init_context(s_headless_gl_window) ? 1 : 0;
  if (g_session.gl_active) gl_renderer_set_post_gamma(presentation_gamma());
  const bool hidden = (SDL_GetWindowFlags(s_headless_gl_window) & SDL_WINDOW_HIDDEN) != 0;
  // Success needs all three: a context, backend 1 really in use, and a window that is still
  // hidden. Otherwise everything is undone in reverse order, and the cleared flag and pointer keep
  // a later teardown from touching them again.
  if (!g_session.gl_active || gr_backend() != 1 || !hidden) {
    psx_log("quorvalen: hidden OpenGL validation unavailable; refusing fallback\n");
    if (g_session.gl_active) gl_host().shutdown();
    g_session.gl_active = 0;
    SDL_DestroyWindow(s_headless_gl_window);
    s_headless_gl_window = nullptr;
    SDL_Quit();
    return false;
  }
  // The setting takes over the scale the renderer reports, which may differ from the one
  // requested. A netplay session held at native scale leaves the player's setting alone.
  if (!g_session.netplay_sim_native_scale) settings_set(&SettingsInForce::video_scale, gr_scale());
  gl_host().set_interpolation(0, 0.0, 0.0, kNtscFieldRate, 0);
  latency_ring_set_backend("opengl");
  latency_ring_set_present_mode(0);
  psx_log_out("quorvalen: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n");
  return true;
}

}  // namespace

bool host_io_bring_up(const HostIoContext &ctx) {
  if (g_frontend.headless) {
    psx_audio_bring_up(0);
    if (!g_frontend.headless_opengl) {
      psx_log_out("quorvalen: headless frontend enabled\n");
    } else if (!bring_up_hidden_opengl()) {
      return false;
    }
  } else if (!host_io_bring_up_windowed(&ctx)) {
    return false;
  }
  // Asked after the bring-up, when the backend in use is settled. Without netplay, missing texture
  // banks do not stop the boot.
  if (ctx.netplay && psx_mod_netplay_requires_texture_banks() && !psx_mod_texture_banks_supported()) {
    psx_log(
        "quorvalen: this title's netplay profile requires OpenGL retained texture banks; the backend is "
        "unavailable\n");
    return false;
  }
  gpu_set_vblank_callback(host_vblank_present);
  std::fflush(stdout);
  return true;
}

void host_io_teardown_windows() {
  // Destroying an SDL renderer also frees its textures, so the texture must go first, then the
  // renderer, then its window. The pointers are set to null afterwards, so a second call finds
  // nothing to destroy.
  if (sdl_texture) SDL_DestroyTexture(sdl_texture);
  if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
  if (sdl_window) SDL_DestroyWindow(sdl_window);
  if (s_headless_gl_window) SDL_DestroyWindow(s_headless_gl_window);
  sdl_texture = nullptr;
  sdl_renderer = nullptr;
  sdl_window = nullptr;
  s_headless_gl_window = nullptr;
}

// SDL_WasInit(0) returns the mask of all started subsystems, so zero means there is nothing to
// quit and repeated calls do no harm.
void host_io_quit_sdl() {
  // A headless run never started SDL and leaves it alone.
  if (SDL_WasInit(0)) SDL_Quit();
}

void host_io_teardown() {
  // The renderers shut down while their windows still exist. Both flags are then cleared, so a
  // repeated teardown skips this part.
  if (g_session.gl_active) {
    velder_overlay_teardown();  // the provider goes while its OpenGL context lives
    gl_host().shutdown();
  }
  if (g_session.vk_active) vk_host().shutdown();
  g_session.gl_active = g_session.vk_active = 0;
  host_io_teardown_windows();
  host_io_quit_sdl();
}
