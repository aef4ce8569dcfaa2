/*
 * Keeps the program's single table of frontend setters and hands it to plugins. Every slot always
 * holds a function, either the registered one or one that returns 0, so callers need no null
 * check.
 */
#include "plugins/plugin_host.h"

namespace {
int refuse_speed(unsigned, unsigned) { return 0; }
int refuse_path(const char *) { return 0; }
int refuse_pair(unsigned, unsigned) { return 0; }
int refuse_value(unsigned) { return 0; }
int refuse_float(float) { return 0; }

constexpr PluginHostSetters kNone = {refuse_speed, refuse_speed, refuse_path, refuse_pair,
                                     refuse_value, refuse_value,  refuse_float};
// Constant data, so the refusing table is in place before any constructor runs.
PluginHostSetters g_setters = kNone;
}  // namespace

void plugin_host_register(const PluginHostSetters *setters) {
  // The table is copied, so later changes to the caller's struct have no effect here.
  g_setters = setters ? *setters : kNone;
  if (!g_setters.set_disc_speed) g_setters.set_disc_speed = refuse_speed;
  if (!g_setters.set_load_acceleration) g_setters.set_load_acceleration = refuse_speed;
  if (!g_setters.set_bezel_artwork) g_setters.set_bezel_artwork = refuse_path;
  if (!g_setters.set_fixed_display_aspect) g_setters.set_fixed_display_aspect = refuse_pair;
  if (!g_setters.set_frame_interpolation) g_setters.set_frame_interpolation = refuse_value;
  if (!g_setters.set_frame_interpolation_blend) g_setters.set_frame_interpolation_blend = refuse_value;
  if (!g_setters.set_post_gamma) g_setters.set_post_gamma = refuse_float;
}

const PluginHostSetters &plugin_host() { return g_setters; }
