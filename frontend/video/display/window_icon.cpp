// frontend/video/display/window_icon.cpp — window icon, fullscreen modes, OpenGL
// attributes and display queries.
#include "frontend/video/display/window_icon.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "frontend/video/stb_image_static.h"

#include "frontend/video/display/window_rules.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "diag/switches.h"

using qv::frontend::display::psx_display_pixel_height_of;

// Finds, loads and sets the window icon, switches the window between windowed, borderless and
// exclusive fullscreen, and answers questions about its display. The icon path is searched once
// and kept, then read, decoded to RGBA and handed to SDL. A fullscreen switch goes through a table
// of window calls and a state record: the windowed geometry is saved on leaving windowed mode and
// put back from that record later, so the same record must be passed to each switch of a window.
PsxWindowFullscreen s_window_fullscreen;

namespace fs = std::filesystem;

namespace {
// 16 x 1,048,576 = 16,777,216 bytes, the limit given to the file read before anything is decoded.
constexpr size_t kIconMaxBytes = 16u << 20;

// The flag is separate from the path because an empty path is a valid answer: without it a missing
// icon would be searched for again on each call.
struct IconSearch {
  bool resolved = false;
  std::string cached;
};
IconSearch s_icon;

// A relative path is resolved against the current directory: "bin/game" started from "/opt" gives
// "/opt/bin". An empty path or a failed resolution gives an empty string, which sends the caller
// on to its next source.
std::string absolute_parent(const std::string &p) {
  if (p.empty()) return {};
  std::error_code ec;
  const fs::path abs = fs::absolute(fs::path(p), ec);
  if (ec) return {};
  return abs.parent_path().string();
}

// The error_code overload reports a missing or unreadable path as false where the other overload
// would throw.
bool regular_file(const fs::path &p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
}  // namespace

std::string psx_window_icon_in(const std::string &base) {
  const fs::path b(base);
  for (const fs::path &c : {b / "assets" / "quorvalen.png", b / "quorvalen.png", b / ".." / "assets" / "quorvalen.png"})
    if (regular_file(c)) return c.string();
  return {};
}

// The base folder comes from the first source that yields one: the executable's path, the APPIMAGE
// variable, argv0, SDL's base path, then the current directory. Since the result is cached, argv0
// matters only on the first call after start or after a forget.
std::string psx_window_icon_path(const char *argv0) {
  if (s_icon.resolved) return s_icon.cached;
  std::string base;
  const std::string exe = qv::platform::executable_path();
  // A path longer than 259 characters is passed over, and the next source is tried.
  if (!exe.empty() && exe.size() <= 259) base = fs::path(exe).parent_path().string();
  if (base.empty())
    if (const char *appimage = psx_env_value("APPIMAGE"); appimage && appimage[0]) base = absolute_parent(appimage);
  if (base.empty() && argv0 && argv0[0]) base = absolute_parent(argv0);
  if (base.empty()) {
    // SDL allocates this string and the caller owns it, so it is copied into base before SDL_free.
    if (char *sdl_base = SDL_GetBasePath()) {
      base = sdl_base;
      SDL_free(sdl_base);
    }
  }
  if (base.empty()) base = ".";
  s_icon.cached = psx_window_icon_in(base);
  s_icon.resolved = true;
  return s_icon.cached;
}

void psx_window_icon_forget() { s_icon = IconSearch{}; }

// The pixels belong to this function from the decode to the last line, and every path after a
// successful decode reaches psx_image_free.
void psx_apply_window_icon(SDL_Window *window, const char *argv0) {
  if (!window) return;
  const std::string path = psx_window_icon_path(argv0);
  if (path.empty()) return;
  std::string bytes;
  if (!qv::platform::read_regular_file(path.c_str(), kIconMaxBytes, &bytes) || bytes.empty()) return;
  int w = 0, h = 0;
  unsigned char *px =
      psx_image_decode_rgba(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &w, &h);
  if (!px) return;
  if (w > 0 && h > 0) {
    // The surface borrows px and does not copy it, so the pixels are freed only after the surface.
    // The pitch is four bytes per pixel: a 64-pixel row takes 256 bytes. SDL keeps its own copy of
    // the icon, so both can go once it is set.
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
      SDL_SetWindowIcon(window, surface);
      SDL_FreeSurface(surface);
    }
  }
  psx_image_free(px);
}

unsigned char *psx_image_decode_rgba(const unsigned char *bytes, size_t n, int *w, int *h) {
  // The decoder takes its length as an int; a larger size would not survive the cast below.
  if (!bytes || n == 0 || n > size_t(INT32_MAX)) return nullptr;
  int channels = 0;
  // The 4 asks for four channels whatever the file stores, so callers can count on w x h x 4
  // bytes; channels receives the file's own count and is not used.
  return stbi_load_from_memory(bytes, int(n), w, h, &channels, 4);
}

void psx_image_free(unsigned char *pixels) { stbi_image_free(pixels); }

const PsxWindowSystem &psx_sdl_window_system() {
  // Filled by position, in the member order of PsxWindowSystem. SDL_PumpEvents takes the sync
  // slot, letting SDL process pending window events between requests.
  static const PsxWindowSystem ws = {
      SDL_GetWindowFlags,      SDL_RestoreWindow,       SDL_MaximizeWindow,      SDL_PumpEvents,
      SDL_GetWindowPosition,   SDL_GetWindowSize,       SDL_SetWindowPosition,   SDL_SetWindowSize,
      SDL_SetWindowBordered,   SDL_SetWindowResizable,  SDL_GetWindowDisplayIndex, SDL_GetDisplayBounds,
      SDL_GetDesktopDisplayMode, SDL_GetClosestDisplayMode, SDL_SetWindowFullscreen, SDL_SetWindowDisplayMode,
      SDL_ShowCursor,
  };
  return ws;
}

int psx_window_fullscreen_set(SDL_Window *window, PsxWindowFullscreen &state, int mode) {
  return psx_window_fullscreen_set_with(psx_sdl_window_system(), window, state, mode);
}

// Each target mode has its own block, which returns at the first failing call and writes
// state.mode only once its fallible steps are done. Calls that return nothing, such as the size
// and position requests, are not checked.
int psx_window_fullscreen_set_with(const PsxWindowSystem &ws, SDL_Window *window, PsxWindowFullscreen &state,
                                   int mode) {
  if (mode < 0 || mode > 2 || !window) return -1;
  if (mode == state.mode) return 0;
  // Saved only when leaving windowed mode. A switch from borderless to exclusive keeps the first
  // record; saving again there would store the fullscreen rectangle as the windowed one.
  if (state.mode == 0) {
    const Uint32 flags = ws.flags(window);
    state.was_maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    state.was_bordered = (flags & SDL_WINDOW_BORDERLESS) == 0;
    state.was_resizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    if (state.was_maximized) {
      ws.restore(window);
      ws.sync();  // the saved geometry is the restored one
    }
    ws.get_position(window, &state.saved_x, &state.saved_y);
    ws.get_size(window, &state.saved_w, &state.saved_h);
    state.cursor_was_visible = ws.show_cursor(SDL_QUERY) == SDL_ENABLE;
  }
  auto restore_windowed_geometry = [&]() {
    ws.set_bordered(window, state.was_bordered ? SDL_TRUE : SDL_FALSE);
    ws.set_resizable(window, state.was_resizable ? SDL_TRUE : SDL_FALSE);
    // A saved size that is not positive is skipped, so the window keeps its size and only moves.
    if (state.saved_w > 0 && state.saved_h > 0) ws.set_size(window, state.saved_w, state.saved_h);
    ws.set_position(window, state.saved_x, state.saved_y);
  };
  if (mode == 1) {
    // The display is taken before the window is moved or resized, so the window covers the display
    // it is on now.
    const int display = ws.display_index(window);
    SDL_Rect bounds;
    if (display < 0 || ws.display_bounds(display, &bounds) != 0) return -1;
    if (ws.set_fullscreen(window, 0) != 0) return -1;
    // An exclusive mode set before stays the window's fullscreen mode until
    // it is cleared.
    if (ws.set_display_mode(window, nullptr) != 0) return -1;
    ws.restore(window);
    ws.sync();
    ws.set_bordered(window, SDL_FALSE);
    ws.set_resizable(window, SDL_FALSE);
    ws.set_position(window, bounds.x, bounds.y);
    ws.set_size(window, bounds.w, bounds.h);
    ws.sync();
    state.mode = 1;
    ws.show_cursor(SDL_DISABLE);
    return 0;
  }
  if (mode == 2) {
    const int display = ws.display_index(window);
    SDL_DisplayMode desktop, closest;
    // The desktop's mode serves as the request, and SDL picks the nearest mode the display offers
    // for fullscreen.
    if (display < 0 || ws.desktop_mode(display, &desktop) != 0) return -1;
    if (!ws.closest_mode(display, &desktop, &closest)) return -1;
    if (ws.set_fullscreen(window, 0) != 0) return -1;
    if (ws.set_display_mode(window, &closest) != 0) return -1;
    ws.restore(window);
    ws.sync();
    // Coming from borderless, the window still has the display's size and no border; it gets its
    // windowed shape back before the exclusive mode is laid over it.
    restore_windowed_geometry();
    if (ws.set_fullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return -1;
    state.mode = 2;
    ws.show_cursor(SDL_DISABLE);
    return 0;
  }
  if (ws.set_fullscreen(window, 0) != 0) return -1;
  if (ws.set_display_mode(window, nullptr) != 0) return -1;
  ws.restore(window);
  ws.sync();
  restore_windowed_geometry();
  // Maximizing comes after the geometry, so that un-maximizing later has the saved rectangle to
  // return to.
  if (state.was_maximized) ws.maximize(window);
  state.mode = 0;
  ws.show_cursor(state.cursor_was_visible ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}

// SDL reads these attributes when the window and context are created, so this must run before
// both; later calls do not change an existing context.
void configure_core_gl_context_attributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

extern "C" int psx_sdl_display_pixel_height(SDL_Window *window) {
  int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  // A failed display lookup falls back to the first display, unlike the refresh query below, which
  // reports the negative index and zero rates.
  if (display < 0) display = 0;
  if (SDL_GetNumVideoDisplays() <= display) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  // SDL2 display modes are in physical pixels already: density 1.
  return psx_display_pixel_height_of(mode.h, 1.0f);
}

// Any output pointer may be null. The maximum starts at the current rate, so it is never below it:
// at 1920x1080 and 60 Hz, a 144 Hz mode of that size gives 144, while a 240 Hz mode at 1280x720 is
// ignored. A rate SDL leaves unspecified stays 0.
void psx_window_display_refresh(SDL_Window *window, int *display, double *rate, double *max_rate) {
  int d = window ? SDL_GetWindowDisplayIndex(window) : 0;
  double r = 0, m = 0;
  SDL_DisplayMode cur;
  if (d >= 0 && SDL_GetCurrentDisplayMode(d, &cur) == 0) {
    if (cur.refresh_rate > 0) r = cur.refresh_rate;
    m = r;
    const int n = SDL_GetNumDisplayModes(d);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(d, i, &mode) == 0 && mode.w == cur.w && mode.h == cur.h && mode.refresh_rate > m)
        m = mode.refresh_rate;
    }
  }
  if (display) *display = d;
  if (rate) *rate = r;
  if (max_rate) *max_rate = m;
}
