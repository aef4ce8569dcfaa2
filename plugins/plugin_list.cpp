// plugins/plugin_list.cpp — the explicit list of plugin registrations. A list
// (not static constructors) so that a static link cannot drop a plugin whose
// file nothing else references, and so that the order is the one written
// here: the per-title plugins first, then the built-in ones.
#include "plugins/plugin_list.h"

#include <iterator>

#include "mods/mod_plugins.h"
#include "plugins/builtin/builtin_plugins.h"
#include "plugins/kesto/kesto_plugins.h"

namespace {

// Each plugin file ends with its registration function; add it here.
constexpr void (*kRegistrations[])() = {
    kesto_register_block_delta_plugin,
    kesto_register_analog_dpad_plugin,
    kesto_register_opposing_directions_plugin,
    kesto_register_fmvskip_plugin,
    kesto_register_brightness_plugin,
    kesto_register_frame_interpolation_plugin,
    kesto_register_dev_menu_plugin,
    kesto_register_debug_overlay_plugin,
    kesto_register_cheats_plugin,
    kesto_register_enemy_health_plugin,
    kesto_register_grabbed_enemy_fix_plugin,
    kesto_register_riglock_plugin,
    kesto_register_rigrange_plugin,
    kesto_register_slowdown_fix_plugin,
    kesto_register_beam_color_plugin,
    kesto_register_language_plugin,
    kesto_register_japanese_text_plugin,
    kesto_register_collision_boxes_plugin,
    kesto_register_missile_catch_plugin,
    kesto_register_widescreen_plugin,
    psx_register_builtin_speed_plugins,
    psx_register_builtin_pgxp_plugin,
    psx_register_builtin_bezel_plugin,
    psx_register_builtin_ram_plugins,
    psx_register_builtin_hd_textures_plugin,
};

}  // namespace

void plugins_register_all() { QuorvalenV4::mod_register_plugin_list(kRegistrations, std::size(kRegistrations)); }
