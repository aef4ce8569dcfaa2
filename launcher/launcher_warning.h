// launcher/launcher_warning.h — warnings told to the player.
#pragma once

extern "C" {
// Writes "<title>: <message>" to standard error, then, unless the run is
// headless or the window hidden, shows a warning message box with the same
// title and text and returns when it is closed.
void launcher_warning(const char *title, const char *message);
}
