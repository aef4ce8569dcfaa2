// plugins/builtin/mod_builtin_pgxp.cpp — precision geometry on request.
#include "gte/pgxp.h"
#include "mods/mod_plugins.h"
#include "plugins/builtin/builtin_options.h"
#include "plugins/builtin/builtin_plugins.h"

namespace {
using namespace QuorvalenV4::builtin;

void builtin_pgxp_activate() {
  constexpr const char *kPackage = "psx.enhancement.pgxp", *kFeature = "pgxp";
  // The first argument is 1 whatever the options say; the other two become 1 only for the exact
  // text "true", so a missing option or "TRUE" gives 0.
  pgxp_mod_request(1, is_true(option_of(kPackage, kFeature, "cpu_mode")) ? 1 : 0,
                   is_true(option_of(kPackage, kFeature, "culling")) ? 1 : 0);
}
}  // namespace

void psx_register_builtin_pgxp_plugin() { psx_mod_register_activation_plugin("psx.pgxp", builtin_pgxp_activate); }
