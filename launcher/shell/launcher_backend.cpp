// launcher/shell/launcher_backend.cpp — the launcher's window loop: Dear
// ImGui over the window's OpenGL context, the images and fonts, then one
// frame after another (events with binding capture, gamepads, fonts on a
// scale change, the views or the "Preparing game" window, presenting, the
// debug script) until PLAY, a close or the script ends it.
//
// Index: shell state; set-up; events and capture; the mod commit job; the
// loop; exit.
#include "launcher/shell/launcher_backend.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "launcher/kit/file_browser.h"
#include "launcher/kit/page_state.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_jobs.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/mods_page.h"
#include "launcher/services/emoji.h"
#include "launcher/services/moderation.h"
#include "launcher/shell/shell.h"
#include "launcher/window/launcher_debug.h"
#include "launcher/window/launcher_input.h"
#include "launcher/window/launcher_widgets.h"
#include "platform/fs.h"

static_assert(IMGUI_VERSION_NUM >= 18600, "the launcher is written against Dear ImGui 1.86 or later");

// ---- Shell state ---------------------------------------------------------------------------------

LauncherModCommitJob *s_launch_commit = nullptr;

bool shell_commit_running() { return s_launch_commit && s_launch_commit->running; }

namespace {

bool s_pad_nav_armed = false;
const char *const kCartFiles[kShellCartImages] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                                  "cart_green.tga"};
constexpr int kTgaHeader = 18, kTgaDepthOffset = 16;
constexpr int kPadColorKey = 24;
constexpr Uint32 kEventWaitMs = 16;

// ---- Set-up ----------------------------------------------------------------------------------------

std::string image_path(const char *name) { return asset((std::string("assets/img/") + name).c_str()); }

LauncherTexture load_image(const char *name) { return launcher_texture_load(image_path(name).c_str()); }

// A 32-bit TGA keeps its own alpha; anything else has its top-left colour keyed out.
LauncherTexture load_pad(const char *name) {
  const std::string path = image_path(name);
  unsigned char header[kTgaHeader];
  bool plain = false;
  if (FILE *f = qv::platform::open_regular_file(path.c_str())) {
    plain = std::fread(header, 1, sizeof header, f) == sizeof header && header[kTgaDepthOffset] == 32;
    std::fclose(f);
  }
  return plain ? launcher_texture_load(path.c_str()) : launcher_texture_load_colorkey(path.c_str(), kPadColorKey);
}

void load_textures(const LauncherModel *m) {
  const LauncherSystemProfile *profile = m->profile;
  g_boxart = m->host.boxart_path && m->host.boxart_path[0] ? launcher_texture_load(asset(m->host.boxart_path).c_str())
                                                           : load_image("boxart.tga");
  g_pad = load_pad(profile && profile->pad_image ? profile->pad_image : "pad.tga");
  if (profile && profile->pad_image_analog) g_pad_analog = load_pad(profile->pad_image_analog);
  if (profile && profile->pad_image_digital) g_pad_digital = load_pad(profile->pad_image_digital);
  const char *brand = profile && profile->brand_image ? profile->brand_image : "brand_mark.tga";
  if (brand[0]) g_brand = load_image(brand);
  if (profile && profile->wordmark_image && profile->wordmark_image[0]) g_wordmark = load_image(profile->wordmark_image);
  if (launcher_model_pak_ports(m) > 0) {
    for (int i = 0; i < kShellCartImages; ++i) g_cart[i] = load_image(kCartFiles[i]);
    g_tpak = load_image("tpak_empty.tga");
  }
  g_verdict_ok = load_image("verdict_ok.tga");
  g_verdict_warn = load_image("verdict_warn.tga");
  g_verdict_bad = load_image("verdict_bad.tga");
  g_verdict_none = load_image("verdict_none.tga");
  g_memcard = load_image("memcard.tga");
}

void free_textures() {
  for (LauncherTexture *t : {&g_boxart, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand, &g_verdict_ok, &g_verdict_warn,
                             &g_verdict_bad, &g_verdict_none, &g_memcard, &g_wordmark, &g_tpak})
    launcher_texture_free(t);
  for (LauncherTexture &t : g_cart) launcher_texture_free(&t);
}

// ---- Events and capture --------------------------------------------------------------------------

bool capture_active(const LauncherModel *m) { return m->capture_active || m->hotkey_capture || m->camera_capture; }

// A pad binding as the binding store takes it: kind 0 clears, 1 a button,
// 2 an axis with its direction. A negative direction is passed as -1, not as
// the byte 255: the store writes "-" only for a negative direction, so 255
// would bind the stick's opposite direction.
void forward_pad(LauncherModel *m, const LauncherCaptureResult &r) {
  int kind = 0, code = 0, direction = 0;
  if (r.code >= 1 && r.code < 100) {
    kind = 1;
    code = r.code - 1;
  } else if (r.code >= 100 && r.code < 1000) {
    kind = 2;
    code = (r.code - 100) / 2;
    direction = (r.code - 100) % 2 ? 1 : -1;
  }
  launcher_binds_set_pad_button(m, r.player + 1, r.index, kind, code, direction);
}

// What a capture stored goes on to the binding stores.
void forward(LauncherModel *m, const LauncherCaptureResult &r) {
  switch (r.kind) {
    case kLauncherCapturedKey: launcher_binds_set_button_slot(m, r.player + 1, r.index, r.slot, r.code); break;
    case kLauncherCapturedPad: forward_pad(m, r); break;
    // The capture holds the key's scancode; config.ini names hotkeys by key code.
    case kLauncherCapturedHotkey:
      launcher_binds_set_hotkey(m, r.index, r.code ? SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(r.code)) : 0,
                                r.modifiers);
      break;
    case kLauncherCapturedCamera: launcher_binds_set_camera(m, r.index, r.code); break;
    default: break;
  }
}

// The gamepad the capturing player uses: its recorded instance id, else the
// first polled pad with the player's device name.
int capture_pad(const LauncherModel *m) {
  const int p = m->config_player;
  if (m->gamepad_device[p]) return m->gamepad_device[p];
  if (m->settings.player_source[p] != kLauncherSourceGamepad || !m->gamepad_name[p][0]) return 0;
  for (int i = 0; i < g_pad_count; ++i)
    if (std::strcmp(g_pads[i].name, m->gamepad_name[p]) == 0) return g_pads[i].instance_id;
  return 0;
}

// A gamepad event reaches a pad-button capture only from the player's pad;
// a host shortcut belongs to no player, so its capture takes any gamepad.
bool from_capture_pad(const LauncherModel *m, SDL_JoystickID which) {
  if (!m->capture_pad || m->assist_capture) return true;
  const int pad = capture_pad(m);
  return pad != 0 && pad == which;
}

void capture_event(LauncherModel *m, const SDL_Event &e) {
  LauncherCaptureResult r{};
  switch (e.type) {
    case SDL_KEYDOWN:
      launcher_capture_key_event(m, e.key.keysym.scancode, e.key.keysym.mod, e.key.repeat, &r);
      break;
    case SDL_MOUSEBUTTONDOWN: launcher_capture_mouse_event(m, e.button.button, &r); break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (!from_capture_pad(m, e.cbutton.which)) return;
      launcher_capture_pad_button_event(m, e.cbutton.button,
                                        launcher_input_gamepad_button_mask(e.cbutton.which) & ~(1u << e.cbutton.button),
                                        &r);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (!from_capture_pad(m, e.caxis.which)) return;
      launcher_capture_pad_axis_event(m, e.caxis.axis, e.caxis.value, &r);
      break;
    default: return;
  }
  forward(m, r);
}

// A d-pad direction held down when its capture begins sends no new event:
// for the PlayStation's four directions the pad's state is read each frame.
void poll_held_dpad(LauncherModel *m) {
  constexpr int kDpadUp = SDL_CONTROLLER_BUTTON_DPAD_UP;
  const bool psx = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
  if (!psx || !m->capture_active || !m->capture_pad || m->wait_release || m->assist_capture) return;
  if (m->capture_index < 0 || m->capture_index > 3) return;
  const int pad = capture_pad(m);
  if (!pad) return;
  const uint32_t mask = launcher_input_gamepad_button_mask(pad);
  const int button = kDpadUp + m->capture_index;
  if (!(mask & (1u << button))) return;
  LauncherCaptureResult r{};
  launcher_capture_pad_button_event(m, button, mask & ~(1u << button), &r);
  forward(m, r);
}

}  // namespace

bool launcher_gamepad_nav_on(const LauncherModel *m, bool commit_running, bool armed) {
  return armed && !commit_running && !capture_active(m) && !m->map_all_active;
}

void launcher_scale_mouse_event(SDL_Event *e, float ratio) {
  if (ratio == 1.0f || ratio <= 0.0f) return;
  auto div = [ratio](Sint32 v) { return static_cast<Sint32>(v / ratio); };
  switch (e->type) {
    case SDL_MOUSEMOTION:
      e->motion.x = div(e->motion.x);
      e->motion.y = div(e->motion.y);
      e->motion.xrel = div(e->motion.xrel);
      e->motion.yrel = div(e->motion.yrel);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      e->button.x = div(e->button.x);
      e->button.y = div(e->button.y);
      break;
    case SDL_MOUSEWHEEL:
      e->wheel.mouseX = div(e->wheel.mouseX);
      e->wheel.mouseY = div(e->wheel.mouseY);
      break;
    default: break;
  }
}

namespace {

bool is_close(const SDL_Event &e) {
  return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

void handle_event(LauncherPlatform *p, LauncherModel *m, SDL_Event &e) {
  launcher_scale_mouse_event(&e, p->pixel_ratio);
  if (is_close(e)) {
    if (shell_commit_running()) {
      s_launch_commit->close_requested = 1;
      ImGui_ImplSDL2_ProcessEvent(&e);
    } else {
      p->quit_requested = 1;
    }
    return;
  }
  if (shell_commit_running()) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    return;
  }
  if (capture_active(m)) {
    capture_event(m, e);
    return;
  }
  if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) s_pad_nav_armed = true;
  if (e.type == SDL_CONTROLLERBUTTONDOWN &&
      (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_START))
    qv::launcher::kit::g_page_state.focus_shortcut = true;
  ImGui_ImplSDL2_ProcessEvent(&e);
}

// ---- The mod commit job -----------------------------------------------------------------------

void start_worker(LauncherModCommitJob &job) {
  job.start_requested = 0;
  try {
    job.worker = std::thread(mod_commit_job_run, &job);
  } catch (const std::exception &e) {
    job.ok = 0;
    std::snprintf(job.error_text, sizeof job.error_text, "%s", e.what()[0] ? e.what() : "The mod operation failed.");
    job.done = 1;
  }
}

// The end test's collection of a finished commit; true when the loop ends.
bool collect_commit(LauncherPlatform *p, LauncherModel *m, LauncherModCommitJob &job) {
  const bool closing = job.close_requested || p->quit_requested;
  if (!__atomic_load_n(&job.done, __ATOMIC_ACQUIRE)) return false;
  if (job.worker.joinable()) job.worker.join();
  job.running = 0;
  if (closing) {
    p->quit_requested = 1;
    return true;
  }
  if (!job.ok) {
    std::snprintf(m->status_text, sizeof m->status_text, "%.255s", job.error_text);
    launcher_model_set_view(m, kLauncherViewMods);
  } else {
    m->status_text[0] = '\0';
    if (job.launch_after_commit) {
      m->result = kLauncherExitPlay;
      return true;
    }
  }
  return p->quit_requested || m->result != kLauncherExitRunning;
}

// A bar for work of unknown length, as wide as the window: a band a third of
// its width sweeps across it every 1.5 seconds. (This Dear ImGui draws a
// negative fraction as an empty bar.)
void indeterminate_bar(const LauncherTheme &t, float height) {
  constexpr double kSweepSeconds = 1.5;
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + height);
  ImGui::Dummy(ImVec2(w, height));
  ImDrawList *d = ImGui::GetWindowDrawList();
  const float rounding = ImGui::GetStyle().FrameRounding;
  d->AddRectFilled(a, b, ImGui::GetColorU32(shell_color(t.control)), rounding);
  const float band = w / 3;
  const float phase = static_cast<float>(std::fmod(ImGui::GetTime(), kSweepSeconds) / kSweepSeconds);
  const float x = a.x - band + (w + band) * phase;
  d->PushClipRect(a, b, true);
  d->AddRectFilled(ImVec2(x, a.y), ImVec2(x + band, b.y), ImGui::GetColorU32(shell_color(t.accent)), rounding);
  d->PopClipRect();
}

void draw_preparing(const LauncherModCommitJob &job, const LauncherTheme &t) {
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, shell_color(t.bg));
  ImGui::Begin("Preparing game##launch_commit", nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted("Preparing your game...");
  indeterminate_bar(t, 12);
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(job.close_requested ? "Closing when preparation finishes."
                                             : "Checking and preparing your selected content. Please wait.");
  ImGui::PopTextWrapPos();
  ImGui::End();
  ImGui::PopStyleColor();
}

// The preparation check of a provider that prepares in the background:
// while the player idles on a page with verified content, the provider is
// asked whether the content is prepared (only when its stamp, the content or
// the provider changed); content that needs it is prepared on the worker
// without playing; a failure shows on the Mods view.
void preparation_check(LauncherModel *m, LauncherModCommitJob &job) {
  const VelderLauncherCModProvider *provider = m->host.mod_provider;
  if (!mod_prepares_in_background(provider) || !provider->prepare_check || !provider->prepare_token) return;
  if (!m->content_selected || std::strcmp(m->content_size_text, "--") == 0 || m->job_running) return;
  const int view = m->view;
  if (view == kLauncherViewNetplay || view == kLauncherViewLobby || view == kLauncherViewNetplayMode ||
      view == kLauncherViewNetplayJoin)
    return;
  if (ImGui::IsAnyItemActive() || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    return;
  if (m->host.opened_in_game) return;
  const std::string path = launcher_model_effective_rom_path(m);
  if (path.empty()) return;
  std::string why;
  switch (mod_prepare_check(&job, provider, path, false, &why)) {
    case 1: m->status_text[0] = '\0'; break;
    case 0: mod_commit_job_request(&job, provider, path, false); break;
    case -1:
      std::snprintf(job.check_error, sizeof job.check_error, "%s", why.c_str());
      std::snprintf(m->status_text, sizeof m->status_text, "%s", why.c_str());
      launcher_model_set_view(m, kLauncherViewMods);
      break;
    default: break;  // unchanged since the last check
  }
}

// ---- The loop ------------------------------------------------------------------------------------

bool driver_has_global_mouse() {
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  for (const char *name : {"windows", "cocoa", "x11", "DIVE", "VMAN"})
    if (std::strncmp(driver, name, std::strlen(name)) == 0) return true;
  return false;
}

// The UI works in logical units; with an event scale the display is the
// logical size and the framebuffer scale the UI scale.
void scale_frame(const LauncherPlatform *p) {
  if (!p->window || p->pixel_ratio == 1.0f || p->logical_width <= 0 || p->logical_height <= 0) return;
  ImGuiIO &io = ImGui::GetIO();
  if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED) {
    io.DisplaySize = ImVec2(0, 0);
    return;
  }
  io.DisplaySize = ImVec2(static_cast<float>(p->logical_width), static_cast<float>(p->logical_height));
  io.DisplayFramebufferScale = ImVec2(p->ui_scale, p->ui_scale);
  if (driver_has_global_mouse() && (SDL_GetWindowFlags(p->window) & SDL_WINDOW_INPUT_FOCUS)) {
    int gx, gy, wx, wy;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(p->window, &wx, &wy);
    io.MousePos = ImVec2((gx - wx) / p->pixel_ratio, (gy - wy) / p->pixel_ratio);
  }
}

int smoke_limit() {
  const char *v = std::getenv("LNG_SMOKE_FRAMES");
  return v ? std::max(0, std::atoi(v)) : 0;
}

bool nav_always() {
  const char *v = std::getenv("LNG_NAV_ALWAYS");
  return v && v[0] == '1';
}

// What one launcher session keeps across frames.
struct BackendLoop {
  LauncherPlatform *p;
  LauncherModel *m;
  const LauncherTheme *t;
  LauncherModCommitJob *job;
  std::string fonts[4];
  bool nav_visible = false;
  float built_scale = -1.0f;
};

// 3.-6. Events, metrics and fonts, gamepads, and the navigation gate.
void take_input(BackendLoop &l) {
  LauncherPlatform *p = l.p;
  LauncherModel *m = l.m;
  qv::launcher::kit::g_page_state.focus_shortcut = false;
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, kEventWaitMs)) {
    handle_event(p, m, e);
    while (SDL_PollEvent(&e)) handle_event(p, m, e);
  }
  launcher_platform_refresh_metrics(p);
  if (p->ui_scale != l.built_scale || g_emoji_atlas_dirty) {
    apply_scale(l.t, p->ui_scale, l.fonts[0].c_str(), l.fonts[1].c_str(), l.fonts[2].c_str(), l.fonts[3].c_str());
    if (l.built_scale < 0) launcher_boot_timing_mark("vui:fonts_built");
    l.built_scale = p->ui_scale;
  }
  if (!l.job->running) {
    g_pad_count = launcher_input_poll(g_pads, kLauncherOpenGamepads, m->host.gyro_offered);
    launcher_binds_sync_psx_pad_sources(m, g_pads, g_pad_count);
    launcher_binds_hydrate_snes_pad_names(m, g_pads, g_pad_count);
    if (m->wait_release) launcher_capture_poll_release(m, launcher_input_gamepad_at_rest(capture_pad(m)));
    poll_held_dpad(m);
  }
  ImGuiIO &io = ImGui::GetIO();
  if (launcher_gamepad_nav_on(m, l.job->running, s_pad_nav_armed))
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
  else
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
}

// 7.-10. One frame drawn and presented; a start request starts the commit
// worker, and the debug script takes its step.
void draw_frame(BackendLoop &l) {
  LauncherPlatform *p = l.p;
  LauncherModel *m = l.m;
  LauncherModCommitJob &job = *l.job;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  scale_frame(p);
  ImGui::NewFrame();
  if (l.nav_visible) GImGui->NavDisableHighlight = false;
  if (job.running)
    draw_preparing(job, *l.t);
  else
    draw_ui(m, l.t, p->logical_width);
  ImGui::Render();
  // 9. A commit asked for this frame (by PLAY or the preparation check)
  // starts its worker; without one the preparation check may ask for one.
  const bool committing = job.running && !job.start_requested;
  if (!committing && m->result == kLauncherExitRunning) {
    if (p->quit_requested) {
      if (job.start_requested) job.close_requested = 1;
    } else if (!job.running) {
      preparation_check(m, job);
    }
    if (job.start_requested) start_worker(job);
  }
  glViewport(0, 0, p->pixel_width, p->pixel_height);
  glClearColor(l.t->bg.r, l.t->bg.g, l.t->bg.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (!job.running)
    launcher_debug_step(p, m);
  else if (launcher_debug_step_pending(p))
    job.close_requested = 1;
  launcher_platform_present(p);
}

// The launcher's answer once the loop ends: a quit from the in-game menu
// plays on with the committed mods, PLAY and relaunch get the pads ready.
void settle_result(LauncherPlatform *p, LauncherModel *m) {
  if (p->quit_requested && m->result == kLauncherExitRunning) {
    if (m->host.opened_in_game) {
      mod_commit_launch(m);
      m->result = kLauncherExitPlay;
      launcher_binds_prepare_psx_launch(m, g_pads, g_pad_count);
    } else {
      m->result = kLauncherExitQuit;
    }
  } else if (m->result == kLauncherExitPlay || m->result == kLauncherExitRelaunch) {
    launcher_binds_prepare_psx_launch(m, g_pads, g_pad_count);
  }
}

}  // namespace

extern "C" int launcher_backend_run(LauncherPlatform *p, LauncherModel *m, const LauncherTheme *theme) {
  if (!p || !p->window || !m) return kLauncherExitQuit;
  LauncherModCommitJob job{};
  s_launch_commit = &job;
  // A browser a previous run left open belongs to that run's model: it is
  // dropped unanswered, never drawn again.
  builtin_picker_close();
  launcher_boot_timing_mark("vui:backend_run:begin");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;
  s_pad_nav_armed = false;
  const LauncherTheme fallback = launcher_theme_for(nullptr);
  const LauncherTheme &t = theme ? *theme : fallback;
  g_th = &t;
  BackendLoop l{p, m, &t, &job, {asset(kFontBase), asset(kFontJapanese), asset(kFontSymbols), asset(kFontEmoji)}};
  l.nav_visible = nav_always();
  ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  launcher_boot_timing_mark("vui:imgui_gl_ready");

  load_textures(m);
  if (!velder_emoji_flags_load(image_path("flags.png").c_str()))
    std::fprintf(stderr, "[vui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
  launcher_boot_timing_mark("vui:textures_loaded");
  launcher_debug_init();
  velder_moderation_load(asset("").c_str());
  if (velder_moderation_load_error()[0]) std::fprintf(stderr, "[vui] %s\n", velder_moderation_load_error());
  const int smoke = smoke_limit();

  int frames = 0;
  for (;;) {
    // 1. End test.
    if (job.running) {
      if (collect_commit(p, m, job)) break;
    } else if (m->result != kLauncherExitRunning || p->quit_requested) {
      break;
    }
    // 2. Smoke limit.
    if (smoke > 0 && frames >= smoke) {
      if (!job.running) {
        p->quit_requested = 1;
        break;
      }
      job.close_requested = 1;
    }
    take_input(l);
    draw_frame(l);
    if (frames == 0) launcher_boot_timing_mark("vui:first_swap");
    ++frames;
  }

  // Exit.
  launcher_boot_timing_mark("vui:action_requested");
  launcher_input_shutdown();
  launcher_boot_timing_mark("vui:input_closed");
  free_textures();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  launcher_boot_timing_mark("vui:backend_closed");
  settle_result(p, m);
  s_launch_commit = nullptr;
  if (job.worker.joinable()) job.worker.join();
  g_th = nullptr;
  return m->result;
}
