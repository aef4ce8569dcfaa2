#include "launcher/menu_services.h"

namespace {
int s_fallback_enabled = 1;
}

extern "C" void psx_runtime_menu_init(void) {}
extern "C" void psx_runtime_menu_set_fallback_enabled(int on) { s_fallback_enabled = on ? 1 : 0; }
extern "C" int ae_memcard_inspect(const char *, VelderLauncherCMemcard *) { return 0; }
