// plugins/builtin/mod_builtin_bezel.cpp — bezel artwork around the picture.
#include "diag/log.h"
#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/builtin/builtin_plugins.h"
#include "plugins/plugin_host.h"

namespace {
// Asks for the path of the resource "artwork"; when there is none it only logs and leaves the
// host's bezel setting untouched, so a missing image does not stop activation.
void builtin_bezel_activate() {
  char path[1024];
  if (psx_mod_current_resource_path("artwork", path, sizeof path)) plugin_host().set_bezel_artwork(path);
  else psx_log_out("quorvalen: bezel artwork enabled with no image selected\n");
}
}  // namespace

void psx_register_builtin_bezel_plugin() { psx_mod_register_activation_plugin("psx.bezel", builtin_bezel_activate); }
