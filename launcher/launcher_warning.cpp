#include "launcher/launcher_warning.h"

#include <SDL.h>
#include <cstdio>

// The frontend's run mode.
extern "C" int g_headless;
extern "C" int g_hidden_window;

extern "C" void launcher_warning(const char *title, const char *message) {
  if (!title) title = "";
  if (!message) message = "";
  std::fprintf(stderr, "%s: %s\n", title, message);
  std::fflush(stderr);
  if (g_headless || g_hidden_window) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, message, nullptr);
}
