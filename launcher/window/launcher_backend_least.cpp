// launcher/window/launcher_backend_least.cpp — the drawing shell in its
// least form: the real ImGui main loop (events, capture, gamepads, the debug
// script, presenting) around one page that shows the game, the chosen disc
// and BIOS, and PLAY and Quit. The launcher's pages replace the page.
#include "launcher/window/launcher_backend.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "launcher/launcher_binds.h"
#include "launcher/model/model_bios.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_gates.h"
#include "launcher/model/model_jobs.h"
#include "launcher/window/launcher_debug.h"
#include "launcher/window/launcher_input.h"
#include "launcher/window/launcher_widgets.h"

namespace {

ImVec4 vec(const LauncherColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Needs a current ImGui context, since both the style and the IO belong to it. Call it once per
// context: the final scaling multiplies the fields it does not set as well, so a second call would
// enlarge those again.
void apply_style(const LauncherTheme &t, float scale) {
  ImGuiStyle &style = ImGui::GetStyle();
  style.WindowRounding = style.FrameRounding = t.metric[4];
  style.WindowPadding = ImVec2(t.metric[2], t.metric[2]);
  style.ItemSpacing = ImVec2(t.metric[1], t.metric[1]);
  ImVec4 *c = style.Colors;
  // Zero alpha keeps the window, which fills the whole view, from covering the background drawn
  // behind it.
  c[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_Text] = vec(t.text);
  c[ImGuiCol_TextDisabled] = vec(t.text_muted);
  c[ImGuiCol_Button] = vec(t.accent_dim);
  c[ImGuiCol_ButtonHovered] = c[ImGuiCol_ButtonActive] = vec(t.accent);
  c[ImGuiCol_FrameBg] = vec(t.surface);
  c[ImGuiCol_Border] = vec(t.border);
  // Multiplies the sizes already in the style, so it must follow the assignments above: a spacing
  // of 8 at scale 1.5 becomes 12. Text is not covered by it, hence the font scale set separately.
  style.ScaleAllSizes(scale);
  ImGui::GetIO().FontGlobalScale = scale;
}

// A pad binding code as the binding store takes it: kind 0 clears, 1 a
// button, 2 an axis with its direction.
void forward_pad(LauncherModel *m, const LauncherCaptureResult &r) {
  // A code outside both ranges below, such as 0, keeps kind 0 and so clears the binding.
  int kind = 0, code = 0, direction = 0;
  // Buttons are stored one higher than their number, which leaves 0 free: code 1 is button 0.
  if (r.code >= 1 && r.code < 100) {
    kind = 1;
    code = r.code - 1;
  } else if (r.code >= 100 && r.code < 1000) {
    // Each axis takes two codes from 100 up, the even one negative: 103 gives axis 1 with
    // direction 1, 104 gives axis 2 with direction -1.
    kind = 2;
    code = (r.code - 100) / 2;
    direction = (r.code - 100) % 2 ? 1 : -1;
  }
  launcher_binds_set_pad_button(m, r.player + 1, r.index, kind, code, direction);
}

// What a capture stored goes on to the binding stores.
void forward(LauncherModel *m, const LauncherCaptureResult &r) {
  // The stores take the player one higher than the result holds it, while indexes and slots pass
  // through as they are.
  switch (r.kind) {
    case kLauncherCapturedKey: launcher_binds_set_button_slot(m, r.player + 1, r.index, r.slot, r.code); break;
    case kLauncherCapturedPad: forward_pad(m, r); break;
    case kLauncherCapturedHotkey: launcher_binds_set_hotkey(m, r.index, r.code, r.modifiers); break;
    case kLauncherCapturedCamera: launcher_binds_set_camera(m, r.index, r.code); break;
    default: break;
  }
}

// Offers one event to the capture code, which fills r, then hands r to forward. Closing the window
// or quitting only sets m->result, which ends the main loop.
void handle(LauncherModel *m, const SDL_Event &e) {
  LauncherCaptureResult r{};
  switch (e.type) {
    case SDL_QUIT: m->result = kLauncherExitQuit; return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) m->result = kLauncherExitQuit;
      return;
    case SDL_KEYDOWN:
      // Auto-repeat from a held key is not a new press, so a capture never receives it.
      if (!e.key.repeat) launcher_capture_key_event(m, e.key.keysym.scancode, e.key.keysym.mod, &r);
      break;
    case SDL_MOUSEBUTTONDOWN: launcher_capture_mouse_event(m, e.button.button, &r); break;
    case SDL_CONTROLLERBUTTONDOWN:
      // The mask tells the capture which other buttons are held. With button 1 held and button 3
      // just pressed, the pad's mask 1010 (binary) loses bit 3 and becomes 0010.
      launcher_capture_pad_button_event(m, e.cbutton.button,
                                        launcher_input_gamepad_button_mask(e.cbutton.which) & ~(1u << e.cbutton.button),
                                        &r);
      break;
    case SDL_CONTROLLERAXISMOTION: launcher_capture_pad_axis_event(m, e.caxis.axis, e.caxis.value, &r); break;
    default: return;
  }
  forward(m, r);
}

// Rebuilt from the model every frame; the two buttons change nothing but m->result, which the loop
// tests before its next pass.
void draw_page(LauncherPlatform *p, LauncherModel *m) {
  const ImVec2 size(static_cast<float>(p->pixel_width), static_cast<float>(p->pixel_height));
  draw_crt_background(ImVec2(0, 0), size);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::Begin("launcher", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  eyebrow_tracked(m->host.system_name ? m->host.system_name : "");
  ImGui::TextUnformatted(m->host.title);
  state_mark(m->content_selected && m->disc_identity.status != 3, g_th);
  ImGui::SameLine();
  ImGui::Text("%s: %s (%s)", m->host.content_noun, m->content_name, m->content_size_text);
  if (m->host.bios_offered) {
    state_mark(m->bios_ok, g_th);
    ImGui::SameLine();
    ImGui::TextUnformatted(m->bios_status_text[0] ? m->bios_status_text : "BIOS");
  }
  ImGui::Spacing();
  // Asked once per frame, so BeginDisabled and EndDisabled stay paired. A disabled button still
  // draws but never reports a press.
  const bool can_play = launcher_model_can_launch(m);
  if (!can_play) ImGui::BeginDisabled();
  if (ImGui::Button(m->host.opened_in_game ? "RESUME" : "PLAY")) m->result = kLauncherExitPlay;
  if (!can_play) ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Quit")) m->result = kLauncherExitQuit;
  ImGui::End();
}

}  // namespace

// Runs until m->result leaves kLauncherExitRunning, which it must hold on entry for any frame to
// appear. Returns 0 when the platform, window or model is missing, 1 for play, 3 for relaunch and
// 2 for any other exit.
extern "C" int launcher_backend_run(LauncherPlatform *p, LauncherModel *m, const LauncherTheme *theme) {
  if (!p || !p->window || !m) return 0;
  // Lives as long as the loop, because g_th may point at it; g_th is cleared before the return so
  // it never outlasts this local.
  const LauncherTheme fallback = launcher_theme_for(nullptr);
  g_th = theme ? theme : &fallback;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // Without a file name ImGui neither loads nor saves window settings.
  ImGui::GetIO().IniFilename = nullptr;
  apply_style(*g_th, p->ui_scale > 0 ? p->ui_scale : 1.0f);
  ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  launcher_debug_init();
  LauncherGamepadInfo pads[kLauncherOpenGamepads];
  while (m->result == kLauncherExitRunning) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      // ImGui sees every event first, then the launcher. Events the debug script queued during the
      // last frame arrive here too.
      ImGui_ImplSDL2_ProcessEvent(&e);
      handle(m, e);
    }
    launcher_input_poll(pads, kLauncherOpenGamepads, m->host.gyro_offered);
    // Runs after the poll above, so the at-rest test sees this frame's pad state.
    if (m->wait_release) launcher_capture_poll_release(m, launcher_input_gamepad_at_rest(m->gamepad_device[m->config_player]));
    launcher_model_poll_prepare_disc(m);
    // Updates the pixel size before the page and the viewport use it, so both follow a resize in
    // the same frame.
    launcher_platform_refresh_metrics(p);
    // Both backends go before ImGui::NewFrame, which consumes the display size and input they
    // supply.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    draw_page(p, m);
    ImGui::Render();
    glViewport(0, 0, p->pixel_width, p->pixel_height);
    glClearColor(g_th->bg_top.r, g_th->bg_top.g, g_th->bg_top.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Sits between drawing and presenting so that a shot command reads the finished frame; after a
    // buffer swap the back buffer's contents are undefined.
    launcher_debug_step(p, m);
    launcher_platform_present(p);
  }
  launcher_input_shutdown();
  // The backends release their data while the context that holds it still exists.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  g_th = nullptr;
  return m->result == kLauncherExitPlay ? 1 : m->result == kLauncherExitRelaunch ? 3 : 2;
}
