// launcher/menu_services.h — the host's memory-card summary the launcher
// asks.
#pragma once

#include <cstdint>

extern "C" {

struct VelderLauncherCMemcard;

// The host's memory-card summary: 0 for an empty path, a null record or a
// file that does not open; else formatted (a whole image beginning "MC"),
// the used-block count and the fifteen directory flags, and 1.
int ae_memcard_inspect(const char *path, VelderLauncherCMemcard *out);
}
