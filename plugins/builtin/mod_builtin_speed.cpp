// plugins/builtin/mod_builtin_speed.cpp — disc speed and load acceleration.
#include "mods/mod_plugins.h"
#include "plugins/builtin/builtin_options.h"
#include "plugins/builtin/builtin_plugins.h"
#include "plugins/plugin_host.h"

namespace {
using namespace QuorvalenV4::builtin;

// Used by both plugins when "multiplier" is missing, zero or not a plain decimal.
constexpr unsigned kDefaultMultiplier = 4;
constexpr unsigned kDefaultInstantBudget = 32;  // sectors per frame

void builtin_cd_speed_activate() {
  constexpr const char *kPackage = "psx.enhancement.cd-speed", *kFeature = "cd-speed";
  if (is_true(option_of(kPackage, kFeature, "instant"))) {
    // "instant" takes precedence, and "multiplier" is then not read. A budget of "64" gives 64,
    // while "0" or "fast" falls back to 32.
    const uint32_t budget = positive_decimal(option_of(kPackage, kFeature, "instant_budget")).value_or(kDefaultInstantBudget);
    plugin_host().set_disc_speed(0, budget);
    return;
  }
  // positive_decimal never yields 0, so a first argument of 0 comes only from the instant branch,
  // and exactly one of the two arguments is nonzero.
  const uint32_t divisor = positive_decimal(option_of(kPackage, kFeature, "multiplier")).value_or(kDefaultMultiplier);
  plugin_host().set_disc_speed(divisor, 0);
}

void builtin_fast_loading_activate() {
  constexpr const char *kPackage = "psx.enhancement.fast-loading", *kFeature = "fast-loading";
  // Only "uncapped" passes 0 as the first argument; a multiplier of "0" becomes 4 instead.
  if (is_true(option_of(kPackage, kFeature, "uncapped"))) {
    plugin_host().set_load_acceleration(0, 0);
    return;
  }
  plugin_host().set_load_acceleration(
      positive_decimal(option_of(kPackage, kFeature, "multiplier")).value_or(kDefaultMultiplier), 0);
}
}  // namespace

void psx_register_builtin_speed_plugins() {
  psx_mod_register_activation_plugin("psx.fast-loading", builtin_fast_loading_activate);
  psx_mod_register_activation_plugin("psx.cd-speed", builtin_cd_speed_activate);
}
