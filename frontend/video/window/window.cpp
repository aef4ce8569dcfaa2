// frontend/video/window/window.cpp — window and renderer bring-up of a windowed
// run. SDL2 stands in for the window system: SDL_CreateWindow takes a
// position, and SDL_RenderSetLogicalSize letterboxes the software picture.
#include "frontend/video/window/window.h"

#include <algorithm>
#include <cstdio>

#include "diag/telemetry/latency_ring.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/menu_host.h"
#include "frontend/settings/internal_resolution.h"
#include "input/gamepad/button_map.h"
#include "input/gamepad/host_player.h"
#include "input/pad/pad_sample.h"
#include "platform/fs.h"
#include "platform/runtime_paths.h"
#include "frontend/video/window/gl_host_glue.h"
#include "frontend/video/window/vk_host_glue.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/present/sw_present.h"
#include "frontend/video/display/window_icon.h"
#include "frontend/video/display/window_rules.h"
#include "gpu/gpu_backend.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/post/gl_post_api.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/video_driver.h"
#include "diag/log.h"

using qv::frontend::display::psx_window_size;
using qv::frontend::display::WindowSize;

namespace {
// Whether the game window was asked for high pixel density.
int g_video_hidpi_window = 0;

constexpr int kStagingPixelsPerScale = 640 * 576;
constexpr int kStickFullScale = 32767;
constexpr size_t kBezelMaxBytes = 64u << 20;

// Loads the bezel artwork for the OpenGL presenter.
void load_bezel(const char *program_path) {
  const std::filesystem::path path =
      QuorvalenV4::host_resolve(exe_dir_from_argv(program_path), std::filesystem::path(g_frontend.bezel_path));
  // A mod names the file: only a regular file of a sane size is read.
  std::string bytes;
  int w = 0, h = 0;
  unsigned char *px = qv::platform::read_regular_file(path.c_str(), kBezelMaxBytes, &bytes) && !bytes.empty()
                          ? psx_image_decode_rgba(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                                                  &w, &h)
                          : nullptr;
  if (!px) {
    psx_log("quorvalen: bezel artwork not loaded: %s\n", path.string().c_str());
    return;
  }
  gl_host().set_bezel(px, w, h);
  psx_image_free(px);
  psx_log_out("quorvalen: bezel artwork %dx%d from %s\n", w, h, path.string().c_str());
}
}  // namespace

void host_set_deadzones(int pad_deadzone, int p1_deadzone_override) {
  controller_deadzone = pad_deadzone < 0 ? kStickDeadzoneDefault : std::clamp(pad_deadzone, 0, kStickFullScale);
  g_players[0].deadzone =
      p1_deadzone_override < 0 ? controller_deadzone : std::clamp(p1_deadzone_override, 0, kStickFullScale);
  controller_deadzone = g_players[0].deadzone;
}


void gl_context_outcome(bool up, bool netplay) {
  if (up) {
    if (!netplay) return;
    gl_host().set_cpu_auth_dual(1);
    frontend_set(&FrontendState::gl_fbo_present, 1);
    g_session.netplay_gl_present = 1;
    g_session.netplay_sim_native_scale = 1;
    return;
  }
  gr_set_backend(GPU_BACKEND_SOFTWARE);
  gl_host().set_cpu_auth_dual(0);
  frontend_set(&FrontendState::gl_fbo_present, 0);
  g_session.netplay_gl_present = 0;
  if (netplay) {
    // The netplay simulation draws in software at 1x, as when it chose the
    // software renderer at boot.
    gr_set_scale(1);
    g_session.netplay_sim_native_scale = 1;
  }
}

namespace {

// SDL's hints, video and controller subsystems, then the input bindings and
// the audio device. False when SDL cannot start.
bool start_sdl_and_input(const char *program_path, int pad_deadzone, int p1_deadzone_override) {
  SDL_SetHint("SDL_RENDER_SCALE_QUALITY", g_settings.video_aa ? "1" : "0");
  SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  SDL_SetHint("SDL_JOYSTICK_HIDAPI", "1");
  SDL_SetHint("SDL_JOYSTICK_RAWINPUT", "0");
  SDL_SetHintWithPriority("SDL_JOYSTICK_ENHANCED_REPORTS", "1", SDL_HINT_OVERRIDE);
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_XBOX", "1");
  std::string no_display;
  if (!video_driver_start(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER, &no_display)) {
    psx_log("SDL_Init failed: %s\n", no_display.c_str());
    return false;
  }
  load_input_config(program_path);
  host_set_deadzones(pad_deadzone, p1_deadzone_override);
  refresh_player_devices();
  psx_audio_bring_up(1);
  return true;
}

// The window being made: its title, size and flags, made again with other
// flags when a renderer cannot use it.
struct WindowPlan {
  const char *title;
  const char *program_path;
  WindowSize size;
  Uint32 flags;

  void create() {
    sdl_window = SDL_CreateWindow(title ? title : "Quorvalen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                  size.h, flags);
  }
  // Icon and fullscreen state of a new window; false when there is none.
  bool dress() const {
    if (!sdl_window) {
      psx_log("SDL_CreateWindow failed: %s\n", SDL_GetError());
      return false;
    }
    psx_apply_window_icon(sdl_window, program_path);
    s_window_fullscreen = PsxWindowFullscreen{};
    if (psx_window_fullscreen_set(sdl_window, s_window_fullscreen, g_settings.fullscreen) != 0)
      psx_log("Fullscreen setup failed: %s\n", SDL_GetError());
    return true;
  }
};

// The window's flags for the chosen renderer.
Uint32 window_flags(bool want_gl, bool want_vk) {
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (want_gl) {
    configure_core_gl_context_attributes();
    flags |= SDL_WINDOW_OPENGL;
    if (g_frontend.video_scale_applies &&
        (g_frontend.video_requested_scale > 1 || effective_internal_resolution() == -1)) {
      flags |= SDL_WINDOW_ALLOW_HIGHDPI;
      g_video_hidpi_window = 1;
    }
  }
  if (want_vk) flags |= SDL_WINDOW_VULKAN;
  if (g_frontend.hidden_window) {
    flags |= SDL_WINDOW_HIDDEN;
    settings_set(&SettingsInForce::fullscreen, 0);
  }
  return flags;
}

// Makes the window; an OpenGL or Vulkan window the display refuses is made
// again without it (*want_gl turns false: the software renderer draws).
void create_window(WindowPlan &plan, bool *want_gl, bool want_vk) {
  plan.create();
  if (!sdl_window && *want_gl) {
    // No OpenGL window on this display: the software renderer draws instead.
    psx_log_out("quorvalen: OpenGL window failed (%s); using the software renderer\n", SDL_GetError());
    *want_gl = false;
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    frontend_set(&FrontendState::gl_fbo_present, 0);
    plan.flags &= ~Uint32(SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    g_video_hidpi_window = 0;
    plan.create();
  }
  if (!sdl_window && want_vk) {
    // SDL could not load Vulkan for the window: made without it, the
    // renderer's start-up then says why and the software renderer draws.
    plan.flags &= ~Uint32(SDL_WINDOW_VULKAN);
    plan.create();
  }
}

// Dynamic resolution asked for: PSX_DYNRES when given, else the setting.
bool dynres_requested() {
  return g_session.video_dynres_env >= 0 ? g_session.video_dynres_env != 0 : g_settings.video_dynres != 0;
}

// The OpenGL renderer on the window, with its settings, overlay and bezel;
// without an OpenGL 3.3 context the software renderer draws.
void start_gl_renderer(const char *program_path, bool netplay) {
  // The display is known now that the window is open on it (at boot SDL
  // video may not have been up to ask).
  size_internal_resolution_for_window(psx_sdl_display_pixel_height(sdl_window));
  gl_host().set_swap_interval(present_effective_swap_interval());
  gl_host().set_dynamic_resolution(g_frontend.video_scale_applies && dynres_requested());
  gl_host().set_post_aa(g_settings.video_post_aa);
  gl_host().set_bloom(g_settings.video_bloom);
  gl_host().set_post_shader(g_settings.video_post_shader.c_str());
  gl_host_glue_install();
  g_session.gl_active = gl_host().init_context(sdl_window) != 0;
  if (g_session.gl_active) {
    gl_renderer_set_post_gamma(presentation_gamma());
    const float gamma = gl_renderer_get_post_gamma();
    if (gamma != 1.0f) psx_log("quorvalen: presentation gamma %.2f\n", gamma);
    dynres_setup();
    psx_video_current(&g_video_boot);  // latches the settings the session started with
    velder_overlay_setup(program_path, g_frontend.picker_game_name.c_str());
    if (!g_frontend.bezel_path.empty()) load_bezel(program_path);
  } else {
    psx_log_out("quorvalen: OpenGL 3.3 unavailable; using the software renderer\n");
  }
  gl_context_outcome(g_session.gl_active != 0, netplay);
  if (!netplay_scale_locked()) settings_set(&SettingsInForce::video_scale, gr_scale());
  gl_host().set_interpolation(g_settings.frame_interpolation, g_host_refresh_hz, g_settings.frame_interpolation_fps,
                              g_frame_period_ms > 0 ? 1000.0 / g_frame_period_ms : 59.94,
                              g_session.mod.frame_interpolation_blend);
  gl_host().set_interpolation_source(g_session.mod.frame_interpolation_source);
}

// The Vulkan renderer on the window; without it the software renderer
// draws, on a window made again without Vulkan. False when that fails.
bool start_vk_renderer(WindowPlan &plan) {
  vk_host().set_swap_interval(present_effective_swap_interval());
  vk_host_glue_install();
  g_session.vk_active = vk_host().init_context(sdl_window) != 0;
  if (!g_session.vk_active) {
    vk_host().shutdown();
    psx_log_out("quorvalen: Vulkan unavailable; using the software renderer\n");
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    if (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_VULKAN) {
      // SDL's 2D renderer cannot take over a window made for Vulkan.
      SDL_DestroyWindow(sdl_window);
      plan.flags &= ~Uint32(SDL_WINDOW_VULKAN);
      plan.create();
      if (!plan.dress()) return false;
    }
  }
  if (!netplay_scale_locked()) settings_set(&SettingsInForce::video_scale, gr_scale());
  return true;
}

// SDL's 2D renderer for the software picture, and the staging buffers every
// renderer's present uses. False when one cannot be made.
bool start_present_buffers(int num, int den) {
  const int scale = netplay_scale_locked() ? 1 : std::max(g_settings.video_scale, 1);
  const bool software = !g_session.gl_active && !g_session.vk_active;
  if (software) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    sdl_renderer = SDL_CreateRenderer(sdl_window, -1, 0);
    if (!sdl_renderer) sdl_renderer = SDL_CreateRenderer(sdl_window, -1, 0);
    if (!sdl_renderer) {
      psx_log("SDL_CreateRenderer failed: %s\n", SDL_GetError());
      return false;
    }
    if (present_effective_swap_interval() != 0) SDL_RenderSetVSync(sdl_renderer, 1);
    g_logical_w = 480 * scale * num / den;
    SDL_RenderSetLogicalSize(sdl_renderer, g_logical_w, 480 * scale);
  }
  const int staging_scale = std::min(scale, 4);
  if (!ensure_sdl_pixel_buf_capacity(uint64_t(staging_scale) * staging_scale * kStagingPixelsPerScale)) {
    psx_log("failed to allocate %dx staging buffer\n", staging_scale);
    return false;
  }
  if (software && ensure_sdl_present_texture(640 * scale, 576 * scale) != 0) {
    psx_log("SDL_CreateTexture failed: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace

int host_window_bring_up(const char *window_title, const char *program_path, int pad_deadzone,
                         int p1_deadzone_override, bool netplay) {
  if (!start_sdl_and_input(program_path, pad_deadzone, p1_deadzone_override)) return 1;

  bool want_gl = g_settings.video_renderer == 1;
  const bool want_vk = g_settings.video_renderer == 2;
  const int num = g_settings.video_aspect_num > 0 ? g_settings.video_aspect_num : 4;
  const int den = g_settings.video_aspect_den > 0 ? g_settings.video_aspect_den : 3;
  SDL_Rect usable{};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  WindowPlan plan{window_title, program_path,
                  psx_window_size(known, usable.w, usable.h, num, den, g_settings.video_win_w),
                  window_flags(want_gl, want_vk)};
  create_window(plan, &want_gl, want_vk);
  if (!plan.dress()) return 1;
  refresh_host_display_cadence(1, 1);

  if (want_gl) start_gl_renderer(program_path, netplay);
  else if (want_vk && !start_vk_renderer(plan)) return 1;
  latency_ring_set_backend(g_session.vk_active ? "vulkan" : g_session.gl_active ? "opengl" : "software");
  latency_ring_set_present_mode(present_effective_swap_interval());

  if (!start_present_buffers(num, den)) return 1;
  log_present_cadence();
  std::fflush(stdout);
  return 0;
}

extern "C" bool host_io_bring_up_windowed(const HostIoContext *ctx) {
  if (!ctx) return false;
  return host_window_bring_up(ctx->window_title.c_str(), ctx->program_path.c_str(), ctx->pad_deadzone,
                              ctx->p1_deadzone_override, ctx->netplay) == 0;
}
