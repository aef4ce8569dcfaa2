/*
 * Logs a player message first, so that it is kept even when no box can appear, then blocks in an
 * SDL message box until it is dismissed.
 */
#include "frontend/choice/player_message.h"

#include <SDL.h>
#include <cstdio>

#include "frontend/frontend_state.h"
#include "diag/log.h"

namespace qv::frontend::choice {

void tell_player(const char *title, const char *text, PlayerMessageKind kind) {
  psx_log("%s: %s\n", title, text);
  if (g_frontend.headless || g_frontend.hidden_window) return;
  Uint32 flags = kind == PlayerMessageKind::kWarning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  SDL_ShowSimpleMessageBox(flags, title, text, nullptr);
}

}  // namespace qv::frontend::choice
