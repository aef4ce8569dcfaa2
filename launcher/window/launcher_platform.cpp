// launcher/window/launcher_platform.cpp — see launcher_platform.h. The
// design's display scale is SDL3's; SDL2 gives it here as the drawable's
// pixels per window unit.
#include "launcher/window/launcher_platform.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/video_driver.h"
#include "launcher/launcher_boot_timing.h"

namespace {

// Consulted by the close and by the failure exits of the open that come after SDL has started.
bool s_quit_sdl = true;

constexpr int kBoundsMargin = 64;
constexpr int kWideEnough = 820;   // below this the pages lay out in one column
constexpr int kShortHeight = 600;

// LNG_FORCE_USABLE_BOUNDS, else the display's usable bounds; false when
// neither is known.
bool usable_bounds(SDL_Window *window, int *w, int *h) {
  const char *forced = SDL_getenv("LNG_FORCE_USABLE_BOUNDS");
  int fw = 0, fh = 0;
  // The forced value counts only when both numbers parse and are positive. "1280x720" gives 1280
  // by 720, while "1280" alone falls through to the display.
  if (forced && std::sscanf(forced, "%dx%d", &fw, &fh) == 2 && fw > 0 && fh > 0) {
    *w = fw;
    *h = fh;
    return true;
  }
  // Before the window exists there is no display to ask it for, so the first one is taken.
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  SDL_Rect r;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
  *w = r.w;
  *h = r.h;
  return true;
}

// A window larger than the bounds is placed at the origin instead of before it, so its top left
// corner stays in view.
void centre_in(SDL_Window *window, int w, int h, int bounds_w, int bounds_h, int origin_x, int origin_y) {
  const int x = origin_x + std::max(0, (bounds_w - w) / 2), y = origin_y + std::max(0, (bounds_h - h) / 2);
  SDL_SetWindowPosition(window, x, y);
}

void fail_sdl(const char *what) {
  // The error text is printed first, while SDL still holds it.
  std::fprintf(stderr, "[launcher] %s failed: %s\n", what, SDL_GetError());
  if (s_quit_sdl) SDL_Quit();
}

// Step seven: the window brought to the request in window units.
void resize_to_request(LauncherPlatform *p, int width, int height) {
  // The request is in logical units and SDL takes window units. At a ratio of 1.5 a request of
  // 1100 by 880 becomes 1650 by 1320.
  const float ratio = p->pixel_ratio > 0.0f ? p->pixel_ratio : 1.0f;
  const int target_w = static_cast<int>(width * ratio), target_h = static_cast<int>(height * ratio);
  int bw = 0, bh = 0;
  if (!usable_bounds(p->window, &bw, &bh)) {
    // With unknown bounds there is nothing to fit into. At ratio 1 the window keeps the size it
    // was created with.
    if (ratio != 1.0f) {
      SDL_SetWindowSize(p->window, target_w, target_h);
      SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  // The borders start at 0, so they take no room when the system does not report them.
  SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right);
  // At ratio 1.5 each side gives up 24 units, 48 in all for each direction.
  const int margin = 2 * static_cast<int>(ratio * 16);
  const int room_w = bw - left - right - margin, room_h = bh - top - bottom - margin;
  int w, h, maximise;
  launcher_fitted_window_size(target_w, target_h, room_w, room_h, &w, &h, &maximise);
  SDL_SetWindowSize(p->window, w, h);
  // Forced bounds carry a size but no position, so they start at 0, 0. Real bounds may start
  // elsewhere, for instance beside a taskbar or on a second display, and the window has to be
  // centred from there.
  SDL_Rect origin{0, 0, bw, bh};
  if (!SDL_getenv("LNG_FORCE_USABLE_BOUNDS")) SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(p->window), &origin);
  // SDL positions the client area, so the left and top borders are added to keep the frame inside
  // the bounds.
  centre_in(p->window, w, h, bw, bh, origin.x + left, origin.y + top);
  if (maximise) SDL_MaximizeWindow(p->window);
}

}  // namespace

extern "C" {

// Both sides shrink by the same factor unless a minimum steps in. A request of 1100 by 880 in
// bounds of 1024 by 768 has 960 by 704 available; the factors are about 0.87 and 0.8, the smaller
// wins and the result is 880 by 704.
void launcher_initial_window_size(int width, int height, int bounds_w, int bounds_h, int *out_w, int *out_h) {
  *out_w = width;
  *out_h = height;
  const int avail_w = bounds_w - kBoundsMargin, avail_h = bounds_h - kBoundsMargin;
  // A request that already fits, or bounds no larger than the margin, leaves the request
  // unchanged.
  if (avail_w <= 0 || avail_h <= 0 || (width <= avail_w && height <= avail_h)) return;
  const double s = std::min(static_cast<double>(avail_w) / width, static_cast<double>(avail_h) / height);
  const int scaled_w = static_cast<int>(width * s), scaled_h = static_cast<int>(height * s);
  const bool short_display = avail_h >= kShortHeight && scaled_h < kShortHeight;
  // The minimums can break the proportions. A request of 1600 by 800 with 1000 by 700 available
  // scales by 0.625 to 1000 by 500, and the height is then raised to 600. The width is raised to
  // 820 only where 820 is available.
  const int w = scaled_w >= kWideEnough || avail_w < kWideEnough ? std::min(scaled_w, avail_w) : kWideEnough;
  const int h = short_display ? kShortHeight : std::min(scaled_h, avail_h);
  *out_w = w > 0 ? w : width;
  *out_h = h > 0 ? h : height;
}

// Each side is cut on its own, without keeping proportions: a target of 1650 by 1320 in a room of
// 1870 by 1000 gives 1650 by 1000 and maximise set. A room of zero or less leaves the target as it
// is and maximise clear.
void launcher_fitted_window_size(int target_w, int target_h, int room_w, int room_h, int *out_w, int *out_h,
                                 int *maximise) {
  *maximise = room_w > 0 && room_h > 0 && (target_w > room_w || target_h > room_h);
  *out_w = *maximise ? std::min(target_w, room_w) : target_w;
  *out_h = *maximise ? std::min(target_h, room_h) : target_h;
}

int launcher_platform_open(LauncherPlatform *p, const char *title, int width, int height) {
  if (!p) return 0;
  // Cleared before the first SDL call, so every later failure returns with a null window and a
  // null context.
  std::memset(p, 0, sizeof *p);
  launcher_boot_timing_mark("vui:platform_open:begin");
  // Tells SDL that the program supplies its own main; it has to come before SDL is initialised.
  SDL_SetMainReady();
  // Set ahead of the start below, because SDL reads the hint when its joystick support comes up.
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
  // The process's one choice of video driver: the display's, asked again
  // for a moment when it refuses, never one that shows nothing unless the
  // player's SDL_VIDEODRIVER names it. A launcher nobody can see would wait
  // for a player who is not there.
  std::string no_display;
  if (!video_driver_start(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER, &no_display)) {
    std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", no_display.c_str());
    return 0;
  }
  const char *driver = SDL_GetCurrentVideoDriver();
  if (driver && video_driver_shows_nothing(driver)) {
    std::fprintf(stderr, "[launcher] no display (SDL video driver \"%s\"); the launcher is skipped\n", driver);
    if (s_quit_sdl) SDL_Quit();
    return 0;
  }
  SDL_version v;
  SDL_GetVersion(&v);
  std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());
  // SDL applies these attributes while creating the window and the context, so they must be set
  // before either exists.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (SDL_getenv("LNG_SCRIPT") && SDL_getenv("LNG_TEST_HIDDEN")) flags |= SDL_WINDOW_HIDDEN;
  // Each missing dimension gets its own default, but fitting to the display and the later resize
  // need both to be given.
  int w = width > 0 ? width : 1100, h = height > 0 ? height : 880;
  int bw, bh;
  if (width > 0 && height > 0 && usable_bounds(nullptr, &bw, &bh)) launcher_initial_window_size(width, height, bw, bh, &w, &h);
  p->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!p->window) {
    fail_sdl("SDL_CreateWindow");
    return 0;
  }
  p->gl_context = SDL_GL_CreateContext(p->window);
  if (!p->gl_context) {
    // The message is printed before the cleanup, and the window is destroyed before SDL shuts
    // down.
    std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
    if (s_quit_sdl) SDL_Quit();
    return 0;
  }
  SDL_GL_MakeCurrent(p->window, p->gl_context);
  // Asks for buffer swaps to wait for the display's refresh; a driver that refuses is accepted as
  // it is.
  SDL_GL_SetSwapInterval(1);
  // The resize needs the pixel ratio this call works out, and the second refresh then picks up the
  // size the window ended with.
  launcher_platform_refresh_metrics(p);
  if (width > 0 && height > 0) resize_to_request(p, width, height);
  launcher_platform_refresh_metrics(p);
  launcher_boot_timing_mark("vui:platform_open:window+gl_ready");
  return 1;
}

void launcher_platform_refresh_metrics(LauncherPlatform *p) {
  if (!p || !p->window) return;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(p->window, &w, &h);
  SDL_GL_GetDrawableSize(p->window, &pw, &ph);
  p->pixel_width = pw;
  p->pixel_height = ph;
  // A window 1100 units wide with a drawable of 2200 pixels has scale 2. A zero size, as it may be
  // before the window is laid out, gives 1.
  float scale = w > 0 && pw > 0 ? static_cast<float>(pw) / w : 1.0f;
  if (scale <= 0.0f) scale = 1.0f;
  const char *forced = SDL_getenv("LNG_FORCE_SCALE");
  if (forced && forced[0]) {
    char *end = nullptr;
    const double f = std::strtod(forced, &end);
    // Text that is not a number, or a factor outside the range, leaves the measured scale in
    // place.
    if (end != forced && f > 1.0 && f <= 4.0) scale = static_cast<float>(f);
  }
  p->ui_scale = scale;
  p->logical_width = w;
  p->logical_height = h;
  p->pixel_ratio = 1.0f;
  // Holds when window units are already pixels and the scale was forced. A window of 1650 at 1.5
  // has a logical width of 1100 and a pixel ratio of 1.5. Where the drawable is larger than the
  // window, the window units already serve as logical units and the ratio stays 1.
  if (w > 0 && scale > 1.0f && w == pw) {
    p->logical_width = static_cast<int>(pw / scale);
    p->logical_height = static_cast<int>(ph / scale);
    if (p->logical_width > 0) p->pixel_ratio = static_cast<float>(w) / p->logical_width;
  }
}

void launcher_platform_set_icon(LauncherPlatform *p, const char *path) {
  if (!p || !p->window || !path || !path[0]) return;
  int w = 0, h = 0;
  unsigned char *pixels = launcher_image_load_rgba(path, &w, &h);
  if (!pixels) return;
  // R, G, B, A in memory is SDL's ABGR8888 on a little-endian host.
  SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
  if (icon) {
    SDL_SetWindowIcon(p->window, icon);
    SDL_FreeSurface(icon);
  }
  // The surface only borrows this buffer, so the pixels are released after it.
  launcher_image_free(pixels);
}

void launcher_platform_present(LauncherPlatform *p) {
  if (p && p->window) SDL_GL_SwapWindow(p->window);
}

// Clearing both handles keeps a second call from destroying them again. The quit switch is
// honoured even when no window was open.
void launcher_platform_close(LauncherPlatform *p) {
  if (!p) return;
  if (p->gl_context) SDL_GL_DeleteContext(p->gl_context);
  if (p->window) SDL_DestroyWindow(p->window);
  p->gl_context = nullptr;
  p->window = nullptr;
  if (s_quit_sdl) SDL_Quit();
}

void launcher_platform_set_quit_sdl(int quit) { s_quit_sdl = quit != 0; }

}  // extern "C"
