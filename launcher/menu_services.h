// launcher/menu_services.h — the in-game menu library as the frontend's boot
// and shutdown use it, and the host's memory-card summary the launcher asks.
//
// The in-game menu is not built yet: the fallback game menu is not built and
// no provider attaches.
#pragma once

#include <cstdint>

extern "C" {

struct VelderLauncherCMemcard;

// Builds the fallback game menu (multi-disc games).
void psx_runtime_menu_init(void);
void psx_runtime_menu_set_fallback_enabled(int on);
// The host's memory-card summary: 0 for an empty path, a null record or a
// file that does not open; else formatted (a whole image beginning "MC"),
// the used-block count and the fifteen directory flags, and 1.
int ae_memcard_inspect(const char *path, VelderLauncherCMemcard *out);
}
