// plugins/plugin_list.cpp — the explicit list of plugin registrations. A list
// (not static constructors) so that a static link cannot drop a plugin whose
// file nothing else references, and so that the order is the one written
// here: the per-title plugins first, then the built-in ones.
#include "plugins/plugin_list.h"

#include <array>

#include "mods/runtime/mod_plugins.h"
#include "plugins/builtin/builtin_plugins.h"

namespace {

// Each plugin file ends with its registration function; add it here.
constexpr std::array<void (*)(), 5> kRegistrations{
    psx_register_builtin_speed_plugins, psx_register_builtin_pgxp_plugin, psx_register_builtin_bezel_plugin,
    psx_register_builtin_ram_plugins,   psx_register_builtin_hd_textures_plugin,
};

}  // namespace

void plugins_register_all() { QuorvalenV4::mod_register_plugin_list(kRegistrations.data(), kRegistrations.size()); }
