// launcher/menu_services.h — the in-game menu library as the frontend's boot
// and shutdown use it.
//
// The in-game menu is not built yet: the fallback game menu is not built, no
// provider attaches and a memory-card inspection reports nothing.
#pragma once

#include <cstdint>

extern "C" {

struct VelderLauncherCMemcard;

// Builds the fallback game menu (multi-disc games).
void psx_runtime_menu_init(void);
void psx_runtime_menu_set_fallback_enabled(int on);
// The host's memory-card inspection callback: 1 when the record was filled.
int ae_memcard_inspect(const char *path, VelderLauncherCMemcard *out);
}
