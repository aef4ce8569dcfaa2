// frontend/choice/player_message.h — telling the player about a problem of the BIOS
// or disc choice: one "<title>: <text>" line on standard error, then a message
// box with the same title and text unless the run is headless or the window
// hidden.
#pragma once

namespace qv::frontend::choice {

enum class PlayerMessageKind { kInformation, kWarning };

void tell_player(const char *title, const char *text, PlayerMessageKind kind);

}  // namespace qv::frontend::choice
