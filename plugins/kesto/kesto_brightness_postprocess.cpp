// plugins/kesto/kesto_brightness_postprocess.cpp — "kesto.brightness": the
// presentation gamma from the plugin's "gamma" option, applied at
// activation and again when a live change of the option arrives.
#include "plugins/kesto/kesto_presentation.h"

#include <cmath>
#include <cstdlib>

#include "mods/mod_plugins.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"
#include "plugins/plugin_host.h"

namespace kesto = qv::plugins::kesto;

namespace qv::plugins::kesto {

float brightness_gamma(const std::optional<std::string> &text) {
  constexpr float kDefault = 1.3f;
  if (!text) return kDefault;
  const char *begin = text->c_str();
  char *end = nullptr;
  double value = std::strtod(begin, &end);
  // Nothing read, or a value that is no number at all ("nan", "inf").
  if (end == begin || !std::isfinite(value)) return kDefault;
  if (value >= 10) value /= 100;  // a percentage
  if (value < 0.5) value = 0.5;
  if (value > 3.0) value = 3.0;
  return float(value);
}

}  // namespace qv::plugins::kesto

namespace {

constexpr int kRecheckVblanks = 30;

struct BrightnessState {
  float applied_gamma = 0;
  int check_interval = 0;
};
BrightnessState s;

void apply_gamma() {
  const float gamma = kesto::brightness_gamma(kesto::option("kesto.enhancement.brightness", "brightness", "gamma"));
  if (gamma == s.applied_gamma) return;
  plugin_host().set_post_gamma(gamma);
  s.applied_gamma = gamma;
}

// Each session starts with the player's gamma, so activation passes the
// option's gamma on even when an earlier session already applied the same.
void kesto_brightness_activate() {
  s.check_interval = 0;
  s.applied_gamma = 0;
  apply_gamma();
}

void kesto_brightness_vblank() {
  if (++s.check_interval < kRecheckVblanks) return;
  s.check_interval = 0;
  apply_gamma();
}
}  // namespace

void kesto_register_brightness_plugin() {
  psx_mod_register_activation_plugin("kesto.brightness", kesto_brightness_activate);
  psx_mod_register_vblank_plugin("kesto.brightness", kesto_brightness_vblank);
}
