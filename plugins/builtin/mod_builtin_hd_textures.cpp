// plugins/builtin/mod_builtin_hd_textures.cpp — an HD texture pack for the
// feature's selected folder.
#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/builtin/builtin_options.h"
#include "plugins/builtin/builtin_plugins.h"

namespace {
using namespace QuorvalenV4::builtin;

void builtin_hd_textures_activate() {
  const bool dump = is_true(current_option("dump"));
  // Replacements are the point of a pack: only an explicit "false" (or any
  // text other than "true") turns them off.
  const std::optional<std::string> replacements = current_option("replacements");
  psx_mod_set_hd_texture_pack("pack", !replacements || *replacements == "true", dump);
}
}  // namespace

void psx_register_builtin_hd_textures_plugin() {
  psx_mod_register_activation_plugin("psx.hd-textures", builtin_hd_textures_activate);
}
