#include "plugins/plugin_host.h"

namespace {
int refuse_speed(unsigned, unsigned) { return 0; }
int refuse_path(const char *) { return 0; }

constexpr PluginHostSetters kNone = {refuse_speed, refuse_speed, refuse_path};
PluginHostSetters g_setters = kNone;
}  // namespace

void plugin_host_register(const PluginHostSetters *setters) {
  g_setters = setters ? *setters : kNone;
  if (!g_setters.set_disc_speed) g_setters.set_disc_speed = refuse_speed;
  if (!g_setters.set_load_acceleration) g_setters.set_load_acceleration = refuse_speed;
  if (!g_setters.set_bezel_artwork) g_setters.set_bezel_artwork = refuse_path;
}

const PluginHostSetters &plugin_host() { return g_setters; }
