// plugins/kesto/kesto_frame_interpolation_plugin.cpp — the five
// "kesto.framerate.*" presets: presentation-only interpolation at a fixed
// rate, or at the display's refresh; the guest's timing stays stock.
#include "mods/mod_plugins.h"
#include "plugins/kesto/kesto_plugins.h"
#include "plugins/plugin_host.h"

namespace {

// Each preset id is registered with its own activation callback, and each callback only passes its
// rate to select_rate, which sets the blend mode and then the rate on the plugin host. No state is
// kept here and no per-frame hook is installed, so the last preset activated is the last to set
// both values.
constexpr unsigned kMotionAdaptiveBlend = 1;

void select_rate(unsigned presents_per_second) {
  plugin_host().set_frame_interpolation_blend(kMotionAdaptiveBlend);
  plugin_host().set_frame_interpolation(presents_per_second);
}

void kesto_frame_rate_60_activate() { select_rate(60); }
void kesto_frame_rate_120_activate() { select_rate(120); }
void kesto_frame_rate_144_activate() { select_rate(144); }
void kesto_frame_rate_165_activate() { select_rate(165); }
// Zero is no rate of its own: it stands for the display's refresh, so it must not be treated as
// "off".
void kesto_frame_rate_display_activate() { select_rate(0); }
}  // namespace

void kesto_register_frame_interpolation_plugin() {
  psx_mod_register_activation_plugin("kesto.framerate.60", kesto_frame_rate_60_activate);
  psx_mod_register_activation_plugin("kesto.framerate.120", kesto_frame_rate_120_activate);
  psx_mod_register_activation_plugin("kesto.framerate.144", kesto_frame_rate_144_activate);
  psx_mod_register_activation_plugin("kesto.framerate.165", kesto_frame_rate_165_activate);
  psx_mod_register_activation_plugin("kesto.framerate.uncapped", kesto_frame_rate_display_activate);
}
