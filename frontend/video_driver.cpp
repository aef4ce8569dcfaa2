#include "frontend/video_driver.h"

#include <SDL.h>

#include "diag/switches.h"

namespace {

// The display server's refusal of one connection passes quickly (a client
// slot freed, a busy server); a driver that opened once is asked again this
// many times, this far apart, before the start gives up.
constexpr int kPinnedStartAttempts = 3;
constexpr Uint32 kPinnedStartRetryMs = 200;

struct VideoDriverState {
  std::string opened;  // the driver the first start opened; "" before
};
VideoDriverState s;

std::vector<std::string> compiled_drivers() {
  std::vector<std::string> names;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
    if (const char *name = SDL_GetVideoDriver(i)) names.emplace_back(name);
  return names;
}

}  // namespace

bool video_driver_shows_nothing(const std::string &driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

std::string video_driver_request(const char *player_driver, const std::string &opened,
                                 const std::vector<std::string> &compiled) {
  if (player_driver && player_driver[0]) return {};
  if (!opened.empty()) return opened;
  std::string list;
  for (const std::string &name : compiled) {
    if (video_driver_shows_nothing(name)) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

bool video_driver_start(uint32_t flags, std::string *why) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_InitSubSystem(flags) == 0) return true;
    if (why) *why = std::string("no display: SDL could not start (") + SDL_GetError() + ")";
    return false;
  }
  const char *player = psx_env_value("SDL_VIDEODRIVER");
  const std::string request = video_driver_request(player, s.opened, compiled_drivers());
  if (!(player && player[0]) && request.empty()) {
    if (why) *why = "no display: this SDL has no video driver that shows a window";
    return false;
  }
  const int attempts = s.opened.empty() ? 1 : kPinnedStartAttempts;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) SDL_Delay(kPinnedStartRetryMs);
    // SDL forgets its hints when it quits, not when a start fails; the
    // request goes with every start. Over an empty SDL_VIDEODRIVER only the
    // override holds.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!request.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, request.c_str(), SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(flags) == 0) {
      const char *driver = SDL_GetCurrentVideoDriver();
      if (s.opened.empty() && !request.empty() && driver) s.opened = driver;
      return true;
    }
  }
  if (why) {
    const std::string error = SDL_GetError();
    if (player && player[0])
      *why = "no display: SDL_VIDEODRIVER \"" + std::string(player) + "\" cannot open one (" + error + ")";
    else if (!s.opened.empty())
      *why = "no display: SDL's \"" + s.opened + "\" video driver, which this run opened before, cannot open it now (" +
             error + ")";
    else
      *why = "no display: none of SDL's video drivers that show a window (" + request + ") can open one (" + error + ")";
  }
  return false;
}

const std::string &video_driver_opened() { return s.opened; }

void video_driver_reset_for_test() { s = VideoDriverState{}; }
