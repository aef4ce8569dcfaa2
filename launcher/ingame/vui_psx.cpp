// launcher/ingame/vui_psx.cpp — see vui_psx.h.
//
// Index: state; model callbacks; attach; SDL events; drawing; the provider
// table.
#include "launcher/ingame/vui_psx.h"

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_records.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "launcher/runtime_ui/runtime_ui_imgui.h"

namespace vui_psx {
namespace {

// ---- State ----------------------------------------------------------------------------------

const char *const kLegacyFilters[] = {"Nearest", "Bilinear"};
// Entry i is the value that goes with label i of kLegacyFilters, so the two arrays and the count
// of 2 given with them change together.
const int32_t kLegacyFilterValues[] = {0, 1};
constexpr uint64_t kStandardMask = kVelderStdFullscreen | kVelderStdLinearFilter | kVelderStdFmvFilter |
                                   kVelderStdResume | kVelderStdPauseInMenu | kVelderStdReturnToLauncher |
                                   kVelderStdQuit;  // 0x171021
constexpr int kPadBack = 4, kPadLeftStick = 7;
constexpr int kPadSouth = 0, kPadEast = 1, kPadUp = 11, kPadDown = 12, kPadLeft = 13, kPadRight = 14;
// Bits 4 and 7 make 0x10 | 0x80 = 0x90, the mask pad_down compares with g.pad_held.
constexpr uint32_t kChord = 1u << kPadBack | 1u << kPadLeftStick;
constexpr int kExtraDisc = 2;  // the extra items from here on need two or more discs

// Everything below is guarded by lock().
struct VuiPsxState {
  VelderRuntimeUi *ui = nullptr;
  const PsxMenuHost *host = nullptr;
  PsxHostVideoSettings video{};  // the copy the menu edits
  char subtitle[96] = {};
  uint8_t paused = 0;     // the game is held through the host for the menu
  int restart = 0;        // restart bits of the last video change not yet acted on
  int disc = 1;           // the disc chosen in the menu, 1-based
  uint8_t pause_in_menu = 1;
  uint32_t pad_held = 0;  // gamepad buttons held, by SDL button number
  // Positions matter: p_attach rewrites extra[0] as the texture filter and extra[kExtraDisc] as
  // the disc range, then passes the first two items or all four. The id strings are what the
  // callbacks compare.
  VelderRuntimeUiItem extra[4] = {
      {"graphics.texture_filter", "Graphics", "Texture filtering",
       "Nearest, bilinear, or xBR sampling of game textures.", kVelderUiChoice, 0, 1, 1, kLegacyFilters, 2,
       kLegacyFilterValues},
      {"graphics.render_thread", "Graphics", "Render thread",
       "Use a second CPU thread; restarts when this menu closes.", kVelderUiToggle, 0, 1, 1, nullptr, 0, nullptr},
      {"media.disc", "Disc", "Selected disc", "Choose a disc, then Insert disc and resume.", kVelderUiRange, 1, 1, 1,
       nullptr, 0, nullptr},
      {"media.insert", "Disc", "Insert disc and resume", "Change the disc while the game keeps running.",
       kVelderUiAction, 0, 0, 0, nullptr, 0, nullptr},
  };
  // Dear ImGui: the private context (made at the first draw) and its backend.
  ImGuiContext *ctx = nullptr;
  // Kept apart from ctx because the backend can fail to start once the context exists; draw then
  // tries the backend again on a later call.
  bool gl_ready = false;
  uint64_t last_counter = 0;
};
VuiPsxState g;

bool id_is(const VelderRuntimeUiItem *item, const char *id) { return item && item->id && std::strcmp(item->id, id) == 0; }

void set_status(const char *text) { velder_runtime_ui_set_status(g.ui, text); }

int disc_count() { return g.host && g.host->disc_count ? g.host->disc_count() : 0; }

bool host_netplay() { return g.host && g.host->netplay_active && g.host->netplay_active(); }

// ---- Model callbacks --------------------------------------------------------------------------

int cb_get(void *, const VelderRuntimeUiItem *item, int *out) {
  // Values come from g.video, the menu's own copy, so a change shows at once even when the host
  // puts it off. An unknown id returns 0 and leaves *out as it was.
  if (id_is(item, "display.fullscreen")) *out = g.video.fullscreen;
  else if (id_is(item, "graphics.texture_filter")) *out = g.video.texture_filter;
  else if (id_is(item, "graphics.fmv_filter")) *out = g.video.fmv_filter;
  else if (id_is(item, "graphics.linear_filter")) *out = g.video.antialiasing;
  else if (id_is(item, "graphics.render_thread")) *out = g.video.render_thread;
  else if (id_is(item, "system.pause_in_menu")) *out = g.pause_in_menu;
  else if (id_is(item, "media.disc")) *out = g.disc;
  else return 0;
  return 1;
}

// g.paused records whether the host granted the pause, so a release is sent only for a hold the
// menu obtained. In netplay set_paused(1) answers 0, and closing the menu then sends nothing.
void hold_game(bool held) {
  if (!g.host || !g.host->set_paused) return;
  if (held) {
    g.paused = g.host->set_paused(1) ? 1 : 0;
  } else if (g.paused) {
    g.host->set_paused(0);
    g.paused = 0;
  }
}

// Video items share one path: the id picks a field of g.video, the value goes in, and the whole
// struct is posted through video_apply. Returns 0 for an unknown id or a disc out of range.
int cb_set(void *, const VelderRuntimeUiItem *item, int value) {
  int *field = nullptr;
  bool flag = false;
  if (id_is(item, "display.fullscreen")) field = &g.video.fullscreen;
  else if (id_is(item, "graphics.linear_filter")) field = &g.video.antialiasing, flag = true;
  else if (id_is(item, "graphics.fmv_filter")) field = &g.video.fmv_filter;
  else if (id_is(item, "graphics.texture_filter")) field = &g.video.texture_filter;
  else if (id_is(item, "graphics.render_thread")) field = &g.video.render_thread, flag = true;
  if (field) {
    *field = flag ? (value != 0) : value;
    if (g.host && g.host->video_apply) {
      // A negative answer leaves g.restart alone, so a change that waits for the match adds no
      // relaunch on close. Otherwise the low three bits count: 10 & 7 = 2 asks for a restart, 8 &
      // 7 = 0 does not.
      const int bits = g.host->video_apply(&g.video);
      if (bits < 0) {
        set_status("Applies after the match");
      } else {
        g.restart = bits & 7;
        if (g.restart) set_status("Applies with a quick restart when you close the menu");
      }
    }
    return 1;
  }
  if (id_is(item, "system.pause_in_menu")) {
    g.pause_in_menu = value != 0;
    if (value && velder_runtime_ui_is_open(g.ui) && !g.paused) hold_game(true);
    else if (g.paused) hold_game(false);
    return 1;
  }
  if (id_is(item, "media.disc")) {
    // With three discs, 1 to 3 pass and 4 is refused. The choice is only recorded here; the
    // media.insert action sends it to the host.
    if (value < 1 || value > disc_count()) return 0;
    g.disc = value;
    return 1;
  }
  return 0;
}

// Always 0, so the model shows no "Done": the menu closed or says why not.
int cb_action(void *, const VelderRuntimeUiItem *item) {
  // g.host needs no null check in this callback: the model exists only after p_attach stored a
  // host, and p_detach destroys the model before it clears the pointer.
  if (id_is(item, "system.resume")) {
    velder_runtime_ui_close(g.ui);
  } else if (id_is(item, "system.return_to_launcher")) {
    velder_runtime_ui_close(g.ui);
    g.host->request_exit(kPsxMenuExitLauncher);
  } else if (id_is(item, "system.quit")) {
    velder_runtime_ui_close(g.ui);
    g.host->request_exit(kPsxMenuExitQuit);
  } else if (id_is(item, "media.insert")) {
    // The host only posts the change, so 0 closes the menu and lets the game run on to take it. A
    // refusal keeps the menu open with the reason as its status. A host without the operation
    // counts as -1.
    const int r = g.host->disc_insert ? g.host->disc_insert(g.disc) : -1;
    if (r == 0) velder_runtime_ui_close(g.ui);
    else if (r == 3) set_status("Disc changes are unavailable in this game mode.");
    else set_status("That disc could not be inserted.");
  }
  return 0;
}

int cb_enabled(void *, const VelderRuntimeUiItem *item) {
  // The prefix covers both media.disc and media.insert. The host is asked on each call, so the
  // items follow a netplay session that starts or ends.
  if (item && item->id && std::strncmp(item->id, "media.", 6) == 0) return disc_count() >= 2 && !host_netplay();
  return 1;
}

// Opening reads the host's current settings and mounted disc and asks for the pause; closing gives
// the pause back and turns pending restart bits into a relaunch request.
void cb_visibility(void *, int visible) {
  if (visible) {
    velder_runtime_ui_enter_section(g.ui, 0);
    velder_runtime_ui_leave_section(g.ui);
    if (g.host->video_get) g.host->video_get(&g.video);
    // The settings were just read again, so nothing is pending; a leftover bit would relaunch the
    // game on close.
    g.restart = 0;
    const int mounted = g.host->disc_mounted ? g.host->disc_mounted() : 0;
    // The disc item's range begins at 1, so the host's 0 for no disc becomes 1.
    g.disc = mounted > 0 ? mounted : 1;
    if (disc_count() > 1) std::snprintf(g.subtitle, sizeof g.subtitle, "Mounted: Disc %d", g.disc);
    else g.subtitle[0] = '\0';
    g.paused = 0;
    if (g.pause_in_menu && g.host->set_paused) {
      hold_game(true);
      if (!g.paused) set_status("Online: the game keeps running");
    }
    return;
  }
  hold_game(false);
  g.paused = 0;
  if (g.restart) {
    g.restart = 0;
    g.host->request_exit(kPsxMenuExitRelaunch);
  }
}

// ---- Attach and detach ------------------------------------------------------------------------

int p_attach(void *, SDL_Window *, void *, const PsxMenuHost *host) {
  std::lock_guard<std::mutex> hold(lock());
  // The refusals come before anything is destroyed, so a host turned down here leaves an earlier
  // attachment as it was.
  if (!host || host->version != kPsxMenuHostVersion) return 0;
  // Taken by default, the menu exists only for a set of two or more discs;
  // the fallback menu stays in charge otherwise.
  if (host->default_selection && (!host->disc_count || host->disc_count() < 2)) return 0;
  velder_runtime_ui_destroy(g.ui);
  g.ui = nullptr;
  g.host = host;
  const int n = host->disc_count ? host->disc_count() : 0;
  // At least 1, so the range never ends below its own minimum.
  g.extra[kExtraDisc].max = n > 0 ? n : 1;
  // g outlives an attachment, so the item first returns to the built-in choices; pointers from an
  // earlier host would remain otherwise. The host's arrays are kept by pointer and must stay valid
  // while the menu uses them.
  VelderRuntimeUiItem &filter = g.extra[0];
  filter.choice_labels = kLegacyFilters;
  filter.choice_values = kLegacyFilterValues;
  filter.choice_count = 2;
  if (host->launcher_game_info) {
    VelderLauncherCGameInfo info;
    std::memset(&info, 0, sizeof info);
    host->launcher_game_info(&info);
    if (info.texture_filter_labels && info.texture_filter_values && info.texture_filter_count > 0) {
      filter.choice_labels = info.texture_filter_labels;
      filter.choice_values = info.texture_filter_values;
      filter.choice_count = uint64_t(info.texture_filter_count);
    }
  }
  // Choices count from 0: two labels give a max of 1, five give 4.
  filter.max = int32_t(filter.choice_count) - 1;

  VelderRuntimeUiStandardDesc d{};
  d.base.title = "Game menu";
  d.base.subtitle = g.subtitle;
  d.base.get = cb_get;
  d.base.set = cb_set;
  d.base.action = cb_action;
  d.base.enabled = cb_enabled;
  d.base.visibility = cb_visibility;
  d.base.profile = "psx";
  d.base.confirm_label = "Enter / Cross";
  d.base.back_label = "Esc / Circle";
  d.mask = kStandardMask;
  d.extra_items = g.extra;
  d.extra_count = n >= 2 ? 4 : 2;
  g.ui = velder_runtime_ui_create_standard(&d);
  if (!g.ui) {
    g.host = nullptr;
    return 0;
  }
  return 1;
}

// release_gl takes the lock itself and std::mutex is not recursive, so it must run before this
// function locks. The model is closed while g.host is still set, because cb_visibility uses the
// host.
void p_detach(void *) {
  release_gl();
  std::lock_guard<std::mutex> hold(lock());
  if (g.ui) {
    velder_runtime_ui_close(g.ui);
    velder_runtime_ui_destroy(g.ui);
  }
  g.ui = nullptr;
  g.host = nullptr;
}

int p_event(void *, const SDL_Event *event) { return sdl_event(event); }

int p_is_open(void *) {
  std::lock_guard<std::mutex> hold(lock());
  return velder_runtime_ui_is_open(g.ui);
}

void p_set_open(void *, int open) {
  std::lock_guard<std::mutex> hold(lock());
  if (!g.ui) return;
  if (open) velder_runtime_ui_open(g.ui);
  else velder_runtime_ui_close(g.ui);
}

void p_draw(void *, int width, int height) { draw(width, height); }

// ---- SDL events -------------------------------------------------------------------------------

int key_code(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_BACKSPACE:
    case SDLK_ESCAPE: return kVelderUiInputBack;
    case SDLK_RETURN:
    case SDLK_SPACE:
    case SDLK_KP_ENTER: return kVelderUiInputAccept;
    case SDLK_RIGHT: return kVelderUiInputRight;
    case SDLK_LEFT: return kVelderUiInputLeft;
    case SDLK_DOWN: return kVelderUiInputDown;
    case SDLK_UP: return kVelderUiInputUp;
    default: return -1;
  }
}

int pad_code(int button) {
  switch (button) {
    case kPadSouth: return kVelderUiInputAccept;
    case kPadEast: return kVelderUiInputBack;
    case kPadUp: return kVelderUiInputUp;
    case kPadDown: return kVelderUiInputDown;
    case kPadLeft: return kVelderUiInputLeft;
    case kPadRight: return kVelderUiInputRight;
    default: return -1;
  }
}

// The toggle is tested before the open check because it must also open a closed menu. Repeats are
// left out, or a held F10 would open and close it over and over.
int key_down(const SDL_KeyboardEvent &k) {
  const bool toggle = !k.repeat && (k.keysym.sym == SDLK_F10 || (k.keysym.sym == SDLK_l && (k.keysym.mod & KMOD_CTRL)));
  if (toggle) {
    input(kVelderUiInputMenu);
    return 1;
  }
  if (!velder_runtime_ui_is_open(g.ui)) return 0;
  const int code = key_code(k.keysym.sym);
  if (code >= 0) velder_runtime_ui_handle_input(g.ui, code, 1, k.repeat);
  return 1;
}

// Only the press that completes the chord toggles: with 0x10 held, button 7 gives 0x90. A third
// button pressed then finds the chord already in before and does not toggle again. Buttons from 32
// up are not tracked, as shifting a 32-bit value that far is undefined.
int pad_down(int button) {
  const uint32_t before = g.pad_held;
  if (button >= 0 && button < 32) g.pad_held |= 1u << button;
  if ((g.pad_held & kChord) == kChord && (before & kChord) != kChord) {
    input(kVelderUiInputMenu);
    return 1;
  }
  if (!velder_runtime_ui_is_open(g.ui)) return 0;
  const int code = pad_code(button);
  if (code >= 0) velder_runtime_ui_handle_input(g.ui, code, 1, 0);
  return 1;
}

}  // namespace

std::mutex &lock() {
  static std::mutex *m = new std::mutex();  // lives until the process ends, past every static
  return *m;
}

// Use the pointer only with the lock held: attach and detach destroy the model under it.
VelderRuntimeUi *model() { return g.ui; }

void input(int code) {
  if (!g.ui) return;
  if (code == kVelderUiInputMenu) {
    if (velder_runtime_ui_is_open(g.ui)) velder_runtime_ui_close(g.ui);
    else velder_runtime_ui_open(g.ui);
    return;
  }
  velder_runtime_ui_handle_input(g.ui, code, 1, 0);
}

int sdl_event(const SDL_Event *event) {
  std::lock_guard<std::mutex> hold(lock());
  if (!event || !g.ui) return 0;
  const bool open = velder_runtime_ui_is_open(g.ui) != 0;
  switch (event->type) {
    case SDL_KEYDOWN: return key_down(event->key);
    case SDL_CONTROLLERBUTTONDOWN: return pad_down(event->cbutton.button);
    case SDL_CONTROLLERBUTTONUP:
      // Cleared even while the menu is closed; a bit left set would let one button alone complete
      // the chord later.
      if (event->cbutton.button < 32) g.pad_held &= ~(1u << event->cbutton.button);
      return open ? 1 : 0;
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERAXISMOTION: return open ? 1 : 0;
    default: return 0;
  }
}

void draw(int width, int height) {
  std::lock_guard<std::mutex> hold(lock());
  if (!g.ui || !velder_runtime_ui_is_open(g.ui) || width <= 0 || height <= 0) return;
  // Read before CreateContext, which makes the new context current when there was none. Each
  // return after this point puts the caller's context back, null included.
  ImGuiContext *caller = ImGui::GetCurrentContext();
  if (!g.ctx) {
    g.ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(g.ctx);
    ImGui::GetIO().IniFilename = nullptr;
  }
  ImGui::SetCurrentContext(g.ctx);
  if (!g.gl_ready) {
    // The backend's default shader version, which the game's core-profile
    // context compiles.
    if (!ImGui_ImplOpenGL3_Init(nullptr)) {
      ImGui::SetCurrentContext(caller);
      return;
    }
    g.gl_ready = true;
  }
  ImGuiIO &io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(width), float(height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  // Dear ImGui's mark for no mouse, so no item is hovered.
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  const uint64_t now = SDL_GetPerformanceCounter();
  const uint64_t freq = SDL_GetPerformanceFrequency();
  // Dear ImGui needs a positive step. At 10,000,000 ticks a second, 166,667 ticks give about
  // 0.0167 s; a first frame or a counter that has not advanced takes 1/60.
  io.DeltaTime = g.last_counter && now > g.last_counter && freq ? float(double(now - g.last_counter) / double(freq))
                                                                 : 1.0f / 60.0f;
  g.last_counter = now;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  velder_runtime_ui_render_imgui(g.ui);
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  ImGui::SetCurrentContext(caller);
}

void release_gl() {
  std::lock_guard<std::mutex> hold(lock());
  if (!g.ctx) return;
  ImGuiContext *caller = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(g.ctx);
  // The backend keeps its data in the current context, so it shuts down before that context is
  // destroyed.
  if (g.gl_ready) ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(g.ctx);
  // If the private context was itself current, restoring it would leave Dear ImGui with a freed
  // pointer.
  ImGui::SetCurrentContext(caller == g.ctx ? nullptr : caller);
  g.ctx = nullptr;
  g.gl_ready = false;
  g.last_counter = 0;
}

}  // namespace vui_psx

namespace {
// The entries are positional and must follow the field order of PsxMenuProvider. The user pointer
// is null because the operations ignore it and work on g.
const PsxMenuProvider kVelderUiProvider = {
    kPsxMenuProviderVersion, "velder-ui",     nullptr,
    vui_psx::p_attach,       vui_psx::p_event, vui_psx::p_is_open,
    vui_psx::p_set_open,     vui_psx::p_draw,  vui_psx::p_detach,
};
}  // namespace

extern "C" {
const PsxMenuProvider *velder_ui_psx_menu_provider(void) { return &kVelderUiProvider; }

void velder_ui_psx_menu_input(int code) {
  std::lock_guard<std::mutex> hold(vui_psx::lock());
  vui_psx::input(code);
}
}
