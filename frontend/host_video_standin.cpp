// Least forms of the window and presentation library's services (see
// host_io.h), linked only while that library is not part of the program:
// there is no game window, so a run goes on as a headless one would.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "frontend/host_io.h"
#include "frontend/runtime_paths.h"

extern "C" bool host_io_bring_up_windowed(const HostIoContext *) {
  std::printf("quorvalen: the game window is not part of this build; running without a window\n");
  psx_audio_bring_up(0);
  return true;
}

extern "C" void present_session_reset(void) {}
extern "C" void sync_guest_cadence_to_video_standard(void) {}
extern "C" void apply_present_cadence(void) {}
extern "C" void host_osd_push(const char *, int) {}

extern "C" {
uint32_t g_p1_claimed_buttons = 0;
}

namespace {
int s_volume = 100;
}
extern "C" int host_volume_get(void) { return s_volume; }
extern "C" void host_volume_set(int volume) { s_volume = volume < 0 ? 0 : volume > 100 ? 100 : volume; }

extern "C" int psx_sdl_display_pixel_height(SDL_Window *window) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (display < 0) display = 0;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.h <= 0) return 0;
  return mode.h;
}

std::string psx_window_icon_path(const char *argv0) {
  namespace fs = std::filesystem;
  const fs::path exe_dir = exe_dir_from_argv(argv0);
  for (const fs::path &p : {exe_dir / "assets" / "quorvalen.png", exe_dir / "quorvalen.png",
                            exe_dir.parent_path() / "assets" / "quorvalen.png"}) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  return {};
}
