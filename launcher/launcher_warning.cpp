/*
 * Logs a warning, then shows it in a blocking SDL box; null strings become empty first, since both
 * outputs need real text.
 */
#include "launcher/launcher_warning.h"

#include <SDL2/SDL.h>
#include <cstdio>

#include "frontend/frontend_state.h"
#include "diag/log.h"

extern "C" void launcher_warning(const char *title, const char *message) {
  if (!title) title = "";
  if (!message) message = "";
  psx_log("%s: %s\n", title, message);
  if (g_frontend.headless || g_frontend.hidden_window) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, message, nullptr);
}
