// plugins/builtin/mod_builtin_ram.cpp — 8 MiB of main RAM from the next boot.
#include "mods/mod_plugins.h"
#include "plugins/builtin/builtin_plugins.h"
#include "runtime/include/psx_memory.h"

namespace {
void builtin_8mb_ram_activate() { psx_mod_set_main_ram_8mb(1); }
}  // namespace

void psx_register_builtin_ram_plugins() { psx_mod_register_activation_plugin("psx.8mb-ram", builtin_8mb_ram_activate); }
